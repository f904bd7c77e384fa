/*
 * Fetches the audio format line for a song through a lookup and publishes it to the view. A new
 * song or provider goes through reload(), which clears the line and starts a load; only the latest
 * load may set it again.
 */
#include "Marlune/nowplaying/AudioLine.h"

namespace marlune::nowplaying {

AudioFactsProvider::AudioFactsProvider(Lookup lookup, QObject *parent)
    : QObject(parent), lookup_(std::move(lookup)) {}

QCoro::Task<std::optional<QString>> AudioFactsProvider::facts(QString songId) const {
    if (!lookup_) co_return std::nullopt;
    co_return co_await lookup_(std::move(songId));
}

AudioLineLoader::AudioLineLoader(QObject *parent) : QObject(parent) {}

void AudioLineLoader::setSongId(const QString &id) {
    if (id == songId_) return;
    songId_ = id;
    Q_EMIT songIdChanged();
    reload();
}

void AudioLineLoader::setFacts(QObject *provider) {
    // An object of another type casts to null and counts as no provider.
    auto *typed = qobject_cast<AudioFactsProvider *>(provider);
    if (typed == facts_) return;
    facts_ = typed;
    Q_EMIT factsChanged();
    reload();
}

QString AudioLineLoader::accessibleName() const {
    return line_ ? QStringLiteral("Audio format: ") + *line_ : QString();
}

void AudioLineLoader::reload() {
    // Raised even when nothing is loaded below, so clearing the song also cancels a pending
    // answer.
    const quint64 generation = ++generation_;
    setLine(std::nullopt);
    if (!facts_ || songId_.isEmpty()) return;
    load(songId_, generation);
}

QCoro::Task<> AudioLineLoader::load(QString songId, quint64 generation) {
    const QPointer<AudioLineLoader> self(this);
    const QPointer<AudioFactsProvider> provider(facts_);
    std::optional<QString> line;
    try {
        line = co_await provider->facts(songId);
    } catch (...) {
        line.reset(); // the line stays empty: a provider failure is not the view's to report
    }
    // self is tested first, because generation_ cannot be read once the loader is gone. If song B
    // replaces A during A's lookup, A's late answer carries the older number and is dropped.
    if (!self || generation != generation_) co_return;
    setLine(std::move(line));
}

void AudioLineLoader::setLine(std::optional<QString> line) {
    if (line == line_) return;
    line_ = std::move(line);
    Q_EMIT lineChanged();
}

} // namespace marlune::nowplaying

#include "moc_AudioLine.cpp"
