// Queue rows whose Id cannot stand for them, served by the reference server's own process from a
// crafted queue query.
#include "AgentFaultFixture.h"

#include <numeric>

using namespace brenvik;
using namespace brenvik::test;

using QueueRowIds = AgentFaultFixture;

// A row without a usable Id could never be deleted once printed: it is not printed, and logged
// once however many ticks meet it. A row that a reply holds twice is printed once.
// The other rows print and leave the queue as ever.
TEST_F(QueueRowIds, ARowWithoutAnIdIsNotPrintedAndARepeatedRowIsPrintedOnce) {
    struct Case {
        const char* name;
        // The queue query's Id column, none when empty; %1 stands for the Id of the second row.
        QString id;
        bool secondRowTwice;
        std::vector<int> prints; // per queued row
        std::vector<bool> left;  // per queued row: still queued at the end
        int entries;             // log entries about the rows
    };
    const Case cases[] = {
        {"a NULL Id", "CASE WHEN Id = %1 THEN NULL ELSE Id END", false, {1, 0, 1}, {false, true, false}, 1},
        {"an Id that is no whole number",
         "CASE WHEN Id = %1 THEN Id || ''.5'' ELSE Id END",
         false,
         {1, 0, 1},
         {false, true, false},
         1},
        {"no Id field", "", false, {0, 0, 0}, {true, true, true}, 3},
        {"an Id twice in one reply", "Id", true, {1, 1, 1}, {false, false, false}, 1},
    };
    const QString columns = "DocumentNo, DocumentType, Quantity, PrinterNo, BusinessGroup_Id, PrintForm_Id, "
                            "Document_Id, CreatedAt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString query =
            "SELECT " + (c.id.isEmpty() ? columns : c.id + " AS Id, " + columns) + " FROM PrintingTail";
        if (c.secondRowTwice)
            query += " UNION ALL SELECT Id, " + columns + " FROM PrintingTail WHERE Id = %1 ORDER BY Id";
        server.sql("DELETE FROM PrintingTail");
        const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2, 2), server.queue(1, 1, 3)};
        server.sql(QString("UPDATE S_QueryList SET QueryText = '%1' WHERE Id = 1").arg(query.arg(rows[1])));
        const qsizetype entriesBefore = logged("TDM.tmrGetRecordsTimer").size();
        const qsizetype jobErrorsBefore = logged("TDM.PrintSpecificRecord").size();

        CountingDM& agent = startAgent(false);
        for (int tick = 0; tick < 3; ++tick)
            agent.tmrGetRecordsTimer();

        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(agent.prints[rows[i]].size(), size_t(c.prints[i])) << "prints of row " << i;
            EXPECT_EQ(server.queued(rows[i]), c.left[i]) << "row " << i;
        }
        EXPECT_EQ(agent.jobs, std::accumulate(c.prints.begin(), c.prints.end(), 0));
        const QStringList entries = logged("TDM.tmrGetRecordsTimer").mid(entriesBefore);
        EXPECT_EQ(entries.size(), c.entries) << entries.join('\n').toStdString();
        EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), jobErrorsBefore) << logText().toStdString();
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
        dm.reset();
    }
}
