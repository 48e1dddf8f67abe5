#pragma once

#include <QHeaderView>

namespace brenvik::ui {

// The grid's record indicator: a narrow column without row numbers whose mark points at the
// current row.
class RecordIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit RecordIndicator(QWidget* parent = nullptr);

    void setSelectionModel(QItemSelectionModel* selectionModel) override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace brenvik::ui
