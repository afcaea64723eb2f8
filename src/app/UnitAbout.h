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
    ~TAboutBox() override;

    // The menu's about command: a new box, kept until the program ends (it belongs to `owner`,
    // the main window, which goes last), shown modally.
    static void run(QWidget* owner);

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

// The box made last, while it exists.
extern TAboutBox* AboutBox;
