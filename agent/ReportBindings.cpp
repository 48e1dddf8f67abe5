#include "agent/ReportBindings.h"

#include "foundations/Tokens.h"
#include "platform/core/Exception.h"

#include <QRegularExpression>

namespace brenvik {

namespace {

const QString kEntrySeparator = QStringLiteral("##");
const QString kFieldSeparator = QStringLiteral(";");
constexpr int kMessageChars = 120;

// The entry as it stands in messages: long entries are cut.
QString Quoted(const QString& text) {
    return QLatin1Char('"') +
           (text.size() > kMessageChars ? text.left(kMessageChars) + QStringLiteral("…") : text) +
           QLatin1Char('"');
}

[[noreturn]] void Fail(const ReportBinding& binding, const QString& what) {
    throw Exception(QStringLiteral("Report binding %1: %2").arg(Quoted(binding.entry), what));
}

// Splits at every separator; an empty text after the last separator is not an item.
QStringList SplitDroppingEmptyTail(const QString& text, QChar separator) {
    QStringList items = text.split(separator);
    if (items.size() > 1 && items.constLast().isEmpty())
        items.removeLast();
    return items;
}

bool IsQuoted(const QString& value) {
    return value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'';
}

// The text between the outer quotes; a quote is dropped and the character after it taken as is.
QString Unquote(const QString& value) {
    QString literal;
    const qsizetype end = value.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        if (value[i] == u'\'') {
            ++i;
            if (i >= end)
                break;
        }
        literal += value[i];
    }
    return literal;
}

// The queue row's value that a filter part names; a row without that field fails the binding.
QString RowValue(const ReportBinding& binding, const QString& part, const QString& field,
                 const RowFieldText& rowField) {
    try {
        return rowField(field);
    } catch (const Exception& e) {
        Fail(binding, QStringLiteral("filter part %1: %2").arg(Quoted(part), e.Message()));
    }
}

} // namespace

QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && text[first].unicode() <= 32)
        ++first;
    while (last >= first && text[last].unicode() <= 32)
        --last;
    return text.mid(first, last - first + 1);
}

std::vector<ReportBinding> ParseReportBindings(const QString& description) {
    std::vector<ReportBinding> bindings;
    // Splitting once keeps long descriptions linear; entries past the last non-blank one are blank
    // and skipped like any other blank entry.
    for (const QString& piece : description.split(kEntrySeparator)) {
        const QString entry = TrimControls(piece);
        if (entry.isEmpty())
            continue;
        ReportBinding binding;
        binding.entry = entry;
        binding.connectionName = TrimControls(GetToken(entry, kFieldSeparator, 0));
        binding.queryId = TrimControls(GetToken(entry, kFieldSeparator, 2));
        binding.filterText = TrimControls(GetToken(entry, kFieldSeparator, 3));
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

int32_t BindingQueryId(const ReportBinding& binding) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = decimal.match(binding.queryId).hasMatch();
    const int32_t id = ok ? binding.queryId.toInt(&ok, 10) : 0;
    if (!ok)
        Fail(binding, QStringLiteral("query id %1 is not an integer").arg(Quoted(binding.queryId)));
    return id;
}

Variant BindingFilter(const ReportBinding& binding, const RowFieldText& rowField) {
    std::vector<Variant> conditions;
    for (const QString& part : SplitDroppingEmptyTail(binding.filterText, u'&')) {
        const QStringList pieces = SplitDroppingEmptyTail(part, u'|');
        const QString value = pieces.size() > 2 ? pieces[2] : QString();
        if (pieces.size() >= 3 && IsQuoted(value)) {
            conditions.push_back(
                Variant::arrayOf({Variant(pieces[0]), Variant(pieces[1]), Variant(Unquote(value))}));
        } else if (pieces.size() >= 4) {
            conditions.push_back(
                Variant::arrayOf({Variant(pieces[0]), Variant(pieces[1]),
                                  Variant(RowValue(binding, part, value, rowField)), Variant(pieces[3])}));
        } else if (pieces.size() == 3) {
            Fail(binding, QStringLiteral("filter part %1 names the row field %2 but has no conjunction")
                              .arg(Quoted(part), Quoted(value)));
        } else {
            Fail(binding,
                 QStringLiteral("filter part %1 has no value (field|operator|value)").arg(Quoted(part)));
        }
    }
    return Variant::arrayOf(std::move(conditions));
}

} // namespace brenvik
