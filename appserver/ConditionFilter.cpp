/*
 * Turns a client's condition array into a WHERE expression with parameters. Each condition is
 * checked and becomes one "x op ?" term, with its values appended to binds in placeholder order.
 * The terms are then joined by AND. Client text reaches SQL only as bound values or as resolved,
 * quoted column names.
 */
#include "appserver/ConditionFilter.h"

#include "appserver/ColumnSet.h"
#include "appserver/SqlValue.h"

#include <QRegularExpression>

namespace brenvik::appserver {

namespace {

bool isWholeNumber(const QString& s) {
    // An optional minus and digits only: "12" and "-3" pass, "1.5" does not.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]+$"));
    return pattern.match(s).hasMatch();
}

// The index is zero-based; messages show index + 1.
QString conditionText(const Variant& element, int index, const char* what) {
    if (element.isArray())
        throw Exception(
            QStringLiteral("Condition %1: the %2 is an array").arg(index + 1).arg(QLatin1String(what)));
    return varToStr(element).trimmed();
}

} // namespace

ConditionFilter ConditionFilter::build(const Variant& conditions, const ColumnSet& columns) {
    ConditionFilter filter;
    if (conditions.isEmptyOrNull())
        return filter;
    if (!conditions.isArray())
        throw Exception(QStringLiteral("The filter is not a condition array"));

    QStringList terms;
    const int count = conditions.count();
    for (int i = 0; i < count; ++i) {
        // Arrays may start at any low bound, so elements are reached by their offset from it.
        const Variant& condition = conditions[conditions.lowBound() + i];
        if (!condition.isArray() || condition.count() < 3)
            throw Exception(
                QStringLiteral("Condition %1 is not an array of field, operator and value").arg(i + 1));
        const int low = condition.lowBound();
        const QString field = conditionText(condition[low], i, "field name");
        const QString op = conditionText(condition[low + 1], i, "operator");
        const Variant& value = condition[low + 2];
        if (op != QLatin1String("=") && op != QLatin1String("<>"))
            throw Exception(QStringLiteral("Condition %1: unsupported operator \"%2\"").arg(i + 1).arg(op));
        // The last condition's conjunction is never read, since nothing follows it.
        if (i + 1 < count && condition.count() > 3) {
            const QString conjunction = conditionText(condition[low + 3], i, "conjunction");
            if (!conjunction.isEmpty() && conjunction.compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0)
                throw Exception(QStringLiteral("Condition %1: unsupported conjunction \"%2\"")
                                    .arg(i + 1)
                                    .arg(conjunction));
        }
        if (value.isArray())
            throw Exception(QStringLiteral("Condition %1: the value is an array").arg(i + 1));

        if (isWholeNumber(field)) {
            // The literal is bound as well, so "1 = 2" becomes "? = ?" with the text "1" and the
            // value's text, compared as text.
            terms << QStringLiteral("? %1 ?").arg(op);
            filter.binds.push_back(QVariant(field));
            filter.binds.push_back(QVariant(varToStr(value)));
        } else {
            terms << QStringLiteral("%1 %2 ?").arg(ColumnSet::quote(columns.resolve(field)), op);
            filter.binds.push_back(toSqlValue(value));
        }
    }
    // With no conditions the join is empty, and whereClause then gives an empty text.
    filter.sql = terms.join(QLatin1String(" AND "));
    return filter;
}

QString ConditionFilter::whereClause() const {
    // The leading space lets the clause follow a table name directly.
    return sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + sql;
}

} // namespace brenvik::appserver
