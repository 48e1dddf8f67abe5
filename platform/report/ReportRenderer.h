#pragma once

#include "platform/report/ReportProjectDefinition.h"

#include <QHash>
#include <QPageLayout>
#include <memory>
#include <unordered_map>

class QPainter;
class QPagedPaintDevice;
class QPaintDevice;
class QTextLayout;

namespace brenvik {

class ReportDataSource;
class ReportProjectManager;

// Paints one report of a project: the page header at the top of every page and the page footer at
// its foot; between them the detail bands in stored order (a band with a data view once per record
// of that view, one without once), then the summary. Text is never cut off: it grows its item and
// band (a grown item pushes the items below it down, a grown band what follows it) or shrinks to
// one line; what cannot fit fails the report. A band that does not fit on the rest of a page starts
// a new page; one taller than a page flows over the pages it needs, cut between lines of text. Text
// items, and parameter items around their value, may hold {page} and {pages}, the page number and
// the page count of the document. Text whose ink, or an image that, reaches past the paper fails.
class ReportRenderer {
public:
    static constexpr int kMaxPages = 10000;
    // Bands and items painted for one document; with the page limit this bounds every report.
    static constexpr int kMaxPaintedItems = 2'000'000;
    // Layouts of a document that prints its page count before that count must have settled.
    static constexpr int kMaxLayoutPasses = 4;

    // Resolves every field of the report against the data views and their data sources, so that a
    // missing connection or field, an image past the paper's edge or a main data view without
    // records fails here, before anything is printed (brenvik::Exception).
    ReportRenderer(const ReportDefinition& report, const ReportProjectManager& views,
                   const QHash<QString, QString>& params);
    ~ReportRenderer();

    // The page of the report, to set on the device before painting starts.
    QPageLayout PageLayout() const;

    // Paints the whole report from the first record of every data view; the painter is active on
    // the device and the device is on a fresh page. Returns the number of pages painted. Text that
    // does not fit, a band taller than a page and the page and item limits raise brenvik::Exception;
    // when the page count is printed, the whole document is laid out (until that count settles)
    // before the first page is painted.
    int Render(QPainter& painter, QPagedPaintDevice& device);

private:
    struct FieldBinding {
        ReportDataSource* source = nullptr;
        int index = -1;
        ReportFieldType type = ReportFieldType::String;
        QString format;
    };

    // One item of a band as it is printed for the current record: where (mm, relative to the band)
    // and, for text, its laid-out lines.
    struct PlacedItem {
        const ReportItem* item = nullptr;
        QRectF rect;
        double textTop = 0.0; // offset of the text within rect (vertical alignment)
        std::shared_ptr<QTextLayout> text;
    };
    struct BandLayout {
        double height = 0.0;
        std::vector<PlacedItem> items;
    };

    void Resolve();
    // A parameter item's text with its value put in, and what the values add over the report,
    // stay within the length a stored text may have.
    void CheckParameterTexts() const;
    void CheckMainDataView() const;
    ReportDataSource* SourceOf(const QString& viewName) const;
    const ReportBand* BandOf(ReportBandKind kind) const;
    int Run(bool paint);
    void StartPage();
    void FinishPage();
    void NewPage();
    void Place(const ReportBand& band, int record); // record: its number in the band's view, or 0
    // The lowest place at or above limit (mm from the band's top) that passes between the lines
    // of every text item of the band.
    double CutAt(const BandLayout& band, double limit) const;
    // Where a line of a placed text starts and ends (mm from the band's top), and the first of its
    // lines that ends below y (its line count when none does).
    double LineTop(const PlacedItem& placed, int line) const;
    double LineBottom(const PlacedItem& placed, int line) const;
    int FirstLineEndingBelow(const PlacedItem& placed, double y) const;
    BandLayout LayOut(const ReportBand& band);
    std::shared_ptr<QTextLayout> LayOutText(const ReportItem& item, double& height) const;
    ReportTextFit FitOf(const ReportItem& item) const;
    // Paints the band's part from `from` to `to` (mm from its top), the band's top put at `top`.
    void PaintBand(const BandLayout& band, double top, double from, double to);
    void PaintLines(const PlacedItem& placed, double left, double top, double from, double to);
    void PaintItem(const PlacedItem& placed, double left, double top);
    QString TextOf(const ReportItem& item) const;
    // The text with {page} and {pages} replaced.
    QString WithPageNumbers(const QString& text) const;
    // Whether a right edge (mm from the left margin) lies past the paper's.
    bool PastThePaper(double right) const;
    QString Describe(const ReportItem& item) const;
    double BodyBottom() const;
    QRectF ToDevice(const QRectF& mm) const;
    double ToDevice(double mm) const;
    QPointF ToDevice(const QPointF& mm) const;

    const ReportDefinition& m_report;
    const ReportProjectManager& m_views;
    const QHash<QString, QString>& m_params;
    std::unordered_map<const ReportItem*, FieldBinding> m_fields;
    std::unordered_map<const ReportBand*, ReportDataSource*> m_detailSources;
    std::vector<ReportDataSource*> m_sources; // every source read, each once
    bool m_printsPageCount = false;

    // State of one Render call.
    QPainter* m_painter = nullptr;
    QPagedPaintDevice* m_device = nullptr;
    bool m_paint = false;
    double m_dotsPerMm = 1.0;
    double m_y = 0.0;
    double m_bodyTop = 0.0; // where the page's body starts, below its header
    int m_pages = 0;
    int m_pageCount = 0; // of the document, once known
    int m_painted = 0;
    BandLayout m_footer;
};

} // namespace brenvik
