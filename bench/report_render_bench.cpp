// The report engine's cost, each figure beside its floor in the same run:
//  - BM_RenderInvoiceToPdf: one typical document (the example invoice with 20 lines) the way the agent
//    prints it: load the stored project, open it, refresh its data views, paint and write the PDF file.
//  - BM_EnginePage / BM_BareQPainterPage: that one page painted into a PDF file by the engine (fitting,
//    growing, page numbers) and the same page drawn with bare QPainter calls at the same places, with the
//    same formatted values: the floor (goal: the engine within 1.5x of it).
//  - BM_EnginePages/N: a document of N lines whose item names wrap onto two lines, 1 to 50 pages; the
//    time per page must stay flat as the document grows.
//  - BM_LongText/N: one text of N lines flowing over the pages it needs (about 60 lines a page); the
//    time per line must stay flat as the text grows, however many pages it spans.
// Run: build/bench/report_render_bench   (QT_QPA_PLATFORM=offscreen without a display)
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportLoader.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportSystem.h"
#include "platform/report/ReportValueFormatter.h"
#include "report/FakeReportDataSource.h"
#include "report/ReportTestData.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brenvik;

namespace {

QVariantList HeaderRow() {
    return {"0000000123",
            QDate(2026, 3, 5),
            QStringLiteral("Фирма Пример ЕООД"),
            "123456789",
            QStringLiteral("София, ул. Тест 1"),
            1000.0,
            200.0,
            1200.0};
}

std::vector<QVariantList> LineRows(int count, const QString& nameTail = QString()) {
    std::vector<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(
            {i, QStringLiteral("Стока номер %1").arg(i) + nameTail, QStringLiteral("бр."), 2.0, 25.0, 50.0});
    return rows;
}

// The example invoice opened over in-memory data, ready to be painted by its renderer.
class Invoice {
public:
    explicit Invoice(std::vector<QVariantList> lines)
        : m_definition(ReportLoader::Parse(test::InvoiceProjectBytes())),
          m_header(test::InvoiceHeaderFields(), {HeaderRow()}),
          m_lines(test::InvoiceLineFields(), std::move(lines)), m_h(m_project.Connections()),
          m_l(m_project.Connections()) {
        m_project.LoadRaveBlob(test::InvoiceProjectBytes());
        m_project.SetActive(true);
        m_h.SetName("H");
        m_h.SetDataSet(&m_header);
        m_l.SetName("L");
        m_l.SetDataSet(&m_lines);
        for (const auto& view : m_project.ProjMan().DataViews())
            view->RefreshFields();
        m_params.insert("SPELLNUMBER", QStringLiteral("хиляда и двеста  и 0.00"));
        m_params.insert("SYS_PRODUCT_INFO", QStringLiteral("Отпечатано с Brenvik"));
    }

    const ReportDefinition& Report() const { return m_definition.reports.at(0); }
    ReportRenderer Renderer() { return ReportRenderer(Report(), m_project.ProjMan(), m_params); }
    const test::FakeReportDataSource& Header() const { return m_header; }
    const test::FakeReportDataSource& Lines() const { return m_lines; }

private:
    ReportProjectDefinition m_definition;
    ReportProject m_project;
    test::FakeReportDataSource m_header, m_lines;
    ReportDataSetConnection m_h, m_l;
    QHash<QString, QString> m_params;
};

// A PDF file of the report's page size, as the report system sets it up.
void StartPdf(QPrinter& printer, const QString& path, const ReportRenderer& renderer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setFullPage(true);
    printer.setPageLayout(renderer.PageLayout());
}

// The floor: every item of the example invoice drawn where the report puts it, with plain
// QPainter calls and the same display formats, bands stacked at their designed heights.
class BarePainter {
public:
    BarePainter(QPainter& painter, const Invoice& invoice, double dotsPerMm)
        : m_p(painter), m_invoice(invoice), m_dpmm(dotsPerMm) {}

