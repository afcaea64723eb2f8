#pragma once

#include <QObject>

class QWidget;

// Reports left-button clicks on a widget that has no click signal of its own (a label, a panel).
// Connect its signal through connectGuarded like any other.
class Clicks : public QObject {
    Q_OBJECT
  public:
    // The click reporter of `widget`, made on first use; the widget owns it.
    static Clicks* of(QWidget* widget);

  Q_SIGNALS:
    void clicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit Clicks(QWidget* widget);
};
