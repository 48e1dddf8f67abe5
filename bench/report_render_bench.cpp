// Time to render one typical one-page document (the example invoice with 20 lines) to a PDF file:
// load the stored project, open it, refresh its data views, paint and write the file.
// Run: build/bench/report_render_bench   (QT_QPA_PLATFORM=offscreen without a display)
#include "platform/report/PrinterDevice.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportProject.h"
#include "platform/report/ReportSystem.h"
#include "report/FakeReportDataSource.h"
#include "report/ReportTestData.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brenvik;

namespace {

void BM_RenderInvoiceToPdf(benchmark::State& state) {
    const QByteArray blob = test::InvoiceProjectBytes();
    if (blob.isEmpty()) {
        state.SkipWithError("example project not found");
        return;
    }
    QTemporaryDir dir;
    test::FakeReportDataSource header(
        test::InvoiceHeaderFields(),
        {{"0000000123", QDate(2026, 3, 5), QStringLiteral("Фирма Пример ЕООД"), "123456789",
          QStringLiteral("София, ул. Тест 1"), 1000.0, 200.0, 1200.0}});
    std::vector<QVariantList> rows;
    for (int i = 1; i <= 20; ++i)
        rows.push_back({i, QStringLiteral("Стока номер %1").arg(i), QStringLiteral("бр."), 2.0, 25.0, 50.0});
    test::FakeReportDataSource lines(test::InvoiceLineFields(), rows);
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
