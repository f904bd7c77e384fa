/*
 * Connects the notify signals of properties picked by name to one slot, also picked by name, and
 * reads those properties as variants when asked. Until reset() is given an object, and again after
 * that object dies, the readers see an invalid variant and answer false or none. No value is
 * cached, so a slot that runs on a notification reads what the object holds at that moment.
 */
#include "Marlune/nowplaying/ObservedObject.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariantMap>

namespace marlune::nowplaying {

namespace {

bool isRecord(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.metaType().id() == QMetaType::QVariantMap) return true;
    // The flag is tested rather than one type id because a pointer to each QObject subclass has an
    // id of its own. A null pointer counts as no record.
    if (value.metaType().flags() & QMetaType::PointerToQObject) return value.value<QObject *>() != nullptr;
    return false;
}

} // namespace

void ObservedObject::reset(QObject *object, std::initializer_list<const char *> properties, QObject *receiver,
                           const char *slot) {
    // Comes before the null check, so reset(nullptr, ...) also ends the calls from the previous
    // object.
    disconnect();
    object_ = object;
    if (!object) return;
    const QMetaObject *receiverMeta = receiver->metaObject();
    const int slotIndex = receiverMeta->indexOfMethod(slot);
    Q_ASSERT_X(slotIndex >= 0, "ObservedObject", slot);
    const QMetaMethod method = receiverMeta->method(slotIndex);
    const QMetaObject *meta = object->metaObject();
    for (const char *name : properties) {
        const int index = meta->indexOfProperty(name);
        // A property the class doesn't declare is skipped without an error; one without a notify
        // signal can still be read but triggers no call.
        if (index < 0) continue;
        const QMetaProperty property = meta->property(index);
        if (property.hasNotifySignal())
            connections_.push_back(QObject::connect(object, property.notifySignal(), receiver, method));
    }
    const QMetaMethod destroyed = QMetaMethod::fromSignal(&QObject::destroyed);
    // Queued so that the slot runs from the event loop, not in the middle of the object's
    // destructor.
    connections_.push_back(QObject::connect(object, destroyed, receiver, method, Qt::QueuedConnection));
}

void ObservedObject::disconnect() {
    for (const auto &connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
}

QVariant ObservedObject::value(const char *property) const {
    if (!object_) return {};
    return object_->property(property);
}

std::optional<QString> ObservedObject::text(const char *property) const {
    const QString out = value(property).toString();
    if (out.isEmpty()) return std::nullopt;
    return out;
}

bool ObservedObject::hasRecord(const char *property) const {
    return isRecord(value(property));
}

std::optional<QString> ObservedObject::text(const char *property, const char *member) const {
    const QVariant record = value(property);
    if (!isRecord(record)) return std::nullopt;
    QString out;
    // A map is searched by key, an object by property name. A missing member gives an invalid
    // variant, whose string is empty, so the result is none.
    if (record.metaType().id() == QMetaType::QVariantMap)
        out = record.toMap().value(QLatin1String(member)).toString();
    else
        out = record.value<QObject *>()->property(member).toString();
    if (out.isEmpty()) return std::nullopt;
    return out;
}

} // namespace marlune::nowplaying
