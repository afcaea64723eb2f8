#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: the program's picture, its version, the title, the installation's region, owner
// and place of release. Every box stays alive until the program ends; closing it only hides it.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Opens the maker's site; the box stays open.
    void Label3Click();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* Version;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Comments;
    QPushButton* OKButton;
};

// The box shown last.
extern TAboutBox* AboutBox;

// The menu's about command: a new box, kept until the program ends (it belongs to `owner`, the
// main window, which goes last), shown modally.
void showAboutBox(QWidget* owner);
