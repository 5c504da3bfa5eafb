#pragma once
// What the settings subsystem needs from the windows. The user interface implements
// these over its widgets; tests implement them with plain objects.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// One node of a window's ownership tree, in the order the window owns its components.
// Components without a caption (memos, grids, bars, storages, menu components) are
// still nodes: they report HasCaption() false and take no language line.
class ICaptionSlot {
 public:
  virtual ~ICaptionSlot() = default;
  virtual std::string Name() const = 0;  // component name, e.g. "fMain", "miExit"
  virtual bool HasCaption() const = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::vector<ICaptionSlot*> Children() = 0;  // owned components, in owning order
};

// Placement of one window, for the position storages of the profile files.
class IWindowGeometry {
 public:
  virtual ~IWindowGeometry() = default;
  virtual std::string Name() const = 0;  // "fMain", "FormSettings", "fmAbout"
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Visible() const = 0;
  virtual void SetLeft(int v) = 0;
  virtual void SetTop(int v) = 0;
  virtual void SetWidth(int v) = 0;
  virtual void SetHeight(int v) = 0;
  virtual void SetVisible(bool v) = 0;
};

// The settings window's OpenDialog1 / SaveDialog1: they keep the last chosen name.
class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  virtual std::optional<std::string> OpenFile() = 0;  // empty when cancelled
  virtual std::optional<std::string> SaveFile() = 0;  // empty when cancelled
};

// Upward calls the settings subsystem makes without depending on the windows.
struct SettingsHooks {
  std::function<void(bool busy)> SetBusyCursor;  // busy cursor on the main window
  std::function<void()> UpdateStartStopCaption;  // with the engine's ProcessingActive
  std::function<void()> LanguageApplied;         // captions outside the language text
  // Something the user should know that stops no command (the log when there is a
  // window); when unset, the text goes to standard error.
  std::function<void(const std::string&)> Notice;
  // The language applied: "Eng", "Fre", "Rus", or the path of a language file.
  std::function<void(const std::string& language)> LanguageChosen;
};

}  // namespace qm
