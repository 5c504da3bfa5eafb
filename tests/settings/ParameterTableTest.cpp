#include "settings/ParameterTable.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace qm {
namespace {

// Value counts only where Ok is true; the 0 in refused cases is a filler that is not compared.
struct IntCase {
  std::string Text;
  bool Ok;
  std::int32_t Value;
};

// Blanks and tabs may stand in front, nothing may follow, and a sign goes before the prefix.
// Decimal text must fit the signed 32-bit range, while prefixed text may use all 32 bits:
// $FFFFFFFF gives -1, and $100000000 needs a 33rd bit and is refused. The last two cases mark the
// length limit: 255 characters pass, 256 do not, although both mean 7.
TEST(TryParseIntegerTest, FollowsTheIntegerRule) {
  const IntCase cases[] = {
      {"0", true, 0},
      {"2147483647", true, INT_MAX},
      {"2147483648", false, 0},
      {"-2147483648", true, INT_MIN},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"0010", true, 10},
      {"+10", true, 10},
      {"-10", true, -10},
      {"  \t 10", true, 10},
      {"10 ", false, 0},
      {"10\t", false, 0},
      {"\n10", false, 0},
      {"- 10", false, 0},
      {"+-10", false, 0},
      {"10abc", false, 0},
      {"1e3", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"-189234554", true, ParamIntMissing},  // the sentinel is refused by the accessor, not here
      // each prefix
      {"$A", true, 10},
      {"$a", true, 10},
      {"xA", true, 10},
      {"XA", true, 10},
      {"0xA", true, 10},
      {"0XA", true, 10},
      {"%1010", true, 10},
      {"&12", true, 10},
      {"-$10", true, -16},
      {"+0x10", true, 16},
      {"  $10", true, 16},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT_MIN},
      {"$100000000", false, 0},
      {"%11111111111111111111111111111111", true, -1},
      {"&37777777777", true, -1},
      {"&40000000000", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"%", false, 0},
      {"&", false, 0},
      {"$G", false, 0},
      {"%2", false, 0},
      {"&8", false, 0},
      {"0x 1", false, 0},
      {"$ 1", false, 0},
      {"x-1", false, 0},
      {"0b101", false, 0},
      {std::string(254, '0') + "7", true, 7},
      {std::string(255, '0') + "7", false, 0},
  };
  for (const IntCase& c : cases) {
    // The start value appears in no case, so a success that forgot to store its result is noticed.
    std::int32_t value = 12345;
    EXPECT_EQ(TryParseInteger(c.Text, value), c.Ok) << "text \"" << c.Text << "\"";
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << "text \"" << c.Text << "\"";
    }
  }
}

class ParameterTableTest : public ::testing::Test {
 protected:
  ParameterTableTest() : table_(&grid_) {
    table_.FillParameterRows(DefaultParameterValues());
    grid_.SetColWidth(2, 1);
  }

  // The label column is re-fitted after each repair: 500 - 0 - 25 - 25 - 10.
  static constexpr int kFittedWidth = 440;

  // Must stay declared before table_, which receives the grid in its constructor; members are
  // built in the order of their declaration.
  MemoryGrid grid_{500};
  ParameterTable table_;
};

TEST_F(ParameterTableTest, ConstructorTakesTheDefaultsAndLeavesTheGridAlone) {
  MemoryGrid fresh;
  ParameterTable t(&fresh);
  EXPECT_EQ(fresh.RowCount(), 0);
  ASSERT_EQ(t.mDefaultValues.size(), 14u);
  ASSERT_EQ(t.mDefaultDialogs.size(), 14u);
  ASSERT_EQ(t.mDefaultColors.size(), 14u);
  EXPECT_EQ(t.mDefaultLabels.size(), 8u);
  EXPECT_TRUE(t.mCurrentValues.empty());
  EXPECT_TRUE(t.mTemporaryMemo.empty());
  EXPECT_EQ(t.mDefaultValues[2], "ListOfURLs.txt");
  EXPECT_EQ(t.mDefaultValues[8], "%2:s.txt");
  EXPECT_EQ(t.mDefaultDialogs[2], "O");
  EXPECT_EQ(t.mDefaultColors[1], "8080FF");
  EXPECT_EQ(t.mDefaultLabels[7], "Delay between requests for each separate thread (ms)");
  // Every row that is read as an integer has an integer default.
  for (int row : {3, 4, 6, 7, 11, 12, 13}) {
    std::int32_t v = 0;
    EXPECT_TRUE(TryParseInteger(t.mDefaultValues[row], v)) << "row " << row;
  }
}

