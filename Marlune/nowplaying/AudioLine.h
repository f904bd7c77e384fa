#pragma once
// The audio-format line of a personal-server song. The main window hands the now-playing views one
// AudioFactsProvider (it asks the server for the song and formats the answer); each MrlAudioLine view
// keeps an AudioLineLoader that asks the provider for its song and publishes the line. A new song id
// clears the line at once; an answer for an id no longer shown is dropped.
//
//   AudioFactsProvider facts([&](QString id) { return serverAudioLine(id); });
//   MrlAudioLine { songId: "mrl-42"; facts: presenter.audioFacts }      // QML

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace marlune::nowplaying {

class AudioFactsProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
public:
    // Answers the line for a song id ("mrl-" prefix included), or none; must not throw.
    using Lookup = std::function<QCoro::Task<std::optional<QString>>(QString songId)>;
    explicit AudioFactsProvider(Lookup lookup, QObject *parent = nullptr);
    QCoro::Task<std::optional<QString>> facts(QString songId) const;

private:
    Lookup lookup_;
};

class AudioLineLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString songId READ songId WRITE setSongId NOTIFY songIdChanged FINAL)
    Q_PROPERTY(QObject *facts READ facts WRITE setFacts NOTIFY factsChanged FINAL)
    Q_PROPERTY(QString line READ lineText NOTIFY lineChanged FINAL)
    Q_PROPERTY(bool hasLine READ hasLine NOTIFY lineChanged FINAL)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY lineChanged FINAL)
public:
    explicit AudioLineLoader(QObject *parent = nullptr);

    QString songId() const { return songId_; }
    void setSongId(const QString &id);
    QObject *facts() const { return facts_.data(); }
    void setFacts(QObject *provider);
    const std::optional<QString> &line() const { return line_; }
    QString lineText() const { return line_.value_or(QString()); }
    bool hasLine() const { return line_.has_value(); }
    QString accessibleName() const;

Q_SIGNALS:
    void songIdChanged();
    void factsChanged();
    void lineChanged();

private:
    void reload();
    QCoro::Task<> load(QString songId, quint64 generation);
    void setLine(std::optional<QString> line);

    QString songId_;
    QPointer<AudioFactsProvider> facts_;
    std::optional<QString> line_;
    quint64 generation_ = 0;
};

} // namespace marlune::nowplaying
