#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace brenvik::test {

// Looks at a PDF from the outside, as a reader would see its pages: poppler's word boxes
// (pdftotext -bbox-layout) against the page size, against each other and against the ink of the
// rendered page (pdftoppm). A word is
//   - past the edge when its box leaves the page (pdftotext drops the characters that start beyond
//     it, so ink along the paper's edge counts too),
//   - overlapping when its box covers much of another word's box,
//   - cut off when its box has no ink where its first or last character stands, which is what text
//     clipped by its rectangle looks like (the text is still in the file, so pdftotext alone finds
//     it whole); when that place is one flat shade (something painted over it); or when a word with
//     letters or digits has no ink along its baseline (a line clipped through its middle).
class PdfPageCheck {
public:
    struct Word {
        int page = 0; // from 1
        QRectF box;   // points, origin at the page's top-left corner
        QString text;
    };

    explicit PdfPageCheck(const QString& pdfPath, int dotsPerInch = 150);

    // True when pdftotext and pdftoppm can be run.
    static bool Available();

    // One line per fault found ("page 2: "…" is cut off"), empty for a clean document; a PDF that
    // cannot be read is a fault too.
    const QStringList& Problems() const { return m_problems; }
    int PageCount() const { return static_cast<int>(m_pageSizes.size()); }
    const std::vector<Word>& AllWords() const { return m_words; }
    // Every word in reading order, separated by single blanks, pages too.
    QString Words() const;

private:
    void ReadWords(const QString& pdfPath);
    void ReadPages(const QString& pdfPath);
    void CheckEdges();
    void CheckOverlaps();
    void CheckInk();
    QRect Pixels(const QImage& page, const QRectF& points) const;
    bool InkIn(const QImage& page, const QRectF& points) const;
    // True when the area is all ink of one shade: nothing of a glyph stands out in it.
    bool FlatIn(const QImage& page, const QRectF& points) const;

    int m_dpi;
    std::vector<QSizeF> m_pageSizes;
    std::vector<QImage> m_pages;
    std::vector<Word> m_words;
    QStringList m_problems;
};

} // namespace brenvik::test

// Skips a test that needs the page check where poppler's tools are missing, except in CI (CI=true),
// which installs them: there their absence fails the test instead of hiding it.
#define BRENVIK_NEED_PDF_PAGE_CHECK()                                                                        \
    do {                                                                                                     \
        if (!::brenvik::test::PdfPageCheck::Available()) {                                                   \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                         \
                FAIL() << "pdftotext and pdftoppm are missing";                                              \
            GTEST_SKIP() << "pdftotext and pdftoppm are not installed";                                      \
        }                                                                                                    \
    } while (false)
