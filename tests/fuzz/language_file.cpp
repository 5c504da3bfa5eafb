// Language files on the caption trees of the real windows' layout. A file of another
// line count changes nothing; an accepted one becomes the current text, its sections
// reach the messages, labels and captions; saving writes the lines it holds, and a saved
// file that is a well-formed language text loads back to the same captions, messages and
// labels and saves again byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Files.h"
#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/settings/FakeWindows.h"

namespace {

using qm::Lines;

struct State {
  Lines Captions, Labels, Messages, Current;
  std::vector<int> Heights;
  std::string Row1;
  bool operator==(const State&) const = default;
};

struct App {
  qm::MemoryGrid Grid;
  qm::ParameterTable Table{&Grid};
  qm::MessageTexts Texts;
  qm::test::FakeWindows Windows;
  qm::SettingsHooks Hooks;
  qm::Localizer Localizer{Table, Texts, Hooks, [this] { return Windows.All(); }};

  State Snapshot() const {
    State s{Windows.Snapshot(),         {}, {},
            Texts.mCurrentLocalization, {}, Grid.RowCount() > 1 ? Grid.Cell(1, 1) : ""};
    for (int row = 0; row < Grid.RowCount(); ++row) {
      s.Labels.push_back(Grid.Cell(2, row));
      s.Heights.push_back(Grid.RowHeight(row));
    }
    for (int n = 1; n <= 8; ++n) s.Messages.push_back(Texts.MessageText(n));
    return s;
  }
};

// Captions of the three localized windows, each section applied from its first line on.
Lines ExpectedCaptions(const Lines& before, const Lines& text) {
  Lines expected = before;
  std::size_t at = 0;
  const std::size_t counts[] = {17, 33, 4};  // fMain, FormSettings, fmAbout
  for (int k = 0; k < 3; ++k) {
    const Lines section = qm::LanguageSection(text, k + 3);
    for (std::size_t i = 0; i < counts[k] && i < section.size(); ++i) expected[at + i] = section[i];
    at += counts[k];
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kCodes[] = {"Eng", "Fre", "Rus"};
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = qm::fuzz::ScratchDir() / "language.lng";
  const std::string savedPath = qm::fuzz::ScratchDir() / "saved.lng";
  qm::test::WriteBytes(path, bytes);

  App app;
  app.Table.FillParameterRows(qm::DefaultParameterValues());
  app.Texts.mCurrentLocalization = qm::DefaultEnglishLocalization();
  app.Localizer.SetLanguage(kCodes[data[0] % 3]);
  const State before = app.Snapshot();
  QM_FUZZ_CHECK(before.Captions.size() == 17 + 33 + 4 + 3);  // and the other About form's three

  app.Localizer.LoadLanguageFile(path);
  const State loaded = app.Snapshot();
  Lines lines = qm::SplitTextLines(bytes);
  qm::Localizer::NormalizeSeparators(lines);
  if (lines.size() != static_cast<std::size_t>(qm::kLanguageLineCount)) {
    QM_FUZZ_CHECK(loaded == before);
    return 0;
  }
  QM_FUZZ_CHECK(loaded.Current == lines);
  const Lines messages = qm::LanguageSection(lines, 1);
  for (std::size_t n = 0; n < 8; ++n)
    QM_FUZZ_CHECK(loaded.Messages[n] == (n < messages.size() ? messages[n] : ""));
  const Lines labels = qm::LanguageSection(lines, 2);
  if (labels.empty()) {
    QM_FUZZ_CHECK(loaded.Labels == before.Labels);
  } else {
    QM_FUZZ_CHECK(loaded.Labels == labels);
    for (std::size_t row = 0; row < labels.size(); ++row)
      QM_FUZZ_CHECK((loaded.Heights[row] == 0) == labels[row].empty());
  }
  if (app.Grid.RowCount() > 1) QM_FUZZ_CHECK(loaded.Row1 == path);
  QM_FUZZ_CHECK(loaded.Captions == ExpectedCaptions(before.Captions, lines));

  // Saving writes exactly the text it builds.
  app.Localizer.SaveLanguageFile(savedPath);
  const Lines savedText = app.Texts.mCurrentLocalization;
  QM_FUZZ_CHECK(qm::ReadTextLines(savedPath) == savedText);
  QM_FUZZ_CHECK(savedText.size() == 68 + messages.size());  // labels always 8, captions all

  // A text split by its own separator with seven messages loads back as it was.
  if (lines.front() != qm::LanguageSeparator || messages.size() != 7) return 0;
  const std::string savedBytes = qm::test::ReadBytes(savedPath);
  app.Localizer.LoadLanguageFile(savedPath);
  State reloaded = app.Snapshot();
  QM_FUZZ_CHECK(reloaded.Current == savedText);
  QM_FUZZ_CHECK(reloaded.Captions == loaded.Captions);
  QM_FUZZ_CHECK(reloaded.Messages == loaded.Messages);
  if (loaded.Labels.size() == 8)
    QM_FUZZ_CHECK(reloaded.Labels == loaded.Labels && reloaded.Heights == loaded.Heights);
  app.Localizer.SaveLanguageFile(savedPath);
  QM_FUZZ_CHECK(qm::test::ReadBytes(savedPath) == savedBytes);
  return 0;
}
