/*
 * Builds a modal dialog that takes either one result or, once setTasks has run, one mark per task
 * with a running sum. The constructor lays out both forms, leaving the task area empty. setTasks
 * hides the single box and fills that area, so it has to run before showModal, which picks the box
 * to focus. The task boxes, the kit and the earlier marks are matched by position, and both
 * typedMarks and sumText rely on that shared order.
 */
#include "evaluation/UnitCreateRatingFinalEdit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/NumberFormat.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

TFormCreateRatingFinalEdit::TFormCreateRatingFinalEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCreateRatingFinalEdit"));
    setWindowTitle(QStringLiteral("Редактирование (изменение) результата и статуса"));
    makeFixedDialog(this);

    LabelEdu = new QLabel(this);
    LabelEdu->setObjectName(QStringLiteral("LabelEdu"));
    LabelEdu->setAlignment(Qt::AlignCenter);

    LabelFIO = new QLabel(this);
    LabelFIO->setObjectName(QStringLiteral("LabelFIO"));
    LabelFIO->setAlignment(Qt::AlignCenter);
    QPalette blue = LabelFIO->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LabelFIO->setPalette(blue);

    Label2 = new QLabel(QStringLiteral("Результат:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    EditResult = new QLineEdit(this);
    EditResult->setObjectName(QStringLiteral("EditResult"));
    setHint(EditResult, QStringLiteral("Ввод значения результата"));
    Label2->setBuddy(EditResult);

    BitBtn1 = new QPushButton(QStringLiteral("Применить"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    setHint(BitBtn1, QStringLiteral("Записать в БД изменения"));
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setHint(BitBtn2, QStringLiteral("Отмена всех внеченных изменений и закрытие окна"));

    auto* result = new QHBoxLayout;
    result->addWidget(Label2);
    result->addWidget(EditResult, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelEdu);
    layout->addWidget(LabelFIO);
    layout->addLayout(result);
    // Stays empty unless setTasks adds rows, so the single-result form needs no separate layout.
    tasks_ = new QFormLayout;
    layout->addLayout(tasks_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // A fixed border: the dialog keeps the size its contents give it, and makeFixedDialog keeps
    // it as wide as its caption.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Accepting only closes the dialog with its accepted code; the typed text is neither checked
    // nor stored here.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

int TFormCreateRatingFinalEdit::showModal() {
    // Centred on the screen, whatever window opened it.
    centreOnScreen(*this);
    FormShow();
    return Dialogs::exec(*this);
}

void TFormCreateRatingFinalEdit::FormShow() {
    // The shown score is selected, so that the one typed replaces it.
    QLineEdit* first = EditTasks.isEmpty() ? EditResult : EditTasks.first();
    first->setFocus();
    first->selectAll();
}

// Meant for one call per dialog: rows are appended, so a second call would put the new boxes after
// the old ones and break their match with kit_ and marks_.
void TFormCreateRatingFinalEdit::setTasks(const QList<KitTask>& kit, const QVariantList& marks) {
    kit_ = kit;
    marks_ = marks;
    Label2->hide();
    EditResult->hide();
    for (qsizetype i = 0; i < kit.size(); ++i) {
        const KitTask& task = kit.at(i);
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("EditTask%1").arg(task.number));
        setHint(box, taskTip(task));
        // A list shorter than the kit yields an invalid QVariant here, which counts as null and
        // leaves the box blank.
        const QVariant mark = marks.value(i);
        box->setText(mark.isNull() ? QString() : NumberFormat::text(mark.toDouble()));
        auto* label =
            new QLabel(QStringLiteral("Задание %1 (не более %2):")
                           .arg(QString::number(task.number), NumberFormat::text(task.maximum)),
                       this);
        label->setBuddy(box);
        tasks_->addRow(label, box);
        EditTasks << box;
        // Connected after the box got its text, because that first setText would otherwise run the
        // lambda before LabelSum is created below.
        connect(box, &QLineEdit::textChanged, this, [this] { LabelSum->setText(sumText()); });
    }
    LabelSum = new QLabel(this);
    LabelSum->setObjectName(QStringLiteral("LabelSum"));
    tasks_->addRow(LabelSum);
    LabelSum->setText(sumText());
}

QList<std::optional<double>> TFormCreateRatingFinalEdit::typedMarks(const Parse& parse) const {
    QList<std::optional<double>> out;
    for (qsizetype i = 0; i < EditTasks.size(); ++i) {
        const QString text = EditTasks.at(i)->text();
        // A blank box means "no mark" only where there was none before. With earlier marks (none,
        // 4) and both boxes blank, the first gives nullopt, while the second goes to parse as
        // empty text, so the caller's parser decides about a cleared mark.
        if (text.trimmed().isEmpty() && marks_.value(i).isNull())
            out << std::nullopt;
        else
            out << parse(kit_.at(i).number, text);
    }
    return out;
}

QString TFormCreateRatingFinalEdit::sumText() const {
    double sum = 0;
    for (qsizetype i = 0; i < EditTasks.size(); ++i) {
        QString error;
        const double mark =
            NumberFormat::parse(EditTasks.at(i)->text(), false, &error, kit_.at(i).maximum);
        // Text that does not parse is left out of the sum without a message: if the middle one of
        // 3, x, 2 is refused, the label shows 5.
        if (error.isEmpty()) sum += mark;
    }
    return QStringLiteral("Сумма: ") + NumberFormat::text(sum);
}
