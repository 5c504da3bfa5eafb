#include <QScrollBar>
#include <QSignalSpy>

#include "common/Files.h"
#include "settings/MessageTexts.h"
#include "tests/ui/ScriptedChoosers.h"
#include "tests/ui/UiTest.h"
#include "ui/ColorText.h"

namespace qm::test {
namespace {

TEST(ColorText, ReadsAndWritesColourTexts) {
  EXPECT_TRUE(IsHexText(""));
  EXPECT_TRUE(IsHexText("0aF9"));
  EXPECT_FALSE(IsHexText("12G4"));
  EXPECT_FALSE(IsHexText("12 4"));

  const std::pair<const char*, bool> colorTexts[] = {
      {"FF8080", true},   {" ff8080 ", true}, {"\tABCDEF\r", true}, {"FF808", false},
      {"FF80800", false}, {"FF80 0", false},  {"", false},          {"GG0000", false}};
  for (const auto& [text, expected] : colorTexts)
    EXPECT_EQ(IsColorText(text), expected) << '"' << text << '"';

  EXPECT_EQ(HexTextToColor("FF8040"), QColor(255, 128, 64));
  EXPECT_EQ(HexTextToColor("ff8040"), QColor(255, 128, 64));
  EXPECT_EQ(HexTextToColor("ZZ8040"), QColor(0, 128, 64));  // an unreadable pair gives 0
  EXPECT_EQ(ColorToHexText(QColor(1, 2, 255)), "0102FF");
  EXPECT_EQ(ColorToHexText(HexTextToColor("a0b1c2")), "A0B1C2");
}

class SettingsGridTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Start();
    program_->FormSettings.Choosers.Script = &script_;  // every chooser is cancelled
    program_->FormSettings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->FormSettings));
  }
  QtSettingsGrid& sg() { return *program_->FormSettings.sg; }
  QRect CellRect(int row, int col) { return sg().visualRect(sg().model()->index(row, col)); }
  QColor PixelAt(const QPoint& p) { return sg().viewport()->grab().toImage().pixelColor(p); }
  ScriptedChoosers script_;
};

TEST_F(SettingsGridTest, DrawsRowColoursAndColourSamples) {
  Program& p = *program_;
  p.Table.SetParamValue(3, " ff8080 ");
  p.Table.SetParamValue(4, "FF808");
  sg().viewport()->update();

  // Row 1 has the row colour 8080FF in its number cell; row 3 has none.
  const QRect num1 = CellRect(1, 0), num3 = CellRect(3, 0);
  EXPECT_EQ(PixelAt(QPoint(num1.right() - 2, num1.top() + 2)), QColor(0x80, 0x80, 0xFF));
  EXPECT_EQ(PixelAt(QPoint(num3.right() - 2, num3.top() + 2)), sg().palette().color(QPalette::Base));

  // A colour text in a value cell gets a sample at the cell's right end, blanks or not.
  const QRect v3 = CellRect(3, 1), v4 = CellRect(4, 1);
  EXPECT_EQ(PixelAt(QPoint(v3.right() - 4, v3.top() + 2)), QColor(0xFF, 0x80, 0x80));
  EXPECT_NE(PixelAt(QPoint(v3.right() - 12, v3.top() + 2)), QColor(0xFF, 0x80, 0x80));
  EXPECT_NE(PixelAt(QPoint(v4.right() - 4, v4.top() + 2)), QColor(0xFF, 0x80, 0x80));
}

