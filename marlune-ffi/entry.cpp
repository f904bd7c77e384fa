// The exported C entry point: reads the two input texts, routes the call, and never lets a fault escape.
#include "marlune.h"

#include "marlune-core/json.h"
#include "marlune-core/text.h"
#include "marlune-ffi/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using marlune::ffi::Answer;
using marlune::ffi::ErrorBody;

// Used when the error body itself cannot be written.
constexpr std::string_view kFallbackError =
    R"({"message":"error serialization failed","code":-32063,"variant":"Panic"})";

Answer run(const char *method, const char *params) {
    if (!method) return Answer::error(ErrorBody::invalid_params("method is null or not UTF-8"));
    const std::string_view name(method);
    if (!marlune::text::is_valid_utf8(name))
        return Answer::error(ErrorBody::invalid_params("method is null or not UTF-8"));

    // Absent, non-UTF-8 or blank params all mean null.
    std::string_view text = "null";
    if (params) {
        const std::string_view given(params);
        if (marlune::text::is_valid_utf8(given) && !marlune::text::trim_unicode(given).empty()) text = given;
    }
    if (params != nullptr && text.data() == params) {
        if (auto fast = marlune::ffi::dispatch_fast(name, text)) return std::move(*fast);
    }
    const auto doc = marlune::json::Document::parse(text);
    if (!doc.ok())
        return Answer::error(ErrorBody::invalid_params("params is not valid JSON: " + doc.error()));
    return marlune::ffi::dispatch(name, doc.root());
}

char *copy_out(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return nullptr;
    auto *out = static_cast<char *>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

} // namespace

extern "C" char *marlune_dispatch(const char *method, const char *params, int32_t *code) {
    const Answer answer = marlune::ffi::capture_faults([&] { return run(method, params); });
    if (code) *code = answer.code;
    if (answer.text.empty()) return copy_out(kFallbackError);
    return copy_out(answer.text);
}

extern "C" void marlune_free_string(char *answer) {
    std::free(answer);
}
