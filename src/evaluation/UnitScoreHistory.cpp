/*
 * Builds and runs a modal, read-only window listing the score changes of one work. The constructor
 * binds the work's key to a query, feeds the grid from it and lays out the controls, but reads
 * nothing. run() then opens the query, centres the window and shows it, so code that constructs
 * the dialog itself must open GETscoreHistory too.
 */
#include "evaluation/UnitScoreHistory.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "data/DataSource.h"
#include "dbcontrols/DBGrid.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

TFormScoreHistory::TFormScoreHistory(int workID, const QString& code, bool tasks, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormScoreHistory"));
    setWindowTitle(caption(code));
    // The query, like the data source, grid and button below, has the dialog as its owner and is
    // destroyed with it.
    GETscoreHistory = dataModule().newQuery(QStringLiteral("GETscoreHistory"), this);
    GETscoreHistory->paramByName(QStringLiteral("workID")).setAsInteger(workID);
    SourceGETscoreHistory = new DataSource(GETscoreHistory, this);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(SourceGETscoreHistory);
    // The «Что» column takes `tasks` where the others take true, so it belongs only to works
    // marked task by task. It adds 110 to the columns, and the minimum width below grows with it,
    // from 760 to 880.
    DBGrid1->setColumns({
        {QStringLiteral("changedText"), QStringLiteral("Когда"), 200,
         Qt::AlignLeft | Qt::AlignVCenter, true, true},
        {QStringLiteral("who"), QStringLiteral("Кто"), 320, Qt::AlignLeft | Qt::AlignVCenter, true,
         true},
        {QStringLiteral("what"), QStringLiteral("Что"), 110, Qt::AlignLeft | Qt::AlignVCenter,
         tasks, true},
        {QStringLiteral("oldResult"), QStringLiteral("Было"), -1, Qt::AlignRight | Qt::AlignVCenter,
         true, true},
        {QStringLiteral("newResult"), QStringLiteral("Стало"), -1,
         Qt::AlignRight | Qt::AlignVCenter, true, true},
    });
    DBGrid1->setRowSelect(true);
    DBGrid1->setReadOnly(true);

    BitBtn1 = new QPushButton(QStringLiteral("&Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    // A minimum, not a size: centring the dialog fits it to its contents, which would squeeze the
    // columns and the caption.
    setMinimumSize(tasks ? 880 : 760, 360);
}

QString TFormScoreHistory::caption(const QString& code) {
    return QStringLiteral("История оценки работы ") + code;
}

void TFormScoreHistory::run(QWidget* parent, int workID, const QString& code, bool tasks) {
    // The dialog lives on the stack, so leaving run() frees it together with its query. If open()
    // raises, that happens before any window is shown.
    TFormScoreHistory dialog(workID, code, tasks, parent);
    dialog.GETscoreHistory->open();
    centreOnScreen(dialog);
    Dialogs::exec(dialog);
}