    void Band(const ReportBand& band, double top, int line) {
        const double left = m_invoice.Report().margins.left();
        for (const ReportItem& item : band.items) {
            const QRectF rect = Device(item.rect.translated(left, top));
            switch (item.kind) {
            case ReportItemKind::Text:
            case ReportItemKind::Field:
            case ReportItemKind::Parameter: {
                QFont font(item.font.family);
                font.setPointSizeF(item.font.size);
                font.setBold(item.font.bold);
                m_p.setFont(font);
                m_p.setPen(item.color);
                const int align = item.hAlign == ReportHAlign::Right    ? Qt::AlignRight
                                  : item.hAlign == ReportHAlign::Center ? Qt::AlignHCenter
                                                                        : Qt::AlignLeft;
                m_p.drawText(rect, align | Qt::AlignVCenter | Qt::TextWordWrap, TextOf(item, line));
                break;
            }
            case ReportItemKind::Line:
                m_p.setPen(QPen(item.color, item.penWidth * m_dpmm));
                m_p.drawLine(QLineF(Device(item.line.p1() + QPointF(left, top)),
                                    Device(item.line.p2() + QPointF(left, top))));
                break;
            case ReportItemKind::Box:
                m_p.setPen(QPen(item.color, item.penWidth * m_dpmm));
                m_p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush());
                m_p.drawRect(rect);
                m_p.setBrush(QBrush());
                break;
            case ReportItemKind::Image:
                break;
            }
        }
    }

private:
    QString TextOf(const ReportItem& item, int line) const {
        if (item.kind == ReportItemKind::Text)
            return item.text;
        if (item.kind == ReportItemKind::Parameter)
            return QString();
        const test::FakeReportDataSource& source =
            item.dataView == "Lines" ? m_invoice.Lines() : m_invoice.Header();
        const int index = source.FieldIndex(item.field);
        const QVariant value = item.dataView == "Lines" ? LineValue(line, index) : HeaderRow().at(index);
        return ReportValueFormatter::Format(value, source.FieldDef(index).type, QStringLiteral("#,##0.00"));
    }
    static QVariant LineValue(int line, int index) {
        static const std::vector<QVariantList> rows = LineRows(20);
        return rows.at(static_cast<size_t>(line)).at(index);
    }
    QRectF Device(const QRectF& mm) const {
        return QRectF(mm.x() * m_dpmm, mm.y() * m_dpmm, mm.width() * m_dpmm, mm.height() * m_dpmm);
    }
    QPointF Device(const QPointF& mm) const { return mm * m_dpmm; }

    QPainter& m_p;
    const Invoice& m_invoice;
    double m_dpmm;
};

void BM_RenderInvoiceToPdf(benchmark::State& state) {
    const QByteArray blob = test::InvoiceProjectBytes();
    if (blob.isEmpty()) {
        state.SkipWithError("example project not found");
        return;
    }
    QTemporaryDir dir;
    test::FakeReportDataSource header(test::InvoiceHeaderFields(), {HeaderRow()});
    test::FakeReportDataSource lines(test::InvoiceLineFields(), LineRows(20));
    PrinterDevice device([] { return QStringList(); }, [] { return QString(); });
    ReportSystem system(device);
    system.SetDefaultDest(ReportSystem::Destination::File);
    system.SetOutputFileName(dir.filePath("invoice.pdf"));
    ReportProject project(&system);
    ReportDataSetConnection h(project.Connections()), l(project.Connections());
    h.SetName("H");
    h.SetDataSet(&header);
    l.SetName("L");
    l.SetDataSet(&lines);

    for (auto _ : state) {
        project.LoadRaveBlob(blob);
        project.SetActive(true);
        project.SelectReport("Invoice", false);
        project.SetParam("SPELLNUMBER", QStringLiteral("хиляда и двеста  и 0.00"));
        for (const auto& view : project.ProjMan().DataViews())
            view->RefreshFields();
        project.Execute();
        project.Close();
    }
}
BENCHMARK(BM_RenderInvoiceToPdf)->Unit(benchmark::kMillisecond);

