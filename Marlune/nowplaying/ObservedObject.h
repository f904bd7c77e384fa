#pragma once
// Reads named properties of an object the views are handed by the main window (the Sonos manager, the
// cast state) and calls a slot of the receiver whenever one of them notifies. The object is held
// weakly: once it is destroyed it reads as absent.
//
//   sonos_.reset(manager, {"activeDevice", "starting"}, this, "recompute()");
//   sonos_.text("activeDevice", "name");

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <vector>

namespace marlune::nowplaying {

class ObservedObject {
public:
    ObservedObject() = default;
    ObservedObject(const ObservedObject &) = delete;
    ObservedObject &operator=(const ObservedObject &) = delete;
    ~ObservedObject() { disconnect(); }

    // Watches `object` (nullptr: nothing) and calls `slot` (a normalized signature such as "recompute()")
    // of `receiver` when a named property notifies or the object is destroyed.
    void reset(QObject *object, std::initializer_list<const char *> properties, QObject *receiver,
               const char *slot);

    QObject *object() const { return object_.data(); }
    bool present() const { return !object_.isNull(); }
    QVariant value(const char *property) const;
    bool flag(const char *property) const { return value(property).toBool(); }
    // A text property; none when absent or empty.
    std::optional<QString> text(const char *property) const;
    // A member of a record property (a map, or an object with that property); none when the record is
    // absent or the member is empty.
    std::optional<QString> text(const char *property, const char *member) const;
    // Whether a record property holds a record.
    bool hasRecord(const char *property) const;

private:
    void disconnect();
    QPointer<QObject> object_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace marlune::nowplaying
