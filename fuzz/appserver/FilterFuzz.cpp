// What a client can put into the reference server's data requests: a Condition array (any variant that
// arrives on the wire) and a connection string. Either gives SQL with bound values or a clear error.
#include "appserver/ColumnSet.h"
#include "appserver/ConditionFilter.h"
#include "appserver/ConnectionString.h"
#include "platform/core/Exception.h"
#include "platform/wire/VariantCodec.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const appserver::ColumnSet columns({QStringLiteral("Id"), QStringLiteral("PrinterNo")},
                                              {QStringLiteral("PrintingTail")});
    try {
        wire::WireReader reader(bytes);
        const Variant filter = wire::readVariant(reader);
        const appserver::ConditionFilter built = appserver::ConditionFilter::build(filter, columns);
        // Every name that reached the SQL was one of the columns; each value is a placeholder.
        if (built.sql.count(QLatin1Char('?')) != static_cast<qsizetype>(built.binds.size()))
            std::abort();
        if (built.sql.contains(QLatin1Char(';')) || built.sql.contains(QLatin1String("--")))
            std::abort();
    } catch (const Exception&) {
    }
    try {
        const QString text = QString::fromUtf8(bytes);
        appserver::ConnectionString::value(text, QStringLiteral("Initial Catalog"));
        appserver::ConnectionString::databaseFile(text,
                                                  QDir::tempPath() + QStringLiteral("/brenvik-fuzz-none"));
    } catch (const Exception&) {
    }
    return 0;
}
