// The choosers of the settings grid: what each kind is given from the value cell and
// what it writes back.
#include "settings/ParameterTable.h"
#include "ui/AsciiCodeDialog.h"
#include "ui/CalculatorDialog.h"
#include "ui/ChooserText.h"
#include "ui/ColorText.h"
#include "ui/Program.h"
#include "ui/SettingsWindow.h"

namespace qm {

ChooserKind TFormSettings::DialogKind(int row) const {
  return program_ ? program_->Table.ChooserOf(row) : ChooserKind::None;
}

void TFormSettings::EditSelectedCell() {
  if (!program_) return;
  const int row = sg->currentRow(), col = sg->currentColumn();
  if (col != 1 || row <= 0) return;
  const ChooserKind kind = DialogKind(row);
  if (kind == ChooserKind::None) return;
  sg->StopPendingEdit();
  // A conversion error ends the command here: reported, the cell and selection unchanged.
  Run([&] {
    EditCell(kind, row);
    // Moving the selection away and back ends any in-place edit of the cell.
    sg->setCurrentCell(row, 2);
    sg->setCurrentCell(row, 1);
  });
}

void TFormSettings::EditCell(ChooserKind kind, int row) {
  ISettingsGrid& grid = *sg;
  const std::string text = grid.Cell(1, row);
  const int rows = grid.RowCount();

  switch (kind) {
    case ChooserKind::None:
      break;
    case ChooserKind::SaveFile:
    case ChooserKind::OpenFile:
    case ChooserKind::Folder: {
      TFileDialog& dialog = kind == ChooserKind::SaveFile   ? SaveDialog1
                            : kind == ChooserKind::OpenFile ? OpenDialog1
                                                            : SelectDirectoryDialog1;
      dialog.FileName = text;
      // Choosing a name writes nothing, so an existing file needs no warning here.
      dialog.OverwritePrompt = false;
      const bool confirmed = dialog.Execute();
      dialog.OverwritePrompt = true;
      if (confirmed) grid.SetCell(1, row, dialog.FileName);
      break;
    }
    case ChooserKind::Color:
      if (IsColorText(text)) ColorDialog1.Color = HexTextToColor(TrimBlanks(text));
      if (ColorDialog1.Execute()) grid.SetCell(1, row, ColorToHexText(ColorDialog1.Color));
      break;
    case ChooserKind::Font:
      FontDialog1.FontName = text;
      if (FontDialog1.Execute()) grid.SetCell(1, row, FontDialog1.FontName);
      break;
    case ChooserKind::FontSizeColor: {
      // Size and colour come from the next two rows, which also receive them back.
      FontDialog1.FontName = text;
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
      break;
    }
    case ChooserKind::Calculator: {
      const char point = SystemDecimalPoint();
      const std::optional<double> value = ReadDecimalNumber(text, point);
      if (!value) throw ConversionError("\"" + text + "\" is not a decimal number.");
      CalculatorDialog1.Value = *value;
      if (CalculatorDialog1.Execute())
        grid.SetCell(1, row, DecimalNumberText(CalculatorDialog1.Value, point));
      break;
    }
    case ChooserKind::AsciiCode: {
      TfASCIICodeDialog dialog(this);
      const MessageTexts& texts = program_->Texts;
      AsciiDialogTexts = {texts.MessageText(MessageId::AsciiDialogCaption),
                          texts.MessageText(MessageId::AsciiKeyButton), texts.MessageText(MessageId::AsciiOk),
                          texts.MessageText(MessageId::AsciiCancel),
                          texts.MessageText(MessageId::AsciiWaitingForKey)};
      if (IChooserScript* script = Choosers.Script)
        dialog.ShowModal = [script](TfASCIICodeDialog& d) { return script->ShowModal(d); };
      grid.SetCell(1, row, ChooseAsciiCode(dialog, text));
      break;
    }
  }
}

}  // namespace qm
