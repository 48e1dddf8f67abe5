// pdf_page_check FILE.pdf...: prints what a reader would find wrong on the pages (text cut off,
// overlapping or past the edge) and exits 1 when anything is; 0 for clean documents.
#include "pdfcheck/PdfPageCheck.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: pdf_page_check FILE.pdf...\n");
        return 2;
    }
    if (!brenvik::test::PdfPageCheck::Available()) {
        std::fprintf(stderr, "pdf_page_check needs pdftotext and pdftoppm (poppler-utils)\n");
        return 2;
    }
    int status = 0;
    for (const QString& file : files) {
        const brenvik::test::PdfPageCheck check(file);
        for (const QString& problem : check.Problems())
            std::printf("%s: %s\n", qPrintable(file), qPrintable(problem));
        if (!check.Problems().isEmpty())
            status = 1;
        else
            std::printf("%s: %d pages, %zu words, nothing cut off, overlapping or past the edge\n",
                        qPrintable(file), check.PageCount(), check.AllWords().size());
    }
    return status;
}
