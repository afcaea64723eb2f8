// The task kits of db/guard.sql on the real test MariaDB, written to as the workstation's login
// would be by anyone holding its password, without the program's own checks: the marks' maximum
// and rules, the total the server keeps, and the administrator's kit frozen once marks exist.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "TestSupport.h"
#include "data/QueryCatalogue.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPassword = u"Верный-пароль-7"_s;
// The closed-marking text as the workstation shows it and knows a refusal by.
const QString kClosedText = markingClosedText();
const QString kTotalText =
    u"Результат работы по комплекту заданий — сумма баллов за задания: его нельзя записать иначе."_s;

// One connection over TLS as the workstation makes it: the shared login olimp, or, when a login
// is given, the account of that expert's session (signed in through olimp).
class Session {
  public:
    explicit Session(const QString& login = {}) : name_(u"kit-%1"_s.arg(++count_)) {
        QString user = u"olimp"_s, password = TestDb::password();
        if (!login.isEmpty()) signIn(login, &user, &password);
        QSqlDatabase db = connect(name_, user, password);
        if (login.isEmpty()) return;
        QSqlQuery q(db);
        if (!q.exec(u"SET ROLE morvane_expert"_s) || !q.exec(u"USE olimp"_s))
            qFatal("session of %s: %s", qPrintable(login), qPrintable(q.lastError().text()));
        session_ = true;
    }
    ~Session() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The server's message of a statement with `?` values, empty when it succeeds.
    QString messageOf(const QString& statement, const QVariantList& values = {}) const {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        bool ok = q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        if (ok) ok = q.exec();
        // Qt's prepared path reads the server's UTF-8 message as Latin-1.
        return ok ? QString() : QString::fromUtf8(q.lastError().databaseText().toLatin1());
    }
    // The first value of a statement's first row (invalid when it fails).
    QVariant value(const QString& statement) const {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        return q.exec(statement) && q.next() ? q.value(0) : QVariant();
    }
    // A mark written as the workstation writes it: a session through the server's checked write
    // over the mark stored now; another login into the table, the first one inserted, a later
    // one updated.
    QString mark(int work, int task, const QVariant& value) const {
        const QVariant stored = TestDb::scalar(
            u"SELECT (SELECT mark FROM vex_task_mark WHERE applicationID=%1 AND taskNo=%2)"_s
                .arg(work)
                .arg(task));
        if (session_)
            return messageOf(u"CALL guard_write_mark(?, ?, ?, ?)"_s, {work, task, stored, value});
        if (!stored.isNull())
            return messageOf(
                u"UPDATE vex_task_mark SET mark=? WHERE applicationID=? AND taskNo=?"_s,
                {value, work, task});
        return messageOf(
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (?, ?, ?)"_s,
            {work, task, value});
    }
    // A score written as the workstation writes it.
    QString score(int work, double value) const {
        const QString table = session_ ? u"guard_my_works"_s : u"vex_application"_s;
        return messageOf(u"UPDATE %1 SET result=? WHERE id=?"_s.arg(table), {value, work});
    }

  private:
    static QSqlDatabase connect(const QString& name, const QString& user, const QString& password) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
        db.setHostName(TestDb::host());
        db.setPort(17001);
        db.setUserName(user);
        db.setPassword(password);
        // A session's account takes its role before it may use the database.
        if (user == u"olimp"_s) db.setDatabaseName(u"olimp"_s);
        db.setConnectOptions(u"SSL_CA="_s + TestDb::caFile());
        if (!db.open()) qFatal("%s: %s", qPrintable(user), qPrintable(db.lastError().text()));
        return db;
    }
    // The sign-in's account and password of `login`'s new session.
    static void signIn(const QString& login, QString* account, QString* secret) {
        const QString name = u"kit-sign-in"_s;
        {
            QSqlQuery q(connect(name, u"olimp"_s, TestDb::password()));
            q.prepare(u"CALL guard_sign_in(?, ?, @s, @u, @f, @a, @c, @p)"_s);
            q.addBindValue(login);
            q.addBindValue(kPassword);
            if (!q.exec() || !q.exec(u"SELECT @s, @c, @p"_s) || !q.next() ||
                q.value(0).toString() != u"ok")
                qFatal("sign-in of %s failed", qPrintable(login));
            *account = q.value(1).toString();
            *secret = q.value(2).toString();
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    bool session_ = false;
    static inline int count_ = 0;
    QString name_;
};

double resultOf(int work) {
    return TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work)).toDouble();
}

