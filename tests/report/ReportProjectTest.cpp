/*
 * Tests the life cycle of ReportProject. LoadRaveBlob parses a project from bytes or a stream, and
 * SetActive(true) opens it, after which reports can be listed and selected and data views exist.
 * SetActive(false), Close or a failed load take that away again. Parameters are stored apart from
 * the loaded project: they survive a load, and only Close clears them.
 */
#include "platform/report/ReportProject.h"
#include "ReportTestData.h"
#include "platform/core/Exception.h"
#include "platform/report/ReportLoader.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace brenvik;

namespace {

// The reports are out of alphabetical order and the views are declared B before A, so kept order
// can be told from sorting. Forms is the prefix for full report names.
const QByteArray kTwoReports = R"({"format":"brenvik-report","version":1,"name":"Forms",
    "dataViews":[{"name":"B","connection":"CB"},{"name":"A","connection":"CA"}],
    "reports":[{"name":"Zeta","description":"Z;;1"},{"name":"Alpha","description":"A;;2##B;;3"}]})";

} // namespace

TEST(ReportProject, ListsSelectsAndDescribesReportsOnceOpen) {
    ReportProject project;
    QBuffer stream;
    stream.setData(kTwoReports);
    stream.open(QIODevice::ReadOnly);
    project.LoadRaveBlob(stream);

    QStringList names{"stale"};
    // The list is cleared ("stale" goes) even when there is nothing to list.
    project.GetReportList(names, false);
    EXPECT_TRUE(names.isEmpty()); // not open yet
    EXPECT_FALSE(project.SelectReport("Zeta", false));

    project.SetActive(true);
    project.GetReportList(names, false);
    EXPECT_EQ(names, QStringList({"Zeta", "Alpha"})); // project order, not sorted
    project.GetReportList(names, true);
    // With true, each name is prefixed with the project name and a dot.
    EXPECT_EQ(names, QStringList({"Forms.Zeta", "Forms.Alpha"}));

    EXPECT_EQ(project.ReportDesc(), "");
    // Selection ignores case, and SelectedReport then holds the report's own spelling, Alpha.
    EXPECT_TRUE(project.SelectReport("alpha", false));
    EXPECT_EQ(project.ReportDesc(), "A;;2##B;;3");
    EXPECT_FALSE(project.SelectReport("Beta", false));
    EXPECT_EQ(project.SelectedReport(), "Alpha"); // a failed selection keeps the last
    // With true, only the full Forms.Zeta form matches, and the bare name fails.
    EXPECT_TRUE(project.SelectReport("Forms.Zeta", true));
    EXPECT_EQ(project.ReportDesc(), "Z;;1");
    EXPECT_FALSE(project.SelectReport("Zeta", true));

    ASSERT_EQ(project.ProjMan().DataViews().size(), 2u);
    EXPECT_EQ(project.ProjMan().DataViews()[0]->Name(), "B"); // component order

    // Deactivating drops the selected report's description and the data views.
    project.SetActive(false);
    EXPECT_EQ(project.ReportDesc(), "");
    EXPECT_TRUE(project.ProjMan().DataViews().empty());
}

TEST(ReportProject, ParamsAreKeptByNameUntilClose) {
    ReportProject project;
    // Names ignore case, so the second call overwrites the first. An empty value is stored as it
    // is.
    project.SetParam("SpellNumber", "one");
    project.SetParam("SPELLNUMBER", "two");
    project.SetParam("HEADER", "");
    EXPECT_EQ(project.Param("spellnumber"), "two");
    EXPECT_EQ(project.Param("HEADER"), "");
    project.LoadRaveBlob(kTwoReports);
    EXPECT_EQ(project.Param("SPELLNUMBER"), "two");
    project.Close();
    EXPECT_EQ(project.Param("SPELLNUMBER"), "");
}

TEST(ReportProject, AFailedLoadLeavesNothingToOpenOrPrint) {
    ReportProject project;
    project.LoadRaveBlob(kTwoReports);
    project.SetActive(true);
    ASSERT_TRUE(project.SelectReport("Zeta", false));

    // A failed load discards the project loaded before it, so activation and execution throw
    // InvalidOperation instead of using the old reports.
    EXPECT_THROW(project.LoadRaveBlob(QByteArray("{broken")), Exception);
    EXPECT_FALSE(project.Active());
    EXPECT_THROW(project.SetActive(true), InvalidOperation);
    EXPECT_THROW(project.Execute(), InvalidOperation);
}

TEST(ReportProject, ReadsNoMoreOfAStreamThanTheSizeLimit) {
    QByteArray huge = kTwoReports;
    // kTwoReports followed by kMaxBytes spaces is over the limit. The loader reads kMaxBytes + 1
    // bytes, one past the limit and enough to know the input is too large, then stops.
    huge.append(QByteArray(ReportLoader::kMaxBytes, ' '));
    QBuffer stream(&huge);
    stream.open(QIODevice::ReadOnly);
    ReportProject project;
    EXPECT_THROW(project.LoadRaveBlob(stream), Exception);
    EXPECT_EQ(stream.pos(), ReportLoader::kMaxBytes + 1);
}

TEST(ReportProject, CloseUnloads) {
    ReportProject project;
    project.LoadRaveBlob(test::InvoiceProjectBytes());
    project.SetActive(true);
    project.Close();
    EXPECT_FALSE(project.Active());
    QStringList names;
    project.GetReportList(names, false);
    EXPECT_TRUE(names.isEmpty());
    // After Close nothing is loaded, so nothing can be opened.
    EXPECT_THROW(project.SetActive(true), InvalidOperation);
}
