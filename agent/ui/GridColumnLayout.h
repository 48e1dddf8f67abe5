#pragma once

#include <QList>
#include <QString>

namespace brenvik {

class IniFile;

// One column of the queue grid as its layout keeps it: the field it shows, its width in
// characters and its title.
struct GridColumn {
    QString FieldName;
    int Width = 0;
    QString Title;
    bool operator==(const GridColumn&) const = default;
};

// The grid's column layout in the ini file: one key per column, named after the field, whose
// value is "<width>;;<title>;;F". Saving erases the section first.
namespace GridColumnLayout {

// The column of one stored entry; an empty FieldName when the entry is unusable.
GridColumn ParseEntry(const QString& fieldName, const QString& value);
QString FormatEntry(const GridColumn& column);

QList<GridColumn> Load(const IniFile& ini, const QString& section);
void Save(IniFile& ini, const QString& section, const QList<GridColumn>& columns);

} // namespace GridColumnLayout

} // namespace brenvik