TEST(ChooserKinds, NamedByExactTextsOfTheDialogColumn) {
  const std::pair<const char*, ChooserKind> cases[] = {
      {"S", ChooserKind::SaveFile},   {"O", ChooserKind::OpenFile},       {"D", ChooserKind::Folder},
      {"F", ChooserKind::Font},       {"F2", ChooserKind::FontSizeColor}, {"C", ChooserKind::Color},
      {"K", ChooserKind::Calculator}, {"A", ChooserKind::AsciiCode},      {"", ChooserKind::None},
      {"s", ChooserKind::None},       {" S", ChooserKind::None},          {"F3", ChooserKind::None},
      {"SO", ChooserKind::None}};
  for (const auto& [text, kind] : cases) EXPECT_EQ(ParseChooserKind(text), kind) << '"' << text << '"';

  ParameterTable t;
  EXPECT_EQ(t.ChooserOf(1), ChooserKind::SaveFile);
  EXPECT_EQ(t.ChooserOf(2), ChooserKind::OpenFile);
  EXPECT_EQ(t.ChooserOf(3), ChooserKind::None);
  EXPECT_EQ(t.ChooserOf(-1), ChooserKind::None);
  EXPECT_EQ(t.ChooserOf(14), ChooserKind::None);
}

TEST_F(ParameterTableTest, ParamAsIntegerRepairsNonIntegersWithTheDefault) {
  // The last two texts are valid integers for the parser, but both equal ParamIntMissing, once in
  // decimal and once in hexadecimal. A cell holding that number could not be told from a missing
  // row, so it is repaired like a faulty one.
  const char* bad[] = {"10 ", "word", "", "2147483648", "-189234554", "$F4B88286"};
  for (const char* text : bad) {
    grid_.SetCell(1, 3, text);
    // The repair in the previous round left the fitted width behind, so it is reset to make this
    // round's fitting visible.
    grid_.SetColWidth(2, 1);
    EXPECT_EQ(table_.ParamAsInteger(3), 5000) << text;
    EXPECT_EQ(grid_.Cell(1, 3), "5000") << text;
    EXPECT_EQ(grid_.ColWidth(2), kFittedWidth) << text;
  }
}

TEST_F(ParameterTableTest, ParamAsIntegerKeepsValidCellsUntouched) {
  const char* good[] = {"  10", "+10", "$A", "0xA"};
  for (const char* text : good) {
    grid_.SetCell(1, 4, text);
    EXPECT_EQ(table_.ParamAsInteger(4), 10) << text;
    // The cell keeps the spelling the user typed; "$A" is read as 10 but not rewritten as "10".
    EXPECT_EQ(grid_.Cell(1, 4), text);
  }
  // The width is still 1, so reading valid cells never started a fitting.
  EXPECT_EQ(grid_.ColWidth(2), 1);
}

TEST_F(ParameterTableTest, ParamAsIntegerWithTextDefaultRaisesAfterWritingIt) {
  grid_.SetCell(1, 2, "not a number");
  // Row 2 has a file name as its default, so the repaired cell is still no integer. The default is
  // written first and the exception follows, which is why the cell has changed after the throw.
  EXPECT_THROW(table_.ParamAsInteger(2), std::invalid_argument);
  EXPECT_EQ(grid_.Cell(1, 2), "ListOfURLs.txt");
}

