#include "agent/ui/ConnStrValue.h"

#include <gtest/gtest.h>

using brenvik::SetConnStrValue;
using brenvik::SplitToList;

TEST(SplitToList, KeepsEmptyPiecesAndNothingForBlankText) {
    struct Case {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a", ""}},
        {";a", {"", "a"}},
        {" a ; b ", {" a ", " b "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitToList(c.text, ";"), c.pieces) << c.text.toStdString();
}

TEST(SetConnStrValue, SetsInPlaceAppendsAndRemoves) {
    const QString esc(QChar(27));
    struct Case {
        QString before, name, value, after;
    } cases[] = {
        {"", "A", "1", "A=1"},
        {"A=1;B=2", "b", "3", "A=1;b=3"},     // replaced in place, name compared without case
        {"A=1;B=2", "C", "3", "A=1;B=2;C=3"}, // appended
        {"A=1;B=2;C=3", "B", "", "A=1;C=3"},  // empty value removes
        {"A=1;B=2;C=3", "B", esc, "A=1;C=3"}, // ESC removes
        {"A=1", "B", esc, "A=1"},             // ESC of a missing name changes nothing
        {"A=1", "A", esc, ""},                // the last pair gone: empty string
        {"A=1;A=2", "A", esc, "A=2"},         // only the first of a name
        {"Data Source=x=y", "Data Source", "z", "Data Source=z"}, // name ends at the first "="
        {"A;B=2", "A", "1", "A;B=2;A=1"},                         // an entry without "=" names nothing
    };
    for (const auto& c : cases) {
        QString s = c.before;
        SetConnStrValue(c.name, c.value, s);
        EXPECT_EQ(s, c.after) << c.before.toStdString() << " / " << c.name.toStdString();
    }
}
