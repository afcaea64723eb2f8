#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QMdiArea;
class QPushButton;
class QScrollArea;
class QToolButton;

// The expert's subject areas: one check box per school subject; the checked ones, saved for the
// active period, decide which olympiads the score sheet offers.
class TFormSubjectExp : public QWidget {
    Q_OBJECT
  public:
    explicit TFormSubjectExp(QWidget* parent = nullptr);
    ~TFormSubjectExp() override;

    // The menu command "Предметная область": a new window in `area` each time (openMdiChild),
    // shown, then filled with the subjects and the expert's choice.
    static TFormSubjectExp* open(QMdiArea* area);

    // Opening: the boxes made and the expert's choice checked.
    void FormCreate();
    // Closing: the boxes taken away.
    void FormClose();
    // One box per subject.
    void CreateCheckSubj();
    // The stored choice of the expert checked.
    void CheckSubjExp();
    void SpeedButton7Click();  // "Выделить все"
    void SpeedButton8Click();  // "Снять выделение"
    void BitBtn2Click();       // "Сохранить"

    // The subject check boxes of this window inside `box`, in the order they were made.
    QList<QCheckBox*> subjectBoxes(QScrollArea* box) const;
    void removeCheck(QScrollArea* box);
    void selectCheck(QScrollArea* box, bool checked);
    bool choiceCheck(QScrollArea* box) const;
    // The ids of the checked subjects of `box`, as createSQL lists them.
    QList<int> checkedSubjects(QScrollArea* box) const;
    // The insert of the checked subjects of `box` for the current user and the active period.
    QString createSQL(QScrollArea* box) const;
    // True when an olympiad period is active: the saved rows are tied to it.
    static bool activePeriodExists();

    QFrame* Panel10;            // the strip above the boxes
    QLabel* Label6;             // "Предметные области:"
    QToolButton* SpeedButton7;  // "Выделить все"
    QToolButton* SpeedButton8;  // "Снять выделение"
    QScrollArea* ScrollBox3;    // the subjects' boxes
    QPushButton* BitBtn1;       // "Закрыть"
    QPushButton* BitBtn2;       // "Сохранить"

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The window made last, while it exists.
extern TFormSubjectExp* FormSubjectExp;
