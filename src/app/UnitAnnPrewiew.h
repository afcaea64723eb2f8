#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QTextEdit;

// The administrators' announcement: formatted text on the background colour stored with it.
class TFormAnnPrewiew : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAnnPrewiew(QWidget* parent = nullptr);

    // FormShow, then the modal run.
    int showModal();
    // Fills the window from the stored announcement.
    void FormShow();

    QTextEdit* RichEdit1;
    QFrame* Panel1;
    QPushButton* BitBtn1;
};

// A colour in the desktop's encoding: red in the lowest byte, then green, then blue.
QColor colorFromCanvas(qint64 value);
