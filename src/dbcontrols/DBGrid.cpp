#include "dbcontrols/DBGrid.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <utility>

#include "data/DataSource.h"
#include "data/NumberFormat.h"
#include "data/Query.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

using namespace Qt::StringLiterals;

namespace {

const char* const kMaximumProperty = "dbGridMaximum";

}  // namespace

// ---- the model the view sees: the grid's columns over the source's fields ----------------------

class DBGridModel : public QAbstractTableModel {
  public:
    explicit DBGridModel(DBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {
        titleFont_.setBold(true);
    }

    void setSource(DataSource* source) {
        beginResetModel();
        if (source_) disconnect(source_, nullptr, this, nullptr);
        source_ = source;
        if (source_) {
            // The data module may go before the windows: the grid then shows nothing.
            connect(source_, &QObject::destroyed, this, [this] {
                beginResetModel();
                map_.clear();
                endResetModel();
            });
            connect(source_, &QAbstractItemModel::modelAboutToBeReset, this,
                    &DBGridModel::beginResetModel);
            connect(source_, &QAbstractItemModel::modelReset, this, [this] {
                mapColumns();
                endResetModel();
            });
            connect(source_, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& from, const QModelIndex& to) {
                        // The row's background may follow the value: the whole row changes.
                        if (!columns_.isEmpty())
                            Q_EMIT dataChanged(index(from.row(), 0),
                                               index(to.row(), columns_.size() - 1));
                    });
        }
        mapColumns();
        endResetModel();
    }
    DataSource* source() const { return source_; }

    // Hidden columns are not columns of the view at all: nobody, a screen reader included, meets
    // them.
    void setColumns(const QList<DBGridColumn>& columns) {
        beginResetModel();
        declared_ = columns;
        columns_.clear();
        for (const DBGridColumn& c : columns)
            if (c.visible) columns_ << c;
        mapColumns();
        endResetModel();
    }
    const QList<DBGridColumn>& columns() const { return declared_; }
    const QList<DBGridColumn>& shownColumns() const { return columns_; }

    // The source column of a grid column, or -1 while the query is closed or lacks the field.
    int sourceColumn(int column) const {
        return column >= 0 && column < map_.size() ? map_.at(column) : -1;
    }
    QModelIndex sourceIndex(const QModelIndex& index) const {
        const int column = sourceColumn(index.column());
        return source_ && column >= 0 ? source_->index(index.row(), column) : QModelIndex();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !source_ ? 0 : source_->rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columns_.size();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: {
                const QModelIndex source = sourceIndex(index);
                return source.isValid() ? source_->data(source, role) : QVariant();
            }
            case Qt::AccessibleTextRole:  // read out as it is shown
                return NumberFormat::shown(data(index, Qt::DisplayRole));
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(columns_.at(index.column()).alignment);
            case Qt::BackgroundRole:
                if (grid_->rowBackground) {
                    const QColor color = grid_->rowBackground(index.row());
                    if (color.isValid()) return color;
                }
                return {};
            case Qt::FontRole:
                if (grid_->rowItalic && grid_->rowItalic(index.row())) {
                    QFont italic;
                    italic.setItalic(true);
                    return italic;
                }
                return {};
            case Qt::ToolTipRole: {
                const QString tip = grid_->rowTip ? grid_->rowTip(index.row()) : QString();
                return tip.isEmpty() ? QVariant() : QVariant(tip);
            }
            case Qt::AccessibleDescriptionRole: {
                // What the colour and the italics say, for those who do not see them.
                const QString said =
                    grid_->rowDescription ? grid_->rowDescription(index.row()) : QString();
                return said.isEmpty() ? QVariant() : QVariant(said);
            }
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (role) {
            case Qt::DisplayRole:
                return columns_.at(section).title;
            case Qt::FontRole:
                return titleFont_;
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            case Qt::ToolTipRole:
                return columns_.at(section).tip.isEmpty() ? QVariant()
                                                          : QVariant(columns_.at(section).tip);
            default:
                return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        const QModelIndex source = sourceIndex(index);
        if (source.isValid() && grid_->canEdit() && !columns_.at(index.column()).readOnly &&
            (source_->flags(source) & Qt::ItemIsEditable))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        const QModelIndex source = sourceIndex(index);
        return source.isValid() && source_->setData(source, value, role);
    }

  private:
    void mapColumns() {
        map_.clear();
        for (const DBGridColumn& c : columns_)
            map_ << (source_ ? source_->column(c.fieldName) : -1);
    }

    DBGrid* grid_;
    QPointer<DataSource> source_;
    QList<DBGridColumn> declared_;
    QList<DBGridColumn> columns_;  // the shown ones
    QList<int> map_;
    QFont titleFont_;
};

// ---- the cell editor: numbers in the regional format, refused text stays in edit --------------

class DBGridDelegate : public QStyledItemDelegate {
  public:
    // What the delegate asks of its grid, which keeps the edit's state: the largest number of a
    // column, the editor just opened on a cell, an Enter in it, and whether its text is a value.
    struct Grid {
        std::function<double(int column)> maximum;
        std::function<void(QWidget* editor, const QModelIndex& index)> opened;
        std::function<void(QWidget* editor)> enter;
        std::function<bool(QWidget* editor)> acceptable;
    };
    DBGridDelegate(QObject* parent, Grid grid) : QStyledItemDelegate(parent), grid_(grid) {}

