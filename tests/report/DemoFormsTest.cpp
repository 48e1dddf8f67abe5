// The demo's invoice and delivery note, printed from ordinary and from hostile data (long names
// and addresses, seven-digit totals, 150 lines): every value prints whole, every line once, the
// pages numbered, and the pages pass the page check (nothing cut off, overlapping or past the edge).
// On every line the printed amount is the printed quantity times the printed price, in the C locale
// and in the Bulgarian one.
#include "FakeReportDataSource.h"
#include "pdfcheck/PdfPageCheck.h"
#include "platform/core/Exception.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportLoader.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportSystem.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <tuple>

using namespace brenvik;
using test::FakeReportDataSource;

namespace {

// Reads the form from DEMO_FORMS_DIR. A form that cannot be opened gives an empty blob rather than
// an error, so the failure shows up where the blob is parsed or printed.
QByteArray DemoForm(const QString& name) {
    QFile file(QStringLiteral(DEMO_FORMS_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One printed document: the values of the header record keyed by field name, one map per detail
// line, and the total in words, which Print passes as the SPELLNUMBER parameter.
struct Document {
    QVariantMap header;
    std::vector<QVariantMap> lines;
    QString words;
};

Document Ordinary() {
    Document d;
    d.header = {{"Id", 1},
                {"DocumentNo", "0000001234"},
                {"DocDate", QDate(2024, 5, 6)},
                {"TaxEventDate", QDate(2024, 5, 6)},
                {"CustomerName", QStringLiteral("Балкан Строй ЕООД")},
                {"CustomerAddress", QStringLiteral("гр. София 1404, ул. „Витоша“ 15")},
                {"CustomerEIK", "123456789"},
                {"CustomerVAT", "BG123456789"},
                {"CustomerManager", QStringLiteral("Георги Иванов")},
                {"SellerName", QStringLiteral("Демо Търговия ООД")},
                {"SellerAddress", QStringLiteral("гр. София 1000, ул. „Граф Игнатиев“ 12")},
                {"SellerEIK", "205123457"},
                {"SellerVATNo", "BG205123457"},
                {"SellerManager", QStringLiteral("Иван Петров")},
                {"PaymentMethod", QStringLiteral("по банков път")},
                {"TotalAmount", 1363.07},
                {"TotalVATAmount", 272.61},
                {"TotalVAT", 1635.68},
                {"TotalVAT_LCY", 1635.68}};
    // Prices with more decimals than a price usually shows: the amounts are computed from them.
    const char16_t* names[] = {u"Цимент 25 кг", u"Тухли единични", u"Доставка", u"Дюбели 6 мм",
                               u"Дизелово гориво"};
    // Each amount is quantity times price rounded to cents. For example, 3 × 0.3367 = 1.0101 gives
    // 1.01, and 40 × 2.789 = 111.56. The five amounts add up to the header's TotalAmount of
    // 1363.07.
    const double quantities[] = {40, 1000, 1, 3, 40}, prices[] = {12.5, 0.65, 100.5, 0.3367, 2.789},
                 amounts[] = {500, 650, 100.5, 1.01, 111.56};
    for (int i = 0; i < 5; ++i)
        d.lines.push_back({{"LineNo", i + 1},
                           {"ItemName", QString::fromUtf16(names[i])},
                           {"Unit", QStringLiteral("бр.")},
                           {"Quantity", quantities[i]},
                           {"Price", prices[i]},
                           {"Amount", amounts[i]}});
    // The blank is doubled before "и". The check on the printed text turns the double blank into a
    // single one before searching, as the page check joins words by single blanks.
    d.words = QStringLiteral("хиляда шестстотин тридесет и пет  и 0.68");
    return d;
}

// Long names everywhere (one without a blank), seven-digit totals and 150 lines.
Document Hostile() {
    // Starts from the ordinary document, so every header value not replaced below (number, dates,
    // EIK, VAT numbers, payment method) stays as it is there.
    Document d = Ordinary();
    const QString longName =
        QStringLiteral("Търговско дружество „Северозападна строителна и търговска компания "
                       "за доставки на едро и дребно“ ЕООД – клон Велико Търново");
    d.header["CustomerName"] = longName;
    d.header["SellerName"] = longName + QStringLiteral(" и партньори");
    d.header["CustomerAddress"] = QStringLiteral(
        "гр. Велико Търново 5000, ж.к. „Картала“, бул. „Никола Габровски“ 125, вх. Б, ет. 7, ап. 21");
    d.header["SellerAddress"] = d.header["CustomerAddress"];
    d.header["CustomerManager"] = QStringLiteral("Александра Константинова-Христова");
    // A name of 200 letters without a blank breaks between any two of them.
    QString unbroken;
    // Cycles through the 32 code points from u'А' upward. The result is 200 letters with no blank,
    // so the form has to break the name inside a word.
    for (int i = 0; i < 200; ++i)
        unbroken += QChar(u'А' + i % 32);
    d.header["SellerManager"] = unbroken;
    // The totals still add up: 1028806.58 + 205761.32 = 1234567.90, so the printed figures stay
    // consistent at seven digits.
    d.header["TotalAmount"] = 1028806.58;
    d.header["TotalVATAmount"] = 205761.32;
    d.header["TotalVAT"] = 1234567.9;
    d.header["TotalVAT_LCY"] = 1234567.9;
    d.lines.clear();
    // Every one of the 150 lines carries the same figures: 1234.567 × 5555.5555 = 6858705.4869685,
    // which rounds to 6858705.49. This only checks out if quantity and price print with all their
    // decimals.
    for (int i = 1; i <= 150; ++i)
        d.lines.push_back(
            {{"LineNo", i},
             {"ItemName",
              QStringLiteral("Ред %1: хидроизолационна битумна мембрана с посипка, 4 мм, ролка 10 "
                             "кв.м, производство на Северозападна фабрика")
                  .arg(i)},
             {"Unit", QStringLiteral("ролка")},
             {"Quantity", 1234.567},
             {"Price", 5555.5555},
             {"Amount", 6858705.49}});
    d.words =
        QStringLiteral("един милион двеста тридесет и четири хиляди петстотин шестдесет и седем  и 0.90");
    return d;
}

// Rows of a data view's fields, filled from the named values.
std::unique_ptr<FakeReportDataSource> SourceFor(const ReportDataViewDef& view,
                                                const std::vector<QVariantMap>& records) {
    // Values are laid out in the order of the view's fields. A field that the record does not name
    // gets an invalid QVariant from QVariantMap::value.
    std::vector<QVariantList> rows;
    for (const QVariantMap& record : records) {
        QVariantList row;
        for (const ReportFieldDef& field : view.fields)
            row.append(record.value(field.name));
        rows.push_back(row);
    }
    return std::make_unique<FakeReportDataSource>(view.fields, rows);
}

// Returns an empty string when the report printed, and the exception's message otherwise. The same
// blob is parsed for its data views and loaded into the project. The view whose connection is "H"
// gets the header as its only record; every other view gets all the detail lines. The sources and
// connections live in local vectors, so they stay alive through Execute.
QString Print(const QString& form, const Document& document, const QString& pdf, int copies = 1) {
    const QByteArray blob = DemoForm(form);
    const ReportProjectDefinition definition = ReportLoader::Parse(blob);
    // A device with no printers and no default, so the output goes only to the file and does not
    // depend on the printers of the machine running the test.
    PrinterDevice device([] { return QStringList(); }, [] { return QString(); });
    ReportSystem system(device);
    system.SetDefaultDest(ReportSystem::Destination::File);
    system.SetOutputFileName(pdf);
    system.SystemPrinter().Copies = copies;
    ReportProject project(&system);
    project.LoadRaveBlob(blob);
    project.SetActive(true);
    std::vector<std::unique_ptr<FakeReportDataSource>> sources;
    std::vector<std::unique_ptr<ReportDataSetConnection>> connections;
    for (const ReportDataViewDef& view : definition.dataViews) {
        sources.push_back(SourceFor(view, view.connection == "H" ? std::vector<QVariantMap>{document.header}
                                                                 : document.lines));
        connections.push_back(std::make_unique<ReportDataSetConnection>(project.Connections()));
        connections.back()->SetName(view.connection);
        connections.back()->SetDataSet(sources.back().get());
    }
    // Refreshes the fields after every connection has its data set, so each view picks up the
    // fields of its source.
    for (const auto& view : project.ProjMan().DataViews())
        view->RefreshFields();
    project.SetParam("SPELLNUMBER", document.words);
    project.SetParam("SYS_PRODUCT_INFO",
                     QStringLiteral("Отпечатано с Brenvik – https://brenvik.example.org"));
    QStringList reports;
    project.GetReportList(reports, false);
    project.SelectReport(reports.value(0), false);
    try {
        project.Execute();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// The left and right edge (points) of the detail band's item of each of the named fields.
std::map<QString, std::pair<double, double>> FieldColumns(const QByteArray& form, const QStringList& fields) {
    // Treats the form's margin, x and width as millimetres. For example, an item at x 100 with a
    // left margin of 10 spans from 110 mm × 2.8346 ≈ 311.8 points.
    constexpr double kPointsPerMm = 72 / 25.4;
    const QJsonObject report = QJsonDocument::fromJson(form)["reports"][0].toObject();
    const double margin = report["page"]["margins"]["left"].toDouble();
    std::map<QString, std::pair<double, double>> columns;
    // Only items of detail bands count. If a field appears in more than one item, the last one
    // read wins.
    for (const QJsonValue band : report["bands"].toArray()) {
        if (band["kind"] != "detail")
            continue;
        for (const QJsonValue item : band["items"].toArray())
            if (fields.contains(item["field"].toString()))
                columns[item["field"].toString()] = {
                    (margin + item["x"].toDouble()) * kPointsPerMm,
                    (margin + item["x"].toDouble() + item["width"].toDouble()) * kPointsPerMm};
    }
    return columns;
}

// The text printed in a column, line by line: its words on one page and one baseline, joined by blanks.
struct ColumnLine {
    int page;
    double bottom;
    QString text;
};
// Words belong to the column when the centre of their box lies within 1 point of its edges. After
// sorting by page, bottom and left, a word starts a new line when it is on another page or its
// bottom is more than 2 points below that of the line's first word.
std::vector<ColumnLine> ColumnLines(const test::PdfPageCheck& check, std::pair<double, double> column) {
    std::vector<test::PdfPageCheck::Word> words;
    for (const auto& word : check.AllWords())
        if (word.box.center().x() >= column.first - 1 && word.box.center().x() <= column.second + 1)
            words.push_back(word);
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.page, a.box.bottom(), a.box.left()) <
               std::tuple(b.page, b.box.bottom(), b.box.left());
    });
    std::vector<ColumnLine> lines;
    for (const auto& word : words) {
        if (lines.empty() || lines.back().page != word.page || word.box.bottom() - lines.back().bottom > 2)
            lines.push_back({word.page, word.box.bottom(), word.text});
        else
            lines.back().text += u' ' + word.text;
    }
    return lines;
}

// A number as the locale prints it; NaN when the text is not one.
double ReadNumber(QString text, const QLocale& locale) {
    // Strips the group separator and all whitespace, then makes the decimal point a dot. In the
    // Bulgarian locale, "6 858 705,49" becomes "6858705.49". Anything else left over, such as
    // "лв." or a column title, fails the pattern and gives NaN.
    text.remove(locale.groupSeparator());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch() ? text.toDouble() : std::nan("");
}

// The quantity, price and amount of every printed line: the numbers that stand on one baseline in the
// three columns.
std::vector<std::array<double, 3>> LineFigures(const test::PdfPageCheck& check, const QByteArray& form,
                                               const QLocale& locale) {
    const QStringList fields{"Quantity", "Price", "Amount"};
    const auto columns = FieldColumns(form, fields);
    std::vector<std::vector<ColumnLine>> lines;
    for (const QString& field : fields)
        lines.push_back(ColumnLines(check, columns.at(field)));
    std::vector<std::array<double, 3>> figures;
    // Walks the amount column and looks for a quantity and a price on the same page whose bottom
    // is within 2 points of the amount's. A line missing any of the three numbers, such as the
    // column titles or a total, keeps a NaN and is dropped.
    for (const ColumnLine& amount : lines[2]) {
        std::array<double, 3> line{std::nan(""), std::nan(""), ReadNumber(amount.text, locale)};
        for (int i = 0; i < 2; ++i)
            for (const ColumnLine& other : lines[i])
                if (other.page == amount.page && std::abs(other.bottom - amount.bottom) < 2)
                    line[i] = ReadNumber(other.text, locale);
        if (std::none_of(line.begin(), line.end(), [](double d) { return std::isnan(d); }))
            figures.push_back(line);
    }
    return figures;
}

// Sets the locale that numbers are printed in for as long as it lives.
class PrintingLocale {
public:
    // Sets the default locale for the lifetime of this object. The destructor restores the C
    // locale, not whatever default was set before.
    explicit PrintingLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~PrintingLocale() { QLocale::setDefault(QLocale::c()); }
};

class DemoForms : public testing::TestWithParam<const char*> {
protected:
    // The macro skips or fails the test when poppler's tools are missing. A skip or failure in
    // SetUp keeps the test body from running.
    void SetUp() override { BRENVIK_NEED_PDF_PAGE_CHECK(); }

    // BRENVIK_KEEP_PDF_DIR keeps the PDFs, named like "invoice-ordinary.pdf", for inspection.
    // Otherwise they go with the temporary directory when the fixture is destroyed.
    QString PdfPath(const QString& name) const {
        const QString keep = qEnvironmentVariable("BRENVIK_KEEP_PDF_DIR");
        return (keep.isEmpty() ? m_dir.path() : keep) + "/" + QString::fromLatin1(GetParam()) + "-" + name +
               ".pdf";
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_P(DemoForms, HoldUpWithOrdinaryAndHostileData) {
    const QString form = QString::fromLatin1(GetParam()) + ".json";
    for (const auto& [name, document] :
         {std::pair{"ordinary", Ordinary()}, std::pair{"hostile", Hostile()}}) {
        SCOPED_TRACE(name);
        const QString pdf = PdfPath(name);
        // Comparing with an empty string makes the exception's message, if any, the failure text.
        ASSERT_EQ(Print(form, document, pdf), QString());
        const test::PdfPageCheck check(pdf);
        EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join("\n").toStdString();
        const QString text = check.Words();
        const int pages = check.PageCount();
        // Every page must carry its own "page N of M" footer, with the total read back from the
        // PDF itself.
        for (int page = 1; page <= pages; ++page)
            EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 от %2").arg(page).arg(pages))) << page;
        for (const auto& line : document.lines)
            EXPECT_EQ(text.count(line["ItemName"].toString().section(u' ', 0, 1) + u' '), 1)
                << line["LineNo"].toInt();
        // The totals are expected with comma grouping and two decimals, so 1234567.9 must print as
        // "1,234,567.90 лв.".
        for (const char* key : {"TotalAmount", "TotalVATAmount", "TotalVAT_LCY"})
            EXPECT_TRUE(text.contains(
                QLocale(QLocale::English).toString(document.header[key].toDouble(), 'f', 2) + " лв."))
                << key;
        EXPECT_TRUE(text.contains(QString(document.words).replace("  ", " ") + " лв."));
        EXPECT_TRUE(text.contains(document.header["SellerName"].toString()));
        EXPECT_TRUE(text.contains(document.header["CustomerAddress"].toString()));
    }
}

// Prices print with their decimals, so the figures of every line agree as a reader checks them,
// whichever locale the numbers are printed in (in the Bulgarian one 1000 is "1 000", never "1,000").
TEST_P(DemoForms, PrintOnEveryLineTheAmountOfQuantityTimesPrice) {
    const QString form = QString::fromLatin1(GetParam()) + ".json";
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Bulgarian, QLocale::Bulgaria)}) {
        // The locale stays set for both documents printed in it and returns to C before the next
        // locale is tried.
        const PrintingLocale printing(locale);
        for (const auto& [name, document] :
             {std::pair{"ordinary", Ordinary()}, std::pair{"hostile", Hostile()}}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(name, locale.name()).toStdString());
            const QString pdf = PdfPath(QStringLiteral("%1-%2").arg(name, locale.name()));
            ASSERT_EQ(Print(form, document, pdf), QString());
            const test::PdfPageCheck check(pdf);
            const auto figures = LineFigures(check, DemoForm(form), locale);
            // One set of figures per detail line means every printed line yielded a readable
            // quantity, price and amount.
            EXPECT_EQ(figures.size(), document.lines.size()) << check.Words().toStdString();
            for (const auto& [quantity, price, amount] : figures)
                EXPECT_EQ(std::llround(quantity * price * 100), std::llround(amount * 100))
                    << quantity << " x " << price << " printed as " << amount;
        }
    }
}

// Dashes are removed because gtest parameter names allow only letters, digits and underscores, so
// "delivery-note" becomes "deliverynote".
INSTANTIATE_TEST_SUITE_P(Demo, DemoForms, testing::Values("invoice", "delivery-note"), [](const auto& info) {
    return QString::fromLatin1(info.param).remove('-').toStdString();
});
