#pragma once
// Replaces the core entry point for a test: `answer(method, params)` decides what the core says.
// Counts calls and frees; restores the real entry point at the end of the scope.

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
