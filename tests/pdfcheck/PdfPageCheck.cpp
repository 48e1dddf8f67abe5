#include "pdfcheck/PdfPageCheck.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

namespace brenvik::test {

namespace {

constexpr int kToolBoundMs = 120000;
constexpr double kEdgeSlack = 0.5;       // points
constexpr double kOverlapShare = 0.4;    // of the lower word's height
constexpr double kOverlapMinWidth = 1.0; // points
constexpr int kInkLevel = 200;           // grey below this is ink
constexpr double kEdgeBand = 4.0;        // points along the paper's edge that stay blank
constexpr int kContrast = 64;            // shades between a glyph and its ground, at least
// Shares of poppler's word box (which spans the font's ascent and descent, baseline at about 0.7):
// capitals stand from about 0.15 to the baseline, and every letter and digit reaches down to it, so a
// line of text clipped anywhere above its baseline has no ink from there down.
constexpr double kBodyTop = 0.15;
constexpr double kBaselineTop = 0.66;

QString Run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), args);
    if (!p.waitForFinished(kToolBoundMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                     .arg(program, QString::fromUtf8(p.readAllStandardError()).trimmed());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Quoted(const PdfPageCheck::Word& w) {
    return QStringLiteral("page %1: \"%2\" at (%3, %4) pt")
        .arg(w.page)
        .arg(w.text)
        .arg(w.box.x(), 0, 'f', 1)
        .arg(w.box.y(), 0, 'f', 1);
}

} // namespace

PdfPageCheck::PdfPageCheck(const QString& pdfPath, int dotsPerInch) : m_dpi(dotsPerInch) {
    ReadWords(pdfPath);
    if (!m_problems.isEmpty())
        return;
    ReadPages(pdfPath);
    CheckEdges();
    CheckOverlaps();
    CheckInk();
}

bool PdfPageCheck::Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

QString PdfPageCheck::Words() const {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(m_words.size()));
    for (const Word& w : m_words)
        texts << w.text;
    return texts.join(u' ');
}

void PdfPageCheck::ReadWords(const QString& pdfPath) {
    QString error;
    const QString xhtml = Run(QStringLiteral("pdftotext"),
                              {QStringLiteral("-bbox-layout"), pdfPath, QStringLiteral("-")}, &error);
    if (!error.isEmpty()) {
        m_problems << error;
        return;
    }
    QXmlStreamReader xml(xhtml);
    auto number = [&xml](const char* name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            m_pageSizes.emplace_back(number("width"), number("height"));
        } else if (xml.name() == QLatin1String("word")) {
            Word w;
            w.page = static_cast<int>(m_pageSizes.size());
            w.box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            w.text = xml.readElementText();
            m_words.push_back(w);
        }
    }
    if (xml.hasError())
        m_problems << QStringLiteral("pdftotext's word boxes cannot be read: %1").arg(xml.errorString());
    if (m_pageSizes.empty())
        m_problems << QStringLiteral("%1 has no page").arg(pdfPath);
}

void PdfPageCheck::ReadPages(const QString& pdfPath) {
    QTemporaryDir dir;
    QString error;
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(m_dpi), pdfPath,
         dir.filePath(QStringLiteral("p"))},
        &error);
    if (!error.isEmpty()) {
        m_problems << error;
        return;
    }
    // pdftoppm numbers the files with as many digits as the page count needs: name order is page order.
    const QStringList files =
        QDir(dir.path()).entryList({QStringLiteral("p-*.pgm")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        m_pages.push_back(QImage(dir.filePath(file)).convertToFormat(QImage::Format_Grayscale8));
    if (m_pages.size() != m_pageSizes.size())
        m_problems
            << QStringLiteral("pdftoppm drew %1 pages of %2").arg(m_pages.size()).arg(m_pageSizes.size());
}

void PdfPageCheck::CheckEdges() {
    for (const Word& w : m_words) {
        const QSizeF page = m_pageSizes[static_cast<size_t>(w.page - 1)];
        if (w.box.left() < -kEdgeSlack || w.box.top() < -kEdgeSlack ||
            w.box.right() > page.width() + kEdgeSlack || w.box.bottom() > page.height() + kEdgeSlack)
            m_problems << Quoted(w) + QStringLiteral(" reaches past the edge of the page");
    }
}

void PdfPageCheck::CheckOverlaps() {
    // Words sorted by page and top, so that only words whose boxes can meet are compared.
    std::vector<const Word*> sorted;
    for (const Word& w : m_words)
        sorted.push_back(&w);
    std::sort(sorted.begin(), sorted.end(), [](const Word* a, const Word* b) {
        return a->page != b->page ? a->page < b->page : a->box.top() < b->box.top();
    });
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            const Word& a = *sorted[i];
            const Word& b = *sorted[j];
            if (b.page != a.page || b.box.top() >= a.box.bottom())
                break;
            const QRectF both = a.box.intersected(b.box);
            const double lower = std::min(a.box.height(), b.box.height());
            if (both.width() > kOverlapMinWidth && both.height() > kOverlapShare * lower)
                m_problems << Quoted(a) + QStringLiteral(" overlaps \"%1\"").arg(b.text);
        }
    }
}

