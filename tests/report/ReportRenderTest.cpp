/*
 * End-to-end printing tests. A project is loaded, fake data sources are attached through named
 * connections, and ReportProject::Execute writes a PDF, which is read back with pdftotext or
 * PdfPageCheck. The InvoiceRender fixture wires up the example invoice, and PrintSmallReport
 * builds a one-report project around given bands for the limit and layout rules. Each failing case
 * must fail before anything is written, so those tests also check that no PDF file exists.
 */
#include "FakeReportDataSource.h"
#include "ReportTestData.h"
#include "pdfcheck/PdfPageCheck.h"
#include "platform/core/Exception.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportSystem.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace brenvik;
using test::FakeReportDataSource;

namespace {

// Row i has id i and a name ending in "пакет i" plus nameTail. The first row carries quantity 1500
// and total 12345, the others 2 and 16.46, so the printed group separators (1,500 and 12,345.00)
// can be checked. The price is 8.23 in every row.
std::vector<QVariantList> InvoiceLines(int count, const QString& nameTail = QString()) {
    std::vector<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i, QStringLiteral("Хартия за принтер А4, пакет %1").arg(i) + nameTail,
                        QStringLiteral("бр."), i == 1 ? 1500.0 : 2.0, 8.23, i == 1 ? 12345.0 : 16.46});
    return rows;
}

// One header record. The client name and the total are arguments so that tests can vary the name's
// length and the total's size.
QVariantList HeaderRow(const QString& client = QStringLiteral("Фирма Пример ЕООД"), double total = 1234.5) {
    return {"0000000123",
            QDate(2026, 3, 5),
            client,
            "123456789",
            QStringLiteral("София, ул. Тест 1"),
            1028.75,
            205.75,
            total};
}

