/*
 * Tests how a report data view matches its declared fields against the data set behind the
 * connection of the same name, and how connections register, are found and are named. Each test
 * builds its own ReportConnectionRegistry, and views and connections find each other only through
 * it. A view reaches data once a connection whose name matches the view's connection name has a
 * data set. RefreshFields returns a note for each replaced field it reports, and it leaves the
 * declared fields as they are when no data is reachable.
 */
#include "platform/report/ReportDataView.h"
#include "FakeReportDataSource.h"
#include "platform/core/Exception.h"
#include "platform/report/ReportConnectionRegistry.h"
#include "platform/report/ReportDataSetConnection.h"

#include <gtest/gtest.h>
#include <memory>

using namespace brenvik;
using test::FakeReportDataSource;

namespace {

// The declared side of the refresh cases, against the first test's source: QTY keeps its format,
// Total takes the source's format, Name is kept, Code is replaced silently, Price and Rate are
// replaced with a note, and Gone is dropped.
ReportDataViewDef LinesView() {
    return {"Lines",
            "L",
            {{"Name", ReportFieldType::String, ""},
             {"Qty", ReportFieldType::Integer, "0 pcs"},
             {"Price", ReportFieldType::Float, "#,##0.00"},
             {"Total", ReportFieldType::Float, ""},
             {"Gone", ReportFieldType::String, ""},
             {"Code", ReportFieldType::String, ""},
             {"Rate", ReportFieldType::Float, ""}}};
}

} // namespace

// What the report wrote of a replaced field (a type other than the default, a display format) is
// told; an untyped, unformatted field gives way silently.
TEST(ReportDataView, RefreshKeepsSameNameAndTypeReplacesChangedAddsNewRemovesGone) {
    ReportConnectionRegistry registry;
    ReportDataView view(LinesView(), registry);
    // The source lists its fields in another order and spells Qty as QTY. The result follows the
    // source's order and spelling, so a kept field takes the source's name but keeps the report's
    // format.
    FakeReportDataSource source({{"QTY", ReportFieldType::Integer, "#"},
                                 {"Price", ReportFieldType::String, ""},
                                 {"Total", ReportFieldType::Float, "0.0"},
                                 {"Name", ReportFieldType::String, ""},
                                 {"Added", ReportFieldType::Date, "dd.mm.yyyy"},
                                 {"Code", ReportFieldType::Integer, ""},
                                 {"Rate", ReportFieldType::Currency, ""}});
    ReportDataSetConnection connection(registry);
    connection.SetName("l"); // names are found without regard to case
    connection.SetDataSet(&source);

    // Fields match by name without regard to case. A match of the same type is kept and a match of
    // another type is replaced. Source fields with no match are added, and report fields that the
    // source lacks are dropped.
    const QStringList notes = view.RefreshFields();

    const std::vector<ReportFieldDef> expected{
        {"QTY", ReportFieldType::Integer, "0 pcs"},     // kept: the report's own format stays
        {"Price", ReportFieldType::String, ""},         // type changed: replaced
        {"Total", ReportFieldType::Float, "0.0"},       // kept, had no format: takes the source's
        {"Name", ReportFieldType::String, ""},          // kept
        {"Added", ReportFieldType::Date, "dd.mm.yyyy"}, // new
        {"Code", ReportFieldType::Integer, ""},         // type changed: replaced
        {"Rate", ReportFieldType::Currency, ""}};       // type changed: replaced
    EXPECT_EQ(view.Fields(), expected);
    // Price is noted because it had a display format, and Rate because it had a non-default type,
    // Float. Code was an unformatted String and so went silently. Only the Price note names a lost
    // format.
    EXPECT_EQ(notes,
              QStringList({"data view \"Lines\": field \"Price\" is float with display format "
                           "\"#,##0.00\" in the report, but its data set gives it as string; it prints "
                           "as the data set gives it, without that format",
                           "data view \"Lines\": field \"Rate\" is float in the report, but its data "
                           "set gives it as currency; it prints as the data set gives it"}));
    // FindField also ignores case, so the null shows that Gone left the view.
    EXPECT_EQ(view.FindField("gone"), nullptr);
}

TEST(ReportDataView, WithoutDataBehindItsConnectionRefreshChangesNothing) {
    ReportConnectionRegistry registry;
    ReportDataView view(LinesView(), registry);
    // No connection named L exists yet, so the refresh leaves the fields as declared.
    view.RefreshFields(); // no connection at all
    ReportDataSetConnection connection(registry);
    connection.SetName("L"); // a connection without a data set
    view.RefreshFields();
    // Neither refresh touched the declared fields, and no source is bound because the connection
    // holds no data set.
    EXPECT_EQ(view.Fields(), LinesView().fields);
    EXPECT_EQ(view.DataSource(), nullptr);
}

TEST(ReportConnections, FoundByNameWhileTheyLive) {
    ReportConnectionRegistry registry;
    FakeReportDataSource first({}), second({});
    // Held by a unique_ptr so that it can be destroyed partway through while b still lives.
    auto a = std::make_unique<ReportDataSetConnection>(registry);
    a->SetName("Header");
    a->SetDataSet(&first);
    {
        QObject owner; // a connection goes with its owner
        // Owned by owner and deleted when the block ends, which also takes it out of the registry.
        auto* b = new ReportDataSetConnection(registry, &owner);
        b->SetName("HEADER");
        b->SetDataSet(&second);
        // Two connections differ only in case. Lookup returns the one registered first until that
        // one is destroyed, then the other.
        EXPECT_EQ(registry.FindConnection("header")->DataSet(), &first); // the first made wins
        a.reset();
        EXPECT_EQ(registry.FindConnection("header")->DataSet(), &second);
    }
    EXPECT_EQ(registry.FindConnection("Header"), nullptr);
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(registry.FindConnection(""), nullptr);
}

TEST(ReportConnections, OutliveTheirRegistrySafely) {
    auto registry = std::make_unique<ReportConnectionRegistry>();
    ReportDataSetConnection connection(*registry);
    // The registry is destroyed before its connection, so the later SetName and the connection's
    // destructor both run after the registry is gone.
    registry.reset();
    connection.SetName("Late"); // and is destroyed afterwards without touching the registry
}

TEST(ReportConnections, NamesMustBeComponentNames) {
    ReportConnectionRegistry registry;
    ReportDataSetConnection connection(registry);
    // Accepted names begin with a letter or underscore and go on with ASCII letters, digits or
    // underscores.
    for (const char* good : {"H", "_x", "Lines2", "a_b_C"}) {
        EXPECT_NO_THROW(connection.SetName(good)) << good;
        EXPECT_EQ(connection.Name(), good);
    }
    EXPECT_NO_THROW(connection.SetName(""));
    connection.SetName("Kept");
    // Refused: a leading digit, a space, a hyphen, Cyrillic letters, a semicolon and a
    // 256-character name. Each throws Exception and leaves "Kept" as the name.
    for (const QString& bad : {QString("2L"), QString("my view"), QString("L-1"), QStringLiteral("Ред"),
                               QString("x;y"), QString(256, u'a')}) {
        EXPECT_THROW(connection.SetName(bad), Exception) << bad.toStdString();
        EXPECT_EQ(connection.Name(), "Kept");
    }
}
