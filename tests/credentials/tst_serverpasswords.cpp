// Password change and recovery in guarded mode, through the main menu against the test MariaDB with
// db/guard.sql: the server checks the current password and stores the new one; recovery files a
// request that the mailer on the database host serves. The workstation hashes and mails nothing.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "ProgramRun.h"
#include "app/UnitMainEM.h"
#include "credentials/UnitChangePassword.h"
#include "credentials/UnitForgotPassword.h"
#include "data/ADataEM.h"
#include "data/Settings.h"
#include "hashing/Bcrypt.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

// Every row of vex_users gets the hash of this text before each test, so it is the right current
// password for account 10 and the one that must stop working after a change.
const QString kOld = u"Старый пароль 1"_s;
const QString kExpert = u"expert@test.ru"_s;

// Reads the column straight from the table, past the program, so a test sees what the server
// really holds. A bcrypt hash is plain ASCII, so Latin-1 loses nothing.
QByteArray storedHash(int id) {
    return TestDb::scalar(u"SELECT password FROM vex_users WHERE id=%1"_s.arg(id))
        .toString()
        .toLatin1();
}

}  // namespace

// Each test drives the real main form: change and recover queue an answer for the dialog, then
// call the menu handler that opens it. What the user would have read is compared through
// screen.texts(), and what the server did through direct reads of its tables.
class TestServerPasswords : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    // Made anew by init for each test, so the collected messages start empty. It stands after dir_
    // and is therefore destroyed before the folder it was given.
    std::unique_ptr<ProgramRun> run_;

    // Looks the global form up at each call instead of keeping a reference, because run_ is
    // replaced between tests.
    TFormMainEM& main() { return *FormMainEM; }

    // Runs "Изменить пароль" typing the current and the new password.
    void change(const QString& current, const QString& password) {
        // The answer has to be queued before the click, as the dialog opens inside the click
        // handler. The cast to a reference throws if another dialog appears, so a wrong dialog
        // can't pass for this one. The texts are captured by value and don't depend on the
        // caller's variables.
        run_->screen.answer([=](QDialog& d) {
            auto& form = dynamic_cast<TFormChangePassword&>(d);
            form.EditCurrentPassword->setText(current);
            form.EditPassword->setText(password);
            return int(QDialog::Accepted);
        });
        runGuarded([this] { main().N104Click(); });
    }
    void recover(const QString& login) {
        run_->screen.answer([=](QDialog& d) {
            dynamic_cast<TFormForgotPassword&>(d).Edit1->setText(login);
            return int(QDialog::Accepted);
        });
        runGuarded([this] { main().N10Click(); });
    }
    // The kinds used here are "notice", filed after a password change, and "reset", filed by a
    // recovery. The kind is put into the SQL text as it is, so pass fixed words only.
    int requests(const QString& kind) {
        return TestDb::scalar(u"SELECT COUNT(*) FROM vex_mail_request WHERE kind='%1'"_s.arg(kind))
            .toInt();
    }

  private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips all the tests of the class, so nothing below needs to ask
        // for the mode again.
        if (!TestDb::guarded()) QSKIP("guarded mode only");
        TestDb::resetSchema();
        // An expert, a blocked one and one whose login has capitals (passwords set in init).
        TestDb::insertExpert();
        TestDb::insertExpert(TestDb::blockedExpert({}));
        TestDb::insertExpert({.id = 15,
                              .email = u"Mixed.Case@Test.ru"_s,
                              .surname = u"Лебедева"_s,
                              .name = u"Ольга"_s,
                              .patronymic = u"Ивановна"_s});
    }

    void init() {
        TestDb::exec(u"DELETE FROM vex_mail_request"_s);
        // Some rows fail on purpose, and their recorded failures must not carry over into the next
        // test.
        TestDb::exec(u"DELETE FROM vex_guard_failure"_s);
        // No mail setting at all: guarded mode reads none.
        run_ = std::make_unique<ProgramRun>(dir_);
        QVERIFY(DataEM->connected());
        // There is no WHERE: one hash is computed and given to all accounts, the blocked one
        // included.
        TestDb::exec(u"UPDATE vex_users SET password=?"_s,
                     {QString::fromLatin1(TBCrypt::HashPassword(kOld))});
    }

    // Without this, the assignment in init would build the next ProgramRun while the old one still
    // existed, and two would share the global form and data module.
    void cleanup() { run_.reset(); }

    void changeDialogAsksForTheCurrentPassword() {
        run_->signInAs(10);
        TFormChangePassword form;
        QVERIFY(form.EditCurrentPassword);
        QCOMPARE(form.LabelCurrent->text(), u"Текущий пароль:"_s);
        QCOMPARE(form.LabelCurrent->buddy(), form.EditCurrentPassword);
        QCOMPARE(form.EditCurrentPassword->maxLength(), 25);
        QCOMPARE(form.EditCurrentPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(form.EditCurrentPassword->placeholderText(), u"Введите Ваш текущий пароль"_s);
        QCOMPARE(form.Label1->text(), u"Новый пароль:"_s);
        form.show();
        // Qt reports no focus widget unless the application has an active window, so this must
        // come before the focus checks. They poll, because focus moves through the event loop.
        QApplication::setActiveWindow(&form);
        form.FormShow();
        QTRY_COMPARE(QApplication::focusWidget(), form.EditCurrentPassword);
        QTest::keyClick(form.EditCurrentPassword, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), form.EditPassword);
    }

    void changeOnTheServer_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");
        // The spaces around the new password are to be dropped: "  Новый пароль 2  " is stored as
        // the hash of "Новый пароль 2", which is why the check below trims too.
        QTest::newRow("changed")
            << kOld << u"  Новый пароль 2  "_s
            << u"Пароль изменён. Уведомление об этом будет отправлено на электронную почту "
               "expert@test.ru."_s
            << true;
        QTest::newRow("wrong current password")
            << u"не тот"_s << u"Новый пароль 2"_s << u"Не верный текущий пароль"_s << false;
        QTest::newRow("no current password")
            << QString() << u"Новый пароль 2"_s << u"Не введен текущий пароль"_s << false;
        // Three spaces trim to nothing, so the answer is that of an empty new password, although
        // the current one is right.
        QTest::newRow("no new password")
            << kOld << u"   "_s << u"Не введен новый пароль"_s << false;
    }
    void changeOnTheServer() {
        QFETCH(QString, current);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, changed);
        run_->signInAs(10);
        // Set once more after the sign-in, so that kOld is the current password whatever signing
        // in did to the row. The hash to compare with is read only after this.
        TestDb::exec(u"UPDATE vex_users SET password=? WHERE id=10"_s,
                     {QString::fromLatin1(TBCrypt::HashPassword(kOld))});
        const QByteArray before = storedHash(10);
        change(current, password);
        // The whole list is compared, so a second message would fail the test as surely as a wrong
        // one.
        QCOMPARE(run_->screen.texts(), QStringList{message});
        const QByteArray after = storedHash(10);
        if (changed) {
            // The prefix gives the bcrypt version and the cost, 10. The next two checks show that
            // the new password opens this hash and the old one no longer does.
            QVERIFY(after.startsWith("$2a$10$"));
            QVERIFY(TBCrypt::CheckPassword(password.trimmed(), after));
            QVERIFY(!TBCrypt::CheckPassword(kOld, after));
            QCOMPARE(requests(u"notice"_s), 1);  // the mailer tells the expert, without it
            // Still signed in: the server keeps this session.
            QCOMPARE(
                TestDb::scalar(u"SELECT COUNT(*) FROM vex_guard_session WHERE userID=10"_s).toInt(),
                1);
        } else {
            // A new hash of the same password would have another salt, so equal bytes prove that
            // the row was not rewritten at all.
            QCOMPARE(after, before);
            QCOMPARE(requests(u"notice"_s), 0);
        }
    }

    // The session ended on the server meanwhile (the password set at another workstation): the
    // change is refused and the workstation is signed out, as when a reconnect finds it so.
    void changeAfterTheSessionEndedSignsOut() {
        run_->signInAs(10);
        // Ends the sessions behind the program's back: it still takes account 10 as signed in. The
        // current password typed next is right, so only the ended session can cause the refusal.
        TestDb::exec(u"CALL guard_end_sessions(10, '')"_s);
        const QByteArray before = storedHash(10);
        change(kOld, u"Новый пароль 3"_s);
        QTRY_COMPARE(run_->screen.texts(), QStringList{ServerSession::endedText()});
        QCOMPARE(storedHash(10), before);
        QCOMPARE(DataEM->userID, -1);
        QCOMPARE(main().panelText(0), u"Не авторизованный пользователь"_s);
        QVERIFY(!main().menuItem(u"N104"_s)->isEnabled());
    }

    void recoveryIsARequest_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("requests");
        // Each row is asked for twice, hence two messages but one stored request. The first
        // message shows the login without the spaces typed around it.
        QTest::newRow("found twice: the second waits")
            << u"  expert@test.ru "_s
            << QStringList{u"На электронную почту expert@test.ru Вам отправлен пароль."_s,
                           TFormForgotPassword::waitText(u"expert@test.ru"_s)}
            << 1;
        QTest::newRow("the stored address, not the typed one")
            << u"mixed.case@test.ru"_s
            << QStringList{u"На электронную почту Mixed.Case@Test.ru Вам отправлен пароль."_s,
                           TFormForgotPassword::waitText(u"Mixed.Case@Test.ru"_s)}
            << 1;
        // A blocked account gets word for word the answer of an unknown one, both times, and no
        // request is stored for it.
        QTest::newRow("blocked account")
            << u"blocked@test.ru"_s
            << QStringList(2, u"Пользователь с логином blocked@test.ru не найден в БД"_s) << 0;
        QTest::newRow("unknown") << u"nobody@test.ru"_s
                                 << QStringList(
                                        2,
                                        u"Пользователь с логином nobody@test.ru не найден в БД"_s)
                                 << 0;
    }
    // Anyone may ask, signed in or not; the password stays as it is until the mailer has mailed
    // a new one.
    void recoveryIsARequest() {
        QFETCH(QString, login);
        QFETCH(QStringList, messages);
        QFETCH(int, requests);
        const QByteArray before = storedHash(10);
        recover(login);
        recover(login);
        QCOMPARE(run_->screen.texts(), messages);
        // The fetched number hides the method of the same name, so the call needs this->.
        QCOMPARE(this->requests(u"reset"_s), requests);
        QCOMPARE(storedHash(10), before);
        QVERIFY(Settings::value(u"MailPassword"_s).isEmpty());
    }
};

QTEST_MAIN(TestServerPasswords)
#include "tst_serverpasswords.moc"
