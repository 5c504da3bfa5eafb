#pragma once
// What the settings tell the program around them: the window wires these, the batch
// program what it needs; an unset hook is skipped.
#include <functional>
#include <string>

namespace qm {

struct SettingsHooks {
  std::function<void()> UpdateStartStopCaption;  // with the engine's ProcessingActive
  std::function<void()> LanguageApplied;         // captions outside the language text
  // Something the user should know that stops no command (the log when there is a
  // window); when unset, the text goes to standard error.
  std::function<void(const std::string&)> Notice;
  // The language applied: "Eng", "Fre", "Rus", or the path of a language file.
  std::function<void(const std::string& language)> LanguageChosen;
};

}  // namespace qm
