#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The result dialog: the participant code of one work and its score as text.
class TFormCreateRatingFinalEdit : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCreateRatingFinalEdit(QWidget* parent = nullptr);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the result box focused, its text selected.
    void FormShow();

    QLabel* LabelEdu;       // a line above the code, always empty
    QLabel* LabelFIO;       // the work's participant code
    QLabel* Label2;         // "Результат:"
    QLineEdit* EditResult;  // the score
    QPushButton* BitBtn1;   // "Применить"
    QPushButton* BitBtn2;   // "Отмена"
};
