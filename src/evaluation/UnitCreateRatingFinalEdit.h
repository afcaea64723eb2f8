#pragma once

#include <QDialog>
#include <QList>
#include <QVariant>
#include <functional>
#include <optional>

#include "evaluation/TaskMarks.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The result dialog: the participant code of one work and its score as text.
class TFormCreateRatingFinalEdit : public QDialog {
    Q_OBJECT
  public:
    explicit TFormCreateRatingFinalEdit(QWidget* parent = nullptr);

    // Shows the dialog modally: FormShow, then the modal run. Returns the dialog's result.
    int showModal();

    // Opening the dialog: the result box focused, its text selected.
    void FormShow();

    // With a task kit: a box per task (`EditTask1` …, labelled with its maximum) showing `marks`
    // (NULL: not marked), the sum below them; the result box is hidden.
    void setTasks(const QList<KitTask>& kit, const QVariantList& marks);
    // The marks typed, one per task, each box's text parsed by `parse` (the score sheet's own
    // parse, which raises the conversion error of a text that is no mark, one above its task's
    // maximum included): none where a box of an unmarked task stays empty.
    using Parse = std::function<double(int task, const QString& text)>;
    QList<std::optional<double>> typedMarks(const Parse& parse) const;
    // «Сумма: 23» over the boxes that hold a mark.
    QString sumText() const;

    QList<QLineEdit*> EditTasks;
    QLabel* LabelSum = nullptr;

    QLabel* LabelEdu;       // a line above the code, always empty
    QLabel* LabelFIO;       // the work's participant code
    QLabel* Label2;         // "Результат:"
    QLineEdit* EditResult;  // the score
    QPushButton* BitBtn1;   // "Применить"
    QPushButton* BitBtn2;   // "Отмена"

  private:
    QList<KitTask> kit_;
    QVariantList marks_;
    QFormLayout* tasks_;
};
