#pragma once
// Signs a request to the service's own API: sets "X-API-Key" to the configured serviceAPIKey,
// replacing any earlier value; nothing else of the request changes. Synchronous (it never waits).

#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

namespace marlune::app {

void authorizeAPIRequest(HttpRequest &request, const RuntimeConfig &config = RuntimeConfig::shared());

} // namespace marlune::app
