// The strings and Condition arrays the data module sends, and the timer it polls with.
#include "agent/IntervalTimer.h"
#include "agent/QueueConditions.h"
#include "agent/TCustomConnection.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace brenvik;

namespace {

// ConnectionString uses integrated security only when Security equals "Windows Authentication"
// exactly. Any other text, including a different case, takes the User Id/Password branch with
// Persist Security Info True, and the password is copied as given.
TEST(CustomConnectionString, EachAuthentication) {
    TCustomConnection c;
    c.DataSource = "srv\\SQL";
    c.DBName = "kavrel";
    c.DBUser = "sa";
    c.DBPass = "p;w d";
    struct Case {
        const char* security;
        const char* expected;
    } cases[] = {
        {"Windows Authentication", "Data Source=srv\\SQL;Initial Catalog=kavrel;Integrated "
                                   "Security=SSPI;Persist Security Info = False;"},
        {"SQL Server Authentication", "Data Source=srv\\SQL;Initial Catalog=kavrel;User Id=sa;Password=p;w "
                                      "d;Persist Security Info = True;"},
        // Only the exact spelling counts as Windows authentication.
        {"windows authentication", "Data Source=srv\\SQL;Initial Catalog=kavrel;User Id=sa;Password=p;w "
                                   "d;Persist Security Info = True;"},
    };
    // c is reused and only Security changes between cases, so each expectation also shows the
    // other fields being carried over unchanged.
    for (const Case& k : cases) {
        c.Security = k.security;
        EXPECT_EQ(c.ConnectionString(), k.expected) << k.security;
    }
}

// Each condition has four elements: field, operator, value and a joiner that is empty on the last
// one. The value kinds are part of the contract: the business group and form Id go as text, while
// the printer number and the query's form number go as Int32.
TEST(QueueConditions, ShapesAndValueKinds) {
    const Variant filter = QueueConditions::QueueFilter("PT", "12", 3);
    ASSERT_EQ(filter.count(), 2);
    EXPECT_EQ(filter[0], Variant::arrayOf({"PT.BusinessGroup_Id", "=", Variant(QString("12")), "AND"}));
    EXPECT_EQ(filter[1], Variant::arrayOf({"PT.PrinterNo", "=", Variant(int32_t(3)), Variant(QString())}));
    EXPECT_EQ(filter[1][2].type(), Variant::Type::Int32);
    EXPECT_EQ(filter[0][2].type(), Variant::Type::Text);

    const Variant form = QueueConditions::QueueForm("7");
    EXPECT_EQ(form[0], Variant::arrayOf({"Id", "=", Variant(QString("7")), "AND"}));
    EXPECT_EQ(form[1],
              Variant::arrayOf({"PrintingTailForm_Id", "<>", Variant(QString()), Variant(QString())}));

    // QueueQuery pairs the form number with a second condition, Ds_Index = 0, which selects the
    // form's first query.
    const Variant query = QueueConditions::QueueQuery(42);
    EXPECT_EQ(query[0][2].type(), Variant::Type::Int32);
    EXPECT_EQ(query[1][0].toString(), "Ds_Index");
    EXPECT_EQ(query[1][2].toInt(), 0);

    // The single condition 1 = 2 is always false, so a request built from it returns the fields
    // and no rows.
    EXPECT_EQ(QueueConditions::QueueStructure(),
              Variant::arrayOf({Variant::arrayOf({"1", "=", "2", Variant(QString())})}));
}

TEST(IntervalTimer, RunsOnlyWhenOnWithAPositiveInterval) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Constructed before the timer so it has an application object. argc and argv are locals that
    // outlive app, as QCoreApplication requires.
    QCoreApplication app(argc, argv);
    IntervalTimer t;
    // Running needs both Enabled and an interval above zero. Enabled keeps its own value whatever
    // the interval, and Interval keeps the last value set even while disabled.
    t.SetInterval(0);
    t.SetEnabled(true);
    EXPECT_TRUE(t.Enabled());
    EXPECT_FALSE(t.Running()); // an interval of 0 never ticks
    t.SetInterval(-5000);
    EXPECT_FALSE(t.Running());
    t.SetInterval(5000);
    EXPECT_TRUE(t.Running());
    t.SetEnabled(false);
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.Interval(), 5000);
}

} // namespace
