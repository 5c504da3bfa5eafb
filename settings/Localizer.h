#pragma once
// The interface language: language texts applied to the windows' captions, the
// settings grid's labels and the message texts, and language files read and written.
#include <functional>
#include <string>
#include <vector>

#include "common/TextUtil.h"
#include "settings/CaptionSlot.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/SettingsHooks.h"

namespace qm {

using TFormDynArray = std::vector<ICaptionSlot*>;

inline constexpr const char* kCurrentLanguageFileName = "CurrentLanguage.lng";

class Localizer {
 public:
  // applicationWindows(): caption trees of every application window in creation order
  // (fMain, fmAbout, FormAbout, FormSettings in the real program); GetFormArray filters by
  // name. Without it (a program without windows) a language changes the labels and the
  // message texts only.
  Localizer(ParameterTable& table, MessageTexts& texts, SettingsHooks& hooks,
            std::function<std::vector<ICaptionSlot*>()> applicationWindows = {});

  // fMain, FormSettings and fmAbout (those that exist), built once while not empty.
  std::vector<ICaptionSlot*> GetFormArray();

  // Every line that contains LanguageSeparator becomes exactly LanguageSeparator.
  static void NormalizeSeparators(Lines& lines);

  // Writes lines into the captions of window and its components (pre-order walk).
  void ApplyCaptions(ICaptionSlot* window, const Lines& lines);
  // Appends the captions of window and its components, in walk order.
  void CollectCaptions(ICaptionSlot* window, Lines& lines);

  void ApplyLanguage(const Lines& text);  // sections 2 to 5
  void ApplyLabels(const Lines& text);    // section 2 to the grid
  void ShowAllRows();
  void HideUnlabelledRows();

  // Name is a language file path or "Eng", "Fre", "Rus"; anything else gives English.
  // False when it names a file that LoadLanguageFile refuses.
  bool SetLanguage(const std::string& name);
  // Applies a 75-line language file; a missing or differently sized file changes nothing
  // and gives false.
  bool LoadLanguageFile(const std::string& path);  // throws FileError when unreadable
  // The language text in effect, applied again: its labels and hidden rows for rows that
  // a profile load has just filled.
  void ApplyCurrentLanguage();
  void SaveLanguageFile(const std::string& path);  // throws FileError when unwritable
  Lines BuildLanguageText();

 private:
  void Visit(ICaptionSlot* slot, const Lines& lines, size_t& k);

  ParameterTable& table_;
  MessageTexts& texts_;
  SettingsHooks& hooks_;
  std::function<std::vector<ICaptionSlot*>()> applicationWindows_;
  TFormDynArray forms_;
};

}  // namespace qm
