// How a window inside the main window opens, with plain forms in a real MDI area offscreen: shown
// before its opening steps, at its own size inside the area, an error of the steps shown over the
// window that stays open, and the form freed with its window.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <memory>

#include "TestSupport.h"
#include "error/Error.h"
#include "platform/MdiChild.h"

using namespace Qt::StringLiterals;

namespace {

// A form that asks for `size` and whose opening steps raise `failure` unless it is empty.
class Form : public QWidget {
  public:
    Form(const QSize& size, const QString& failure) : size_(size), failure_(failure) {
        setWindowTitle(u"Методические материалы"_s);
    }

    QSize sizeHint() const override { return size_; }

    void FormCreate() {
        shownWhenCreated = isVisible();
        if (!failure_.isEmpty()) throw Error(failure_);
    }

    bool shownWhenCreated = false;

  private:
    QSize size_;
    QString failure_;
};

}  // namespace

Q_DECLARE_METATYPE(FailedOpening)

class TestMdiChild : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QMdiArea> area_;

  private Q_SLOTS:
    void init() {
        area_ = std::make_unique<QMdiArea>();
        area_->resize(800, 600);
        area_->show();
        QVERIFY(QTest::qWaitForWindowExposed(area_.get()));
    }

    void cleanup() { area_.reset(); }

    // The form gets the size it asks for, or as much as the area has room for, and the window stays
    // inside the area.
    // A form sized in its constructor (`given`) keeps that size, however small its hint.
    void sizeInsideTheArea_data() {
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QSize>("given");
        QTest::addColumn<QSize>("formSize");
        QTest::newRow("fits") << QSize(400, 300) << QSize() << QSize(400, 300);
        QTest::newRow("too wide") << QSize(1200, 300) << QSize() << QSize(1200, 300);
        QTest::newRow("too tall") << QSize(400, 900) << QSize() << QSize(400, 900);
        QTest::newRow("larger both ways") << QSize(2000, 1500) << QSize() << QSize(2000, 1500);
        QTest::newRow("sized, hint smaller")
            << QSize(200, 100) << QSize(520, 560) << QSize(520, 560);
    }
    void sizeInsideTheArea() {
        QFETCH(QSize, hint);
        QFETCH(QSize, given);
        QFETCH(QSize, formSize);
        ScreenScript screen;
        auto* made = new Form(hint, QString());
        if (given.isValid()) made->resize(given);
        Form* form = openMdiChild(area_.get(), made, FailedOpening::CloseWindow);
        auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        QVERIFY(child);
        QVERIFY(form->shownWhenCreated);
        QCOMPARE(child->windowTitle(), u"Методические материалы"_s);
        const QRect room = area_->viewport()->rect();
        QVERIFY(room.contains(child->geometry()));
        const QSize frame = child->size() - form->size();
        QCOMPARE(form->size(), formSize.boundedTo(room.size() - frame));
        QCOMPARE(screen.texts(), QStringList());
    }

    // A failed opening step is shown over the open window, which either stays for the expert to
    // close or closes at once; either way the form goes with its window.
    void failedOpening_data() {
        QTest::addColumn<FailedOpening>("failed");
        QTest::newRow("kept") << FailedOpening::KeepWindow;
        QTest::newRow("closed") << FailedOpening::CloseWindow;
    }
    void failedOpening() {
        QFETCH(FailedOpening, failed);
        ScreenScript screen;
        auto* made = new Form(QSize(400, 300), u"Список не прочитан"_s);
        QPointer<Form> form = made;
        screen.onBox = [&](const ScreenScript::Box&) {
            QVERIFY(made->shownWhenCreated);
            QVERIFY(made->isVisible());
        };
        Form* opened = openMdiChild(area_.get(), made, failed);
        QCOMPARE(screen.texts(), QStringList{u"Список не прочитан"_s});
        if (failed == FailedOpening::CloseWindow) {
            QCOMPARE(opened, nullptr);
            QVERIFY(form.isNull());
            QCOMPARE(area_->subWindowList().size(), 0);
            return;
        }
        QCOMPARE(opened, made);
        QVERIFY(form->isVisible());
        QCOMPARE(area_->subWindowList().size(), 1);
        closeForm(form);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(area_->subWindowList().size(), 0);
    }
};

QTEST_MAIN(TestMdiChild)
#include "tst_mdichild.moc"
