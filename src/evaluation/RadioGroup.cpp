/*
 * Turns button toggles into one `clicked` signal: checking a button sets `changed_`, and the click
 * signal that follows consumes it.
 */
#include "evaluation/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <utility>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        // The id is the item's position, which `button` and `itemIndex` rely on.
        group_->addButton(button, i);
        // Filled row by row; `columns` must not be zero. With 2 columns, item 3 lands in row 1,
        // column 1.
        layout->addWidget(button, i / columns, i % columns);
    }
    // The item already chosen, clicked again, changes nothing.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) changed_ = true;
    });
    connect(group_, &QButtonGroup::idClicked, this, [this] {
        if (std::exchange(changed_, false)) Q_EMIT clicked();
    });
}

int RadioGroup::count() const { return int(group_->buttons().size()); }

QRadioButton* RadioGroup::button(int index) const {
    return static_cast<QRadioButton*>(group_->button(index));
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < count()) {
        button(index)->setChecked(true);
        // setChecked may have set the flag through idToggled; left set, a click on this same item
        // would emit `clicked`.
        changed_ = false;
        return;
    }
    // An exclusive group keeps its checked button checked, so exclusivity is lifted while
    // clearing.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons()) b->setChecked(false);
    group_->setExclusive(true);
}
