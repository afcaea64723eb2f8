#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QTextEdit;

// The administrators' announcement: formatted text on the background colour stored with it.
class TFormAnnPrewiew : public QDialog {
    Q_OBJECT
  public:
    // The most characters shown, so that laying the text out never keeps sign-in waiting; a
    // longer announcement is cut there, below it a line that says so (kShortenedNotice).
    static constexpr qsizetype kShownCharacters = 20000;

    explicit TFormAnnPrewiew(QWidget* parent = nullptr);

    // FormShow, then the modal run.
    int showModal();
    // Fills the window from the stored announcement.
    void FormShow();

    QTextEdit* RichEdit1;  // the announcement's text
    QFrame* Panel1;        // the strip under it, with the button
    QPushButton* BitBtn1;  // "OK": closes the announcement
};

// The last line of a shortened announcement; %1 is kShownCharacters.
extern const QString kShortenedNotice;

// A colour in the desktop's encoding: red in the lowest byte, then green, then blue.
QColor colorFromCanvas(qint64 value);
