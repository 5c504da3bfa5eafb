#include "settings/Localizer.h"

#include <filesystem>

#include "common/Files.h"

namespace qm {

Localizer::Localizer(ParameterTable& table, MessageTexts& texts, SettingsHooks& hooks,
                     std::function<std::vector<ICaptionSlot*>()> applicationWindows)
    : table_(table), texts_(texts), hooks_(hooks), applicationWindows_(std::move(applicationWindows)) {}

// The order comes from the name list, not from the windows' creation. The result is kept as soon
// as one window is found, so the first call belongs after all three exist.
std::vector<ICaptionSlot*> Localizer::GetFormArray() {
  if (!forms_.empty()) return forms_;
  std::vector<ICaptionSlot*> all;
  if (applicationWindows_) all = applicationWindows_();
  for (const char* wanted : {"fMain", "FormSettings", "fmAbout"}) {
    for (ICaptionSlot* window : all) {
      if (window && EqualsNoCase(window->Name(), wanted)) {
        forms_.push_back(window);
        break;
      }
    }
  }
  return forms_;
}

// LanguageSection splits only at lines equal to the first one, so differing separator lines must
// be made identical before a file's text is used.
void Localizer::NormalizeSeparators(Lines& lines) {
  for (size_t i = lines.size(); i-- > 0;)
    if (lines[i].find(LanguageSeparator) != std::string::npos) lines[i] = LanguageSeparator;
}

void Localizer::Visit(ICaptionSlot* slot, const Lines& lines, size_t& k) {
  if (!slot || k > lines.size()) return;
  if (slot->HasCaption()) {
    slot->SetCaption(lines[k - 1]);
    ++k;
  }
  for (ICaptionSlot* child : slot->Children()) Visit(child, lines, k);
}

void Localizer::ApplyCaptions(ICaptionSlot* window, const Lines& lines) {
  size_t k = 1;
  Visit(window, lines, k);
}

void Localizer::CollectCaptions(ICaptionSlot* slot, Lines& lines) {
  if (!slot) return;
  if (slot->HasCaption()) lines.push_back(slot->Caption());
  for (ICaptionSlot* child : slot->Children()) CollectCaptions(child, lines);
}

void Localizer::ApplyLanguage(const Lines& text) {
  int k = 3;
  for (ICaptionSlot* window : GetFormArray()) ApplyCaptions(window, LanguageSection(text, k++));
  ApplyLabels(text);
  ShowAllRows();
  HideUnlabelledRows();
  if (hooks_.LanguageApplied) hooks_.LanguageApplied();
}

void Localizer::ApplyLabels(const Lines& text) {
  Lines labels = LanguageSection(text, 2);
  if (labels.empty()) return;
  table_.SetShownRows(static_cast<int>(labels.size()));
  table_.mDefaultLabels = labels;
  table_.ShowLabels(labels);
  table_.FitLabelColumn();
}

void Localizer::ShowAllRows() {
  table_.ShowAllRows();
}

void Localizer::HideUnlabelledRows() {
  table_.HideUnlabelledRows();
}

bool Localizer::LoadLanguageFile(const std::string& path) {
  if (!IsExistingFile(path)) return false;
  Lines lines = ReadTextLines(path);
  NormalizeSeparators(lines);
  if (lines.size() != DefaultEnglishLocalization().size()) return false;
  texts_.mCurrentLocalization = std::move(lines);
  texts_.Added = &EnglishAddedTexts();
  ApplyLanguage(texts_.mCurrentLocalization);
  table_.StoreValue(ParameterRow::Language, path);
  if (hooks_.LanguageChosen) hooks_.LanguageChosen(path);
  return true;
}

bool Localizer::SetLanguage(const std::string& name) {
  bool applied = true;
  if (IsExistingFile(name)) {
    applied = LoadLanguageFile(name);
  } else {
    std::string code = name;
    const Lines* text = &DefaultEnglishLocalization();
    const AddedTexts* added = &EnglishAddedTexts();
    if (name == "Fre") {
      text = &DefaultFrenchLocalization();
      added = &FrenchAddedTexts();
    } else if (name == "Rus") {
      text = &DefaultRussianLocalization();
      added = &RussianAddedTexts();
    } else if (name != "Eng") {
      code = "Eng";
    }
    texts_.mCurrentLocalization = *text;
    texts_.Added = added;
    ApplyLanguage(texts_.mCurrentLocalization);
    table_.StoreValue(ParameterRow::Language, code);
    if (hooks_.LanguageChosen) hooks_.LanguageChosen(code);
  }
  if (hooks_.UpdateStartStopCaption) hooks_.UpdateStartStopCaption();
  return applied;
}

void Localizer::ApplyCurrentLanguage() {
  const Lines text =
      texts_.mCurrentLocalization.empty() ? DefaultEnglishLocalization() : texts_.mCurrentLocalization;
  ApplyLanguage(text);
  // Line 5 of the main window's captions is no caption of the start/stop entry.
  if (hooks_.UpdateStartStopCaption) hooks_.UpdateStartStopCaption();
}

Lines Localizer::BuildLanguageText() {
  Lines text{LanguageSeparator};
  const Lines& english = DefaultEnglishLocalization();
  Lines messages =
      LanguageSection(texts_.mCurrentLocalization.empty() ? english : texts_.mCurrentLocalization, 1);
  text.insert(text.end(), messages.begin(), messages.end());
  text.push_back(LanguageSeparator);

  const Lines englishLabels = LanguageSection(english, 2);
  const Lines shown = table_.ShownLabels();
  const Lines& labels = shown.size() == englishLabels.size() ? shown : englishLabels;
  text.insert(text.end(), labels.begin(), labels.end());
  text.push_back(LanguageSeparator);

  const std::vector<ICaptionSlot*> windows = GetFormArray();
  for (ICaptionSlot* window : windows) {
    CollectCaptions(window, text);
    text.push_back(LanguageSeparator);
  }
  // Without windows the captions are those of the language in effect, as a window shows them.
  if (windows.empty()) {
    const Lines& current = texts_.mCurrentLocalization.empty() ? english : texts_.mCurrentLocalization;
    for (int section = 3; section <= 5; ++section) {
      const Lines captions = LanguageSection(current, section);
      text.insert(text.end(), captions.begin(), captions.end());
      text.push_back(LanguageSeparator);
    }
  }
  return text;
}

void Localizer::SaveLanguageFile(const std::string& path) {
  texts_.mCurrentLocalization = BuildLanguageText();
  WriteTextFile(path, texts_.mCurrentLocalization);
}

}  // namespace qm
