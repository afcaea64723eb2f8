/*
 * Shows a list of teaching materials in a child window and opens the file of the current row
 * through the desktop. The rows come from the GETmethod query of the shared data module:
 * FormCreate() opens it, FormClose() closes it, and its opened and closed signals keep the view
 * button in step with the row count. BitBtn4Click() takes the file name from the current row, and
 * materialAddress() turns it into a web address under the configured server.
 */
#include "materials/UnitMethod.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "data/Settings.h"
#include "dbcontrols/DBGrid.h"
#include "error/Error.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"

// The window constructed last, or null; the constructor sets it and the destructor clears it.
TFormMethod* FormMethod = nullptr;

const QSize kMethodFormSize(920, 480);

// Splits at both kinds of slash, encodes each part by itself and joins them with "/", so the
// separators stay separators while special characters inside a name are encoded. For example,
// "\2020\tasks 50%.pdf" ends as "/MethodologyMaterials/2020/tasks%2050%25.pdf"; the empty part
// before the first slash is dropped.
QString materialAddress(const QString& base, const QString& bodyFile) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QStringList segments;
    for (const QString& segment : bodyFile.split(separators, Qt::SkipEmptyParts)) {
        // "." and ".." stay as they are when encoded, and the browser would follow them out of
        // the materials folder.
        if (segment == QStringLiteral(".") || segment == QStringLiteral(".."))
            throw Error(QStringLiteral("Материал не открыт: в имени его файла «%1» есть "
                                       "недопустимая часть «.» или «..».")
                            .arg(bodyFile));
        // Percent-encoding leaves only ASCII, so reading the bytes as Latin-1 loses nothing,
        // Cyrillic names included.
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    return base + QStringLiteral("/MethodologyMaterials/") + segments.join(QLatin1Char('/'));
}

TFormMethod::TFormMethod(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormMethod"));
    setWindowTitle(
        QStringLiteral("Просмотр и скачивание методических, контрольно-измерительных материалов"));
    // A child window keeps the desktop's font, not the frame's large one.
    QFont font = QApplication::font();
    // Marks every property of the font as set explicitly; Qt would otherwise fill the unset ones
    // from the parent widget.
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid shows the same query that BitBtn4Click() reads, so the row selected in the grid is
    // meant to be the query's current record.
    DBGrid1->setDataSource(dataModule().SourceGETmethod);
    DBGrid1->setColumns({
        {QStringLiteral("name"), QStringLiteral("Уч. год"), 80, Qt::AlignCenter, true, true},
        {QStringLiteral("nameEdu"), QStringLiteral("Олимпиада"), 300,
         Qt::AlignLeft | Qt::AlignVCenter, true, true},
        {QStringLiteral("comment"), QStringLiteral("Коментарий"), 300,
         Qt::AlignLeft | Qt::AlignVCenter, true, true},
        {QStringLiteral("bodyFile"), QStringLiteral("Файл"), 200, Qt::AlignLeft | Qt::AlignVCenter,
         true, true},
    });
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    BitBtn4 = new QPushButton(QStringLiteral("Просмотр"), Panel2);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    setHint(BitBtn4, QStringLiteral("Загрузить на локальный компьютер выбранный документ"));
    BitBtn3 = new QPushButton(QStringLiteral("&Закрыть"), Panel2);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    setHint(BitBtn3,
            QStringLiteral("Завершить режим просмотра и загрузки методических материалов"));
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->addStretch();
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor gives all spare height to the grid; the button panel keeps its own.
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Panel2);

    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TFormMethod::BitBtn4Click);
    // A double click does the same as the button but is not held back by the button being
    // disabled, so BitBtn4Click() checks for rows itself.
    connectGuarded(DBGrid1, &DBGrid::dblClick, this, &TFormMethod::BitBtn4Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TFormMethod::closeWindow);
    connectGuarded(DBGrid1, &DBGrid::titleClick, this, &TFormMethod::DBGrid1TitleClick);
    // The list is shared: another window may reopen or close it.
    list_ = dataModule().GETmethod;
    connectGuarded(list_.data(), &Query::opened, this, &TFormMethod::showButtonState);
    connectGuarded(list_.data(), &Query::closed, this, &TFormMethod::showButtonState);
    // "Просмотр" waits for rows: a list that cannot be read leaves it off.
    showButtonState();
    FormMethod = this;
}

QSize TFormMethod::sizeHint() const { return kMethodFormSize; }

TFormMethod::~TFormMethod() {
    // Cleared only when it still points here: a window opened later has put its own pointer there,
    // and that one must survive.
    if (FormMethod == this) FormMethod = nullptr;
}

TFormMethod* TFormMethod::open(QMdiArea* area) {
    // A list that cannot be read: the error over the open, empty window.
    return openMdiChild(area, new TFormMethod, FailedOpening::KeepWindow);
}

// Opening the list is kept out of the constructor, so a failure here finds a fully built window
// that can stay on screen.
void TFormMethod::FormCreate() {
    dataModule().GETmethod->open();
    showButtonState();
}

// A list object that is gone counts as one without rows.
void TFormMethod::showButtonState() { BitBtn4->setEnabled(list_ && list_->recordCount() > 0); }

void TFormMethod::BitBtn4Click() {
    const Query& list = *dataModule().GETmethod;
    // Without a current record there is no file name to read, so the click does nothing.
    if (list.recordCount() == 0 || list.eof()) return;
    const QString bodyFile = list.fieldByName(QStringLiteral("bodyFile")).asString();
    // The arguments are worked out first: a missing WebFileServer setting or a refused file name
    // throws before anything is opened.
    Desktop::open(materialAddress(Settings::required(QStringLiteral("WebFileServer")), bodyFile));
}

void TFormMethod::DBGrid1TitleClick(const QString& fieldName) {
    TDataEM& module = dataModule();
    module.SortSQL(module.GETmethod, fieldName);
}

// This closes the shared query, not a copy, so its closed signal also turns off the view button in
// any other window of this class.
void TFormMethod::FormClose() {
    if (list_) list_->close();
}

void TFormMethod::closeEvent(QCloseEvent* event) {
    // The list is closed under the guard, ahead of the base class's handling of the event.
    runGuarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TFormMethod::closeWindow() { closeForm(this); }
