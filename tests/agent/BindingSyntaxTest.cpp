#include "agent/ReportBindings.h"
#include "platform/core/Exception.h"

#include <QMap>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

// A queue row with the fields Id and Document_Id; any other field is missing.
QString RowField(const QString& name) {
    static const QMap<QString, QString> row{{"Id", "17"}, {"Document_Id", "4711"}};
    if (!row.contains(name))
        throw Exception("Field '" + name + "' not found");
    return row.value(name);
}

Variant Cond(std::vector<Variant> items) {
    return Variant::arrayOf(std::move(items));
}

Variant FilterOf(const QString& filter) {
    ReportBinding binding;
    binding.entry = "L;;62;" + filter;
    binding.filterText = filter;
    return BindingFilter(binding, RowField);
}

QString FailureOf(const QString& filter) {
    try {
        FilterOf(filter);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

TEST(BindingSyntax, ThreeEntryExampleReadsEntryByEntry) {
    const auto bindings = ParseReportBindings("H;;61##L;;62;D|=|Id|AND##N;;63;K|=|'A'&D|=|Id|AND");
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].connectionName, "H");
    EXPECT_EQ(bindings[0].queryId, "61");
    EXPECT_TRUE(bindings[0].filterText.isEmpty());
    EXPECT_EQ(bindings[1].connectionName, "L");
    EXPECT_EQ(BindingQueryId(bindings[1]), 62);
    EXPECT_EQ(BindingFilter(bindings[1], RowField), Cond({Cond({"D", "=", "17", "AND"})}));
    EXPECT_EQ(bindings[2].connectionName, "N");
    EXPECT_EQ(BindingQueryId(bindings[2]), 63);
    EXPECT_EQ(BindingFilter(bindings[2], RowField),
              Cond({Cond({"K", "=", "A"}), Cond({"D", "=", "17", "AND"})}));
}

TEST(BindingSyntax, EntriesAndFieldsAreTrimmedAndBlankEntriesSkipped) {
    const auto bindings = ParseReportBindings("\r\n  H ;ignored; 61 ;\t##\r\n##   ##\n\tL;x;62; "
                                              "Document_Id|=|Document_Id|AND ;more;text\r\n##\r\n");
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].entry, "H ;ignored; 61 ;");
    EXPECT_EQ(bindings[0].connectionName, "H");
    EXPECT_EQ(bindings[0].queryId, "61");
    EXPECT_TRUE(bindings[0].filterText.isEmpty());
    EXPECT_EQ(bindings[1].filterText, "Document_Id|=|Document_Id|AND");
    EXPECT_EQ(BindingFilter(bindings[1], RowField), Cond({Cond({"Document_Id", "=", "4711", "AND"})}));

    EXPECT_TRUE(ParseReportBindings("").empty());
    EXPECT_TRUE(ParseReportBindings(" \t\r\n").empty());
    EXPECT_TRUE(ParseReportBindings("##  ##\n\n##").empty());
    // Characters up to the blank are trimmed, not just white space.
    EXPECT_EQ(ParseReportBindings(QString(QChar(1)) + "H;;5" + QChar(31))[0].queryId, "5");
}

TEST(BindingSyntax, QuotedLiterals) {
    const struct {
        const char* filter;
        const char* literal;
    } cases[] = {
        {"K|=|''", ""},                // empty literal
        {"K|=|'O''Brien'", "O'Brien"}, // two quotes in a row give one
        {"K|=|''''", "'"},             //
        {"K|=|'a'b'", "ab"},           // a single inner quote is dropped
        {"K|=|'A'|AND", "A"},          // a fourth piece after a quoted value is not read
        {"K|=|'A'|", "A"},             // a final "|" makes no piece
        {"K|=|'Иван Петров'", "Иван Петров"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterOf(QString::fromUtf8(c.filter)),
                  Cond({Cond({"K", "=", QString::fromUtf8(c.literal)})}))
            << c.filter;
}

TEST(BindingSyntax, PartsInOrderWithEmptyTailDropped) {
    EXPECT_EQ(FilterOf("A|>|Id|OR&B|<|'x'&C|=|Document_Id||"),
              Cond({Cond({"A", ">", "17", "OR"}), Cond({"B", "<", "x"}), Cond({"C", "=", "4711", ""})}));
    // An empty text after the last "&" is no part; pieces are taken as written, not trimmed.
    EXPECT_EQ(FilterOf("A | = |'x'&"), Cond({Cond({"A ", " = ", "x"})}));
}

TEST(BindingSyntax, PartsWithTooFewPiecesFailNamingTheEntry) {
    const char* const filters[] = {
        "D|=|Id",              // a field-named value without its conjunction
        "D|=|Id|",             // ... the final "|" makes no piece
        "D|=",                 // no value
        "D",                   //
        "K|=|'A'&&D|=|Id|AND", // an empty part between two "&"
        "&",                   //
    };
    for (const char* filter : filters) {
        const QString message = FailureOf(filter);
        EXPECT_TRUE(message.contains("Report binding \"L;;62;" + QString(filter) + "\""))
            << filter << ": " << message.toStdString();
    }
}

TEST(BindingSyntax, MissingRowFieldFails) {
    EXPECT_THROW(FilterOf("D|=|NoSuchField|AND"), Exception);
    // A value that is not quoted names a field, even when it looks like a quote.
    EXPECT_THROW(FilterOf("D|=|'|AND"), Exception);
}

TEST(BindingSyntax, QueryIdMustBeADecimalInteger) {
    ReportBinding binding;
    binding.entry = "H;;x";
    for (const char* good : {"61", "+7", "-1", "0012"}) {
        binding.queryId = good;
        EXPECT_EQ(BindingQueryId(binding), QString(good).toInt()) << good;
    }
    for (const char* bad : {"", "6 1", "61a", "0x3D", "$3D", "1.5", "99999999999", "٦١"}) {
        binding.queryId = QString::fromUtf8(bad);
        try {
            BindingQueryId(binding);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("Report binding \"H;;x\"")) << e.Message().toStdString();
        }
    }
}

} // namespace
} // namespace brenvik
