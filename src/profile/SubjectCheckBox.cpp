/*
 * Measures and paints a check box caption as word-wrapped text beside the indicator. Both
 * heightForWidth and paintEvent take the caption's room from captionRect, so the height a layout
 * is told matches what is drawn.
 */
#include "profile/SubjectCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kMargin = 2;
// Tall enough that the height does not limit the wrapped text being measured.
constexpr int kUnlimited = 1 << 20;
}  // namespace

int SubjectCheckBox::indent() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

QRect SubjectCheckBox::captionRect(const QRect& box) const {
    return box.adjusted(indent(), kMargin, 0, -kMargin);
}

int SubjectCheckBox::heightForWidth(int width) const {
    const QRect room = captionRect(QRect(0, 0, width, kUnlimited));
    // A box narrower than the indent leaves no room, so at least one pixel is measured. The
    // margins captionRect took off are added back below: text 40 high gives 44, unless the
    // one-line hint is taller.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(1, room.width()), kUnlimited),
                                                  Qt::TextWordWrap, this->text());
    return qMax(QCheckBox::sizeHint().height(), text.height() + 2 * kMargin);
}

QSize SubjectCheckBox::sizeHint() const {
    const QSize one = QCheckBox::sizeHint();
    return {one.width(), heightForWidth(one.width())};
}

QSize SubjectCheckBox::minimumSizeHint() const {
    // As narrow as the indicator and a short word; the caption wraps below that.
    return {indent() + fontMetrics().horizontalAdvance(QLatin1Char('M')) * 6,
            QCheckBox::minimumSizeHint().height()};
}

// The base paintEvent is not called: indicator and caption are drawn separately so that the
// caption can wrap inside captionRect.
void SubjectCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    const QRect caption = captionRect(rect());
    painter.drawItemText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(),
                         isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = caption;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
