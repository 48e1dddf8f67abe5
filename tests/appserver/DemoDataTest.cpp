/*
 * Fills a fresh service database with the demo data and checks that a second fill leaves it alone.
 * It then parses each of company 1's print forms and reads the first report's description. Entries
 * in the description are separated by "##", and each has ';'-separated fields: 0 is a connection,
 * 2 a form number, and 3 a condition written as field|operator|Document_Id|joiner. For each entry
 * the test runs that form through a new provider and checks that every field of the data views
 * bound to that connection comes back.
 */
#include "appserver/DemoData.h"
#include "appserver/AppDatabase.h"
#include "appserver/KavrelService.h"
#include "platform/report/ReportLoader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brenvik::appserver::test {

// The demo's print forms load, and every binding in them gives the data its data views expect
// for the demo's documents.
TEST(DemoData, PrintFormsLoadAndTheirBindingsFeedTheirDataViews) {
    QTemporaryDir dir;
    FaultSwitches faults;
    KavrelService service(dir.filePath(QStringLiteral("demo.db")), faults);
    ASSERT_TRUE(fillDemoData(service.mainDatabase()));
    EXPECT_FALSE(fillDemoData(service.mainDatabase())) << "a database with data is left alone";
    const Caller caller{1, QStringLiteral("127.0.0.1")};

    QSqlQuery forms = service.mainDatabase().run(
        QStringLiteral("SELECT PrintForm_Id, PrintForm FROM S_AppPrintForms WHERE Comp_Id = 1 ORDER BY ID"));
    int count = 0;
    while (forms.next()) {
        ++count;
        const int documentId = forms.value(0).toInt(); // demo document n goes with print form n
        const ReportProjectDefinition project = ReportLoader::Parse(forms.value(1).toByteArray());
        ASSERT_FALSE(project.reports.empty());
        for (const QString& entry : project.reports[0].description.split(QStringLiteral("##"))) {
            const QStringList fields = entry.trimmed().split(QLatin1Char(';'));
            ASSERT_GE(fields.size(), 4) << entry.toStdString();
            const QStringList pieces = fields[3].trimmed().split(QLatin1Char('|'));
            ASSERT_EQ(pieces.size(), 4);
            ASSERT_EQ(pieces[2], QStringLiteral("Document_Id")) << "the value names the queue row's field";
            // Document_Id is replaced by the demo document's number, so the condition selects the
            // document that goes with this print form.
            const Variant filter = Variant::arrayOf(
                {Variant::arrayOf({Variant(pieces[0]), Variant(pieces[1]),
                                   Variant(QString::number(documentId)), Variant(pieces[3])})});

            QString provider;
            service.CreateDynamicProvider(caller, provider, true);
            Variant descr;
            // Query index -1, as in the print-form query, with the form number taken from the
            // entry's third field.
            service.RequestData(caller, fields[2].trimmed().toInt(), -1, provider, filter, {},
                                Variant::null(), descr, 0);
            int32_t recsOut = 0;
            const DataPacket packet = service.GetRecords(caller, provider, -1, recsOut, 1);
            EXPECT_GT(recsOut, 0) << entry.toStdString();

            const QString connection = fields[0].trimmed();
            // Only data views on this entry's connection must find their fields in this packet.
            for (const ReportDataViewDef& view : project.dataViews) {
                if (view.connection != connection)
                    continue;
                for (const ReportFieldDef& f : view.fields) {
                    const bool present = std::any_of(packet.fields.begin(), packet.fields.end(),
                                                     [&](const PacketField& p) { return p.name == f.name; });
                    EXPECT_TRUE(present) << view.name.toStdString() << "." << f.name.toStdString();
                }
            }
        }
    }
    // Company 1 has exactly two demo print forms.
    EXPECT_EQ(count, 2);
}

} // namespace brenvik::appserver::test
