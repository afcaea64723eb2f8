#include "evaluation/UnitCreateRatingFinalEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // A fixed border: the dialog keeps the size its contents give it, and makeFixedDialog keeps
    // it as wide as its caption.
    layout->setSizeConstraint(QLayout::SetFixedSize);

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
    EditResult->setFocus();
    EditResult->selectAll();
}
