// One polling tick of the agent against the reference server prints the queued documents on the
// CUPS printer "BrenvikPDF" (cups-pdf): the PDFs hold the documents, CUPS got the rows' copies,
// the printed rows leave the server's queue and a row with a failing binding stays.
#include "CupsJobs.h"
#include "agent/PrintFixture.h"
#include "support/CupsTestPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <iostream>
#include <map>

namespace brenvik::test {
namespace {

// Where cups-pdf writes: ~/PDF of the job's user, or its folder for anonymous jobs.
QStringList PdfFolders() {
    return {QDir::homePath() + "/PDF", "/var/spool/cups-pdf/ANONYMOUS"};
}

QSet<QString> PdfFiles() {
    QSet<QString> files;
    for (const QString& folder : PdfFolders())
        for (const QFileInfo& f : QDir(folder).entryInfoList({"*.pdf"}, QDir::Files))
            files.insert(f.absoluteFilePath());
    return files;
}

// Pages of a PDF by pdfinfo; 0 when it cannot be read (yet).
int PageCount(const QString& file) {
    QProcess p;
    p.start("pdfinfo", {file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return 0;
    const QRegularExpressionMatch m =
        QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
            .match(p.readAllStandardOutput());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

class PrintThroughCups : public PrintFixture {
protected:
    // CUPS and cups-pdf take their time with a job.
    static constexpr int kJobBoundMs = 120000;

    void SetUp() override {
        const QString missing = CupsMissing();
        BRENVIK_NEED_CUPS(missing.isEmpty(), missing.toStdString());
        PrintFixture::SetUp();
    }
};

TEST_F(PrintThroughCups, OneTickPrintsTheQueueWithItsCopies) {
    {
        appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        db.run("INSERT INTO SalesDocuments (Id, DocumentNo, DocumentType, DocDate, CustomerName, "
               "CustomerAddress, "
               "CustomerVAT, TotalAmount, TotalVATAmount, TotalVAT, TotalVAT_LCY) VALUES (3, '0000001235', "
               "'Фактура', '2024-05-07', 'Тракия Агро ООД', "
               "'гр. Пловдив', 'BG111222333', 1684.17, 336.83, 2021, 2021)");
        db.run("INSERT INTO SalesDocumentLines VALUES (6, 3, 1, 'Семена слънчоглед', 'кг', 100, 16.8417, "
               "1684.17)");
    }
    addInvoiceVariant(9, "H;;61;Id|=|Document_Id|AND##L;;sixty-two;Document_Id|=|Document_Id|AND");
    const int once = queue(kInvoice, 0, 1);
    const int note = queue(kDeliveryNote, 1, 2);
    const int thrice = queue(kInvoice, 3, 3);
    const int failing = queue(9, 1, 1);

    const int lastJobBefore = LastCompletedJob();
    const QSet<QString> pdfsBefore = PdfFiles();
    start(kCupsPrinter);
    ASSERT_EQ(dm->RvSystem.Device().DeviceName(), kCupsPrinter);
    // Titles of our own, so that cups-pdf keeps every file and the jobs are told apart.
    const QString run = QString::number(QCoreApplication::applicationPid());
    dm->beforeJob = [&](ClientDataSet& row) {
        dm->RvSystem.SystemPrinter().Title = "brenvik-e2e-" + run + "-" + row.FieldByName("Id").AsString();
    };
    tick();

    EXPECT_FALSE(queued(once));
    EXPECT_FALSE(queued(note));
    EXPECT_FALSE(queued(thrice));
    EXPECT_TRUE(queued(failing));
    EXPECT_EQ(logged("TDM.ConnectPFDataSets"), 1);
    EXPECT_TRUE(logText().contains("sixty-two"));
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 0) << logText().toStdString();

    // The copies that reached CUPS, by row.
    std::map<int, int> copiesOfRow;
    std::map<int, int> jobOfRow;
    const bool completed = waitFor(
        [&] {
            copiesOfRow.clear();
            for (const auto& [id, job] : CompletedJobs()) {
                const QString prefix = "brenvik-e2e-" + run + "-";
                if (id > lastJobBefore && job.second.startsWith(prefix)) {
                    copiesOfRow[job.second.mid(prefix.size()).toInt()] = job.first;
                    jobOfRow[job.second.mid(prefix.size()).toInt()] = id;
                }
            }
            return copiesOfRow.size() >= 3;
        },
        kJobBoundMs);
    ASSERT_TRUE(completed) << "CUPS completed " << copiesOfRow.size() << " of our 3 jobs";
    EXPECT_EQ(copiesOfRow, (std::map<int, int>{{once, 1}, {note, 1}, {thrice, 3}}));

    // The PDFs that cups-pdf wrote, named after our jobs' titles: one per row, a page per copy.
    std::map<int, QString> pdfOfRow;
    const bool written = waitFor(
        [&] {
            pdfOfRow.clear();
            for (const QString& file : PdfFiles() - pdfsBefore) {
                const QString name = QFileInfo(file).fileName();
                const QRegularExpression title("brenvik.e2e." + run + ".(\\d+)");
                const QRegularExpressionMatch m = title.match(name);
                if (m.hasMatch() && PageCount(file) > 0)
                    pdfOfRow[m.captured(1).toInt()] = file;
            }
            return pdfOfRow.size() >= 3;
        },
        kJobBoundMs);
    ASSERT_TRUE(written) << "found " << pdfOfRow.size() << " of the 3 PDFs in "
                         << PdfFolders().join(", ").toStdString();
    EXPECT_EQ(PageCount(pdfOfRow[once]), 1);
    EXPECT_EQ(PageCount(pdfOfRow[note]), 1);
    EXPECT_EQ(PageCount(pdfOfRow[thrice]), 3);

    // Their text. cups-pdf takes PostScript, and the way there (pdftops, then Ghostscript) drops the
    // map from glyphs to characters of the embedded fonts, so the text is read from the document each
    // job carried into CUPS, which the spool keeps (tools/start-cups.sh sets PreserveJobFiles).
    const auto jobText = [&](int row) {
        return Words(pdfText(QString::asprintf("/var/spool/cups/d%05d-001", jobOfRow[row])));
    };
    const QString onceText = jobText(once);
    if (!QFileInfo(QString::asprintf("/var/spool/cups/d%05d-001", jobOfRow[once])).isReadable()) {
        RecordProperty("text_check", "not possible: CUPS keeps no readable job files here");
        std::cout << "[   NOTE   ] text not checked: CUPS keeps no readable job files here\n";
        return;
    }
    EXPECT_TRUE(onceText.contains("0000001234"));
    EXPECT_TRUE(onceText.contains("хиляда и петстотин и 0.60"));
    const QString thriceText = jobText(thrice);
    EXPECT_TRUE(thriceText.contains("0000001235"));
    EXPECT_TRUE(thriceText.contains("две хиляди двадесет и един и 0.00"));
    EXPECT_TRUE(jobText(note).contains("СР-000045"));
}

} // namespace
} // namespace brenvik::test
