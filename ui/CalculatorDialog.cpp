/*
 * Puts a window around a Calculator and drives it from buttons and keys alike. Both go through
 * Press, which performs one step on calc_ and then redraws the display, the memory mark and the OK
 * button's state. OK and Cancel are wired separately because they close the dialog. After it is
 * accepted, the result is still in calc_ for Value() to read.
 */
#include "ui/CalculatorDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace qm {

char SystemDecimalPoint() {
  const QString p = QLocale().decimalPoint();
  return p.size() == 1 && p[0].unicode() < 128 ? static_cast<char>(p[0].unicode()) : '.';
}

// The calculator gets the same decimal point that the bPoint key shows further down.
TCalculatorForm::TCalculatorForm(QWidget* parent) : QDialog(parent), calc_(SystemDecimalPoint()) {
  setWindowTitle("Calculator");
  auto* grid = new QGridLayout(this);
  grid->setSpacing(4);

  // Display: black on white, right-aligned, the memory mark at its left.
  auto* display = new QWidget(this);
  display->setObjectName("pDisplay");
  display->setAutoFillBackground(true);
  QPalette white = display->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  display->setPalette(white);
  auto* row = new QHBoxLayout(display);
  row->setContentsMargins(4, 2, 4, 2);
  lMemory = new QLabel(display);
  lMemory->setObjectName("lMemory");
  lMemory->setTextFormat(Qt::PlainText);
  lDisplay = new QLabel(display);
  lDisplay->setObjectName("lDisplay");
  lDisplay->setTextFormat(Qt::PlainText);
  lDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont big = lDisplay->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  lDisplay->setFont(big);
  // Measured after the larger font is set: room for 21 eights (15 + 6), so the window does not
  // change width as shorter numbers are typed.
  lDisplay->setMinimumWidth(
      lDisplay->fontMetrics().horizontalAdvance(QString(Calculator::kMaxDigits + 6, '8')));
  row->addWidget(lMemory);
  row->addWidget(lDisplay, 1);
  grid->addWidget(display, 0, 0, 1, 5);

  const QColor black(Qt::black), navy(0, 0, 128), green(0, 128, 0), maroon(128, 0, 0), red(255, 0, 0);
  // Refers to the member, not to a local copy, so the key handlers may go on using it after the
  // constructor returns.
  Calculator& c = calc_;
  AddButton("bMemoryClear", "MC", navy, 1, 0, 1, 1, [&c] { c.MemoryClear(); });
  AddButton("bMemoryRecall", "MR", navy, 1, 1, 1, 1, [&c] { c.MemoryRecall(); });
  AddButton("bMemoryStore", "MS", navy, 1, 2, 1, 1, [&c] { c.MemoryStore(); });
  AddButton("bMemoryAdd", "M+", navy, 1, 3, 1, 1, [&c] { c.MemoryAdd(); });
  AddButton("bClear", "C", red, 1, 4, 1, 1, [&c] { c.Clear(); });
  // Grid places indexed by digit: 7 sits in row 2, column 0, and 0 in row 5, column 0, where it
  // spans two columns.
  const int digitRow[] = {5, 4, 4, 4, 3, 3, 3, 2, 2, 2};
  const int digitCol[] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  for (int d = 0; d <= 9; ++d) {
    const std::string name = "bDigit" + std::to_string(d);
    AddButton(name.c_str(), QString::number(d), black, digitRow[d], digitCol[d], 1, d == 0 ? 2 : 1,
              [&c, d] { c.Digit(d); });
  }
  AddButton("bPoint", QString(QChar::fromLatin1(SystemDecimalPoint())), black, 5, 2, 1, 1,
            [&c] { c.Point(); });
  // The operator keys show typographic signs but pass on the ASCII characters that Calculator's
  // arithmetic switches on.
  AddButton("bDivide", QString(QChar(0x00F7)), black, 2, 3, 1, 1, [&c] { c.Operation('/'); });
  AddButton("bMultiply", QString(QChar(0x00D7)), black, 3, 3, 1, 1, [&c] { c.Operation('*'); });
  AddButton("bSubtract", QString(QChar(0x2212)), black, 4, 3, 1, 1, [&c] { c.Operation('-'); });
  AddButton("bAdd", "+", black, 5, 3, 1, 1, [&c] { c.Operation('+'); });
  AddButton("bBackspace", QString(QChar(0x2190)), black, 2, 4, 1, 1, [&c] { c.Backspace(); });
  AddButton("bSign", QString(QChar(0x00B1)), black, 3, 4, 1, 1, [&c] { c.Sign(); });
  AddButton("bEquals", "=", black, 4, 4, 2, 1, [&c] { c.Equals(); });
  // A null step leaves the button without a Press handler; the two connections below give these
  // buttons their actions.
  bOk = AddButton("bOk", "OK", green, 6, 0, 1, 2, nullptr);
  bCancel = AddButton("bCancel", "Cancel", maroon, 6, 2, 1, 3, nullptr);
  connect(bOk, &QPushButton::clicked, this, &TCalculatorForm::Confirm);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The window takes the layout's preferred size and cannot be resized by the user.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Must come after the labels and bOk have been created, since it writes to all of them.
  Refresh();
}

