/*
 * Works the score sheet's form for the tests through its widgets and handlers. Choosing from a box
 * sets its key and then calls the close-up handler directly, while stepping and typing send key
 * events. What the sheet holds is read from its list, its grid or the database.
 */
#include "SheetDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "ProgramRun.h"
#include "app/UnitMainEM.h"
#include "data/NumberFormat.h"
#include "data/Query.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

// The sheet's global pointer is read only after the menu click that opens it, and the click
// follows the sign-in. The main window is made active because widgets get keyboard focus only in
// an active window.
SheetDriver SheetDriver::open(ProgramRun& run, int userID) {
    run.signInAs(userID);
    FormMainEM->N33Click();
    TFormCreateRatingFinal& form = *FormCreateRatingFinal;
    form.parentWidget()->showMaximized();
    QApplication::setActiveWindow(FormMainEM);
    return SheetDriver(form);
}

Query& SheetDriver::list() const { return *form_->GETcreateRaitngFinal; }

// The handler takes no id, so the box must hold the new key before it runs.
void SheetDriver::chooseOlympiad(int id) const {
    form_->DBLookupComboBox1->setKeyValue(id);
    runGuarded([this] { form_->DBLookupComboBox1CloseUp(); });
}

void SheetDriver::chooseGroup(int id) const {
    form_->DBLookupListGroup->setKeyValue(id);
    runGuarded([this] { form_->DBLookupListGroupCloseUp(); });
}

void SheetDriver::stepOlympiad(Qt::Key key) const {
    form_->DBLookupComboBox1->setFocus();
    QTest::keyClick(form_->DBLookupComboBox1, key);
}

QStringList SheetDriver::codesOf(const Query& list) {
    QStringList out;
    const int column = list.fieldIndex(u"fio"_s);
    for (int row = 0; row < list.recordCount(); ++row) out << list.value(row, column).toString();
    return out;
}

QString SheetDriver::currentCode() const { return list().fieldByName(u"fio"_s).asString(); }

int SheetDriver::rowOf(const QString& code) const { return int(codes().indexOf(code)); }

QModelIndex SheetDriver::cell(int row, const QString& field) const {
    return form_->DBGrid1->model()->index(row, form_->DBGrid1->columnOf(field));
}

QString SheetDriver::shown(int row, const QString& field) const {
    return NumberFormat::shown(cell(row, field).data(Qt::DisplayRole));
}

// Null when the current cell has no widget or one that isn't a line edit.
QLineEdit* SheetDriver::editor() const {
    return qobject_cast<QLineEdit*>(form_->DBGrid1->indexWidget(form_->DBGrid1->currentIndex()));
}

// The first character opens the editor, then setText() replaces it with the whole text: for "6,5"
// the key sent is "6".
void SheetDriver::typeScore(int row, const QString& text) const {
    DBGrid& grid = *form_->DBGrid1;
    grid.setCurrentIndex(cell(row, u"result"_s));
    grid.setFocus();
    QTest::keyClicks(grid.viewport(), text.left(1));
    QTRY_VERIFY(editor());
    editor()->setText(text);
}

void SheetDriver::type(const QString& text, Qt::Key key) const {
    DBGrid& grid = *form_->DBGrid1;
    // An editor already open is reused, so even an empty text can be entered there.
    if (!editor()) {
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), text.left(1));
    }
    QTRY_VERIFY(editor());
    editor()->setText(text);
    QTest::keyClick(editor(), key);
}

// A NULL score reads as 0 too.
double SheetDriver::stored(int work) {
    return TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work)).toDouble();
}
