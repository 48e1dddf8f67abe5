/*
 * Converts JSON values to and from their compact text inside a DbxValue. Also checks the parameter
 * directions a server reports for a method against those a command declared. checkDeclared looks
 * for differences in a fixed order: the count of non-result entries, then the direction at each
 * position, then whether a result is present. It raises with a message naming the first difference
 * it finds.
 */
#include "platform/dbx/DbxCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace brenvik::dbx {

// JSON travels as its compact text.
void DbxValue::SetJSONValue(const QJsonValue& v) {
    // Arrays are stored as arrays, and every other value goes through toObject before being
    // written as compact UTF-8 text.
    QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    m_value = Variant(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
}

QJsonValue DbxValue::GetJSONValue() const {
    // Empty or Null reads back as JSON null. Text that parses to neither an array nor an object,
    // malformed text included, raises VariantError.
    if (m_value.isEmptyOrNull())
        return QJsonValue(QJsonValue::Null);
    const QJsonDocument doc = QJsonDocument::fromJson(m_value.toString().toUtf8());
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    throw VariantError(QStringLiteral("Value is not a JSON object"));
}

namespace {

qsizetype entriesBesidesResult(const std::vector<ParamDirection>& list) {
    return std::count_if(list.begin(), list.end(),
                         [](ParamDirection d) { return d != ParamDirection::Result; });
}

QString directionName(ParamDirection d) {
    switch (d) {
    case ParamDirection::In:
        return QStringLiteral("in");
    case ParamDirection::InOut:
        return QStringLiteral("var");
    case ParamDirection::Out:
        return QStringLiteral("out");
    case ParamDirection::Result:
        break;
    }
    return QStringLiteral("the result");
}

} // namespace

void DbxCommand::checkDeclared(const QString& method, const std::vector<ParamDirection>& listed) const {
    // With no declared list, or an exact match, there is nothing to check; only a mismatch goes on
    // to find which difference to report.
    if (!m_declared || listed == *m_declared)
        return;
    const std::vector<ParamDirection>& declared = *m_declared;
    // Result entries are left out of the count, so 7 parameters with a result and 7 parameters
    // without one pass this step.
    if (entriesBesidesResult(listed) != entriesBesidesResult(declared))
        throw Exception(QStringLiteral("The server declares %1 with %2 parameters; %3 expected")
                            .arg(method)
                            .arg(entriesBesidesResult(listed))
                            .arg(entriesBesidesResult(declared)));
    // Positions are compared up to the shorter list's length. With equal counts, a difference here
    // is a direction: entry 2 listed as var where out was expected.
    for (size_t k = 0; k < std::min(listed.size(), declared.size()); ++k)
        if (listed[k] != declared[k])
            throw Exception(QStringLiteral("The server declares entry %1 of %2 as %3; %4 expected")
                                .arg(k)
                                .arg(method, directionName(listed[k]), directionName(declared[k])));
    // Reached only when counts and the shared positions agree but the lists still differ, so the
    // longer list's extra entries are results; the message says which side has one.
    throw Exception(
        QStringLiteral("The server declares %1 %2 a result; %3 expected")
            .arg(method, listed.size() > declared.size() ? QStringLiteral("with") : QStringLiteral("without"),
                 declared.size() > listed.size() ? QStringLiteral("one") : QStringLiteral("none")));
}

} // namespace brenvik::dbx
