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

    // The menu command "О программе": a new box, shown modally. It is not freed when it closes:
    // each box stays, hidden, until the program ends, and `AboutBox` keeps pointing at the last
    // one. It belongs to `owner`, the main window, which goes last; a box is a few labels, made
    // only when the expert asks, so keeping them costs nothing that grows unseen.
    static void run(QWidget* owner);

    // The owner line: opens the maker's site; the box stays open.
    void Label3Click();

    QFrame* Panel1;       // the framed area of the texts
    QLabel* ProgramIcon;  // the program's picture
    QLabel* Version;      // "Версия" and the version
    QLabel* Label2;  // "Экспертная оценка результатов ..." and the region
    QLabel* Label1;  // "Рабочее место эксперта муниципального этапа ВСОШ"
    QLabel* Label3;         // the owner line, a link to the maker's site
    QLabel* Comments;       // the place of release
    QPushButton* OKButton;  // "Закрыть"
};

// The box made last, while it exists.
extern TAboutBox* AboutBox;
