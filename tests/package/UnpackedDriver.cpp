// Loaded into the unpacked program with LD_PRELOAD: it works the program's real windows as a person
// would and writes what it saw to standard output, one line each, for tst_unpacked to check. The
// program itself is the packaged binary, unchanged; this library reaches it only through Qt.
//   translated: <the first item of a text box's context menu>
//   box: <the text of a message box>           (every box is answered with its default button)
//   dialog: <the name of another modal window>  (closed at once)
//   opened: <a local file given to the desktop's "open" action>
//   failed: <why the run stopped>
// The expert's login and password come from MORVANE_DRIVER_LOGIN and MORVANE_DRIVER_PASSWORD.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* findWidget(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

QAction* findAction(const QString& name) {
    QWidget* main = findWidget(QStringLiteral("FormMainEM"));
    return main ? main->findChild<QAction*>(name) : nullptr;
}

// Takes over the desktop's "open" action for local files: the protocol is recorded, not shown.
class OpenRecorder : public QObject {
    Q_OBJECT
  public:
    bool opened = false;
  public Q_SLOTS:
    void openFile(const QUrl& url) {
        say(QStringLiteral("opened: ") + url.toLocalFile());
        opened = true;
    }
};

// The steps of the run. The watcher looks at the screen every few milliseconds and answers what
// is modal; each step runs from a timer of its own, since a step that opens a modal window only
// returns once the window is closed.
class Driver : public QObject {
  public:
    Driver() {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "openFile");
        connect(&watcher_, &QTimer::timeout, this, &Driver::watch);
        watcher_.start(20);
        QTimer::singleShot(120000, this, [] { stop(QStringLiteral("failed: no end in 120 s")); });
    }

  private:
    enum Step { Start, SigningIn, OpeningSheet, Exporting, Done };

    static void stop(const QString& why) {
        say(why);
        QCoreApplication::exit(3);
    }

    void run(Step next, void (Driver::*step)()) {
        step_ = next;
        QTimer::singleShot(0, this, step);
    }

    void watch() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        QWidget* main = findWidget(QStringLiteral("FormMainEM"));
        QAction* sheet = findAction(QStringLiteral("N33"));
        QWidget* form = findWidget(QStringLiteral("FormCreateRatingFinal"));
        if (step_ == Start && main && main->isVisible())
            run(SigningIn, &Driver::signIn);
        else if (step_ == SigningIn && sheet && sheet->isEnabled())
            run(OpeningSheet, &Driver::openSheet);
        else if (step_ == OpeningSheet && form && form->isVisible())
            run(Exporting, &Driver::exportProtocol);
        else if (step_ == Exporting && recorder_.opened)
            run(Done, &Driver::finish);
    }

    void answer(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            say(QStringLiteral("box: ") + box->text());
            box->defaultButton() ? box->defaultButton()->click() : box->accept();
        } else if (modal->objectName() == QLatin1String("FormCheckauthorization")) {
            modal->findChild<QLineEdit*>(QStringLiteral("Edit1"))
                ->setText(qEnvironmentVariable("MORVANE_DRIVER_LOGIN"));
            modal->findChild<QLineEdit*>(QStringLiteral("Edit2"))
                ->setText(qEnvironmentVariable("MORVANE_DRIVER_PASSWORD"));
            modal->findChild<QAbstractButton*>(QStringLiteral("BitBtn1"))->click();
        } else {
            say(QStringLiteral("dialog: ") + modal->objectName());
            modal->close();
        }
    }

    // The first item of a text box's own context menu: Qt's text, in the user's language.
    void signIn() {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // The item's text, without the shortcut that follows a tab.
        say(QStringLiteral("translated: ") + menu->actions().value(0)->text().section(u'\t', 0, 0));
        findAction(QStringLiteral("N2"))->trigger();
    }

    void openSheet() { findAction(QStringLiteral("N33"))->trigger(); }

    // Every class ticked, as an expert who wants all the works of the olympiad does; then export.
    void exportProtocol() {
        QWidget* form = findWidget(QStringLiteral("FormCreateRatingFinal"));
        for (int n = 1; n <= 11; ++n) {
            auto* box = form->findChild<QAbstractButton*>(QStringLiteral("CheckBox%1").arg(n));
            if (box && !box->isChecked()) box->click();
        }
        auto* button = form->findChild<QAbstractButton*>(QStringLiteral("BitBtn4"));
        if (!button || !button->isEnabled())
            return stop(QStringLiteral("failed: nothing to export"));
        button->click();  // the export runs to its end, its message answered meanwhile
        if (!recorder_.opened) stop(QStringLiteral("failed: the export showed no file"));
    }

    // The program ends as it ends for the user: its main window closes.
    void finish() { findWidget(QStringLiteral("FormMainEM"))->close(); }

    OpenRecorder recorder_;
    QTimer watcher_;
    Step step_ = Start;
};

void startDriver() {
    // The application object exists; its windows come once its event loop runs.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    new Driver;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)

#include "UnpackedDriver.moc"
