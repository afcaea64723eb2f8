// The fixed dialogs as a plain window manager shows them: real windows on the X display of the
// test fixture (Xvfb with openbox, scripts/xdisplay), read back through the window manager's own
// property of the actions it offers and through the pixels of the title bars it draws.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/UnitAbout.h"
#include "app/UnitAnnPrewiew.h"
#include "app/UnitCheckauthorization.h"
#include "app/UnitNetSelect.h"
#include "credentials/UnitChangePassword.h"
#include "credentials/UnitForgotPassword.h"
#include "evaluation/UnitCreateRatingFinalEdit.h"
#include "platform/Dialogs.h"
#include "profile/UnitGeneralData.h"

using namespace Qt::StringLiterals;

using MakeDialog = std::function<QDialog*(QWidget* parent)>;
Q_DECLARE_METATYPE(MakeDialog)

namespace {

// A property of `window` as xprop prints it: the values after the "=", separated by commas; empty
// until the window manager has set it.
QStringList property(const QWidget& window, const QString& name) {
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window.winId()), name});
    xprop.waitForFinished();
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const qsizetype equals = out.indexOf(u'=');
    if (equals < 0) return {};
    QStringList values = out.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    for (QString& value : values) value = value.trimmed();
    return values;
}

// The actions the window manager offers for `window`.
QStringList allowedActions(const QWidget& window) {
    return property(window, u"_NET_WM_ALLOWED_ACTIONS"_s);
}

// The window with the frame the window manager draws around it (its own word of the frame's
// extents, which Qt may learn too late).
QRect frame(const QWidget& window) {
    const QStringList extents = property(window, u"_NET_FRAME_EXTENTS"_s);
    if (extents.size() != 4) return {};
    const QMargins margins(extents[0].toInt(), extents[2].toInt(), extents[1].toInt(),
                           extents[3].toInt());
    return window.geometry().marginsAdded(margins);
}

// The title bar that the window manager draws above `window`.
QImage titleBar(const QWidget& window) {
    const QRect outer = frame(window);
    const int height = window.geometry().top() - outer.top();
    if (outer.isNull() || height <= 0) return {};
    return window.screen()
        ->grabWindow(0, outer.x(), outer.y(), outer.width(), height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The title bar once the window is active and the window manager has finished drawing it; null
// when that does not happen within a few seconds.
QImage settledTitleBar(const QWidget& window) {
    QImage last;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(100);
        const QImage now = titleBar(window);
        if (window.isActiveWindow() && !now.isNull() && now == last) return now;
        last = now;
    }
    return {};
}

// The pixels of the caption in a title bar much wider than the caption: the columns of its middle
// that differ from the background. The bar is shaded from top to bottom only, so a column beside
// the caption is the background of every row.
QImage captionPixels(const QImage& bar) {
    const int background = bar.width() / 8;
    const auto differs = [&](int x) {
        for (int y = 0; y < bar.height(); ++y)
            if (bar.pixel(x, y) != bar.pixel(background, y)) return true;
        return false;
    };
    int first = -1;
    int last = -1;
    for (int x = background; x < bar.width() - background; ++x) {
        if (!differs(x)) continue;
        if (first < 0) first = x;
        last = x;
    }
    if (first < 0) return {};
    return bar.copy(first, 0, last - first + 1, bar.height());
}

bool holds(const QImage& bar, const QImage& caption) {
    if (caption.isNull() || bar.height() != caption.height()) return false;
    for (int x = 0; x + caption.width() <= bar.width(); ++x)
        if (bar.copy(x, 0, caption.width(), caption.height()) == caption) return true;
    return false;
}

}  // namespace

class TestDialogFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> main_;

    // The caption as the window manager writes it, whole: taken from a window wide enough for it.
    static QImage wholeCaption(const QString& caption) {
        QWidget wide;
        wide.setWindowTitle(caption);
        wide.resize(wide.screen()->availableGeometry().width() - 64, 40);
        wide.show();
        wide.activateWindow();
        return captionPixels(settledTitleBar(wide));
    }

    // The checks of one fixed dialog, shown modal as the program shows it.
    static void checkFrame(QDialog& dialog) {
        QTRY_VERIFY(!allowedActions(dialog).isEmpty());
        const QStringList actions = allowedActions(dialog);
        QVERIFY2(actions.contains(u"_NET_WM_ACTION_CLOSE"_s), qPrintable(actions.join(u' ')));
        for (const QString& action :
             {u"_NET_WM_ACTION_MINIMIZE"_s, u"_NET_WM_ACTION_MAXIMIZE_HORZ"_s,
              u"_NET_WM_ACTION_MAXIMIZE_VERT"_s, u"_NET_WM_ACTION_FULLSCREEN"_s,
              u"_NET_WM_ACTION_RESIZE"_s})
            QVERIFY2(!actions.contains(action), qPrintable(actions.join(u' ')));

        // The whole frame lies on the screen.
        QTRY_VERIFY(!frame(dialog).isNull());
        const QRect outer = frame(dialog);
        QVERIFY2(dialog.screen()->geometry().contains(outer),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(outer.x())
                                .arg(outer.y())
                                .arg(outer.width())
                                .arg(outer.height())));
    }

    static void checkCaption(QDialog& dialog, const QImage& whole) {
        QVERIFY(!whole.isNull());
        dialog.activateWindow();
        const QImage bar = settledTitleBar(dialog);
        QVERIFY2(!bar.isNull(), "the dialog never became the active window");
        QVERIFY2(holds(bar, whole),
                 qPrintable(u"the title bar of %1 px cuts \"%2\" (%3 px)"_s.arg(bar.width())
                                .arg(dialog.windowTitle())
                                .arg(whole.width())));
    }

    static void addDialogs() {
        QTest::addColumn<MakeDialog>("make");
        QTest::newRow("sign-in") << MakeDialog(
            [](QWidget* parent) { return new TFormCheckauthorization(parent); });
        QTest::newRow("network") << MakeDialog(
            [](QWidget* parent) { return new TFormNetSelect(parent); });
        QTest::newRow("about") << MakeDialog([](QWidget* parent) { return new TAboutBox(parent); });
        QTest::newRow("announcement")
            << MakeDialog([](QWidget* parent) { return new TFormAnnPrewiew(parent); });
        QTest::newRow("result") << MakeDialog(
            [](QWidget* parent) { return new TFormCreateRatingFinalEdit(parent); });
        QTest::newRow("password change")
            << MakeDialog([](QWidget* parent) { return new TFormChangePassword(parent); });
        QTest::newRow("password recovery")
            << MakeDialog([](QWidget* parent) { return new TFormForgotPassword(parent); });
        QTest::newRow("personal data")
            << MakeDialog([](QWidget* parent) { return new TFormGeneralData(parent); });
    }

    // A dialog is opened from the main window, as the program opens it.
    void backToTheMainWindow() {
        main_->activateWindow();
        QTRY_VERIFY(main_->isActiveWindow());
    }

    // Shows the dialog that `make` builds the way Dialogs::exec shows it, without waiting for it.
    std::unique_ptr<QDialog> shown(const MakeDialog& make) {
        std::unique_ptr<QDialog> dialog(make(main_.get()));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        return dialog;
    }

  private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        main_ = std::make_unique<QWidget>();
        main_->setWindowTitle(u"Morvane"_s);
        main_->resize(640, 480);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }

    void offersOnlyTheCloseBox_data() { addDialogs(); }
    void offersOnlyTheCloseBox() {
        QFETCH(MakeDialog, make);
        checkFrame(*shown(make));
    }

    void showsTheWholeCaption_data() { addDialogs(); }
    void showsTheWholeCaption() {
        QFETCH(MakeDialog, make);
        const std::unique_ptr<QDialog> probe(make(nullptr));
        const QImage whole = wholeCaption(probe->windowTitle());
        backToTheMainWindow();
        checkCaption(*shown(make), whole);
    }

    // The message boxes are fixed dialogs too; each waits for its answer, so it is checked from
    // inside its own run and closed when the checks are done.
    void messageBoxes_data() {
        QTest::addColumn<bool>("error");
        QTest::newRow("error") << true;
        QTest::newRow("information") << false;
    }
    void messageBoxes() {
        QFETCH(bool, error);
        const QString caption = error ? u"Ошибка"_s : u"Информация"_s;
        const QImage whole = wholeCaption(caption);
        backToTheMainWindow();
        bool checked = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
            QPointer<QDialog> box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            const auto close = qScopeGuard([&] {
                if (box) box->reject();
            });
            QCOMPARE(box->windowTitle(), caption);
            checkFrame(*box);
            checkCaption(*box, whole);
            checked = true;
        });
        const QString text = u"Не удалось отправить сообщение с новым паролем."_s;
        if (error)
            Dialogs::error(text);
        else
            Dialogs::information(text);
        QVERIFY(checked || QTest::currentTestFailed());
    }
};

// The display and its window manager come from the test fixture; the dialogs are real X windows.
int main(int argc, char** argv) {
    QFile display(qEnvironmentVariable("MORVANE_TEST_X_DIR") + u"/display"_s);
    if (!display.open(QIODevice::ReadOnly))
        qFatal("no test display: %s", qPrintable(display.fileName()));
    qputenv("DISPLAY", display.readAll().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestDialogFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogframes.moc"
