// The fixed dialogs on Windows: the frame that Windows draws is the one the window flags ask for,
// a title with the close box alone and a border that does not resize.
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

#include "platform/FormKit.h"

class TestWindowForms : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void fixedDialogOffersOnlyTheCloseBox() {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Авторизация"));
        makeFixedDialog(&dialog);
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.windowType(), Qt::Dialog);
    }
};

QTEST_MAIN(TestWindowForms)
#include "tst_windowforms.moc"
