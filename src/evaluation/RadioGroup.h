#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio buttons laid out in columns, with one item index. Setting the index
// from the program signals nothing; `clicked` comes only from the user's choice of another item.
class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& caption, const QStringList& items, int columns,
               QWidget* parent = nullptr);

    int count() const;
    QRadioButton* button(int index) const;
    // -1 when no item is chosen.
    int itemIndex() const;
    // A value outside the items chooses none: a stored value the items do not know must not
    // pass for one they do.
    void setItemIndex(int index);

  Q_SIGNALS:
    void clicked();

  private:
    QButtonGroup* group_;
    bool changed_ = false;  // an item was checked since the last user's click
};