int marksOf(int work) {
    return TestDb::scalar(u"SELECT COUNT(*) FROM vex_task_mark WHERE applicationID=%1"_s.arg(work))
        .toInt();
}

// The server's message of a statement run as its root (the region's administrator), empty when
// it succeeds.
QString rootMessage(const QString& statement) {
    QSqlQuery q(TestDb::openAsRoot(u"kit-root"_s));
    return q.exec(statement) ? QString() : q.lastError().databaseText();
}

}  // namespace

class TestTaskKit : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void markOutsideItsRangeIsRefused_data();
    void markOutsideItsRangeIsRefused();
    void marksFollowTheRulesOfAScore_data();
    void marksFollowTheRulesOfAScore();
    void totalOtherThanTheSumIsRefused();
    void staleMarkIsNotOverwritten();
    void sumKeptAfterTwoExperts();
    void kitFrozenOnceMarksExist();
    void kitsOfOneOlympiadNeverShareAWork();
    void onlyTheAdministratorSetsAKit();
    void withoutAKitScoresStayAsTheyAre();
};

void TestTaskKit::initTestCase() {
    if (!TestDb::guarded()) QSKIP("task kits live in db/guard.sql");
    TestDb::resetSchema();
}

void TestTaskKit::init() {
    for (const char* table : {"vex_areas", "vex_periods", "vex_users", "vex_users4add",
                              "vex_educationallist", "vex_summingup", "vex_permission",
                              "vex_application", "vex_score_history", "vex_guard_failure"})
        TestDb::exec(u"DELETE FROM "_s + QLatin1StringView(table));
    TestDb::endSessions();
    // The marks go without their triggers.
    TestDb::exec({u"TRUNCATE TABLE vex_task_mark"_s, u"TRUNCATE TABLE vex_task_kit"_s});
    TestDb::exec({
        u"INSERT INTO vex_areas (id, name) VALUES (1, 'Центральный'), (2, 'Заречный')"_s,
        u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2025/2026', 0), "
        "(2, '2026/2027', 1)"_s,
        // Mathematics classes 7-8 and physics class 7 have kits; history has none.
        u"INSERT INTO vex_summingup (id, EduID, class7, class8, class9) VALUES "
        "(11, 1, 1, 1, 0), (12, 1, 0, 0, 1), (21, 2, 1, 0, 0), (31, 3, 1, 0, 0)"_s,
    });
    // Experts 57 and 58 of district 1, 59 of district 2; a participant of each district.
    TestDb::insertExpert({.id = 57, .password = {}, .area = 1});
    TestDb::insertExpert(TestDb::secondExpert(58, 1));
    TestDb::insertExpert({.id = 59,
                          .email = u"far@test.ru"_s,
                          .password = {},
                          .surname = u"Сидоров"_s,
                          .name = u"Иван"_s,
                          .patronymic = u"Ильич"_s});
    TestDb::insertParticipant({.id = 101, .area = 1});
    TestDb::insertParticipant({.id = 102, .gender = 1});
    // Mathematics and history open, physics closed.
    TestDb::insertOlympiad();
    TestDb::insertOlympiad(
        {.id = 2, .name = u"Физика"_s, .subject = 2, .prefix = u"PHY"_s, .open = false});
    TestDb::insertOlympiad({.id = 3, .name = u"История"_s, .subject = 3, .prefix = u"HIS"_s});
    // 1001 open, own district; 1002 closed; 1003 another district; 1004 last year's; 1005 class
    // 9, a group without a kit; 1006 history, no kit at all.
    for (const TestDb::Work& work :
         {TestDb::Work{.id = 1001, .participant = 101, .classStudy = 7},
          {.id = 1002, .participant = 101, .olympiad = 2, .classStudy = 7},
          {.id = 1003, .participant = 102, .classStudy = 7},
          {.id = 1004, .participant = 101, .period = 1, .classStudy = 7},
          {.id = 1005, .participant = 101, .classStudy = 9},
          {.id = 1006, .participant = 101, .olympiad = 3, .classStudy = 7}})
        TestDb::insertWork(work);
    TestDb::exec({u"CALL guard_set_kit(11, '7,7,7,7,7', 'Алгебра|Геометрия')"_s,
                  u"CALL guard_set_kit(21, '100,100,100,100', NULL)"_s});
    const QString hash = QString::fromLatin1(TBCrypt::HashPassword(kPassword));
    TestDb::exec(u"UPDATE vex_users SET password=? WHERE roleID=10"_s, {hash});
}

