#pragma once

#include "platform/report/ReportProjectDefinition.h"

#include <QHash>
#include <QPageLayout>
#include <unordered_map>

class QPainter;
class QPagedPaintDevice;

namespace brenvik {

class ReportDataSource;
class ReportProjectManager;

// Paints one report of a project: the page header at the top of every page and the page footer at
// its foot; between them the detail bands in stored order (a band with a data view once per record
// of that view, one without once), then the summary. A band that does not fit on the rest of a page
// starts a new page.
class ReportRenderer {
public:
    static constexpr int kMaxPages = 10000;

    // Resolves every field of the report against the data views and their data sources, so that a
    // missing connection or field fails here, before anything is printed (brenvik::Exception).
    ReportRenderer(const ReportDefinition& report, const ReportProjectManager& views,
                   const QHash<QString, QString>& params);

    // The page of the report, to set on the device before painting starts.
    QPageLayout PageLayout() const;

    // Paints the whole report from the first record of every data view; the painter is active on
    // the device and the device is on a fresh page. Returns the number of pages painted.
    int Render(QPainter& painter, QPagedPaintDevice& device);

private:
    struct FieldBinding {
        ReportDataSource* source = nullptr;
        int index = -1;
        ReportFieldType type = ReportFieldType::String;
        QString format;
    };

    void Resolve();
    ReportDataSource* SourceOf(const QString& viewName) const;
    const ReportBand* BandOf(ReportBandKind kind) const;
    void StartPage();
    void FinishPage();
    void Place(const ReportBand& band);
    void PaintBand(const ReportBand& band, double top);
    void PaintItem(const ReportItem& item, double left, double top);
    QString TextOf(const ReportItem& item) const;
    QRectF ToDevice(const QRectF& mm) const;
    double ToDevice(double mm) const;

    const ReportDefinition& m_report;
    const ReportProjectManager& m_views;
    const QHash<QString, QString>& m_params;
    std::unordered_map<const ReportItem*, FieldBinding> m_fields;
    std::unordered_map<const ReportBand*, ReportDataSource*> m_detailSources;
    std::vector<ReportDataSource*> m_sources; // every source read, each once

    // State of one Render call.
    QPainter* m_painter = nullptr;
    QPagedPaintDevice* m_device = nullptr;
    double m_dotsPerMm = 1.0;
    double m_y = 0.0;
    int m_pages = 0;
};

} // namespace brenvik
