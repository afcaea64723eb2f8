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

    // What a text typed for the cell (`row`, `column`) stands for: the one parse of every way a
    // value is typed (a grid's cell, a dialog's box). A number in the regional format when the
    // cell holds a number (no larger than `maximum`, or than the column's own `maximum` when that
    // is 0), otherwise the text. False with the conversion error when the text is no value.
    bool parseTyped(int row, int column, const QString& text, double maximum, QVariant* value,
                    QString* error) const;
    // The largest number typed into a column (0: no limit).
    virtual double maximum(int column) const;
    // The one write of a typed value into `row`: nothing when it equals the stored one
    // (writesNothing), otherwise the query's checked write, after which the row shows what is
    // stored. True when the row holds the value.
    virtual bool writeTyped(int row, int column, const QVariant& value);

  private:
    void reset();
    void onValueChanged(int row, int column);

    Query* query_;
};
