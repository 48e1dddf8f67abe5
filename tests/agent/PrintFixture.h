#pragma once

#include "AgentServerFixture.h"
#include "agent/uDM.h"
#include "appserver/DemoData.h"
#include "appserver/PrintQueue.h"
#include "foundations/MD5Hex.h"
#include "foundations/uUtils.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <memory>

namespace brenvik::test {

// The data module as the program has it, with a hook run before each job.
class PrintingDM : public TDM {
public:
    using TDM::TDM;
    std::function<void(ClientDataSet&)> beforeJob;
    int jobs = 0;

    void PrintSpecificRecord(ClientDataSet& cds) override {
        ++jobs;
        if (beforeJob)
            beforeJob(cds);
        TDM::PrintSpecificRecord(cds);
    }
};

// The reference server on a thread of its own over the demo data (company 1, business group 1,
// user demo/demo, print forms 1 invoice and 2 delivery note over documents 1 and 2), the data
// module's ini file and error log in a temporary folder, and dialogs answered by the test.
class PrintFixture : public AgentServerFixture {
protected:
    static constexpr int kInvoice = 1;
    static constexpr int kDeliveryNote = 2;

    static void SetUpTestSuite() { EnsureApplication<QGuiApplication>("print_test"); }

    void FillDatabase(appserver::AppDatabase& db) override { ASSERT_TRUE(appserver::fillDemoData(db)); }

    void TearDown() override {
        dm.reset();
        AgentServerFixture::TearDown();
    }

    // The ini file of a normal start without automatic printing; the printer is the one given.
    void writeIni(const QString& printer = QString()) {
        QByteArray text =
            "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\nPrinterNo=1\nAutoPrint=0\nUserName=demo\n";
        text += "UserPassword=" + EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() + "\n";
        if (!printer.isEmpty())
            text += "SelectedPinter=" + printer.toUtf8() + "\n";
        text += "[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(port) + "\n";
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Starts the data module: connected, logged in, the queue open.
    PrintingDM& start(const QString& printer = QString()) {
        writeIni(printer);
        dm = std::make_unique<PrintingDM>(host, iniPath());
        dm->DataModuleCreate();
        EXPECT_TRUE(dm->cdsPrintingTail.Active()) << logText().toStdString();
        return *dm;
    }

    // Every job prints into its own PDF in the temporary folder: job1.pdf, job2.pdf, ...
    void printToFiles() {
        dm->RvSystem.SetDefaultDest(ReportSystem::Destination::File);
        dm->beforeJob = [this](ClientDataSet&) { dm->RvSystem.SetOutputFileName(pdfPath(dm->jobs)); };
    }
    QString pdfPath(int job) const { return dir.filePath(QString("job%1.pdf").arg(job)); }

    // A queued document of business group 1, printer 1.
    int queue(int printForm, int quantity, int documentId) {
        appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        appserver::QueueRow row;
        row.printFormId = printForm;
        row.quantity = quantity;
        row.businessGroupId = 1;
        row.printerNo = 1;
        row.documentId = documentId;
        return int(appserver::addQueueRow(db, row));
    }

    // The demo invoice's project, as stored for print form 1.
    QJsonObject demoInvoice() {
        appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        return QJsonDocument::fromJson(
                   db.scalar("SELECT PrintForm FROM S_AppPrintForms WHERE ID = 1").toByteArray())
            .object();
    }
    // A print form of company 1: the demo invoice written compactly (keys in alphabetical order)
    // with one piece of that text replaced.
    void addInvoiceEdit(int printForm, const QByteArray& from, const QByteArray& to) {
        QByteArray blob = QJsonDocument(demoInvoice()).toJson(QJsonDocument::Compact);
        ASSERT_TRUE(blob.contains(from)) << from.toStdString();
        addPrintForm(printForm, blob.replace(from, to));
    }
    // A print form of company 1: the demo invoice with its report's description replaced.
    void addInvoiceVariant(int printForm, const QString& description) {
        QJsonObject project = demoInvoice();
        QJsonArray reports = project["reports"].toArray();
        QJsonObject report = reports[0].toObject();
        report["description"] = description;
        reports[0] = report;
        project["reports"] = reports;
        addPrintForm(printForm, QJsonDocument(project).toJson());
    }
    void addPrintForm(int printForm, const QByteArray& blob) {
        sql("INSERT INTO S_AppPrintForms (Comp_Id, PrintForm_Id, Name, PrintForm) VALUES (1, ?, 'test', ?)",
            {printForm, blob});
    }

    bool queued(int rowId) {
        return !scalar(QString("SELECT 1 FROM PrintingTail WHERE Id = %1").arg(rowId)).isNull();
    }

    // One polling tick: the queue refreshed and every row offered.
    void tick() { dm->tmrGetRecordsTimer(); }

    // The text of a PDF, pages separated by form feeds; empty when it cannot be read.
    static QString pdfText(const QString& path) {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Blanks run together, as pdftotext lays words out with varying gaps.
    static QString Words(const QString& text) {
        return QString(text).replace(QRegularExpression("\\s+"), " ");
    }
    // pdftotext ends every page with a form feed.
    static int pageCount(const QString& text) { return int(text.count(QChar('\f'))); }

    std::unique_ptr<PrintingDM> dm;
};

} // namespace brenvik::test
