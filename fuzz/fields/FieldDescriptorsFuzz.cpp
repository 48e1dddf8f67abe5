// The server's field descriptors as they arrive: a value decoded from the wire, applied to an open
// data set's fields, whose display texts are then made with the formats it set.
#include "dataset/FakeAppServer.h"
#include "foundations/fields/ApplyFieldsDescription.h"
#include "platform/wire/VariantCodec.h"
#include "platform/wire/WireReader.h"

#include <QDateTime>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Variant descriptors;
    try {
        wire::WireReader in(QByteArrayView(data, qsizetype(size)));
        descriptors = wire::readVariant(in);
    } catch (const Exception&) {
        return 0;
    }
    test::FakeAppServer server;
    server.packet.fields = {{"Id", FieldType::Integer, 0},
                            {"Amount", FieldType::Float, 0},
                            {"Made", FieldType::DateTime, 0},
                            {"Name", FieldType::WideString, 40},
                            {"Price", FieldType::Currency, 0}};
    server.packet.rows = {{Variant(int32_t(-7)), Variant(-1234.5678),
                           Variant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))),
                           Variant(QStringLiteral("Фактура")), Variant(0.0)}};
    ClientDataSet cds;
    cds.setRemoteServer(&server);
    cds.setProviderName("DP1");
    cds.Open();
    try {
        ApplyFieldsDescription(cds, descriptors);
    } catch (const Exception&) {
        // Refused part-way: the fields handled before keep their changes, and must still show.
    }
    cds.First();
    for (int i = 0; i < cds.FieldCount(); ++i)
        (void)cds.Fields(i).DisplayText();
    return 0;
}
