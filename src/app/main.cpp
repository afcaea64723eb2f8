#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "app/FileVersion.h"
#include "app/StartProgram.h"
#include "app/UnitMainEM.h"
#include "data/PasswordCipher.h"
#include "platform/Application.h"

namespace {

// Without a display the toolkit would abort; a plain message serves the user better.
bool displayFound() {
#ifdef Q_OS_WIN
    return true;  // Windows always has its desktop
#endif
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The options of the command line; the toolkit's own (-platform, -style and so on) are taken out
// by the application object before the full check.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption encipher{
        QStringLiteral("encipher-password"),
        QStringLiteral("Читает пароль базы данных из стандартного ввода и выводит строки "
                       "DbPasswordEnciphered и DbPasswordKey для файла настроек.")};

    CommandLine() {
        parser.addOption(encipher);
        parser.setApplicationDescription(
            QStringLiteral("АРМ эксперта муниципального этапа ВСОШ: выставление баллов и "
                           "протоколы экспертного оценивания."));
    }
};

// Qt's own texts (standard buttons, the context menus of text boxes) in the user's language, from
// the translations the system's Qt package brings, or on Windows those installed beside the
// program (folder "translations").
void loadQtTranslations(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    for (const QString& folder : {beside, QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qt->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(qt);
            return;
        }
    }
}

// The two settings lines for the database password read from standard input (one line; the
// line's end is not part of it), with a new key.
// Without a line to read (standard input empty or closed) nothing is printed and the program
// fails: an empty password in the settings would only fail later, at the first sign-in.
void printEncipheredPassword() {
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isNull()) {
        std::fputs("morvane: --encipher-password: no password on standard input\n", stderr);
        std::exit(1);
    }
    const qint32 key = PasswordCipher::newKey();
    QTextStream out(stdout);
    out << "DbPasswordEnciphered=" << PasswordCipher::encipher(password, key) << '\n'
        << "DbPasswordKey=" << key << '\n';
}

// --help, --version and --encipher-password print and end the program before anything needs a
// display (a core application, without a window system, serves for the texts). The version is the
// one the update check reads from the executable's version note.
void answerWithoutDisplay(int argc, char** argv) {
    // The usual start has no option at all: it need not pay for a core application and its
    // translations.
    if (argc < 2) return;
    int count = argc;
    QCoreApplication core(count, argv);
    loadQtTranslations(core);
    CommandLine line;
    line.parser.parse(QCoreApplication::arguments());
    if (line.parser.isSet(line.help) || line.parser.isSet(QStringLiteral("help-all")) ||
        line.parser.isSet(line.version))
        line.parser.process(core);
    if (line.parser.isSet(line.encipher)) {
        printEncipheredPassword();
        std::exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("morvane"));
    QCoreApplication::setApplicationVersion(FileVersion(runningExecutable()));
    answerWithoutDisplay(argc, argv);
    if (!displayFound()) {
        std::fputs(
            "morvane: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set "
            "(set QT_QPA_PLATFORM to choose a platform)\n",
            stderr);
        return 1;
    }
    Application app(argc, argv);
    loadQtTranslations(app);
    // What is left after the toolkit's options: anything unknown is refused here.
    CommandLine line;
    line.parser.process(app);
    startProgram();
    // The program ends with its main window, whatever other windows are still around.
    QObject::connect(FormMainEM, &TFormMainEM::closed, &app, &QCoreApplication::quit);
    const int code = app.exec();
    finishProgram();
    return code;
}
