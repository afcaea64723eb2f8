#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

class DataSource;

// A lookup combo box over a DataSource: the list shows one field of the source's query (the list
// field) and the box's value is another field of the chosen row (the key field). The box holds
// only the key value; the rows are the query's, so every box bound to one query shows the same
// list.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setListSource(DataSource* source);
    DataSource* listSource() const;
    void setKeyField(const QString& fieldName);
    const QString& keyField() const { return keyField_; }
    void setListField(const QString& fieldName);
    const QString& listField() const { return listField_; }

    // The key of the chosen row. Setting it shows the row of that key (nothing when the list has
    // none) and makes that row the query's current row; the user's choice does the same.
    QVariant keyValue() const { return key_; }
    void setKeyValue(const QVariant& key);

  Q_SIGNALS:
    // The drop-down list has closed, whether or not the choice changed. It comes after the choice
    // has been taken over, once control is back in the event loop.
    void closeUp();
    // A key was pressed and released in the box. The release of a key pressed elsewhere (the
    // Enter that closed a message, the Tab that brought the focus here, the Enter that chose in
    // the open list) is not the box's key.
    void keyUp(int key, Qt::KeyboardModifiers modifiers);

  public:
    void showPopup() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The wheel does not choose: every choice comes with a close-up or a key release.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sourceReset();
    void chosen(int row);
    int rowOfKey(const QVariant& key) const;
    int keyColumn() const;
    void showKey();

    QPointer<DataSource> source_;
    QString keyField_;
    QString listField_;
    QVariant key_;
    QWidget* popup_ = nullptr;
    QList<int> pressed_;  // keys pressed in the box and not yet released
};
