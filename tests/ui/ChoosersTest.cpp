/*
 * Opens the chooser dialogs from the value cells of the settings window and checks what goes in
 * and what comes back. A gesture on a cell looks up the kind of its row in mDefaultDialogs, passes
 * the cell's text to the matching component and writes a confirmed choice into the grid. While
 * Choosers.Script is set, prepared answers replace the dialogs and what they were given is
 * recorded in Shown; the last test clears it and works with real Qt dialogs. The components live
 * as long as the window and remember their last value, so the order of openings matters.
 */
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <cmath>
#include <optional>

#include "tests/ui/ScriptedChoosers.h"
#include "tests/ui/UiTest.h"
#include "ui/CalculatorDialog.h"

namespace qm::test {
namespace {

// Does `user` with the application's modal dialog while `open` shows it.
template <class Dialog>
bool WithModal(const std::function<bool()>& open, const std::function<void(Dialog&)>& user) {
  // The timer has to be queued before open() is called, since open() blocks until the dialog is
  // closed. It fires in the dialog's own event loop, when activeModalWidget() can find it.
  QTimer::singleShot(0, [user] {
    auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!d) {
      ADD_FAILURE() << "no dialog of the expected kind is open";
      // A dialog of another kind is closed here as well; otherwise open() would wait for it
      // forever.
      if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
      return;
    }
    user(*d);
    if (d->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      d->reject();
    }
  });
  // The result is that of Execute: true for a confirmed dialog, false for a cancelled one.
  return open();
}

TEST(ColorDialogComponent, CustomColoursAreGivenBlueByteFirst) {
  // Custom colours are written with blue first, then green and red: "000080" is a dark red with
  // 0x80 in the last place, and F0CAA6 reads as blue F0, green CA, red A6.
  ChooserSeam seam;
  TColorDialog dialog("ColorDialog1", nullptr, seam);
  ASSERT_EQ(dialog.CustomColors.size(), 20u);
  EXPECT_EQ(dialog.CustomColors.front(), "ColorA=000000");
  EXPECT_EQ(dialog.CustomColors[1], "ColorB=000080");
  EXPECT_EQ(dialog.CustomColors.back(), "ColorT=A4A0A0");
  EXPECT_EQ(dialog.Color, QColor(Qt::black));
  // QColorDialog has 16 custom slots, numbered 0 to 15, so the checks end at 15 although the list
  // has 20 entries. The slots belong to the application and not to one dialog, hence the static
  // query.
  const std::pair<int, QColor> shown[] = {{0, QColor(0, 0, 0)},        {1, QColor(0x80, 0, 0)},
                                          {3, QColor(0x80, 0x80, 0)},  {4, QColor(0, 0, 0x80)},
                                          {9, QColor(0xFF, 0, 0)},     {12, QColor(0, 0, 0xFF)},
                                          {14, QColor(0, 0xFF, 0xFF)}, {15, QColor(0xFF, 0xFF, 0xFF)}};
  for (const auto& [slot, colour] : shown) EXPECT_EQ(QColorDialog::customColor(slot), colour) << slot;
  EXPECT_EQ(TColorDialog::CustomColorValue("ColorR=F0CAA6"), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(TColorDialog::CustomColorValue("ColorS=F0FBFF"), QColor(0xFF, 0xFB, 0xF0));
  // Text that is not hexadecimal gives black instead of an error.
  EXPECT_EQ(TColorDialog::CustomColorValue("ColorX=nothex"), QColor(Qt::black));
}

class ChooserTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Start();
    // From here on the components ask the script, so no dialog blocks the test.
    program_->FormSettings.Choosers.Script = &script_;
    program_->FormSettings.show();
    // The cases click at real cell positions, and these can be relied on only after the window has
    // been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->FormSettings));
  }
  QtSettingsGrid& sg() { return *program_->FormSettings.sg; }
  // visualRect answers in coordinates of the viewport, so clicks at this place must be sent to
  // sg().viewport() and not to the grid itself.
  QRect CellRect(int row, int col) { return sg().visualRect(sg().model()->index(row, col)); }

  ScriptedChoosers script_;
};

