// The materials browser against the real test database with the real windows offscreen; the
// desktop's open actions are recorded.
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include "ProgramRun.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "dbcontrols/DBGrid.h"
#include "materials/UnitMethod.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

// Server address the tests expect. openingMaterials() compares it with the addresses the running
// program hands to the desktop, so it has to match the server that program is set up with.
const QString kBase = u"http://127.0.0.1:17002"_s;

}  // namespace

// Each test works a fresh program: init() builds a ProgramRun, cleanup() destroys it. The database
// rows are made once in initTestCase() and shared by the tests that follow, so a test that changes
// a table must put it back, even when a check fails. Tests open the window through openWindow(),
// then compare the grid's texts, the boxes recorded in run_->screen and the addresses recorded in
// run_->desktop.
class TestMaterials : public QObject {
    Q_OBJECT

  private:
    // One directory handed to the run of each test. Declared before run_, so it is destroyed after
    // any run that is still alive.
    QTemporaryDir dir_;
    // Holds a program only between init() and cleanup().
    std::unique_ptr<ProgramRun> run_;

    // Dereferences the global unchecked, so call it only while a main window exists.
    TFormMainEM& main() { return *FormMainEM; }

    // Goes through the menu handler and returns the window that the global names afterwards. The
    // copy is made inside the guarded call: if the handler throws, it is skipped and the result is
    // null, although a window may be open. listFails() allows for that.
    TFormMethod* openWindow() {
        TFormMethod* form = nullptr;
        runGuarded([&] {
            main().N143Click();
            form = FormMethod;
        });
        return form;
    }

    // Counts every window in the MDI area, whatever its kind. The cast lets QCOMPARE take a plain
    // int, since it wants both sides of one type.
    int windowCount() { return int(main().mdiArea()->subWindowList().size()); }

    // The texts of one column of the grid, top to bottom.
    static QStringList column(const TFormMethod& form, const QString& field) {
        const QAbstractItemModel& model = *form.DBGrid1->model();
        QStringList values;
        // Asking for the column by field name keeps the tests free of the column order. An empty
        // list gives an empty result.
        for (int r = 0; r < model.rowCount(); ++r)
            values << model.index(r, form.DBGrid1->columnOf(field)).data().toString();
        return values;
    }

    static void clickTitle(const TFormMethod& form, const QString& field) {
        QHeaderView* header = form.DBGrid1->horizontalHeader();
        const int section = form.DBGrid1->columnOf(field);
        // A real click on the title, so the window must be shown first. Ten pixels in from the
        // section's left edge is inside even the narrowest column and clear of the border, where a
        // press would start a resize.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    }

    static void selectRow(const TFormMethod& form, int row) {
        // Column 1 stands for the whole row, as the grid selects by row. Row -1, from a failed
        // indexOf(), makes an invalid index and leaves no current row.
        form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(row, 1));
    }

