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

    void FormShow();

    QLabel* LabelEdu;
    QLabel* LabelFIO;
    QLabel* Label2;
    QLineEdit* EditResult;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};
