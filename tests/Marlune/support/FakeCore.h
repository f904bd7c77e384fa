#pragma once
// Replaces the core entry point for one test scope (header-only; link Marlune::Model):
//   FakeCore core([](const std::string &method, const std::string &params) {
//       return FakeAnswer{false, 0, R"("slug")"};     // {null answer?, result code, answer text}
//   });
// FakeCore::calls() / frees() count entry-point calls and released answers; the real entry point
// comes back when `core` goes out of scope.

#include "Marlune/model/CoreBridge.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace marlune::test {

struct FakeAnswer {
    bool null = false; // the entry point answers NULL
    int code = 0;
    std::string text;
};

class FakeCore {
public:
    using Handler = std::function<FakeAnswer(const std::string &method, const std::string &params)>;
    explicit FakeCore(Handler handler) {
        handler_() = std::move(handler);
        calls() = 0;
        frees() = 0;
        app::CoreBridge::setEntryPointsForTesting({&dispatch, &release});
    }
    ~FakeCore() {
        app::CoreBridge::setEntryPointsForTesting(app::CoreBridge::defaultEntryPoints());
        handler_() = nullptr;
    }
    static std::atomic<int> &calls() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int> &frees() {
        static std::atomic<int> n{0};
        return n;
    }

private:
    static Handler &handler_() {
        static Handler h;
        return h;
    }
    static char *dispatch(const char *method, const char *params, std::int32_t *code) {
        ++calls();
        const FakeAnswer a = handler_()(method, params ? params : "");
        if (a.null) return nullptr;
        if (code) *code = a.code;
        char *out = static_cast<char *>(std::malloc(a.text.size() + 1));
        std::memcpy(out, a.text.c_str(), a.text.size() + 1);
        return out;
    }
    static void release(char *text) {
        if (text) ++frees();
        std::free(text);
    }
};

} // namespace marlune::test
