#include "platform/MdiChild.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Sizes the shown MDI child so that its form gets `formSize`, or the largest size the MDI area
// has room for, and keeps it inside the area.
void fitMdiChild(QMdiSubWindow* child, const QSize& formSize) {
    const QSize frame = child->size() - child->widget()->size();
    const QRect room = child->mdiArea()->viewport()->rect();
    const QSize size = (formSize + frame).boundedTo(room.size());
    // Kept inside the area: moved up and left as far as the larger size needs.
    const QPoint at(qBound(0, child->x(), room.width() - size.width()),
                    qBound(0, child->y(), room.height() - size.height()));
    child->setGeometry(QRect(at, size));
}

}  // namespace

QMdiSubWindow* showMdiChild(QMdiArea* area, QWidget* form) {
    // The size the form asks for: the one it was given, or else its hint. Taken before the child
    // is shown, which lays the form out at the child's own hint.
    const QSize asked = form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint();
    QMdiSubWindow* child = area->addSubWindow(form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(form->windowTitle());
    child->setWindowIcon(form->windowIcon());
    child->show();
    fitMdiChild(child, asked.expandedTo(form->minimumSizeHint()));
    return child;
}

void dropMdiChild(QMdiSubWindow* child) {
    child->close();
    delete child;
}

void closeForm(QWidget* form) {
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        child->close();
    else
        form->close();
}
