/*
 * Runs the settings window's dialogs modally, each Execute following one path: a chooser script,
 * if set, answers in place of the user; otherwise a local Qt dialog is filled from the component's
 * fields, shown, and read back. The chosen value is stored only after a confirm, so a cancel
 * leaves it as it was. The file dialog's folder and the custom colours are carried over even after
 * a cancel.
 */
#include "ui/DialogComponents.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <algorithm>
#include <cstdio>

#include "ui/CalculatorDialog.h"

namespace qm {

bool TFileDialog::Execute() {
  if (IChooserScript* script = Script()) return script->Execute(*this);
  // A fresh dialog each time (none of its pop-ups can outlive it) in the folder of the last use.
  QFileDialog dialog(owner_);
  dialog.setObjectName(QString::fromStdString(name_));
  switch (kind_) {
    // Saving may name a file that does not exist yet; opening demands an existing one.
    case Kind::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case Kind::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Kind::SelectDirectory:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  // Qt's option is the negative of OverwritePrompt, hence the inversion.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
  if (!folder_.isEmpty()) dialog.setDirectory(folder_);
  // A relative name is taken in that folder.
  const QString name = QString::fromStdString(FileName);
  // An absolute FileName ignores the directory given here.
  const QFileInfo named(dialog.directory(), name);
  // An existing folder is entered, so the dialog opens inside it; any other name is only
  // preselected.
  if (kind_ == Kind::SelectDirectory && !name.isEmpty() && named.isDir())
    dialog.setDirectory(named.absoluteFilePath());
  else
    dialog.selectFile(name);
  const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // Read before the cancel check, so browsing without choosing still moves the next start folder.
  folder_ = dialog.directory().absolutePath();
  if (!confirmed) return false;
  FileName = QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
  return true;
}

TColorDialog::TColorDialog(std::string name, QWidget* owner, const ChooserSeam& seam)
    : TDialogComponent(std::move(name), owner, seam) {
  static const char* const kCustom[] = {"000000", "000080", "008000", "008080", "800000", "800080", "808000",
                                        "808080", "C0C0C0", "0000FF", "00FF00", "00FFFF", "FF0000", "FF00FF",
                                        "FFFF00", "FFFFFF", "C0DCC0", "F0CAA6", "F0FBFF", "A4A0A0"};
  // Twenty values run the letter from 'A' to 'T'.
  char letter = 'A';
  for (const char* value : kCustom) CustomColors.push_back(std::string("Color") + letter++ + "=" + value);
  LoadCustomColors();
}

QColor TColorDialog::CustomColorValue(const std::string& entry) {
  // An entry without '=' is read as a bare value.
  const size_t eq = entry.find('=');
  const std::string value = TrimBlanks(eq == std::string::npos ? entry : entry.substr(eq + 1));
  // At most six digits keep the blue part, bgr >> 16, within 255.
  if (value.empty() || value.size() > 6) return QColor(Qt::black);
  unsigned bgr = 0;
  for (char c : value) {
    const int d = HexDigitValue(c);
    if (d < 0) return QColor(Qt::black);
    bgr = bgr * 16 + static_cast<unsigned>(d);
  }
  // The lowest byte is red: "F0CAA6" gives red A6, green CA, blue F0. A short "FF" is therefore
  // pure red.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>(bgr >> 16));
}

void TColorDialog::LoadCustomColors() const {
  // The smaller count bounds both sides, as CustomColors is public and may hold fewer entries than
  // Qt has slots.
  const int count = std::min(QColorDialog::customCount(), static_cast<int>(CustomColors.size()));
  for (int i = 0; i < count; ++i)
    QColorDialog::setCustomColor(i, CustomColorValue(CustomColors[static_cast<size_t>(i)]));
}

void TColorDialog::StoreCustomColors() {
  // Colours the user put into the custom slots are kept, blue byte first as loaded.
  const int count = std::min(QColorDialog::customCount(), static_cast<int>(CustomColors.size()));
  // Entries past Qt's slot count keep their text untouched.
  for (int i = 0; i < count; ++i) {
    const QColor c = QColorDialog::customColor(i);
    std::string& entry = CustomColors[static_cast<size_t>(i)];
    const size_t eq = entry.find('=');
    char value[8];
    std::snprintf(value, sizeof value, "%02X%02X%02X", c.blue(), c.green(), c.red());
    // The name before '=' survives; only the value is rewritten.
    entry = (eq == std::string::npos ? entry : entry.substr(0, eq)) + "=" + value;
  }
}

bool TColorDialog::Execute() {
  if (IChooserScript* script = Script()) return script->Execute(*this);
  QColorDialog dialog(owner_);
  dialog.setObjectName(QString::fromStdString(name_));
  // Qt's custom colours are shared by all colour dialogs of the process, so this component's own
  // are put in before each showing.
  LoadCustomColors();
  dialog.setCurrentColor(Color);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Done before the result is looked at, so custom slots edited in a cancelled dialog are kept.
  StoreCustomColors();
  if (confirmed) Color = dialog.selectedColor();
  return confirmed;
}

bool TFontDialog::Execute() {
  if (IChooserScript* script = Script()) return script->Execute(*this);
  QFontDialog dialog(owner_);
  dialog.setObjectName(QString::fromStdString(name_));
  QFont font(QString::fromStdString(FontName));
  // Qt accepts only positive point sizes; with 0 or less the font keeps its default size.
  if (FontSize > 0) font.setPointSize(FontSize);
  dialog.setCurrentFont(font);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  FontName = chosen.family().toStdString();
  // pointSize is -1 for a font sized in pixels; the previous FontSize then stays.
  if (chosen.pointSize() > 0) FontSize = chosen.pointSize();
  return true;
}

bool TCalculatorDialog::Execute() {
  if (IChooserScript* script = Script()) return script->Execute(*this);
  TCalculatorForm form(owner_);
  form.setObjectName(QString::fromStdString(name_));
  form.SetValue(Value);
  // On a cancel, whatever was calculated in the form is dropped and Value stays.
  if (form.exec() != QDialog::Accepted) return false;
  Value = form.Value();
  return true;
}

}  // namespace qm