// The example invoice, its header and lines exposed under the connections H and L, printed to a PDF.
class InvoiceRender : public testing::Test {
protected:
    // H and L are connected before the project loads. They live in the project's connection
    // registry, which keeps them across loads, as RefusesTextPastTheEdgeOfThePaper shows by
    // reloading.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_system.SetDefaultDest(ReportSystem::Destination::File);
        m_system.SetOutputFileName(PdfPath());
        m_header = std::make_unique<FakeReportDataSource>(test::InvoiceHeaderFields(),
                                                          std::vector<QVariantList>{HeaderRow()});
        Connect("H", m_header.get());
        SetLines(3);
        m_project.LoadRaveBlob(test::InvoiceProjectBytes());
        m_project.SetActive(true);
        m_project.SetParam("SPELLNUMBER", QStringLiteral("хиляда двеста тридесет и четири  и 0.50"));
        m_project.SetParam("SYS_PRODUCT_INFO", QStringLiteral("Отпечатано с Brenvik"));
    }

    void Connect(const QString& name, ReportDataSource* source) {
        // The connection is owned by m_owner and registered with the project. Deleting it, as
        // FailsBeforePrintingWhenDataIsMissing does, takes it out of the registry again.
        auto* connection = new ReportDataSetConnection(m_project.Connections(), &m_owner);
        connection->SetName(name);
        connection->SetDataSet(source);
    }

    void SetHeader(std::vector<QVariantList> rows) {
        m_header = std::make_unique<FakeReportDataSource>(test::InvoiceHeaderFields(), std::move(rows));
        // Re-points the existing H connection instead of adding a second H, which lookup would not
        // reach while the first exists, since the first one registered wins.
        m_project.Connections().FindConnection("H")->SetDataSet(m_header.get());
    }

    void SetLines(int count, const QString& nameTail = QString()) {
        m_lines =
            std::make_unique<FakeReportDataSource>(test::InvoiceLineFields(), InvoiceLines(count, nameTail));
        // The first call creates L, and later calls re-point it for the same reason.
        if (!m_linesConnected)
            Connect("L", m_lines.get());
        else
            m_project.Connections().FindConnection("L")->SetDataSet(m_lines.get());
        m_linesConnected = true;
    }

    void Print() {
        // Refreshing each view matches its fields to the current sources, so a source replaced
        // since the last print takes effect.
        for (const auto& view : m_project.ProjMan().DataViews())
            view->RefreshFields();
        // If selection fails, ASSERT returns from this void helper without executing and without
        // an exception.
        ASSERT_TRUE(m_project.SelectReport("Invoice", false));
        m_project.Execute();
    }

    QString PdfPath() const {
        const QString keep = qEnvironmentVariable("BRENVIK_KEEP_PDF");
        // When BRENVIK_KEEP_PDF is set, the PDF goes to that path instead of the temporary
        // directory and stays there after the test.
        return keep.isEmpty() ? m_dir.filePath("invoice.pdf") : keep;
    }

    // The text of the PDF, pages separated by form feeds; empty when pdftotext is missing.
    QString PdfText() const {
        QProcess p;
        // -layout keeps each printed line on one text line, and "-" sends the text to standard
        // output. Each page ends in a form feed, which is what the page counts here rely on.
        p.start(QStandardPaths::findExecutable("pdftotext"), {"-layout", PdfPath(), "-"});
        // Waits at most 60000 ms, one minute.
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The message of the exception that printing raised; empty when it printed.
    QString PrintError() {
        try {
            Print();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    // Tests that need the text skip only after printing, so the print itself is still exercised.
    static bool HavePdfToText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

    // Members are built in declaration order: the device before the system that takes it, and the
    // system before the project that points to it. m_owner follows m_project, so its connections
    // are destroyed while the project's registry still exists.
    QTemporaryDir m_dir;
    // Both callbacks return nothing. With them the Printer destination fails, as
    // NeedsAPrinterToPrintOn expects.
    PrinterDevice m_device{[] { return QStringList(); }, [] { return QString(); }};
    ReportSystem m_system{m_device};
    ReportProject m_project{&m_system};
    QObject m_owner; // owns the connections, as a data set would
    std::unique_ptr<FakeReportDataSource> m_header, m_lines;
    bool m_linesConnected = false;
};

} // namespace

TEST_F(InvoiceRender, PrintsCyrillicTextFieldsAndEveryDetailRecord) {
    Print();
    ASSERT_TRUE(QFile::exists(PdfPath()));
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText();
    for (const QString& expected :
         {QStringLiteral("ФАКТУРА"), QStringLiteral("0000000123"), QStringLiteral("05.03.2026"),
          QStringLiteral("Фирма Пример ЕООД"), QStringLiteral("Получател:"), QStringLiteral("пакет 1"),
          QStringLiteral("пакет 3"), QStringLiteral("1,500"), QStringLiteral("12,345.00"),
          QStringLiteral("8.23"), QStringLiteral("1,234.50"), QStringLiteral("хиляда двеста тридесет"),
          QStringLiteral("Отпечатано с Brenvik")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // One form feed: three lines, the header and the totals fit on a single page.
    EXPECT_EQ(text.count(u'\f'), 1) << "one page";
}

TEST_F(InvoiceRender, PutsEveryCopyIntoTheFile) {
    // Copies follow one another in the same file, so each text appears once per copy.
    m_system.SystemPrinter().Copies = 2;
    Print();
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText();
    EXPECT_EQ(text.count(QStringLiteral("ФАКТУРА")), 2);
    EXPECT_EQ(text.count(QStringLiteral("пакет 3")), 2);
}

TEST_F(InvoiceRender, CarriesLongDetailOntoFurtherPages) {
    SetLines(90);
    Print();
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText();
    // Ninety lines need at least three pages.
    EXPECT_GE(text.count(u'\f'), 3);
    // The trailing space or newline stops "пакет 1" from also counting inside "пакет 10" to "пакет
    // 19". Each line must print exactly once, none lost or repeated at a page break.
    for (int i = 1; i <= 90; ++i)
        EXPECT_EQ(text.count(QStringLiteral("пакет %1 ").arg(i)) +
                      text.count(QStringLiteral("пакет %1\n").arg(i)),
                  1)
            << i;
    // One footer for each form feed. The total block appears only once.
    EXPECT_EQ(text.count(QStringLiteral("Отпечатано с Brenvik")), text.count(u'\f'))
        << "a footer on every page";
    EXPECT_EQ(text.count(QStringLiteral("Общо за плащане")), 1);
}

TEST_F(InvoiceRender, FailsBeforePrintingWhenDataIsMissing) {
    // Deleting the connection removes it from the registry. Execute is called without Print's
    // refresh, and it must fail naming both the view and the missing connection.
    delete m_project.Connections().FindConnection("L");
    ASSERT_TRUE(m_project.SelectReport("Invoice", false));
    try {
        m_project.Execute();
        FAIL() << "printed without its lines";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("\"Lines\" has no data connection named \"L\""))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(PdfPath()));
}

TEST_F(InvoiceRender, FailsBeforePrintingWhenAFieldIsGone) {
    // A header source with only DocNo. After the refresh the view lacks fields that the invoice
    // prints, so printing must throw before writing.
    m_header = std::make_unique<FakeReportDataSource>(
        std::vector<ReportFieldDef>{{"DocNo", ReportFieldType::String, ""}},
        std::vector<QVariantList>{{"1"}});
    m_project.Connections().FindConnection("H")->SetDataSet(m_header.get());
    EXPECT_THROW(Print(), Exception);
    EXPECT_FALSE(QFile::exists(PdfPath()));
}

TEST_F(InvoiceRender, NeedsAPrinterToPrintOn) {
    // The Printer destination with a device that offers no printer.
    m_system.SetDefaultDest(ReportSystem::Destination::Printer);
    try {
        Print();
        FAIL() << "printed without a printer";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No printer is installed or selected");
    }
}

TEST_F(InvoiceRender, FailsBeforePrintingWhenTheDocumentHasNoRecord) {
    SetHeader({});
    // The second PrintError runs only when the check fails, to show the message.
    EXPECT_TRUE(PrintError().contains("data view \"Header\" holds no record")) << PrintError().toStdString();
    EXPECT_FALSE(QFile::exists(PdfPath()));
}

// A figure never loses a digit: it shrinks into its box, and where even the smallest font allowed
// is too large the job fails naming the item and the value.
TEST_F(InvoiceRender, ShrinksAFigureToFitOrFailsNamingIt) {
    // A seven-digit total must print with every digit and its separators.
    SetHeader({HeaderRow(QStringLiteral("Фирма Пример ЕООД"), 1234567.89)});
    Print();
    if (HavePdfToText()) {
        EXPECT_TRUE(PdfText().contains("1,234,567.89")) << PdfText().toStdString();
    }

    // The file is removed so that the absence check below concerns only the second run.
    QFile::remove(PdfPath());
    SetHeader({HeaderRow(QStringLiteral("Фирма Пример ЕООД"), 123456789012345.0)});
    const QString error = PrintError();
    // The message gives the formatted value, the field as view.field, the item's place in the
    // definition, the box width in millimetres and the smallest font tried in points.
    EXPECT_TRUE(error.contains("\"123,456,789,012,345.00\" of field Header.TotalVAT_LCY (bands[4].items[6]) "
                               "does not fit in its 27.0 mm even at 6.0 pt"))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(PdfPath()));
}

// Long names wrap and make their band taller; the detail flows over the pages with the page
// header and footer on each, every line once, and the pages numbered "N от M" in every copy.
TEST_F(InvoiceRender, GrowsLongTextAndNumbersThePagesOfEveryCopy) {
    const QString tail = QStringLiteral(" — дълго описание на стоката, което не се събира на един ред и "
                                        "трябва да продължи на следващия ред без да се губи нищо");
    // The phrase is repeated twelve times, making a client name that spans several lines.
    SetHeader({HeaderRow(QStringLiteral("Много дълго име на получател ").repeated(12).trimmed())});
    SetLines(150, tail);
    m_system.SystemPrinter().Copies = 2;
    Print();
    if (!HavePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = PdfText();
    // SkipEmptyParts drops the empty piece after the last form feed, leaving one entry per page.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size() % 2, 0);
    // Two copies of equal length, so each copy has half the pages.
    const int perCopy = pages.size() / 2;
    EXPECT_GT(perCopy, 6) << "two lines a row need more pages than one line a row";
    for (int page = 0; page < pages.size(); ++page) {
        // Numbering restarts with each copy. For example, with 14 pages perCopy is 7, and page
        // index 9 must read "Страница 3 от 7".
        EXPECT_TRUE(
            pages[page].contains(QStringLiteral("Страница %1 от %2").arg(page % perCopy + 1).arg(perCopy)))
            << page << "\n"
            << pages[page].toStdString();
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Отпечатано с Brenvik")));
    }
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("пакет %1\\b").arg(i))), 2) << i;
    // Every tail ends in "нищо", and 150 lines × 2 copies = 300, so no wrapped name lost its end.
    EXPECT_EQ(text.count(QStringLiteral("нищо")), 300);
    // The client name holds "получател" 12 times, and 2 copies make 24. The count is
    // case-sensitive, so the "Получател:" label is not counted.
    EXPECT_EQ(text.count(QStringLiteral("получател")), 24);
}

