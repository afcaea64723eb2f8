// The lookup combo box and the data grid over real queries of the test database, with real
// widgets offscreen and the Russian number format.
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWheelEvent>

#include "TestSupport.h"
#include "data/ADataEM.h"
#include "data/NumberFormat.h"
#include "data/QueryCatalogue.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

// The largest number the test grid's result column takes.
constexpr double kMaximum = 1000;

namespace {

// On a guarded server the grid writes scores for an expert the server has signed in: the
// works are of the expert's district, with marking open.
void signInOnServer(TDataEM& dm) {
    const QString password = u"Пароль эксперта"_s;
    TestDb::insertExpert(
        {.password = QString::fromLatin1(TBCrypt::HashPassword(password)), .area = 1});
    // Participants without additional data: the grid's list needs none.
    TestDb::exec(
        u"INSERT INTO vex_users (id, areaID, roleID) VALUES (57, 1, 4), (58, 1, 4), "
        "(59, 1, 4)"_s);
    TestDb::exec(u"INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1)"_s);
    TestDb::exec(u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1)"_s);
    ServerSession::Expert expert;
    QCOMPARE(dm.serverSession().signIn(u"expert@test.ru"_s, password, &expert),
             ServerSession::SignIn::Ok);
}

}  // namespace

class TestDBControls : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<TDataEM> dm_;
    std::unique_ptr<ScreenScript> screen_;

    // The list the grid shows: three works with their results.
    Query& works() {
        Query& q = *dm_->GETcreateRaitngFinal;
        q.close();
        q.setSql({u"SELECT A.`id`, A.`classStudy`, concat('X_', A.`userID`) as fio, A.`result`"_s,
                  u"FROM "_s + worksTable(TestDb::guarded()) + u" A"_s, u"order by A.`id`"_s});
        // A session of a guarded server reads and writes the works through its view.
        q.setUpdateOptions(
            TestDb::guarded() ? u"olimp.guard_my_works"_s : u"olimp.vex_application"_s, u"id"_s,
            {u"result"_s});
        q.open();
        return q;
    }

    static double stored(int id) {
        return TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(id))
            .toDouble();
    }

    // A lookup box over the works: key `id`, shown field `name` made of `nameExpression`.
    struct Lookup {
        Query& query;
        DataSource source;
        DBLookupComboBox box;
        Lookup(Query& q, const QString& nameExpression) : query(q), source(&q) {
            q.close();
            q.setText(u"SELECT `id`, %1 as name FROM %2 order by id"_s.arg(
                nameExpression, worksTable(TestDb::guarded())));
            q.open();
            box.setListSource(&source);
            box.setKeyField(u"id"_s);
            box.setListField(u"name"_s);
        }
    };

    struct Grid {
        DBGrid grid;
        explicit Grid(DataSource* source) {
            grid.setDataSource(source);
            grid.setColumns(
                {{u"id"_s, u"id"_s, -1, Qt::AlignLeft, false, true},
                 {u"fio"_s, u"Код работы участника"_s, 400, Qt::AlignLeft, true, true},
                 {u"classStudy"_s, u"Класс"_s, -1, Qt::AlignCenter, true, true},
                 {u"result"_s, u"Результат"_s, -1, Qt::AlignRight, true, false, kMaximum}});
            grid.setEnterMovesDown(true);
            grid.resize(800, 300);
            grid.show();
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
        }
        QModelIndex cell(int row, int column) { return grid.model()->index(row, column); }
        QLineEdit* editor() {
            return qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
        }
        // Starts editing the result of `row` by typing `text` into the cell.
        void type(int row, const QString& text) {
            grid.setCurrentIndex(cell(row, 2));
            grid.setFocus();
            if (text.isEmpty())
                QTest::keyClick(grid.viewport(), Qt::Key_F2);
            else
                QTest::keyClicks(grid.viewport(), text.left(1));
            QTRY_VERIFY(editor());
            editor()->setText(text);
        }
    };

  private Q_SLOTS:
    void initTestCase() {
        if (QLocale::system().decimalPoint() != u","_s)
            QFAIL("these tests need a Russian system locale (LC_ALL=ru_RU.UTF-8)");
        TestDb::resetSchema();
        TestDb::writeSettings(dir_);
        dm_ = std::make_unique<TDataEM>();
        dm_->DataModuleCreate();
        QVERIFY(dm_->connected());
        if (TestDb::guarded()) signInOnServer(*dm_);
    }
    void init() {
        TestDb::exec(u"DELETE FROM vex_application"_s);
        for (const TestDb::Work& work :
             {TestDb::Work{.id = 1, .participant = 57, .period = 1},
              {.id = 2, .participant = 58, .period = 1, .result = 12.5},
              {.id = 3, .participant = 59, .period = 1, .classStudy = 10}})
            TestDb::insertWork(work);
        screen_ = std::make_unique<ScreenScript>();
    }
    void cleanup() {
        screen_.reset();
        dm_->GETcreateRaitngFinal->close();
    }
    void cleanupTestCase() { dm_.reset(); }

    void lookupKeyMovesTheQuery() {
        const std::unique_ptr<Query> spare = dm_->ownQuery(Statement{});
        Lookup l(*spare, u"concat('Группа ', `id`)"_s);
        Query& q = l.query;
        DBLookupComboBox& box = l.box;
        QCOMPARE(box.currentIndex(), -1);  // no key yet: shows nothing

        box.setKeyValue(2);
        QCOMPARE(box.currentText(), u"Группа 2"_s);
        QCOMPARE(q.recNo(), 2);
        box.setKeyValue(99);  // no such row: nothing shown, the cursor stays
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.keyValue().toInt(), 99);
        QCOMPARE(q.recNo(), 2);

        // The user's choice from the keyboard takes the key over and moves the cursor; the key's
        // release is signalled whatever the key.
        box.setKeyValue(1);
        QSignalSpy keyUp(&box, &DBLookupComboBox::keyUp);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.keyValue().toInt(), 2);
        QCOMPARE(q.recNo(), 2);
        QTest::keyClick(&box, Qt::Key_Shift);
        QCOMPARE(keyUp.count(), 2);
        QCOMPARE(keyUp.at(1).at(0).toInt(), int(Qt::Key_Shift));

        // The wheel over the closed box chooses nothing: a choice that signals neither a
        // close-up nor a key would leave the windows showing the previous key's rows.
        QSignalSpy activated(&box, &QComboBox::activated);
        for (const int delta : {-120, 120, -120}) {
            QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), {}, {0, delta},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &wheel);
        }
        QCOMPARE(activated.count(), 0);
        QCOMPARE(box.keyValue().toInt(), 2);
        QCOMPARE(box.currentText(), u"Группа 2"_s);
        QCOMPARE(q.recNo(), 2);

        // Reopening the list keeps showing the key's row.
        q.close();
        QCOMPARE(box.currentIndex(), -1);
        q.open();
        QCOMPARE(box.currentText(), u"Группа 2"_s);
        q.close();
    }

    void lookupCloseUpAfterTheChoice() {
        const std::unique_ptr<Query> spare = dm_->ownQuery(Statement{});
        Lookup l(*spare, u"`userID`"_s);
        Query& q = l.query;
        DBLookupComboBox& box = l.box;
        box.setKeyValue(1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QList<int> keysAtCloseUp;
        connect(&box, &DBLookupComboBox::closeUp, this,
                [&] { keysAtCloseUp << box.keyValue().toInt(); });

        // Closed without a choice: still a close-up.
        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        QTest::keyClick(box.view(), Qt::Key_Escape);
        QTRY_COMPARE(keysAtCloseUp, QList<int>{1});

        // A choice: the close-up sees the new key.
        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        box.view()->setCurrentIndex(box.model()->index(2, box.modelColumn()));
        QTest::keyClick(box.view(), Qt::Key_Return);
        QTRY_COMPARE(keysAtCloseUp, (QList<int>{1, 3}));
        QCOMPARE(box.currentText(), u"59"_s);
        QCOMPARE(q.recNo(), 3);
        q.close();
    }

    void gridColumns() {
        works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        DBGrid& grid = g.grid;
        QHeaderView* header = grid.horizontalHeader();
        // The hidden key is no column of the grid.
        QCOMPARE(grid.model()->columnCount(), 3);
        QCOMPARE(grid.columnOf(u"id"_s), -1);
        QCOMPARE(grid.columnWidth(0), 400);
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), u"Код работы участника"_s);
        QVERIFY(grid.model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QCOMPARE(grid.model()
                     ->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole)
                     .value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(g.cell(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(g.cell(1, 0).data().toString(), u"X_58"_s);
        // Numbers are shown in the regional format.
        QCOMPARE(static_cast<QStyledItemDelegate*>(grid.itemDelegate())
                     ->displayText(g.cell(1, 2).data(), QLocale::c()),
                 u"12,5"_s);

        // Only the declared field is editable, and only while editing is on and not read-only.
        QVERIFY(g.cell(0, 2).flags() & Qt::ItemIsEditable);
        QVERIFY(!(g.cell(0, 0).flags() & Qt::ItemIsEditable));
        QVERIFY(!(g.cell(0, 1).flags() & Qt::ItemIsEditable));
        grid.setReadOnly(true);
        QVERIFY(!(g.cell(0, 2).flags() & Qt::ItemIsEditable));
        grid.setReadOnly(false);
        grid.setEditing(false);
        QVERIFY(!(g.cell(0, 2).flags() & Qt::ItemIsEditable));
        grid.setEditing(true);

        // A title click gives the field's name; a width the user set survives a reopening.
        QSignalSpy titles(&grid, &DBGrid::titleClick);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.at(0).at(0).toString(), u"classStudy"_s);
        grid.setColumnWidth(0, 250);
        works();
        QCOMPARE(grid.columnWidth(0), 250);

        // Whole-row selection.
        grid.setRowSelect(true);
        grid.setCurrentIndex(g.cell(1, 0));
        QVERIFY(grid.selectionModel()->isRowSelected(1));
        grid.setRowSelect(false);
        grid.setCurrentIndex(g.cell(2, 0));
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 1);

        // Double click anywhere on the grid.
        QSignalSpy dbl(&grid, &DBGrid::dblClick);
        grid.setEditing(false);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                           grid.visualRect(g.cell(0, 0)).center());
        QCOMPARE(dbl.count(), 1);
    }

    // A column finds its field whatever the letter case, as Query::fieldByName does (and as the
    // server names columns).
    void columnsFindTheirFieldsRegardlessOfCase() {
        works();
        DBGrid grid;
        grid.setDataSource(dm_->SourceGETcreateRaitngFinal);
        grid.setColumns({{u"FIO"_s, u"Код работы участника"_s}, {u"Result"_s, u"Результат"_s}});
        QCOMPARE(grid.model()->index(1, 0).data().toString(), u"X_58"_s);
        QCOMPARE(grid.model()->index(1, 1).data().toDouble(), 12.5);
        QCOMPARE(grid.columnOf(u"result"_s), 1);
    }

    void gridFollowsTheQuery() {
        Query& q = works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        QCOMPARE(g.grid.currentIndex().row(), 0);
        q.setRecNo(3);
        QCOMPARE(g.grid.currentIndex().row(), 2);
        g.grid.setCurrentIndex(g.cell(1, 0));
        QCOMPARE(q.recNo(), 2);
        QCOMPARE(q.fieldByName(u"fio"_s).asString(), u"X_58"_s);
        // The per-row background is asked for the row being drawn.
        g.grid.rowBackground = [](int row) { return row == 1 ? QColor(192, 192, 192) : QColor(); };
        QCOMPARE(g.cell(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
        QVERIFY(!g.cell(0, 1).data(Qt::BackgroundRole).isValid());
    }

    // Scores show as an expert writes them: no digit grouping, no exponent for ordinary values,
    // and the shown text converts back to the same value.
    void numbersShownAsWritten_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("fraction") << 12.5 << u"12,5"_s;
        QTest::newRow("thousand") << 1000.0 << u"1000"_s;
        QTest::newRow("hundred thousand") << 100000.0 << u"100000"_s;
        QTest::newRow("small") << 0.0001 << u"0,0001"_s;
        QTest::newRow("huge") << 1e20 << u"1E+20"_s;
    }
    void numbersShownAsWritten() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberFormat::text(value), text);
        if (text.contains(u'E')) return;  // shown, but no score an expert types
        QString error;
        QCOMPARE(NumberFormat::parse(text, false, &error), value);
        QCOMPARE(error, QString());
    }

    void gridWritesOnConfirm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        // The refusal's text; empty: the conversion error of a text that is no number.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("comma") << u"7,5"_s << true << 7.5 << QString();
        QTest::newRow("integer") << u"14"_s << true << 14.0 << QString();
        QTest::newRow("spaces") << u" 3,25 "_s << true << 3.25 << QString();
        QTest::newRow("point") << u"7.5"_s << false << 0.0 << QString();
        QTest::newRow("empty") << QString() << false << 0.0 << QString();
        QTest::newRow("letters") << u"abc"_s << false << 0.0 << QString();
        QTest::newRow("nan") << u"nan"_s << false << 0.0 << QString();
        QTest::newRow("inf") << u"inf"_s << false << 0.0 << QString();
        QTest::newRow("overflow") << u"1e999"_s << false << 0.0 << QString();
        // Plain numbers only: what else converts is a typo, never a score.
        QTest::newRow("negative") << u"-5"_s << false << 0.0 << QString();
        QTest::newRow("plus sign") << u"+5"_s << false << 0.0 << QString();
        QTest::newRow("digit groups") << u"7 500"_s << false << 0.0 << QString();
        QTest::newRow("digit groups, no-break space")
            << u"7\u00A0500"_s << false << 0.0 << QString();
        QTest::newRow("exponent") << u"1e3"_s << false << 0.0 << QString();
        QTest::newRow("two separators") << u"1,2,5"_s << false << 0.0 << QString();
        QTest::newRow("separator alone") << u","_s << false << 0.0 << QString();
        QTest::newRow("leading separator") << u",5"_s << true << 0.5 << QString();
        QTest::newRow("trailing separator") << u"5,"_s << true << 5.0 << QString();
        QTest::newRow("leading zeros") << u"007"_s << true << 7.0 << QString();
        // A number above the column's maximum is a key held down, never a score.
        QTest::newRow("the maximum") << u"1000"_s << true << 1000.0 << QString();
        QTest::newRow("above the maximum")
            << u"1000,5"_s << false << 0.0
            << u"Балл «1000,5» больше наибольшего допустимого (1000)."_s;
        const QString digits = u"1"_s + QString(308, u'0');
        QTest::newRow("309 digits")
            << digits << false << 0.0
            << u"Балл «%1» больше наибольшего допустимого (1000)."_s.arg(digits);
    }
    void gridWritesOnConfirm() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        g.type(0, text);
        QTest::keyClick(g.editor(), Qt::Key_Return);
        if (accepted) {
            QCOMPARE(screen_->texts(), QStringList());
            QCOMPARE(stored(1), value);
            QCOMPARE(g.cell(0, 2).data().toDouble(), value);
            QVERIFY(!g.grid.isEditing());
            // Enter moved to the result of the next row.
            QCOMPARE(g.grid.currentIndex(), g.cell(1, 2));
        } else {
            if (refusal.isEmpty())
                refusal = u"'%1' is not a valid floating point value"_s.arg(text);
            QCOMPARE(screen_->texts(), QStringList{refusal});
            QCOMPARE(stored(1), 0.0);
            QVERIFY(g.grid.isEditing());
            QCOMPARE(g.editor()->text(), text);
            QCOMPARE(g.grid.currentIndex(), g.cell(0, 2));
            // Nor does a click on another cell or a commit from the program let it through.
            QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {},
                              g.grid.visualRect(g.cell(2, 0)).center());
            QVERIFY(!g.grid.commitEdit());
            QTRY_COMPARE(g.grid.currentIndex(), g.cell(0, 2));
            QVERIFY(g.grid.isEditing());
            QCOMPARE(stored(1), 0.0);
            // Escape gives the edit up.
            QTest::keyClick(g.editor(), Qt::Key_Escape);
            QVERIFY(!g.grid.isEditing());
            QCOMPARE(g.cell(0, 2).data().toDouble(), 0.0);
        }
    }

    void gridWritesWhenTheCellIsLeft() {
        works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        // Tab, a click on another row, and the program's commit before a rebuild all write.
        g.type(0, u"1,5"_s);
        QTest::keyClick(g.editor(), Qt::Key_Tab);
        QCOMPARE(stored(1), 1.5);
        g.type(1, u"2,5"_s);
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {},
                          g.grid.visualRect(g.cell(2, 0)).center());
        QCOMPARE(stored(2), 2.5);
        g.type(2, u"3,5"_s);
        QVERIFY(g.grid.commitEdit());
        QCOMPARE(stored(3), 3.5);
        // The focus leaving the grid writes too.
        QLineEdit other;
        other.show();
        g.type(0, u"4"_s);
        other.setFocus();
        QTRY_COMPARE(stored(1), 4.0);
        // An unchanged value sends nothing: a score stored meanwhile stays as it is.
        TestDb::exec(u"UPDATE vex_application SET result=20 WHERE id=2"_s);
        g.type(1, u"2,5"_s);
        QVERIFY(g.grid.commitEdit());
        QCOMPARE(stored(2), 20.0);
        // A title click writes before it is reported.
        g.type(0, u"9"_s);
        QSignalSpy titles(&g.grid, &DBGrid::titleClick);
        QTest::mouseClick(g.grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(g.grid.horizontalHeader()->sectionViewportPosition(2) + 5, 5));
        QCOMPARE(titles.count(), 1);
        QCOMPARE(stored(1), 9.0);
        QCOMPARE(screen_->texts(), QStringList());
    }

    // A screen reader meets what the grid shows: the texts as shown, no hidden column, and the
    // cell editor named by its column and row while a score is typed.
    void gridForAssistiveTechnology() {
        works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&g.grid);
        QVERIFY(grid && grid->tableInterface());
        QAccessibleTableInterface* table = grid->tableInterface();
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), u"X_58"_s);
        QCOMPARE(table->cellAt(1, 2)->text(QAccessible::Name), u"12,5"_s);

        g.type(1, u"9,5"_s);
        QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(g.editor());
        QVERIFY(editor);
        QVERIFY(editor->state().focused);
        QCOMPARE(editor->text(QAccessible::Name), u"Результат"_s);
        QCOMPARE(editor->text(QAccessible::Description), u"X_58"_s);
        QCOMPARE(editor->text(QAccessible::Value), u"9,5"_s);
        // The editor is found from the grid.
        QAccessibleInterface* up = editor->parent();
        while (up && up->object() != &g.grid) up = up->parent();
        QVERIFY(up);
        QTest::keyClick(g.editor(), Qt::Key_Escape);
    }

    // A message shown while a score is written takes the focus from the cell's editor, as a real
    // message box does: the typed score is not sent a second time over the value just read.
    void messageDuringAWriteSendsNothingMore() {
        Query& q = works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        QApplication::setActiveWindow(&g.grid);
        QVERIFY(QTest::qWaitForWindowActive(&g.grid));
        QLineEdit other;
        other.show();
        connect(&q, &Query::writeRejected, &g.grid, [] { Dialogs::error(u"changed"_s); });
        screen_->onBox = [&](const ScreenScript::Box&) {
            QApplication::setActiveWindow(&other);
            other.setFocus();
        };
        TestDb::exec(u"UPDATE vex_application SET result=20 WHERE id=2"_s);
        g.type(1, u"5"_s);
        QTest::keyClick(g.editor(), Qt::Key_Return);
        QCOMPARE(screen_->texts(), QStringList{u"changed"_s});
        QCOMPARE(stored(2), 20.0);
        QCOMPARE(g.cell(1, 2).data().toDouble(), 20.0);
        QVERIFY(!g.grid.isEditing());
    }

    // What a window does about a write's outcome (the score sheet turns to viewing when marking
    // was closed meanwhile) runs once the cell's commit has returned, whichever way the cell was
    // confirmed: the edit is over by then and nothing is sent again. Outside a write it runs at
    // once.
    void stepAfterTheCommit_data() {
        QTest::addColumn<QString>("confirm");
        QTest::newRow("Enter") << u"Enter"_s;
        QTest::newRow("Tab") << u"Tab"_s;
        QTest::newRow("commitEdit") << u"commitEdit"_s;
    }
    void stepAfterTheCommit() {
        QFETCH(QString, confirm);
        Query& q = works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        QList<bool> editingThen;
        QSignalSpy rejected(&q, &Query::writeRejected);
        connect(&q, &Query::writeRejected, &g.grid, [&] {
            g.grid.afterCommit([&] {
                editingThen << g.grid.isEditing();
                g.grid.setReadOnly(true);
            });
        });
        TestDb::exec(u"UPDATE vex_application SET result=20 WHERE id=2"_s);
        g.type(1, u"5"_s);
        if (confirm == u"Enter")
            QTest::keyClick(g.editor(), Qt::Key_Return);
        else if (confirm == u"Tab")
            QTest::keyClick(g.editor(), Qt::Key_Tab);
        else
            QVERIFY(g.grid.commitEdit());
        QCOMPARE(editingThen, QList<bool>{false});
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!g.grid.isEditing());
        QCOMPARE(stored(2), 20.0);
        QTest::qWait(20);  // the step does not come again from the event loop
        QCOMPARE(editingThen.size(), 1);

        bool ran = false;
        g.grid.afterCommit([&] { ran = true; });
        QVERIFY(ran);
    }

    void failedWriteShowsTheStoredValue() {
        works();
        Grid g(dm_->SourceGETcreateRaitngFinal);
        TestDb::exec(u"RENAME TABLE vex_application TO vex_application_away"_s);
        g.type(1, u"20"_s);
        QTest::keyClick(g.editor(), Qt::Key_Return);
        TestDb::exec(u"RENAME TABLE vex_application_away TO vex_application"_s);
        QCOMPARE(screen_->boxes().size(), 1);
        QCOMPARE(screen_->boxes().at(0).kind, Dialogs::Kind::Error);
        // Through the guarded server's view, the table it reads is missing (1356).
        QVERIFY2(screen_->boxes().at(0).text.contains(TestDb::guarded() ? u"1356"_s : u"1146"_s),
                 qPrintable(screen_->boxes().at(0).text));
        QVERIFY(!g.grid.isEditing());
        QCOMPARE(g.cell(1, 2).data().toDouble(), 12.5);
        QCOMPARE(stored(2), 12.5);
        // The cursor stays on the work whose score was not saved.
        QCOMPARE(g.grid.currentIndex(), g.cell(1, 2));
    }
};

QTEST_MAIN(TestDBControls)
#include "tst_dbcontrols.moc"