TEST_F(ParameterTableTest, ParamAsStringRepairsBlankCellsOnly) {
  // Control characters count as blank along with spaces and tabs, so this cell is repaired as if
  // it were empty.
  grid_.SetCell(1, 5, " \t \x01 ");
  EXPECT_EQ(table_.ParamAsString(5), "HEAD");
  EXPECT_EQ(grid_.Cell(1, 5), "HEAD");
  EXPECT_EQ(grid_.ColWidth(2), kFittedWidth);

  grid_.SetColWidth(2, 1);
  grid_.SetCell(1, 5, " GET ");
  // Blanks decide only whether a cell is empty; a cell with other text comes back with its outer
  // blanks.
  EXPECT_EQ(table_.ParamAsString(5), " GET ");
  EXPECT_EQ(grid_.Cell(1, 5), " GET ");
  EXPECT_EQ(grid_.ColWidth(2), 1);
}

// Rows a language does not show answer from the defaults, whatever value they keep.
TEST_F(ParameterTableTest, RowsNotShownAnswerFromDefaults) {
  table_.SetParamValue(8, "kept-%2:s.txt");
  table_.SetParamValue(11, "1");
  table_.SetShownRows(8);
  EXPECT_EQ(table_.ParamAsString(8), "%2:s.txt");
  EXPECT_EQ(table_.ParamAsString(13), "0");
  EXPECT_EQ(table_.ParamAsInteger(11), ParamIntMissing);
  EXPECT_EQ(table_.ParamAsInteger(8), ParamIntMissing);
  EXPECT_EQ(grid_.RowCount(), 8);
  EXPECT_EQ(table_.ParamAsInteger(7), 0);  // last row inside still reads
  const Settings kept = table_.CurrentSettings();
  EXPECT_EQ(kept.Stored(ParameterRow::DumpNameTemplate), "kept-%2:s.txt");
  EXPECT_EQ(kept.Stored(ParameterRow::SaveRequestDump), "1");
}

// The defaults end at row 13. For rows 14 and 15 the default is an empty string: a blank cell
// reads as empty, and "x" cannot be repaired into an integer, so the accessor throws.
TEST_F(ParameterTableTest, RowsBeyondTheTableHaveNoDefault) {
  Lines values = DefaultParameterValues();
  values.push_back("  ");
  values.push_back("x");
  table_.FillParameterRows(values);
  EXPECT_EQ(table_.ParamAsString(14), "");
  EXPECT_THROW(table_.ParamAsInteger(15), std::invalid_argument);
}

// The copy a run is made from: the grid's values (unrepaired), then the values of the
// rows it does not hold; only the grid's rows are shown.
TEST_F(ParameterTableTest, CurrentSettingsCopiesTheGridAndTheRowsItDoesNotHold) {
  grid_.SetCell(1, 11, "1");
  table_.SetShownRows(8);
  grid_.SetCell(1, 3, "word");
  grid_.SetCell(1, 5, " ");
  const Settings settings = table_.CurrentSettings();
  Lines expected = DefaultParameterValues();
  expected[3] = "word";
  expected[5] = " ";
  expected[11] = "1";
  EXPECT_EQ(settings.Values, expected);
  EXPECT_EQ(settings.ShownRows, 8);
  EXPECT_EQ(grid_.Cell(1, 5), " ");
}

// What the user typed into the grid is what the accessors read, and a row a language
// hides comes back into the grid with it.
TEST_F(ParameterTableTest, TypedValuesAreReadAndKeptWhileARowIsHidden) {
  grid_.SetCell(1, 5, "GET");
  grid_.SetCell(1, 12, "1");
  grid_.SetColWidth(1, 77);
  EXPECT_EQ(table_.ParamAsString(5), "GET");
  table_.SetShownRows(8);
  EXPECT_EQ(table_.ParamAsInteger(12), ParamIntMissing);
  EXPECT_EQ(table_.mCurrentValues.at(12), "1");
  table_.SetShownRows(14);
  EXPECT_EQ(grid_.Cell(1, 12), "1");
  EXPECT_EQ(grid_.Cell(0, 12), "12");
  EXPECT_EQ(table_.ParamAsInteger(12), 1);
  EXPECT_EQ(table_.CurrentSettings().ValueColumnWidth, 77);

  table_.SetValueColumnWidth(120);
  EXPECT_EQ(grid_.ColWidth(1), 120);
}