// A record whose text needs more than a page flows over the pages, cut between lines: every word
// printed once, nothing cut off or overlapping, and the records after it follow.
TEST_F(InvoiceRender, FlowsARecordTallerThanAPageOverThePages) {
    BRENVIK_NEED_PDF_PAGE_CHECK();
    QStringList words;
    for (int i = 1; i <= 700; ++i)
        words << QStringLiteral("дума%1").arg(i);
    // rows[1][1] is the name of the second line. Its 700 words make a record taller than a page.
    std::vector<QVariantList> rows = InvoiceLines(3);
    rows[1][1] = words.join(u' ');
    m_lines = std::make_unique<FakeReportDataSource>(test::InvoiceLineFields(), rows);
    m_project.Connections().FindConnection("L")->SetDataSet(m_lines.get());
    Print();
    const test::PdfPageCheck check(PdfPath());
    EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join("\n").toStdString();
    EXPECT_GE(check.PageCount(), 3);
    // Words are split on spaces and counted as whole entries, so "дума1" is not counted inside
    // "дума10".
    const QStringList printed = check.Words().split(u' ');
    for (const QString& word : words)
        EXPECT_EQ(printed.count(word), 1) << word.toStdString();
    // The total block and the third line still print after the long record.
    EXPECT_EQ(printed.count(QStringLiteral("Общо")), 1);
    EXPECT_TRUE(check.Words().contains(QStringLiteral("пакет 3")));
}

