#pragma once

#include "agent/ui/GridColumnLayout.h"

#include <QAbstractTableModel>
#include <QList>

namespace brenvik {
class ClientDataSet;
class Field;
} // namespace brenvik

namespace brenvik::ui {

// The print queue as a table: one row per record of the client data set, one column per entry of
// the grid's column layout whose field exists, then every other visible field (new fields show
// even when the stored layout does not list them).
class QueueTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueueTableModel(ClientDataSet& dataSet, QObject* parent = nullptr);

    // The stored layout: column order, titles and widths in characters.
    void SetLayout(const QList<GridColumn>& layout);
    // The columns as they show now; width in characters as the view last reported it.
    QList<GridColumn> Columns() const { return m_columns; }
    // A width that the user set: from now on the layout is the columns as they show.
    void SetColumnWidth(int column, int widthInChars);
    int ColumnWidth(int column) const { return m_columns.value(column).Width; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuildColumns();
    Field* fieldOf(int column) const;

    ClientDataSet& m_dataSet;
    QList<GridColumn> m_layout;
    QList<GridColumn> m_columns;
    int m_resetDepth = 0;
};

} // namespace brenvik::ui
