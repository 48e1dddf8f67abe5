/*
 * Lays out and paints one report definition on a paged device. The constructor binds each band
 * naming a view, and each Field item, to a data source. Before anything is painted it rejects
 * missing views or fields, images past the paper, oversized parameter texts and an empty main
 * view. Each run rewinds the sources and opens a page (footer laid out, header placed). It then
 * places each Detail band once or once per record, then the Summary, splitting bands taller than
 * the room between lines of text. When a page count is printed, measuring runs come first until
 * that count settles.
 */
#include "platform/report/ReportRenderer.h"

#include "platform/core/Exception.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportLoader.h"
#include "platform/report/ReportProjectManager.h"
#include "platform/report/ReportValueFormatter.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace brenvik {

namespace {

// Tolerance for comparing lengths, so that rounding in the mm-to-dot conversions does not move a
// band to a new page or fail a fit check.
constexpr double kEpsilon = 1e-6; // mm
// Replaced in the texts of text and parameter items; the value placeholder is replaced only in
// parameter items.
const QString kPagePlaceholder = QStringLiteral("{page}");
const QString kPageCountPlaceholder = QStringLiteral("{pages}");
const QString kValuePlaceholder = QStringLiteral("{value}");

// The vertical span of an item, in mm relative to its band.
std::pair<double, double> SpanOf(const ReportItem& item) {
    // A line may run in either direction: one from y 8 to y 2 spans {2, 8}.
    if (item.kind == ReportItemKind::Line)
        return {std::min(item.line.y1(), item.line.y2()), std::max(item.line.y1(), item.line.y2())};
    return {item.rect.top(), item.rect.bottom()};
}

bool IsText(const ReportItem& item) {
    // These three are laid out as QTextLayout and can grow; lines, boxes and images are shapes
    // placed around them.
    return item.kind == ReportItemKind::Text || item.kind == ReportItemKind::Field ||
           item.kind == ReportItemKind::Parameter;
}

// Where an image is drawn in its rectangle: all of it, or centred at its own proportions.
QRectF ImageTarget(const ReportItem& item, const QRectF& rect) {
    // Without keepAspect the image is stretched over the whole rectangle.
    if (!item.keepAspect)
        return rect;
    // E.g. a 200 by 100 pixel image in a 40 by 40 mm rectangle becomes 40 by 20 mm, leaving 10 mm
    // empty above and below.
    const QSizeF fitted = QSizeF(item.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

// Texts that may hold a page number or the page count: a text item's, a parameter item's around its value.
bool HoldsPageCount(const ReportItem& item) {
    // Only {pages} is looked for, as it alone decides whether Render needs measuring runs; field
    // values are left out, since they never pass through WithPageNumbers.
    return (item.kind == ReportItemKind::Text || item.kind == ReportItemKind::Parameter) &&
           item.text.contains(kPageCountPlaceholder);
}

QString Shortened(const QString& text) {
    constexpr int kShown = 120;
    // Keeps messages short: a text over 120 characters is cut to its first 120 plus an ellipsis.
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

} // namespace

ReportRenderer::ReportRenderer(const ReportDefinition& report, const ReportProjectManager& views,
                               const QHash<QString, QString>& params)
    : m_report(report), m_views(views), m_params(params) {
    // Resolve fills m_fields and m_sources, which Run, TextOf and FitOf rely on; all three steps
    // throw before a page is painted, so a faulty report prints nothing.
    Resolve();
    CheckParameterTexts();
    CheckMainDataView();
}

ReportRenderer::~ReportRenderer() = default;

ReportDataSource* ReportRenderer::SourceOf(const QString& viewName) const {
    // Two faults are told apart: no view with that name, and a view whose DataSource() returns
    // null.
    const ReportDataView* view = m_views.FindDataView(viewName);
    if (!view)
        throw Exception(
            QStringLiteral("Report \"%1\": no data view named \"%2\"").arg(m_report.name, viewName));
    ReportDataSource* source = view->DataSource();
    if (!source)
        throw Exception(QStringLiteral("Report \"%1\": data view \"%2\" has no data connection named \"%3\"")
                            .arg(m_report.name, viewName, view->ConnectionName()));
    return source;
}

void ReportRenderer::Resolve() {
    // Adds each source once, so Run rewinds a source shared by several bands or fields only once
    // per run; it returns the source so that the call can wrap SourceOf.
    auto use = [this](ReportDataSource* s) {
        if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end())
            m_sources.push_back(s);
        return s;
    };
    for (const ReportBand& band : m_report.bands) {
        // Any band naming a view gets its source bound here, though Run repeats only Detail bands
        // once per record.
        if (!band.dataView.isEmpty())
            m_detailSources[&band] = use(SourceOf(band.dataView));
        for (const ReportItem& item : band.items) {
            // A picture past the paper would be cut off; a rule or frame there only ends at the
            // paper's edge. Text is checked where it is laid out, as only its ink counts.
            if (item.kind == ReportItemKind::Image && PastThePaper(ImageTarget(item, item.rect).right()))
                throw Exception(QStringLiteral("Report \"%1\": %2 reaches past the edge of the paper")
                                    .arg(m_report.name, Describe(item)));
            // Sticky: a single item with {pages} anywhere in the report turns on the measuring
            // runs.
            m_printsPageCount = m_printsPageCount || HoldsPageCount(item);
            if (item.kind != ReportItemKind::Field)
                continue;
            FieldBinding binding;
            binding.source = use(SourceOf(item.dataView));
            // SourceOf has already thrown for an unknown view, so FindDataView cannot return null
            // here.
            const ReportFieldDef* field = m_views.FindDataView(item.dataView)->FindField(item.field);
            binding.index = binding.source->FieldIndex(item.field);
            // The field must be declared in the view's definition and also known to its source;
            // the type and format come from the first, the index from the second.
            if (!field || binding.index < 0)
                throw Exception(QStringLiteral("Report \"%1\": data view \"%2\" has no field \"%3\"")
                                    .arg(m_report.name, item.dataView, item.field));
            binding.type = field->type;
            // The item's own format wins; with neither, TextOf falls back to the source's Text.
            binding.format = item.format.isEmpty() ? field->displayFormat : item.format;
            m_fields[&item] = binding;
        }
    }
}

void ReportRenderer::CheckParameterTexts() const {
    // Page numbers never lengthen a text ("{page}" is longer than any page number within the page
    // limit), so the values are what may: as much as the stored text may hold per item, and that
    // much more in all over the report, so that a small form cannot make a large document.
    constexpr qint64 kMax = ReportLoader::kMaxTextChars;
    static_assert(ReportRenderer::kMaxPages < 100000, "a page number must stay shorter than {page}");
    qint64 added = 0;
    for (const ReportBand& band : m_report.bands)
        for (const ReportItem& item : band.items) {
            if (item.kind != ReportItemKind::Parameter)
                continue;
            const qint64 value = m_params.value(item.parameter.toUpper()).size();
            // E.g. text "Total: {value}" (14 characters) with a 5-character value gives 14 + 1 ×
            // (5 − 7) = 12. With an empty text or an empty value the item prints just the value,
            // as TextOf does.
            const qint64 length = item.text.isEmpty() || value == 0
                                      ? value
                                      : item.text.size() + item.text.count(kValuePlaceholder) *
                                                               (value - kValuePlaceholder.size());
            if (length > kMax)
                throw Exception(
                    QStringLiteral("Report \"%1\": %2 would hold %3 characters with its value put "
                                   "in, more than the %4 a text may hold; nothing is printed")
                        .arg(m_report.name, Describe(item))
                        .arg(length)
                        .arg(kMax));
            // Only growth counts toward the report-wide total; the 12 characters above add nothing
            // to a 14-character text.
            added += std::max<qint64>(0, length - item.text.size());
            if (added > kMax)
                throw Exception(QStringLiteral("Report \"%1\": the values of its parameter items, up to %2, "
                                               "add more than %3 characters to its texts; nothing is printed")
                                    .arg(m_report.name, Describe(item))
                                    .arg(kMax));
        }
}

bool ReportRenderer::PastThePaper(double right) const {
    // right is measured from the left margin: with a 10 mm margin, a right edge at 201 mm on 210
    // mm paper reaches 211 mm and fails.
    return m_report.margins.left() + right > m_report.pageSize.width() + kEpsilon;
}

void ReportRenderer::CheckMainDataView() const {
    // With no main view named, nothing is checked and the report prints even without data.
    if (m_report.mainDataView.isEmpty())
        return;
    ReportDataSource* source = SourceOf(m_report.mainDataView);
    // First followed by Eof is the emptiness test; the source is left on its first record.
    source->First();
    if (source->Eof())
        throw Exception(QStringLiteral("Report \"%1\": data view \"%2\" holds no record, so the document's "
                                       "data is missing; nothing is printed")
                            .arg(m_report.name, m_report.mainDataView));
}

QPageLayout ReportRenderer::PageLayout() const {
    // The page layout has no margins, because the renderer applies them itself: m_y starts at the
    // top margin and every item is offset by the left one.
    return QPageLayout(QPageSize(m_report.pageSize, QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Millimeter);
}

const ReportBand* ReportRenderer::BandOf(ReportBandKind kind) const {
    // The first band of a kind is the one used, so a later header, footer or summary band is never
    // printed.
    for (const ReportBand& band : m_report.bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

int ReportRenderer::Render(QPainter& painter, QPagedPaintDevice& device) {
    m_painter = &painter;
    m_device = &device;
    // The logical vertical DPI serves both axes; at 300 dpi a millimetre is about 11.81 dots.
    m_dotsPerMm = device.logicalDpiY() / 25.4;
    // Zero means the count is not known yet, and WithPageNumbers then prints the current page
    // number for {pages}.
    m_pageCount = 0;
    if (m_printsPageCount) {
        // The count printed can change the layout (a wider number wraps), so the document is laid
        // out until the count it prints is the count it has.
        int pages = Run(false);
        // E.g. the first run gives 99 pages; rerun with "99" printed, it gives 100 if the wider
        // number wraps a line; one more run giving 100 settles it. At most kMaxLayoutPasses reruns
        // are made.
        for (int pass = 0; pass < kMaxLayoutPasses && pages != m_pageCount; ++pass) {
            m_pageCount = pages;
            pages = Run(false);
        }
        if (pages != m_pageCount)
            throw Exception(QStringLiteral("Report \"%1\": its page count does not settle (%2 or %3 pages)")
                                .arg(m_report.name)
                                .arg(m_pageCount)
                                .arg(pages));
    }
    // Only this run paints, with the settled count; without {pages} it is the only run.
    return Run(true);
}

int ReportRenderer::Run(bool paint) {
    m_paint = paint;
    // Counters restart with each run, so kMaxPages and kMaxPaintedItems limit a single run, not
    // all the measuring runs together.
    m_pages = 0;
    m_painted = 0;
    for (ReportDataSource* source : m_sources)
        source->First();

    StartPage();
    // Detail bands are walked in stored order; headers and footers come from StartPage and
    // FinishPage, and the Summary comes after the last Detail band.
    for (const ReportBand& band : m_report.bands) {
        if (band.kind != ReportBandKind::Detail)
            continue;
        const auto detail = m_detailSources.find(&band);
        // A Detail band without a view prints once, with record 0 for messages.
        if (detail == m_detailSources.end()) {
            Place(band, 0);
            continue;
        }
        ReportDataSource* source = detail->second;
        int record = 0;
        // Records count from 1 for error messages; the source is left at Eof, so later bands using
        // that view get empty field texts.
        for (source->First(); !source->Eof(); source->Next())
            Place(band, ++record);
    }
    if (const ReportBand* summary = BandOf(ReportBandKind::Summary))
        Place(*summary, 0);
    // The last page gets its footer here; the earlier pages get theirs in NewPage.
    FinishPage();
    return m_pages;
}

double ReportRenderer::BodyBottom() const {
    // Depends on m_footer and so holds only after StartPage: e.g. 297 − 10 − 15 = 272 mm with a 15
    // mm footer.
    return m_report.pageSize.height() - m_report.margins.bottom() - m_footer.height;
}

void ReportRenderer::StartPage() {
    // Checked before any layout, so a run that keeps adding pages stops at kMaxPages.
    if (++m_pages > kMaxPages)
        throw Exception(
            QStringLiteral("Report \"%1\": more than %2 pages").arg(m_report.name).arg(kMaxPages));
    m_y = m_report.margins.top();
    // The footer is laid out with the page so that the room left for the body is known.
    const ReportBand* footer = BandOf(ReportBandKind::PageFooter);
    m_footer = footer ? LayOut(*footer) : BandLayout();
    if (const ReportBand* header = BandOf(ReportBandKind::PageHeader)) {
        const BandLayout layout = LayOut(*header);
        if (m_paint)
            PaintBand(layout, m_y, 0.0, layout.height);
        m_y += layout.height;
    }
    // m_bodyTop marks an empty body; Place uses it to tell a fresh page from one that already
    // holds bands.
    m_bodyTop = m_y;
    // No band could be placed on such a page, so the run stops here and names the cause.
    if (m_y > BodyBottom() + kEpsilon)
        throw Exception(QStringLiteral("Report \"%1\": the page header and footer of page %2 need more "
                                       "room than the page has")
                            .arg(m_report.name)
                            .arg(m_pages));
}

void ReportRenderer::FinishPage() {
    // The footer sits just above the bottom margin; a footer band with no items paints nothing,
    // but its height still shortens the body.
    if (m_paint && !m_footer.items.empty())
        PaintBand(m_footer, BodyBottom(), 0.0, m_footer.height);
}

void ReportRenderer::NewPage() {
    // The old page's footer is painted before m_pages moves on; measuring runs count pages but
    // never start a device page.
    FinishPage();
    if (m_paint)
        m_device->newPage();
    StartPage();
}

void ReportRenderer::Place(const ReportBand& band, int record) {
    BandLayout layout = LayOut(band);
    // A band that fits on a page of its own is kept together on the next page.
    if (m_y + layout.height > BodyBottom() + kEpsilon && m_y > m_bodyTop + kEpsilon &&
        layout.height <= BodyBottom() - m_bodyTop + kEpsilon) {
        NewPage();
        layout = LayOut(band); // a page number in it may have changed
    }
    // One taller than a page flows over as many pages as it needs, cut between lines of text.
    double done = 0.0; // how much of the band is printed
    for (;;) {
        // Drawing at m_y − done lines the band up so that the part from done onward starts at the
        // current position.
        if (layout.height - done <= BodyBottom() - m_y + kEpsilon) {
            if (m_paint)
                PaintBand(layout, m_y - done, done, layout.height);
            m_y += layout.height - done;
            return;
        }
        // The limit is where this page's room ends, given in band coordinates.
        const double cut = CutAt(layout, done + BodyBottom() - m_y);
        if (cut > done + kEpsilon) {
            if (m_paint)
                PaintBand(layout, m_y - done, done, cut);
            done = cut;
        } else if (m_y <= m_bodyTop + kEpsilon) {
            const QString which =
                record > 0
                    ? QStringLiteral(" for record %1 of data view \"%2\"").arg(record).arg(band.dataView)
                    : QString();
            throw Exception(
                QStringLiteral("Report \"%1\": a line of text in a band%2 is taller than the %3 mm "
                               "between the page header and footer")
                    .arg(m_report.name, which)
                    .arg(BodyBottom() - m_y, 0, 'f', 1));
        }
        // Reached after a painted slice, or because nothing fit on a page that already held bands.
        NewPage();
    }
}

double ReportRenderer::CutAt(const BandLayout& band, double limit) const {
    double cut = limit;
    // Repeated to a fixed point, since raising the cut above one item's line can make it cross a
    // line of another item. E.g. with limit 50, a line at 48–52 moves the cut to 48; a line at
    // 46–49 in another item then moves it to 46. The cut only ever rises, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const PlacedItem& placed : band.items) {
            if (!placed.text)
                continue;
            // Lines stand top to bottom without overlapping: only the first one ending below the
            // cut can straddle it.
            const int i = FirstLineEndingBelow(placed, cut + kEpsilon);
            // That line straddles the cut, so the cut rises to the line's top and the whole line
            // goes to the next page.
            if (i < placed.text->lineCount() && LineTop(placed, i) < cut - kEpsilon) {
                cut = LineTop(placed, i);
                moved = true;
            }
        }
    }
    return cut;
}

double ReportRenderer::LineTop(const PlacedItem& placed, int line) const {
    // QTextLine positions are in device dots from the layout's origin; adding the item's top and
    // its vertical-alignment offset turns them into band millimetres.
    return placed.rect.top() + placed.textTop + placed.text->lineAt(line).y() / m_dotsPerMm;
}

double ReportRenderer::LineBottom(const PlacedItem& placed, int line) const {
    return LineTop(placed, line) + placed.text->lineAt(line).height() / m_dotsPerMm;
}

int ReportRenderer::FirstLineEndingBelow(const PlacedItem& placed, double y) const {
    // Binary search over line bottoms, which grow with the line index; it returns lineCount when
    // every line ends at or above y.
    int low = 0, high = placed.text->lineCount();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (LineBottom(placed, mid) > y)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

ReportTextFit ReportRenderer::FitOf(const ReportItem& item) const {
    // An explicit fit wins; for a Field, m_fields always has an entry, since Resolve throws for
    // any item it cannot bind.
    if (item.fit != ReportTextFit::Auto)
        return item.fit;
    if (item.kind != ReportItemKind::Field)
        return ReportTextFit::Grow;
    const ReportFieldType type = m_fields.at(&item).type;
    return type == ReportFieldType::String || type == ReportFieldType::Memo ? ReportTextFit::Grow
                                                                            : ReportTextFit::Shrink;
}

std::shared_ptr<QTextLayout> ReportRenderer::LayOutText(const ReportItem& item, double& height) const {
    QString text = TextOf(item);
    // Carriage returns are dropped; a newline becomes a forced break when growing and a space when
    // shrinking, which keeps the text on one line.
    text.remove(u'\r');
    const bool grow = FitOf(item) == ReportTextFit::Grow;
    text.replace(u'\n', grow ? QChar(QChar::LineSeparator) : QChar(u' '));
    // Widths here are in device dots, the units QTextLayout works in on m_device.
    const double width = ToDevice(item.rect.width());

    QFont font(item.font.family);
    font.setBold(item.font.bold);
    font.setItalic(item.font.italic);
    font.setUnderline(item.font.underline);
    double size = item.font.size;
    // Each attempt lays the text out afresh at one font size; only Shrink ever makes a second
    // attempt.
    for (int attempt = 0;; ++attempt) {
        font.setPointSizeF(size);
        auto layout = std::make_shared<QTextLayout>(text, font, m_device);
        QTextOption option;
        option.setWrapMode(grow ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        double y = 0.0, widest = 0.0, inkRight = 0.0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            const double natural = line.naturalTextWidth();
            widest = std::max(widest, natural);
            const double x = item.hAlign == ReportHAlign::Left     ? 0.0
                             : item.hAlign == ReportHAlign::Center ? (width - natural) / 2
                                                                   : width - natural;
            // A line wider than its box starts at the box's left edge whatever the alignment;
            // inkRight records where the ink ends.
            line.setPosition(QPointF(std::max(0.0, x), y));
            inkRight = std::max(inkRight, std::max(0.0, x) + natural);
            y += line.height();
        }
        layout->endLayout();
        // Half a dot of overflow is accepted as rounding.
        if (widest <= width + 0.5) {
            // A box may reach past the paper as long as the text in it does not. Text that fits
            // its box (within the half dot allowed above) ends at the box's edge at the most.
            if (PastThePaper(item.rect.left() + std::min(inkRight, width) / m_dotsPerMm))
                throw Exception(
                    QStringLiteral("Report \"%1\": \"%2\" of %3 reaches past the edge of the paper")
                        .arg(m_report.name, Shortened(text), Describe(item)));
            // The height in mm is the sum of all line heights.
            height = y / m_dotsPerMm;
            return layout;
        }
        // Too wide: only a shrinking item may try a smaller font, never below its floor.
        const double floor = item.minFontSize;
        // Grow can still be too wide when a single character is wider than the box; Shrink stops
        // at its floor or after 21 smaller sizes.
        if (grow || size <= floor + 1e-9 || attempt > 20)
            throw Exception(
                QStringLiteral("Report \"%1\": \"%2\" of %3 does not fit in its %4 mm%5")
                    .arg(m_report.name, Shortened(text), Describe(item))
                    .arg(item.rect.width(), 0, 'f', 1)
                    .arg(grow ? QString() : QStringLiteral(" even at %1 pt").arg(floor, 0, 'f', 1)));
        // The size is scaled by how much too wide the text was, but made at least 2% smaller,
        // rounded down to a twentieth of a point and kept at or above the floor. E.g. at 10 pt,
        // 125 dots of text in 100 gives 8 pt, and 101 dots gives 9.8 pt.
        size = std::max(floor, std::floor(std::min(size * width / widest, size * 0.98) * 20) / 20);
    }
}

ReportRenderer::BandLayout ReportRenderer::LayOut(const ReportBand& band) {
    // The band and its items are counted on every layout, including the second layout of a band
    // moved to a new page.
    m_painted += 1 + static_cast<int>(band.items.size());
    if (m_painted > kMaxPaintedItems)
        throw Exception(QStringLiteral("Report \"%1\": more than %2 bands and items in one document")
                            .arg(m_report.name)
                            .arg(kMaxPaintedItems));
    BandLayout out;
    out.items.resize(band.items.size()); // painted in stored order: later items over earlier ones
    // What each grown text item did: its span as designed and how far everything below it moves.
    struct Push {
        double top, bottom, by;
    };
    std::vector<Push> pushes;
    // An item moves by the largest push among grown items whose designed bottom is at or above its
    // top; items beside a grown one stay put. E.g. an item at 0–5 mm grown to 12 mm pushes by 7:
    // an item with top 5 moves to 12, one with top 3 stays.
    auto shiftFor = [&pushes](double top) {
        double shift = 0.0;
        for (const Push& p : pushes)
            if (top >= p.bottom - kEpsilon)
                shift = std::max(shift, p.by);
        return shift;
    };

    // Text first, top to bottom, since a text item can only be moved by text above it.
    std::vector<const ReportItem*> texts;
    for (const ReportItem& item : band.items)
        if (IsText(item))
            texts.push_back(&item);
    // Sorting by top makes each push known before the items below consult it; the stable sort
    // keeps stored order for equal tops.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const ReportItem* a, const ReportItem* b) { return a->rect.top() < b->rect.top(); });
    double designedBottom = 0.0, bottom = 0.0;
    for (const ReportItem* item : texts) {
        PlacedItem placed;
        placed.item = item;
        double height = 0.0;
        placed.text = LayOutText(*item, height);
        const double shift = shiftFor(item->rect.top());
        placed.rect = item->rect.translated(0, shift);
        if (height > item->rect.height()) {
            placed.rect.setHeight(height);
            // The push includes the item's own shift, so pushes chain: an item moved 7 mm that
            // grows 3 mm pushes what lies below it by 10.
            pushes.push_back({item->rect.top(), item->rect.bottom(), shift + height - item->rect.height()});
        } else {
            // Text shorter than its box is placed by vAlign: 4 mm of text in a 10 mm box set to
            // Middle starts 3 mm down.
            const double room = item->rect.height() - height;
            placed.textTop = item->vAlign == ReportVAlign::Top      ? 0.0
                             : item->vAlign == ReportVAlign::Middle ? room / 2
                                                                    : room;
        }
        designedBottom = std::max(designedBottom, item->rect.bottom());
        bottom = std::max(bottom, placed.rect.bottom());
        // Each item is stored at its own index, so painting keeps stored order whatever the sort
        // did.
        out.items[static_cast<size_t>(item - band.items.data())] = std::move(placed);
    }
    for (const ReportItem& item : band.items) {
        if (IsText(item))
            continue;
        const auto [top, itemBottom] = SpanOf(item);
        // Lines, boxes and images move by the same rule as text, from their designed top.
        const double shift = shiftFor(top);
        // Lines and boxes around a grown item stretch with it, as a table's rules and frames must.
        double stretch = 0.0;
        // An item that starts at or above a grown item's top and ends at or below its bottom
        // stretches by that push, less what it has already moved. E.g. a box at 0–20 around text
        // at 5–10 that grew by 4 becomes 0–24.
        if (item.kind == ReportItemKind::Line || item.kind == ReportItemKind::Box)
            for (const Push& p : pushes)
                if (top <= p.top + kEpsilon && itemBottom >= p.bottom - kEpsilon)
                    stretch = std::max(stretch, p.by - shift);
        PlacedItem placed;
        placed.item = &item;
        // For a line only the vertical span is kept; PaintItem takes the x positions from the
        // stored line.
        placed.rect = QRectF(0, top + shift, 0, itemBottom - top + stretch); // for lines: span only
        if (item.kind != ReportItemKind::Line)
            placed.rect =
                QRectF(item.rect.left(), top + shift, item.rect.width(), item.rect.height() + stretch);
        designedBottom = std::max(designedBottom, itemBottom);
        bottom = std::max(bottom, placed.rect.bottom());
        out.items[static_cast<size_t>(&item - band.items.data())] = std::move(placed);
    }
    // The band keeps the room it left below its lowest item.
    out.height = std::max(band.height, bottom + std::max(0.0, band.height - designedBottom));
    return out;
}

void ReportRenderer::PaintBand(const BandLayout& band, double top, double from, double to) {
    // top is where the band's own origin lands on the page, which is above the body when earlier
    // parts went on previous pages; from and to select the part, in band millimetres.
    const bool whole = from <= kEpsilon && to >= band.height - kEpsilon;
    // Lines, boxes and images that the cut crosses are clipped there; text is cut only between lines.
    const QRectF slice(0, top + from, m_report.pageSize.width(), to - from);
    for (const PlacedItem& item : band.items) {
        if (whole) {
            PaintItem(item, m_report.margins.left(), top);
            continue;
        }
        if (item.text) {
            PaintLines(item, m_report.margins.left(), top, from, to);
            continue;
        }
        if (item.rect.bottom() < from - kEpsilon || item.rect.top() > to + kEpsilon)
            continue;
        // The clip spans the slice across the whole paper width and is dropped right after, so it
        // affects only this item.
        m_painter->setClipRect(ToDevice(slice));
        PaintItem(item, m_report.margins.left(), top);
        m_painter->setClipping(false);
    }
}

void ReportRenderer::PaintLines(const PlacedItem& placed, double left, double top, double from, double to) {
    const QPointF origin = placed.rect.topLeft() + QPointF(left, top + placed.textTop);
    m_painter->setPen(placed.item->color);
    // The lines of the slice follow one another: a text over many pages costs its lines, not its
    // lines times its pages.
    int i = FirstLineEndingBelow(placed, from - kEpsilon);
    if (i < placed.text->lineCount() && LineTop(placed, i) < from - kEpsilon)
        ++i; // begun above the slice: printed there
    // Stops at the first line that ends below `to`; that line is printed with the next slice.
    for (; i < placed.text->lineCount() && LineBottom(placed, i) <= to + kEpsilon; ++i)
        placed.text->lineAt(i).draw(m_painter, ToDevice(origin));
}

QString ReportRenderer::TextOf(const ReportItem& item) const {
    switch (item.kind) {
    case ReportItemKind::Text:
        return WithPageNumbers(item.text);
    case ReportItemKind::Parameter: {
        const QString value = m_params.value(item.parameter.toUpper());
        // An empty text or an empty value prints just the value, as CheckParameterTexts assumed
        // when it measured.
        if (item.text.isEmpty() || value.isEmpty())
            return value;
        // The value is printed as it is: only the item's own text holds page numbers.
        return WithPageNumbers(item.text).replace(kValuePlaceholder, value);
    }
    case ReportItemKind::Field: {
        const FieldBinding& b = m_fields.at(&item);
        // A source at Eof, such as one that a Detail band has walked to its end, gives an empty
        // text.
        if (b.source->Eof())
            return QString();
        const QVariant value = b.source->Value(b.index);
        // NaN and infinities print as kNotANumberMark instead of going through the formatter.
        if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
            return kNotANumberMark;
        return b.format.isEmpty() ? b.source->Text(b.index)
                                  : ReportValueFormatter::Format(value, b.type, b.format);
    }
    default:
        return QString();
    }
}

QString ReportRenderer::WithPageNumbers(const QString& text) const {
    // Without a brace there is nothing to replace, so the common case costs a single scan.
    if (!text.contains(u'{'))
        return text;
    QString out = text;
    // {page} is the page being laid out, which is why Place lays a band out again after moving it
    // to a new page.
    out.replace(kPagePlaceholder, QString::number(m_pages));
    // While the document is measured its count is not known yet; the page number stands in.
    out.replace(kPageCountPlaceholder, QString::number(m_pageCount > 0 ? m_pageCount : m_pages));
    return out;
}

QString ReportRenderer::Describe(const ReportItem& item) const {
    QString what;
    switch (item.kind) {
    case ReportItemKind::Field:
        what = QStringLiteral("field %1.%2").arg(item.dataView, item.field);
        break;
    case ReportItemKind::Parameter:
        what = QStringLiteral("parameter %1").arg(item.parameter);
        break;
    case ReportItemKind::Text:
        what = QStringLiteral("text item");
        break;
    case ReportItemKind::Line:
        what = QStringLiteral("line");
        break;
    case ReportItemKind::Box:
        what = QStringLiteral("box");
        break;
    case ReportItemKind::Image:
        what = QStringLiteral("image");
        break;
    }
    // E.g. "field Orders.Total (bands[2].items[5])".
    return item.where.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, item.where);
}

double ReportRenderer::ToDevice(double mm) const {
    // E.g. 10 mm at 300 dpi is about 118.1 dots.
    return mm * m_dotsPerMm;
}

QPointF ReportRenderer::ToDevice(const QPointF& mm) const {
    return QPointF(ToDevice(mm.x()), ToDevice(mm.y()));
}

QRectF ReportRenderer::ToDevice(const QRectF& mm) const {
    return QRectF(ToDevice(mm.x()), ToDevice(mm.y()), ToDevice(mm.width()), ToDevice(mm.height()));
}

void ReportRenderer::PaintItem(const PlacedItem& placed, double left, double top) {
    const ReportItem& item = *placed.item;
    QPainter& p = *m_painter;
    // origin adds the left margin and the band's top on the page to the item's band coordinates.
    const QPointF origin(left, top);
    switch (item.kind) {
    case ReportItemKind::Text:
    case ReportItemKind::Field:
    case ReportItemKind::Parameter:
        p.setPen(item.color);
        // textTop is the vertical-alignment offset from LayOut; grown texts have none.
        placed.text->draw(&p, ToDevice(placed.rect.topLeft() + origin + QPointF(0, placed.textTop)));
        break;
    case ReportItemKind::Line:
        // A line with no pen width is not drawn, whereas a box without a pen still gets its fill.
        if (item.penWidth > 0) {
            p.setPen(QPen(item.color, ToDevice(item.penWidth)));
            // The line keeps its direction; its vertical span follows the band's layout.
            const double designedTop = std::min(item.line.y1(), item.line.y2());
            const double designedHeight = std::abs(item.line.y2() - item.line.y1());
            // E.g. a line designed from (0, 2) to (50, 8) and placed with top 5 and height 9 moves
            // down 3 and stretches 3, ending as (0, 5) to (50, 14), with its lower end taking the
            // stretch.
            const double dy = placed.rect.top() - designedTop;
            const double stretch = placed.rect.height() - designedHeight;
            QLineF line = item.line.translated(origin + QPointF(0, dy));
            if (line.y1() > line.y2())
                line.setP1(line.p1() + QPointF(0, stretch));
            else
                line.setP2(line.p2() + QPointF(0, stretch));
            p.drawLine(
                QLineF(ToDevice(line.x1()), ToDevice(line.y1()), ToDevice(line.x2()), ToDevice(line.y2())));
        }
        break;
    case ReportItemKind::Box:
        p.setPen(item.penWidth > 0 ? QPen(item.color, ToDevice(item.penWidth)) : QPen(Qt::NoPen));
        p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
        p.drawRect(ToDevice(placed.rect.translated(origin)));
        // The brush is cleared so that it does not carry over to what is painted next.
        p.setBrush(Qt::NoBrush);
        break;
    case ReportItemKind::Image:
        // Images move with the band's layout but never stretch; the fit is recomputed inside the
        // placed rectangle.
        p.drawImage(ToDevice(ImageTarget(item, placed.rect.translated(origin))), item.image);
        break;
    }
}

} // namespace brenvik
