/*
 * Presents a ClientDataSet as a flat Qt table. Rows are read straight from the data set by row
 * number. Columns are rebuilt from the stored layout, followed by the remaining visible fields,
 * whenever the data set resets its records or fields or a layout is set. The data set's notices
 * become model resets or row removals.
 */
#include "agent/ui/QueueTableModel.h"

#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

namespace brenvik::ui {

namespace {
// Width in characters of a column that the stored layout does not list.
int defaultWidth(const Field& field) {
    // Fields that are neither text nor date-time start at 10 characters.
    int byContent = 10;
    if (isTextType(field.DataType()))
        byContent = field.Size();
    else if (isDateTimeType(field.DataType())) // as wide as its longest text
        byContent =
            int(field.displayTextOf(Variant(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)))).size());
    // The label's length counts too, and the result is kept within 4 to 25 characters. A
    // 40-character text field becomes 25. A number field labelled "Id" gets max(10, 2) = 10.
    return std::clamp(std::max<int>(byContent, field.DisplayLabel().size()), 4, 25);
}
} // namespace

QueueTableModel::QueueTableModel(ClientDataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    // The data set nests its notices (records and fields change together): one reset covers them.
    auto begin = [this] {
        // Only the outermost notice starts a reset. Records and fields reset together raise the
        // depth to 2 but begin a single reset.
        if (m_resetDepth++ == 0)
            beginResetModel();
    };
    auto end = [this] {
        // Columns are rebuilt only when the last nested notice ends, so they are built against the
        // final fields.
        if (--m_resetDepth == 0) {
            rebuildColumns();
            endResetModel();
        }
    };
    connect(&m_dataSet, &ClientDataSet::recordsAboutToBeReset, this, begin);
    connect(&m_dataSet, &ClientDataSet::recordsReset, this, end);
    connect(&m_dataSet, &ClientDataSet::fieldsAboutToChange, this, begin);
    connect(&m_dataSet, &ClientDataSet::fieldsChanged, this, end);
    // A deletion removes one row without a reset, and the columns stay as they are.
    connect(&m_dataSet, &ClientDataSet::recordAboutToBeDeleted, this,
            [this](int record) { beginRemoveRows({}, record, record); });
    connect(&m_dataSet, &ClientDataSet::recordDeleted, this, [this] { endRemoveRows(); });
    rebuildColumns();
}

void QueueTableModel::SetLayout(const QList<GridColumn>& layout) {
    beginResetModel();
    m_layout = layout;
    rebuildColumns();
    endResetModel();
}

void QueueTableModel::rebuildColumns() {
    m_columns.clear();
    // An inactive data set gives no columns, and rowCount gives no rows.
    if (!m_dataSet.Active())
        return;
    for (const GridColumn& stored : m_layout) {
        // A layout entry naming a field already taken (case-insensitively) is dropped. Entries
        // whose field no longer exists are skipped. An empty title falls back to the field's
        // label.
        const bool listedTwice = std::any_of(m_columns.begin(), m_columns.end(), [&](const GridColumn& c) {
            return c.FieldName.compare(stored.FieldName, Qt::CaseInsensitive) == 0;
        });
        if (Field* field = m_dataSet.FindField(stored.FieldName); field && !listedTwice)
            m_columns << GridColumn{field->FieldName(), stored.Width,
                                    stored.Title.isEmpty() ? field->DisplayLabel() : stored.Title};
    }
    // Fields not named in the layout follow in data set order with a default width. Visibility is
    // checked only in this pass, so a hidden field named in the layout still gets its column.
    for (int i = 0; i < m_dataSet.FieldCount(); ++i) {
        const Field& field = m_dataSet.Fields(i);
        const bool listed = std::any_of(m_columns.begin(), m_columns.end(), [&](const GridColumn& c) {
            return c.FieldName.compare(field.FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (field.Visible() && !listed)
            m_columns << GridColumn{field.FieldName(), defaultWidth(field), field.DisplayLabel()};
    }
}

void QueueTableModel::SetColumnWidth(int column, int widthInChars) {
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].Width = widthInChars;
    // The layout as it is saved now is what every later refresh shows.
    m_layout = m_columns;
}

Field* QueueTableModel::fieldOf(int column) const {
    // The field is found again by name on each call. Out-of-range columns and an inactive data set
    // give nullptr.
    if (column < 0 || column >= m_columns.size() || !m_dataSet.Active())
        return nullptr;
    return m_dataSet.FindField(m_columns[column].FieldName);
}

int QueueTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for children, and a flat table has none.
    return parent.isValid() || !m_dataSet.Active() ? 0 : m_dataSet.RecordCount();
}

int QueueTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant QueueTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Field* field = fieldOf(index.column());
    if (!field)
        return {};
    // The field formats the raw value that sits at this row and the field's own column.
    if (role == Qt::DisplayRole)
        return field->displayTextOf(m_dataSet.valueAt(index.row(), field->column()));
    // Numeric fields are right-aligned and all others left-aligned, each centred vertically.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(isNumericType(field->DataType()) ? Qt::AlignRight | Qt::AlignVCenter
                                                                    : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant QueueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString(); // the record indicator shows no numbers
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_columns[section].Title;
}

} // namespace brenvik::ui
