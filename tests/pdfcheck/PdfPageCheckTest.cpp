// The page check finds each kind of fault on a page made to hold it, and nothing on a clean page.
#include "pdfcheck/PdfPageCheck.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using brenvik::test::PdfPageCheck;

namespace {

// One A4 page, painted in points (1/72 inch) from its top-left corner.
QString PdfOf(const QTemporaryDir& dir, const QString& name, const std::function<void(QPainter&)>& paint) {
    const QString path = dir.filePath(name + ".pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    paint(p);
    p.end();
    return path;
}

} // namespace

TEST(PdfPageCheck, FindsTextCutOffOverlappingOrPastTheEdge) {
    BRENVIK_NEED_PDF_PAGE_CHECK();
    QTemporaryDir dir;
    const struct {
        const char* name;
        std::function<void(QPainter&)> paint;
        const char* problem; // nullptr: a clean page
    } cases[] = {
        {"clean",
         [](QPainter& p) {
             p.drawText(QRectF(50, 50, 200, 20), Qt::AlignRight, QStringLiteral("1,234,567.89"));
             p.fillRect(QRectF(45, 68, 310, 20), QColor(0x99, 0x99, 0x99));
             p.drawText(QRectF(50, 70, 300, 20), Qt::AlignLeft,
                        QStringLiteral("Получател: Балкан Строй ЕООД"));
         },
         nullptr},
        // A figure right-aligned in a box too narrow for it: its leading digits are clipped away.
        {"cut on the left",
         [](QPainter& p) {
             p.drawText(QRectF(50, 50, 40, 20), Qt::AlignRight, QStringLiteral("1,234,567.89"));
         },
         "is cut off"},
        {"cut on the right",
         [](QPainter& p) {
             p.drawText(QRectF(50, 50, 60, 20), Qt::AlignLeft, QStringLiteral("Черноморски"));
         },
         "is cut off"},
        {"overlapping",
         [](QPainter& p) {
             p.drawText(QPointF(50, 60), QStringLiteral("Стойност"));
             p.drawText(QPointF(70, 62), QStringLiteral("Количество"));
         },
         "overlaps"},
        // A line of text clipped through its middle: its top half shows, nothing stands on its baseline.
        {"cut through the middle",
         [](QPainter& p) {
             p.setClipRect(QRectF(50, 40, 200, 16));
             p.drawText(QRectF(50, 50, 200, 20), Qt::AlignLeft, QStringLiteral("Сума за плащане"));
         },
         "is cut off"},
        // A filled box painted over a figure hides it although its place holds ink.
        {"covered",
         [](QPainter& p) {
             p.drawText(QRectF(50, 50, 200, 20), Qt::AlignLeft, QStringLiteral("1,500.60"));
             p.fillRect(QRectF(45, 45, 120, 25), QColor(0x99, 0x99, 0x99));
         },
         "is cut off"},
        {"past the edge",
         [](QPainter& p) { p.drawText(QPointF(560, 60), QStringLiteral("Сума за плащане")); },
         "reaches past the edge"},
    };
    for (const auto& c : cases) {
        const PdfPageCheck check(PdfOf(dir, QString::fromLatin1(c.name), c.paint));
        if (!c.problem) {
            EXPECT_TRUE(check.Problems().isEmpty())
                << c.name << ": " << check.Problems().join("\n").toStdString();
            EXPECT_EQ(check.Words(), QStringLiteral("1,234,567.89 Получател: Балкан Строй ЕООД"));
            continue;
        }
        ASSERT_FALSE(check.Problems().isEmpty()) << c.name;
        EXPECT_TRUE(check.Problems().join("\n").contains(QString::fromLatin1(c.problem)))
            << c.name << ": " << check.Problems().join("\n").toStdString();
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
