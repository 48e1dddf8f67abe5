/*
 * A vertical header for the grid that draws a triangle in the section of the current row.
 * setSelectionModel ties the header's repaint to each change of the current row.
 */
#include "agent/ui/RecordIndicator.h"

#include <QPainter>
#include <QPolygon>

namespace brenvik::ui {

RecordIndicator::RecordIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setFixedWidth(12);
    setSectionsClickable(true);
    setHighlightSections(true);
}

void RecordIndicator::setSelectionModel(QItemSelectionModel* selectionModel) {
    // The old selection model is disconnected, so it no longer triggers repaints here.
    if (QItemSelectionModel* previous = this->selectionModel())
        disconnect(previous, &QItemSelectionModel::currentRowChanged, this, nullptr);
    QHeaderView::setSelectionModel(selectionModel);
    if (selectionModel)
        connect(selectionModel, &QItemSelectionModel::currentRowChanged, viewport(),
                qOverload<>(&QWidget::update));
}

void RecordIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!selectionModel() || selectionModel()->currentIndex().row() != logicalIndex)
        return;
    // A small triangle pointing at the row.
    const int height = std::min(rect.height() - 4, 8);
    const int half = height / 2;
    const QPoint centre = rect.center();
    const QPolygon mark{QPoint(centre.x() - half / 2 - 1, centre.y() - half),
                        QPoint(centre.x() - half / 2 - 1, centre.y() + half),
                        QPoint(centre.x() + half / 2 + 1, centre.y())};
    painter->save();
    painter->setClipRect(rect); // the section's painting leaves a clip of its own behind
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Filled in the text colour, with no outline.
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(mark);
    painter->restore();
}

} // namespace brenvik::ui
