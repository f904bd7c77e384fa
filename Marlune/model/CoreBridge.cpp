#include "Marlune/model/CoreBridge.h"

#include "marlune.h"

#include <atomic>

namespace marlune::app::CoreBridge {

namespace {

std::atomic<char *(*)(const char *, const char *, std::int32_t *)> gDispatch{&marlune_dispatch};
std::atomic<void (*)(char *)> gFree{&marlune_free_string};

// Frees the core's answer on every path out.
struct Answer {
    char *text;
    void (*release)(char *);
    ~Answer() { release(text); }
};

} // namespace

CoreError::CoreError(QString message_, int code_, QString variant_)
    : message(std::move(message_)), code(code_), variant(std::move(variant_)), what_(message.toStdString()) {}

EntryPoints defaultEntryPoints() {
    return {&marlune_dispatch, &marlune_free_string};
}

void setEntryPointsForTesting(const EntryPoints &entry) {
    gDispatch.store(entry.dispatch);
    gFree.store(entry.freeString);
}

QByteArray call(const char *method, const QByteArray &params) {
    std::int32_t code = 0;
    const auto release = gFree.load(std::memory_order_relaxed);
    char *raw = gDispatch.load(std::memory_order_relaxed)(method, params.constData(), &code);
    if (!raw)
        throw CoreError(u"marlune_dispatch returned null for " + QString::fromUtf8(method), -32063,
                        QStringLiteral("Panic"));
    const Answer answer{raw, release};
    QByteArray bytes(raw);
    if (code == 0) return bytes;

    const auto body = json::parse(bytes);
    if (body && body->is_object()) {
        const auto m = body->find("message");
        const auto c = body->find("code");
        const auto v = body->find("variant");
        if (m != body->end() && m->is_string() && c != body->end() && c->is_number_integer() &&
            v != body->end() && v->is_string()) {
            const auto value = c->get<std::int64_t>();
            if (value >= INT32_MIN && value <= INT32_MAX)
                throw CoreError(QString::fromStdString(m->get<std::string>()), int(value),
                                QString::fromStdString(v->get<std::string>()));
        }
    }
    throw CoreError(QString::fromUtf8(bytes), code, QStringLiteral("Unknown"));
}

} // namespace marlune::app::CoreBridge
