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

    // The menu's command: a new materials window in `area`, shown at once; it frees itself when
    // closed.
    static TFormMethod* open(QMdiArea* area);

    void FormCreate();
    void FormClose();
    // Opens the material of the current row; also the grid's double click.
    void BitBtn4Click();
    void DBGrid1TitleClick(const QString& fieldName);

    DBGrid* DBGrid1;
    QFrame* Panel2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;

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
