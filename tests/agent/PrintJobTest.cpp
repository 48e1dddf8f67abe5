#include "PrintFixture.h"
#include "server_access/IncFetching.h"

namespace brenvik::test {
namespace {

// A project of one report that shows only text and the product sentence.
QByteArray PlainProject(const QString& description) {
    QJsonObject text{{"type", "text"}, {"x", 0},      {"y", 0},
                     {"width", 150},   {"height", 8}, {"text", "Празен лист"}};
    QJsonObject param{{"type", "parameter"}, {"x", 0},      {"y", 10},
                      {"width", 150},        {"height", 8}, {"name", "SYS_PRODUCT_INFO"}};
    QJsonObject band{{"kind", "summary"}, {"height", 20}, {"items", QJsonArray{text, param}}};
    QJsonObject report{{"name", "Plain"}, {"description", description}, {"bands", QJsonArray{band}}};
    return QJsonDocument(
               QJsonObject{{"format", "brenvik-report"}, {"version", 1}, {"reports", QJsonArray{report}}})
        .toJson();
}

class PrintJob : public PrintFixture {
protected:
    // Nothing of a job outlives it: no job data set, no data connection, the project closed.
    void expectCleanedUp() {
        EXPECT_TRUE(dm->findChildren<TIncClientDataSet*>().isEmpty());
        EXPECT_EQ(dm->RvProject.Connections().Count(), 0);
        EXPECT_FALSE(dm->RvProject.Active());
        EXPECT_TRUE(dm->RvProject.ReportDesc().isEmpty());
    }
};

TEST_F(PrintJob, PrintsEachRowWithItsCopiesAndTotalInWordsThenDeletesIt) {
    const int invoice = queue(kInvoice, 3, 1);
    const int note = queue(kDeliveryNote, 0, 2);
    start();
    printToFiles();
    tick();

    EXPECT_EQ(dm->jobs, 2);
    EXPECT_FALSE(queued(invoice));
    EXPECT_FALSE(queued(note));
    EXPECT_EQ(dm->cdsPrintingTail.RecordCount(), 0);
    const QString invoiceText = pdfText(pdfPath(1));
    const QString noteText = pdfText(pdfPath(2));
    ASSERT_FALSE(invoiceText.isEmpty()) << logText().toStdString();
    EXPECT_TRUE(invoiceText.contains("0000001234"));
    EXPECT_TRUE(invoiceText.contains("Цимент 25 кг"));
    EXPECT_TRUE(Words(invoiceText).contains("хиляда и петстотин и 0.60")) << invoiceText.toStdString();
    EXPECT_EQ(pageCount(invoiceText), 3) << "three copies";
    EXPECT_TRUE(noteText.contains("СР-000045"));
    EXPECT_EQ(pageCount(noteText), 1) << "Quantity 0 prints one copy";
    EXPECT_EQ(dm->RvSystem.SystemPrinter().Copies, 1);
    EXPECT_EQ(dm->RvSystem.Device().Copies(), 1);
    EXPECT_FALSE(dm->RvSystem.SystemSetups().testFlag(ReportSystem::Setup::AllowSetup));
    EXPECT_EQ(dm->RvSystem.SystemPreview().FormState, Qt::WindowMaximized);
    expectCleanedUp();
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 0)
        << "the demo forms declare their fields as the server sends them: " << logText().toStdString();
}

TEST_F(PrintJob, FailingBindingLeavesTheRowAndIsLogged) {
    const char* const descriptions[] = {
        "H;;6x1;Id|=|Document_Id|AND",                      // query id not an integer
        "H;;61;Id|=|Document_Id",                           // a field-named value without its conjunction
        "H;;61;Id|=|NoSuchField|AND",                       // the queue row has no such field
        "1H;;61;Id|=|Document_Id|AND",                      // not a valid connection name
        "H;;9999;Id|=|Document_Id|AND",                     // no such query: no data set
        "H;;61;Id|=|Document_Id|AND##L;;62;Document_Id|=|", // the second fails after the first was made
    };
    int printForm = 10;
    for (const char* description : descriptions)
        addInvoiceVariant(++printForm, description);
    std::vector<int> rows;
    for (int form = 11; form <= printForm; ++form)
        rows.push_back(queue(form, 1, 1));
    start();
    printToFiles();
    tick();

    EXPECT_EQ(dm->jobs, int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(queued(rows[i])) << descriptions[i];
        EXPECT_FALSE(QFile::exists(pdfPath(int(i) + 1))) << descriptions[i];
    }
    EXPECT_EQ(logged("TDM.ConnectPFDataSets"), int(rows.size())) << logText().toStdString();
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 0);
    EXPECT_TRUE(logText().contains("Report binding \"H;;6x1;Id|=|Document_Id|AND\""));
    // The author finds the binding by the row, the form and the report, and reads what is wrong.
    EXPECT_TRUE(logText().contains(
        QString(
            "Queue row %1, print form 13, report \"Invoice\": Report binding \"H;;61;Id|=|NoSuchField|AND\": "
            "filter part \"Id|=|NoSuchField|AND\": the queue row has no field \"NoSuchField\"")
            .arg(rows[2])))
        << logText().toStdString();
    EXPECT_TRUE(host.errors.isEmpty());
    expectCleanedUp();
}

