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

    // The menu command "Предметная область": a new window in `area` each time, with the subjects
    // and the expert's choice, shown.
    static TFormSubjectExp* open(QMdiArea* area);

    void FormCreate();
    void FormClose();
    void CreateCheckSubj();
    void CheckSubjExp();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void BitBtn2Click();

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

    QFrame* Panel10;
    QLabel* Label6;
    QToolButton* SpeedButton7;
    QToolButton* SpeedButton8;
    QScrollArea* ScrollBox3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The window made last, while it exists.
extern TFormSubjectExp* FormSubjectExp;
