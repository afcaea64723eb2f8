#pragma once

#include <QPointer>
#include <QWidget>

class DBGrid;
class QFrame;
class QMdiArea;
class QMdiSubWindow;
class QSize;
class QPushButton;
class Query;

// The materials browser, an MDI child: every methodological material of every period and olympiad,
// sortable by any column; a chosen material opens from the web file server in the browser. The
// list is the data module's GETmethod, shared by all materials windows: closing any of them closes
// it for all.
class TFormMethod : public QWidget {
    Q_OBJECT
  public:
    explicit TFormMethod(QWidget* parent = nullptr);
    ~TFormMethod() override;

    // The menu command "Методические материалы": a new materials window in `area` each time
    // (openMdiChild), shown, then filled.
    static TFormMethod* open(QMdiArea* area);

    // Opening: the shared list read.
    void FormCreate();
    // Closing: the shared list put away.
    void FormClose();
    // "Просмотр": opens the material of the current row; also the grid's double click.
    void BitBtn4Click();
    // A column title: sorts the list by it.
    void DBGrid1TitleClick(const QString& fieldName);

    // kMethodFormSize: left to its layout, the window would get only the size of its buttons.
    QSize sizeHint() const override;

    DBGrid* DBGrid1;  // the materials: "Уч. год", "Олимпиада", "Коментарий", "Файл"
    QFrame* Panel2;        // the strip of buttons under the list
    QPushButton* BitBtn3;  // "Закрыть"
    QPushButton* BitBtn4;  // "Просмотр"

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void closeWindow();
    void showButtonState();

    // The shared list this window shows, while it exists.
    QPointer<Query> list_;
};

// The window made last, while it exists.
extern TFormMethod* FormMethod;

// The size the window's layout is built for (the four columns and the buttons).
extern const QSize kMethodFormSize;

// The web address of a material: the base address, "MethodologyMaterials" and the stored file name
// joined with "/", each folder and file name of it percent-encoded (a backslash in the stored name
// separates folders as a slash does). A name with a "." or ".." part is refused with an Error: the
// address would lead out of the materials folder.
QString materialAddress(const QString& base, const QString& bodyFile);
