// The export through the score sheet's own button, on the demo's data: the program started as it
// starts, the score sheet opened from the menu, the message boxes recorded and the desktop's open
// action logged.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "ProtocolCheck.h"
#include "TestSupport.h"
#include "app/StartProgram.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Application.h"
#include "platform/DBGrid.h"
#include "platform/DBLookupComboBox.h"

using namespace Qt::StringLiterals;

namespace {

const QString kChairman = u"Иванова Елена Викторовна"_s;

Query& list() { return *DataEM->GETcreateRaitngFinal; }

}  // namespace

class TestProtocolWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ScreenScript> screen_;
    std::unique_ptr<DesktopLog> desktop_;

    // The score sheet of the demo's expert of Центральный район, on mathematics, classes 5 to 11
    // ticked by hand.
    TFormCreateRatingFinal& openMathematics() {
        FormMainEM->N33Click();
        TFormCreateRatingFinal& form = *FormCreateRatingFinal;
        form.parentWidget()->showMaximized();
        chooseMathematics(form);
        return form;
    }

    void chooseMathematics(TFormCreateRatingFinal& form) {
        Query& olympiads = *DataEM->GETeduExp;
        int mathematics = 0;
        for (int row = 0; row < olympiads.recordCount(); ++row)
            if (olympiads.value(row, 1).toString() == u"Математика"_s)
                mathematics = olympiads.value(row, 0).toInt();
        form.DBLookupComboBox1->setKeyValue(mathematics);
        runGuarded([&] { form.DBLookupComboBox1CloseUp(); });
        for (int n = 5; n <= 11; ++n)
            if (!form.classBox(n)->isChecked())
                QTest::mouseClick(form.classBox(n), Qt::LeftButton, {},
                                  QPoint(8, form.classBox(n)->height() / 2));
        screen_->clear();
    }

  private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QLocale::system().decimalPoint(), u","_s);
        TestDb::resetSchema();
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/demo.sql"_s});
    }

    void init() {
        removeProtocolsFolder();
        TestDb::writeSettings(dir_);
        screen_ = std::make_unique<ScreenScript>();
        desktop_ = std::make_unique<DesktopLog>();
        startProgram();
        QVERIFY(DataEM->connected());
        DataEM->userID = 1;
        DataEM->areaID = 1;
        DataEM->FIO = kChairman;
    }

    void cleanup() {
        finishProgram();
        desktop_.reset();
        screen_.reset();
    }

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
        QCOMPARE(screen_->texts(), QStringList{u"Таблица сохранена в файле:\n"_s + path});
        QCOMPARE(desktop_->calls, QList<QStringList>{{path}});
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

    // Closing another score sheet closes the olympiad list that both show; the export then cannot
    // read the olympiad's name: the failure message with that cause, no file, the window usable.
    void olympiadListClosedByAnotherWindow() {
        TFormCreateRatingFinal& form = openMathematics();
        openMathematics().BitBtn1Click();  // the second window's list shows in both
        QVERIFY(!DataEM->GETeduExp->active());
        QVERIFY(list().recordCount() >= 2);
        list().setRecNo(2);
        screen_->clear();

        QTest::mouseClick(form.BitBtn4, Qt::LeftButton);

        QCOMPARE(screen_->boxes().size(), 1);
        QCOMPARE(screen_->boxes().first().kind, Dialogs::Kind::Error);
        const QString text = screen_->texts().first();
        QVERIFY2(text.startsWith(u"Ошибка записи в MS Excel.\n"_s), qPrintable(text));
        QVERIFY2(text.section(u'\n', 4).contains(u"GETeduExp"_s), qPrintable(text));
        QCOMPARE(QDir(protocolsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(desktop_->calls.isEmpty());
        QVERIFY(form.Lb->isHidden());
        QCOMPARE(list().recNo(), 2);
        QVERIFY(form.BitBtn4->isEnabled());
    }
};

QTEST_MAIN(TestProtocolWindow)
#include "tst_protocolwindow.moc"
