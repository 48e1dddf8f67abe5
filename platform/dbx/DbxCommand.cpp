#include "platform/dbx/DbxCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brenvik::dbx {

// JSON travels as its compact text.
void DbxValue::SetJSONValue(const QJsonValue& v) {
    QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    m_value = Variant(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
}

QJsonValue DbxValue::GetJSONValue() const {
    if (m_value.isEmptyOrNull())
        return QJsonValue(QJsonValue::Null);
    const QJsonDocument doc = QJsonDocument::fromJson(m_value.toString().toUtf8());
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    throw VariantError(QStringLiteral("Value is not a JSON object"));
}

} // namespace brenvik::dbx
