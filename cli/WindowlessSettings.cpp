#include "cli/WindowlessSettings.h"

namespace qm {

std::vector<ICaptionSlot*> PlainCaption::Children() {
  std::vector<ICaptionSlot*> children;
  for (auto& child : children_) children.push_back(child.get());
  return children;
}

void PlainCaption::Add(std::string caption) {
  children_.push_back(
      std::make_unique<PlainCaption>(name_ + "." + std::to_string(children_.size() + 1), std::move(caption)));
}

namespace {

// The window's own caption from the section's first line, one component per further line.
void Design(PlainCaption& window, const Lines& captions) {
  if (!captions.empty()) window.SetCaption(captions.front());
  for (size_t i = 1; i < captions.size(); ++i) window.Add(captions[i]);
}

}  // namespace

WindowlessSettings::WindowlessSettings(std::string programPath)
    : ProgramPath(std::move(programPath)),
      fMain("fMain", ""),
      fmAbout("fmAbout", ""),
      FormSettings("FormSettings", ""),
      Lang(Table, Texts, Hooks,
           [this] {
             return std::vector<ICaptionSlot*>{&fMain, &fmAbout, &FormSettings};
           }),
      Profile(Table, Lang, Hooks, Dialogs, ProgramPath, [this] {
        return std::vector<IWindowGeometry*>{&MainGeometry, &AboutGeometry, &SettingsGeometry};
      }) {
  // A caption walk takes one line per captioned component in walk order, so one flat
  // level per window takes each line to the same place as the window's own tree.
  const Lines& english = DefaultEnglishLocalization();
  Design(fMain, LanguageSection(english, 3));
  Design(FormSettings, LanguageSection(english, 4));
  Design(fmAbout, LanguageSection(english, 5));
  Table.FitLabelColumn();
}

}  // namespace qm