// The next test programs find the server as the other tests left it.
void TestTaskKit::cleanupTestCase() {
    if (!TestDb::guarded()) return;
    TestDb::exec({u"TRUNCATE TABLE vex_task_mark"_s, u"TRUNCATE TABLE vex_task_kit"_s});
}

void TestTaskKit::markOutsideItsRangeIsRefused_data() {
    QTest::addColumn<int>("task");
    QTest::addColumn<QVariant>("mark");
    QTest::addColumn<QString>("message");
    QTest::newRow("above the maximum")
        << 3 << QVariant(8.0) << u"Балл за задание 3 должен быть числом от 0 до 7."_s;
    QTest::newRow("a little above it")
        << 5 << QVariant(7.25) << u"Балл за задание 5 должен быть числом от 0 до 7."_s;
    QTest::newRow("below 0") << 1 << QVariant(-0.5)
                             << u"Балл за задание 1 должен быть числом от 0 до 7."_s;
    QTest::newRow("a task the kit does not have")
        << 6 << QVariant(1.0) << u"Такого задания нет в комплекте этой работы."_s;
}

// The program refuses such a mark before it sends it; an expert's session that sends it anyway is
// refused by the server, and nothing changes.
void TestTaskKit::markOutsideItsRangeIsRefused() {
    QFETCH(int, task);
    QFETCH(QVariant, mark);
    QFETCH(QString, message);
    Session expert(u"expert@test.ru"_s);
    QCOMPARE(expert.mark(1001, task, mark), message);
    QCOMPARE(marksOf(1001), 0);
    if (task > 5) return;
    // Over a mark that stands, the same.
    QCOMPARE(expert.mark(1001, task, 7.0), QString());  // the maximum is a mark
    QCOMPARE(expert.mark(1001, task, mark), message);
    QCOMPARE(resultOf(1001), 7.0);
}

void TestTaskKit::marksFollowTheRulesOfAScore_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("work");
    QTest::newRow("no expert signed in") << QString() << 1001;
    QTest::newRow("marking closed") << u"expert@test.ru"_s << 1002;
    QTest::newRow("another district") << u"expert@test.ru"_s << 1003;
    QTest::newRow("last year's work") << u"expert@test.ru"_s << 1004;
    QTest::newRow("the expert of that district, marking closed") << u"far@test.ru"_s << 1002;
}

