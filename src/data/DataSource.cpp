/*
 * Presents a Query's rows as a Qt table without keeping a copy: views read counts, headers and
 * cells from the query on demand. The query's signals drive the refresh, a full reset on opening
 * or closing and a single-cell update on a changed value. Typed text takes two steps, parseTyped
 * to turn it into a value of the cell's kind and writeTyped to store it. setData goes straight to
 * writeTyped, so it does no parsing of its own.
 */
#include "data/DataSource.h"

#include "data/NumberFormat.h"
#include "data/Query.h"

DataSource::DataSource(Query* query, QObject* parent) : QAbstractTableModel(parent), query_(query) {
    setObjectName(QStringLiteral("Source") + query->name());
    connect(query, &Query::opened, this, &DataSource::reset);
    connect(query, &Query::closed, this, &DataSource::reset);
    connect(query, &Query::valueChanged, this, &DataSource::onValueChanged);
}

// No rows change between the two calls, since they live in the query; the pair makes views drop
// their old indexes and ask for the counts again.
void DataSource::reset() {
    beginResetModel();
    endResetModel();
}

void DataSource::onValueChanged(int row, int column) {
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i);
}

int DataSource::column(const QString& fieldName) const { return query_->fieldIndex(fieldName); }

int DataSource::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() || !query_->active() ? 0 : query_->recordCount();
}

int DataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !query_->active() ? 0 : query_->fieldNames().size();
}

QVariant DataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return query_->value(index.row(), index.column());
    return {};
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
        section < query_->fieldNames().size())
        return query_->fieldNames().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    return writeTyped(index.row(), index.column(), value);
}

bool DataSource::parseTyped(int row, int column, const QString& text, double maximum,
                            QVariant* value, QString* error) const {
    // The kind of the value stored in the cell (a NULL number is still a number).
    const bool stored = row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
    // A position outside the list, such as row -1, has no stored value to judge by, so its text is
    // parsed as a Float.
    const NumberFormat::Kind kind =
        stored ? NumberFormat::kindOf(query_->value(row, column)) : NumberFormat::Kind::Float;
    if (kind == NumberFormat::Kind::Text) {
        *value = text;
        return true;
    }
    QString failure;
    // With `maximum` 0 the column's own limit applies; if that is 0 too, 0 is passed on, meaning
    // no limit.
    const double number = NumberFormat::parse(text, kind == NumberFormat::Kind::Integer, &failure,
                                              maximum > 0 ? maximum : this->maximum(column));
    if (!failure.isEmpty()) {
        if (error) *error = failure;
        return false;
    }
    *value = kind == NumberFormat::Kind::Integer ? QVariant(qint64(number)) : QVariant(number);
    return true;
}

double DataSource::maximum(int) const { return 0; }

bool DataSource::writeTyped(int row, int column, const QVariant& value) {
    if (!query_->isEditable(column)) return false;
    // An unchanged value counts as success without an update, but only in an editable column,
    // because that test comes first.
    if (writesNothing(query_->value(row, column), value, query_->writesEqualValues())) return true;
    return query_->updateValue(row, column, value) == WriteOutcome::Written;
}

Qt::ItemFlags DataSource::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return query_->isEditable(index.column()) ? flags | Qt::ItemIsEditable : flags;
}
