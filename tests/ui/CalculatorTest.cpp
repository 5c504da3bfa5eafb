// The texts the choosers read and write, and the calculator of CalculatorDialog1.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "ui/CalculatorDialog.h"
#include "ui/ChooserText.h"

namespace qm::test {
namespace {

TEST(ChooserText, ReadsDecimalNumbers) {
  // An empty optional stands for a text that is no number. Blanks, tabs and line ends around the
  // number are allowed, but the rest must be used up in full: "12abc" is not 12. A value too large
  // for a double, such as 1e999, fails as well and does not become infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"3.5", 3.5}, {"1e3", 1000.0}, {" -2.25E-2 ", -0.0225},
      {"+7", 7.0},  {".5", 0.5},     {"5.", 5.0},
      {"abc", {}},  {"", {}},        {"1,5", {}},
      {"1e", {}},   {"0x10", {}},    {"inf", {}},
      {"nan", {}},  {"1e999", {}},   {"1.2.3", {}},
      {"-", {}},    {"12abc", {}},   {"\t42\r", 42.0}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ReadDecimalNumber(text), expected) << '"' << text << '"';
  // The locale's decimal point replaces '.'.
  EXPECT_EQ(ReadDecimalNumber("1,5", ','), 1.5);
  // Only one decimal point is in force at a time, so '.' is refused once ',' is given.
  EXPECT_EQ(ReadDecimalNumber("1.5", ','), std::nullopt);
}

TEST(ChooserText, WritesGeneralNotationWith15Digits) {
  // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 is slightly more than 0.3 and
  // still prints as 0.3. They also set the switch to exponents: 123456789012345 has 15 digits and
  // is written out, 1e15 would need 16 and becomes 1E15. Negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {3.5, "3.5"},
      {1000, "1000"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1.5e-7, "-1.5E-7"},
      {0.0001, "0.0001"},
      {-0.0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(DecimalNumberText(value), text) << value;
  EXPECT_EQ(DecimalNumberText(2.5, ','), "2,5");
}

TEST(ChooserText, ReadsCharacterCodes) {
  // Eight hexadecimal digits fill 32 bits and are taken as a signed number, so xFFFFFFFF is -1,
  // and a ninth digit is refused. A decimal number beyond 32 bits is refused too. A blank is
  // accepted before the number but not after it.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"65", 65},   {"x41", 65}, {"h41", 65},       {"#41", 65},        {"#ff", 255},
      {"300", 300}, {"-5", -5},  {" 7", 7},         {"X41", {}},        {"H41", {}},
      {"", {}},     {"x", {}},   {"x4G", {}},       {"$41", {}},        {"0x41", {}},
      {"65 ", {}},  {"abc", {}}, {"xFFFFFFFF", -1}, {"x100000000", {}}, {"99999999999", {}}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ReadCharacterCode(text), expected) << '"' << text << '"';
}

// Keys: digits, '.', + - * /, '=', C(lear), B(ackspace), N (sign), and the memory keys
// MS MR MC M+ as words; words are separated by blanks.
void Play(Calculator& c, const std::string& keys) {
  size_t i = 0;
  while (i < keys.size()) {
    if (keys.compare(i, 2, "MS") == 0)
      c.MemoryStore();
    else if (keys.compare(i, 2, "MR") == 0)
      c.MemoryRecall();
    else if (keys.compare(i, 2, "MC") == 0)
      c.MemoryClear();
    else if (keys.compare(i, 2, "M+") == 0)
      c.MemoryAdd();
    // The memory words are stepped over as a whole. Without this, the '+' of M+ would be keyed
    // again as an addition and the C of MC as a clear. A blank matches no key below and is simply
    // passed.
    if (keys[i] == 'M') {
      i += 2;
      continue;
    }
    const char k = keys[i++];
    if (k >= '0' && k <= '9')
      c.Digit(k - '0');
    else if (k == '.')
      c.Point();
    else if (k == '+' || k == '-' || k == '*' || k == '/')
      c.Operation(k);
    else if (k == '=')
      c.Equals();
    else if (k == 'C')
      c.Clear();
    else if (k == 'B')
      c.Backspace();
    else if (k == 'N')
      c.Sign();
  }
}

TEST(Calculator, ArithmeticAndDisplay) {
  struct Case {
    double Start;
    const char* Keys;
    const char* Display;
  };
  // Entry stops at 15 digits, so the last 6 of 1234567890123456 is ignored. A result is rounded
  // instead: 99999999 * 99999999 is 9999999800000001, one digit too long, and shows as
  // 9.9999998E15.
  const Case cases[] = {
      {0, "1+2=", "3"},
      {0, "0.1+0.2=", "0.3"},
      {0, "1/3=", "0.333333333333333"},
      {0, "2/3=", "0.666666666666667"},
      {0, "2+3*4=", "20"},  // each operation is done when the next one is keyed
      {0, "1+2+", "3"},
      {0, "5-8=", "-3"},
      {0, "2*+3=", "5"},  // a second operation key replaces the first
      {0, "99999999*99999999=", "9.9999998E15"},
      {0, "1234567890123456", "123456789012345"},
      {0, "0.1234567890123456", "0.123456789012345"},
      {0, "1..5", "1.5"},
      {0, ".5+1=", "1.5"},
      {0, "123B", "12"},
      {0, "1BB", "0"},
      {0, "5N+2=", "-3"},
      {0, "1/0=", "Error"},
      {0, "1/0=7", "7"},         // a digit after an error starts afresh
      {0, "1/0=+*=N", "Error"},  // only a digit, the point, C or MR leave an error
      {3.5, "", "3.5"},
      {3.5, "+1=", "4.5"},
      {3.5, "7", "7"},  // a digit replaces the value the dialog was opened with
      {1e20, "", "1E20"},
      {0, "5 MS C 2+MR=", "7"},
      {0, "5 M+ M+ C MR", "10"},
      {0, "5 MS MC MR", "0"},
  };
  for (const Case& c : cases) {
    // A new calculator for each case keeps the memory of one from showing up in the next.
    Calculator calc;
    calc.SetValue(c.Start);
    Play(calc, c.Keys);
    EXPECT_EQ(calc.Display(), c.Display) << c.Start << " " << c.Keys;
    if (calc.Error()) {
      // In the error state the value reads as 0, so a caller gets no leftover operand.
      EXPECT_EQ(calc.Value(), 0) << c.Keys;
    } else {
      // The value is compared through its text because the number behind "0.3" is not exactly 0.3.
      EXPECT_EQ(DecimalNumberText(calc.Value()), c.Display) << c.Keys;
    }
  }
}

// Runs the dialog modally and plays the user once its event loop runs.
template <class Dialog>
int ExecAs(Dialog& dialog, const std::function<void(Dialog&)>& user) {
  // Capturing by reference works here because exec() does not return, and so this scope does not
  // end, before the dialog is closed.
  QTimer::singleShot(0, &dialog, [&] {
    user(dialog);
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog.reject();
    }
  });
  return dialog.exec();
}

