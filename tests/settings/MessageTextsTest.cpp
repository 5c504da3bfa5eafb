#include "settings/MessageTexts.h"

#include <gtest/gtest.h>

#include "settings/ParameterTable.h"

namespace qm {
namespace {

// Pairs a text with a name for failure messages, so one loop can check the three languages.
struct BuiltIn {
  const char* Name;
  const Lines& Text;
};

const BuiltIn kBuiltIns[] = {
    {"English", DefaultEnglishLocalization()},
    {"French", DefaultFrenchLocalization()},
    {"Russian", DefaultRussianLocalization()},
};

TEST(MessageTextsTest, SeparatorIsTwoBackslashesEighteenEqualsTwoBackslashes) {
  EXPECT_EQ(LanguageSeparator, "\\\\" + std::string(18, '=') + "\\\\");
  EXPECT_EQ(LanguageSeparator.size(), 22u);
}

TEST(MessageTextsTest, BuiltInTextsHaveTheFiveSections) {
  // The sizes add up to 69 lines; with the six separators around five sections that makes the 75
  // lines of a language text.
  const size_t sizes[] = {7, 8, 17, 33, 4};
  for (const BuiltIn& b : kBuiltIns) {
    SCOPED_TRACE(b.Name);
    ASSERT_EQ(b.Text.size(), static_cast<size_t>(kLanguageLineCount));
    EXPECT_EQ(b.Text.front(), LanguageSeparator);
    EXPECT_EQ(b.Text.back(), LanguageSeparator);
    for (int n = 1; n <= 5; ++n)
      EXPECT_EQ(LanguageSection(b.Text, n).size(), sizes[n - 1]) << "section " << n;
    // Sections count from 1. Numbers below or above the range give an empty list and no error, so
    // callers need no range check of their own.
    EXPECT_TRUE(LanguageSection(b.Text, 0).empty());
    EXPECT_TRUE(LanguageSection(b.Text, 6).empty());
    EXPECT_TRUE(LanguageSection(b.Text, -1).empty());

    const Lines messages = LanguageSection(b.Text, 1);
    EXPECT_EQ(messages[5], "Start Processing Links");
    EXPECT_EQ(messages[6], "Stop Processing Links");
    const Lines main = LanguageSection(b.Text, 3);
    EXPECT_EQ(main[0], "Quillmark");
    EXPECT_EQ(main[1], "");  // the menu's root item
    const Lines settings = LanguageSection(b.Text, 4);
    EXPECT_EQ(settings[1], "");
    // A menu item captioned "-" is drawn as a dividing line, so a translated word here would turn
    // it into an ordinary item.
    EXPECT_EQ(settings[9], "-");  // separator item stays a separator
    EXPECT_EQ(settings[32], "Reset");
    const Lines about = LanguageSection(b.Text, 5);
    EXPECT_NE(about[3].find("the Quillmark developers"), std::string::npos);
  }
}

TEST(MessageTextsTest, ParameterTableLabelsAreTheEnglishRowLabels) {
  const Lines expected = {"COMMENT",
                          "Language File Name",
                          "Urls list File Name",
                          "Timeout (ms)",
                          "Number of threads",
                          "Request method (HEAD / GET / POST)",
                          "The maximum size of downloaded data (in bytes)",
                          "Delay between requests for each separate thread (ms)"};
  EXPECT_EQ(DefaultParameterLabels(), expected);
}

TEST(MessageTextsTest, TranslatedLinesKeepTheirLetters) {
  const Lines& fr = DefaultFrenchLocalization();
  const Lines& ru = DefaultRussianLocalization();
  // The accented and Cyrillic letters are written as UTF-8 bytes, two for each letter, so the
  // check does not depend on how this source is encoded.
  EXPECT_EQ(LanguageSection(fr, 2)[7],
            "D\xC3\xA9lai entre les demandes pour chaque thread s\xC3\xA9par\xC3\xA9 (ms)");
  EXPECT_EQ(LanguageSection(fr, 4)[11], "\xC3\x80 Propos");
  EXPECT_EQ(LanguageSection(ru, 2)[0],
            "\xD0\x9A\xD0\x9E\xD0\x9C\xD0\x9C\xD0\x95\xD0\x9D\xD0\xA2\xD0\x90\xD0\xA0\xD0\x98\xD0\x99");
  // The Russian OK button is written in Cyrillic letters.
  EXPECT_EQ(LanguageSection(ru, 1)[2], "\xD0\x9E\xD0\x9A");
}

TEST(MessageTextsTest, SectionsSplitAtTheTextsOwnFirstLine) {
  // The separator here is "#", since the first line decides. The usual separator is then ordinary
  // content and stays inside section 1.
  const Lines text = {"#", "a", LanguageSeparator, "b", "#", "c", "d", "#", "#", "e"};
  EXPECT_EQ(LanguageSection(text, 1), (Lines{"a", LanguageSeparator, "b"}));
  EXPECT_EQ(LanguageSection(text, 2), (Lines{"c", "d"}));
  // Two separators in a row enclose an empty section that still takes a number, which is why "e"
  // is section 4 and not 3.
  EXPECT_TRUE(LanguageSection(text, 3).empty());
  EXPECT_EQ(LanguageSection(text, 4), (Lines{"e"}));  // runs to the end without a closing line
  EXPECT_TRUE(LanguageSection(text, 5).empty());
  EXPECT_TRUE(LanguageSection({}, 1).empty());
  // Whole-line, case-sensitive comparison.
  EXPECT_EQ(LanguageSection({"#", "a", "# ", "#"}, 1), (Lines{"a", "# "}));
}

TEST(MessageTextsTest, MessageTextReadsSectionOneOfTheCurrentText) {
  MessageTexts texts;
  // A new object has no text at all, and asking for a message still gives an empty string.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(texts.MessageText(n), "") << n;

  texts.mCurrentLocalization = DefaultEnglishLocalization();
  EXPECT_EQ(texts.MessageText(1), "Choose ASCII-code");
  EXPECT_EQ(texts.MessageText(6), "Start Processing Links");
  EXPECT_EQ(texts.MessageText(7), "Stop Processing Links");
  EXPECT_EQ(texts.MessageText(8), "");

  texts.mCurrentLocalization = DefaultRussianLocalization();
  EXPECT_EQ(texts.MessageText(8), "");
  EXPECT_EQ(texts.MessageText(6), "Start Processing Links");

  // Section 1 has two messages here. Number 3 stops at the separator and never reaches "label" in
  // section 2.
  texts.mCurrentLocalization = {LanguageSeparator, "one", "two", LanguageSeparator, "label"};
  EXPECT_EQ(texts.MessageText(2), "two");
  EXPECT_EQ(texts.MessageText(3), "");
}

TEST(MessageTextsTest, FillInReplacesEachPlaceholderInTurn) {
  EXPECT_EQ(FillIn("List \"{}\" not found; F2 still checks {}", {"a.txt", "/l/b.txt"}),
            "List \"a.txt\" not found; F2 still checks /l/b.txt");
  EXPECT_EQ(FillIn("{} and {}", {"{}", "x"}), "{} and x");  // a value's own braces stay
  EXPECT_EQ(FillIn("only {}", {"one", "two"}), "only one");
  EXPECT_EQ(FillIn("{} {} {}", {"a"}), "a {} {}");
  EXPECT_EQ(FillIn("elapsed: {} s", "1.50"), "elapsed: 1.50 s");
}

std::size_t Placeholders(const char* text) {
  std::size_t n = 0;
  for (std::string_view s(text); s.find("{}") != std::string_view::npos; s.remove_prefix(s.find("{}") + 2))
    ++n;
  return n;
}

// A translation that lost a "{}" would drop the path the line is about.
TEST(MessageTextsTest, AddedTextsOfEveryLanguageFillInWhatEnglishDoes) {
  const AddedTexts* languages[] = {&FrenchAddedTexts(), &RussianAddedTexts()};
  const char* AddedTexts::*texts[] = {
      &AddedTexts::OpenResultsFolder, &AddedTexts::Elapsed,        &AddedTexts::CannotOpenFolder,
      &AddedTexts::RecentLists,       &AddedTexts::ListToCheck,    &AddedTexts::NoSuchList,
      &AddedTexts::NotAListFile,      &AddedTexts::FirstStartList, &AddedTexts::FirstStartChange,
      &AddedTexts::ColumnUrl,         &AddedTexts::ColumnOutcome,  &AddedTexts::ColumnReason,
      &AddedTexts::ColumnTime,        &AddedTexts::ColumnTarget,   &AddedTexts::AllOutcomes,
      &AddedTexts::FilterHint,        &AddedTexts::CopyUrls,       &AddedTexts::CopyRows,
      &AddedTexts::OpenUrl,           &AddedTexts::OpenResultFile, &AddedTexts::CannotOpen,
      &AddedTexts::ProgressLeft,      &AddedTexts::ProgressDone,
  };
  const AddedTexts& english = EnglishAddedTexts();
  for (const AddedTexts* language : languages) {
    for (const auto text : texts) {
      EXPECT_EQ(Placeholders(language->*text), Placeholders(english.*text)) << language->*text;
      EXPECT_STRNE(language->*text, english.*text);
    }
  }
  EXPECT_EQ(Placeholders(english.NoSuchList), 2u);
  EXPECT_EQ(Placeholders(english.FirstStartList), 2u);
  EXPECT_EQ(Placeholders(english.ProgressLeft), 2u);
}

// French writes durations as English does, so only their counts are compared.
TEST(MessageTextsTest, DurationUnitsOfEveryLanguageTakeTheirCounts) {
  for (const AddedTexts* language : {&EnglishAddedTexts(), &FrenchAddedTexts(), &RussianAddedTexts()}) {
    EXPECT_EQ(Placeholders(language->DurationSeconds), 1u) << language->DurationSeconds;
    EXPECT_EQ(Placeholders(language->DurationMinutes), 2u) << language->DurationMinutes;
    EXPECT_EQ(Placeholders(language->DurationHours), 2u) << language->DurationHours;
  }
}

}  // namespace
}  // namespace qm
