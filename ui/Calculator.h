#pragma once
// A small immediate-execution calculator with memory keys: the arithmetic and the display
// text, without the window (ui/CalculatorDialog.h shows it).
#include <string>

namespace qm {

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

}  // namespace qm
