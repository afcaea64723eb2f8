// Password change and recovery through the main menu with DbGuard=off, against the legacy test
// MariaDB and the test mail server: the dialogs are answered and the message boxes recorded by the
// screen script.
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QtTest>

#include "MailTestSupport.h"
#include "ProgramRun.h"
#include "app/UnitMainEM.h"
#include "credentials/UnitChangePassword.h"
#include "credentials/UnitForgotPassword.h"
#include "data/ADataEM.h"
#include "hashing/Bcrypt.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

// The password every seeded account starts with and is put back to after each test. It holds
// Cyrillic letters and blanks, so hashing and checking must agree on how text becomes bytes.
const QString kOld = u"Старый пароль 1"_s;
const QString kExpert = u"expert@test.ru"_s;
const QString kSender = u"Образовательный центр \"Талвир\""_s;
// Closing part shared by the change and the recovery mail. Bodies are compared as whole strings,
// so even the mixed case of the tags counts.
const QString kNotes =
    u"<p align=\"center\"><Font color=\"blue\">Это письмо создано автоматически. Не отвечайте на "
    "него.</font></p><p align=\"center\"><Font color=\"blue\">Если это письмо адресовано не Вам, "
    "удалите его.</font></p>"_s;
const QString kMailFailedChange = u"Не удалось отправить сообщение с новым паролем."_s;
const QString kMailFailedRecovery =
    u"Не удалось отправить сообщение с восстановленным паролем. Проверьте правильность "
    "введенного E-Mail и повторите попытку восстановления позже."_s;

// The password a mail body carries, as the expert reads it.
QString passwordIn(const QString& body) {
    // The capture is non-greedy and stops at the first closing font tag, and the plus sign is
    // escaped because it is a regex operator. Going through QTextDocumentFragment turns entities
    // back into characters, so &lt;b&gt; in the body comes out as <b>. Without a match the result
    // is a null string, which fails any comparison with a real password.
    const auto m = QRegularExpression(u"<font size=\"\\+2\">(.*?)</font>"_s).match(body);
    return m.hasMatch() ? QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText() : QString();
}

QByteArray storedHash(int id) {
    // Reads the column straight from the table, bypassing the program, so a test sees what was
    // really stored and not what the program reports.
    return TestDb::scalar(u"SELECT password FROM vex_users WHERE id=%1"_s.arg(id))
        .toString()
        .toLatin1();
}

// Every stored password, to see that nothing changed.
QString allHashes() {
    // Ordering by id makes the joined string the same on each call, so two snapshots can be
    // compared directly. With the six seeded accounts and 60-character bcrypt hashes it is 365
    // characters long, commas included.
    return TestDb::scalar(u"SELECT GROUP_CONCAT(password ORDER BY id) FROM vex_users"_s).toString();
}

}  // namespace

// Each test runs against a freshly started program signed in as account 10. A test queues an
// answer for the modal dialog, triggers the menu handler, then checks three independent results:
// the recorded message boxes, the hash in vex_users and the mail that arrived. The accounts are
// inserted once and shared by all tests, so cleanup has to restore their passwords.
class TestPasswords : public QObject {
    Q_OBJECT

  private:
    // One settings folder serves the whole run. It is declared before run_, so it also outlives
    // the program object when members are destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    // Dereferences the global at each call instead of keeping a reference, because init builds a
    // new ProgramRun for each test.
    TFormMainEM& main() { return *FormMainEM; }

    // Rewrites the settings of the running program without a restart. Tests use it to make mail
    // fail and then work again within one session; the next init starts from the "tls" settings
    // anyway.
    void useMailServer(const QString& server) {
        TestDb::writeSettings(dir_, TestMail::settings(server));
    }

