/*
 * Remembers what the core answers about channels and categories, so a repeated question costs a
 * locked lookup instead of a core call. Questions about a single channel or category go through
 * Memo::lookup, which asks on a miss and keeps the fallback when the call throws. The two
 * functions that take a whole channel list compare its names with those of the last list and ask
 * again only when they differ.
 */
#include "Marlune/model/LogoCache.h"

#include "Marlune/model/CoreBridge.h"

#include <QHash>
#include <mutex>

namespace marlune::app {

namespace LogoCache {

void to_json(Json &j, const Params &p) {
    j = Json{{"name", p.name}, {"logo", p.logo}, {"showName", p.showName}, {"showImage", p.showImage}};
}

namespace {

// One memo: a map behind a lock that is held across the core call, so concurrent first
// questions reach the core one after another and later ones find the answer.
template <class Value> struct Memo {
    std::mutex *lock;
    QHash<QString, Value> map;

    // `ask` runs with the lock held and std::mutex is not recursive, so it must not put a question
    // to a memo on the same lock. The result is a copy because the map may change once the lock is
    // released.
    template <class Ask> Value lookup(const QString &key, Ask ask, const Value &fallback) {
        std::lock_guard locker(*lock);
        if (const auto it = map.constFind(key); it != map.constEnd()) return *it;
        Value answer = fallback;
        try {
            answer = ask();
        } catch (...) {
        }
        map.insert(key, answer);
        return answer;
    }
};

// Logos, categories and the order have locks of their own, so a slow core call for one does not
// hold up the others.
struct State {
    std::mutex shared; // xmSlug, mcDisplayName, isMusicChoice, crowdKey
    std::mutex logoLock;
    std::mutex categoryLock;
    std::mutex orderLock;
    Memo<QString> logos{&logoLock, {}};
    Memo<QString> slugs{&shared, {}};
    Memo<QString> displayNames{&shared, {}};
    Memo<bool> musicChoice{&shared, {}};
    Memo<QString> crowdKeys{&shared, {}};
    Memo<QString> categories{&categoryLock, {}};
    // Guarded by orderLock and replaced together: orderIndices has one entry for each name.
    QStringList orderNames;
    QList<std::int64_t> orderIndices;
};

State &state() {
    static State s;
    return s;
}

StringMap nameParams(const QString &name) {
    return {{"name", name}};
}

} // namespace

QString bestLogoUrl(const QString &name, const QString &logo, const QString &showName,
                    const QString &showImage) {
    // The separators keep different inputs apart: "ab" with "c" and "a" with "bc" would otherwise
    // both begin "abc".
    const QString key = name + u'\x01' + logo + u'\x01' + showName + u'\x01' + showImage;
    return state().logos.lookup(
        key,
        [&] {
            return CoreBridge::typedCall<QString>("channel.bestLogoUrl",
                                                  Params{name, logo, showName, showImage});
        },
        logo);
}

QString xmSlug(const QString &name) {
    return state().slugs.lookup(
        name, [&] { return CoreBridge::typedCall<QString>("channel.xmSlug", nameParams(name)); }, QString());
}

QString mcDisplayName(const QString &name) {
    return state().displayNames.lookup(
        name, [&] { return CoreBridge::typedCall<QString>("channel.mcDisplayName", nameParams(name)); },
        name);
}

bool isMusicChoice(const QString &name) {
    return state().musicChoice.lookup(
        name, [&] { return CoreBridge::typedCall<bool>("channel.isMusicChoice", nameParams(name)); }, false);
}

QString classifyCategory(const QString &categoryName) {
    return state().categories.lookup(
        categoryName,
        [&] { return CoreBridge::typedCall<QString>("category.classify", nameParams(categoryName)); },
        QStringLiteral("other"));
}

QString crowdKey(const QString &name, const QString &streamURL) {
    const QString key = name + QChar(u'\0') + streamURL;
    return state().crowdKeys.lookup(
        key,
        [&] {
            return CoreBridge::typedCall<QString>("channel.crowdKey",
                                                  StringMap{{"name", name}, {"url", streamURL}});
        },
        QString());
}

// indices[i] tells which input channel goes to place i: for A, B, C an answer of 2, 0, 1 gives C,
// A, B. Lists of fewer than two need no core call.
QList<Channel> sxmCanonicalOrder(const QList<Channel> &channels) {
    if (channels.size() < 2) return channels;
    QStringList names;
    names.reserve(channels.size());
    for (const auto &c : channels)
        names << c.name;

    QList<std::int64_t> indices;
    {
        auto &s = state();
        std::lock_guard locker(s.orderLock);
        // Only names are compared and only indices are kept, so channels whose other fields
        // changed are still returned with their current values.
        if (names == s.orderNames) {
            indices = s.orderIndices;
        } else {
            try {
                std::vector<std::string> params;
                for (const auto &n : names)
                    params.push_back(n.toStdString());
                const auto answer = CoreBridge::typedCall<std::vector<std::int64_t>>(
                    "channel.sxmCanonicalOrder", Json{{"names", params}});
                indices = QList<std::int64_t>(answer.begin(), answer.end());
            } catch (...) {
                indices.clear();
            }
            // Also catches a failed call, whose list is empty. The input order 0, 1, 2 and so on
            // is then remembered for these names, so they are not asked again until another list
            // replaces them.
            if (indices.size() != channels.size()) {
                indices.clear();
                for (qsizetype i = 0; i < channels.size(); ++i)
                    indices << i;
            }
            s.orderNames = names;
            s.orderIndices = indices;
        }
    }

    QList<Channel> out;
    out.reserve(channels.size());
    for (const auto index : indices) {
        // One index out of range drops the whole reordering, rather than returning a list with a
        // channel left out.
        if (index < 0 || index >= channels.size()) return channels;
        out << channels.at(qsizetype(index));
    }
    return out;
}

void resetForTesting() {
    auto &s = state();
    // Holds all four locks at once, while the other functions here take one each, so no lookup
    // runs during the clearing.
    for (std::mutex *m : {&s.shared, &s.logoLock, &s.categoryLock, &s.orderLock})
        m->lock();
    s.logos.map.clear();
    s.slugs.map.clear();
    s.displayNames.map.clear();
    s.musicChoice.map.clear();
    s.crowdKeys.map.clear();
    s.categories.map.clear();
    s.orderNames.clear();
    s.orderIndices.clear();
    for (std::mutex *m : {&s.shared, &s.logoLock, &s.categoryLock, &s.orderLock})
        m->unlock();
}

} // namespace LogoCache

namespace SxmGenres {

namespace {

struct Memo {
    std::mutex lock;                  // the channel store works the answer out ahead, off the main thread
    std::optional<QStringList> names; // unset until the first non-empty call
    Answer answer;
};

Memo &memo() {
    static Memo m;
    return m;
}

} // namespace

// The lock is free during the core call, so two threads with the same new list may both ask; the
// last to finish is remembered.
Answer group(const QList<Channel> &channels) {
    if (channels.isEmpty()) return {};
    QStringList names;
    for (const auto &c : channels)
        names << c.name;
    auto &m = memo();
    {
        std::lock_guard locker(m.lock);
        if (m.names && *m.names == names) return m.answer;
    }

    Answer answer;
    try {
        std::vector<std::string> list;
        for (const auto &n : names)
            list.push_back(n.toStdString());
        const QByteArray params = json::dump(Json{{"names", list}});
        const QByteArray reply = CoreBridge::call("channel.sxmGenres", params);
        const Json body = Json::parse(reply.constBegin(), reply.constEnd());
        const Json &order = json::requireArray(body, "order");
        const Json &genres = json::requireArray(body, "genres");
        // Genres are matched to channels by position, so a shorter list would be read past its end
        // below.
        if (qsizetype(genres.size()) != channels.size()) throw DecodingError("genres count differs");
        // Filled apart from `answer`, so an item of the wrong type, which throws, leaves no
        // half-built result.
        Answer built;
        for (const Json &g : order)
            built.order << g.get<QString>();
        for (qsizetype i = 0; i < channels.size(); ++i) {
            QStringList list;
            for (const Json &g : genres[std::size_t(i)].get_ref<const Json::array_t &>())
                list << g.get<QString>();
            if (!list.isEmpty()) built.genresById.insert(channels.at(i).id, list);
        }
        answer = std::move(built);
    } catch (...) {
        answer = {};
    }
    // A failure is stored too, as an empty answer, and is returned for the same names without a
    // new call.
    std::lock_guard locker(m.lock);
    m.names = std::move(names);
    m.answer = answer;
    return answer;
}

void resetForTesting() {
    auto &m = memo();
    std::lock_guard locker(m.lock);
    m.names.reset();
    m.answer = {};
}

} // namespace SxmGenres

} // namespace marlune::app