// Needs the grid to be installed as the window's layout already, because the button is placed
// through layout().
QPushButton* TCalculatorForm::AddButton(const char* name, const QString& text, const QColor& color, int row,
                                        int col, int rowSpan, int colSpan, std::function<void()> press) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(name);
  // Keys go to the window, never to a focused button.
  b->setFocusPolicy(Qt::NoFocus);
  // Push buttons in a dialog are auto-default unless told otherwise; this keeps QDialog from
  // picking one as its default button.
  b->setAutoDefault(false);
  QPalette pal = b->palette();
  pal.setColor(QPalette::ButtonText, color);
  b->setPalette(pal);
  b->setMinimumSize(36, 28);
  // A button's height is fixed by default, so a key spanning two rows would not fill them without
  // this policy.
  if (rowSpan > 1) b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  static_cast<QGridLayout*>(layout())->addWidget(b, row, col, rowSpan, colSpan);
  if (press) connect(b, &QPushButton::clicked, this, [this, press] { Press(press); });
  return b;
}

// Every change made by a key or button should pass through here, or the labels and bOk would show
// the old state.
void TCalculatorForm::Press(const std::function<void()>& step) {
  step();
  Refresh();
}

void TCalculatorForm::Refresh() {
  lDisplay->setText(QString::fromStdString(calc_.Display()));
  lMemory->setText(calc_.Memory() != 0 ? QStringLiteral("M") : QString());
  bOk->setEnabled(!calc_.Error());
}

void TCalculatorForm::SetValue(double v) {
  calc_.SetValue(v);
  Refresh();
}

void TCalculatorForm::Confirm() {
  // Finishing the operation can itself fail: with 8 / 0 entered, OK shows "Error" and the dialog
  // stays open.
  if (calc_.Pending()) Press([this] { calc_.Equals(); });
  if (calc_.Error()) return;
  accept();
}

void TCalculatorForm::keyPressEvent(QKeyEvent* e) {
  const QString text = e->text();
  // Keys that give no text, such as modifiers, leave ch null; it matches none of the characters
  // below and the event goes to QDialog.
  const QChar ch = text.size() == 1 ? text[0] : QChar();
  switch (e->key()) {
    case Qt::Key_Escape:
      reject();
      return;
    case Qt::Key_Return:
    // For 2 + 3, the first Enter shows 5 and the second accepts it.
    case Qt::Key_Enter:
      // Enter finishes a pending operation; with nothing pending it confirms.
      if (calc_.Pending())
        Press([this] { calc_.Equals(); });
      else
        Confirm();
      return;
    case Qt::Key_Backspace:
      Press([this] { calc_.Backspace(); });
      return;
    case Qt::Key_Delete:
      Press([this] { calc_.Clear(); });
      return;
    default:
      break;
  }
  if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
    const int d = ch.unicode() - '0';
    Press([this, d] { calc_.Digit(d); });
  } else if (ch == QLatin1Char('.') || ch == QLatin1Char(',')) {
    Press([this] { calc_.Point(); });
  } else if (ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('*') ||
             ch == QLatin1Char('/')) {
    const char op = static_cast<char>(ch.unicode());
    Press([this, op] { calc_.Operation(op); });
  } else if (ch == QLatin1Char('=')) {
    Press([this] { calc_.Equals(); });
  } else if (ch == QLatin1Char('c') || ch == QLatin1Char('C')) {
    Press([this] { calc_.Clear(); });
  } else {
    QDialog::keyPressEvent(e);
  }
}

}  // namespace qm
