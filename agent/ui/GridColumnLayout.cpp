#include "agent/ui/GridColumnLayout.h"

#include "platform/ini/IniFile.h"

namespace brenvik::GridColumnLayout {

namespace {
const QString kDelimiter = QStringLiteral(";;");
// Widths beyond this are no grid's; such a value is taken as damaged.
constexpr int kMaxWidth = 1000;
} // namespace

GridColumn ParseEntry(const QString& fieldName, const QString& value) {
    const QStringList parts = value.split(kDelimiter);
    bool isNumber = false;
    const int width = parts.value(0).trimmed().toInt(&isNumber);
    if (fieldName.isEmpty() || !isNumber || width < 0 || width > kMaxWidth)
        return {};
    return {fieldName, width, parts.value(1)};
}

QString FormatEntry(const GridColumn& column) {
    // A title from the server may hold line breaks, which an ini value cannot.
    QString title = column.Title;
    title.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QString::number(column.Width) + kDelimiter + title + kDelimiter + QStringLiteral("F");
}

QList<GridColumn> Load(const IniFile& ini, const QString& section) {
    QList<GridColumn> columns;
    for (const QString& key : ini.ReadSection(section)) {
        GridColumn column = ParseEntry(key, ini.ReadString(section, key, QString()));
        if (!column.FieldName.isEmpty())
            columns << column;
    }
    return columns;
}

void Save(IniFile& ini, const QString& section, const QList<GridColumn>& columns) {
    ini.EraseSection(section);
    for (const GridColumn& column : columns)
        ini.WriteString(section, column.FieldName, FormatEntry(column));
}

} // namespace brenvik::GridColumnLayout