    static void doubleClickRow(const TFormMethod& form, int row) {
        // The cell's rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the grid. The window has to be shown and laid out by then.
        const QRect cell = form.DBGrid1->visualRect(form.DBGrid1->model()->index(row, 1));
        QTest::mouseDClick(form.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        TestDb::exec(QStringList{
            u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2025/2026', 0), "
            "(2, '2026/2027', 1)"_s,
            u"INSERT INTO vex_educationallist (id, nameEdu) VALUES (1, 'Математика'), "
            "(2, 'Биология'), (3, 'Русский язык')"_s,
        });
        TestDb::insertExpert({.area = 1});
        // Ordered by period, then olympiad, these rows come out as 4, 3, 2, 1, the reverse of
        // their ids, so a list left in id order fails windowAndList(). The four backslashes become
        // two in the C++ string and one in the stored name: old\answers.pdf.
        TestDb::exec(
            u"INSERT INTO vex_methodology (id, educationlListID, periodID, comment, bodyFile) "
            "VALUES (1, 1, 2, 'Задания 7 класс', 'math2024.pdf'), "
            "(2, 2, 2, 'Критерии', 'Задания 9 класс #2.pdf'), "
            "(3, 3, 1, 'Требования', 'trebovaniya/rus_2025.docx'), "
            "(4, 1, 1, 'Ответы', 'old\\\\answers.pdf')"_s);
    }

    // The materials are an expert's: on a guarded server the expert signs in first.
    void init() {
        run_ = std::make_unique<ProgramRun>(dir_);
        if (TestDb::guarded()) run_->signInAs(10);
        // Starting without a box means that the texts a test compares later are its own.
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void cleanup() {
        // Runs after a failed test too. Destroying the program must also clear the global, or the
        // next test could take a dead window for its own.
        run_.reset();
        QCOMPARE(FormMethod, nullptr);
    }

    void address_data() {
        QTest::addColumn<QString>("bodyFile");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << u"math2024.pdf"_s
                               << kBase + u"/MethodologyMaterials/math2024.pdf"_s;
        // A blank becomes %20 and # becomes %23; a bare # would cut the name off as a fragment.
        QTest::newRow("blanks, # and Cyrillic")
            << u"Задания 9 класс #2.pdf"_s
            << kBase +
                   u"/MethodologyMaterials/%D0%97%D0%B0%D0%B4%D0%B0%D0%BD%D0%B8%D1%8F%209%20"
                   "%D0%BA%D0%BB%D0%B0%D1%81%D1%81%20%232.pdf"_s;
        // A bare ? would start a query and a bare % an escape, so they are expected as %3F and
        // %25.
        QTest::newRow("? and %") << u"итоги?v=2 100%.pdf"_s
                                 << kBase +
                                        u"/MethodologyMaterials/%D0%B8%D1%82%D0%BE%D0%B3%D0%B8"
                                        "%3Fv%3D2%20100%25.pdf"_s;
        QTest::newRow("sub-folder") << u"trebovaniya/rus_2025.docx"_s
                                    << kBase + u"/MethodologyMaterials/trebovaniya/rus_2025.docx"_s;
        // A backslash in the stored name separates folders and comes out as a slash.
        QTest::newRow("backslash folder")
            << u"old\\answers.pdf"_s << kBase + u"/MethodologyMaterials/old/answers.pdf"_s;
        // Dots that are part of a name are names like any other.
        QTest::newRow("three dots")
            << u".../a.pdf"_s << kBase + u"/MethodologyMaterials/.../a.pdf"_s;
        QTest::newRow("leading dots")
            << u".hidden/..pdf"_s << kBase + u"/MethodologyMaterials/.hidden/..pdf"_s;
    }
    void address() {
        QFETCH(QString, bodyFile);
        QFETCH(QString, address);
        QCOMPARE(materialAddress(kBase, bodyFile), address);
        // What the desktop receives is that very address, with its file name intact.
        const QUrl url = QUrl::fromUserInput(address);
        // Catches double encoding or decoding on the way through QUrl: %23 must stay %23.
        QCOMPARE(url.toString(QUrl::FullyEncoded), address);
        QVERIFY(url.query().isEmpty() && url.fragment().isEmpty());
    }

    // Names that would lead the browser out of the materials folder are refused.
    void addressRefused_data() {
        // A name is refused when one of its parts is exactly "." or "..", wherever it stands, with
        // backslashes counted as separators. Longer runs of dots pass, as address_data() shows.
        QTest::addColumn<QString>("bodyFile");
        QTest::newRow("parent") << u"../secret.pdf"_s;
        QTest::newRow("parent alone") << u".."_s;
        QTest::newRow("parent in the middle") << u"old/../../config/site.ini"_s;
        QTest::newRow("parent after a backslash") << u"old\\..\\..\\site.ini"_s;
        QTest::newRow("current folder") << u"./math2024.pdf"_s;
        QTest::newRow("current folder at the end") << u"old/."_s;
    }
    void addressRefused() {
        QFETCH(QString, bodyFile);
        // Stays empty if nothing is thrown, so the comparison below fails for a name that was
        // accepted.
        QString error;
        try {
            materialAddress(kBase, bodyFile);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // The message quotes the name as stored, backslashes included.
        QCOMPARE(error,
                 u"Материал не открыт: в имени его файла «%1» есть недопустимая часть «.» "
                 "или «..»."_s.arg(bodyFile));
    }

    // The window says why such a material does not open, and opens nothing.
    void refusedMaterialOpensNothing() {
        TestDb::exec(
            u"INSERT INTO vex_methodology (id, educationlListID, periodID, comment, "
            "bodyFile) VALUES (5, 3, 2, 'Чужой файл', '../../etc/passwd')"_s);
        // A failed check returns from the test at once; the guard still removes the row, which
        // would otherwise show up in the lists of later tests.
        const auto drop =
            qScopeGuard([] { TestDb::exec(u"DELETE FROM vex_methodology WHERE id=5"_s); });
        TFormMethod* form = openWindow();
        QVERIFY(form);
        const QStringList files = column(*form, u"bodyFile"_s);
        // The row is looked up by its file name, so the test does not depend on where sorting puts
        // it.
        selectRow(*form, int(files.indexOf(u"../../etc/passwd"_s)));
        form->BitBtn4->click();
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Материал не открыт: в имени его файла «../../etc/passwd» есть "
                             "недопустимая часть «.» или «..»."_s});
        QCOMPARE(run_->desktop.calls, QList<QStringList>());
    }

    // The window opens at the size its four columns are laid out for, or as large as the frame
    // has room for, and inside the frame.
    void windowSize_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("fits");
        QTest::newRow("large frame") << QSize(1400, 900) << true;
        QTest::newRow("small frame") << QSize(700, 400) << false;
    }
    void windowSize() {
        QFETCH(QSize, frameSize);
        QFETCH(bool, fits);
        // A maximized window would not keep the size set next.
        main().showNormal();
        main().resize(frameSize);
        QVERIFY(QTest::qWaitForWindowExposed(&main()));
        TFormMethod* form = openWindow();
        QVERIFY(form);
        auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        QVERIFY(child);
        // The child's geometry is relative to this viewport, so the two rectangles can be compared
        // directly.
        const QRect room = main().mdiArea()->viewport()->rect();
        QVERIFY2(room.contains(child->geometry()), qPrintable(u"%1,%2 %3x%4"_s.arg(child->x())
                                                                  .arg(child->y())
                                                                  .arg(child->width())
                                                                  .arg(child->height())));
        // What the title bar and borders add around the form.
        const QSize frame = child->size() - form->size();
        // boundedTo() takes the smaller width and the smaller height separately. A room of 690x300
        // with a frame of 10x30 would allow 680x270, so a form of 920x480 would shrink to that.
        QCOMPARE(form->size(), kMethodFormSize.boundedTo(room.size() - frame));
        // Pins the constant itself, which the comparison above would follow if it changed. The
        // four columns take 880 of the 920 pixels.
        if (fits) QCOMPARE(form->size(), QSize(920, 480));
    }

