#pragma once
// Language texts: 75 lines in five sections divided by LanguageSeparator, the three
// built-in texts, the current text and MessageText.
#include <initializer_list>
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

// A setting of the settings window's checking page: its label and a line that says what it does.
struct SettingText {
  const char* Label;
  const char* Comment;
};

// Texts that came after the language text's 75 lines were fixed: built in for the three
// languages; a language file leaves them in English. "{}" stands for the value filled in.
struct AddedTexts {
  const char* OpenResultsFolder;  // main menu item
  const char* Elapsed;            // the run's time, after its outcome counts
  char DecimalMark;
  const char* CannotOpenFolder;  // the folder's path
  const char* RecentLists;       // main menu submenu
  const char* ListToCheck;       // a list was named (command line, drop, recent lists): its path
  const char* NoSuchList;        // the name that was not found, the list that stays
  const char* NotAListFile;      // what was dropped instead of a list file
  const char* FirstStartList;    // no profile yet: the list's name as row 2 holds it, its absolute path
  const char* FirstStartChange;  // how to name another list
  // The results table: its column headers, filters and menu items.
  const char* ColumnUrl;
  const char* ColumnOutcome;
  const char* ColumnReason;
  const char* ColumnTime;
  const char* ColumnTarget;
  const char* AllOutcomes;  // the outcome filter's first entry: the count of every row
  const char* FilterHint;   // the text filter while empty
  const char* CopyUrls;     // menu items
  const char* CopyRows;
  const char* OpenUrl;
  const char* OpenResultFile;
  const char* CannotOpen;  // the URL or file the desktop did not open
  // The settings window's pages: the grid's, and the checking settings' with its settings.
  const char* ParametersPage;
  const char* CheckingPage;
  SettingText Polite;  // the switch to the recommended set
  SettingText KeepConnections;
  // The progress panel: during a run the share done and the time left, after it the time.
  const char* ProgressLeft;     // the share ("12.5"), the time left
  const char* ProgressDone;     // the run's time
  const char* DurationSeconds;  // a count of seconds
  const char* DurationMinutes;  // minutes, then seconds in two digits
  const char* DurationHours;    // hours, then minutes in two digits
};
const AddedTexts& EnglishAddedTexts();
const AddedTexts& FrenchAddedTexts();
const AddedTexts& RussianAddedTexts();

// The text with its first "{}" replaced by value.
std::string FillIn(const std::string& text, const std::string& value);
// Each "{}" of the text in turn replaced by the next value; a value's own "{}" stays.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values);

// The lines of section 1 that code shows, by their line number there.
enum class MessageId {
  AsciiDialogCaption = 1,  // "Choose ASCII-code"
  AsciiKeyButton = 2,      // "Press to choose ASCII-code"
  AsciiOk = 3,
  AsciiCancel = 4,
  AsciiWaitingForKey = 5,  // "Waiting for button to press..."
  StartProcessingLinks = 6,
  StopProcessingLinks = 7,
};

class MessageTexts {
 public:
  Lines mCurrentLocalization;                      // empty until start-up copies the English text in
  const AddedTexts* Added = &EnglishAddedTexts();  // set with the language

  // Line n of section 1 of the current text, or "" when there is none.
  std::string MessageText(int n) const;
  std::string MessageText(MessageId id) const { return MessageText(static_cast<int>(id)); }
};

}  // namespace qm
