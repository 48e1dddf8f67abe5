/*
 * Builds the Field descriptor arrays that RequestData returns by matching a query's field
 * descriptions, without case, against the fields its prepared data set really has.
 */
#include "appserver/FieldDescriptors.h"

#include "appserver/QueryDefinition.h"

namespace brenvik::appserver {

namespace {

constexpr int kDescriptorSize = 14;

Variant textOrNull(const QString& s) {
    return s.isEmpty() ? Variant::null() : Variant(s);
}

// Starts from 14 Nulls and fills the known slots. Without a description d, the type code is "0"
// and visible is "1". The origin is an empty string, not Null, for a field that is not a
// base-table column.
Variant descriptor(const QString& name, const QueryFieldDescription* d, const QString& origin) {
    std::vector<Variant> e(kDescriptorSize, Variant::null());
    e[0] = Variant(name);
    e[2] = Variant(d && !d->typeCode.isEmpty() ? d->typeCode : QStringLiteral("0"));
    e[5] = Variant(!d || d->visible ? QStringLiteral("1") : QStringLiteral("0"));
    e[7] = Variant(d && d->flag ? QStringLiteral("1") : QStringLiteral("0"));
    if (d) {
        e[1] = textOrNull(d->displayLabel);
        e[10] = textOrNull(d->displayFormat);
    }
    e[13] = Variant(origin);
    return Variant::arrayOf(std::move(e));
}

} // namespace

Variant fieldDescriptors(const QueryDefinition& query, const std::vector<PacketField>& fields,
                         const QStringList& baseTableColumns) {
    auto originOf = [&](const QString& name) {
        return baseTableColumns.contains(name, Qt::CaseInsensitive)
                   ? query.baseTable + QLatin1Char('.') + name
                   : QString();
    };
    auto fieldNamed = [&](const QString& name) -> const PacketField* {
        for (const PacketField& f : fields) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    };

    std::vector<Variant> out;
    // Example: descriptions of Amount and Note over the fields Id and Amount give Amount's
    // descriptor first, with its label, then Id's, which has none. Note names no field and is left
    // out.
    for (const QueryFieldDescription& d : query.fields) {
        if (const PacketField* f = fieldNamed(d.fieldName))
            out.push_back(descriptor(f->name, &d, originOf(f->name)));
    }
    for (const PacketField& f : fields) {
        if (!query.describe(f.name))
            out.push_back(descriptor(f.name, nullptr, originOf(f.name)));
    }
    return Variant::arrayOf(std::move(out));
}

} // namespace brenvik::appserver
