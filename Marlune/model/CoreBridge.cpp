/*
 * Hands JSON text to the core's C dispatch function and turns its answer into an owned text or a
 * CoreError. For text maps and text answers typedCall() goes through encodeParams(), dispatch()
 * and readPlainString(); call() takes and returns ready JSON bytes. The only state shared between
 * threads is the pair of entry points, which tests can replace.
 */
#include "Marlune/model/CoreBridge.h"

#include "marlune.h"

#include <atomic>

namespace marlune::app {

// Scans the keys in order and adds a missing one with an empty value. Use the reference only until
// the next new key: growing past the three inline items moves them all.
QString &StringMap::operator[](std::string_view key) {
    for (auto &[k, v] : items_)
        if (k == key) return v;
    items_.append({std::string(key), QString()});
    return items_.back().second;
}

void to_json(Json &j, const StringMap &params) {
    j = Json::object();
    for (const auto &[key, value] : params)
        j[key] = value;
}

} // namespace marlune::app

namespace marlune::app::CoreBridge {

namespace {

// A call needs no more than a whole pointer value, so dispatch() reads these with relaxed order.
std::atomic<char *(*)(const char *, const char *, std::int32_t *)> gDispatch{&marlune_dispatch};
std::atomic<void (*)(char *)> gFree{&marlune_free_string};

} // namespace

// what_ reads the member message, not the moved-from parameter; the member is declared earlier and
// so is already set.
CoreError::CoreError(QString message_, int code_, QString variant_)
    : message(std::move(message_)), code(code_), variant(std::move(variant_)), what_(message.toStdString()) {}

EntryPoints defaultEntryPoints() {
    return {&marlune_dispatch, &marlune_free_string};
}

void setEntryPointsForTesting(const EntryPoints &entry) {
    gDispatch.store(entry.dispatch);
    gFree.store(entry.freeString);
}

namespace detail {

Answer dispatch(const char *method, const char *params) {
    std::int32_t code = 0;
    // Read before the call and kept in the Answer, so the text goes to the release function set at
    // that time even if the pointers are swapped while it lives.
    const auto release = gFree.load(std::memory_order_relaxed);
    char *raw = gDispatch.load(std::memory_order_relaxed)(method, params, &code);
    if (!raw)
        throw CoreError(u"marlune_dispatch returned null for " + QString::fromUtf8(method), -32063,
                        QStringLiteral("Panic"));
    // Owns raw from here on, so the throws below release it too.
    Answer answer(raw, release);
    if (code == 0) return answer;

    const QByteArray bytes(raw);
    const auto body = json::parse(bytes);
    if (body && body->is_object()) {
        const auto m = body->find("message");
        const auto c = body->find("code");
        const auto v = body->find("variant");
        // All three members must have the right type and the code must fit 32 bits; then the
        // body's code replaces the one from the call. If "variant" is missing, the whole raw text
        // is thrown as "Unknown" with the call's own code.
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

namespace {

// Writes `text` (UTF-8 bytes, or UTF-16 units that are all ASCII) at `out` as a JSON string,
// escaping only what JSON requires, as the shared encoder does. Needs room for 6 * n + 2 bytes;
// returns the end.
template <class Unit> char *writeJsonString(char *out, const Unit *text, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    for (std::size_t i = 0; i < n; ++i) {
        // Made unsigned first: where char is signed, a UTF-8 byte from 0x80 up would be negative
        // and pass for a control character.
        const auto c = static_cast<std::make_unsigned_t<Unit>>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *out++ = char(c);
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"':
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            break;
        case '\b':
            *out++ = 'b';
            break;
        case '\f':
            *out++ = 'f';
            break;
        case '\n':
            *out++ = 'n';
            break;
        case '\r':
            *out++ = 'r';
            break;
        case '\t':
            *out++ = 't';
            break;
        // The remaining control characters are below 0x20, so two zeros are fixed: 0x1f ends in
        // the digits 1 and f.
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 15];
        }
    }
    *out++ = '"';
    return out;
}

// The count must match what writeJsonString() writes. The three characters a, quote, b take 3 + 2
// outer quotes + 1 backslash = 6 bytes; a control character without a short form takes its own
// byte and 5 more.
template <class Unit> void appendJsonString(std::string &out, const Unit *text, std::size_t n) {
    // Exact size first: feed bodies run to megabytes and the buffer is kept per thread.
    std::size_t size = n + 2;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::make_unsigned_t<Unit>>(text[i]);
        if (c < 0x20)
            size += (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') ? 1 : 5;
        else if (c == '"' || c == '\\')
            size += 1;
    }
    const std::size_t at = out.size();
    out.resize(at + size);
    writeJsonString(out.data() + at, text, n);
}

void appendJsonString(std::string &out, const QString &text) {
    // Most names are ASCII: escape them straight from UTF-16 without a UTF-8 copy.
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const auto n = std::size_t(text.size());
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i)
        ascii = data[i] < 0x80;
    if (ascii) return appendJsonString(out, data, n);
    const QByteArray utf8 = text.toUtf8();
    appendJsonString(out, utf8.constData(), std::size_t(utf8.size()));
}

} // namespace

void encodeParams(const StringMap &params, std::string &out) {
    out.clear();
    out += '{';
    for (const auto &[key, value] : params) {
        // Size 1 means that only the opening brace is there, so the first pair gets no comma.
        if (out.size() > 1) out += ',';
        appendJsonString(out, key.data(), key.size());
        out += ':';
        appendJsonString(out, value);
    }
    out += '}';
}

bool readPlainString(std::string_view text, QString &out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    unsigned char high = 0;
    for (const char ch : inner) {
        const auto c = static_cast<unsigned char>(ch);
        // Escapes are left to the real parser, and out is not touched on this path.
        if (c == '\\' || c == '"' || c < 0x20) return false;
        high |= c;
    }
    // high gathers the bits of all bytes: below 0x80 the text is pure ASCII and each byte is one
    // character.
    out = high < 0x80 ? QString::fromLatin1(inner.data(), qsizetype(inner.size()))
                      : QString::fromUtf8(inner.data(), qsizetype(inner.size()));
    return true;
}

} // namespace detail

QByteArray call(const char *method, const QByteArray &params) {
    const detail::Answer answer = detail::dispatch(method, params.constData());
    const auto text = answer.view();
    // Copied because the answer's text is released on return.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace marlune::app::CoreBridge
