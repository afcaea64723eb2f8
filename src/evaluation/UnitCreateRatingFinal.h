#pragma once

#include <QColor>
#include <QSet>
#include <QVector>
#include <QWidget>

#include "data/Query.h"
#include "evaluation/ScoreListStatement.h"
#include "evaluation/TaskMarks.h"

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

    // The menu command "Выставление баллов, формирование протокола": a new score sheet in `area`
    // each time (openMdiChild), shown, then prepared.
    static TFormCreateRatingFinal* open(QMdiArea* area);

    // Opening: the expert's olympiads, the first one chosen.
    void FormCreate();
    // Closing: the lists put away.
    void FormClose();

    // The groups of the chosen olympiad, the last one chosen.
    void readGroup();
    // The boxes set as the chosen group prescribes, then the list read; false when the group
    // has no row.
    bool initGroup();
    // Whether any box of "Класс обучения:" is checked.
    bool checkClass();
    // The checked classes as the statement's list.
    QString classGroup();
    // The list's filter as the boxes choose it.
    ScoreListFilter listFilter() const;
    // The list of works read again for the boxes (the message "Не выбран класс обучения"
    // without a class).
    void readData();
    // Whether marking of the chosen olympiad is open.
    bool permissionEdit();
    // Editing on or off as marking is open, with the message when it is closed.
    void EditNoEdit();

    // The task kit of the chosen group (empty: none, the sheet takes a total per work).
    const QList<KitTask>& kit() const { return kit_; }
    // The text of a mark not written because another expert stored one meanwhile.
    static QString markChangedText(const QString& code, int task, const QVariant& stored);

    // The key values of the two lookup boxes.
    int selectedOlympiad() const;
    int selectedGroup() const;

    // Event handlers.
    // An olympiad chosen in "Доступные общеобразовательные мероприятия (олимпиады):", by the
    // mouse or the keyboard.
    void DBLookupComboBox1CloseUp();
    void DBLookupComboBox1KeyUp();
    // A group chosen in "Регламентированные группы:", by the mouse or the keyboard.
    void DBLookupListGroupCloseUp();
    void DBLookupListGroupKeyUp();
    // Any class box of "Класс обучения:".
    void CheckBox1Click();
    // "Гендерный признак:".
    void RadioGroupGenderClick();
    // "Наличие ограниченных возможностей здоровья:".
    void RadioGroupOVZClick();
    // "Отображать только не проверенные работы (с нулевыми результатами)".
    void CheckWorkClick();
    // "Редактировать баллы": "В отдельном окне" or "В таблице".
    void RadioGroup1Click();
    // A row's colour in the list: silver once the work has a result.
    QColor DBGrid1DrawColumnCell(int row) const;
    // What the grey and the italics of a row show, said in words for screen readers: «Работа
    // проверена», and who changed it when someone else did.
    QString rowDescription(int row) const;
    // A column title of the list: sorts by it.
    void DBGrid1TitleClick(const QString& fieldName);
    // A double click on a work: "Редактировать" while scores are edited in a separate window.
    void DBGrid1DblClick();
    // "Закрыть".
    void BitBtn1Click();
    // "Редактировать": the result dialog for the current work.
    void BitBtn3Click();
    // "Экспорт": the protocol as a workbook.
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

    QLabel* label1;  // "Доступные общеобразовательные мероприятия (олимпиады):"
    DBLookupComboBox* DBLookupComboBox1;  // the olympiad
    QLabel* Label2;                       // "Регламентированные группы:"
    DBLookupComboBox* DBLookupListGroup;  // the group
    QGroupBox* GroupBoxClass;             // "Класс обучения:"
    // The boxes "1" to "11" of "Класс обучения:".
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
        *CheckBox8, *CheckBox9, *CheckBox10, *CheckBox11;
    // The class box of class n (1 to 11).
    QCheckBox* classBox(int n) const { return classBoxes_[n - 1]; }
    RadioGroup* RadioGroupGender;  // "Гендерный признак:" ("ВСЕ", "Ж", "М")
    RadioGroup* RadioGroupOVZ;  // "Наличие ограниченных возможностей здоровья:"
    QCheckBox* CheckWork;  // "Отображать только не проверенные работы ..."
    DBGrid* DBGrid1;  // "Код работы участника", "Класс", "Результат"
    QWidget* Panel1;             // the strip under the list
    RadioGroup* RadioGroup1;     // "Редактировать баллы"
    QPushButton* BitBtn1;        // "Закрыть"
    QPushButton* BitBtn3;        // "Редактировать"
    QPushButton* BitBtn4;        // "Экспорт"
    QPushButton* BitBtnHistory;  // "История"
    QAction* NHistory;           // the grid's context item "История оценки…"
    QLabel* LabelChecked;        // the counter of marked works
    QLabel* LabelJury;  // the works of the whole olympiad in the district, marked by the jury
    QProgressBar* ProgressBar1;  // the export's progress
    QLabel* Lb;                  // the export's status text over the progress bar

    // Others' scores as they come: the list follows the server by itself.
    LiveRefresh* live() const { return live_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void makeLists();
    // The grid's columns: code, class and result, or with a kit a column per task and the total
    // read-only.
    void setGridColumns();
    // A mark the server did not take.
    void markRejected(int row, int task, const MarkWrite::Result& result);
    // The result dialog with a kit: a box per task.
    void editMarks();
    // After the result dialog's write: the list read again, the edited work current (the first
    // row when the list no longer shows it).
    void showEdited(const QString& code);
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
    KitSource* kitSource_ = nullptr;
    QList<KitTask> kit_;
    bool editAllowed_ = true;
    // The server keeps each score's history (guarded mode): a recorded 0 is a checked work.
    bool history_ = false;
    QVector<bool> marked_;  // per row of the list: isMarked
    int markedCount_ = 0;
    LiveRefresh* live_ = nullptr;
};

// The score sheet opened last, until it closes.
extern TFormCreateRatingFinal* FormCreateRatingFinal;
