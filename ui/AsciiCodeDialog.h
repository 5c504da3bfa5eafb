#pragma once
// fASCIICodeDialog: picks a code from 0 to 255 in four linked lists (decimal, hexadecimal,
// character, virtual-key name) or by pressing a key. The settings window makes one for
// each use of a kind "A" row and destroys it afterwards.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/AsciiCodeTables.h"
#include "ui/CaptionTree.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStyle;

namespace qm {

// The dialog's five texts, read each time it is shown. The settings window sets them from
// the current language before each use.
struct AsciiDialogTextSet {
  std::string Caption = "Choose ASCII-code";               // 1: window caption
  std::string KeyButton = "Press to choose ASCII-code";    // 2: key button
  std::string Ok = "OK";                                   // 3: bbOk
  std::string Cancel = "Cancel";                           // 4: bbCancel
  std::string Waiting = "Waiting for button to press...";  // 5: key button while waiting
};
extern AsciiDialogTextSet AsciiDialogTexts;

class TfASCIICodeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfASCIICodeDialog(QWidget* parent = nullptr);
  ~TfASCIICodeDialog() override;

  // Components, in the order the dialog owns them.
  QPushButton* bbOk;
  QPushButton* bbCancel;
  QComboBox* cbDecCode;
  QLabel* lDecCode;
  QComboBox* cbHexCode;
  QLabel* lHexCode;
  QComboBox* cbCharCode;
  QLabel* lCharCode;
  QComboBox* cbVirtualKeyCode;
  QLabel* lVirtualKeyCode;
  QPushButton* bChooseKeyBoardButton;

  bool WaitingForKey = false;
  std::string SavedButtonCaption;

  // Shows the dialog and gives its result; exec() unless a test puts its own run here.
  std::function<int(TfASCIICodeDialog&)> ShowModal;

  // Shows the dialog modally with code selected; the chosen code on OK, else code.
  int ExecuteWithCode(int code);
  void SelectCodeInAllLists(int index);
  std::string KeyButtonCaption() const;

  void cbDecCodeChange(QComboBox* sender);
  void bChooseKeyBoardButtonClick();
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QComboBox* AddList(const char* name, int left, int width, const std::array<std::string, 256>& entries);
  QLabel* AddLabel(const char* name, int left, const char* text);

  QStyle* listStyle_ = nullptr;
  std::unique_ptr<CaptionNode> captions_;  // caption setters that show texts as plain text
  ICaptionSlot* okCaption_ = nullptr;
  ICaptionSlot* cancelCaption_ = nullptr;
  ICaptionSlot* keyCaption_ = nullptr;
};

// The settings window's entry point: the cell text (decimal, or "x", "h" or "#" before
// hexadecimal digits) in, the new cell text out. A text that is no code throws
// ConversionError before the dialog is shown.
std::string ChooseAsciiCode(TfASCIICodeDialog& dialog, const std::string& text);

}  // namespace qm
