// The export through the score sheet's own button, on the demo's data: the program started as it
// starts, the score sheet opened from the menu, the message boxes recorded and the desktop's open
// action logged.
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ProgramRun.h"
#include "ProtocolCheck.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

const QString kChairman = u"Иванова Елена Викторовна"_s;

// The list of the score sheet opened last.
Query& list() { return *FormCreateRatingFinal->GETcreateRaitngFinal; }

}  // namespace

class TestProtocolWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    // The score sheet of the demo's expert of Центральный район, on mathematics, classes 5 to 11
    // ticked by hand.
    TFormCreateRatingFinal& openMathematics() { return openOlympiad(u"Математика"_s); }

    TFormCreateRatingFinal& openOlympiad(const QString& name) {
        FormMainEM->N33Click();
        TFormCreateRatingFinal& form = *FormCreateRatingFinal;
        form.parentWidget()->showMaximized();
        chooseOlympiad(form, name);
        return form;
    }

    void chooseOlympiad(TFormCreateRatingFinal& form, const QString& name) {
        Query& olympiads = *form.GETeduExp;
        int id = 0;
        for (int row = 0; row < olympiads.recordCount(); ++row)
            if (olympiads.value(row, 1).toString() == name) id = olympiads.value(row, 0).toInt();
        form.DBLookupComboBox1->setKeyValue(id);
        runGuarded([&] { form.DBLookupComboBox1CloseUp(); });
        for (int n = 5; n <= 11; ++n)
            if (!form.classBox(n)->isChecked())
                QTest::mouseClick(form.classBox(n), Qt::LeftButton, {},
                                  QPoint(8, form.classBox(n)->height() / 2));
        run_->screen.clear();
    }

  private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QLocale::system().decimalPoint(), u","_s);
        TestDb::resetSchema();
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/demo.sql"_s});
    }

    void init() {
        removeProtocolsFolder();
        run_ = std::make_unique<ProgramRun>(dir_);
        QVERIFY(DataEM->connected());
        // The demo's expert of Центральный район.
        run_->signInAs(1);
        QCOMPARE(DataEM->areaID, 1);
        QCOMPARE(DataEM->FIO, kChairman);
    }

    void cleanup() { run_.reset(); }

    // «Экспорт» writes the protocol of the list as the window shows it, says where, opens it, and
    // leaves the window as it was.
    void exportButton() {
        TFormCreateRatingFinal& form = openMathematics();
        QVERIFY(list().recordCount() >= 10);
        QVERIFY(form.BitBtn4->isEnabled());
        list().setRecNo(4);
        QCOMPARE(form.DBGrid1->currentIndex().row(), 3);

        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);

        const QString path = protocolsFolder() + u"/(0) Протокол.xlsx"_s;
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Таблица сохранена в файле:\n"_s + QDir::toNativeSeparators(path)});
        QCOMPARE(run_->desktop.calls, QList<QStringList>{{path}});
        compareProtocol(readBack(path),
                        {u"2026/2027"_s, u"Математика"_s, u"Центральный район"_s, kChairman,
                         QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)},
                        worksOf(list()));
        QVERIFY(form.Lb->isHidden());
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(list().recNo(), 4);
        QCOMPARE(form.DBGrid1->currentIndex().row(), 3);
        QVERIFY(form.DBGrid1->updatesEnabled());
    }

    // With only the unmarked works listed, only they are exported; a second export is a new file.
    void onlyUnmarkedWorks() {
        TFormCreateRatingFinal& form = openMathematics();
        QTest::mouseClick(form.CheckWork, Qt::LeftButton, {},
                          QPoint(8, form.CheckWork->height() / 2));
        QVERIFY(form.CheckWork->isChecked());
        const QList<ExpectedWork> works = worksOf(list());
        QVERIFY(!works.isEmpty());
        for (const ExpectedWork& w : works) QCOMPARE(w.result, QVariant(0));

        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);

        QCOMPARE(QDir(protocolsFolder()).entryList(QDir::Files),
                 (QStringList{u"(0) Протокол.xlsx"_s, u"(1) Протокол.xlsx"_s}));
        const QJsonObject cells =
            readBack(protocolsFolder() + u"/(1) Протокол.xlsx"_s)[u"cells"_s].toObject();
        QStringList codes, listed;
        for (int k = 1; k <= works.size(); ++k) {
            codes << cells[u"B%1"_s.arg(30 + k)].toObject()[u"value"_s].toString();
            listed << works[k - 1].fio;
        }
        QCOMPARE(codes, listed);
        QCOMPARE(cells[u"D%1"_s.arg(32 + works.size())].toObject()[u"value"_s].toString(),
                 QString());
    }

    // Two score sheets: each exports its own olympiad, whatever the other shows or does.
    void twoSheetsExportTheirOwnOlympiad() {
        TFormCreateRatingFinal& mathematics = openMathematics();
        const QList<ExpectedWork> works = worksOf(*mathematics.GETcreateRaitngFinal);
        TFormCreateRatingFinal& physics = openOlympiad(u"Физика"_s);
        QCOMPARE(physics.GETeduExp->fieldByName(u"nameEdu"_s).asString(), u"Физика"_s);
        runGuarded([&] { physics.readData(); });
        QSignalSpy destroyed(&physics, &QObject::destroyed);
        physics.BitBtn1Click();
        QTRY_COMPARE(destroyed.count(), 1);

        QTest::mouseClick(mathematics.BitBtn4, Qt::LeftButton);

        const QString path = protocolsFolder() + u"/(0) Протокол.xlsx"_s;
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Таблица сохранена в файле:\n"_s + QDir::toNativeSeparators(path)});
        compareProtocol(readBack(path),
                        {u"2026/2027"_s, u"Математика"_s, u"Центральный район"_s, kChairman,
                         QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)},
                        works);
    }

    // The export ends a score's edit first: a text that is no score stops it with the refusal
    // and no file; a score is written and printed as stored.
    void exportWithAScoreInEdit() {
        TFormCreateRatingFinal& form = openMathematics();
        DBGrid& grid = *form.DBGrid1;
        const QModelIndex first = grid.model()->index(0, grid.columnOf(u"result"_s));
        auto type = [&](const QString& text) {
            grid.setCurrentIndex(first);
            grid.setFocus();
            QTest::keyClicks(grid.viewport(), text.left(1));
            QTRY_VERIFY(grid.isEditing());
            qobject_cast<QLineEdit*>(grid.indexWidget(first))->setText(text);
        };
        type(u"7.5"_s);
        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
        QCOMPARE(run_->screen.texts(), QStringList{u"'7.5' is not a valid floating point value"_s});
        QVERIFY(!QDir(protocolsFolder()).exists() ||
                QDir(protocolsFolder()).entryList(QDir::Files).isEmpty());
        QVERIFY(grid.isEditing());

        run_->screen.clear();
        qobject_cast<QLineEdit*>(grid.indexWidget(first))->setText(u"7,5"_s);
        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);
        const QString path = protocolsFolder() + u"/(0) Протокол.xlsx"_s;
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Таблица сохранена в файле:\n"_s + QDir::toNativeSeparators(path)});
        const QJsonObject cells = readBack(path)[u"cells"_s].toObject();
        QCOMPARE(cells[u"D31"_s].toObject()[u"value"_s].toDouble(), 7.5);
        const int id = list().value(0, 0).toInt();
        QCOMPARE(
            TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(id)).toDouble(),
            7.5);
    }

    // The connection lost in the middle of an export: the failure is told, no file is left, and
    // the grid shows the list closed by the loss, not rows that are no longer there.
    void connectionLostDuringExport() {
        TFormCreateRatingFinal& form = openMathematics();
        QVERIFY(form.DBGrid1->verticalHeader()->count() > 0);
        TestDb::killSession(TDataEM::connectionName());

        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);

        QCOMPARE(run_->screen.boxes().size(), 1);
        QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Error);
        QVERIFY(run_->screen.texts().first().startsWith(u"Ошибка записи в MS Excel.\n"_s));
        QCOMPARE(QDir(protocolsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(run_->desktop.calls.isEmpty());
        QVERIFY(!list().active());
        QCOMPARE(form.DBGrid1->verticalHeader()->count(), 0);
        QVERIFY(form.DBGrid1->updatesEnabled());
        QVERIFY(form.Lb->isHidden());
    }
};

QTEST_MAIN(TestProtocolWindow)
#include "tst_protocolwindow.moc"
