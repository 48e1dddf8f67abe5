// The reference server's side of opening the queue: a provider prepared with the poll's filter reads
// 10,000 and then 100,000 matching queue rows from SQLite and encodes them as one packet. Reports the
// time per row at both sizes and their ratio (goal: about 1, the cost grows with the rows alone).
// Run: build-*/bench/appserver_provider_bench
#include "appserver/AppDatabase.h"
#include "appserver/KavrelService.h"
#include "appserver/PrintQueue.h"
#include "bench/TimePerRow.h"
#include "platform/dataset/AppServer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace brenvik;
using namespace brenvik::appserver;

namespace {

Variant cond(Variant f, Variant op, Variant v, Variant conj = Variant(QString())) {
    return Variant::arrayOf({std::move(f), std::move(op), std::move(v), std::move(conj)});
}

// Best of three: nanoseconds per row of one open (RequestData, then every record in one packet).
double nsPerRow(int rows) {
    QTemporaryDir dir;
    FaultSwitches faults;
    KavrelService service(dir.filePath(QStringLiteral("bench.db")), faults);
    AppDatabase& db = service.mainDatabase();
    db.run(QStringLiteral(
        "INSERT INTO S_QueryList VALUES (1, 100, 0, 'PrintingTail', 'SELECT Id, DocumentNo, "
        "DocumentType, Quantity, PrinterNo, BusinessGroup_Id, PrintForm_Id, Document_Id, CreatedAt "
        "FROM PrintingTail ORDER BY Id', NULL)"));
    db.transaction();
    QueueRow row{1, 1, 1, 1, 0, QStringLiteral("0000001234"), QStringLiteral("Фактура")};
    for (int i = 0; i < rows; ++i) {
        row.documentId = i + 1;
        addQueueRow(db, row);
    }
    row.printerNo = 2; // rows of another printer, filtered out
    for (int i = 0; i < rows / 10; ++i)
        addQueueRow(db, row);
    db.commit();

    const Caller caller{1, QStringLiteral("127.0.0.1")};
    const Variant filter = Variant::arrayOf({cond("PrintingTail.BusinessGroup_Id", "=", "1", "AND"),
                                             cond("PrintingTail.PrinterNo", "=", int32_t{1})});
    return bench::bestNsPerRow(rows, 3, [&] {
        QString provider;
        service.CreateDynamicProvider(caller, provider, true);
        QElapsedTimer timer;
        timer.start();
        Variant descr;
        service.RequestData(caller, 100, 0, provider, filter, {}, Variant::null(), descr, 1);
        int32_t recsOut = 0;
        const QByteArray bytes = service.GetRecords(caller, provider, -1, recsOut, grMetaData).encode();
        const double ns = static_cast<double>(timer.nsecsElapsed());
        if (recsOut != rows || bytes.isEmpty()) {
            std::fprintf(stderr, "expected %d rows, got %d\n", rows, recsOut);
            std::exit(1);
        }
        return ns;
    });
}

} // namespace

int main() {
    bench::reportTimePerRow("provider open", nsPerRow);
    return 0;
}
