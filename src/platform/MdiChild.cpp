#include "platform/MdiChild.h"

#include <QMdiArea>
#include <QMdiSubWindow>

QMdiSubWindow* addMdiChild(QMdiArea* area, QWidget* form) {
    QMdiSubWindow* child = area->addSubWindow(form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(form->windowTitle());
    child->setWindowIcon(form->windowIcon());
    return child;
}

QMdiSubWindow* showMdiChild(QMdiArea* area, QWidget* form) {
    QMdiSubWindow* child = addMdiChild(area, form);
    child->show();
    return child;
}

void closeForm(QWidget* form) {
    if (auto* child = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        child->close();
    else
        form->close();
}

void fitMdiChild(QMdiSubWindow* child, const QSize& formSize) {
    const QSize frame = child->size() - child->widget()->size();
    const QRect room = child->mdiArea()->viewport()->rect();
    const QSize size = (formSize + frame).boundedTo(room.size());
    // Kept inside the area: moved up and left as far as the larger size needs.
    const QPoint at(qBound(0, child->x(), room.width() - size.width()),
                    qBound(0, child->y(), room.height() - size.height()));
    child->setGeometry(QRect(at, size));
}