TEST_F(InvoiceRender, RefusesTextPastTheEdgeOfThePaper) {
    // The QJson types hold values: each level is copied out, changed and then written back from
    // the innermost level outwards, or the change would be lost.
    QJsonObject project = QJsonDocument::fromJson(test::InvoiceProjectBytes()).object();
    QJsonArray reports = project["reports"].toArray();
    QJsonObject report = reports[0].toObject();
    QJsonArray bands = report["bands"].toArray();
    QJsonObject band = bands[4].toObject();
    QJsonArray items = band["items"].toArray();
    QJsonObject total = items[6].toObject();
    total["x"] = 170; // 15 mm margin + 170 + 27 mm: past the 210 mm paper
    items[6] = total;
    band["items"] = items;
    bands[4] = band;
    report["bands"] = bands;
    reports[0] = report;
    project["reports"] = reports;
    // Loading again replaces the project from SetUp, so it must be activated anew. The connections
    // stay registered.
    m_project.LoadRaveBlob(QJsonDocument(project).toJson());
    m_project.SetActive(true);
    EXPECT_TRUE(PrintError().contains(
        "field Header.TotalVAT_LCY (bands[4].items[6]) reaches past the edge of the paper"))
        << PrintError().toStdString();
    EXPECT_FALSE(QFile::exists(PdfPath()));
}