TEST_F(PrintJob, DefaultFilterTakesTheQuerysBaseTableAndTheRowsId) {
    // The header's filter is SalesDocuments.Id = the queue row's Id (1), the lines' that of document 2.
    addInvoiceVariant(10, "  H ;; 61 ; \r\n##\r\nL;;62;Document_Id|=|Document_Id|AND\r\n");
    const int row = queue(10, 1, 2);
    ASSERT_EQ(row, 1);
    start();
    printToFiles();
    tick();

    EXPECT_FALSE(queued(row)) << logText().toStdString();
    const QString text = pdfText(pdfPath(1));
    EXPECT_TRUE(text.contains("0000001234"));
    EXPECT_TRUE(text.contains("Минерална вода"));
    EXPECT_FALSE(text.contains("Цимент"));
}

TEST_F(PrintJob, DescriptionWithoutBindingsPrintsWithTheReportParameters) {
    addPrintForm(10, PlainProject(" \r\n ## \t##"));
    const int row = queue(10, 1, 0);
    start();
    printToFiles();
    tick();

    EXPECT_FALSE(queued(row)) << logText().toStdString();
    EXPECT_TRUE(Words(pdfText(pdfPath(1))).contains("Отпечатано с Brenvik – https://brenvik.example.org"));
    expectCleanedUp();
}

TEST_F(PrintJob, ProjectWithoutReportsShowsTheErrorBoxEachTimeTheRowIsOffered) {
    addPrintForm(10, R"({"format": "brenvik-report", "version": 1, "reports": []})");
    const int row = queue(10, 1, 0);
    start();
    tick();
    tick();

    EXPECT_TRUE(queued(row));
    EXPECT_EQ(host.errors, QStringList({"Грешка при зареждане на печатна форма!",
                                        "Грешка при зареждане на печатна форма!"}));
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 0);
    expectCleanedUp();
}

TEST_F(PrintJob, FaultsBeforePrintingLeaveTheRow) {
    addPrintForm(10, "{ not a report");
    const int broken = queue(10, 1, 0);
    const int missing = queue(77, 1, 0); // no such print form: said once for the row, not at every tick
    start();
    printToFiles();
    tick();
    tick();

    EXPECT_TRUE(queued(broken));
    EXPECT_TRUE(queued(missing));
    EXPECT_EQ(dm->jobs, 4);
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 3) << logText().toStdString();
    EXPECT_EQ(logText().count("Report definition"), 2);
    EXPECT_EQ(logText().count(QString("Queue row %1 names print form 77, which the server does not have for "
                                      "company 1 (S_AppPrintForms.PrintForm_Id); the row stays in the queue")
                                  .arg(missing)),
              1);
    EXPECT_TRUE(host.errors.isEmpty());
    expectCleanedUp();
}

