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
