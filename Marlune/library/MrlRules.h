#pragma once
// The library views' rules for QML (the functions of MrlRowTexts), as a singleton of
// Marlune.Library: `MrlRules.stateRow(...)`.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class MrlRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {kind: "none" | "progress" | "message", message}.
    Q_INVOKABLE QVariantMap stateRow(bool isLoading, bool hasRows, int count, bool hasError,
                                     const QString &error, bool isSearching) const;
    Q_INVOKABLE bool showsResultsHeader(const QString &resultsTitle, bool isSearching, int count) const;
    Q_INVOKABLE bool showsPlayShuffle(const QString &kind, int count, bool isSearching) const;
};

// A collage cell's way through its candidates: `current` is the address to load; after a failed
// load, failed() moves to the next, and `current` becomes empty when none is left. Starts over only
// when the first candidate changes, so new art that keeps a cell's first address keeps its picture.
class MrlCoverCandidates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList candidates READ candidates WRITE setCandidates NOTIFY candidatesChanged FINAL)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged FINAL)
public:
    using QObject::QObject;
    QStringList candidates() const { return candidates_; }
    void setCandidates(const QStringList &candidates);
    QString current() const { return tried_.value(position_); }
    Q_INVOKABLE void failed(const QString &url);

Q_SIGNALS:
    void candidatesChanged();
    void currentChanged();

private:
    QStringList candidates_;
    QStringList tried_;
    int position_ = 0;
};

} // namespace marlune::app