// A field the form declares as a formatted number, which the server sends as text, prints as the
// server sends it; the log says so once for the form, not at every document.
TEST_F(PrintJob, DeclaredFieldTypeTheServerReplacesIsLoggedOnce) {
    addInvoiceEdit(10, R"({"name":"DocumentNo","type":"string"})",
                   R"({"displayFormat":"#,##0.00","name":"DocumentNo","type":"float"})");
    const int first = queue(10, 1, 1);
    const int second = queue(10, 1, 2);
    start();
    printToFiles();
    tick();

    EXPECT_FALSE(queued(first)) << logText().toStdString();
    EXPECT_FALSE(queued(second));
    EXPECT_TRUE(pdfText(pdfPath(1)).contains("0000001234"));
    EXPECT_EQ(logText().count("In print form 10, report \"Invoice\", data view \"dvHeader\": field "
                              "\"DocumentNo\" is float with display format \"#,##0.00\" in the report, but "
                              "its data set gives it as string; it prints as the data set gives it, without "
                              "that format"),
              1)
        << logText().toStdString();
}

// Jobs refused before a page is made leave the row, and the log says why: a queue row whose document
// is gone (the form would print blank), and a form whose amount in words is repeated far beyond what
// a document could show (named by its item).
TEST_F(PrintJob, RowWhoseDocumentIsGoneOrWhoseFormOutgrowsItsTextsIsNotPrinted) {
    addInvoiceEdit(10, R"("text":"{value} лв.")",
                   R"("text":")" + QByteArray("{value}").repeated(9000) + R"( лв.")");
    const struct {
        int printForm, documentId;
        QString logged;
    } cases[] = {
        {kInvoice, 999, "data view \"dvHeader\" holds no record"},
        {10, 1, "parameter SPELLNUMBER (bands[2].items[9]) would hold"},
    };
    std::vector<int> rows;
    for (const auto& c : cases)
        rows.push_back(queue(c.printForm, 1, c.documentId));
    start();
    printToFiles();
    tick();

    for (const int row : rows)
        EXPECT_TRUE(queued(row));
    EXPECT_FALSE(QFile::exists(pdfPath(1)));
    EXPECT_FALSE(QFile::exists(pdfPath(2)));
    EXPECT_EQ(logged("TDM.PrintSpecificRecord"), 2);
    for (const auto& c : cases)
        EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
    expectCleanedUp();
}

TEST_F(PrintJob, CreateCDSNamesItsDataSetAfterTheNewProvider) {
    start();
    std::unique_ptr<TIncClientDataSet> closed(dm->CreateCDS(61, Variant::null(), Variant::null(), false, -1));
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->ProviderName().isEmpty());
    EXPECT_EQ(closed->Name(), "cds" + closed->ProviderName());
    EXPECT_FALSE(closed->Active());
    std::unique_ptr<TIncClientDataSet> noQuery(dm->CreateCDS(0, Variant::null(), Variant::null(), true, -1));
    ASSERT_TRUE(noQuery);
    EXPECT_FALSE(noQuery->Active());
    EXPECT_NE(noQuery->ProviderName(), closed->ProviderName());
    std::unique_ptr<TIncClientDataSet> open(dm->CreateCDS(61, Variant::null(), Variant::null(), true, -1));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->Active());
    EXPECT_EQ(open->RecordCount(), 2);
    EXPECT_EQ(dm->CreateCDS(9999, Variant::null(), Variant::null(), true, -1), nullptr);
    EXPECT_EQ(dm->findChildren<TIncClientDataSet*>().size(), 3) << "a failed one is not kept";
}

} // namespace
} // namespace brenvik::test
