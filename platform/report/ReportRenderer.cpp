#include "platform/report/ReportRenderer.h"

#include "platform/core/Exception.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportProjectManager.h"
#include "platform/report/ReportValueFormatter.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace brenvik {

ReportRenderer::ReportRenderer(const ReportDefinition& report, const ReportProjectManager& views,
                               const QHash<QString, QString>& params)
    : m_report(report), m_views(views), m_params(params) {
    Resolve();
}

ReportDataSource* ReportRenderer::SourceOf(const QString& viewName) const {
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
    auto use = [this](ReportDataSource* s) {
        if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end())
            m_sources.push_back(s);
        return s;
    };
    for (const ReportBand& band : m_report.bands) {
        if (!band.dataView.isEmpty())
            m_detailSources[&band] = use(SourceOf(band.dataView));
        for (const ReportItem& item : band.items) {
            if (item.kind != ReportItemKind::Field)
                continue;
            FieldBinding binding;
            binding.source = use(SourceOf(item.dataView));
            const ReportFieldDef* field = m_views.FindDataView(item.dataView)->FindField(item.field);
            binding.index = binding.source->FieldIndex(item.field);
            if (!field || binding.index < 0)
                throw Exception(QStringLiteral("Report \"%1\": data view \"%2\" has no field \"%3\"")
                                    .arg(m_report.name, item.dataView, item.field));
            binding.type = field->type;
            binding.format = item.format.isEmpty() ? field->displayFormat : item.format;
            m_fields[&item] = binding;
        }
    }
}

QPageLayout ReportRenderer::PageLayout() const {
    return QPageLayout(QPageSize(m_report.pageSize, QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Millimeter);
}

const ReportBand* ReportRenderer::BandOf(ReportBandKind kind) const {
    for (const ReportBand& band : m_report.bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

int ReportRenderer::Render(QPainter& painter, QPagedPaintDevice& device) {
    m_painter = &painter;
    m_device = &device;
    m_dotsPerMm = device.logicalDpiY() / 25.4;
    m_pages = 0;
    for (ReportDataSource* source : m_sources)
        source->First();

    StartPage();
    for (const ReportBand& band : m_report.bands) {
        if (band.kind != ReportBandKind::Detail)
            continue;
        const auto detail = m_detailSources.find(&band);
        if (detail == m_detailSources.end()) {
            Place(band);
            continue;
        }
        ReportDataSource* source = detail->second;
        for (source->First(); !source->Eof(); source->Next())
            Place(band);
    }
    if (const ReportBand* summary = BandOf(ReportBandKind::Summary))
        Place(*summary);
    FinishPage();
    return m_pages;
}

void ReportRenderer::StartPage() {
    if (++m_pages > kMaxPages)
        throw Exception(
            QStringLiteral("Report \"%1\": more than %2 pages").arg(m_report.name).arg(kMaxPages));
    m_y = m_report.margins.top();
    if (const ReportBand* header = BandOf(ReportBandKind::PageHeader)) {
        PaintBand(*header, m_y);
        m_y += header->height;
    }
}

void ReportRenderer::FinishPage() {
    if (const ReportBand* footer = BandOf(ReportBandKind::PageFooter))
        PaintBand(*footer, m_report.pageSize.height() - m_report.margins.bottom() - footer->height);
}

void ReportRenderer::Place(const ReportBand& band) {
    const ReportBand* footer = BandOf(ReportBandKind::PageFooter);
    const double bottom =
        m_report.pageSize.height() - m_report.margins.bottom() - (footer ? footer->height : 0.0);
    if (m_y + band.height > bottom + 1e-9) {
        FinishPage();
        m_device->newPage();
        StartPage();
    }
    PaintBand(band, m_y);
    m_y += band.height;
}

void ReportRenderer::PaintBand(const ReportBand& band, double top) {
    for (const ReportItem& item : band.items)
        PaintItem(item, m_report.margins.left(), top);
}

QString ReportRenderer::TextOf(const ReportItem& item) const {
    switch (item.kind) {
    case ReportItemKind::Text:
        return item.text;
    case ReportItemKind::Parameter:
        return m_params.value(item.parameter.toUpper());
    case ReportItemKind::Field: {
        const FieldBinding& b = m_fields.at(&item);
        if (b.source->Eof())
            return QString();
        return b.format.isEmpty() ? b.source->Text(b.index)
                                  : ReportValueFormatter::Format(b.source->Value(b.index), b.type, b.format);
    }
    default:
        return QString();
    }
}

double ReportRenderer::ToDevice(double mm) const {
    return mm * m_dotsPerMm;
}

QRectF ReportRenderer::ToDevice(const QRectF& mm) const {
    return QRectF(ToDevice(mm.x()), ToDevice(mm.y()), ToDevice(mm.width()), ToDevice(mm.height()));
}

void ReportRenderer::PaintItem(const ReportItem& item, double left, double top) {
    QPainter& p = *m_painter;
    p.save();
    const QPointF origin(left, top);
    switch (item.kind) {
    case ReportItemKind::Text:
    case ReportItemKind::Field:
    case ReportItemKind::Parameter: {
        QFont font(item.font.family);
        font.setPointSizeF(item.font.size);
        font.setBold(item.font.bold);
        font.setItalic(item.font.italic);
        font.setUnderline(item.font.underline);
        p.setFont(font);
        p.setPen(item.color);
        int flags = item.wordWrap ? Qt::TextWordWrap : 0;
        flags |= item.hAlign == ReportHAlign::Left     ? Qt::AlignLeft
                 : item.hAlign == ReportHAlign::Center ? Qt::AlignHCenter
                                                       : Qt::AlignRight;
        flags |= item.vAlign == ReportVAlign::Top      ? Qt::AlignTop
                 : item.vAlign == ReportVAlign::Middle ? Qt::AlignVCenter
                                                       : Qt::AlignBottom;
        p.drawText(ToDevice(item.rect.translated(origin)), flags, TextOf(item));
        break;
    }
    case ReportItemKind::Line:
        if (item.penWidth > 0) {
            p.setPen(QPen(item.color, ToDevice(item.penWidth)));
            const QLineF line = item.line.translated(origin);
            p.drawLine(
                QLineF(ToDevice(line.x1()), ToDevice(line.y1()), ToDevice(line.x2()), ToDevice(line.y2())));
        }
        break;
    case ReportItemKind::Box:
        p.setPen(item.penWidth > 0 ? QPen(item.color, ToDevice(item.penWidth)) : QPen(Qt::NoPen));
        p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
        p.drawRect(ToDevice(item.rect.translated(origin)));
        break;
    case ReportItemKind::Image: {
        QRectF target = ToDevice(item.rect.translated(origin));
        if (item.keepAspect) {
            const QSizeF fitted = QSizeF(item.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
            target = QRectF(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        }
        p.drawImage(target, item.image);
        break;
    }
    }
    p.restore();
}

} // namespace brenvik
