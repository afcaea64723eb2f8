#pragma once

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>

class DataSource;
class DBGridModel;
class DBGridDelegate;

// One column of a DBGrid: a field of the source's query, shown under a title.
struct DBGridColumn {
    QString fieldName;
    QString title;
    int width = -1;  // -1: the grid's default
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    bool readOnly = false;
    double maximum = 0;  // the largest number typed into the column; 0: no limit
    QString tip = {};    // the title's tooltip; empty: none
};

// A data grid over a DataSource. The columns are chosen by field name; titles are bold and
// centred. The grid's current row is the query's current row, both ways. A cell is editable only
// while editing is on, the grid is not read-only, the column is not read-only and the query lets
// the field be written. Numbers are shown and typed as NumberFormat gives them; a text that is not
// a number, or a number above its column's maximum, is refused with the conversion error and the
// cell stays in edit.
class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;

    void setColumns(const QList<DBGridColumn>& columns);
    // The columns as declared, hidden ones included.
    const QList<DBGridColumn>& columns() const;
    // The grid column of a shown field, or -1 (hidden fields are no columns of the grid).
    int columnOf(const QString& fieldName) const;

    // Whole-row selection (the current row is shown selected as a whole).
    void setRowSelect(bool on);
    bool rowSelect() const { return rowSelect_; }
    // In-place editing of cells.
    void setEditing(bool on);
    bool editing() const { return editing_; }
    void setReadOnly(bool on);
    bool readOnly() const { return readOnly_; }
    bool canEdit() const { return editing_ && !readOnly_; }
    // After Enter confirms a cell, the same column of the next row becomes current.
    void setEnterMovesDown(bool on) { enterMovesDown_ = on; }
    // Enter and Tab go to the next editable cell of the row and, after the row's last, to the
    // first editable cell of the next row (a row of several values typed in turn).
    void setEnterMovesAcross(bool on) { enterMovesAcross_ = on; }
    // The cell after `from` in that order; invalid after the last row.
    QModelIndex nextEditable(const QModelIndex& from) const;
    // The column the current cell stands in when the grid follows its query's row.
    void setCurrentField(const QString& fieldName);

    // The background of a data row, asked for every painted cell; an invalid colour keeps the
    // grid's own. It must be cheap: it runs for every cell on every paint.
    std::function<QColor(int row)> rowBackground;
    // Rows shown in italics, and the tooltip of a row (empty: none); as cheap as rowBackground.
    std::function<bool(int row)> rowItalic;
    std::function<QString(int row)> rowTip;
    // The accessible description of a row's cells: what its background and italics show, in
    // words (empty: none). Screen readers read it with the cell.
    std::function<QString(int row)> rowDescription;

    // Writes the cell being edited. True when nothing is in edit or the value was taken; false
    // when the text is refused (the conversion error has been shown and the cell stays in edit).
    // A failed write shows its error and the cell goes back to the stored value; that counts as
    // done.
    bool commitEdit();
    // Ends the edit in any case: a value is written as by commitEdit, a refused text is shown with
    // its error and given up. For the moments when the list is about to be rebuilt.
    void endEdit();
    bool isEditing() const;
    // Runs `step` once the commit of the cell in edit has returned (its write done, its editor
    // given up), or at once when no write of the grid is under way. A window's answer to what a
    // write found (marking closed turns the sheet to viewing) goes here, so that it never ends the
    // edit from inside that edit's own commit.
    void afterCommit(std::function<void()> step);
    // The row of the cell in edit, or -1.
    int editRow() const { return isEditing() && editIndex_.isValid() ? editIndex_.row() : -1; }

  Q_SIGNALS:
    void titleClick(const QString& fieldName);
    void dblClick();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    // The cell editor, told what it needs of the grid and nothing more.
    DBGridDelegate* newDelegate();
    // The delegate opened `editor` on the cell `index`: the edit under way.
    void editorOpened(QWidget* editor, const QModelIndex& index);
    void applyColumns();
    void followQuery(int row);
    void sectionClicked(int section);
    // The value of the editor's text for its field (the source's parseTyped), or false with the
    // conversion error.
    bool convert(QWidget* editor, QVariant* value, QString* error);
    // What one confirm of the cell in edit came to.
    enum class Confirm { NoValue, Written, NotWritten };
    // Parses the editor's text once and writes the value through the delegate. A text that is no
    // value is refused with its error and the cell stays in edit.
    Confirm confirm(QWidget* editor);
    void enterPressed(QWidget* editor);
    void keepEditing(QWidget* editor);
    void runAfterCommit();

    // The edit cycle. The view opens an editor (the delegate's createEditor records it in
    // `editor_` and its cell in `editIndex_`); every way out of it runs through commitData, then
    // closeEditor:
    //   Enter          enterPressed: confirm, close, then one row down when the value was written.
    //   Tab, a click   the view's own commitData/closeEditor. commitData confirms; a text that is
    //                  no value is refused (`refused_`), and the closeEditor that follows is
    //                  skipped once, so the cell stays in edit.
    //   commitEdit     the same for callers (Export, a title click): false while the text is no
    //                  value; endEdit gives such a text up instead.
    //   list reopened  the model reset clears `editor_`; `editIndex_` (persistent) turns invalid,
    //                  and closeEditor then leaves the stale editor to the view.
    // confirm parses the text once, through the source's parseTyped (a focus leaving the cell has
    // asked first whether the text is a value: `parsed_` keeps that answer for the commit that
    // follows), and hands the value to the delegate's write, which says whether the model took
    // it; the view's own setModelData road is not taken. `writing_` is set while
    // the write runs: a message it shows takes the focus, and that is no second confirm. Steps
    // asked for meanwhile (`afterCommit_`) run in closeEditor, before the view moves on.
    // Only the editor in `editor_` is ever committed. `following_` keeps the grid's current cell
    // and the query's current row from chasing each other; `column_` is the column the current
    // cell returns to when the query moves. `rowSelect_`, `editing_`, `readOnly_` and
    // `enterMovesDown_` are the settings above.
    DBGridModel* model_;
    DBGridDelegate* delegate_;
    bool rowSelect_ = false;
    bool editing_ = true;
    bool readOnly_ = false;
    bool enterMovesDown_ = false;
    bool enterMovesAcross_ = false;
    bool following_ = false;
    bool refused_ = false;
    bool writing_ = false;
    QList<std::function<void()>> afterCommit_;
    int column_ = -1;
    QList<int> widths_;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editIndex_;
    // The last text parsed, and what it came to.
    struct Parsed {
        QPointer<QWidget> editor;
        QString text;
        QVariant value;
        QString error;
        bool ok = false;
    };
    Parsed parsed_;
};
