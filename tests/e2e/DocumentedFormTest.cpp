// The example form of docs/report-format.md, stored on the reference server's own process and
// printed by the agent for queue rows whose Id is not their document's: each document prints its own
// header above its own lines, and nothing of the other document.
#include "faults/AgentFaultFixture.h"
#include "pdfcheck/PdfPageCheck.h"

#include "appserver/AppDatabase.h"

#include <QDir>
#include <QFile>

using namespace brenvik;
using namespace brenvik::test;

namespace {

// The form as the format's documentation shows it: the first JSON block under "## An example form".
QByteArray DocumentedExampleForm() {
    QFile file(QStringLiteral(DOCS_DIR "/report-format.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString doc = QString::fromUtf8(file.readAll());
    const QString open = QStringLiteral("```json\n");
    const qsizetype heading = doc.indexOf(QStringLiteral("\n## An example form\n"));
    const qsizetype start = heading < 0 ? -1 : doc.indexOf(open, heading);
    const qsizetype end = start < 0 ? -1 : doc.indexOf(QStringLiteral("\n```"), start + open.size());
    return end < 0 ? QByteArray() : doc.mid(start + open.size(), end - start - open.size()).toUtf8();
}

class DocumentedForm : public AgentFaultFixture {
protected:
    static constexpr int kExampleForm = 30;

    void storeForm(const QByteArray& form) const {
        appserver::AppDatabase db(server.dbPath(), appserver::AppDatabase::OpenMode::ExistingOnly);
        db.run(
            "INSERT INTO S_AppPrintForms (Comp_Id, PrintForm_Id, Name, PrintForm) VALUES (1, ?, 'Пример', ?)",
            {kExampleForm, form});
    }

    // The words of the PDF that the agent printed for the row.
    QString printedWords(int row) const {
        const QStringList files = QDir(dir.path()).entryList({QString("row%1-job*.pdf").arg(row)});
        if (files.size() != 1)
            return QString();
        const PdfPageCheck check(dir.filePath(files[0]));
        EXPECT_TRUE(check.Problems().isEmpty()) << check.Problems().join("\n").toStdString();
        return check.Words();
    }
};

} // namespace

TEST_F(DocumentedForm, BindsEveryViewByTheDocumentsKey) {
    BRENVIK_NEED_PDF_PAGE_CHECK();
    const QByteArray form = DocumentedExampleForm();
    ASSERT_FALSE(form.isEmpty()) << "no example form in docs/report-format.md";
    storeForm(form);
    // The demo's documents 1 (an invoice) and 2 (a delivery note), queued so that no row's Id is
    // its document's: a binding by the row's Id would print the other document's header.
    const int noteRow = server.queue(kExampleForm, 2);
    const int invoiceRow = server.queue(kExampleForm, 1);
    ASSERT_EQ(noteRow, 1);
    ASSERT_EQ(invoiceRow, 2);

    startAgent(false).tmrGetRecordsTimer();
    EXPECT_EQ(server.queueLength(), 0) << logText().toStdString();

    const QString note = printedWords(noteRow);
    for (const char* expected : {"СР-000045", "Черноморски Магазини АД", "гр. Варна", "Минерална вода 1.5 л",
                                 "Бисквити 200 г", "страница 1 от 1"})
        EXPECT_TRUE(note.contains(QString::fromUtf8(expected))) << expected << "\n" << note.toStdString();
    const QString invoice = printedWords(invoiceRow);
    for (const char* expected :
         {"0000001234", "Балкан Строй ЕООД", "Цимент 25 кг", "Тухли единични", "Доставка"})
        EXPECT_TRUE(invoice.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << invoice.toStdString();
    for (const char* other : {"0000001234", "Балкан", "Цимент"})
        EXPECT_FALSE(note.contains(QString::fromUtf8(other))) << other;
    for (const char* other : {"СР-000045", "Черноморски", "Минерална"})
        EXPECT_FALSE(invoice.contains(QString::fromUtf8(other))) << other;
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}
