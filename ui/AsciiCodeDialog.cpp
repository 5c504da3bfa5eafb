#include "ui/AsciiCodeDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include "ui/AsciiCodeTables.h"
#include "ui/ChooserText.h"

namespace qm {

// Shared by all dialogs and read again at each ExecuteWithCode(), so texts replaced between two
// runs appear at the next one.
AsciiDialogTextSet AsciiDialogTexts;

namespace {

constexpr int kItemHeight = 15;
constexpr int kListTop = 8;
constexpr int kLabelTop = 12;

// The lists are as narrow as designed (43 pixels for "065"): a slimmer arrow leaves their
// text room.
class CompactListStyle final : public QProxyStyle {
 public:
  // Only the arrow and the text field of a combo box are placed here; everything else keeps the
  // base style. In a list 43 pixels wide starting at x 0, right() is 42, so the arrow takes x 29
  // to 41 and the text x 3 to 28, side by side without overlap.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, part, widget);
    constexpr int kArrow = 13;
    const QRect r = option->rect;
    QRect area;
    if (part == SC_ComboBoxArrow)
      area = QRect(r.right() - kArrow, r.top() + 1, kArrow, r.height() - 2);
    else if (part == SC_ComboBoxEditField)
      area = QRect(r.left() + 3, r.top() + 2, r.width() - kArrow - 4, r.height() - 4);
    else
      return QProxyStyle::subControlRect(control, option, part, widget);
    return visualRect(option->direction, r, area);
  }
};

// Popup rows of a fixed height.
class ItemHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

}  // namespace

// Everything is placed at fixed coordinates, so the dialog has a fixed size too. The texts are set
// from AsciiDialogTexts here and again at each run.
TfASCIICodeDialog::TfASCIICodeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("fASCIICodeDialog");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  move(415, 232);
  setFixedSize(523, 94);
  captions_ = WindowCaptionNode("fASCIICodeDialog", this);
  captions_->SetCaption(AsciiDialogTexts.Caption);

  bbOk = new QPushButton(this);
  bbOk->setObjectName("bbOk");
  bbOk->setGeometry(344, 48, 75, 30);
  bbOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  bbOk->setDefault(true);
  okCaption_ = &captions_->AddButton("bbOk", bbOk);
  connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);

  bbCancel = new QPushButton(this);
  bbCancel->setObjectName("bbCancel");
  bbCancel->setGeometry(439, 48, 75, 30);
  bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancelCaption_ = &captions_->AddButton("bbCancel", bbCancel);
  connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

  cbDecCode = AddList("cbDecCode", 37, 43, DecCodeList());
  lDecCode = AddLabel("lDecCode", 9, "DEC");
  cbHexCode = AddList("cbHexCode", 124, 40, HexCodeList());
  lHexCode = AddLabel("lHexCode", 96, "HEX");
  cbCharCode = AddList("cbCharCode", 214, 55, CharCodeList());
  lCharCode = AddLabel("lCharCode", 176, "CHAR");
  cbVirtualKeyCode = AddList("cbVirtualKeyCode", 307, 207, VirtualKeyCodeList());
  lVirtualKeyCode = AddLabel("lVirtualKeyCode", 288, "VK");

  bChooseKeyBoardButton = new QPushButton(this);
  bChooseKeyBoardButton->setObjectName("bChooseKeyBoardButton");
  bChooseKeyBoardButton->setGeometry(9, 51, 321, 25);
  // Enter on the key button is a key to choose, not a second press.
  bChooseKeyBoardButton->setAutoDefault(false);
  keyCaption_ = &captions_->AddButton("bChooseKeyBoardButton", bChooseKeyBoardButton);
  connect(bChooseKeyBoardButton, &QPushButton::clicked, this, &TfASCIICodeDialog::bChooseKeyBoardButtonClick);

  okCaption_->SetCaption(AsciiDialogTexts.Ok);
  cancelCaption_->SetCaption(AsciiDialogTexts.Cancel);
  keyCaption_->SetCaption(AsciiDialogTexts.KeyButton);
}

// Covers a dialog destroyed while still shown: the base class hides it then, but this class's
// hideEvent() can no longer run.
TfASCIICodeDialog::~TfASCIICodeDialog() {
  qApp->removeEventFilter(this);
}

QComboBox* TfASCIICodeDialog::AddList(const char* name, int left, int width,
                                      const std::array<std::string, 256>& entries) {
  auto* cb = new QComboBox(this);
  cb->setObjectName(name);
  cb->setEditable(false);
  cb->setItemDelegate(new ItemHeightDelegate(cb));
  // One style object serves all four lists. setStyle() does not take ownership, so the dialog
  // becomes its parent and deletes it.
  if (!listStyle_) {
    listStyle_ = new CompactListStyle;
    listStyle_->setParent(this);
  }
  cb->setStyle(listStyle_);
  for (const std::string& e : entries) cb->addItem(QString::fromStdString(e));
  cb->setGeometry(left, kListTop, width, cb->sizeHint().height());
  // The drop-down shows whole entries even where the list itself is narrow.
  cb->view()->setMinimumWidth(cb->view()->sizeHintForColumn(0) + 24);
  // Done before the connection below, so the first selection does not call the handler while the
  // other lists may not exist yet.
  cb->setCurrentIndex(0);
  connect(cb, &QComboBox::currentIndexChanged, this, [this, cb](int) { cbDecCodeChange(cb); });
  return cb;
}