    QString displayText(const QVariant& value, const QLocale&) const override {
        return NumberFormat::shown(value);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // A screen reader names the box by its column and the row by its first shown cell.
        editor->setAccessibleName(
            index.model()->headerData(index.column(), Qt::Horizontal).toString());
        editor->setAccessibleDescription(index.siblingAtColumn(0).data().toString());
        editor->setProperty(kMaximumProperty, grid_.maximum(index.column()));
        grid_.opened(editor, index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QLineEdit*>(editor)->setText(NumberFormat::shown(index.data(Qt::EditRole)));
    }

    // The grid writes the value it parsed once, through write(): the view's own road is unused.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // Writes `value` into the cell; true when the model took it. A failed or refused write is
    // shown, and the cell keeps the stored value.
    bool write(QAbstractItemModel* model, const QModelIndex& index, const QVariant& value) const {
        bool written = false;
        return runGuarded([&] { written = model->setData(index, value, Qt::EditRole); }) && written;
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (!editor) return QStyledItemDelegate::eventFilter(object, event);
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Enter:
                case Qt::Key_Return:
                    grid_.enter(editor);
                    return true;
                default:
                    break;
            }
        } else if (event->type() == QEvent::FocusOut && !grid_.acceptable(editor)) {
            // Leaving the grid with a text that is no value: it stays in edit, unwritten, and is
            // refused with its error when something tries to confirm it.
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    Grid grid_;
};

// ---- the grid ----------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), model_(new DBGridModel(this)), delegate_(newDelegate()) {
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::sectionClicked);
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Keep the widths the user gave the columns across a reopening of the list.
        widths_.clear();
        for (int c = 0; c < model_->columnCount(); ++c) widths_ << columnWidth(c);
        editor_ = nullptr;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        if (DataSource* source = model_->source()) followQuery(source->dataSet()->recNo() - 1);
    });
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source) {
    if (DataSource* old = model_->source()) disconnect(old->dataSet(), nullptr, this, nullptr);
    widths_.clear();
    model_->setSource(source);
    if (source) connect(source->dataSet(), &Query::currentChanged, this, &DBGrid::followQuery);
}

DataSource* DBGrid::dataSource() const { return model_->source(); }

void DBGrid::setColumns(const QList<DBGridColumn>& columns) {
    model_->setColumns(columns);
    // New columns take their declared widths, not those the old ones had at their places.
    widths_.clear();
    applyColumns();
}

const QList<DBGridColumn>& DBGrid::columns() const { return model_->columns(); }