// A program without windows keeps the same value as the window does through the same
// commands; only the grid is missing.
TEST(ParameterTableWithoutGrid, KeepsTheValueTheWindowKeeps) {
  MemoryGrid grid;
  ParameterTable window(&grid);
  ParameterTable windowless;
  for (ParameterTable* t : {&window, &windowless}) {
    EXPECT_EQ(t->CurrentSettings().ShownRows, 0);
    t->FillParameterRows(DefaultParameterValues());
    t->SetParamValue(3, " ");
    t->SetParamValue(11, "1");
    t->SetShownRows(8);
    t->StoreValue(ParameterRow::SaveHeadDump, "1");
    t->SetParamValue(4, "x");
  }
  EXPECT_EQ(windowless.ParamAsString(3), window.ParamAsString(3));
  EXPECT_EQ(windowless.ParamAsInteger(4), window.ParamAsInteger(4));
  EXPECT_EQ(windowless.ParamAsInteger(11), window.ParamAsInteger(11));
  const Settings expected = window.CurrentSettings();
  const Settings read = windowless.CurrentSettings();
  EXPECT_EQ(read.Values, expected.Values);
  EXPECT_EQ(read.ShownRows, expected.ShownRows);
  EXPECT_EQ(read.Stored(ParameterRow::SaveHeadDump), "1");
  EXPECT_EQ(read.Stored(ParameterRow::Timeout), "5000");
  EXPECT_EQ(windowless.mCurrentValues, window.mCurrentValues);
  EXPECT_EQ(windowless.ShownLabels(), DefaultParameterLabels());
}

TEST_F(ParameterTableTest, FillParameterRowsSetsRowsNumbersAndKeepsLabels) {
  MemoryGrid g;
  ParameterTable t(&g);
  g.SetRowCount(8);
  for (int i = 0; i < 8; ++i) g.SetCell(2, i, t.mDefaultLabels[i]);

  Lines values = DefaultParameterValues();
  values[11] = "1";
  t.FillParameterRows(values);
  ASSERT_EQ(g.RowCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(g.Cell(0, i), std::to_string(i));
    EXPECT_EQ(g.Cell(1, i), values[i]);
    EXPECT_EQ(g.Cell(2, i), i < 8 ? t.mDefaultLabels[i] : "");
  }
  EXPECT_EQ(t.ParamAsInteger(11), 1);

  t.FillParameterRows({"VALUE", "Fre", "list.txt"});
  ASSERT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.Cell(1, 2), "list.txt");
  EXPECT_EQ(g.Cell(2, 2), t.mDefaultLabels[2]);
  EXPECT_EQ(t.ParamAsString(3), "5000");

  t.FillParameterRows({});
  EXPECT_EQ(g.RowCount(), 0);
  EXPECT_TRUE(t.CurrentSettings().Values.empty());
}

TEST_F(ParameterTableTest, SetParamValueWritesAndFits) {
  table_.SetParamValue(1, "Rus");
  EXPECT_EQ(grid_.Cell(1, 1), "Rus");
  EXPECT_EQ(grid_.ColWidth(2), kFittedWidth);
}

TEST_F(ParameterTableTest, FitLabelColumnTakesWhatIsLeft) {
  grid_.SetClientWidth(600);
  grid_.SetColWidth(0, 30);
  grid_.SetColWidth(1, 100);
  table_.BorderWidth = 7;
  table_.FitLabelColumn();
  // The client width less border, number column, value column and a fixed gap of 10 gives 453.
  EXPECT_EQ(grid_.ColWidth(2), 600 - 7 - 30 - 100 - 10);

  grid_.SetClientWidth(100);
  table_.FitLabelColumn();
  // The same sum is now 100 - 7 - 30 - 100 - 10 = -47, and a width may not be negative, so it
  // stops at 0.
  EXPECT_EQ(grid_.ColWidth(2), 0);
}

}  // namespace
}  // namespace qm