// A report over the data view V (connection C, one text field F) made of the given bands, printed
// to a PDF with as many records of "x" as asked and the given report parameters. The message of
// its failure; empty when it printed.
QString PrintSmallReport(const QByteArray& bands, int records, const QString& pdf,
                         const QHash<QString, QString>& params = {}) {
    // The raw string stops inside bands. The appended tail closes bands, the report, reports and
    // the root object.
    const QByteArray blob = R"({"format":"brenvik-report","version":1,
        "dataViews":[{"name":"V","connection":"C","fields":[{"name":"F"}]}],
        "reports":[{"name":"R","bands":[)" +
                            bands + "]}]}";
    // Each call has its own device, system, project and data, so no state carries between cases.
    // The connection is declared after the project and is therefore destroyed first.
    PrinterDevice device([] { return QStringList(); }, [] { return QString(); });
    ReportSystem system(device);
    system.SetDefaultDest(ReportSystem::Destination::File);
    system.SetOutputFileName(pdf);
    ReportProject project(&system);
    FakeReportDataSource rows({{"F", ReportFieldType::String, ""}},
                              std::vector<QVariantList>(static_cast<size_t>(records), QVariantList{"x"}));
    ReportDataSetConnection connection(project.Connections());
    connection.SetName("C");
    connection.SetDataSet(&rows);
    // Loading and activation are inside the try, so a definition error comes back as a message
    // just as a print error does.
    try {
        project.LoadRaveBlob(blob);
        project.SetActive(true);
        for (auto it = params.begin(); it != params.end(); ++it)
            project.SetParam(it.key(), it.value());
        if (!project.SelectReport("R", false))
            return QStringLiteral("no report R");
        project.Execute();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// However its data runs, a report stays within the page limit and the limit on bands and items
// printed, and fails before the first page when it would not.
TEST(ReportLimits, HoldForEveryReport) {
    QByteArray lines;
    // One hundred lines for each detail record.
    for (int i = 0; i < 100; ++i)
        lines += QByteArray(i ? "," : "") + R"({"type":"line","x1":0,"y1":0,"x2":10,"y2":0})";
    // "pages": one 200 mm detail band for each record, with kMaxPages + 1 records. "items": 100
    // lines in a band 0.001 mm tall for 20000 records, which is 2,000,000 lines plus the bands;
    // that total must pass kMaxPaintedItems.
    const struct {
        const char* name;
        QByteArray band;
        int records;
        QString message;
    } cases[] = {
        {"pages", R"({"kind":"detail","height":200,"dataView":"V"})", ReportRenderer::kMaxPages + 1,
         QStringLiteral("more than %1 pages").arg(ReportRenderer::kMaxPages)},
        {"items", R"({"kind":"detail","height":0.001,"dataView":"V","items":[)" + lines + "]}", 20000,
         QStringLiteral("more than %1 bands and items").arg(ReportRenderer::kMaxPaintedItems)},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // The footer prints {page} / {pages}, so the total page count must be known, and the limit
        // still has to stop the job before the first page, leaving no file.
        const QString message = PrintSmallReport(c.band + R"(,{"kind":"pageFooter","height":5,"items":[
                {"type":"text","x":0,"y":0,"width":50,"height":5,"text":"{page} / {pages}"}]})",
                                                 c.records, dir.filePath("limits.pdf"));
        EXPECT_TRUE(message.contains(c.message)) << c.name << ": " << message.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("limits.pdf"))) << c.name;
    }
}