// One window for all cases, in order, so each component keeps its state from the case
// before, as it does for a user.
TEST_F(ChooserTest, EveryKindGivesAndTakesItsValue) {
  // One double click on a cell. Before and After list rows of the value column, Answers is what
  // the scripted dialogs reply, and Shown is what they must have been given. An empty Shown means
  // that no dialog may open.
  struct Case {
    const char* What;
    // The cell that is clicked. Only column 1 opens a chooser; row 0 and the columns beside it are
    // tried with a valid kind to show that they do not.
    int Row, Col;
    const char* Kind;
    std::vector<std::pair<int, std::string>> Before;  // value cells
    std::vector<ScriptedChoosers::Answer> Answers;
    std::vector<std::string> Shown;  // dialogs and what they were given
    std::vector<std::pair<int, std::string>> After;
    // The step away and back is expected just where a chooser ran, including a cancelled one.
    bool Moved;  // selection stepped to the label column and back
    // The cell's text could not be read for its kind. The text then stays as it was and one
    // message is reported.
    bool Error;
  };
  using S = ScriptedChoosers;
  const std::string folder = dir_.Path().string();
  // Some rows build on the one before. "C cancelled" loads 0000FF, and the next case, whose cell
  // holds no colour, opens with that same 0000FF. F2 spreads over three rows: name, size below it,
  // colour below that. An unusable size counts as 8 and an unusable colour as 000000, while "$10"
  // is hexadecimal 16. Near the end of the grid the rows that do not exist are left out: on row 6
  // the size goes to row 7 and no colour is written, on row 7 only the name is.
  const Case cases[] = {
      {"S confirmed",
       1,
       1,
       "S",
       {{1, "Eng"}},
       {S::Confirm(folder + "/Fr.lng")},
       {"SaveDialog1: Eng"},
       {{1, folder + "/Fr.lng"}},
       true,
       false},
      {"S cancelled",
       1,
       1,
       "S",
       {{1, "Eng"}},
       {S::Cancel()},
       {"SaveDialog1: Eng"},
       {{1, "Eng"}},
       true,
       false},
      {"O confirmed",
       2,
       1,
       "O",
       {{2, "ListOfURLs.txt"}},
       {S::Confirm("/data/links.txt")},
       {"OpenDialog1: ListOfURLs.txt"},
       {{2, "/data/links.txt"}},
       true,
       false},
      {"O cancelled",
       2,
       1,
       "O",
       {{2, "a.txt"}},
       {S::Cancel()},
       {"OpenDialog1: a.txt"},
       {{2, "a.txt"}},
       true,
       false},
      {"D confirmed",
       3,
       1,
       "D",
       {{3, "/tmp"}},
       {S::Confirm("/var")},
       {"SelectDirectoryDialog1: /tmp"},
       {{3, "/var"}},
       true,
       false},
      {"lower-case kind", 3, 1, "s", {{3, "x"}}, {}, {}, {{3, "x"}}, false, false},
      {"row without a kind", 4, 1, "", {{4, "10"}}, {}, {}, {{4, "10"}}, false, false},
      {"row 0", 0, 1, "S", {}, {}, {}, {{1, "Eng"}}, false, false},
      {"column 0", 1, 0, "S", {{1, "Eng"}}, {}, {}, {{1, "Eng"}}, false, false},
      {"column 2", 1, 2, "S", {{1, "Eng"}}, {}, {}, {{1, "Eng"}}, false, false},
      {"C with blanks and lower case",
       3,
       1,
       "C",
       {{3, " ff8080 "}},
       {S::Confirm("00ff00")},
       {"ColorDialog1: FF8080"},
       {{3, "00FF00"}},
       true,
       false},
      {"C cancelled",
       3,
       1,
       "C",
       {{3, " 0000ff "}},
       {S::Cancel()},
       {"ColorDialog1: 0000FF"},
       {{3, " 0000ff "}},
       true,
       false},
      {"C no colour: last colour",
       3,
       1,
       "C",
       {{3, "red"}},
       {S::Confirm("123456")},
       {"ColorDialog1: 0000FF"},
       {{3, "123456"}},
       true,
       false},
      {"F",
       3,
       1,
       "F",
       {{3, "Tahoma"}},
       {S::Confirm("DejaVu Serif/11")},
       {"FontDialog1: Tahoma 8 000000"},
       {{3, "DejaVu Serif"}},
       true,
       false},
      {"F2 in the middle",
       3,
       1,
       "F2",
       {{3, "Tahoma"}, {4, "12"}, {5, " ff8080 "}},
       {S::Confirm("Serif/14")},
       {"FontDialog1: Tahoma 12 FF8080"},
       {{3, "Serif"}, {4, "14"}, {5, "FF8080"}},
       true,
       false},
      {"F2 with unusable rows",
       3,
       1,
       "F2",
       {{3, "Sans"}, {4, "big"}, {5, "red"}},
       {S::Confirm("Mono/10")},
       {"FontDialog1: Sans 8 000000"},
       {{3, "Mono"}, {4, "10"}, {5, "000000"}},
       true,
       false},
      {"F2 cancelled",
       3,
       1,
       "F2",
       {{3, "Sans"}, {4, "$10"}, {5, "x"}},
       {S::Cancel()},
       {"FontDialog1: Sans 16 000000"},
       {{3, "Sans"}, {4, "$10"}, {5, "x"}},
       true,
       false},
      {"F2 on the row before last",
       6,
       1,
       "F2",
       {{6, "Sans"}, {7, "9"}},
       {S::Confirm("Mono/12")},
       {"FontDialog1: Sans 9 000000"},
       {{5, "x"}, {6, "Mono"}, {7, "12"}},
       true,
       false},
      {"F2 on the last row",
       7,
       1,
       "F2",
       {{6, "a"}, {7, "Sans"}},
       {S::Confirm("Serif/20")},
       {"FontDialog1: Sans 8 000000"},
       {{6, "a"}, {7, "Serif"}},
       true,
       false},
      {"K 3.5",
       3,
       1,
       "K",
       {{3, "3.5"}},
       {S::Confirm("0.33333333333333333")},
       {"CalculatorDialog1: 3.5"},
       {{3, "0.333333333333333"}},
       true,
       false},
      {"K 1e3 cancelled",
       3,
       1,
       "K",
       {{3, "1e3"}},
       {S::Cancel()},
       {"CalculatorDialog1: 1000"},
       {{3, "1e3"}},
       true,
       false},
      {"K 1e3 confirmed",
       3,
       1,
       "K",
       {{3, "1e3"}},
       {S::Confirm("1e20")},
       {"CalculatorDialog1: 1000"},
       {{3, "1E20"}},
       true,
       false},
      {"K abc", 3, 1, "K", {{3, "abc"}}, {}, {}, {{3, "abc"}}, false, true},
      {"A X41", 3, 1, "A", {{3, "X41"}}, {}, {}, {{3, "X41"}}, false, true},
      {"A empty", 3, 1, "A", {{3, ""}}, {}, {}, {{3, ""}}, false, true},
  };
  Program& p = *program_;
  // A copy of the kinds, put back before each case so that a letter set for one row does not
  // remain active in the next.
  const Lines kinds = p.Table.mDefaultDialogs;
  QSignalSpy moves(&sg(), &QTableWidget::currentCellChanged);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    p.Table.mDefaultDialogs = kinds;
    // at() throws if the row has no kind entry, so a wrong row in the table cannot pass unnoticed.
    p.Table.mDefaultDialogs.at(static_cast<size_t>(c.Row)) = c.Kind;
    // SetCell and Cell take the column first, whereas setCurrentCell below takes the row first.
    for (const auto& [row, text] : c.Before) sg().SetCell(1, row, text);
    script_.Answers.assign(c.Answers.begin(), c.Answers.end());
    script_.Shown.clear();
    errors_.clear();
    sg().setCurrentCell(c.Row, c.Col);
    // Selecting the cell has already sent a signal. It is dropped here so that the moves counted
    // later come from the clicks and the chooser alone.
    moves.clear();

    // A double click as the mouse makes it: press, release, double-click, release.
    const QPoint at = CellRect(c.Row, c.Col).center();
    QTest::mouseClick(sg().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(sg().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(sg().viewport(), Qt::LeftButton, Qt::NoModifier, at);

    EXPECT_EQ(script_.Shown, c.Shown);
    for (const auto& [row, text] : c.After) EXPECT_EQ(sg().Cell(1, row), text) << "row " << row;
    bool toLabel = false;
    // Argument 1 of currentCellChanged is the new column, and 2 is the label column.
    for (const auto& args : moves) toLabel = toLabel || args.at(1).toInt() == 2;
    // In the case that clicks on column 2 the selection is there from the start, so being in that
    // column does not count as a step.
    EXPECT_EQ(toLabel && c.Col != 2, c.Moved);
    EXPECT_EQ(sg().currentRow(), c.Row);
    EXPECT_EQ(sg().currentColumn(), c.Col);
    // This must stop the test on a mismatch because errors_[0] is read next.
    ASSERT_EQ(errors_.size(), c.Error ? 1u : 0u);
    if (c.Error) {
      // The message has to quote the text that could not be read.
      EXPECT_NE(errors_[0].find(sg().Cell(1, c.Row)), std::string::npos) << errors_[0];
    }
    // A chooser cell does not open the in-place editor after its chooser.
    if (!c.Shown.empty() || c.Error) {
      // A cell being edited has an editor widget placed on its index; null means that none was
      // opened.
      EXPECT_EQ(sg().indexWidget(sg().model()->index(c.Row, 1)), nullptr);
    }
    sg().setCurrentCell(0, 0);  // ends the in-place edit a double click on a plain cell opened
  }
}

TEST_F(ChooserTest, AltClickOpensTheChooserAndAPlainClickDoesNot) {
  script_.Answers = {ScriptedChoosers::Confirm("/data/other.txt")};
  sg().setCurrentCell(2, 1);
  QTest::mouseClick(sg().viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(2, 1).center());
  // The answer is still unused at this point, so it is left for the Alt click.
  EXPECT_TRUE(script_.Shown.empty());
  QTest::mouseClick(sg().viewport(), Qt::LeftButton, Qt::AltModifier, CellRect(2, 1).center());
  EXPECT_EQ(script_.Shown, std::vector<std::string>{"OpenDialog1: ListOfURLs.txt"});
  EXPECT_EQ(program_->Table.ParamAsString(2), "/data/other.txt");
  // The file commands of the profile use the same component: it starts at the last choice.
  script_.Answers = {ScriptedChoosers::Cancel()};
  program_->FormSettings.miLangLoad->trigger();
  // The menu command passes no name of its own. The path shown is the one the component kept from
  // the confirmed choice in the cell.
  EXPECT_EQ(script_.Shown.back(), "OpenDialog1: /data/other.txt");
}

TEST_F(ChooserTest, AsciiCodeRowsShowTheDialogInTheCurrentLanguage) {
  Program& p = *program_;
  // The language changes while the window is already open, so the French captions prove that the
  // texts are fetched when the dialog is shown.
  p.Lang.SetLanguage("Fre");
  p.Table.mDefaultDialogs.at(3) = "A";
  sg().SetCell(1, 3, "x41");
  sg().setCurrentCell(3, 1);
  // Stands in for showing the dialog: it works on the real form and returns what exec() would have
  // returned. The handlers are called directly because no event loop runs here.
  script_.AsciiUser = [](TfASCIICodeDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Choisissez code ASCII");
    EXPECT_EQ(d.KeyButtonCaption(), "Appuyez sur pour choisir code ASCII");
    EXPECT_EQ(d.bbOk->text(), "Sur OK");
    EXPECT_EQ(d.bbCancel->text(), "Annuler");
    EXPECT_EQ(d.cbDecCode->currentText(), "065");
    d.bChooseKeyBoardButtonClick();
    EXPECT_EQ(d.KeyButtonCaption(), "En attendant bouton appuyer...");
    // FormKeyUp takes a virtual-key number, so the Qt key is translated first. F1 gives 112, which
    // is the text later found in the cell.
    d.FormKeyUp(VirtualKeyCode(Qt::Key_F1, Qt::NoModifier), Qt::NoModifier);
    return static_cast<int>(QDialog::Accepted);
  };
  QSignalSpy moves(&sg(), &QTableWidget::currentCellChanged);
  p.FormSettings.EditSelectedCell();
  EXPECT_EQ(sg().Cell(1, 3), "112");
  // Two changes of the current cell: to the label column and back to column 1.
  EXPECT_EQ(moves.count(), 2);
  EXPECT_EQ(sg().currentColumn(), 1);

  // Cancel writes the code back as decimal text too.
  sg().SetCell(1, 3, "#41");
  script_.AsciiUser = nullptr;
  p.FormSettings.EditSelectedCell();
  EXPECT_EQ(sg().Cell(1, 3), "65");
  // Shown is not cleared between the two openings, so it holds one entry for each.
  EXPECT_EQ(script_.Shown, (std::vector<std::string>{"fASCIICodeDialog", "fASCIICodeDialog"}));
  EXPECT_TRUE(errors_.empty());
}

// The components with real Qt dialogs: what they are given and what they give back.
TEST_F(ChooserTest, RealDialogsTakeAndGiveTheComponentState) {
  TFormSettings& f = program_->FormSettings;
  // Without a script the components open the Qt dialogs themselves, and WithModal has to play the
  // user.
  f.Choosers.Script = nullptr;
  const std::string a = Path("a.txt"), b = Path("b.txt");
  // The files are created because a file dialog that opens existing files does not accept a name
  // that is not there.
  WriteBytes(a, "x");
  WriteBytes(b, "y");

  f.OpenDialog1.FileName = a;
  EXPECT_TRUE(WithModal<QFileDialog>([&] { return f.OpenDialog1.Execute(); },
                                     [&](QFileDialog& d) {
                                       EXPECT_EQ(d.objectName(), "OpenDialog1");
                                       EXPECT_EQ(d.selectedFiles(), QStringList{QString::fromStdString(a)});
                                       // QFileDialog makes accept() protected while QDialog has it
                                       // public, so the call goes through the base class. It is
                                       // virtual, so the file dialog's own version still runs.
                                       static_cast<QDialog&>(d).accept();
                                     }));
  EXPECT_EQ(f.OpenDialog1.FileName, a);
  // A bare name is taken in the folder the dialog was last in.
  f.OpenDialog1.FileName = "b.txt";
  EXPECT_TRUE(WithModal<QFileDialog>([&] { return f.OpenDialog1.Execute(); },
                                     [&](QFileDialog& d) { static_cast<QDialog&>(d).accept(); }));
  // The bare "b.txt" comes back as a full path, since the first dialog left off in the folder of
  // a.txt.
  EXPECT_EQ(f.OpenDialog1.FileName, b);
  // The directory chooser is a QFileDialog too; its file mode tells the two apart.
  EXPECT_FALSE(WithModal<QFileDialog>([&] { return f.SelectDirectoryDialog1.Execute(); },
                                      [&](QFileDialog& d) {
                                        EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
                                        d.reject();
                                      }));

  f.ColorDialog1.Color = QColor(255, 0, 0);
  EXPECT_TRUE(WithModal<QColorDialog>([&] { return f.ColorDialog1.Execute(); },
                                      [&](QColorDialog& d) {
                                        EXPECT_EQ(d.currentColor(), QColor(255, 0, 0));
                                        d.setCurrentColor(QColor(0, 0, 255));
                                        d.accept();
                                      }));
  // The choice is stored in the component, from where the next Execute would start.
  EXPECT_EQ(f.ColorDialog1.Color, QColor(0, 0, 255));

  f.FontDialog1.FontName = "DejaVu Sans";
  f.FontDialog1.FontSize = 13;
  f.FontDialog1.FontColor = QColor(1, 2, 3);
  EXPECT_TRUE(WithModal<QFontDialog>([&] { return f.FontDialog1.Execute(); },
                                     [&](QFontDialog& d) {
                                       EXPECT_EQ(d.currentFont().pointSize(), 13);
                                       // Only the size of the current font is changed, so a
                                       // difference in size afterwards can come from nothing but
                                       // this choice.
                                       QFont chosen = d.currentFont();
                                       chosen.setPointSize(17);
                                       d.setCurrentFont(chosen);
                                       d.accept();
                                     }));
  EXPECT_EQ(f.FontDialog1.FontSize, 17);
  // The family is checked only for being present, since the one Qt settles on depends on the
  // installed fonts.
  EXPECT_FALSE(f.FontDialog1.FontName.empty());
  // A font dialog offers no text colour, so the component has to keep its own through Execute.
  EXPECT_EQ(f.FontDialog1.FontColor, QColor(1, 2, 3));

  f.CalculatorDialog1.Value = 2.5;
  EXPECT_TRUE(WithModal<TCalculatorForm>([&] { return f.CalculatorDialog1.Execute(); },
                                         [&](TCalculatorForm& d) {
                                           EXPECT_EQ(d.objectName(), "CalculatorDialog1");
                                           EXPECT_EQ(d.lDisplay->text(), "2.5");
                                           QTest::keyClicks(&d, "*3");
                                           QTest::keyClick(&d, Qt::Key_Return);
                                           // The first Return works out 2.5 * 3 = 7.5 and the
                                           // second one, with nothing pending, confirms it.
                                           QTest::keyClick(&d, Qt::Key_Return);
                                         }));
  EXPECT_EQ(f.CalculatorDialog1.Value, 7.5);
}

}  // namespace
}  // namespace qm::test
