/*
 * Defines the two provider method declarations and the encoding of the failure list that
 * AS_ApplyUpdates returns. Each declaration is a function-local static, built on first call and
 * returned by reference, so every caller shares one instance. Its parameter order must stay in
 * step with the Ordinal enums of the header. The errors codec turns an ApplyError list into a
 * two-field data packet and back, with Null standing for no errors.
 */
#include "platform/dataset/ProviderMethods.h"

namespace brenvik::provider {

using dbx::ParamDirection;

// Prefixes the server class name to the method name, giving the text of a server-method command.
QString Method::commandText() const {
    return QStringLiteral("TrdmKavrel.") + QLatin1String(name);
}

const Method& getRecordsMethod() {
    // The entries must follow getRecords::Ordinal exactly; moving one shifts every later ordinal
    // that ProviderConnection reads back by enum name.
    static const Method m{"AS_GetRecords",
                          {{"ProviderName", ParamDirection::In, ValueKind::Text},
                           {"Count", ParamDirection::In, ValueKind::Int32},
                           {"RecsOut", ParamDirection::Out, ValueKind::Int32},
                           {"Options", ParamDirection::In, ValueKind::Int32},
                           {"CommandText", ParamDirection::In, ValueKind::Text},
                           {"Params", ParamDirection::InOut, ValueKind::Variant},
                           {"OwnerData", ParamDirection::InOut, ValueKind::Variant}},
                          ValueKind::Variant};
    return m;
}

const Method& applyUpdatesMethod() {
    // Kept in applyUpdates::Ordinal order; the Delta entry carries the delta packet's bytes as a
    // Variant.
    static const Method m{"AS_ApplyUpdates",
                          {{"ProviderName", ParamDirection::In, ValueKind::Text},
                           {"Delta", ParamDirection::In, ValueKind::Variant},
                           {"MaxErrors", ParamDirection::In, ValueKind::Int32},
                           {"ErrorCount", ParamDirection::Out, ValueKind::Int32},
                           {"OwnerData", ParamDirection::InOut, ValueKind::Variant}},
                          ValueKind::Variant};
    return m;
}

namespace {
const QString kRowIndex = QStringLiteral("RowIndex");
const QString kMessage = QStringLiteral("Message");
} // namespace

Variant encodeApplyErrors(const std::vector<ApplyError>& errors) {
    // An empty list becomes Null, which decodeApplyErrors turns back into an empty list. Errors at
    // rows 3 and 7 give a packet of two rows: (3, message) and (7, message).
    if (errors.empty())
        return Variant::null();
    DataPacket p;
    p.fields = {{kRowIndex, FieldType::Integer, 0}, {kMessage, FieldType::WideString, 0}};
    p.rows.reserve(errors.size());
    for (const ApplyError& e : errors)
        p.rows.push_back({Variant(int32_t(e.rowIndex)), Variant(e.message)});
    return Variant(p.encode());
}

std::vector<ApplyError> decodeApplyErrors(const Variant& result) {
    if (result.isEmptyOrNull())
        return {};
    // Anything other than bytes cannot hold a packet; the message names the Variant's type to show
    // what arrived.
    if (result.type() != Variant::Type::Bytes)
        throw Exception(QStringLiteral("The provider's update result is not an errors packet (%1)")
                            .arg(result.typeName()));
    const FlatDataPacket p = FlatDataPacket::decode(result.toBytes());
    // The field names must match the encoder's, in the same order, or the flat values below would
    // be read in the wrong columns.
    if (p.fields.size() != 2 || p.fields[0].name != kRowIndex || p.fields[1].name != kMessage)
        throw Exception(QStringLiteral("The provider's errors packet lacks the fields RowIndex and Message"));
    std::vector<ApplyError> errors;
    errors.reserve(p.rowCount());
    // Values come flat in row order, two per row: at is RowIndex and at + 1 is Message, so 4
    // values give 2 errors.
    for (size_t at = 0; at < p.values.size(); at += 2)
        errors.push_back({p.values[at].toInt(), varToStr(p.values[at + 1])});
    return errors;
}

} // namespace brenvik::provider
