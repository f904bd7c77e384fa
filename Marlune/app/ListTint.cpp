/*
 * Picks the artwork for the tint and applies its colour once the look-up answers. The key filters
 * repeated updates, and the generation number ties each answer to the update that asked for it.
 */
#include "Marlune/app/ListTint.h"

#include "Marlune/app/WindowState.h"

#include <QPointer>

namespace marlune::app {

std::optional<QUrl> listTintArtwork(const QString &nowPlayingArtwork, const QString &channelLogo) {
    for (const QString &text : {nowPlayingArtwork, channelLogo}) {
        if (text.isEmpty()) continue;
        // An address needs a scheme, so a relative path is passed over and the next candidate is
        // tried.
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.isRelative()) return url;
    }
    return std::nullopt;
}

QString listTintKey(const std::optional<Channel> &channel, const std::optional<QUrl> &artwork) {
    const QString none = QStringLiteral("_none");
    if (!channel) return none + u'|' + none;
    return channel->id + u'|' + (artwork ? artwork->toString(QUrl::FullyEncoded) : none);
}

ListTint::ListTint(WindowState &state, TintSource source, QObject *parent)
    : QObject(parent), state_(state), source_(std::move(source)) {}

void ListTint::update(const std::optional<Channel> &channel, const QString &nowPlayingArtwork) {
    const std::optional<QUrl> artwork =
        channel ? listTintArtwork(nowPlayingArtwork, channel->logo) : std::nullopt;
    const QString key = listTintKey(channel, artwork);
    if (key == key_) return;
    key_ = key;
    // Counted up even when there is no artwork, so an answer still on its way cannot replace the
    // default tint set below.
    const quint64 generation = ++generation_;
    if (!artwork) {
        state_.setListTint(WindowState::defaultListTint());
        return;
    }
    // A look-up that throws leaves the previous tint, and the stored key keeps the same artwork
    // from being tried again.
    run(*artwork, generation).then([] {}, [](const std::exception &) {});
}

QCoro::Task<> ListTint::run(QUrl artwork, quint64 generation) {
    const QPointer<ListTint> self(this);
    const std::optional<QColor> tint = co_await source_(artwork);
    // The guarded pointer comes first: generation_ may be read only while the object still exists.
    if (!self || generation != generation_) co_return;
    state_.setListTint(tint.value_or(WindowState::defaultListTint()));
}

} // namespace marlune::app