QLabel* TfASCIICodeDialog::AddLabel(const char* name, int left, const char* text) {
  auto* l = new QLabel(QString::fromLatin1(text), this);
  l->setObjectName(name);
  l->move(left, kLabelTop);
  l->adjustSize();
  return l;
}

std::string TfASCIICodeDialog::KeyButtonCaption() const {
  return keyCaption_->Caption();
}

// Setting a list's index emits its change signal, which leads back here through cbDecCodeChange().
// The comparison ends that recursion: a list already at the index is left alone, so each list
// changes at most once. An index outside 0 to 255, such as the -1 of an unknown key, changes
// nothing.
void TfASCIICodeDialog::SelectCodeInAllLists(int index) {
  if (index < 0 || index > 255) return;
  for (QComboBox* cb : {cbDecCode, cbHexCode, cbCharCode, cbVirtualKeyCode})
    if (cb->currentIndex() != index) cb->setCurrentIndex(index);
}

void TfASCIICodeDialog::cbDecCodeChange(QComboBox* sender) {
  SelectCodeInAllLists(sender->currentIndex());
}

void TfASCIICodeDialog::bChooseKeyBoardButtonClick() {
  // A second click while waiting would save the waiting text as the caption to restore, and the
  // button would go on showing it after the key.
  if (WaitingForKey) return;
  SavedButtonCaption = keyCaption_->Caption();
  keyCaption_->SetCaption(AsciiDialogTexts.Waiting);
  WaitingForKey = true;
}

// Ends the wait. A key without a code leaves the lists as they were but still restores the
// caption, so the user has to press the button again for another try.
void TfASCIICodeDialog::FormKeyUp(int key, Qt::KeyboardModifiers /*shift*/) {
  if (!WaitingForKey) return;
  SelectCodeInAllLists(key);
  keyCaption_->SetCaption(SavedButtonCaption);
  WaitingForKey = false;
}

void TfASCIICodeDialog::showEvent(QShowEvent* e) {
  // The window sees key events before its controls.
  qApp->installEventFilter(this);
  QDialog::showEvent(e);
}

// Without this the filter would go on seeing the application's key events after the dialog is gone
// from the screen.
void TfASCIICodeDialog::hideEvent(QHideEvent* e) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(e);
}

bool TfASCIICodeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter is installed on the application and sees keys for other windows too. isAncestorOf()
  // holds only within one window, so keys typed in an open drop-down list, a window of its own, go
  // their normal way.
  if (!w || (w != this && !isAncestorOf(w))) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyPress) {
    // Escape cancels even while waiting, so code 27 can be chosen from a list but not by pressing
    // its key.
    if (key->key() == Qt::Key_Escape) {
      bbCancel->click();
      return true;
    }
    // While waiting, a key only chooses a code: it neither moves focus nor presses anything.
    return WaitingForKey;
  }
  // A held key may produce repeated releases; only the real one at the end counts.
  if (key->isAutoRepeat()) return WaitingForKey;
  // Read before FormKeyUp() clears the flag, so that the release which chose the code is still
  // swallowed and does not reach a button.
  const bool waiting = WaitingForKey;
  FormKeyUp(VirtualKeyCode(key->key(), key->modifiers()), key->modifiers());
  return waiting;
}

// Returns the code chosen, or the code passed in when the dialog is cancelled. A code outside 0 to
// 255 leaves the lists at their last selection: with 300, Cancel returns 300 while OK returns
// whatever the lists show.
int TfASCIICodeDialog::ExecuteWithCode(int code) {
  captions_->SetCaption(AsciiDialogTexts.Caption);
  keyCaption_->SetCaption(AsciiDialogTexts.KeyButton);
  okCaption_->SetCaption(AsciiDialogTexts.Ok);
  cancelCaption_->SetCaption(AsciiDialogTexts.Cancel);
  if (code >= 0 && code <= 255) SelectCodeInAllLists(code);
  WaitingForKey = false;
  // ShowModal, when set, runs in place of exec() and must return QDialog::Accepted for the choice
  // to count.
  const int result = ShowModal ? ShowModal(*this) : exec();
  if (result == QDialog::Accepted) code = cbDecCode->currentIndex();
  if (WaitingForKey) {
    keyCaption_->SetCaption(SavedButtonCaption);
    WaitingForKey = false;
  }
  return code;
}

// Throws ConversionError before the dialog is shown when the text is not a code. Otherwise the
// result is decimal in every case, so "x41" comes back as "65" even after Cancel.
std::string ChooseAsciiCode(TfASCIICodeDialog& dialog, const std::string& text) {
  const std::optional<std::int32_t> code = ReadCharacterCode(text);
  if (!code)
    throw ConversionError(
        "\"" + text +
        "\" is not a character code: write a decimal number, or x, h or # and a hexadecimal "
        "number (65, x41).");
  return std::to_string(dialog.ExecuteWithCode(*code));
}

}  // namespace qm