void BM_EnginePage(benchmark::State& state) {
    QTemporaryDir dir;
    Invoice invoice(LineRows(20));
    ReportRenderer renderer = invoice.Renderer();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        StartPdf(printer, dir.filePath("engine.pdf"), renderer);
        QPainter painter(&printer);
        if (renderer.Render(painter, printer) != 1)
            state.SkipWithError("not one page");
        painter.end();
    }
}
BENCHMARK(BM_EnginePage)->Unit(benchmark::kMillisecond);

void BM_BareQPainterPage(benchmark::State& state) {
    QTemporaryDir dir;
    Invoice invoice(LineRows(20));
    const ReportRenderer renderer = invoice.Renderer();
    const ReportDefinition& report = invoice.Report();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        StartPdf(printer, dir.filePath("bare.pdf"), renderer);
        QPainter painter(&printer);
        BarePainter bare(painter, invoice, printer.logicalDpiY() / 25.4);
        double top = report.margins.top();
        for (const ReportBand& band : report.bands) {
            if (band.kind == ReportBandKind::PageFooter) {
                bare.Band(band, report.pageSize.height() - report.margins.bottom() - band.height, 0);
                continue;
            }
            const int times = band.dataView.isEmpty() ? 1 : 20;
            for (int line = 0; line < times; ++line) {
                bare.Band(band, top, line);
                top += band.height;
            }
        }
        painter.end();
    }
}
BENCHMARK(BM_BareQPainterPage)->Unit(benchmark::kMillisecond);

// Paints the whole document into a PDF file once per iteration; returns its pages.
int PaintEachIteration(benchmark::State& state, ReportRenderer& renderer, const QString& path) {
    int pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        StartPdf(printer, path, renderer);
        QPainter painter(&printer);
        pages = renderer.Render(painter, printer);
        painter.end();
    }
    return pages;
}

// The time of one iteration divided by count.
benchmark::Counter TimePer(int count) {
    return benchmark::Counter(static_cast<double>(count),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Lines whose names wrap onto a second line, so every row's band grows.
void BM_EnginePages(benchmark::State& state) {
    QTemporaryDir dir;
    const QString tail = QStringLiteral(" — описание, което не се събира на един ред и продължава на втори");
    Invoice invoice(LineRows(static_cast<int>(state.range(0)), tail));
    ReportRenderer renderer = invoice.Renderer();
    const int pages = PaintEachIteration(state, renderer, dir.filePath("pages.pdf"));
    state.counters["pages"] = pages;
    state.counters["per_page"] = TimePer(pages);
}
BENCHMARK(BM_EnginePages)->Arg(10)->Arg(95)->Arg(190)->Arg(475)->Arg(980)->Unit(benchmark::kMillisecond);

void BM_LongText(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const QString text = QStringLiteral("1\\n").repeated(lines - 1) + QStringLiteral("1");
    const QByteArray blob = R"({"format":"brenvik-report","version":1,"reports":[{"name":"R","bands":[
        {"kind":"detail","height":5,"items":[{"type":"text","x":0,"y":0,"width":100,"height":5,"text":")" +
                            text.toUtf8() + R"("}]}]}]})";
    const ReportProjectDefinition definition = ReportLoader::Parse(blob);
    ReportProject project;
    project.LoadRaveBlob(blob);
    project.SetActive(true);
    const QHash<QString, QString> params;
    ReportRenderer renderer(definition.reports.at(0), project.ProjMan(), params);
    QTemporaryDir dir;
    state.counters["pages"] = PaintEachIteration(state, renderer, dir.filePath("long.pdf"));
    state.counters["per_line"] = TimePer(lines);
}
BENCHMARK(BM_LongText)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
