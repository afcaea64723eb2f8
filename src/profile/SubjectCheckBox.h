#pragma once

#include <QCheckBox>

// A check box whose caption wraps onto further lines when the box is narrower than the caption,
// so long subject names stay readable in a narrow window. A click anywhere on it toggles it.
class SubjectCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    using QCheckBox::QCheckBox;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    // The room the indicator and its spacing take before the caption.
    int indent() const;
    QRect captionRect(const QRect& box) const;
};
