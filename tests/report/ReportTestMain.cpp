// Printing needs a QGuiApplication; one for the whole run of the report tests.
#include <QGuiApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale::c()); // numbers print the same whatever the machine's locale
    return RUN_ALL_TESTS();
}