int DBGrid::columnOf(const QString& fieldName) const {
    const QList<DBGridColumn>& all = model_->shownColumns();
    for (int c = 0; c < all.size(); ++c)
        if (all.at(c).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

void DBGrid::applyColumns() {
    const QList<DBGridColumn>& shown = model_->shownColumns();
    for (int c = 0; c < shown.size(); ++c) {
        const int width = c < widths_.size() ? widths_.at(c) : shown.at(c).width;
        if (width > 0) setColumnWidth(c, width);
    }
}

void DBGrid::setRowSelect(bool on) {
    rowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    if (currentIndex().isValid())
        selectionModel()->setCurrentIndex(
            currentIndex(), QItemSelectionModel::ClearAndSelect |
                                (on ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
}

void DBGrid::setEditing(bool on) {
    if (!on) endEdit();
    editing_ = on;
}

void DBGrid::setReadOnly(bool on) {
    if (on) endEdit();
    readOnly_ = on;
}

void DBGrid::endEdit() {
    if (!editor_ || commitEdit()) return;
    QWidget* editor = editor_;
    editor_ = nullptr;
    editIndex_ = QPersistentModelIndex();
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

DBGridDelegate* DBGrid::newDelegate() {
    return new DBGridDelegate(
        this, {[this](int column) { return model_->shownColumns().at(column).maximum; },
               [this](QWidget* editor, const QModelIndex& index) { editorOpened(editor, index); },
               [this](QWidget* editor) { enterPressed(editor); },
               [this](QWidget* editor) {
                   QVariant value;
                   return convert(editor, &value, nullptr);
               }});
}

void DBGrid::editorOpened(QWidget* editor, const QModelIndex& index) {
    editor_ = editor;
    editIndex_ = index;
}

bool DBGrid::convert(QWidget* editor, QVariant* value, QString* error) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    DataSource* source = model_->source();
    if (!line || !source) return false;
    // A focus leaving the cell asks first whether its text is a value, and the commit that
    // follows takes that answer: the text is parsed once.
    if (parsed_.editor != editor || parsed_.text != line->text()) {
        const QModelIndex cell =
            editor == editor_ ? model_->sourceIndex(editIndex_) : QModelIndex();
        parsed_ = {editor, line->text(), {}, {}, false};
        parsed_.ok = source->parseTyped(cell.row(), cell.column(), parsed_.text,
                                        editor->property(kMaximumProperty).toDouble(),
                                        &parsed_.value, &parsed_.error);
    }
    if (!parsed_.ok) {
        if (error) *error = parsed_.error;
        return false;
    }
    *value = parsed_.value;
    return true;
}

DBGrid::Confirm DBGrid::confirm(QWidget* editor) {
    if (writing_) return Confirm::NotWritten;
    QVariant value;
    QString error;
    if (!convert(editor, &value, &error)) {
        Dialogs::error(error);
        keepEditing(editor);
        return Confirm::NoValue;
    }
    if (editor != editor_) return Confirm::NotWritten;  // the list was reopened under it
    // While a message of the write is up the editor loses focus: that is no second confirm.
    writing_ = true;
    editor->removeEventFilter(delegate_);
    const bool written = delegate_->write(model_, editIndex_, value);
    editor->installEventFilter(delegate_);
    writing_ = false;
    return written ? Confirm::Written : Confirm::NotWritten;
}

void DBGrid::afterCommit(std::function<void()> step) {
    if (!writing_) {
        runGuarded(step);
        return;
    }
    afterCommit_ << std::move(step);
    // Should no closing of the editor follow, the event loop runs it.
    QTimer::singleShot(0, this, &DBGrid::runAfterCommit);
}

void DBGrid::runAfterCommit() {
    const QList<std::function<void()>> steps = std::exchange(afterCommit_, {});
    for (const std::function<void()>& step : steps) runGuarded(step);
}

void DBGrid::keepEditing(QWidget* editor) {
    if (!editor) return;
    editor->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    // A click on another cell has already moved the current cell: bring it back to the edit.
    if (editIndex_.isValid() && currentIndex() != QModelIndex(editIndex_)) {
        const QPersistentModelIndex back = editIndex_;
        QTimer::singleShot(0, this, [this, back] {
            if (back.isValid())
                selectionModel()->setCurrentIndex(back, QItemSelectionModel::NoUpdate);
        });
    }
}

bool DBGrid::isEditing() const { return editor_ != nullptr; }

bool DBGrid::commitEdit() {
    QWidget* editor = editor_;
    if (!editor) return true;
    if (confirm(editor) == Confirm::NoValue) return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::enterPressed(QWidget* editor) {
    const QModelIndex edited = editIndex_;
    const Confirm done = confirm(editor);
    if (done == Confirm::NoValue) return;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (done != Confirm::Written || !edited.isValid()) return;
    QModelIndex next;
    if (enterMovesAcross_)
        next = nextEditable(edited);
    else if (enterMovesDown_)
        next = model_->index(edited.row() + 1, edited.column());
    if (next.isValid()) setCurrentIndex(next);
}

QModelIndex DBGrid::nextEditable(const QModelIndex& from) const {
    for (int row = from.row(), column = from.column() + 1; row < model_->rowCount();
         ++row, column = 0)
        for (; column < model_->columnCount(); ++column) {
            const QModelIndex cell = model_->index(row, column);
            if (model_->flags(cell) & Qt::ItemIsEditable) return cell;
        }
    return {};
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (enterMovesAcross_ && action == MoveNext && currentIndex().isValid()) {
        const QModelIndex next = nextEditable(currentIndex());
        return next.isValid() ? next : currentIndex();
    }
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::commitData(QWidget* editor) {
    if (editor != editor_) return;
    refused_ = confirm(editor) == Confirm::NoValue;
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (refused_) {
        refused_ = false;
        return;
    }
    if (editor == editor_) editor_ = nullptr;
    const bool reopened = !editIndex_.isValid();  // the list was reopened under the editor
    editIndex_ = QPersistentModelIndex();
    // The commit has returned: what its write asked for runs before the view moves on.
    runAfterCommit();
    if (!reopened) QTableView::closeEditor(editor, hint);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) column_ = current.column();
    DataSource* source = model_->source();
    if (following_ || !source || !current.isValid() || current.row() == previous.row()) return;
    following_ = true;
    source->dataSet()->setRecNo(current.row() + 1);
    following_ = false;
}

void DBGrid::setCurrentField(const QString& fieldName) {
    const int column = columnOf(fieldName);
    if (column < 0) return;
    column_ = column;
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.column() == column) return;
    following_ = true;
    setCurrentIndex(model_->index(current.row(), column));
    following_ = false;
}

void DBGrid::followQuery(int row) {
    if (following_ || row < 0 || row >= model_->rowCount()) return;
    int column = column_;
    if (column < 0 || column >= model_->columnCount()) column = 0;
    const QModelIndex target = model_->index(row, column);
    if (!target.isValid() || target == currentIndex()) return;
    following_ = true;
    setCurrentIndex(target);
    following_ = false;
}

void DBGrid::sectionClicked(int section) {
    const QList<DBGridColumn>& shown = model_->shownColumns();
    if (section < 0 || section >= shown.size()) return;
    // The list is about to be reopened: an edit in progress is written first.
    if (!commitEdit()) return;
    Q_EMIT titleClick(shown.at(section).fieldName);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT dblClick();
}
