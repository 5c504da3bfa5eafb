#pragma once
// Language texts: 75 lines in five sections divided by LanguageSeparator, the three
// built-in texts, the current text and MessageText.
#include <string>

#include "common/TextUtil.h"

namespace qm {

// Two backslashes, eighteen '=' and two backslashes.
extern const std::string LanguageSeparator;
inline constexpr int kLanguageLineCount = 75;

const Lines& DefaultEnglishLocalization();  // mDefaultEnglishLocalization
const Lines& DefaultFrenchLocalization();   // mDefaultFrenchLocalization
const Lines& DefaultRussianLocalization();  // mDefaultRussianLocalization

// Section n (from 1) of text, split at lines equal to the text's own first line.
Lines LanguageSection(const Lines& text, int n);

class MessageTexts {
 public:
  Lines mCurrentLocalization;  // empty until start-up copies the English text in

  // Line n of section 1 of the current text, or "" when there is none.
  std::string MessageText(int n) const;
};

}  // namespace qm