// A parameter's value stands for every {value} of its item's text. Put in, it may make the item's text
// no longer than a stored text may be, nor add more than that over the report: a small form cannot
// make a large document. A form over it fails, naming the item, before anything is printed.
TEST(ReportLimits, ParameterValuesAddNoMoreThanAStoredTextHolds) {
    // 700 characters, all the same letter.
    const QString value(700, u'д');
    // Builds one SPELLNUMBER item at y = 6 × index. It gets a leading comma after the first item,
    // and a text key only when text is given.
    const auto item = [](int index, const QString& text) {
        return QStringLiteral(
                   R"(%1{"type":"parameter","x":0,"y":%2,"width":150,"height":5,"name":"SPELLNUMBER"%3})")
            .arg(index ? "," : "")
            .arg(index * 6)
            .arg(text.isEmpty() ? QString() : QStringLiteral(R"(,"text":"%1")").arg(text))
            .toUtf8();
    };
    // 40 placeholders make 40 × 700 = 28,000 characters for one item.
    const QString many = QStringLiteral("{value}").repeated(40);
    // "Словом: " is 8 characters, so the first case holds 8 + 100 × 700 = 70,008. The value alone
    // repeated 100 times is 70,000. Three items of 28,000 each reach 56,000 after two and 84,000
    // after the third, the first to pass 65,536 and so the item named.
    const struct {
        const char* name;
        QByteArray items;
        QString words;
        QString message;
    } cases[] = {
        {"one item", item(0, QStringLiteral("Словом: ") + QStringLiteral("{value}").repeated(100)), value,
         "parameter SPELLNUMBER (bands[0].items[0]) would hold 70008 characters"},
        {"the value alone", item(0, QString()), value.repeated(100),
         "parameter SPELLNUMBER (bands[0].items[0]) would hold 70000 characters"},
        {"three items, each within the limit", item(0, many) + item(1, many) + item(2, many), value,
         "the values of its parameter items, up to parameter SPELLNUMBER (bands[0].items[2]), add more than "
         "65536 characters"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // One record, so the detail band prints once.
        const QString message = PrintSmallReport(R"({"kind":"detail","height":20,"items":[)" + c.items + "]}",
                                                 1, dir.filePath("values.pdf"), {{"SPELLNUMBER", c.words}});
        EXPECT_TRUE(message.contains(c.message)) << c.name << ": " << message.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("values.pdf"))) << c.name;
    }
}

