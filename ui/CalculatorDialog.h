#pragma once
// CalculatorDialog1's window: the calculator of ui/Calculator.h with its keys and display.
#include <QDialog>
#include <functional>
#include <string>

#include "ui/Calculator.h"

class QLabel;
class QPushButton;

namespace qm {

// The decimal point of the locale in effect ('.' where it is not one ASCII character).
char SystemDecimalPoint();

class TCalculatorForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCalculatorForm(QWidget* parent = nullptr);

  void SetValue(double v);
  double Value() const { return calc_.Value(); }
  const Calculator& State() const { return calc_; }

  QLabel* lDisplay;
  QLabel* lMemory;
  QPushButton* bOk;
  QPushButton* bCancel;

  // OK: finishes a pending operation first; an error cannot be confirmed.
  void Confirm();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPushButton* AddButton(const char* name, const QString& text, const QColor& color, int row, int col,
                         int rowSpan, int colSpan, std::function<void()> press);
  void Press(const std::function<void()>& step);
  void Refresh();

  Calculator calc_;
};

}  // namespace qm
