#pragma once

#include <QAbstractTableModel>

class Query;

// A table model over a Query, for grids and lookup boxes. It follows the query's opening, closing
// and changed values, so every view bound to one query shows the same list. Editing a cell writes
// the value through the query's update options.
class DataSource : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit DataSource(Query* query, QObject* parent = nullptr);

    Query* dataSet() const { return query_; }
    // The column of a field name, or -1 (letter case does not matter, as for Query::fieldByName).
    int column(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void reset();
    void onValueChanged(int row, int column);

    Query* query_;
};
