#include "data/ADataEM.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <optional>
#include <stdexcept>

#include "data/PasswordCipher.h"
#include "data/QueryCatalogue.h"
#include "data/Settings.h"
#include "error/Error.h"
#include "mail/Mail.h"
#include "mail/PasswordMail.h"

TDataEM* DataEM = nullptr;

TDataEM& dataModule() {
    if (!DataEM) throw Error(notConnectedText());
    return *DataEM;
}

namespace {

const QString kJoiner = QStringLiteral(" поднята ошибка, с сообщением : ");
const QString kBreaks = QStringLiteral("\r\n\r\n");
// Names of the two error types a connection attempt can meet.
const QString kDriverErrorType = QStringLiteral("EMySQLNativeError");
const QString kOtherErrorType = QStringLiteral("EConnectionError");

// Sorts a driver error into the four headings by the server's error number.
QString heading(const QString& nativeCode) {
    static const QStringList expired{QStringLiteral("1820"), QStringLiteral("1862")};
    // Besides the server not answering: too many connections (1040), a cluster node not ready to
    // serve (1047), a TLS link that could not be set up (2026).
    static const QStringList gone{QStringLiteral("2002"), QStringLiteral("2003"),
                                  QStringLiteral("2005"), QStringLiteral("2006"),
                                  QStringLiteral("2013"), QStringLiteral("1040"),
                                  QStringLiteral("1047"), QStringLiteral("2026")};
    if (nativeCode == QStringLiteral("1045"))
        return QStringLiteral("DBConnection Error. User name or password are incorrect") + kBreaks;
    if (expired.contains(nativeCode))
        return QStringLiteral("DBConnection Error. User password is expired") + kBreaks;
    if (gone.contains(nativeCode))
        return QStringLiteral("DBConnection Error. DBMS is not accessible due to some reason") +
               kBreaks;
    return QStringLiteral("DBConnection Error. UnknownMistake") + kBreaks;
}

Error connectionError(const QSqlError& error) {
    if (error.nativeErrorCode().isEmpty())
        return Error(kOtherErrorType + kJoiner + kBreaks + error.text());
    return Error(heading(error.nativeErrorCode()) + kDriverErrorType + kJoiner +
                 driverMessage(error));
}

// A server that answered but is not fit to serve: refused under the heading of a server that is
// not accessible, naming the server and the reason.
Error unfitServer(const DbLink::Server& server, const QString& reason) {
    return Error(heading(QStringLiteral("2026")) + kOtherErrorType + kJoiner +
                 QStringLiteral("Сервер базы данных %1: %2.").arg(server.text(), reason));
}

// A connection attempt that failed on one server; `next`: another server of the list may serve
// (a failure of the login itself would fail on every server alike).
struct LinkFailure {
    Error error;
    bool next;
};

// The server refused the session's account (it was dropped: the session ended on the server).
struct SessionRefused {};

LinkFailure failureOf(const QSqlError& error, const DbLink::Server& server) {
    static const QStringList login{QStringLiteral("1044"), QStringLiteral("1045"),
                                   QStringLiteral("1820"), QStringLiteral("1862"),
                                   QStringLiteral("4151")};
    const QString code = error.nativeErrorCode();
    const QString refused = DbLink::refusalReason(error, server.host);
    if (!refused.isEmpty()) return {unfitServer(server, refused), true};
    return {connectionError(error), !code.isEmpty() && !login.contains(code)};
}

QString dbPassword() {
    bool ok = false;
    const qint32 key = Settings::required(QStringLiteral("DbPasswordKey")).toInt(&ok);
    if (!ok) throw Settings::badValue(QStringLiteral("DbPasswordKey"));
    const QString password = PasswordCipher::decipher(
        Settings::required(QStringLiteral("DbPasswordEnciphered"), true), key, &ok);
    if (!ok) throw Settings::badValue(QStringLiteral("DbPasswordEnciphered"));
    return password;
}

TparamConnect profile(const QString& password, const QString& server, int port) {
    return {QStringLiteral("User_Name=olimp"), QStringLiteral("Password=") + password,
            QStringLiteral("Server=") + server, QStringLiteral("Database=olimp"),
            QStringLiteral("Port=%1").arg(port)};
}

}  // namespace

QString TDataEM::connectionName() { return QStringLiteral("FDConnection1"); }

