// The grid's column layout as stored in the ini file: first line the key (a field name), the rest
// the value. Whatever it holds, parsing gives a usable column or none, and a column written back
// reads the same.
#include "agent/ui/GridColumnLayout.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString key = newline < 0 ? text : text.left(newline);
    const QString value = newline < 0 ? QString() : text.mid(newline + 1);
    const brenvik::GridColumn column = brenvik::GridColumnLayout::ParseEntry(key, value);
    if (column.FieldName.isEmpty())
        return 0;
    if (column.Width < 0 || column.Width > 1000)
        std::abort();
    // The stored form cannot hold a title with ";;" or ending in ";" (it would run into the
    // delimiter), nor line breaks.
    if (!column.Title.contains(QLatin1String(";;")) && !column.Title.endsWith(QLatin1Char(';')) &&
        !column.Title.contains(QLatin1Char('\r')) && !column.Title.contains(QLatin1Char('\n'))) {
        const brenvik::GridColumn again =
            brenvik::GridColumnLayout::ParseEntry(key, brenvik::GridColumnLayout::FormatEntry(column));
        if (!(again == column))
            std::abort();
    }
    return 0;
}
