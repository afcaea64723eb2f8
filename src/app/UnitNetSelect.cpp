/*
 * Lets the user pick one of two connection profiles and reconnects the data module with it. The
 * static run() drives it all: it builds the dialog on the stack, shows it modally and, only after
 * OK, calls the caller's callback and then changeNET(). The button group carries the choice, since
 * the id of its checked button is the profile number.
 */
#include "app/UnitNetSelect.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

TFormNetSelect* FormNetSelect = nullptr;

TFormNetSelect::TFormNetSelect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormNetSelect"));
    setWindowTitle(QStringLiteral("Выбор сети"));
    makeFixedDialog(this);

    RadioGroup1 = new QGroupBox(QStringLiteral("Сеть:"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1Item0 = new QRadioButton(QStringLiteral("Интернет"), RadioGroup1);
    RadioGroup1Item0->setObjectName(QStringLiteral("RadioGroup1Item0"));
    RadioGroup1Item1 = new QRadioButton(QStringLiteral("Интрасеть \"Талвир\""), RadioGroup1);
    RadioGroup1Item1->setObjectName(QStringLiteral("RadioGroup1Item1"));
    items_ = new QButtonGroup(this);
    // These ids reach changeNET() through itemIndex(), so they must follow the numbering of the
    // profiles, not the order on screen.
    items_->addButton(RadioGroup1Item0, 0);
    items_->addButton(RadioGroup1Item1, 1);
    auto* columns = new QGridLayout(RadioGroup1);
    columns->addWidget(RadioGroup1Item0, 0, 0);
    columns->addWidget(RadioGroup1Item1, 0, 1);
    columns->setHorizontalSpacing(24);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    setHint(BitBtn1, QStringLiteral("Назначить сеть для работы"));
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setHint(BitBtn2, QStringLiteral("Отмена назначения и закрытие окна"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog is made anew for every choice, so it always opens on the Internet.
    setItemIndex(0);
    FormNetSelect = this;
}

TFormNetSelect::~TFormNetSelect() {
    // An older dialog may be destroyed after a newer one has taken the pointer; it then leaves the
    // pointer alone.
    if (FormNetSelect == this) FormNetSelect = nullptr;
}

// Would give -1 with no button checked, but the constructor checks one and the exclusive group
// keeps one checked.
int TFormNetSelect::itemIndex() const { return items_->checkedId(); }

// An index without a button, such as 2, leaves the selection as it was.
void TFormNetSelect::setItemIndex(int index) {
    if (QAbstractButton* b = items_->button(index)) b->setChecked(true);
}

void TFormNetSelect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

void TFormNetSelect::run(QWidget* parent, const std::function<void()>& beforeChange) {
    TFormNetSelect dialog(parent);
    if (Dialogs::exec(dialog) != QDialog::Accepted) return;
    // Runs before the switch is attempted, so its effects stay even when changeNET() then answers
    // false.
    if (beforeChange) beforeChange();
    if (!dataModule().changeNET(dialog.itemIndex()))
        Dialogs::error(QStringLiteral("Ошибка подключения к сети"));
}