TDataEM::TDataEM(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataEM"));
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName());
    for (const QueryDef& def : queryCatalogue()) makeQuery(def.name, this);
    auto need = [this](const char* name) {
        Query* q = query(QString::fromLatin1(name));
        if (!q) throw std::logic_error(name);
        return q;
    };
    Qauthorization = need("Qauthorization");
    LastEnter = need("LastEnter");
    ForgotPassword = need("ForgotPassword");
    newPassword = need("newPassword");
    GeneralData = need("GeneralData");
    GeneralDataUPD = need("GeneralDataUPD");
    GETareaID = need("GETareaID");
    GETSubjectsEXPadd = need("GETSubjectsEXPadd");
    GETarea = need("GETarea");
    academicdegree = need("academicdegree");
    UPDadress = need("UPDadress");
    UPDbank = need("UPDbank");
    UPDpassport = need("UPDpassport");
    UPDpost = need("UPDpost");
    GETallSubjectsEXP = need("GETallSubjectsEXP");
    GETSubjectsEXP = need("GETSubjectsEXP");
    GETeduExp = need("GETeduExp");
    GETgroup = need("GETgroup");
    GETgroupInit = need("GETgroupInit");
    GETpermissionR = need("GETpermissionR");
    GETcreateRaitngFinal = need("GETcreateRaitngFinal");
    UPDstatusResult = need("UPDstatusResult");
    GETnameActivePeriod = need("GETnameActivePeriod");
    GETnameArea = need("GETnameArea");
    GETmethod = need("GETmethod");
    isViewAnn = need("isViewAnn");
    GETadv = need("GETadv");

    // The shared score list writes nothing: each score sheet writes through a list of its own.
    SourceGETarea = new DataSource(GETarea, this);
    Sourceacademicdegree = new DataSource(academicdegree, this);
    SourceGETeduExp = new DataSource(GETeduExp, this);
    SourceGETgroup = new DataSource(GETgroup, this);
    SourceGETcreateRaitngFinal = new DataSource(GETcreateRaitngFinal, this);
    SourceGETmethod = new DataSource(GETmethod, this);
}

TDataEM::~TDataEM() {
    DataModuleDestroy();
    QSqlDatabase::removeDatabase(connectionName());
}

Query* TDataEM::query(const QString& name) const {
    for (Query* q : queries_)
        if (q->name() == name) return q;
    return nullptr;
}

Query* TDataEM::makeQuery(const QString& name, QObject* owner) {
    auto* q = new Query(name, owner);
    q->setConnectionName(connectionName());
    q->setKeeper(this);
    for (const QueryDef& def : queryCatalogue()) {
        if (def.name != name) continue;
        q->setSql(guarded_ ? guardedLines(def) : def.lines);
        for (const ParamDef& p : def.params) q->declareParam(p.name, p.type, p.maxLength);
    }
    queries_ << q;
    return q;
}

Query* TDataEM::newQuery(const QString& name, QObject* owner) {
    if (!query(name)) throw std::logic_error(name.toStdString());
    return forgetWhenGone(makeQuery(name, owner));
}

Query* TDataEM::forgetWhenGone(Query* q) {
    connect(q, &QObject::destroyed, this, [this, q] { queries_.removeOne(q); });
    return q;
}

std::unique_ptr<Query> TDataEM::ownQuery(const QString& name) {
    return std::unique_ptr<Query>(newQuery(name, nullptr));
}

std::unique_ptr<Query> TDataEM::ownQuery(const Statement& statement) {
    std::unique_ptr<Query> q(forgetWhenGone(makeQuery(QStringLiteral("statement"), nullptr)));
    setStatement(*q, statement);
    return q;
}

void TDataEM::DataModuleCreate() {
    areaID = 0;
    userID = -1;
    FIO.clear();
    readProfiles();
    changeNET(0);
    connectDB();
}

void TDataEM::readProfiles() {
    profilesRead_ = false;
    const QString password = dbPassword();
    // A server list that cannot be read is named at start, not at the first network choice.
    for (const char* key : {"InternetDbServer", "IntranetDbServer"})
        DbLink::parseServers(Settings::required(QString::fromLatin1(key)), 1,
                             QString::fromLatin1(key));
    // An empty server would mean the local socket: a setting left out must not connect elsewhere.
    ConnectSRV[0] =
        profile(password, Settings::required(QStringLiteral("InternetDbServer")), 17001);
    ConnectSRV[1] = profile(password, Settings::required(QStringLiteral("IntranetDbServer")), 3306);
    profilesRead_ = true;
}

