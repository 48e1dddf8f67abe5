#include "platform/report/PrinterDevice.h"
#include "platform/report/CupsPrintJob.h"
#include "platform/report/ReportSystem.h"

#include <gtest/gtest.h>

using namespace brenvik;

namespace {

PrinterDevice DeviceWith(QStringList printers, QString defaultPrinter) {
    return PrinterDevice([printers] { return printers; }, [defaultPrinter] { return defaultPrinter; });
}

} // namespace

TEST(PrinterDevice, SelectsOnlyAnInstalledPrinterByItsExactName) {
    PrinterDevice device = DeviceWith({"Office", "BrenvikPDF", "Office 2"}, "Office");
    EXPECT_EQ(device.DeviceName(), "Office"); // the default until something is selected
    EXPECT_TRUE(device.SelectPrinter("BrenvikPDF"));
    EXPECT_EQ(device.DeviceName(), "BrenvikPDF");
    for (const char* kept : {"", "brenvikpdf", "Office 3", "Brenvik", " BrenvikPDF"}) {
        EXPECT_FALSE(device.SelectPrinter(kept)) << kept;
        EXPECT_EQ(device.DeviceName(), "BrenvikPDF") << kept;
    }
    EXPECT_TRUE(device.SelectPrinter("Office 2"));
    EXPECT_EQ(device.DeviceName(), "Office 2");
    EXPECT_EQ(device.Printers(), QStringList({"Office", "BrenvikPDF", "Office 2"}));
}

// The scheduler does not answer when the settings select the printer (it starts after the program,
// or is slow for a moment): the printer set is kept rather than the default one, and checked once
// the scheduler answers.
TEST(PrinterDevice, APrinterSelectedWhileTheSchedulerIsSilentIsNotSwappedForTheDefault) {
    bool answering = false;
    const auto deviceOfScheduler = [&answering] {
        return PrinterDevice(
            [&answering]() -> std::optional<QStringList> {
                if (!answering)
                    return std::nullopt;
                return QStringList{"Office", "Store"};
            },
            [] { return QString("Office"); }, {}, {}, 0);
    };
    PrinterDevice device = deviceOfScheduler();
    EXPECT_TRUE(device.Printers().isEmpty());
    EXPECT_TRUE(device.SelectPrinter("Store"));
    EXPECT_EQ(device.DeviceName(), "Store");
    answering = true;
    EXPECT_EQ(device.DeviceName(), "Store");

    // A name that the scheduler, once it answers, does not know keeps the selection there was.
    answering = false;
    EXPECT_TRUE(device.SelectPrinter("Gone"));
    EXPECT_EQ(device.DeviceName(), "Gone");
    answering = true;
    EXPECT_EQ(device.DeviceName(), "Store");
    PrinterDevice fresh = deviceOfScheduler();
    answering = false;
    fresh.SelectPrinter("Gone");
    answering = true;
    EXPECT_EQ(fresh.DeviceName(), "Office");
}

// Each question to a silent scheduler waits its whole time: a selection it could not check is not
// asked about again at every use (the start, then the main window, then each step of a tick).
TEST(PrinterDevice, ASilentSchedulerIsNotAskedAgainAtOnceAboutTheSelection) {
    int questions = 0;
    PrinterDevice device(
        [&questions]() -> std::optional<QStringList> {
            ++questions;
            return std::nullopt;
        },
        [] { return QString("Office"); });
    EXPECT_TRUE(device.SelectPrinter("Store"));
    for (int use = 0; use < 3; ++use)
        EXPECT_EQ(device.DeviceName(), "Store");
    EXPECT_EQ(questions, 1);
}

TEST(PrinterDevice, WorksWithNoPrintersInstalled) {
    PrinterDevice device = DeviceWith({}, "");
    EXPECT_TRUE(device.Printers().isEmpty());
    EXPECT_FALSE(device.SelectPrinter("Anything"));
    EXPECT_EQ(device.DeviceName(), "");
    device.SetCopies(2);
    EXPECT_EQ(device.Copies(), 2);
}

TEST(PrinterDevice, KeepsCopiesWithinWhatAPrinterTakes) {
    PrinterDevice device = DeviceWith({}, "");
    EXPECT_EQ(device.Copies(), 1);
    const std::pair<int, int> cases[] = {
        {3, 3}, {1, 1}, {0, 1}, {-5, 1}, {PrinterDevice::kMaxCopies + 1, PrinterDevice::kMaxCopies}};
    for (const auto& [set, kept] : cases) {
        device.SetCopies(set);
        EXPECT_EQ(device.Copies(), kept) << set;
    }
}

TEST(PrinterDevice, KeepsCopiesWithinWhatTheSelectedPrinterMakesOfOneJob) {
    PrinterDevice device(
        [] {
            return QStringList{"Small", "Large"};
        },
        [] { return QString("Large"); }, [](const QString& printer) { return printer == "Small" ? 5 : 500; });
    device.SetCopies(20);
    EXPECT_EQ(device.Copies(), 20);
    ASSERT_TRUE(device.SelectPrinter("Small"));
    EXPECT_EQ(device.MaxCopies(), 5);
    device.SetCopies(20);
    EXPECT_EQ(device.Copies(), 5);
}

// Copies above a printer's most copies of one job are split into jobs of at most that many.
TEST(ReportSystem, SplitsCopiesIntoJobsThePrinterTakes) {
    const struct {
        int copies, most;
        std::vector<int> jobs;
    } cases[] = {{1, 9999, {1}},        {0, 9999, {1}}, {9999, 9999, {9999}},   {10000, 9999, {9999, 1}},
                 {10, 3, {3, 3, 3, 1}}, {6, 3, {3, 3}}, {5, 1, {1, 1, 1, 1, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportSystem::JobCopies(c.copies, c.most), c.jobs) << c.copies << " by " << c.most;
}

// A job asks for the paper its page is designed on, by the name CUPS maps to the printer's paper; a
// page wider than high is the same paper turned.
TEST(CupsPrintJob, AsksForThePaperThePageIsDesignedOn) {
    const struct {
        QSizeF pageMm;
        QByteArray media;
    } cases[] = {{{210, 297}, "iso_a4_210x297mm"},          {{297, 210}, "iso_a4_210x297mm"},
                 {{148, 210}, "iso_a5_148x210mm"},          {{215.9, 279.4}, "na_letter_8.5x11in"},
                 {{110, 220}, "iso_dl_110x220mm"},          {{100, 123}, "custom_100x123mm_100x123mm"},
                 {{123, 100}, "custom_100x123mm_100x123mm"}};
    for (const auto& c : cases)
        EXPECT_EQ(CupsPrintJob::Media(c.pageMm), c.media) << c.pageMm.width() << " x " << c.pageMm.height();
}

TEST(PrinterDevice, TheGlobalDeviceIsAlwaysThere) {
    PrinterDevice& device = PrinterDevice::Global();
    EXPECT_EQ(&device, &PrinterDevice::Global());
    const QStringList installed = device.Printers();
    const QString name = device.DeviceName();
    EXPECT_TRUE(name.isEmpty() || installed.contains(name)) << name.toStdString();
}
