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
  Lines captions, labels, messages, current;
  std::vector<int> heights;
  std::string row1;
  bool operator==(const State&) const = default;
};

struct App {
  qm::MemoryGrid grid;
  qm::ParameterTable table{grid};
  qm::MessageTexts texts;
  qm::test::FakeWindows windows;
  qm::SettingsHooks hooks;
  qm::Localizer localizer{table, texts, hooks, [this] { return windows.All(); }};

  State Snapshot() const {
    State s{windows.Snapshot(),         {}, {},
            texts.mCurrentLocalization, {}, grid.RowCount() > 1 ? grid.Cell(1, 1) : ""};
    for (int row = 0; row < grid.RowCount(); ++row) {
      s.labels.push_back(grid.Cell(2, row));
      s.heights.push_back(grid.RowHeight(row));
    }
    for (int n = 1; n <= 8; ++n) s.messages.push_back(texts.MessageText(n));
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
  app.table.FillParameterRows(qm::DefaultParameterValues());
  app.texts.mCurrentLocalization = qm::DefaultEnglishLocalization();
  app.localizer.SetLanguage(kCodes[data[0] % 3]);
  const State before = app.Snapshot();
  QM_FUZZ_CHECK(before.captions.size() == 17 + 33 + 4 + 3);  // and the other About form's three

  app.localizer.LoadLanguageFile(path);
  const State loaded = app.Snapshot();
  Lines lines = qm::SplitTextLines(bytes);
  qm::Localizer::NormalizeSeparators(lines);
  if (lines.size() != static_cast<std::size_t>(qm::kLanguageLineCount)) {
    QM_FUZZ_CHECK(loaded == before);
    return 0;
  }
  QM_FUZZ_CHECK(loaded.current == lines);
  const Lines messages = qm::LanguageSection(lines, 1);
  for (std::size_t n = 0; n < 8; ++n)
    QM_FUZZ_CHECK(loaded.messages[n] == (n < messages.size() ? messages[n] : ""));
  const Lines labels = qm::LanguageSection(lines, 2);
  if (labels.empty()) {
    QM_FUZZ_CHECK(loaded.labels == before.labels);
  } else {
    QM_FUZZ_CHECK(loaded.labels == labels);
    for (std::size_t row = 0; row < labels.size(); ++row)
      QM_FUZZ_CHECK((loaded.heights[row] == 0) == labels[row].empty());
  }
  if (app.grid.RowCount() > 1) QM_FUZZ_CHECK(loaded.row1 == path);
  QM_FUZZ_CHECK(loaded.captions == ExpectedCaptions(before.captions, lines));

  // Saving writes exactly the text it builds.
  app.localizer.SaveLanguageFile(savedPath);
  const Lines savedText = app.texts.mCurrentLocalization;
  QM_FUZZ_CHECK(qm::ReadTextLines(savedPath) == savedText);
  QM_FUZZ_CHECK(savedText.size() == 68 + messages.size());  // labels always 8, captions all

  // A text split by its own separator with seven messages loads back as it was.
  if (lines.front() != qm::LanguageSeparator || messages.size() != 7) return 0;
  const std::string savedBytes = qm::test::ReadBytes(savedPath);
  app.localizer.LoadLanguageFile(savedPath);
  State reloaded = app.Snapshot();
  QM_FUZZ_CHECK(reloaded.current == savedText);
  QM_FUZZ_CHECK(reloaded.captions == loaded.captions);
  QM_FUZZ_CHECK(reloaded.messages == loaded.messages);
  if (loaded.labels.size() == 8)
    QM_FUZZ_CHECK(reloaded.labels == loaded.labels && reloaded.heights == loaded.heights);
  app.localizer.SaveLanguageFile(savedPath);
  QM_FUZZ_CHECK(qm::test::ReadBytes(savedPath) == savedBytes);
  return 0;
}