void TDataEM::readGuard() {
    const QString mode = Settings::value(QStringLiteral("DbGuard")).trimmed();
    if (!mode.isEmpty() && mode != u"on" && mode != u"off")
        throw Settings::badValue(QStringLiteral("DbGuard"));
    guarded_ = mode != u"off";
    for (const QueryDef& def : queryCatalogue()) {
        const QStringList guardedText = guardedLines(def);
        if (Query* q = query(def.name); q && guardedText != def.lines)
            q->setSql(guarded_ ? guardedText : def.lines);
    }
}

void TDataEM::DataModuleDestroy() {
    // Leaving ends the expert's session on the server; nothing connects again afterwards.
    session_.signOut();
    lost_ = false;
    closeConnection();
}

QString TDataEM::DEcryptText(const QString& TextToEncrypt, qint32 Key) {
    return PasswordCipher::shiftBack(TextToEncrypt, Key);
}

bool TDataEM::connected() const { return QSqlDatabase::database(connectionName(), false).isOpen(); }

QString TDataEM::serverInUse() const {
    return connected() && current_ >= 0 ? servers_.at(current_).text() : QString();
}

DbLink::Profile TDataEM::linkProfile() const {
    const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    DbLink::Profile profile;
    profile.servers = servers_;
    profile.options = link_;
    profile.start = current_ >= 0 ? current_ : start_;
    profile.user = db.userName();
    profile.password = db.password();
    profile.database = QStringLiteral("olimp");
    if (session_.active()) profile.role = ServerSession::roleName();
    return profile;
}

void TDataEM::endServerSession() {
    if (session_.active()) {
        session_.forget();
        closeQuietly();
    }
    // Told once: an expert signed out already hears nothing more.
    if (userID < 0) return;
    userID = -1;
    areaID = 0;
    Q_EMIT serverSessionEnded();
}

bool TDataEM::linkDown() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen()) return false;
    for (Query* q : queries_) q->releaseStatements();
    passLostServer();
    db.close();
    current_ = -1;
    lost_ = true;
    FDConnection1AfterDisconnect();
    return true;
}

bool TDataEM::linkBack() {
    if (connected()) return true;
    try {
        return connectDB();
    } catch (const Error&) {
        return false;
    }
}

void TDataEM::beforeStatement() {
    if (lost_ && !connected()) connectDB();
}

void TDataEM::connectionLost() {
    lost_ = true;
    passLostServer();
    closeConnection();
}

void TDataEM::passLostServer() {
    if (current_ >= 0 && !servers_.isEmpty()) start_ = int((current_ + 1) % servers_.size());
}

bool TDataEM::resumeSession() {
    // The lists were fetched whole and stay as they are; only what was prepared on the lost
    // session goes with it. The lamp stays green unless no server answers.
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    for (Query* q : queries_) q->releaseStatements();
    passLostServer();
    db.close();
    current_ = -1;
    const bool hadSession = session_.active();
    try {
        connectDB();
        // A session the server ended signs the expert out: what was to be sent was theirs, and
        // is not sent again as the shared login.
        return !hadSession || session_.active();
    } catch (const Error&) {
        lost_ = true;
        for (Query* q : queries_) q->close();
        FDConnection1AfterDisconnect();
        return false;
    }
}

void TDataEM::closeQuietly() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    for (Query* q : queries_) q->releaseStatements();
    // The next connection starts on the server in use.
    if (current_ >= 0) start_ = current_;
    db.close();
    current_ = -1;
    lost_ = true;
}

void TDataEM::accountChanged(bool now) {
    // The lists fetched stay; what was prepared goes with the connection.
    closeQuietly();
    if (now) connectDB();
}

void TDataEM::closeConnection() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    // Lists fetched on this connection go with it, and what was prepared on it (a connection
    // closed quietly for a change of account kept them).
    for (Query* q : queries_) {
        q->close();
        q->releaseStatements();
    }
    if (!db.isOpen()) return;
    db.close();
    current_ = -1;
    FDConnection1AfterDisconnect();
}

