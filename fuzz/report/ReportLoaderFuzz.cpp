// Loads arbitrary bytes as a stored report project: it must load or be refused with
// brenvik::Exception. A project that loads must open and select each of its reports, and each
// report is laid out and painted from hostile data (long text, large and non-finite numbers): it
// prints or fails with brenvik::Exception, within the page and item limits. Documents of a few pages
// are then printed to a PDF file as the agent prints them; longer ones only onto pages that count,
// since Qt's PDF engine takes two 10 MB buffers for every page it writes, which the sanitizers make
// cost milliseconds a page.
// The report parameters: what follows a zero byte (which no stored project holds) gives their
// values, separated by further zero bytes, in the order the agent sets them; without it they are
// the agent's own, spelling a document total of the largest size.
#include "foundations/RecordFields.h"
#include "foundations/ReportParams.h"
#include "platform/core/Exception.h"
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportLoader.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportSystem.h"
#include "report/FakeReportDataSource.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

QVariant HostileValue(brenvik::ReportFieldType type, int row) {
    using brenvik::ReportFieldType;
    const double numbers[] = {1234567.895, std::nan(""), -std::numeric_limits<double>::infinity()};
    switch (type) {
    case ReportFieldType::Integer:
    case ReportFieldType::Float:
    case ReportFieldType::Currency:
        return numbers[row % 3];
    case ReportFieldType::Boolean:
        return row % 2 == 0;
    case ReportFieldType::Date:
    case ReportFieldType::Time:
    case ReportFieldType::DateTime:
        return QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    case ReportFieldType::Blob:
        return QByteArray("\x89PNG");
    default:
        return QStringLiteral("Дълго име на стока %1 ").arg(row).repeated(row * 4 + 1);
    }
}

// Document totals whose words are the longest the agent spells.
class LargestTotals : public brenvik::RecordFields {
public:
    bool HasField(const QString&) const override { return true; }
    double FieldAsFloat(const QString&) const override { return -1777777777.77; }
};

// Sets the report parameters from the values given, or as the agent does when none are.
void SetParameters(brenvik::ReportProject& project, const QByteArray* values) {
    if (!values) {
        brenvik::SetReportParams(&project, LargestTotals());
        return;
    }
    QStringList names;
    brenvik::SetReportParams([&names](const QString& name, const QString&) { names << name; },
                             LargestTotals());
    const QList<QByteArray> given = values->split('\0');
    for (qsizetype i = 0; i < names.size() && i < given.size(); ++i)
        project.SetParam(names[i], QString::fromUtf8(given[i]));
}

// Pages that only count: every call of the renderer's painting reaches an engine that draws nothing.
class CountingEngine : public QPaintEngine {
public:
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    Type type() const override { return QPaintEngine::User; }
};

class CountingPages : public QPagedPaintDevice {
public:
    CountingPages() : QPagedPaintDevice(nullptr) {}
    bool newPage() override { return true; }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // An A4 page at the resolution the report system prints with.
    int metric(PaintDeviceMetric metric) const override {
        constexpr int kDpi = 1200;
        switch (metric) {
        case PdmWidth:
            return 210 * kDpi * 10 / 254;
        case PdmHeight:
            return 297 * kDpi * 10 / 254;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return kDpi;
        }
    }

private:
    mutable CountingEngine m_engine;
};

// The pages up to which a document is also printed to a PDF file.
constexpr int kPrintedPages = 50;

// Painting needs a QGuiApplication. It lives as long as the process: destroyed at exit, after the
// font caches' thread storage, it would leave those caches behind as leaks.
void StartApplication() {
    static int argc = 1;
    static char name[] = "fuzz_report_loader";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

// Prints every report of the open project with three records behind each data view.
void PrintEveryReport(brenvik::ReportProject& project, const brenvik::ReportProjectDefinition& definition) {
    static QTemporaryDir dir;
    brenvik::PrinterDevice device([] { return QStringList(); }, [] { return QString(); });
    brenvik::ReportSystem system(device);
    system.SetDefaultDest(brenvik::ReportSystem::Destination::File);
    system.SetOutputFileName(dir.filePath(QStringLiteral("fuzz.pdf")));
    project.SetEngine(&system);

    std::vector<std::unique_ptr<brenvik::test::FakeReportDataSource>> sources;
    std::vector<std::unique_ptr<brenvik::ReportDataSetConnection>> connections;
    for (const auto& view : project.ProjMan().DataViews()) {
        std::vector<brenvik::ReportFieldDef> fields = view->Fields();
        std::vector<QVariantList> rows(3);
        for (int row = 0; row < 3; ++row)
            for (const brenvik::ReportFieldDef& field : fields)
                rows[row].append(HostileValue(field.type, row));
        sources.push_back(std::make_unique<brenvik::test::FakeReportDataSource>(fields, rows));
        auto connection = std::make_unique<brenvik::ReportDataSetConnection>(project.Connections());
        try {
            connection->SetName(view->ConnectionName());
        } catch (const brenvik::Exception&) {
            continue; // not a name a data set can carry; the view stays without data
        }
        connection->SetDataSet(sources.back().get());
        connections.push_back(std::move(connection));
    }
    for (const auto& view : project.ProjMan().DataViews())
        view->RefreshFields();
    QHash<QString, QString> params;
    brenvik::SetReportParams(
        [&params, &project](const QString& name, const QString&) {
            params.insert(name, project.Param(name));
        },
        LargestTotals());
    for (const brenvik::ReportDefinition& report : definition.reports) {
        try {
            brenvik::ReportRenderer renderer(report, project.ProjMan(), params);
            CountingPages pages;
            QPainter painter(&pages);
            if (renderer.Render(painter, pages) > kPrintedPages)
                continue;
            project.SelectReport(report.name, false);
            project.Execute();
        } catch (const brenvik::Exception&) {
            // refused: the report does not fit its data, or a limit was reached
        }
    }
    project.SetEngine(nullptr);
}

} // namespace

// fontconfig, Qt's font database and HarfBuzz keep caches of the fonts they have seen for the
// process's life; which inputs first fill them depends on the text, so the fuzzer would report them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libfreetype.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartApplication();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\0');
    const QByteArray form = input.left(end < 0 ? input.size() : end);
    const QByteArray values = end < 0 ? QByteArray() : input.mid(end + 1);
    brenvik::ReportProjectDefinition definition;
    brenvik::ReportProject project;
    try {
        definition = brenvik::ReportLoader::Parse(form);
        project.LoadRaveBlob(form);
    } catch (const brenvik::Exception&) {
        return 0;
    }
    project.SetActive(true);
    SetParameters(project, end < 0 ? nullptr : &values);
    QStringList names;
    project.GetReportList(names, false);
    for (const QString& name : names)
        if (!project.SelectReport(name, false))
            std::abort();
    PrintEveryReport(project, definition);
    project.Close();
    return 0;
}
