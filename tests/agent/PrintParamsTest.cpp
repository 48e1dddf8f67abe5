/*
 * Checks how SetReportParams turns a record's totals into report parameters, either through a
 * setter callback or onto a ReportProject. FakeRecord stands in for a record as a map of numeric
 * fields. Set collects every (name, value) pair in the order the setter is called, so the tests
 * can compare order as well as values. The tests cover the six parameters in order, empty text for
 * an absent total, an exception that leaves the earlier parameters set, and the project and
 * null-project overloads.
 */
#include "foundations/ReportParams.h"
#include "platform/core/Exception.h"
#include "platform/report/ReportProject.h"

#include <QMap>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

class FakeRecord : public RecordFields {
public:
    QMap<QString, double> values;
    bool HasField(const QString& name) const override { return values.contains(name); }
    // A missing name reads as 0.0, QMap::value's default, but HasField still tells it apart from a
    // stored 0, which the empty-text test depends on.
    double FieldAsFloat(const QString& name) const override { return values.value(name); }
};

using Params = std::vector<std::pair<QString, QString>>;

// The lambda captures set by reference, so the result holds every call SetReportParams made, in
// call order.
Params Set(const RecordFields& record) {
    Params set;
    SetReportParams([&set](const QString& n, const QString& v) { set.emplace_back(n, v); }, record);
    return set;
}

TEST(ReportParams, SixParametersInOrder) {
    FakeRecord record;
    // TotalVAT_LCY feeds SPELLNUMBER and TotalVAT feeds SPELLNUMBER_CRN: 1500.6 gives text ending
    // "0.60" and 21 gives text ending "0.00". HEADER, FOOTER and SYS_PRINTED_BY come out empty.
    record.values = {{"TotalVAT_LCY", 1500.6}, {"TotalVAT", 21}};
    EXPECT_EQ(Set(record), (Params{{"HEADER", ""},
                                   {"FOOTER", ""},
                                   {"SPELLNUMBER", "хиляда и петстотин   и 0.60"},
                                   {"SPELLNUMBER_CRN", "двадесет и един  и 0.00"},
                                   {"SYS_PRODUCT_INFO", "Отпечатано с Brenvik – https://brenvik.example.org"},
                                   {"SYS_PRINTED_BY", ""}}));
}

TEST(ReportParams, MissingTotalsGiveEmptyText) {
    FakeRecord onlyLocal;
    // A stored zero is still spelled, but the absent TotalVAT makes SPELLNUMBER_CRN empty text
    // rather than a spelled zero.
    onlyLocal.values = {{"TotalVAT_LCY", 0}};
    const Params set = Set(onlyLocal);
    EXPECT_EQ(set[2].second, "нула  и 0.00");
    EXPECT_EQ(set[3], (std::pair<QString, QString>{"SPELLNUMBER_CRN", ""}));
    EXPECT_EQ(Set(FakeRecord())[2].second, "");
}

TEST(ReportParams, TotalBeyondTheSpellingRaisesAfterTheParametersBeforeIt) {
    FakeRecord record;
    // 1e15 is beyond what the spelling accepts. The throw comes while SPELLNUMBER_CRN is being
    // made, after HEADER, FOOTER and SPELLNUMBER were already passed to the setter, so exactly
    // three pairs are recorded.
    record.values = {{"TotalVAT_LCY", 5}, {"TotalVAT", 1e15}};
    Params set;
    EXPECT_THROW(
        SetReportParams([&set](const QString& n, const QString& v) { set.emplace_back(n, v); }, record),
        Exception);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[2].first, "SPELLNUMBER");
}

TEST(ReportParams, SetOnAReportProjectOrNothingWithoutOne) {
    FakeRecord record;
    record.values = {{"TotalVAT", 2.5}};
    // HEADER is given "old" first to show that SetReportParams overwrites an existing value with
    // its own empty text.
    ReportProject project;
    project.SetParam("HEADER", "old");
    SetReportParams(&project, record);
    EXPECT_EQ(project.Param("HEADER"), "");
    EXPECT_EQ(project.Param("SPELLNUMBER_CRN"), "два  и 0.50");
    EXPECT_EQ(project.Param("SYS_PRODUCT_INFO"), ProductInfo());
    SetReportParams(nullptr, record); // does nothing
}

} // namespace
} // namespace brenvik