TEST_F(SettingsGridTest, ResizeKeepsTheLabelColumnFilling) {
  program_->FormSettings.resize(720, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(sg().ColWidth(2), sg().ClientWidth() - sg().ColWidth(0) - sg().ColWidth(1) - 10);
  EXPECT_GT(sg().ColWidth(2), 500);
  program_->FormSettings.resize(120, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(sg().ColWidth(2), 0);
}

// Start-up fills the shown grid with 14 rows (a scroll bar appears) and the language then
// leaves 8 (it goes again): the label column is fitted to the width left after that.
TEST_F(UiTest, LabelColumnFitsOnceTheScrollBarHasSettled) {
  WriteProfile("quillmark.ini", {}, "FormSettings_Visible=1\r\nFormSettings_Height=160\r\n");
  Program& p = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.FormSettings));
  QtSettingsGrid& sg = *p.FormSettings.sg;
  ASSERT_EQ(sg.RowCount(), 8);
  // The grid lays itself out later; wait for the scroll bar to go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sg.verticalScrollBar()->isVisible(); }, 10000));
  EXPECT_EQ(sg.ColWidth(2), sg.viewport()->width() - sg.ColWidth(0) - sg.ColWidth(1) - 10);

  // And the other way: rows that need a scroll bar narrow the label column by its width.
  p.Commands.LoadProfile(DefaultProfile(), false, "", "", "");
  ASSERT_EQ(sg.RowCount(), 14);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sg.verticalScrollBar()->isVisible(); }, 10000));
  EXPECT_EQ(sg.ColWidth(2), sg.viewport()->width() - sg.ColWidth(0) - sg.ColWidth(1) - 10);
}

TEST_F(SettingsGridTest, OnlyAValueCellOfARowWithAKindIsEdited) {
  Program& p = *program_;
  p.Table.mDefaultDialogs.at(3) = "s";  // kinds are case-sensitive
  QSignalSpy moves(&sg(), &QTableWidget::currentCellChanged);
  auto movedToLabel = [&] {
    for (const auto& args : moves)
      if (args.at(1).toInt() == 2) return true;
    return false;
  };
  auto click = [&](int row, int col, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(sg().viewport(), Qt::LeftButton, mods, CellRect(row, col).center());
  };

  click(1, 1, Qt::NoModifier);  // row 1 has kind "S": a plain click does nothing
  EXPECT_FALSE(movedToLabel());
  moves.clear();
  click(1, 1, Qt::AltModifier);  // with Alt the cell is edited: selection steps right and back
  EXPECT_TRUE(movedToLabel());
  EXPECT_EQ(sg().currentRow(), 1);
  EXPECT_EQ(sg().currentColumn(), 1);

  moves.clear();
  QTest::mouseDClick(sg().viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(3, 1).center());
  EXPECT_FALSE(movedToLabel());  // "s" is no kind
  moves.clear();
  click(1, 2, Qt::AltModifier);  // a label cell
  p.FormSettings.EditSelectedCell();
  EXPECT_EQ(sg().currentColumn(), 2);
}

TEST_F(SettingsGridTest, FixedCellsAreNotEditable) {
  const auto flags = [&](int row, int col) { return sg().model()->flags(sg().model()->index(row, col)); };
  EXPECT_FALSE(flags(0, 1) & Qt::ItemIsEditable);
  EXPECT_FALSE(flags(2, 0) & Qt::ItemIsEditable);
  EXPECT_TRUE(flags(2, 1) & Qt::ItemIsEditable);
  EXPECT_TRUE(flags(2, 2) & Qt::ItemIsEditable);

  // Rows added by a language file with more labels are numbered and fixed like the others.
  Lines text = DefaultEnglishLocalization();
  text.insert(text.begin() + 17, {"Row eight", "Row nine"});  // two more labels...
  text.erase(text.end() - 3, text.end() - 1);                 // ...and 75 lines still
  const std::string file = Path("ten.lng");
  WriteTextFile(file, text);
  program_->Lang.LoadLanguageFile(file);
  ASSERT_EQ(sg().RowCount(), 10);
  for (int row : {8, 9}) {
    EXPECT_EQ(sg().Cell(0, row), std::to_string(row));
    EXPECT_FALSE(flags(row, 0) & Qt::ItemIsEditable) << row;
    EXPECT_TRUE(flags(row, 1) & Qt::ItemIsEditable) << row;
  }
  EXPECT_EQ(sg().Cell(1, 8), "%2:s.txt");  // the value the row keeps
}

}  // namespace
}  // namespace qm::test
