#pragma once

#include <QColor>
#include <QSet>
#include <QVector>
#include <QWidget>

#include "data/Query.h"
#include "evaluation/ScoreListStatement.h"

class DataSource;
class LiveRefresh;
class DBGrid;
class DBLookupComboBox;
class Query;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QWidget;
class RadioGroup;

// The score sheet: the works of one olympiad and regulated group of the expert's municipal area,
// shown by participant code, with their scores. The window lists, writes and exports through
// queries of its own (the data module's statements of the same names), so another score sheet
// never changes what this one shows.
class TFormCreateRatingFinal : public QWidget {
    Q_OBJECT
  public:
    explicit TFormCreateRatingFinal(QWidget* parent = nullptr);
    ~TFormCreateRatingFinal() override;

    // A new score sheet as a child window of `area`, prepared and shown.
    static TFormCreateRatingFinal* open(QMdiArea* area);

    void FormCreate();
    void FormClose();

    void readGroup();
    bool initGroup();
    bool checkClass();
    QString classGroup();
    // The list's filter as the boxes choose it.
    ScoreListFilter listFilter() const;
    void readData();
    bool permissionEdit();
    void EditNoEdit();

    // The key values of the two lookup boxes.
    int selectedOlympiad() const;
    int selectedGroup() const;

    // Event handlers.
    void DBLookupComboBox1CloseUp();
    void DBLookupComboBox1KeyUp();
    void DBLookupListGroupCloseUp();
    void DBLookupListGroupKeyUp();
    void CheckBox1Click();
    void RadioGroupGenderClick();
    void RadioGroupOVZClick();
    void CheckWorkClick();
    void RadioGroup1Click();
    QColor DBGrid1DrawColumnCell(int row) const;
    void DBGrid1TitleClick(const QString& fieldName);
    void DBGrid1DblClick();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    // «История» and the grid's «История оценки…»: the record of the current work's score.
    void BitBtnHistoryClick();

    // The text of the counter of marked works.
    static QString checkedText(int marked, int total);
    // What the expert is told when a score was not written because the stored one changed or
    // the work is gone (`code` the participant code, `stored` the score the database holds).
    static QString changedText(const QString& code, double stored);
    static QString deletedText(const QString& code);
    static QString closedText();

    // The window's lists.
    Query* GETeduExp;
    Query* GETgroup;
    Query* GETgroupInit;
    Query* GETpermissionR;
    Query* GETcreateRaitngFinal;
    DataSource* SourceGETeduExp;
    DataSource* SourceGETgroup;
    DataSource* SourceGETcreateRaitngFinal;

    QLabel* label1;
    DBLookupComboBox* DBLookupComboBox1;
    QLabel* Label2;
    DBLookupComboBox* DBLookupListGroup;
    QGroupBox* GroupBoxClass;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
        *CheckBox8, *CheckBox9, *CheckBox10, *CheckBox11;
    // The class box of class n (1 to 11).
    QCheckBox* classBox(int n) const { return classBoxes_[n - 1]; }
    RadioGroup* RadioGroupGender;
    RadioGroup* RadioGroupOVZ;
    QCheckBox* CheckWork;
    DBGrid* DBGrid1;
    QWidget* Panel1;
    RadioGroup* RadioGroup1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtnHistory;
    QAction* NHistory;
    QLabel* LabelChecked;
    QLabel* LabelJury;  // the works of the whole olympiad in the district, marked by the jury
    QProgressBar* ProgressBar1;
    QLabel* Lb;

    // Others' scores as they come: the list follows the server by itself.
    LiveRefresh* live() const { return live_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void makeLists();
    void buildChoices();
    void buildFilters();
    void buildGrid();
    void buildPanel();
    void layOut();
    void wire();

    void olympiadChosen();
    // Editing on (the grid takes scores) or off (the list stays readable, scrollable and
    // exportable).
    void setEditAllowed(bool allowed);
    // A checked write that found the score changed, the work deleted or marking closed.
    void scoreRejected(int row, int column, WriteOutcome outcome, const QVariant& stored);
    // Marking was closed under the expert: the sheet turns to viewing and says so.
    void markingClosed();
    // The counter of marked works: counted afresh when the list opens or closes, kept by the
    // written cell alone after a score write.
    void countChecked();
    void scoreWritten(int row, int column);
    void remark(int row);
    void showChecked();
    // Moves the list's cursor to the first row of this participant code (the first row if none).
    void locateCode(const QString& code);

    // Whether a row counts as checked: its result is not 0, or (with the server's history) its
    // score was ever recorded.
    bool isMarked(int row) const;

    QCheckBox* classBoxes_[11];
    bool editAllowed_ = true;
    // The server keeps each score's history (guarded mode): a recorded 0 is a checked work.
    bool history_ = false;
    QSet<int> recordedHere_;  // rows whose score this window wrote since the list opened
    QVector<bool> marked_;    // per row of the list: isMarked
    int markedCount_ = 0;
    LiveRefresh* live_ = nullptr;
};

// The score sheet opened last, until it closes.
extern TFormCreateRatingFinal* FormCreateRatingFinal;
