#pragma once
// Caption trees of the program's windows, built as plain objects for the language walk.
#include <memory>
#include <string>
#include <vector>

#include "settings/CaptionSlot.h"
#include "settings/MessageTexts.h"
#include "tests/support/TestFiles.h"

namespace qm::test {

class FakeSlot : public ICaptionSlot {
 public:
  FakeSlot(std::string name, bool hasCaption) : name_(std::move(name)), hasCaption_(hasCaption) {}
  std::string Name() const override { return name_; }
  bool HasCaption() const override { return hasCaption_; }
  std::string Caption() const override { return caption_; }
  // Stores the text even in a slot without a caption; Captions then leaves it out.
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::vector<ICaptionSlot*> Children() override {
    std::vector<ICaptionSlot*> out;
    // These pointers do not own the slots and are valid only as long as this parent lives.
    for (auto& c : children_) out.push_back(c.get());
    return out;
  }

  // Adds a component with a caption (or without one when captioned is false).
  FakeSlot& Add(const std::string& name, bool captioned = true) {
    // Each child has its own allocation, so references returned earlier stay valid when the vector
    // grows. The constructor of FakeWindows relies on this when it adds to a menu after filling
    // its submenus.
    children_.push_back(std::make_unique<FakeSlot>(name, captioned));
    return *children_.back();
  }

  // Searches this slot first, then each subtree in turn, and returns the first match. Names repeat
  // between windows: miAbout is in both fMain and FormSettings, so the starting window matters.
  FakeSlot* Find(const std::string& name) {
    if (name_ == name) return this;
    for (auto& c : children_)
      if (FakeSlot* f = c->Find(name)) return f;
    return nullptr;
  }
  // Captions in walk order, written independently of the code under test.
  void Captions(Lines& out) const {
    if (hasCaption_) out.push_back(caption_);
    for (auto& c : children_) c->Captions(out);
  }
  void FillCaptions(const Lines& lines, size_t& k) {
    if (hasCaption_ && k < lines.size()) caption_ = lines[k++];
    for (auto& c : children_) c->FillCaptions(lines, k);
  }

 private:
  std::string name_;
  bool hasCaption_;
  std::string caption_;
  std::vector<std::unique_ptr<FakeSlot>> children_;
};

// The four windows in creation order, with the English captions as designed.
struct FakeWindows {
  FakeSlot fMain{"fMain", true};
  FakeSlot fmAbout{"fmAbout", true};
  FakeSlot FormAbout{"FormAbout", true};
  FakeSlot FormSettings{"FormSettings", true};

  FakeWindows() {
    fMain.Add("mLog", false);
    fMain.Add("sb", false);
    fMain.Add("pb", false);
    FakeSlot& menu = fMain.Add("mm", false).Add("mmRoot");
    FakeSlot& main = menu.Add("miMainMenu");
    main.Add("miAbout");
    main.Add("miStartProcessLinksList");
    FakeSlot& settings = main.Add("miSettings");
    for (const char* n :
         {"miShowSettingsForm", "miSetCurrentProfile", "miLoadProfile", "miSaveProfile", "miResetProfile"})
      settings.Add(n);
    FakeSlot& loc = settings.Add("miLocalization");
    for (const char* n : {"miSetLanguageFile", "miSetEnglish", "miSetFrench", "miSetRussian"}) loc.Add(n);
    main.Add("miExit");
    fMain.Add("ips", false);

    FormSettings.Add("sg", false);
    for (const char* n : {"mDefaultValues", "mDefaultLabels", "mCurrentValues", "mTemporaryMemo"})
      FormSettings.Add(n, false);
    FakeSlot& root = FormSettings.Add("mm", false).Add("mmRoot");
    FakeSlot& m = root.Add("miMenu");
    for (const char* n :
         {"miSetCurrentProfile", "miLoadProfile", "miSaveProfile", "miLoadSettingsOnly",
          "miResetSettingsOnly", "miResetProfile", "miBreak1", "miChangeFont", "miAbout", "miClose"})
      m.Add(n);
    FakeSlot& actions = root.Add("miActions");
    // Each group's own caption comes directly before those of its items in the walk, so the order
    // here must match the text section.
    const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
        {"miParams", {"miParamsLoad", "miParamsSave", "miParamsSet", "miParamsReset"}},
        {"miIPS", {"miIPSLoad", "miIPSSave", "miIPSReset"}},
        {"miLang", {"miLangLoad", "miLangSave", "miLangSet", "miLangReset"}},
        {"miProfile", {"miProfileLoad", "miProfileSave", "miProfileSet", "miProfileReset"}}};
    for (const auto& [group, items] : groups) {
      FakeSlot& g = actions.Add(group);
      for (const char* n : items) g.Add(n);
    }
    FormSettings.Add("OpenDialog1", false);
    FormSettings.Add("SaveDialog1", false);
    FormSettings.Add("ips", false);

    fmAbout.Add("bOk");
    fmAbout.Add("Label1");
    fmAbout.Add("Label2");
    fmAbout.Add("ips", false);

    FormAbout.Add("lAboutTitle");
    FormAbout.Add("bbClose");

    const Lines& english = DefaultEnglishLocalization();
    // Filling has to follow the Add calls, since a slot added later would stay empty.
    Fill(fMain, LanguageSection(english, 3));
    Fill(FormSettings, LanguageSection(english, 4));
    Fill(fmAbout, LanguageSection(english, 5));
    // Only the window's own caption is set here; its two children keep empty captions, which
    // Snapshot still lists.
    FormAbout.SetCaption("About form");
  }

  static void Fill(FakeSlot& window, const Lines& lines) {
    size_t k = 0;
    window.FillCaptions(lines, k);
  }

  // In creation order, unlike Snapshot, which follows the order of the text sections. The pointers
  // lead into this object, so it must outlive their users.
  std::vector<ICaptionSlot*> All() { return {&fMain, &fmAbout, &FormAbout, &FormSettings}; }

  // Every caption of the three localized windows plus the other About form.
  Lines Snapshot() const {
    Lines out;
    for (const FakeSlot* w : {&fMain, &FormSettings, &fmAbout, &FormAbout}) w->Captions(out);
    return out;
  }
};

// The ending follows each line, the last included: "a" and "b" give "a\r\nb\r\n", and no lines
// give an empty string.
inline std::string Joined(const Lines& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

}  // namespace qm::test