void TestTaskKit::marksFollowTheRulesOfAScore() {
    QFETCH(QString, login);
    QFETCH(int, work);
    Session session(login);
    // The shared login may not even name the marks; a session is told marking is closed.
    const QString refusal = session.mark(work, 1, 5.0);
    if (login.isEmpty())
        QVERIFY(!refusal.isEmpty());
    else
        QCOMPARE(refusal, kClosedText);
    QCOMPARE(marksOf(work), 0);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_score_history"_s).toInt(), 0);
    // Nobody signed in on the login deletes a mark either.
    TestDb::exec(u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1001, 1, 2)"_s);
    QVERIFY(!session.messageOf(u"DELETE FROM vex_task_mark WHERE applicationID=1001"_s).isEmpty());
    QVERIFY(!session.messageOf(u"DELETE FROM guard_my_marks WHERE applicationID=1001"_s).isEmpty());
    QCOMPARE(marksOf(1001), 1);
    // A mark stored there by another hand: the answer is the same whatever mark the caller says it
    // saw, so that guessing tells nothing of it.
    TestDb::exec(
        u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (%1, 2, 3)"_s.arg(work));
    const QString write = u"CALL guard_write_mark(?, ?, ?, ?)"_s;
    const QString guessed = session.messageOf(write, {work, 2, 3.0, 5.0});
    QCOMPARE(session.messageOf(write, {work, 2, 4.0, 5.0}), guessed);
    if (login.isEmpty())
        QVERIFY(!guessed.isEmpty());
    else
        QCOMPARE(guessed, kClosedText);
}

// The checked write: a mark stored or changed by another expert since it was read is not
// overwritten, and the server says which of the two happened.
void TestTaskKit::staleMarkIsNotOverwritten() {
    Session first(u"expert@test.ru"_s);
    Session second(u"second@test.ru"_s);
    const QString write = u"CALL guard_write_mark(?, ?, ?, ?)"_s;
    const QVariant none(QMetaType(QMetaType::Double));
    QCOMPARE(first.messageOf(write, {1001, 1, none, 4.0}), QString());
    QVERIFY(second.messageOf(write, {1001, 1, none, 6.0}).contains(u"Duplicate"_s));
    QVERIFY(second.messageOf(write, {1001, 1, 5.0, 6.0}).contains(u"changed since it was read"_s));
    QCOMPARE(
        TestDb::scalar(u"SELECT mark FROM vex_task_mark WHERE applicationID=1001"_s).toDouble(),
        4.0);
    QCOMPARE(second.messageOf(write, {1001, 1, 4.0, 6.0}), QString());
    QCOMPARE(resultOf(1001), 6.0);
}

// Whoever writes the result of a work with a kit directly, the workstation's expert or another
// system, can only write the sum of its marks.
void TestTaskKit::totalOtherThanTheSumIsRefused() {
    Session expert(u"expert@test.ru"_s);
    QCOMPARE(expert.mark(1001, 1, 4.0), QString());
    QCOMPARE(expert.mark(1001, 2, 2.5), QString());
    QCOMPARE(expert.score(1001, 30.0), kTotalText);
    QCOMPARE(rootMessage(u"UPDATE vex_application SET result=30 WHERE id=1001"_s), kTotalText);
    QCOMPARE(resultOf(1001), 6.5);
    QCOMPARE(expert.score(1001, 6.5), QString());  // the sum itself is no change
    // Other columns of the work stay the web system's.
    QCOMPARE(
        rootMessage(u"UPDATE vex_application SET levelolimpID=2, classStudy=8 WHERE id=1001"_s),
        QString());
}

// Two experts of the district mark tasks of one work: the total is the sum of both, and the
// history holds every mark with its task and its expert, and the totals.
void TestTaskKit::sumKeptAfterTwoExperts() {
    Session first(u"expert@test.ru"_s);
    Session second(u"second@test.ru"_s);
    QCOMPARE(first.mark(1001, 1, 7.0), QString());
    QCOMPARE(second.mark(1001, 2, 3.5), QString());
    QCOMPARE(first.mark(1001, 3, 0.0), QString());
    QCOMPARE(second.mark(1001, 1, 6.0), QString());
    QCOMPARE(resultOf(1001), 9.5);
    const QVariantList history = TestDb::row(
        u"SELECT GROUP_CONCAT(CONCAT_WS(':', taskNo, expertID, oldResult, newResult) ORDER BY id "
        "SEPARATOR ' ') FROM vex_score_history WHERE taskNo IS NOT NULL"_s);
    QCOMPARE(history.value(0).toString(), u"1:57:7 2:58:3.5 3:57:0 1:58:7:6"_s);
    QCOMPARE(TestDb::scalar(u"SELECT GROUP_CONCAT(newResult ORDER BY id) FROM vex_score_history "
                            "WHERE taskNo IS NULL"_s)
                 .toString(),
             u"7,10.5,9.5"_s);
    // The view the score sheet reads names the task.
    QCOMPARE(first.value(u"SELECT COUNT(*) FROM guard_score_history WHERE taskNo=1"_s).toInt(), 2);
}

void TestTaskKit::kitFrozenOnceMarksExist() {
    // Before any mark the region may still correct its kit.
    TestDb::exec(u"CALL guard_set_kit(11, '7,7,7,7,8', NULL)"_s);
    QCOMPARE(TestDb::scalar(u"SELECT SUM(maxScore) FROM vex_task_kit WHERE groupID=11"_s).toInt(),
             36);
    Session expert(u"expert@test.ru"_s);
    QCOMPARE(expert.mark(1001, 5, 8.0), QString());
    const QString frozen =
        u"guard_set_kit: works of this group have marks already; the kit stays as it is"_s;
    QCOMPARE(rootMessage(u"CALL guard_set_kit(11, '10,10,10', NULL)"_s), frozen);
    QCOMPARE(rootMessage(u"CALL guard_set_kit(11, '', NULL)"_s), frozen);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_task_kit WHERE groupID=11"_s).toInt(), 5);
    // Another olympiad's kit is not held by these marks.
    QCOMPARE(rootMessage(u"CALL guard_set_kit(21, '50,50', NULL)"_s), QString());
}

void TestTaskKit::kitsOfOneOlympiadNeverShareAWork() {
    TestDb::exec(u"INSERT INTO vex_summingup (id, EduID, class8, class9) VALUES (13, 1, 1, 1)"_s);
    QCOMPARE(rootMessage(u"CALL guard_set_kit(13, '5,5', NULL)"_s),
             u"guard_set_kit: another kit of this olympiad already marks works of this group"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_task_kit WHERE groupID=13"_s).toInt(), 0);
    QCOMPARE(rootMessage(u"CALL guard_set_kit(12, '5,x', NULL)"_s),
             u"guard_set_kit: the maxima are numbers separated by commas"_s);
    QCOMPARE(rootMessage(u"CALL guard_set_kit(12, '500,501', NULL)"_s),
             u"guard_set_kit: the maxima add up to more than 1000"_s);
    QCOMPARE(rootMessage(u"CALL guard_set_kit(12, '5,0', NULL)"_s),
             u"guard_set_kit: every maximum is a number above 0"_s);
    QCOMPARE(TestDb::scalar(u"SELECT COUNT(*) FROM vex_task_kit WHERE groupID=12"_s).toInt(), 0);
}

void TestTaskKit::onlyTheAdministratorSetsAKit() {
    Session expert(u"expert@test.ru"_s);
    QVERIFY(!expert.messageOf(u"CALL guard_set_kit(11, '1', NULL)"_s).isEmpty());
    QVERIFY(!expert.messageOf(u"UPDATE vex_task_kit SET maxScore=100"_s).isEmpty());
    QVERIFY(!expert.messageOf(u"DELETE FROM vex_task_kit"_s).isEmpty());
    QCOMPARE(TestDb::scalar(u"SELECT SUM(maxScore) FROM vex_task_kit"_s).toInt(), 435);
}

// A group without a kit and an olympiad without any: scores as before, marks refused.
void TestTaskKit::withoutAKitScoresStayAsTheyAre() {
    Session expert(u"expert@test.ru"_s);
    QCOMPARE(expert.score(1005, 12.5), QString());
    QCOMPARE(expert.score(1006, 40.0), QString());
    QCOMPARE(resultOf(1005), 12.5);
    QCOMPARE(expert.mark(1006, 1, 1.0), u"Такого задания нет в комплекте этой работы."_s);
    QCOMPARE(resultOf(1006), 40.0);
}

QTEST_MAIN(TestTaskKit)
#include "tst_taskkit.moc"
