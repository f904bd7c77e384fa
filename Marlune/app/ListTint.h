#pragma once
// The tint behind the tab layout's pages: the colour of the active channel's artwork, else the
// default tint. Each new key (the channel and its artwork address) starts a new look-up; until it
// answers the previous tint stays, and an answer for an older key is dropped. Main thread only.

#include "Marlune/model/Records.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace marlune::app {

class WindowState;

// The artwork the tint is taken from: the now-playing artwork when known, else the channel's logo
// (none when that is no valid address).
std::optional<QUrl> listTintArtwork(const QString &nowPlayingArtwork, const QString &channelLogo);
// "<channel id>|<artwork address>", "_none" standing for either part that is missing.
QString listTintKey(const std::optional<Channel> &channel, const std::optional<QUrl> &artwork);

class ListTint : public QObject {
    Q_DISABLE_COPY_MOVE(ListTint)
public:
    using TintSource = std::function<QCoro::Task<std::optional<QColor>>(QUrl)>;
    ListTint(WindowState &state, TintSource source, QObject *parent = nullptr);

    // What plays now and the artwork the now-playing view knows for it.
    void update(const std::optional<Channel> &channel, const QString &nowPlayingArtwork);
    QString key() const { return key_; }

private:
    QCoro::Task<> run(QUrl artwork, quint64 generation);

    WindowState &state_;
    TintSource source_;
    QString key_;
    quint64 generation_ = 0;
};

} // namespace marlune::app
