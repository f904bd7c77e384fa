#include "marlune.h"

#include <cstdlib>
#include <cstring>

extern "C" char *marlune_dispatch(const char *, const char *, int32_t *code) {
    static const char kBody[] = R"({"message":"not built yet","code":-32601,"variant":"MethodNotFound"})";
    if (code) *code = -32601;
    char *out = static_cast<char *>(std::malloc(sizeof kBody));
    if (out) std::memcpy(out, kBody, sizeof kBody);
    return out;
}

extern "C" void marlune_free_string(char *answer) { std::free(answer); }