bool TDataEM::changeNET(int idNET) {
    if (idNET < 0 || idNET > 1) throw Error(QStringLiteral("Нет сети с номером %1.").arg(idNET));
    closeConnection();
    lost_ = false;
    start_ = 0;
    servers_.clear();
    // Settings that could not be used at start are read again: the user may have mended them.
    if (!profilesRead_) readProfiles();
    link_ = DbLink::readOptions();
    readGuard();
    const TparamConnect& p = ConnectSRV[idNET];
    params_ = QStringList{p.Server,
                          p.DataBase,
                          p.UserName,
                          p.Password,
                          p.Port,
                          QStringLiteral("DriverName=MySQL"),
                          QStringLiteral("DriverID=MySQL"),
                          QStringLiteral("CharacterSet=utf8"),
                          QStringLiteral("Compress=false"),
                          QStringLiteral("TinyIntFormat=tifBoolean")};
    applyParams();
    servers_ = DbLink::parseServers(
        p.Server.mid(p.Server.indexOf(u'=') + 1), p.Port.mid(p.Port.indexOf(u'=') + 1).toInt(),
        idNET == 0 ? QStringLiteral("InternetDbServer") : QStringLiteral("IntranetDbServer"));
    return connectDB();
}

void TDataEM::applyParams() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    for (const QString& line : params_) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (name == QStringLiteral("Server"))
            db.setHostName(value);
        else if (name == QStringLiteral("Database"))
            db.setDatabaseName(value);
        else if (name == QStringLiteral("User_Name"))
            db.setUserName(value);
        else if (name == QStringLiteral("Password"))
            db.setPassword(value);
        else if (name == QStringLiteral("Port"))
            db.setPort(value.toInt());
    }
    // The client library talks utf8mb4 by itself and compresses nothing unless asked; the host,
    // the port and the link's options are set per server by openOn.
}

bool TDataEM::connectDB() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen()) return true;
    if (!db.isValid() || servers_.isEmpty()) throw connectionError(db.lastError());
    try {
        connectAny();
    } catch (const SessionRefused&) {
        // The session ended on the server (it ran out, or a new password or a block ended it):
        // the expert is signed out, and the program connects as the shared login.
        endServerSession();
        connectAny();
    }
    lost_ = false;
    FDConnection1AfterConnect();
    return true;
}

void TDataEM::connectAny() {
    std::optional<Error> failure;
    for (qsizetype i = 0; i < servers_.size(); ++i) {
        const int k = int((start_ + i) % servers_.size());
        try {
            openOn(servers_.at(k));
        } catch (const LinkFailure& f) {
            if (!f.next) throw f.error;
            failure = f.error;
            continue;
        }
        current_ = k;
        return;
    }
    throw *failure;
}

void TDataEM::openOn(const DbLink::Server& server) {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    applyParams();
    // A session account has no rights until it takes its role: it connects to no database.
    const bool asSession = guarded_ && session_.active();
    if (asSession) {
        db.setUserName(session_.account());
        db.setPassword(session_.secret());
        db.setDatabaseName(QString());
    }
    DbLink::configure(db, server, link_);
    if (!db.open()) {
        // An account that is gone reads as a wrong password (1045), or as no account (1698).
        const QString code = db.lastError().nativeErrorCode();
        if (asSession && (code == u"1045" || code == u"1698")) throw SessionRefused{};
        throw failureOf(db.lastError(), server);
    }
    if (link_.tls) {
        const QString problem = DbLink::tlsProblem(db);
        if (!problem.isEmpty()) {
            db.close();
            throw LinkFailure{unfitServer(server, problem), true};
        }
    }
    // The first statement also reveals an expired password, which the server accepts at connect
    // time.
    bool ready = false;
    QSqlError error;
    const bool ok = DbLink::startSession(db, ready, error);
    if (!ok) {
        db.close();
        throw failureOf(error, server);
    }
    if (!ready) {
        db.close();
        throw LinkFailure{
            unfitServer(server, QStringLiteral("узел кластера не готов обслуживать запросы "
                                               "(wsrep_ready OFF)")),
            true};
    }
    if (asSession &&
        !DbLink::takeRole(db, ServerSession::roleName(), QStringLiteral("olimp"), error)) {
        db.close();
        throw failureOf(error, server);
    }
}

void TDataEM::FDConnection1AfterConnect() { Q_EMIT afterConnect(); }

void TDataEM::FDConnection1AfterDisconnect() { Q_EMIT afterDisconnect(); }

