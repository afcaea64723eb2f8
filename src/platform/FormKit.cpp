#include "platform/FormKit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>

namespace {

// The icon and the close box beside the caption, with the paddings of the title bar around them.
constexpr int kTitleBarButtons = 64;

// The width a title bar needs for `caption` beside the window's icon and close box, in the title
// font of a plain window manager (openbox: bold 8-point sans at 96 dpi).
int titleBarWidth(const QString& caption) {
    QFont title(QStringLiteral("Sans"));
    title.setPointSizeF(8);
    title.setBold(true);
    QImage at96dpi(1, 1, QImage::Format_RGB32);
    at96dpi.setDotsPerMeterX(3780);  // 96 dots per inch
    at96dpi.setDotsPerMeterY(3780);
    const QFontMetricsF metrics(title, &at96dpi);
    return int(std::ceil(metrics.horizontalAdvance(caption))) + kTitleBarButtons;
}

// Settles what the window manager needs to know of a fixed dialog once its widgets are built: the
// width of the caption (when the dialog is polished, before its layout first sets its size) and the
// window type (each time it is shown, before it is mapped).
class FixedDialogFrame : public QObject {
  public:
    explicit FixedDialogFrame(QDialog* dialog) : QObject(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events still arrive while the dialog is being destroyed, when it is a QDialog no more.
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog) return false;
        if (event->type() == QEvent::Polish) fitCaption(*dialog);
        if (event->type() == QEvent::Show) offerOnlyTheCloseBox(*dialog);
        return false;
    }

  private:
    static void fitCaption(QDialog& dialog) {
        const int width = titleBarWidth(dialog.windowTitle());
        if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
            // A vertical strut: the layout keeps its fixed size at least this wide.
            if (box->direction() == QBoxLayout::TopToBottom) box->addStrut(width);
        } else if (!dialog.layout() && dialog.width() < width) {
            dialog.setFixedWidth(width);
        }
    }

    // Window managers take minimise (and often full screen) as given for a dialog, whatever its
    // hints say; openbox leaves them off only for a toolbar window. Listed first, the toolbar type
    // keeps the dialog's own type behind it for window managers that know no toolbars. Qt writes
    // the types anew whenever the window is shown, hence each time here.
    static void offerOnlyTheCloseBox(QDialog& dialog) {
        dialog.setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, false);
        dialog.setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, true);
    }
};

}  // namespace

void setHint(QWidget* widget, const QString& hint) {
    widget->setStatusTip(hint);
    widget->setToolTip(hint);
}

void makeFixedDialog(QDialog* dialog) {
#ifdef Q_OS_WIN
    // Windows draws the frame the flags ask for: the close box alone, no resizing border, no
    // context help button.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
#else
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
#endif
    dialog->installEventFilter(new FixedDialogFrame(dialog));
}

void centreOnScreen(QWidget& window) {
    window.adjustSize();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window.move(screen->availableGeometry().center() - window.rect().center());
}
