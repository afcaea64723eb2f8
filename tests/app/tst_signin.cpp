// Sign-in and the announcement against the real test database, with the real windows offscreen:
// the dialogs are answered and the message boxes recorded by the screen script.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "ProgramRun.h"
#include "app/UnitAnnPrewiew.h"
#include "app/UnitCheckauthorization.h"
#include "app/UnitMainEM.h"
#include "app/UnitNetSelect.h"
#include "data/ADataEM.h"
#include "data/ServerSession.h"
#include "hashing/Bcrypt.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSignedOut = u"Не авторизованный пользователь"_s;
const QString kPassword = u"Пароль 2026"_s;
const QString kWrongLogin = u"Не верный логин"_s;
const QString kWrongPassword = u"Не верный пароль или учетная запись заблокирована"_s;

// The announcement body: Cyrillic written with code-page escapes, a bold red heading.
const char kRtf[] =
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red192\\green0\\blue0;}"
    "\\pard\\qc\\cf1\\b \\'c2\\'ed\\'e8\\'ec\\'e0\\'ed\\'e8\\'e5\\b0\\cf0\\par"
    "\\pard Marking ends on Friday.\\par}";

}  // namespace

class TestSignIn : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    TFormMainEM& main() { return *FormMainEM; }

    // The dialog answer that types a login and a password and presses OK (or cancels).
    static ScreenScript::Answer typing(const QString& login, const QString& password,
                                       int result = QDialog::Accepted) {
        return [=](QDialog& d) {
            auto& form = dynamic_cast<TFormCheckauthorization&>(d);
            form.Edit1->setText(login);
            form.Edit2->setText(password);
            return result;
        };
    }

    // Runs the menu item's sign-in as the toolkit would: an escaping error goes to the error box.
    void signIn(const QString& login, const QString& password, int result = QDialog::Accepted) {
        run_->screen.answer(typing(login, password, result));  // the announcement is just closed
        runGuarded([this] { main().N2Click(); });
    }

    QStringList enabledItems() {
        QStringList names;
        for (QAction* a : main().findChildren<QAction*>())
            if (a->isEnabled() && !a->objectName().isEmpty()) names << a->objectName();
        names.sort();
        return names;
    }

    void setAnnouncement(const QString& isActive) {
        TestDb::exec(u"DELETE FROM vex_advertisement1"_s);
        if (!isActive.isEmpty())
            TestDb::exec(
                u"INSERT INTO vex_advertisement1 (roleID, isActive, BodyAdv, ColorCanvas) "
                "VALUES (10, ?, ?, 65535)"_s,
                {isActive.toInt(), QString::fromLatin1(kRtf)});
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        const QString hash = QString::fromLatin1(TBCrypt::HashPassword(kPassword));
        // An expert, a blocked one, an administrator (role 3), one without a patronymic, one
        // whose stored hash is broken.
        for (const TestDb::Expert& account : {TestDb::Expert{.password = hash},
                                              TestDb::blockedExpert(hash),
                                              {.id = 12,
                                              .email = u"admin@test.ru"_s,
                                              .password = hash,
                                              .surname = u"Сидоров"_s,
                                              .name = u"Иван"_s,
                                              .patronymic = u"Иванович"_s,
                                              .role = 3},
                                              {.id = 13,
                                              .email = u"noname@test.ru"_s,
                                              .password = hash,
                                              .surname = u"Кузнецова"_s,
                                              .name = u"Анна"_s,
                                              .patronymic = {},
                                              .area = 3},
                                              {.id = 14,
                                              .email = u"broken@test.ru"_s,
                                              .password = u"not a bcrypt string"_s,
                                              .surname = u"Орлов"_s,
                                              .name = u"Олег"_s,
                                              .patronymic = u"Олегович"_s,
                                              .area = 3}})
            TestDb::insertExpert(account);
        TestDb::exec(
            u"INSERT INTO vex_permissionuser (roleID, MenuItem, permission) VALUES (10, 'N33', 0)"_s);
        setAnnouncement(u"1"_s);
    }

    void init() {
        TestDb::exec(u"UPDATE vex_users SET dateLastEnter=NULL"_s);
        run_ = std::make_unique<ProgramRun>(dir_);
        QCOMPARE(run_->screen.texts(), QStringList());
        QVERIFY(DataEM->connected());
    }

    void cleanup() { run_.reset(); }

    void dialogControls() {
        TFormCheckauthorization form;
        QCOMPARE(form.windowTitle(), u"Авторизация (Вход в АРМ эксперта муниципального этапа)"_s);
        QCOMPARE(form.Label1->text(), u"Логин (E-Mail):"_s);
        QCOMPARE(form.Label1->buddy(), form.Edit1);
        QCOMPARE(form.Label2->text(), u"Пароль:"_s);
        QCOMPARE(form.Label2->buddy(), form.Edit2);
        QCOMPARE(form.Edit1->maxLength(), 128);
        QCOMPARE(form.Edit2->maxLength(), 25);
        QCOMPARE(form.Edit2->echoMode(), QLineEdit::Password);
        QCOMPARE(form.Edit1->placeholderText(), u"Поле для ввода логина эксперта"_s);
        QCOMPARE(form.Edit2->placeholderText(), u"Поле для ввода пароля эксперта"_s);
        QCOMPARE(form.Edit2->statusTip(), u"Поле для ввода пароля"_s);
        QCOMPARE(form.SpeedButton1->statusTip(), u"Выбор сети"_s);
        QCOMPARE(form.BitBtn1->statusTip(), u"Вход в кабинет"_s);
        QVERIFY(form.BitBtn1->isDefault());
        QCOMPARE(form.BitBtn2->text(), u"Отмена"_s);
        QCOMPARE(form.BitBtn2->statusTip(), u"Отмена"_s);

        // A password longer than 25 characters cannot be typed.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form.Edit1);
        QTest::keyClick(form.Edit1, Qt::Key_Tab);  // the tab order runs from login to password
        QCOMPARE(QApplication::focusWidget(), form.Edit2);
        QTest::keyClicks(form.Edit2, QString(30, u'x'));
        QCOMPARE(form.Edit2->text().size(), 25);
        // Showing empties the password and puts the keyboard into the login box.
        form.Edit1->setText(u"typed@login"_s);
        form.FormShow();
        QVERIFY(form.Edit2->text().isEmpty());
        QCOMPARE(form.Edit1->text(), u"typed@login"_s);
        QTRY_COMPARE(QApplication::focusWidget(), form.Edit1);
    }

    void successfulSignIn() {
        signIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(run_->screen.texts(), QStringList());
        QCOMPARE(DataEM->userID, 10);
        QCOMPARE(DataEM->areaID, 2);
        QCOMPARE(DataEM->FIO, u"Иванова Елена Викторовна"_s);
        QCOMPARE(DataEM->LoginUser, u"expert@test.ru"_s);
        QCOMPARE(main().panelText(0), u"MK: Иванова Елена Викторовна"_s);
        QCOMPARE(TestDb::scalar(u"SELECT dateLastEnter FROM vex_users WHERE id=10"_s).toDate(),
                 QDate::currentDate());
        QCOMPARE(TestDb::scalar(u"SELECT count(*) FROM vex_users WHERE dateLastEnter IS NOT NULL"_s)
                     .toInt(),
                 1);
        // The menu is enabled and narrowed by the permission table.
        QVERIFY(main().findChild<QAction*>(u"N4"_s)->isEnabled());
        QVERIFY(main().findChild<QAction*>(u"N102"_s)->isEnabled());
        QVERIFY(!main().findChild<QAction*>(u"N33"_s)->isEnabled());
        // The announcement was shown, and its query is closed again.
        QCOMPARE(run_->screen.dialogs(),
                 (QStringList{u"FormCheckauthorization"_s, u"FormAnnPrewiew"_s}));
        QVERIFY(!DataEM->GETadv->active());
        QVERIFY(!DataEM->Qauthorization->active());
    }

    // The login is used as typed, never trimmed: the server's comparison ignores trailing blanks,
    // and the record keeps the login with its blanks.
    void loginKeptAsTyped() {
        signIn(u"expert@test.ru  "_s, kPassword);
        QCOMPARE(DataEM->userID, 10);
        QCOMPARE(DataEM->LoginUser, u"expert@test.ru  "_s);
    }

    void announcementOnlyWhenSwitchedOn_data() {
        QTest::addColumn<QString>("isActive");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1") << u"1"_s << true;
        QTest::newRow("2") << u"2"_s << false;
        QTest::newRow("0") << u"0"_s << false;
        QTest::newRow("no row") << QString() << false;
    }
    void announcementOnlyWhenSwitchedOn() {
        QFETCH(QString, isActive);
        QFETCH(bool, shown);
        setAnnouncement(isActive);
        signIn(u"expert@test.ru"_s, kPassword);
        setAnnouncement(u"1"_s);
        QCOMPARE(DataEM->userID, 10);
        QCOMPARE(run_->screen.dialogs().contains(u"FormAnnPrewiew"_s), shown);
    }

    void refusedLogins_data() {
        QTest::addColumn<QString>("login");
        QTest::newRow("unknown") << u"nobody@test.ru"_s;
        QTest::newRow("blocked account") << u"blocked@test.ru"_s;
        QTest::newRow("another role") << u"admin@test.ru"_s;
        QTest::newRow("sql in the login") << u"' OR 1=1 -- "_s;
        QTest::newRow("empty") << QString();
        // The login goes to the server exactly as typed: a leading blank is part of it.
        QTest::newRow("leading blank") << u" expert@test.ru"_s;
    }
    void refusedLogins() {
        QFETCH(QString, login);
        signIn(u"expert@test.ru"_s, kPassword);
        run_->screen.clear();
        QString panelAtMessage;
        run_->screen.onBox = [&](const ScreenScript::Box&) {
            panelAtMessage = main().panelText(0);
        };
        signIn(login, kPassword);
        QCOMPARE(run_->screen.texts(), QStringList{kWrongLogin});
        QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Error);
        // The message comes before the status text changes.
        QCOMPARE(panelAtMessage, u"MK: Иванова Елена Викторовна"_s);
        QCOMPARE(main().panelText(0), kSignedOut);
        QCOMPARE(DataEM->userID, -1);
        QCOMPARE(DataEM->areaID, 0);
        // A failed sign-in keeps the name and login of the last successful one.
        QCOMPARE(DataEM->FIO, u"Иванова Елена Викторовна"_s);
        QCOMPARE(DataEM->LoginUser, u"expert@test.ru"_s);
        QVERIFY(!main().findChild<QAction*>(u"N102"_s)->isEnabled());
        QVERIFY(main().findChild<QAction*>(u"N2"_s)->isEnabled());
        QVERIFY(!DataEM->Qauthorization->active());
    }

    void wrongPassword() {
        QString panelAtMessage;
        run_->screen.onBox = [&](const ScreenScript::Box&) {
            panelAtMessage = main().panelText(0);
        };
        signIn(u"expert@test.ru"_s, kPassword);
        signIn(u"expert@test.ru"_s, kPassword + u" "_s);  // not trimmed: a different password
        QCOMPARE(run_->screen.texts(), QStringList{kWrongPassword});
        // The status text changes before the message.
        QCOMPARE(panelAtMessage, kSignedOut);
        QCOMPARE(DataEM->userID, -1);
        QCOMPARE(DataEM->areaID, 0);
        QCOMPARE(DataEM->FIO, u"Иванова Елена Викторовна"_s);
        QVERIFY(!main().findChild<QAction*>(u"N4"_s)->isEnabled());
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("signedInBefore");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }
    void cancelChangesNothing() {
        QFETCH(bool, signedInBefore);
        if (signedInBefore) signIn(u"expert@test.ru"_s, kPassword);
        const QStringList items = enabledItems();
        const QString panel = main().panelText(0);
        const int user = DataEM->userID;
        // Cancel, and the close box of the shown dialog (which rejects it too).
        signIn(u"noname@test.ru"_s, kPassword, QDialog::Rejected);
        bool wasShown = false;
        run_->screen.answer([&wasShown](QDialog& d) {
            dynamic_cast<TFormCheckauthorization&>(d).Edit1->setText(u"noname@test.ru"_s);
            QTimer::singleShot(0, &d, [&d, &wasShown] {
                wasShown = d.isVisible();
                d.close();
            });
            return d.exec();
        });
        runGuarded([this] { main().N2Click(); });
        QVERIFY(wasShown);
        QCOMPARE(enabledItems(), items);
        QCOMPARE(main().panelText(0), panel);
        QCOMPARE(DataEM->userID, user);
        QVERIFY(run_->screen.texts().isEmpty());
    }

    void nullNamePartShowsOnlyThePrefix() {
        signIn(u"noname@test.ru"_s, kPassword);
        QCOMPARE(DataEM->userID, 13);
        QCOMPARE(DataEM->FIO, QString());
        QCOMPARE(main().panelText(0), u"MK: "_s);
    }

    void storedValueThatIsNoHash() {
        signIn(u"expert@test.ru"_s, kPassword);
        run_->screen.clear();
        signIn(u"broken@test.ru"_s, kPassword);
        if (TestDb::guarded()) {
            // The server's check finds no password in it, and says so like any wrong one.
            QCOMPARE(run_->screen.texts(), QStringList{kWrongPassword});
            QCOMPARE(DataEM->userID, -1);
            return;
        }
        QCOMPARE(run_->screen.texts(), QStringList{u"Invalid hash string"_s});
        // The record and the status bar stay as they were.
        QCOMPARE(DataEM->userID, 10);
        QCOMPARE(main().panelText(0), u"MK: Иванова Елена Викторовна"_s);
        // The next sign-in closes the account query first.
        signIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(DataEM->userID, 10);
    }

    // Guarded mode: the server locks an account after five wrong passwords from one address.
    void lockAfterFiveFailures() {
        if (!TestDb::guarded()) QSKIP("the server's lock-out");
        for (int i = 0; i < 5; ++i) signIn(u"expert@test.ru"_s, u"не тот"_s);
        QCOMPARE(run_->screen.texts(), QStringList(5, kWrongPassword));
        run_->screen.clear();
        signIn(u"expert@test.ru"_s, kPassword);
        TestDb::exec(u"DELETE FROM vex_guard_failure"_s);
        QCOMPARE(run_->screen.texts(), QStringList{ServerSession::lockedText()});
        QCOMPARE(DataEM->userID, -1);
        QCOMPARE(main().panelText(0), kSignedOut);
    }

    // At the start of a night a cluster's nodes create many sessions' accounts at once, and a
    // sign-in may meet a deadlock half way (seen in the load bench's sign-in storm): the
    // workstation signs in again, twice at most. The server's deadlock is made here by a trigger
    // of the test's own at the step that makes the new session live, after its account exists.
    void deadlockedSignInGoesAgain_data() {
        QTest::addColumn<int>("deadlocks");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("one deadlock") << 1 << true;
        QTest::newRow("two deadlocks") << 2 << true;
        QTest::newRow("three deadlocks: told") << 3 << false;
    }
    void deadlockedSignInGoesAgain() {
        if (!TestDb::guarded()) QSKIP("the server's sign-in");
        QFETCH(int, deadlocks);
        QFETCH(bool, signedIn);
        // A counter the deadlock's rollback leaves as it is (not InnoDB).
        TestDb::execAsRoot(u"CREATE TABLE olimp.test_deadlocks (n INT) ENGINE=MyISAM"_s);
        TestDb::execAsRoot(u"INSERT INTO olimp.test_deadlocks VALUES (%1)"_s.arg(deadlocks));
        TestDb::execAsRoot(
            u"DELIMITER //\nCREATE TRIGGER olimp.test_deadlock BEFORE UPDATE ON "
            u"olimp.vex_guard_session "
            "FOR EACH ROW IF NEW.state = 'live' AND (SELECT n FROM olimp.test_deadlocks) > 0 THEN "
            "UPDATE olimp.test_deadlocks SET n = n - 1; "
            "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found "
            "when trying to get lock; try restarting transaction'; END IF //\nDELIMITER ;"_s);
        const auto dropped = qScopeGuard([] {
            TestDb::execAsRoot(u"DROP TRIGGER IF EXISTS olimp.test_deadlock"_s);
            TestDb::execAsRoot(u"DROP TABLE IF EXISTS olimp.test_deadlocks"_s);
            // What the sweep would end a minute later, ended now for the next case.
            const QString half = u"SELECT MIN(account) FROM vex_guard_session WHERE state='new'"_s;
            for (QVariant account = TestDb::scalar(half); !account.isNull();
                 account = TestDb::scalar(half))
                TestDb::execAsRoot(u"CALL olimp.guard_end_session('%1')"_s.arg(account.toString()));
        });
        signIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(DataEM->userID, signedIn ? 10 : -1);
        QCOMPARE(run_->screen.texts().size(), signedIn ? 0 : 1);
        if (!signedIn) QVERIFY(run_->screen.texts().constFirst().contains(u"1213"_s));
        // The halves left behind never went live: the sweep ends them.
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session WHERE userID=10 AND "
                                "state='live'"_s)
                     .toInt(),
                 signedIn ? 1 : 0);
        QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session WHERE userID=10 AND "
                                "state='new'"_s)
                     .toInt(),
                 deadlocks);
    }

    // Guarded mode against a server without db/guard.sql: the sign-in says so and does nothing.
    void serverWithoutGuard() {
        if (!TestDb::guarded()) QSKIP("guarded mode only");
        signIn(u"expert@test.ru"_s, kPassword);
        run_->screen.clear();
        TestDb::exec(u"DROP PROCEDURE guard_sign_in"_s);
        signIn(u"expert@test.ru"_s, kPassword);
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/guard.sql"_s});
        QCOMPARE(run_->screen.texts(), QStringList{ServerSession::missingGuardText()});
        QVERIFY(ServerSession::missingGuardText().contains(u"db/guard.sql"_s));
        QCOMPARE(main().panelText(0), u"MK: Иванова Елена Викторовна"_s);
    }

    // Guarded mode: the session's token lives on the server until the program ends.
    void leavingSignsOut() {
        if (!TestDb::guarded()) QSKIP("guarded mode only");
        signIn(u"expert@test.ru"_s, kPassword);
        const QString sessions =
            u"SELECT (SELECT COUNT(*) FROM vex_guard_session) + "
            "(SELECT COUNT(*) FROM mysql.user WHERE user LIKE 'mv\\_%')"_s;
        QCOMPARE(TestDb::scalar(sessions).toInt(), 2);
        // The program works as the session's account.
        QCOMPARE(QSqlDatabase::database(TDataEM::connectionName(), false).userName(),
                 DataEM->serverSession().account());
        run_.reset();
        QCOMPARE(TestDb::scalar(sessions).toInt(), 0);
    }

    // Guarded mode: a session the server ended meanwhile (its time out, a new password set
    // elsewhere) is not resumed on a new connection: the expert is signed out and told, once the
    // statement that connected again has finished.
    void endedSessionSignsOut() {
        if (!TestDb::guarded()) QSKIP("guarded mode only");
        signIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(DataEM->userID, 10);
        run_->screen.clear();
        // The server ends the session: its account's connections killed, the account dropped.
        TestDb::endSessions();
        const std::unique_ptr<Query> spare = DataEM->ownQuery(Statement{});
        spare->setText(u"SELECT 1 AS one"_s);
        // The statement meets the lost session and says so; the next one connects again.
        errorOf([&] { spare->open(); });
        spare->close();
        run_->screen.clear();
        spare->open();
        spare->close();
        QCOMPARE(DataEM->userID, -1);
        QTRY_COMPARE(run_->screen.texts(), QStringList{ServerSession::endedText()});
        QCOMPARE(main().panelText(0), kSignedOut);
        QCOMPARE(main().menuItem(u"N33"_s)->isEnabled(), false);
    }

    void noConnection() {
        DataEM->DataModuleDestroy();
        signIn(u"expert@test.ru"_s, kPassword);
        QCOMPARE(run_->screen.texts(), QStringList{notConnectedText()});
        QCOMPARE(DataEM->userID, -1);
    }

    void networkChoiceKeepsWhatWasTyped() {
        auto* child = main().findChild<QMdiArea*>()->addSubWindow(new QLabel(u"child"_s));
        child->show();
        QString login, password;
        run_->screen.answer([&](QDialog& d) {
            auto& form = dynamic_cast<TFormCheckauthorization&>(d);
            form.Edit1->setText(u"expert@test.ru"_s);
            form.Edit2->setText(kPassword);
            run_->screen.answer(
                [](QDialog&) { return int(QDialog::Accepted); });  // network: Интернет
            form.SpeedButton1->click();
            login = form.Edit1->text();
            password = form.Edit2->text();
            return int(QDialog::Accepted);
        });
        runGuarded([this] { main().N2Click(); });
        QCOMPARE(run_->screen.dialogs().mid(0, 2),
                 (QStringList{u"FormCheckauthorization"_s, u"FormNetSelect"_s}));
        QCOMPARE(login, u"expert@test.ru"_s);
        QCOMPARE(password, kPassword);
        QCOMPARE(main().findChild<QMdiArea*>()->subWindowList().size(), 1);
        QCOMPARE(DataEM->userID, 10);
    }

    void announcementViewer_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("canvas");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("rtf on white")
            << QString::fromLatin1(kRtf) << qint64(16777215) << QColor(Qt::white)
            << u"Внимание\nMarking ends on Friday."_s;
        QTest::newRow("empty on yellow")
            << QString() << qint64(65535) << QColor(Qt::yellow) << QString();
        QTest::newRow("plain Cyrillic") << u"Проверка работ до пятницы"_s << qint64(0xFF0000)
                                        << QColor(Qt::blue) << u"Проверка работ до пятницы"_s;
    }
    void announcementViewer() {
        QFETCH(QString, body);
        QFETCH(qint64, canvas);
        QFETCH(QColor, background);
        QFETCH(QString, text);
        TestDb::exec(u"UPDATE vex_advertisement1 SET BodyAdv=?, ColorCanvas=?"_s, {body, canvas});
        TFormAnnPrewiew viewer;
        QCOMPARE(viewer.windowTitle(), u"Объявлениe в АИС"_s);
        QCOMPARE(viewer.size(), QSize(695, 422));
        QCOMPARE(viewer.Panel1->height(), 41);
        QCOMPARE(viewer.BitBtn1->statusTip(), u"Закрыть объявление"_s);
        viewer.FormShow();
        QVERIFY(viewer.RichEdit1->isReadOnly());
        QCOMPARE(viewer.RichEdit1->palette().color(QPalette::Base), background);
        QCOMPARE(viewer.RichEdit1->toPlainText(), text);
        QVERIFY(!DataEM->GETadv->active());
        setAnnouncement(u"1"_s);
    }

    // However long the stored text, the window shows its start, at most kShownCharacters, and a
    // last line that says it was shortened; a text that fits is shown whole, without that line.
    void longAnnouncementIsShortened_data() {
        const qsizetype limit = TFormAnnPrewiew::kShownCharacters;
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("shortened");
        const QString words = u"Проверка работ до пятницы. "_s;
        QString plain;
        while (plain.size() < 5'000'000) plain += words;
        QTest::newRow("5 MB of plain text in one paragraph") << plain << words << true;
        QString lines;
        while (lines.size() < 400'000) lines += u"Marking ends on Friday.\r\n"_s;
        QTest::newRow("400 KB of short lines") << lines << u"Marking ends on Friday.\n"_s << true;
        QString rtf = u"{\\rtf1\\ansi{\\b\\'c2\\'ed\\'e8\\'ec\\'e0\\'ed\\'e8\\'e5}\\par "_s;
        while (rtf.size() < 400'000) rtf += u"Marking ends {\\i on} Friday.\\par "_s;
        rtf += u"}"_s;
        QTest::newRow("400 KB of RTF") << rtf << u"Внимание\nMarking ends on Friday.\n"_s << true;
        QTest::newRow("exactly the limit") << QString(limit, u'ж') << u"жжж"_s << false;
        QTest::newRow("one more than the limit") << QString(limit + 1, u'ж') << u"жжж"_s << true;
    }
    void longAnnouncementIsShortened() {
        QFETCH(QString, body);
        QFETCH(QString, start);
        QFETCH(bool, shortened);
        TestDb::exec(u"UPDATE vex_advertisement1 SET BodyAdv=?"_s, {body});
        TFormAnnPrewiew viewer;
        viewer.FormShow();
        setAnnouncement(u"1"_s);
        const QTextDocument& document = *viewer.RichEdit1->document();
        const QString text = document.toPlainText();
        QVERIFY(text.startsWith(start));
        const QString notice = kShortenedNotice.arg(
            QLocale(QLocale::Russian).toString(TFormAnnPrewiew::kShownCharacters));
        QCOMPARE(document.lastBlock().text() == notice, shortened);
        const qsizetype shown = shortened ? text.size() - notice.size() - 1 : text.size();
        QVERIFY2(shown <= TFormAnnPrewiew::kShownCharacters, qPrintable(QString::number(shown)));
        if (shortened) QVERIFY(shown >= TFormAnnPrewiew::kShownCharacters - 1);
    }

    void announcementFormatting() {
        TFormAnnPrewiew viewer;
        viewer.FormShow();
        const QTextBlock heading = viewer.RichEdit1->document()->firstBlock();
        QCOMPARE(heading.text(), u"Внимание"_s);
        QCOMPARE(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        const QTextCharFormat format = heading.begin().fragment().charFormat();
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.foreground().color(), QColor(192, 0, 0));
    }
};

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