void TDataEM::StartTransaction() {
    beforeStatement();
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen()) throw Error(notConnectedText());
    if (!db.transaction()) raiseStatementError(db.lastError(), this);
}

void TDataEM::Commit() {
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen()) throw Error(notConnectedText());
    if (!db.commit()) throw Error(driverMessage(db.lastError()));
}

void TDataEM::Rollback() {
    // Called on the way out of a failed save: it must not hide the first error.
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen()) db.rollback();
}

void TDataEM::SortSQL(Query* SortQuery, const QString& NameFieldSQL) {
    // Only a plain column name may become part of the statement (the whole text, so that a
    // trailing line break cannot slip through).
    static const QRegularExpression plainName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    if (!plainName.match(NameFieldSQL).hasMatch())
        throw Error(QStringLiteral("Нельзя сортировать по «%1».").arg(NameFieldSQL));
    const QString line = QStringLiteral("ORDER BY ") + NameFieldSQL;
    SortQuery->close();
    // The ordering replaces the last line that holds anything: a text ending in a line break
    // has an empty last line, which would otherwise be the one replaced.
    while (!SortQuery->sql().isEmpty() && SortQuery->sql().last().trimmed().isEmpty())
        SortQuery->removeLastLine();
    SortQuery->removeLastLine();
    SortQuery->addLine(line);
    SortQuery->open();
}

namespace {

// `text` with the character at `pos` (a whole code point) upper case by the locale's rules.
QString upperAt(const QString& text, qsizetype pos, const QLocale& locale) {
    if (pos >= text.size()) return text;
    const qsizetype len = text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
    return text.left(pos) + locale.toUpper(text.mid(pos, len)) + text.mid(pos + len);
}

}  // namespace

QString TDataEM::my_ucfirst(const QString& text) {
    const QLocale locale;
    QString result = locale.toLower(text.trimmed());
    if (result.isEmpty()) return result;
    // Upper-casing may lengthen a character (ß -> SS): find the hyphen in the text that is final.
    result = upperAt(result, 0, locale);
    const qsizetype hyphen = result.indexOf(QLatin1Char('-'));
    if (hyphen >= 0) result = upperAt(result, hyphen + 1, locale);
    return result;
}

bool TDataEM::MailSend(const QString& subject, const QString& subjectName, const QString& AdressTo,
                       const QString& body) {
    try {
        Mail::Account account;
        account.server = Settings::value(QStringLiteral("MailServer"));
        account.login = Settings::value(QStringLiteral("MailAccount"));
        account.password = Settings::value(QStringLiteral("MailPassword"));
        account.caFile = Settings::value(QStringLiteral("MailCaFile"));
        return Mail::send(account, subject, subjectName, AdressTo, body);
    } catch (...) {
        return false;
    }
}

// The mail library's generator: the workstation and the mailer on the database host make
// passwords alike.
QString TDataEM::generatePassword(int lengthPSWD) { return PasswordMail::generate(lengthPSWD); }

namespace {

QString besideExecutable(const QString& DirectoryName) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + DirectoryName;
}

// The kernel's own answer, so that a read-only file system or an immutable folder counts for root
// too. Windows decides by access lists that the file's attributes do not show: a file made and
// removed again is its answer.
bool writableFolder(const QString& path) {
#ifdef Q_OS_WIN
    if (!QFileInfo(path).isDir()) return false;
    QTemporaryFile probe(path + QStringLiteral("/.morvane-XXXXXX"));
    return probe.open();
#else
    return QFileInfo(path).isDir() &&
           ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

QString TDataEM::DirectoryPath(const QString& DirectoryName) {
    const QString beside = besideExecutable(DirectoryName);
    if (writableFolder(beside)) return beside;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') +
           DirectoryName;
}

bool TDataEM::DirectoryCreate(const QString& DirectoryName) {
    // Where the program's folder takes no new folder this fails, and the documents folder serves.
    const QString beside = besideExecutable(DirectoryName);
    if (!QFileInfo(beside).isDir()) QDir().mkdir(beside);
    const QString path = DirectoryPath(DirectoryName);
    if (QFileInfo(path).isDir()) return true;
    if (QDir().mkpath(path)) return true;
    throw Error(QStringLiteral("Невозможно создать папку ") + QDir::toNativeSeparators(path));
}
