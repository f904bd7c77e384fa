// Feeds arbitrary bodies to the friends service's reply decoders (every reply kind, as each request
// and the live updates' snapshot read them): a body decodes or fails as undecodable, whatever its
// shape or depth.
#include "Marlune/friends/FriendsAPI.h"

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;
using namespace marlune::app::friends;

namespace {

template <class T> void decodeAs(const QByteArray &body) {
    const Result<T> result = decodeReply<T>(body);
    if (!result && result.failure().kind() != Failure::Kind::Undecodable) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    decodeAs<RegisterReply>(body);
    decodeAs<ProfileChangeReply>(body);
    decodeAs<NewCodeReply>(body);
    decodeAs<OutcomeReply>(body);
    decodeAs<ReportReply>(body);
    decodeAs<FollowingReply>(body);
    decodeAs<FollowersReply>(body);
    decodeAs<EmptyResp>(body);
    return 0;
}