    // Runs "Изменить пароль" typing `password` (or cancelling).
    void change(const QString& password, int result = QDialog::Accepted) {
        // The answer must be queued before the click, since the handler opens the dialog and waits
        // for its result. The lambda copies password and result. A different dialog makes the
        // reference cast throw, so the wrong form cannot pass unnoticed. The text is filled in
        // even for a cancel, which shows that a typed password is then ignored.
        run_->screen.answer([=](QDialog& d) {
            dynamic_cast<TFormChangePassword&>(d).EditPassword->setText(password);
            return result;
        });
        runGuarded([this] { main().N104Click(); });
    }

    // Runs "Забыли пароль?" typing `login` (or cancelling).
    void recover(const QString& login, int result = QDialog::Accepted) {
        // Works like change(): the queued answer fills the login box and returns the dialog result
        // when the handler behind the menu item opens the form.
        run_->screen.answer([=](QDialog& d) {
            dynamic_cast<TFormForgotPassword&>(d).Edit1->setText(login);
            return result;
        });
        runGuarded([this] { main().N10Click(); });
    }

    // Gives an empty object unless exactly one message arrived, so the field comparisons in the
    // caller fail for none as well as for two. The check is a warning and not a QCOMPARE because
    // that macro returns without a value, which a function with a result cannot do.
    QJsonObject onlyMail() {
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        if (mail.size() != 1) qWarning("%d messages", int(mail.size()));
        return mail.size() == 1 ? mail.first() : QJsonObject();
    }

  private Q_SLOTS:
    // A skip here skips every test of the class, so nothing below runs against a guarded server.
    void initTestCase() {
        // The workstation's own hashing and mail: legacy mode (tst_serverpasswords: guarded).
        if (TestDb::guarded()) QSKIP("the legacy server's password commands");
        TestDb::resetSchema();
        // Hashed once and reused for all accounts, because bcrypt is slow by design. Accounts 13
        // and 14 share an address and differ in role, which recoveryPicksTheExpertOfASharedAddress
        // depends on.
        const QString hash = QString::fromLatin1(TBCrypt::HashPassword(kOld));
        // An expert, a blocked one, a participant, a login two accounts share, one in capitals.
        for (const TestDb::Expert& account : {TestDb::Expert{.password = hash},
                                              TestDb::blockedExpert(hash),
                                              {.id = 12,
                                              .email = u"pupil@test.ru"_s,
                                              .password = hash,
                                              .surname = u"Сидоров"_s,
                                              .name = u"Иван"_s,
                                              .patronymic = u"Иванович"_s,
                                              .role = 4},
                                              {.id = 13,
                                              .email = u"shared@test.ru"_s,
                                              .password = hash,
                                              .surname = u"Орлов"_s,
                                              .name = u"Олег"_s,
                                              .patronymic = u"Олегович"_s,
                                              .role = 4},
                                              {.id = 14,
                                              .email = u"shared@test.ru"_s,
                                              .password = hash,
                                              .surname = u"Орлова"_s,
                                              .name = u"Анна"_s,
                                              .patronymic = u"Олеговна"_s},
                                              {.id = 15,
                                              .email = u"Mixed.Case@Test.ru"_s,
                                              .password = hash,
                                              .surname = u"Лебедева"_s,
                                              .name = u"Ольга"_s,
                                              .patronymic = u"Ивановна"_s}})
            TestDb::insertExpert(account);
    }

    // Emptying the mailbox first lets onlyMail count just the messages of the current test. If a
    // check here fails, Qt Test does not run the test function.
    void init() {
        TestMail::clear(u"tls"_s);
        run_ = std::make_unique<ProgramRun>();
        // The wait cursor of hashing and mail is gone before any message appears.
        run_->screen.onBox = [](const ScreenScript::Box&) {
            // A failing QVERIFY leaves only this lambda. The test is marked as failed, but the
            // handler that showed the box carries on.
            QVERIFY(!QApplication::overrideCursor());
        };
        run_->start(dir_, TestMail::settings(u"tls"_s));
        QVERIFY(DataEM->connected());
        run_->signInAs(10);
        QCOMPARE(DataEM->LoginUser, kExpert);
    }

