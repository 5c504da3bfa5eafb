#pragma once
// The settings objects of the window program, wired to plain stand-ins for its windows:
// the three localized windows carry their captions as designed (the built-in English
// texts), so languages apply and the default language dumps as in the window, and their
// placements are read from the profile like the window's, then not used.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/Localizer.h"
#include "settings/MessageTexts.h"
#include "settings/ParameterTable.h"
#include "settings/Profiles.h"
#include "settings/SettingsGrid.h"
#include "settings/UiSeams.h"

namespace qm {

// A window or component caption held as text.
class PlainCaption final : public ICaptionSlot {
 public:
  PlainCaption(std::string name, std::string caption)
      : name_(std::move(name)), caption_(std::move(caption)) {}
  std::string Name() const override { return name_; }
  bool HasCaption() const override { return true; }
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::vector<ICaptionSlot*> Children() override;
  void Add(std::string caption);

 private:
  std::string name_;
  std::string caption_;
  std::vector<std::unique_ptr<PlainCaption>> children_;
};

// A window placement held as numbers.
class PlainGeometry final : public IWindowGeometry {
 public:
  explicit PlainGeometry(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  int Left() const override { return left_; }
  int Top() const override { return top_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Visible() const override { return visible_; }
  void SetLeft(int v) override { left_ = v; }
  void SetTop(int v) override { top_ = v; }
  void SetWidth(int v) override { width_ = v; }
  void SetHeight(int v) override { height_ = v; }
  void SetVisible(bool v) override { visible_ = v; }

 private:
  std::string name_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
};

// No file dialog can be shown: every dialog counts as cancelled.
class NoFileDialogs final : public IFileDialogs {
 public:
  std::optional<std::string> OpenFile() override { return std::nullopt; }
  std::optional<std::string> SaveFile() override { return std::nullopt; }
};

struct WindowlessSettings {
  // programPath: the window program's path; its profile and language dump sit beside it.
  explicit WindowlessSettings(std::string programPath);
  WindowlessSettings(const WindowlessSettings&) = delete;
  WindowlessSettings& operator=(const WindowlessSettings&) = delete;

  std::string ProgramPath;
  PlainCaption fMain, fmAbout, FormSettings;
  PlainGeometry MainGeometry{"fMain"}, AboutGeometry{"fmAbout"}, SettingsGeometry{"FormSettings"};
  MemoryGrid Grid;
  ParameterTable Table{Grid};
  MessageTexts Texts;
  SettingsHooks Hooks;
  NoFileDialogs Dialogs;
  Localizer Lang;
  Profiles Profile;
};

}  // namespace qm
