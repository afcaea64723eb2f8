#pragma once

#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The network dialog: which of the two connection profiles to work with.
class TFormNetSelect : public QDialog {
    Q_OBJECT
  public:
    explicit TFormNetSelect(QWidget* parent = nullptr);
    ~TFormNetSelect() override;

    // The position of the selected radio item: the profile number (0 Internet, 1 intranet).
    int itemIndex() const;
    void setItemIndex(int index);

    // The whole network choice: runs the dialog modally and, on OK, runs `beforeChange` and
    // reconnects with the chosen profile. A false answer of the data module is reported here; a
    // driver error goes on to the caller. It takes the callback besides the parent because the
    // menu's choice closes the child windows first and the sign-in's choice closes none
    // (nullptr).
    static void run(QWidget* parent, const std::function<void()>& beforeChange);

    QGroupBox* RadioGroup1;          // "Сеть:"
    QRadioButton* RadioGroup1Item0;  // "Интернет"
    QRadioButton* RadioGroup1Item1;  // "Интрасеть "Талвир""
    QPushButton* BitBtn1;            // "OK"
    QPushButton* BitBtn2;            // "Отмена"

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QButtonGroup* items_;
};

// The dialog made last, while it exists.
extern TFormNetSelect* FormNetSelect;
