#include "dbcontrols/DBLookupComboBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "data/DataSource.h"
#include "data/Query.h"

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, qOverload<int>(&QComboBox::activated), this, &DBLookupComboBox::chosen);
}

void DBLookupComboBox::setListSource(DataSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    setModel(source);
    if (source)
        connect(source, &QAbstractItemModel::modelReset, this, &DBLookupComboBox::sourceReset);
    sourceReset();
}

DataSource* DBLookupComboBox::listSource() const { return source_; }

void DBLookupComboBox::setKeyField(const QString& fieldName) {
    keyField_ = fieldName;
    showKey();
}

void DBLookupComboBox::setListField(const QString& fieldName) {
    listField_ = fieldName;
    sourceReset();
}

int DBLookupComboBox::keyColumn() const { return source_ ? source_->column(keyField_) : -1; }

int DBLookupComboBox::rowOfKey(const QVariant& key) const {
    const int column = keyColumn();
    if (column < 0 || key.isNull()) return -1;
    const Query* query = source_->dataSet();
    for (int row = 0; row < query->recordCount(); ++row) {
        const QVariant value = query->value(row, column);
        if (value == key || (!value.isNull() && value.toString() == key.toString())) return row;
    }
    return -1;
}

void DBLookupComboBox::showKey() {
    const QSignalBlocker blocker(this);
    setCurrentIndex(rowOfKey(key_));
}

void DBLookupComboBox::sourceReset() {
    // The list was reopened (or closed): show the field again, and the row of the key if it is
    // still there. The query's cursor is left where the query put it.
    if (source_) {
        const QSignalBlocker blocker(this);
        setModelColumn(qMax(0, source_->column(listField_)));
    }
    showKey();
}

void DBLookupComboBox::setKeyValue(const QVariant& key) {
    key_ = key;
    const int row = rowOfKey(key);
    showKey();
    if (row >= 0) source_->dataSet()->setRecNo(row + 1);
}

void DBLookupComboBox::chosen(int row) {
    const int column = keyColumn();
    if (row < 0 || column < 0 || row >= source_->dataSet()->recordCount()) return;
    setKeyValue(source_->dataSet()->value(row, column));
}

void DBLookupComboBox::showPopup() {
    pressed_.clear();  // the open list takes the keys from here on
    QComboBox::showPopup();
    // The list's container exists from the first showing on; its hiding is the close-up, however
    // the list was closed (a choice, Escape, a click elsewhere).
    QWidget* container = view()->window();
    if (container != popup_) {
        popup_ = container;
        popup_->installEventFilter(this);
    }
}

bool DBLookupComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup_ && event->type() == QEvent::Hide)
        // The toolkit hides the list before it takes over a clicked row: signal once it has.
        QMetaObject::invokeMethod(this, &DBLookupComboBox::closeUp, Qt::QueuedConnection);
    return QComboBox::eventFilter(watched, event);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && !pressed_.contains(event->key())) pressed_ << event->key();
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::keyReleaseEvent(QKeyEvent* event) {
    QComboBox::keyReleaseEvent(event);
    if (event->isAutoRepeat() || !pressed_.removeOne(event->key())) return;
    Q_EMIT keyUp(event->key(), event->modifiers());
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event) {
    // A key held while the focus leaves (to the open list, a message) is released elsewhere.
    pressed_.clear();
    QComboBox::focusOutEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }
