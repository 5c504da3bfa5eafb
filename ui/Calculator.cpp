/*
 * Keeps the number being entered as text and converts it to a double only when an operation or
 * memory key needs it. Results go through Show, which formats them or enters the error state;
 * newEntry_ then makes the next digit start afresh.
 */
#include "ui/Calculator.h"

#include <cmath>

#include "ui/ChooserText.h"

namespace qm {

// An infinity or NaN also drops the pending operation, so nothing can continue from it.
void Calculator::Show(double v) {
  if (!std::isfinite(v)) {
    error_ = true;
    display_ = "Error";
    pending_ = 0;
  } else {
    display_ = DecimalNumberText(v, point_);
  }
  newEntry_ = true;
}

void Calculator::SetValue(double v) {
  Clear();
  Show(v);
}

double Calculator::Value() const {
  if (error_) return 0;
  return ReadDecimalNumber(display_, point_).value_or(0);
}

// Leading zeros, the sign and the point don't count: "-0.050" has 2 digits.
int Calculator::TypedDigits() const {
  int n = 0;
  bool significant = false;
  for (char c : display_) {
    if (c < '0' || c > '9') continue;
    significant = significant || c != '0';
    if (significant) ++n;
  }
  return n;
}

void Calculator::Digit(int d) {
  if (d < 0 || d > 9) return;
  if (error_) Clear();
  const char c = static_cast<char>('0' + d);
  if (newEntry_) {
    display_ = std::string(1, c);
    newEntry_ = false;
  } else if (display_ == "0") {
    display_ = std::string(1, c);
  } else if (display_ == "-0") {
    display_ = std::string("-") + c;
  } else if (TypedDigits() < kMaxDigits) {
    display_ += c;
  }
}

void Calculator::Point() {
  if (error_) Clear();
  if (newEntry_) {
    display_ = std::string("0") + point_;
    newEntry_ = false;
  } else if (display_.find(point_) == std::string::npos) {
    display_ += point_;
  }
}

namespace {
double Apply(double a, char op, double b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return b == 0 ? NAN : a / b;
    default:
      return b;
  }
}
}  // namespace

void Calculator::Operation(char op) {
  if (error_) return;
  // Operators chain from left to right: 2 + 3 * shows 5, and 4 = then gives 20. With no new number
  // typed, a second operator just replaces the first.
  if (pending_ && !newEntry_) {
    Show(Apply(accumulator_, pending_, Value()));
    if (error_) return;
  }
  accumulator_ = Value();
  pending_ = op;
  newEntry_ = true;
}

void Calculator::Equals() {
  if (error_) return;
  if (pending_) {
    const char op = pending_;
    pending_ = 0;
    // The display serves as the right operand even if nothing was typed after the operator: 5 + =
    // gives 10.
    Show(Apply(accumulator_, op, Value()));
  }
  newEntry_ = true;
}

void Calculator::Sign() {
  if (error_) return;
  if (newEntry_) {
    Show(-Value());
  } else if (display_[0] == '-') {
    // A typed number is edited as text, so typing can go on after the sign changes.
    display_.erase(0, 1);
  } else {
    display_.insert(0, 1, '-');
  }
}

void Calculator::Backspace() {
  if (error_) {
    Clear();
    return;
  }
  if (newEntry_) return;
  display_.pop_back();
  // Removing the last digit of "5" or "-5" leaves "0", so the display is never empty.
  if (display_.empty() || display_ == "-") display_ = "0";
}

// The memory is kept.
void Calculator::Clear() {
  display_ = "0";
  accumulator_ = 0;
  pending_ = 0;
  newEntry_ = true;
  error_ = false;
}

void Calculator::MemoryRecall() {
  if (error_) Clear();
  Show(memory_);
}

void Calculator::MemoryStore() {
  if (error_) return;
  memory_ = Value();
  newEntry_ = true;
}

void Calculator::MemoryAdd() {
  if (error_) return;
  memory_ += Value();
  newEntry_ = true;
}

}  // namespace qm