    void windowAndList() {
        TFormMethod* form = openWindow();
        QVERIFY(form);
        QCOMPARE(windowCount(), 1);
        QCOMPARE(form->windowTitle(),
                 u"Просмотр и скачивание методических, контрольно-измерительных материалов"_s);
        QCOMPARE(form->BitBtn3->text(), u"&Закрыть"_s);
        QCOMPARE(form->BitBtn3->statusTip(),
                 u"Завершить режим просмотра и загрузки методических материалов"_s);
        QCOMPARE(form->BitBtn4->text(), u"Просмотр"_s);
        QCOMPARE(form->BitBtn4->statusTip(),
                 u"Загрузить на локальный компьютер выбранный документ"_s);
        QVERIFY(form->BitBtn4->isEnabled());

        const DBGrid& grid = *form->DBGrid1;
        QVERIFY(grid.readOnly());
        QVERIFY(grid.rowSelect());
        const QStringList titles{u"Уч. год"_s, u"Олимпиада"_s, u"Коментарий"_s, u"Файл"_s};
        const QList<int> widths{80, 300, 300, 200};
        QCOMPARE(grid.columns().size(), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(grid.model()->headerData(c, Qt::Horizontal).toString(), titles.at(c));
            QCOMPARE(grid.columnWidth(c), widths.at(c));
        }
        // The mask drops the vertical part of the alignment, which is not checked here.
        QCOMPARE(grid.columns().at(0).alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(!(grid.model()->flags(grid.model()->index(0, 3)) & Qt::ItemIsEditable));

        // All materials, by period, then olympiad.
        QCOMPARE(column(*form, u"name"_s),
                 (QStringList{u"2025/2026"_s, u"2025/2026"_s, u"2026/2027"_s, u"2026/2027"_s}));
        QCOMPARE(column(*form, u"nameEdu"_s),
                 (QStringList{u"Математика"_s, u"Русский язык"_s, u"Биология"_s, u"Математика"_s}));

        // A new window on every choice.
        TFormMethod* second = openWindow();
        QVERIFY(second && second != form);
        QCOMPARE(windowCount(), 2);
    }

    void openingMaterials() {
        TFormMethod* form = openWindow();
        form->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form->window()));
        // In the opening order row 2 is the biology file and row 3 is math2024.pdf. The button
        // opens the selected row, the double click the row under the mouse.
        selectRow(*form, 2);
        form->BitBtn4->click();
        doubleClickRow(*form, 3);
        QCOMPARE(run_->desktop.calls, (QList<QStringList>{
                                          {materialAddress(kBase, u"Задания 9 класс #2.pdf"_s)},
                                          {kBase + u"/MethodologyMaterials/math2024.pdf"_s},
                                      }));
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void sortStaysForTheNextWindow() {
        TFormMethod* form = openWindow();
        form->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form->window()));
        clickTitle(*form, u"bodyFile"_s);
        // The second title replaces the first as the sort order; the checks below would find a
        // second ORDER BY line if it were added instead.
        clickTitle(*form, u"nameEdu"_s);
        QCOMPARE(column(*form, u"nameEdu"_s),
                 (QStringList{u"Биология"_s, u"Математика"_s, u"Математика"_s, u"Русский язык"_s}));
        // One ordering line, the last one chosen.
        const QStringList sql = DataEM->GETmethod->sql();
        QCOMPARE(sql.last(), u"ORDER BY nameEdu"_s);
        QCOMPARE(sql.filter(u"ORDER BY"_s, Qt::CaseInsensitive).size(), 1);

        // Closing the window closes the query but keeps its SQL text, and with it the chosen
        // order.
        form->BitBtn3->click();
        QCOMPARE(windowCount(), 0);
        QVERIFY(!DataEM->GETmethod->active());
        TFormMethod* next = openWindow();
        // In the opening order a mathematics row would be first, so biology here proves that the
        // sort was kept.
        QCOMPARE(column(*next, u"nameEdu"_s).first(), u"Биология"_s);
        QCOMPARE(column(*next, u"comment"_s).first(), u"Критерии"_s);
    }

    // Two windows show the one list; closing either closes it for both.
    void windowsShareTheList() {
        TFormMethod* first = openWindow();
        TFormMethod* second = openWindow();
        QCOMPARE(column(*second, u"bodyFile"_s), column(*first, u"bodyFile"_s));
        // A sort in one window shows in the other.
        runGuarded([&] { first->DBGrid1TitleClick(u"bodyFile"_s); });
        QCOMPARE(column(*second, u"bodyFile"_s).first(), u"math2024.pdf"_s);

        first->BitBtn3->click();
        QCOMPARE(windowCount(), 1);
        QCOMPARE(FormMethod, second);  // the global names a window that is still open
        QVERIFY(!DataEM->GETmethod->active());
        QCOMPARE(second->DBGrid1->model()->rowCount(), 0);
        QVERIFY(!second->BitBtn4->isEnabled());
        // click() does nothing on a disabled button, so the handler is called directly to show
        // that it copes with a closed list by itself.
        runGuarded([&] { second->BitBtn4Click(); });
        QCOMPARE(run_->desktop.calls, QList<QStringList>());

        // "Close all" closes the rest through their own close handling.
        main().N136Click();
        QCOMPARE(windowCount(), 0);
    }

    void emptyList() {
        // The rows are set aside in a second table, to be put back for the tests that follow.
        TestDb::exec(u"CREATE TABLE methodology_kept AS SELECT * FROM vex_methodology"_s);
        TestDb::exec(u"DELETE FROM vex_methodology"_s);
        TFormMethod* form = openWindow();
        // Restored as soon as the window has read its empty list and before any check, so a
        // failure cannot leave the table empty.
        TestDb::exec(u"INSERT INTO vex_methodology SELECT * FROM methodology_kept"_s);
        TestDb::exec(u"DROP TABLE methodology_kept"_s);
        form->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form->window()));
        QVERIFY(DataEM->GETmethod->active());
        QCOMPARE(form->DBGrid1->model()->rowCount(), 0);
        QVERIFY(!form->BitBtn4->isEnabled());
        // A double click where there is no row must open nothing and raise no box.
        QTest::mouseDClick(form->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        runGuarded([&] { form->BitBtn4Click(); });
        QCOMPARE(run_->desktop.calls, QList<QStringList>());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // A list that cannot be read: the error box over an open, empty window.
    void listFails() {
        // With the table renamed the query fails in the server. The name is put back right after
        // the window opens, before a check can end the test.
        TestDb::exec(u"RENAME TABLE vex_methodology TO methodology_away"_s);
        TFormMethod* form = openWindow();
        TestDb::exec(u"RENAME TABLE methodology_away TO vex_methodology"_s);
        QCOMPARE(run_->screen.boxes().size(), 1);
        QVERIFY(run_->screen.texts().at(0).contains(u"vex_methodology"_s));
        QCOMPARE(windowCount(), 1);
        QVERIFY(FormMethod);
        // The window is there either way; form is null when the error left the handler before
        // openWindow() copied the pointer.
        QVERIFY(!form || !form->BitBtn4->isEnabled());
    }
};

QTEST_MAIN(TestMaterials)
#include "tst_materials.moc"