QRect PdfPageCheck::Pixels(const QImage& page, const QRectF& points) const {
    const double scale = m_dpi / 72.0;
    return QRectF(points.topLeft() * scale, points.bottomRight() * scale)
        .toAlignedRect()
        .intersected(page.rect());
}

bool PdfPageCheck::InkIn(const QImage& page, const QRectF& points) const {
    const QRect px = Pixels(page, points);
    for (int y = px.top(); y <= px.bottom(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = px.left(); x <= px.right(); ++x)
            if (row[x] < kInkLevel)
                return true;
    }
    return false;
}

bool PdfPageCheck::FlatIn(const QImage& page, const QRectF& points) const {
    const QRect px = Pixels(page, points);
    int darkest = 255, lightest = 0;
    for (int y = px.top(); y <= px.bottom(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = px.left(); x <= px.right(); ++x) {
            darkest = std::min<int>(darkest, row[x]);
            lightest = std::max<int>(lightest, row[x]);
        }
    }
    return lightest < kInkLevel && lightest - darkest < kContrast;
}

void PdfPageCheck::CheckInk() {
    if (m_pages.size() != m_pageSizes.size())
        return;
    // pdftotext leaves out characters that start beyond the page, so text running off the paper
    // shows only as ink along its edge, where no printer prints and no form puts anything.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const QSizeF size = m_pageSizes[i];
        const double band = kEdgeBand;
        const QRectF edges[] = {{0, 0, size.width(), band},
                                {0, size.height() - band, size.width(), band},
                                {0, 0, band, size.height()},
                                {size.width() - band, 0, band, size.height()}};
        for (const QRectF& edge : edges)
            if (InkIn(m_pages[i], edge)) {
                m_problems << QStringLiteral(
                                  "page %1: ink along the edge of the page at (%2, %3) pt: something "
                                  "reaches past the edge")
                                  .arg(i + 1)
                                  .arg(edge.x(), 0, 'f', 1)
                                  .arg(edge.y(), 0, 'f', 1);
                break;
            }
    }
    for (const Word& w : m_words) {
        const QImage& page = m_pages[static_cast<size_t>(w.page - 1)];
        // The first and the last character's share of the box, by the word's average character.
        const double share = w.box.width() / std::max<qsizetype>(1, w.text.size());
        const QRectF first(w.box.left(), w.box.top(), share, w.box.height());
        const QRectF last(w.box.right() - share, w.box.top(), share, w.box.height());
        const bool inkFirst = InkIn(page, first);
        if (!inkFirst || !InkIn(page, last)) {
            m_problems << Quoted(w) + QStringLiteral(" is cut off (no ink where its %1 character stands)")
                                          .arg(inkFirst ? QStringLiteral("last") : QStringLiteral("first"));
            continue;
        }
        // Ink of one flat shade over the whole of the letters' body is something drawn over the word.
        auto body = [&w](const QRectF& r) {
            return QRectF(r.left(), w.box.top() + kBodyTop * w.box.height(), r.width(),
                          (kBaselineTop - kBodyTop) * w.box.height());
        };
        if (FlatIn(page, body(first)) || FlatIn(page, body(last))) {
            m_problems << Quoted(w) + QStringLiteral(" is cut off (covered where its %1 character stands)")
                                          .arg(FlatIn(page, body(first)) ? QStringLiteral("first")
                                                                         : QStringLiteral("last"));
            continue;
        }
        // Every letter and digit reaches its baseline; punctuation alone need not.
        const bool hasLetter =
            std::any_of(w.text.begin(), w.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        const QRectF belowBody(w.box.left(), w.box.top() + kBaselineTop * w.box.height(), w.box.width(),
                               (1 - kBaselineTop) * w.box.height());
        if (hasLetter && !InkIn(page, belowBody))
            m_problems << Quoted(w) + QStringLiteral(" is cut off (no ink down to its baseline)");
    }
}

} // namespace brenvik::test
