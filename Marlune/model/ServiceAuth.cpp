/*
 * Copies the service key from the given configuration into one request header.
 */
#include "Marlune/model/ServiceAuth.h"

namespace marlune::app {

void authorizeAPIRequest(HttpRequest &request, const RuntimeConfig &config) {
    request.setHeader(QByteArrayLiteral("X-API-Key"), config.serviceAPIKey().toUtf8());
}

} // namespace marlune::app
