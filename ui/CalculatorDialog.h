#pragma once
// CalculatorDialog1's window: a small immediate-execution calculator with memory keys.
// Calculator holds the arithmetic and the display text; TCalculatorForm shows it.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace qm {

// The decimal point of the locale in effect ('.' where it is not one ASCII character).
char SystemDecimalPoint();

class Calculator {
 public:
  static constexpr int kMaxDigits = 15;  // significant digits shown and typed

  explicit Calculator(char point = '.') : point_(point) {}

  // Shows v; the next digit starts a new number.
  void SetValue(double v);
  // The number on the display (0 after an error).
  double Value() const;
  const std::string& Display() const { return display_; }
  bool Error() const { return error_; }
  bool Pending() const { return pending_ != 0; }
  double Memory() const { return memory_; }

  void Digit(int d);
  void Point();
  void Operation(char op);  // '+', '-', '*', '/'
  void Equals();
  void Sign();
  void Backspace();
  void Clear();
  void MemoryClear() { memory_ = 0; }
  void MemoryRecall();
  void MemoryStore();
  void MemoryAdd();

 private:
  void Show(double v);
  int TypedDigits() const;

  char point_;
  std::string display_ = "0";
  double accumulator_ = 0;
  double memory_ = 0;
  char pending_ = 0;
  bool newEntry_ = true;  // the next digit replaces the display
  bool error_ = false;
};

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