// Forms print as long as what they draw stays on the paper: a text or image whose box reaches past
// the paper's edge fails only when its ink would; an empty band of no height is nothing; a
// parameter's text numbers the pages as a text item's does, its value printed as it is.
TEST(ReportRules, PrintWhatStaysOnThePaperAndRefuseWhatWouldNot) {
    BRENVIK_NEED_PDF_PAGE_CHECK();
    // A PNG of 10 by 10 pixels.
    const QByteArray image = test::PngBase64(10, 10).toLatin1();
    // Paper 210 mm, margin 10: a box from x 150 with width 70 ends 20 mm past the paper.
    const auto detail = [](const QByteArray& item) {
        return R"({"kind":"detail","height":30,"items":[)" + item + "]}";
    };
    // A short left-aligned text keeps its ink on the paper even though its box runs past the edge,
    // while right alignment puts the ink at the box's far end. A square picture kept in proportion
    // in a 70 by 20 box is drawn at most 20 mm wide, whereas stretched it covers all 70. The last
    // case prints two 200 mm records on two pages.
    const struct {
        const char* name;
        QByteArray bands;
        QString error; // empty: prints, with every word of `words`
        QStringList words;
    } cases[] = {
        {"short text at the left of a box past the paper",
         detail(R"({"type":"text","x":150,"y":0,"width":70,"height":6,"text":"Общо"})"),
         {},
         {"Общо"}},
        {"text at the right of a box past the paper",
         detail(R"({"type":"text","x":150,"y":0,"width":70,"height":6,"text":"Общо","align":"right"})"),
         "\"Общо\" of text item (bands[0].items[0]) reaches past the edge of the paper",
         {}},
        {"text running past the paper in its box",
         detail(
             R"({"type":"text","x":150,"y":0,"width":70,"height":6,"text":"Общо за плащане с ДДС по сметка"})"),
         "reaches past the edge of the paper",
         {}},
        {"a picture kept in proportion inside the paper, its box past it",
         detail(R"({"type":"image","x":150,"y":0,"width":70,"height":20,"data":")" + image + "\"}"),
         {},
         {}},
        {"a picture stretched over its box past the paper",
         detail(R"({"type":"image","x":150,"y":0,"width":70,"height":20,"keepAspect":false,"data":")" +
                image + "\"}"),
         "image (bands[0].items[0]) reaches past the edge of the paper",
         {}},
        {"an empty page header of no height",
         R"({"kind":"pageHeader","height":0},)" +
             detail(R"({"type":"text","x":0,"y":0,"width":50,"height":6,"text":"Тяло"})"),
         {},
         {"Тяло"}},
        {"page numbers in a parameter's text",
         R"({"kind":"detail","height":200,"dataView":"V"},{"kind":"pageFooter","height":12,"items":[
             {"type":"parameter","x":0,"y":0,"width":120,"height":6,"name":"HEADER",
              "text":"{value} – стр. {page} от {pages}"},
             {"type":"parameter","x":0,"y":6,"width":120,"height":6,"name":"footer","text":"[{value}]"}]})",
         {},
         {"Фирма – стр. 1 от 2", "Фирма – стр. 2 от 2", "[{page}]"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("rules.pdf");
        const QString error =
            PrintSmallReport(c.bands, 2, pdf, {{"HEADER", QStringLiteral("Фирма")}, {"FOOTER", "{page}"}});
        // A failing case must leave no file behind.
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(error.contains(c.error)) << c.name << ": " << error.toStdString();
            EXPECT_FALSE(QFile::exists(pdf)) << c.name;
            continue;
        }
        ASSERT_EQ(error, QString()) << c.name;
        // A printed case must show no page problems and must contain each listed word.
        const test::PdfPageCheck check(pdf);
        EXPECT_TRUE(check.Problems().isEmpty())
            << c.name << ": " << check.Problems().join("\n").toStdString();
        for (const QString& word : c.words)
            EXPECT_TRUE(check.Words().contains(word)) << c.name << ": " << check.Words().toStdString();
    }
}

// wordWrap false keeps a text on one line, its font made smaller; without it the text wraps.
TEST(ReportRules, WordWrapFalseKeepsTheTextOnOneLine) {
    BRENVIK_NEED_PDF_PAGE_CHECK();
    // Eight words in a box 60 mm wide and 6 mm high.
    const QString text = QStringLiteral("един два три четири пет шест седем осем");
    for (const bool wrap : {false, true}) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("wrap.pdf");
        const QByteArray item =
            R"({"kind":"detail","height":30,"items":[{"type":"text","x":0,"y":0,"width":60,
            "height":6,"text":")" +
            text.toUtf8() + R"(","wordWrap":)" + (wrap ? "true" : "false") + "}]}";
        ASSERT_EQ(PrintSmallReport(item, 1, pdf), QString()) << wrap;
        const test::PdfPageCheck check(pdf);
        EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join("\n").toStdString();
        QSet<int> lines;
        // Words on one line share their bottom edge. Rounding each word's bottom and collecting
        // the values counts the distinct lines.
        for (const auto& word : check.AllWords())
            lines.insert(qRound(word.box.bottom()));
        // Either way every word prints once and in order.
        EXPECT_EQ(check.Words(), text) << wrap;
        EXPECT_EQ(lines.size() > 1, wrap) << "lines: " << lines.size();
    }
}
