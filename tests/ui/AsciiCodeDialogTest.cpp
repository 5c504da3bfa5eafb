/*
 * Checks the four 256-entry code lists, the translation of Qt keys to virtual-key numbers, and the
 * dialog that ties the two together. The list tests fix what a code looks like in decimal,
 * hexadecimal, character and key form; the dialog tests then recognise a code by those four texts.
 * They pass a text to ChooseAsciiCode, replace the dialog's ShowModal with a function that queues
 * a scripted user before the event loop starts, and compare the text that comes back. That user
 * has to close the dialog itself, or the test fails. AsciiDialogTexts is shared by the dialogs, so
 * the test that changes it puts the saved set back.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/AsciiCodeDialog.h"
#include "ui/ChooserText.h"

namespace qm::test {
namespace {

// The character of a Windows-1251 byte as the C library converts it, or "" where the code
// page has none.
std::string Cp1251(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // "?" for a missing converter differs from the "" of an undefined byte. Otherwise the check that
  // byte 152 gives "" would pass on a system that cannot convert at all.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  // iconv moves the two pointers and counts the two sizes down, so it needs variables of its own
  // to work on. The cast keeps the bit pattern of bytes from 128 up, where char may be signed.
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // The length is the room used up, not the distance to a terminator. Byte 192 becomes the two
  // UTF-8 bytes of a Cyrillic letter, so outLeft falls from 8 to 6 and 8 - 6 = 2 bytes are taken.
  return r == static_cast<size_t>(-1) ? std::string() : std::string(out, sizeof out - outLeft);
}

// The index into a list is the code itself. Decimal texts are padded to three digits and
// hexadecimal ones to two in capitals; the dialog tests below rely on that when they expect "065"
// and "0D".
TEST(AsciiCodeLists, FourListsOf256Entries) {
  EXPECT_EQ(DecCodeList()[0], "000");
  EXPECT_EQ(DecCodeList()[65], "065");
  EXPECT_EQ(DecCodeList()[255], "255");
  EXPECT_EQ(HexCodeList()[10], "0A");
  EXPECT_EQ(HexCodeList()[255], "FF");

  // Control codes and the blank are listed by name because they have no visible form. Codes 160
  // and 173 are hard to see too, yet their entries are the characters themselves, so they are
  // written as escapes here.
  const std::pair<int, const char*> chars[] = {
      {0, "NUL"},      {9, "TAB"},      {10, "LF"}, {13, "CR"}, {27, "ESC"},  {31, "US"},
      {32, "SP"},      {33, "!"},       {65, "A"},  {126, "~"}, {127, "DEL"}, {152, "\u0098"},
      {160, "\u00A0"}, {173, "\u00AD"}, {168, "Ё"}, {185, "№"}, {192, "А"},   {255, "я"}};
  for (const auto& [code, text] : chars) EXPECT_EQ(CharCodeList()[code], text) << code;
  // The whole upper half is compared with an independent conversion, so an entry that is shifted
  // or mistyped is found even where the samples above have none. Code 152 has to be left out: the
  // list has a character there and the conversion gives "".
  for (int code = 128; code < 256; ++code) {
    if (code == 152) continue;
    EXPECT_EQ(CharCodeList()[static_cast<size_t>(code)], Cp1251(static_cast<unsigned char>(code))) << code;
  }
  EXPECT_EQ(Cp1251(152), "");  // undefined in the code page: the list shows U+0098

  // Many samples sit on both sides of an edge between named and unnamed codes: 57 is VK_9 and 58
  // is n/a, 135 is VK_F24 and 136 is n/a. A table that slipped by one entry fails at such a pair
  // even if its names are right.
  const std::pair<int, const char*> keys[] = {{0, "n/a"},
                                              {1, "VK_LBUTTON"},
                                              {7, "n/a"},
                                              {8, "VK_BACK"},
                                              {12, "VK_CLEAR"},
                                              {22, "n/a"},
                                              {27, "VK_ESCAPE"},
                                              {33, "VK_PRIOR"},
                                              {47, "VK_HELP"},
                                              {48, "VK_0"},
                                              {57, "VK_9"},
                                              {58, "n/a"},
                                              {64, "n/a"},
                                              {65, "VK_A"},
                                              {90, "VK_Z"},
                                              {91, "VK_LWIN"},
                                              {94, "n/a"},
                                              {96, "VK_NUMPAD0"},
                                              {105, "VK_NUMPAD9"},
                                              {106, "VK_MULTIPLY"},
                                              {111, "VK_DIVIDE"},
                                              {112, "VK_F1"},
                                              {135, "VK_F24"},
                                              {136, "n/a"},
                                              {143, "n/a"},
                                              {144, "VK_NUMLOCK"},
                                              {150, "VK_OEM_FJ_ROYA"},
                                              {151, "n/a"},
                                              {159, "n/a"},
                                              {160, "VK_LSHIFT"},
                                              {183, "VK_LAUNCH_APP2"},
                                              {184, "n/a"},
                                              {186, "VK_OEM_1"},
                                              {192, "VK_OEM_3"},
                                              {193, "n/a"},
                                              {218, "n/a"},
                                              {219, "VK_OEM_4"},
                                              {223, "VK_OEM_8"},
                                              {224, "n/a"},
                                              {225, "VK_OEM_AX"},
                                              {231, "VK_PACKET"},
                                              {232, "n/a"},
                                              {233, "VK_OEM_RESET"},
                                              {254, "VK_OEM_CLEAR"},
                                              {255, "n/a"}};
  for (const auto& [code, name] : keys) EXPECT_EQ(VirtualKeyCodeList()[code], name) << code;
}

// The modifiers are part of the question, because Qt reports the character a key produced while a
// virtual-key code stands for the key. '*' with the keypad flag is 106, but '*' with Shift is 56,
// the key that also types 8 on a US keyboard.
TEST(AsciiCodeLists, QtKeysGiveWindowsVirtualKeyCodes) {
  // A default-constructed modifier set is empty, which is what none stands for.
  const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, pad = Qt::KeypadModifier;
  // Shifted and plain characters of one key must meet in one code: ';' and ':' both give 186, '='
  // and '+' with Shift both give 187. Keypad digits count from 96, so 5 gives 96 + 5 = 101, while
  // both Enter keys give 13. A key without a code gives -1, which is no index into the lists.
  const std::tuple<int, Qt::KeyboardModifiers, int> cases[] = {{Qt::Key_A, none, 65},
                                                               {Qt::Key_Z, shift, 90},
                                                               {Qt::Key_0, none, 48},
                                                               {Qt::Key_5, pad, 101},
                                                               {Qt::Key_F1, none, 112},
                                                               {Qt::Key_F24, none, 135},
                                                               {Qt::Key_Left, none, 37},
                                                               {Qt::Key_Up, none, 38},
                                                               {Qt::Key_Right, none, 39},
                                                               {Qt::Key_Down, none, 40},
                                                               {Qt::Key_Home, pad, 36},
                                                               {Qt::Key_End, none, 35},
                                                               {Qt::Key_PageUp, none, 33},
                                                               {Qt::Key_PageDown, none, 34},
                                                               {Qt::Key_Insert, none, 45},
                                                               {Qt::Key_Delete, none, 46},
                                                               {Qt::Key_Space, none, 32},
                                                               {Qt::Key_Return, none, 13},
                                                               {Qt::Key_Enter, pad, 13},
                                                               {Qt::Key_Tab, none, 9},
                                                               {Qt::Key_Backtab, shift, 9},
                                                               {Qt::Key_Backspace, none, 8},
                                                               {Qt::Key_Escape, none, 27},
                                                               {Qt::Key_Shift, shift, 16},
                                                               {Qt::Key_Control, none, 17},
                                                               {Qt::Key_Alt, none, 18},
                                                               {Qt::Key_Clear, pad, 12},
                                                               {Qt::Key_Asterisk, pad, 106},
                                                               {Qt::Key_Plus, pad, 107},
                                                               {Qt::Key_Minus, pad, 109},
                                                               {Qt::Key_Period, pad, 110},
                                                               {Qt::Key_Slash, pad, 111},
                                                               {Qt::Key_Asterisk, shift, 56},
                                                               {Qt::Key_Semicolon, none, 186},
                                                               {Qt::Key_Colon, shift, 186},
                                                               {Qt::Key_Equal, none, 187},
                                                               {Qt::Key_Plus, shift, 187},
                                                               {Qt::Key_Comma, none, 188},
                                                               {Qt::Key_Minus, none, 189},
                                                               {Qt::Key_Period, none, 190},
                                                               {Qt::Key_Question, shift, 191},
                                                               {Qt::Key_QuoteLeft, none, 192},
                                                               {Qt::Key_BracketLeft, none, 219},
                                                               {Qt::Key_Bar, shift, 220},
                                                               {Qt::Key_BraceRight, shift, 221},
                                                               {Qt::Key_Apostrophe, none, 222},
                                                               {Qt::Key_Exclam, shift, 49},
                                                               {Qt::Key_ParenRight, shift, 48},
                                                               {Qt::Key_NumLock, none, 144},
                                                               {Qt::Key_unknown, none, -1},
                                                               {0x0424, none, -1}};
  // The key is printed in hexadecimal, the form in which Qt documents its key constants.
  for (const auto& [key, mods, vk] : cases) EXPECT_EQ(VirtualKeyCode(key, mods), vk) << std::hex << key;
}

TEST(AsciiCodeDialogForm, ComponentsNamesOrderAndPlaces) {
  TfASCIICodeDialog d;
  EXPECT_EQ(d.objectName(), "fASCIICodeDialog");
  EXPECT_EQ(d.size(), QSize(523, 94));
  EXPECT_EQ(d.minimumSize(), d.maximumSize());  // not resizable
  QStringList order;
  // children() also holds objects that are not widgets, such as layouts or timers, so these are
  // filtered out. The order matters because Qt builds the default tab order from the order in
  // which widgets are created.
  for (QObject* o : d.children())
    if (o->isWidgetType()) order << o->objectName();
  EXPECT_EQ(order,
            (QStringList{"bbOk", "bbCancel", "cbDecCode", "lDecCode", "cbHexCode", "lHexCode", "cbCharCode",
                         "lCharCode", "cbVirtualKeyCode", "lVirtualKeyCode", "bChooseKeyBoardButton"}));
  // The places add up to the fixed width of 523: OK ends at 344 + 75 = 419, Cancel starts 20
  // further on at 439 and ends at 514. That leaves 9 on the right, the same margin the key button
  // has on the left.
  EXPECT_EQ(d.bbOk->geometry(), QRect(344, 48, 75, 30));
  EXPECT_EQ(d.bbCancel->geometry(), QRect(439, 48, 75, 30));
  EXPECT_EQ(d.bChooseKeyBoardButton->geometry(), QRect(9, 51, 321, 25));
  // The combo boxes share their top of 8, so a row holds just the left edge, the width and the
  // list that must fill the box. The lists are taken by address and not copied.
  const std::tuple<QComboBox*, int, int, const std::array<std::string, 256>*> lists[] = {
      {d.cbDecCode, 37, 43, &DecCodeList()},
      {d.cbHexCode, 124, 40, &HexCodeList()},
      {d.cbCharCode, 214, 55, &CharCodeList()},
      {d.cbVirtualKeyCode, 307, 207, &VirtualKeyCodeList()}};
  for (const auto& [cb, left, width, entries] : lists) {
    EXPECT_EQ(cb->pos(), QPoint(left, 8)) << cb->objectName().toStdString();
    EXPECT_EQ(cb->width(), width);
    EXPECT_FALSE(cb->isEditable());
    EXPECT_EQ(cb->currentIndex(), 0);
    // This stops the test on a wrong count. A combo box answers an index it does not have with an
    // empty text, so the loop below would otherwise report the same fault under a misleading name.
    ASSERT_EQ(cb->count(), 256);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(cb->itemText(i).toStdString(), (*entries)[static_cast<size_t>(i)]);
    // The height of a row in the drop-down list is set apart from the box itself, so it is asked
    // of the view.
    EXPECT_EQ(cb->view()->sizeHintForRow(0), 15);
  }
  const std::tuple<QLabel*, int, const char*> labels[] = {{d.lDecCode, 9, "DEC"},
                                                          {d.lHexCode, 96, "HEX"},
                                                          {d.lCharCode, 176, "CHAR"},
                                                          {d.lVirtualKeyCode, 288, "VK"}};
  for (const auto& [l, left, text] : labels) {
    // The labels start 4 pixels below the boxes, at 12 against 8.
    EXPECT_EQ(l->pos(), QPoint(left, 12));
    EXPECT_EQ(l->text(), text);
  }
}

// The real dialog, shown modally; the test plays its user while it runs.
class AsciiCodeDialogTest : public ::testing::Test {
 protected:
  // ChooseAsciiCode with `text`; `user` acts on the dialog while it is shown.
  std::string Choose(const std::string& text, std::function<void(TfASCIICodeDialog&)> user) {
    // The dialog is made anew for each call, so neither a chosen entry nor a wait for a key
    // carries over from one Choose to the next.
    TfASCIICodeDialog dialog;
    // Replacing ShowModal is what lets the test in: ChooseAsciiCode runs its normal path and calls
    // this function at the point where the dialog is to be shown.
    dialog.ShowModal = [this, user](TfASCIICodeDialog& d) {
      ++shown_;
      // A timer of 0 ms fires only once an event loop runs, here the one inside exec(), so the
      // user acts on a dialog that is already open. Passing &d as context drops the call should
      // the dialog be destroyed first.
      QTimer::singleShot(0, &d, [&d, user] {
        user(d);
        if (d.isVisible()) {
          // Without the reject, exec() would never return and the test would hang instead of
          // failing.
          ADD_FAILURE() << "the dialog was left open";
          d.reject();
        }
      });
      return d.exec();
    };
    // A text that cannot be read throws out of this call before ShowModal is reached, which leaves
    // shown_ unchanged.
    return ChooseAsciiCode(dialog, text);
  }

  static std::vector<std::string> Shown(const TfASCIICodeDialog& d) {
    // Reading the four boxes at once makes one comparison prove that they agree on a code, not
    // just that the box that was touched moved.
    return {d.cbDecCode->currentText().toStdString(), d.cbHexCode->currentText().toStdString(),
            d.cbCharCode->currentText().toStdString(), d.cbVirtualKeyCode->currentText().toStdString()};
  }
  static std::vector<std::string> Lists(const char* dec, const char* hex, const char* chr, const char* vk) {
    // A function is needed because the preprocessor does not see braces as grouping: the commas of
    // a braced list inside EXPECT_EQ would be taken as further macro arguments.
    return {dec, hex, chr, vk};
  }

  // Counts the calls of ShowModal. A value of 0 proves that the text was turned down before a
  // dialog opened.
  int shown_ = 0;
};

TEST_F(AsciiCodeDialogTest, DecimalCodeWithOk) {
  EXPECT_EQ(Choose("65",
                   [](TfASCIICodeDialog& d) {
                     // The text is read as decimal 65 and selects entry 65 in the four lists. The
                     // result is the plain number "65", without the padding of the "065" shown in
                     // the box.
                     EXPECT_EQ(Shown(d), Lists("065", "41", "A", "VK_A"));
                     EXPECT_EQ(d.windowTitle(), "Choose ASCII-code");
                     EXPECT_EQ(d.KeyButtonCaption(), "Press to choose ASCII-code");
                     QTest::mouseClick(d.bbOk, Qt::LeftButton);
                   }),
            "65");
  EXPECT_EQ(shown_, 1);
}

TEST_F(AsciiCodeDialogTest, HexadecimalPrefixesWithCancel) {
  // These prefixes mark hexadecimal digits: 4 * 16 + 1 = 65. Even a cancelled dialog gives back
  // "65" and not the text passed in, since what survives is the number that was read.
  for (const char* text : {"x41", "h41", "#41"}) {
    EXPECT_EQ(Choose(text,
                     [](TfASCIICodeDialog& d) {
                       EXPECT_EQ(Shown(d), Lists("065", "41", "A", "VK_A"));
                       // Another entry is chosen, then Escape (seen by the window before the list).
                       QTest::keyClick(d.cbHexCode, Qt::Key_Down);
                       // The key went to the hexadecimal box alone, yet the other three follow it
                       // to 66. Cancel then has to drop this choice, as the expected "65" shows.
                       EXPECT_EQ(Shown(d), Lists("066", "42", "B", "VK_B"));
                       QTest::keyClick(d.cbHexCode, Qt::Key_Escape);
                     }),
              "65")
        << text;
  }
}

TEST_F(AsciiCodeDialogTest, KeyButtonWaitsForTheReleasedKey) {
  EXPECT_EQ(Choose("0",
                   [](TfASCIICodeDialog& d) {
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);
                     // From here until a key is released the dialog takes keys as choices. The
                     // flag and the caption change together, so both are checked at each step.
                     EXPECT_TRUE(d.WaitingForKey);
                     EXPECT_EQ(d.KeyButtonCaption(), "Waiting for button to press...");
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);  // a second press: no change
                     // Pressing the key changes nothing yet; the choice is made on release. F1 is
                     // 112, which is hexadecimal 70 and the character p.
                     QTest::keyPress(d.bChooseKeyBoardButton, Qt::Key_F1);
                     EXPECT_EQ(d.KeyButtonCaption(), "Waiting for button to press...");
                     EXPECT_EQ(Shown(d), Lists("000", "00", "NUL", "n/a"));
                     QTest::keyRelease(d.bChooseKeyBoardButton, Qt::Key_F1);
                     EXPECT_EQ(Shown(d), Lists("112", "70", "p", "VK_F1"));
                     EXPECT_EQ(d.KeyButtonCaption(), "Press to choose ASCII-code");
                     EXPECT_FALSE(d.WaitingForKey);

                     // Keys that would act on the focused control only choose while waiting.
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);
                     // A focused button takes Space as a click, which would start a new wait.
                     // WaitingForKey being false afterwards shows that the key was used up as a
                     // choice.
                     QTest::keyClick(d.bChooseKeyBoardButton, Qt::Key_Space);
                     EXPECT_EQ(Shown(d), Lists("032", "20", "SP", "VK_SPACE"));
                     EXPECT_FALSE(d.WaitingForKey);
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);
                     // Return would normally press the default button and close the dialog. It is
                     // sent to a combo box this time, so the wait has to hold for the whole dialog
                     // and not only for the key button.
                     QTest::keyClick(d.cbDecCode, Qt::Key_Return);
                     EXPECT_TRUE(d.isVisible());
                     EXPECT_EQ(Shown(d), Lists("013", "0D", "CR", "VK_RETURN"));
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);
                     // Shift does not alter the code: the key A is 65 with or without it. The
                     // release of A ends the wait, so a release of Shift that comes after it
                     // cannot replace 65 with 16.
                     QTest::keyClick(d.cbDecCode, Qt::Key_A, Qt::ShiftModifier);
                     EXPECT_EQ(Shown(d), Lists("065", "41", "A", "VK_A"));
                     // Without the key button, a key release chooses nothing.
                     QTest::keyRelease(d.cbDecCode, Qt::Key_F5);
                     // F5 would have been 116, so an unchanged 65 shows that the release was
                     // ignored.
                     EXPECT_EQ(Shown(d), Lists("065", "41", "A", "VK_A"));
                     QTest::mouseClick(d.bbOk, Qt::LeftButton);
                   }),
            "65");
}

TEST_F(AsciiCodeDialogTest, ClosingWhileWaitingGivesTheCaptionBack) {
  EXPECT_EQ(Choose("7",
                   [](TfASCIICodeDialog& d) {
                     QTest::mouseClick(d.bChooseKeyBoardButton, Qt::LeftButton);
                     // Escape acts on the press, ahead of the release that would have chosen code
                     // 27. Only a press is sent because the dialog is closed by then.
                     QTest::keyPress(d.bChooseKeyBoardButton, Qt::Key_Escape);  // Cancel, even while waiting
                     EXPECT_FALSE(d.isVisible());
                     // At this moment ShowModal has not returned yet, so the waiting caption is
                     // still there. The second half of the test looks at the state after the
                     // return.
                     EXPECT_EQ(d.KeyButtonCaption(), "Waiting for button to press...");
                   }),
            "7");
  // ExecuteWithCode gives the caption back after the dialog closed.
  TfASCIICodeDialog d;
  // This ShowModal runs no event loop. It starts a wait through the click handler and returns at
  // once, which leaves the dialog in the middle of waiting when ExecuteWithCode goes on.
  d.ShowModal = [](TfASCIICodeDialog& dialog) {
    dialog.bChooseKeyBoardButtonClick();
    return static_cast<int>(QDialog::Rejected);
  };
  // A rejected dialog gives back the code it was opened with, here 9, whatever the boxes show.
  EXPECT_EQ(d.ExecuteWithCode(9), 9);
  EXPECT_FALSE(d.WaitingForKey);
  EXPECT_EQ(d.KeyButtonCaption(), AsciiDialogTexts.KeyButton);
}

TEST_F(AsciiCodeDialogTest, ChoosingNulInTheCharacterList) {
  EXPECT_EQ(Choose("65",
                   [](TfASCIICodeDialog& d) {
                     // Home selects the first entry, so code 0 is a real choice that OK returns as
                     // "0" and not a sign that nothing was chosen.
                     QTest::keyClick(d.cbCharCode, Qt::Key_Home);
                     EXPECT_EQ(Shown(d), Lists("000", "00", "NUL", "n/a"));
                     QTest::mouseClick(d.bbOk, Qt::LeftButton);
                   }),
            "0");
}

TEST_F(AsciiCodeDialogTest, CodeOutsideTheListsOpensAtEntry0) {
  EXPECT_EQ(Choose("300",
                   [](TfASCIICodeDialog& d) {
                     // 300 is a valid number but no index from 0 to 255, so the boxes fall back to
                     // entry 0. OK then returns what is shown, "0", while Cancel returns the 300
                     // that came in.
                     EXPECT_EQ(Shown(d), Lists("000", "00", "NUL", "n/a"));
                     QTest::mouseClick(d.bbOk, Qt::LeftButton);
                   }),
            "0");
  EXPECT_EQ(Choose("300", [](TfASCIICodeDialog& d) { QTest::mouseClick(d.bbCancel, Qt::LeftButton); }),
            "300");
  // -1 is also what a combo box uses for no selection. Cancel must still hand the number back as
  // it was.
  EXPECT_EQ(Choose("-1", [](TfASCIICodeDialog& d) { QTest::mouseClick(d.bbCancel, Qt::LeftButton); }), "-1");
}

TEST_F(AsciiCodeDialogTest, TextThatIsNoCodeIsAConversionError) {
  // The prefix letter has to be lower case and needs digits after it, so "X41" and "x" fail.
  // "0x41" starts with a digit and is read as decimal, where the x does not belong.
  for (const char* text : {"X41", "", "x", "A", "0x41"}) {
    EXPECT_THROW(Choose(text, [](TfASCIICodeDialog&) { ADD_FAILURE() << "the dialog opened"; }),
                 ConversionError)
        << text;
  }
  // The counter covers the five texts together: none of them got as far as ShowModal.
  EXPECT_EQ(shown_, 0);
}

TEST_F(AsciiCodeDialogTest, TextsAreReadEachTimeTheDialogIsShown) {
  // The set is global, and other tests expect the standard captions, so it is copied here and put
  // back at the end.
  const AsciiDialogTextSet saved = AsciiDialogTexts;
  TfASCIICodeDialog d;
  // The dialog above already exists when the texts change. The new ones can appear only if they
  // are read while it is being shown, not when it is constructed.
  AsciiDialogTexts = {"Code [*] & co", "Key", "&OK", "No", "Wait"};
  d.ShowModal = [](TfASCIICodeDialog& dialog) {
    // Shown as written: '&' is no mnemonic, "[*]" no modified mark.
    EXPECT_EQ(dialog.windowTitle(), "Code [*][*] & co");
    // Qt takes a single '&' in a button text as the mark of a shortcut key and draws "&&" as one
    // '&', so the text is doubled on its way in. A window title doubles "[*]" for the same reason,
    // while its '&' stays single.
    EXPECT_EQ(dialog.bbOk->text(), "&&OK");
    EXPECT_EQ(dialog.bbCancel->text(), "No");
    EXPECT_EQ(dialog.KeyButtonCaption(), "Key");
    dialog.bChooseKeyBoardButtonClick();
    // The waiting caption is read from the changed set as well, at the click.
    EXPECT_EQ(dialog.KeyButtonCaption(), "Wait");
    return static_cast<int>(QDialog::Rejected);
  };
  EXPECT_EQ(d.ExecuteWithCode(5), 5);
  AsciiDialogTexts = saved;
}

}  // namespace
}  // namespace qm::test
