/*
 * Builds {"type", "fields"} from an object's declared properties, in meta-object order with
 * inherited ones included, then its dynamic properties. A dynamic property named like a declared
 * one replaces its value through insert. fieldValue raises instead of sending Null for a real
 * value without a JSON form.
 */
#include "server_access/ObjectJsonMarshaller.h"

#include "platform/core/Exception.h"

#include <QJsonValue>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

namespace brenvik {

namespace {

QJsonValue fieldValue(const QObject& object, const QString& name, const QVariant& value) {
    const QJsonValue json = QJsonValue::fromVariant(value);
    // fromVariant answers Null for anything it cannot express; sending that would silently lose the value.
    if ((json.isNull() || json.isUndefined()) && value.isValid() && !value.isNull())
        throw Exception(QStringLiteral("Cannot send property \"%1\" of %2: a %3 has no JSON form")
                            .arg(name, QString::fromLatin1(object.metaObject()->className()),
                                 QString::fromLatin1(value.typeName())));
    return json;
}

} // namespace

QJsonObject ObjectJsonMarshaller::Marshal(const QObject& object) const {
    QJsonObject fields;
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        fields.insert(name, fieldValue(object, name, property.read(&object)));
    }
    for (const QByteArray& dynamicName : object.dynamicPropertyNames()) {
        const QString name = QString::fromLatin1(dynamicName);
        fields.insert(name, fieldValue(object, name, object.property(dynamicName.constData())));
    }
    // The class name comes from the meta-object, so a subclass sends its own name.
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(meta->className())},
                       {QStringLiteral("fields"), fields}};
}

} // namespace brenvik