    // Runs after failed tests too. The program is shut down first, then the UPDATE, which has no
    // WHERE clause, gives all accounts the old password again under a fresh salt.
    void cleanup() {
        run_.reset();
        const QString hash = QString::fromLatin1(TBCrypt::HashPassword(kOld));
        TestDb::exec(u"UPDATE vex_users SET password=?"_s, {hash});
    }

    // The first column selects the form and with it the expected echo mode. The texts are pinned
    // literally: the placeholder of the change form has two blanks where its hint has one.
    void dialogs_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("confirmHint");
        QTest::newRow("change")
            << true << u"FormChangePassword"_s << u"Установить новый пароль"_s << u"Новый пароль:"_s
            << u"EditPassword"_s << 25 << u"Введите Ваш новый  пароль"_s  // two blanks
            << u"Введите Ваш новый пароль"_s << u"Изменить пароль"_s
            << u"Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  Если Ваш "
               "логин не является E-Mail, то отправка письма не состоится"_s;
        QTest::newRow("recovery")
            << false << u"FormForgotPassword"_s << u"Восстановление пароля"_s
            << u"Логин (E-Mail):"_s << u"Edit1"_s << 256 << u"Поля для ввода логина"_s
            << u"Введите свой логин"_s << u"Восстановить"_s
            << u"Выслать на Ваш электронный адрес пароль.  Если Ваш логин не является "
               "E-Mail, то обратитесь к школьному координатору"_s;
    }
    void dialogs() {
        QFETCH(bool, change);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QFETCH(QString, box);
        QFETCH(int, maxLength);
        QFETCH(QString, placeholder);
        QFETCH(QString, hint);
        QFETCH(QString, confirm);
        QFETCH(QString, confirmHint);
        TFormChangePassword changeForm;
        TFormForgotPassword recoveryForm;
        // Both forms are built, but only the chosen one is examined. The cast gives the
        // conditional a common type, since the two form classes do not convert to each other.
        QDialog& form = change ? static_cast<QDialog&>(changeForm) : recoveryForm;
        auto* Label1 = form.findChild<QLabel*>(u"Label1"_s);
        auto* edit = form.findChild<QLineEdit*>(box);
        auto* BitBtn1 = form.findChild<QPushButton*>(u"BitBtn1"_s);
        auto* BitBtn2 = form.findChild<QPushButton*>(u"BitBtn2"_s);
        // findChild returns null when no child has that name and type, so this has to come before
        // the pointers are used.
        QVERIFY(Label1 && edit && BitBtn1 && BitBtn2);
        QCOMPARE(form.objectName(), name);
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(Label1->text(), label);
        QCOMPARE(Label1->buddy(), edit);
        QCOMPARE(edit->maxLength(), maxLength);
        QCOMPARE(edit->echoMode(), change ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(edit->placeholderText(), placeholder);
        QCOMPARE(edit->statusTip(), hint);
        QCOMPARE(BitBtn1->text(), confirm);
        QCOMPARE(BitBtn1->statusTip(), confirmHint);
        QVERIFY(BitBtn1->isDefault());
        QCOMPARE(BitBtn2->text(), u"Отмена"_s);

        // Showing puts the keyboard into the box; the box takes no more than its limit.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Moves the focus away first, so that finding it in the box afterwards is the work of
        // FormShow and not of the default tab order.
        BitBtn2->setFocus();
        if (change)
            changeForm.FormShow();
        else
            recoveryForm.FormShow();
        // Focus changes arrive through the event loop, so the comparison is retried until it holds
        // or times out.
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // Types five characters too many: 30 for the password box, of which 25 stay, and 261 for
        // the login box, of which 256 stay.
        QTest::keyClicks(edit, QString(maxLength + 5, u'x'));
        QCOMPARE(edit->text().size(), maxLength);
        // The new password shows as asterisks, not the style's own dots.
        if (change) QCOMPARE(edit->displayText(), QString(maxLength, u'*'));
    }

    void changeStoresAndMails_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        // The 18 typed characters shrink to 14: the outer blanks go, the inner ones are part of
        // the password.
        QTest::newRow("blanks around") << u"  Новый пароль 7  "_s << u"Новый пароль 7"_s;
        // The box's limit, with markup characters that must reach the expert as typed.
        const QString longest = u"<b>&amp;\"Пароль\"</b>x25!!"_s;
        QTest::newRow("25 characters and markup") << longest << longest;
    }
    void changeStoresAndMails() {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        // QLineEdit cuts text set from code at its maximum length, so a longer test value would be
        // shortened before the program saw it.
        QVERIFY(typed.size() <= 25);
        change(typed);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"На электронную почту expert@test.ru Вам отправлен новый пароль."_s});
        QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Information);
        // Checked against the trimmed password, while the next line makes sure the old one has
        // stopped working.
        QVERIFY(TBCrypt::CheckPassword(password, storedHash(10)));
        QVERIFY(!TBCrypt::CheckPassword(kOld, storedHash(10)));

        const QJsonObject mail = onlyMail();
        QCOMPARE(mail["subject"].toString(), u"Изменение пароля"_s);
        // The sender name contains quotation marks and Cyrillic letters, so this also covers its
        // encoding in the mail header.
        QCOMPARE(mail["fromName"].toString(), kSender);
        QCOMPARE(mail["envelopeTo"].toArray(), QJsonArray{kExpert});
        QCOMPARE(passwordIn(mail["body"].toString()), password);
        // Ties mail and database together: the password as the expert reads it must be the one
        // that opens the account.
        QVERIFY(TBCrypt::CheckPassword(passwordIn(mail["body"].toString()), storedHash(10)));
        // The rest of the account rows are as they were; the expert stays signed in.
        QVERIFY(TBCrypt::CheckPassword(kOld, storedHash(14)));
        QCOMPARE(DataEM->userID, 10);
    }

    // Compares the whole body, where changeStoresAndMails looks only at the password inside it.
    // "Abc-123" has no markup characters, so it stands in the body exactly as typed.
    void changeMailBody() {
        change(u"Abc-123"_s);
        QCOMPARE(onlyMail()["body"].toString(),
                 u"<P align=\"center\"><B>Ваш новый пароль:</B></P><P align=\"center\"><B><font "
                 "size=\"+2\">Abc-123</font></B></P>"_s +
                     kNotes);
    }

    void changeRefusedOrCancelled_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty") << QString() << int(QDialog::Accepted)
                               << QStringList{u"Не введен новый пароль"_s};
        QTest::newRow("blanks only")
            << u"   "_s << int(QDialog::Accepted) << QStringList{u"Не введен новый пароль"_s};
        // The typed text would be acceptable, so only the dialog result can be what prevents the
        // change.
        QTest::newRow("cancel") << u"Новый"_s << int(QDialog::Rejected) << QStringList();
    }
    void changeRefusedOrCancelled() {
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        // Taken before the dialog runs. Every account is compared, so a write to the wrong row
        // would show as well.
        const QString before = allHashes();
        change(typed, result);
        QCOMPARE(run_->screen.texts(), messages);
        QCOMPARE(allHashes(), before);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
    }

    // A change stays in force when its mail cannot be sent: the expert typed the new password and
    // knows it. Recovery behaves the other way round, see recoveryMailFailureKeepsOldPassword.
    void changeKeepsNewPasswordWhenMailFails() {
        useMailServer(u"closed"_s);
        change(u"Новый пароль"_s);
        QCOMPARE(run_->screen.texts(), QStringList{kMailFailedChange});
        QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Error);
        QVERIFY(TBCrypt::CheckPassword(u"Новый пароль"_s, storedHash(10)));
    }

    void recoveryInputChecked_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("message");
        const QString notMail = u"Введенный логин не является адресом электронной почты"_s;
        // The trailing blank belongs to the expected message.
        QTest::newRow("empty") << QString() << u"Не введен логин "_s;
        QTest::newRow("blanks only") << u"   "_s << u"Не введен логин "_s;
        // The two malformed logins each lack one thing: "expert.test.ru" has dots but no @,
        // "expert@testru" has an @ but no dot.
        QTest::newRow("no @") << u"expert.test.ru"_s << notMail;
        QTest::newRow("no dot") << u"expert@testru"_s << notMail;
    }
    void recoveryInputChecked() {
        QFETCH(QString, login);
        QFETCH(QString, message);
        // Without a connection any statement would raise: only the check's message may appear.
        DataEM->DataModuleDestroy();
        recover(login);
        QCOMPARE(run_->screen.texts(), QStringList{message});
    }

    // All rows contain an @ and a dot, so they pass the address check and reach the lookup. An
    // unknown login, a blocked expert and a participant must all get the same answer.
    void recoveryOnlyForActiveExperts_data() {
        QTest::addColumn<QString>("login");
        QTest::newRow("unknown") << u"nobody@test.ru"_s;
        QTest::newRow("blocked expert") << u"blocked@test.ru"_s;
        QTest::newRow("participant") << u"pupil@test.ru"_s;
        QTest::newRow("sql in the login") << u"x' OR 'a'='a@x.ru"_s;
    }
    void recoveryOnlyForActiveExperts() {
        QFETCH(QString, login);
        const QString before = allHashes();
        recover(login);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Пользователь с логином "_s + login + u" не найден в БД"_s});
        QCOMPARE(allHashes(), before);
        QCOMPARE(TestMail::received(u"tls"_s).size(), 0);
        // The lookup query must be closed even when it found nobody.
        QVERIFY(!DataEM->ForgotPassword->active());
    }

    void recoveryCancelled() {
        const QString before = allHashes();
        // Uses a login that would be found, so only the cancel can keep the hashes as they were.
        recover(kExpert, QDialog::Rejected);
        QVERIFY(run_->screen.texts().isEmpty());
        QCOMPARE(allHashes(), before);
    }

    void twoRecoveriesOnlySecondWorks() {
        QStringList passwords;
        for (int i = 0; i < 2; ++i) {
            // Mail and recorded boxes pile up between rounds. Without clearing both, the second
            // round would find two messages and two texts.
            TestMail::clear(u"tls"_s);
            run_->screen.clear();
            // The outer blanks must not hinder the lookup, and the confirmation shows the address
            // without them.
            recover(u"  expert@test.ru "_s);
            QCOMPARE(run_->screen.texts(),
                     QStringList{u"На электронную почту expert@test.ru Вам отправлен пароль."_s});
            QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Information);
            const QJsonObject mail = onlyMail();
            QCOMPARE(mail["subject"].toString(), u"Восстановление пароля"_s);
            QCOMPARE(mail["fromName"].toString(), kSender);
            QCOMPARE(mail["envelopeTo"].toArray(), QJsonArray{kExpert});
            const QString password = passwordIn(mail["body"].toString());
            // A generated password is eight capital letters from A to Y; Z is not accepted. The
            // anchors also reject stray markup or blanks around it.
            QVERIFY2(QRegularExpression(u"^[A-Y]{8}$"_s).match(password).hasMatch(),
                     qPrintable(password));
            QCOMPARE(mail["body"].toString(),
                     u"<P align=\"center\"><B>Ваш пароль:</B></P><P align=\"center\"><B><font "
                     "size=\"+2\">"_s +
                         password + u"</font></B></P>"_s + kNotes);
            passwords << password;
        }
        QVERIFY(passwords[0] != passwords[1]);
        // The second recovery replaces the first: only the latest mailed password opens the
        // account, and neither the first one nor the original does.
        QVERIFY(TBCrypt::CheckPassword(passwords[1], storedHash(10)));
        QVERIFY(!TBCrypt::CheckPassword(passwords[0], storedHash(10)));
        QVERIFY(!TBCrypt::CheckPassword(kOld, storedHash(10)));
        QVERIFY(!DataEM->ForgotPassword->active());
        // The change is committed: a new connection sees it too.
        run_->finish();
        run_->start(dir_, TestMail::settings(u"tls"_s));
        QVERIFY(TBCrypt::CheckPassword(passwords[1], storedHash(10)));
    }

    // Account 13 is a participant and account 14 the expert with the same address. Only 14 may get
    // the new password, although 13 has the lower id.
    void recoveryPicksTheExpertOfASharedAddress() {
        recover(u"shared@test.ru"_s);
        const QString password = passwordIn(onlyMail()["body"].toString());
        QVERIFY(TBCrypt::CheckPassword(password, storedHash(14)));
        QVERIFY(TBCrypt::CheckPassword(kOld, storedHash(13)));
    }

    // The login column compares without regard to case and accents, so a look-alike of an address
    // finds its account: the password still goes only to the address stored in that account.
    void recoveryMailsOnlyTheStoredAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("stored");
        // Baseline row: typed and stored address are identical. In the others they differ, so the
        // expected value is always the stored spelling.
        QTest::newRow("same") << kExpert << 10 << kExpert;
        QTest::newRow("capitals") << u"EXPERT@Test.RU"_s << 10 << kExpert;
        QTest::newRow("accent") << u"expert@tést.ru"_s << 10 << kExpert;
        QTest::newRow("accents everywhere") << u"éxpèrt@tëst.rú"_s << 10 << kExpert;
        // U+FF54 is the fullwidth form of the letter t, a different character that the column
        // still treats as equal.
        QTest::newRow("fullwidth letter") << u"expert@\uFF54est.ru"_s << 10 << kExpert;
        // The reverse case: lower case is typed and the capitals come from the account, which
        // shows that the address is not simply converted to lower case.
        QTest::newRow("stored with capitals")
            << u"mixed.case@test.ru"_s << 15 << u"Mixed.Case@Test.ru"_s;
    }
    void recoveryMailsOnlyTheStoredAddress() {
        QFETCH(QString, typed);
        QFETCH(int, id);
        QFETCH(QString, stored);
        recover(typed);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"На электронную почту "_s + stored + u" Вам отправлен пароль."_s});
        const QJsonObject mail = onlyMail();
        // The envelope decides where the mail is delivered, the To header is what the reader sees.
        // Both must carry the stored address.
        QCOMPARE(mail["envelopeTo"].toArray(), QJsonArray{stored});
        QCOMPARE(mail["to"].toString().toUtf8(), stored.toUtf8());
        QVERIFY(TBCrypt::CheckPassword(passwordIn(mail["body"].toString()), storedHash(id)));
    }

    // In recovery the expert does not know the generated password, so a mail that cannot be sent
    // must leave the old one valid.
    void recoveryMailFailureKeepsOldPassword() {
        useMailServer(u"closed"_s);
        recover(kExpert);
        QCOMPARE(run_->screen.texts(), QStringList{kMailFailedRecovery});
        QCOMPARE(run_->screen.boxes().first().kind, Dialogs::Kind::Error);
        QVERIFY(TBCrypt::CheckPassword(kOld, storedHash(10)));
        // The expert simply tries again once mail works.
        useMailServer(u"tls"_s);
        // Removes the recorded error, or the next comparison would see two texts. The mailbox is
        // left alone, so onlyMail also confirms that the failed attempt delivered nothing there.
        run_->screen.clear();
        recover(kExpert);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"На электронную почту expert@test.ru Вам отправлен пароль."_s});
        QVERIFY(TBCrypt::CheckPassword(passwordIn(onlyMail()["body"].toString()), storedHash(10)));
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPasswords)
#include "tst_passwords.moc"