TEST(CalculatorForm, KeyboardEntryAndColours) {
  TCalculatorForm form;
  form.SetValue(0);
  const int result = ExecAs<TCalculatorForm>(form, [](TCalculatorForm& f) {
    QTest::keyClicks(&f, "12*3");
    // The display shows the operand being keyed; 12 * 3 is worked out only by the Return that
    // follows.
    EXPECT_EQ(f.lDisplay->text(), "3");
    QTest::keyClick(&f, Qt::Key_Return);  // finishes the pending operation
    EXPECT_EQ(f.lDisplay->text(), "36");
    EXPECT_TRUE(f.isVisible());
    // If Backspace did cut the 36 down to 3, the sum at the end would be 7.5. As it is ignored
    // here but removes the last 5 of 4.55, the result is 36 + 4.5 = 40.5.
    QTest::keyClick(&f, Qt::Key_Backspace);  // a result is not edited digit by digit
    QTest::keyClicks(&f, "+4.55");
    QTest::keyClick(&f, Qt::Key_Backspace);
    QTest::keyClick(&f, Qt::Key_Enter);
    EXPECT_EQ(f.lDisplay->text(), "40.5");
    // Enter has two meanings: with an operation pending it works like '=', otherwise it confirms.
    // That is why the form takes two of them to close.
    QTest::keyClick(&f, Qt::Key_Enter);  // nothing pending: OK
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(form.Value(), 40.5);

  // Escape cancels; an error cannot be confirmed.
  TCalculatorForm other;
  EXPECT_EQ(ExecAs<TCalculatorForm>(other,
                                    [](TCalculatorForm& f) {
                                      QTest::keyClicks(&f, "1/0=");
                                      EXPECT_EQ(f.lDisplay->text(), "Error");
                                      EXPECT_FALSE(f.bOk->isEnabled());
                                      // With OK disabled, Enter has nothing to confirm and the
                                      // form stays open until Escape.
                                      QTest::keyClick(&f, Qt::Key_Enter);
                                      EXPECT_TRUE(f.isVisible());
                                      QTest::keyClick(&f, Qt::Key_Escape);
                                    }),
            QDialog::Rejected);

  auto textColor = [&](const char* name) {
    auto* b = form.findChild<QPushButton*>(name);
    // An ASSERT cannot be used in a lambda that returns a value, so a missing button is reported
    // here and the null pointer is caught in the next line.
    EXPECT_NE(b, nullptr) << name;
    return b ? b->palette().color(QPalette::ButtonText) : QColor();
  };
  EXPECT_EQ(textColor("bDigit7"), QColor(Qt::black));
  EXPECT_EQ(textColor("bMemoryRecall"), QColor(0, 0, 128));
  EXPECT_EQ(textColor("bMemoryAdd"), QColor(0, 0, 128));
  EXPECT_EQ(textColor("bOk"), QColor(0, 128, 0));
  EXPECT_EQ(textColor("bCancel"), QColor(128, 0, 0));
  EXPECT_EQ(textColor("bClear"), QColor(255, 0, 0));
  EXPECT_EQ(textColor("bAdd"), QColor(Qt::black));
  const QWidget* display = form.lDisplay->parentWidget();
  EXPECT_EQ(display->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(display->palette().color(QPalette::WindowText), QColor(Qt::black));

  // The buttons do what the keys do.
  TCalculatorForm clicked;
  // The value set beforehand is the left operand, so the clicks make 2 * 21 = 42. Clear empties
  // the display but not the memory, which is why 42 can be recalled.
  clicked.SetValue(2);
  for (const char* name :
       {"bMultiply", "bDigit2", "bDigit1", "bEquals", "bMemoryStore", "bClear", "bMemoryRecall"})
    clicked.findChild<QPushButton*>(name)->click();
  EXPECT_EQ(clicked.lDisplay->text(), "42");
  EXPECT_EQ(clicked.lMemory->text(), "M");
}

}  // namespace
}  // namespace qm::test
