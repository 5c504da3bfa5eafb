/*
 * Opens the dialog that a parameter row names and writes the choice back to the grid.
 * EditSelectedCell, reached by double click or Alt+click, checks that the current cell is a value
 * cell with a chooser kind, stops a scheduled in-place edit and runs EditCell inside Run, so a
 * failure is reported instead of leaving the handler. EditCell loads the cell's text into the
 * dialog of that kind and stores the result as text in the same column.
 */
#include "ui/SettingsChoosers.h"

#include <algorithm>
#include <iterator>

#include "settings/ParameterTable.h"
#include "ui/AsciiCodeDialog.h"
#include "ui/CalculatorDialog.h"
#include "ui/ChooserText.h"
#include "ui/ColorText.h"
#include "ui/Program.h"
#include "ui/SettingsWindow.h"

namespace qm {

bool IsChooserKind(const std::string& kind) {
  static const char* const kKinds[] = {"S", "O", "D", "C", "F", "F2", "K", "A"};
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

std::string TFormSettings::DialogKind(int row) const {
  if (!program_ || row < 0) return {};
  const Lines& kinds = program_->Table.mDefaultDialogs;
  // Rows past the end of the list have an empty kind, which IsChooserKind rejects.
  return static_cast<size_t>(row) < kinds.size() ? kinds[static_cast<size_t>(row)] : std::string();
}

void TFormSettings::EditSelectedCell() {
  if (!program_) return;
  const int row = sg->currentRow(), col = sg->currentColumn();
  if (col != 1 || row <= 0) return;
  const std::string kind = DialogKind(row);
  if (!IsChooserKind(kind)) return;
  sg->StopPendingEdit();
  // A conversion error ends the command here: reported, the cell and selection unchanged.
  Run([&] {
    EditCell(kind, row);
    // Moving the selection away and back ends any in-place edit of the cell.
    sg->setCurrentCell(row, 2);
    sg->setCurrentCell(row, 1);
  });
}

void TFormSettings::EditCell(const std::string& kind, int row) {
  ISettingsGrid& grid = *sg;
  const std::string text = grid.Cell(1, row);
  const int rows = grid.RowCount();

  if (kind == "S" || kind == "O" || kind == "D") {
    TFileDialog& dialog = kind == "S" ? SaveDialog1 : kind == "O" ? OpenDialog1 : SelectDirectoryDialog1;
    dialog.FileName = text;
    // Choosing a name writes nothing, so an existing file needs no warning here.
    dialog.OverwritePrompt = false;
    const bool confirmed = dialog.Execute();
    // SaveDialog1 also serves the save commands of the settings window, so the prompt is switched
    // back on whether or not a name was chosen.
    dialog.OverwritePrompt = true;
    if (confirmed) grid.SetCell(1, row, dialog.FileName);
  } else if (kind == "C") {
    // Text that is no colour leaves the dialog at the colour it last held.
    if (IsColorText(text)) ColorDialog1.Color = HexTextToColor(TrimBlanks(text));
    if (ColorDialog1.Execute()) grid.SetCell(1, row, ColorToHexText(ColorDialog1.Color));
  } else if (kind == "F") {
    FontDialog1.FontName = text;
    if (FontDialog1.Execute()) grid.SetCell(1, row, FontDialog1.FontName);
  } else if (kind == "F2") {
    // Size and colour come from the next two rows, which also receive them back.
    FontDialog1.FontName = text;
    // Size 8 and black are set each time because FontDialog1 keeps values from earlier uses. For
    // row 10 the size is read from row 11 and the colour from row 12; with 12 rows in the grid,
    // row 12 does not exist and black stays.
    FontDialog1.FontSize = 8;
    std::int32_t size = 0;
    if (row + 1 < rows && TryParseInteger(grid.Cell(1, row + 1), size)) FontDialog1.FontSize = size;
    FontDialog1.FontColor = QColor(Qt::black);
    if (row + 2 < rows && IsColorText(grid.Cell(1, row + 2)))
      FontDialog1.FontColor = HexTextToColor(TrimBlanks(grid.Cell(1, row + 2)));
    if (FontDialog1.Execute()) {
      grid.SetCell(1, row, FontDialog1.FontName);
      if (row + 1 < rows) grid.SetCell(1, row + 1, std::to_string(FontDialog1.FontSize));
      if (row + 2 < rows) grid.SetCell(1, row + 2, ColorToHexText(FontDialog1.FontColor));
    }
  } else if (kind == "K") {
    const char point = SystemDecimalPoint();
    const std::optional<double> value = ReadDecimalNumber(text, point);
    if (!value) throw ConversionError("\"" + text + "\" is not a decimal number.");
    CalculatorDialog1.Value = *value;
    if (CalculatorDialog1.Execute()) grid.SetCell(1, row, DecimalNumberText(CalculatorDialog1.Value, point));
  } else if (kind == "A") {
    TfASCIICodeDialog dialog(this);
    const MessageTexts& texts = program_->Texts;
    AsciiDialogTexts = {texts.MessageText(1), texts.MessageText(2), texts.MessageText(3),
                        texts.MessageText(4), texts.MessageText(5)};
    if (IChooserScript* script = Choosers.Script)
      dialog.ShowModal = [script](TfASCIICodeDialog& d) { return script->ShowModal(d); };
    // No confirmation is tested here, unlike in the other branches: whatever ChooseAsciiCode
    // returns is written.
    grid.SetCell(1, row, ChooseAsciiCode(dialog, text));
  }
}

}  // namespace qm
