#pragma once
// Caption slots over widgets and actions: one node per owned component, in owning order.
#include <QAction>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/CaptionSlot.h"

class QMenu;
class QWidget;
class QLabel;
class QAbstractButton;

namespace qm {

class CaptionNode final : public ICaptionSlot {
 public:
  using Getter = std::function<std::string()>;
  using Setter = std::function<void(const std::string&)>;

  // A component without a caption (memo, grid, bar, storage, menu component).
  explicit CaptionNode(std::string name) : name_(std::move(name)) {}
  CaptionNode(std::string name, Getter get, Setter set)
      : name_(std::move(name)), get_(std::move(get)), set_(std::move(set)) {}

  std::string Name() const override { return name_; }
  bool HasCaption() const override { return static_cast<bool>(set_); }
  std::string Caption() const override { return get_ ? get_() : std::string(); }
  void SetCaption(const std::string& caption) override {
    if (set_) set_(caption);
  }
  std::vector<ICaptionSlot*> Children() override;

  CaptionNode& Add(std::unique_ptr<CaptionNode> child);
  CaptionNode& AddPlain(const std::string& name);   // caption-less component
  CaptionNode& AddStored(const std::string& name);  // caption kept as text only
  CaptionNode& AddWindow(const std::string& name, QWidget* w);
  CaptionNode& AddAction(const std::string& name, QAction* a);
  CaptionNode& AddLabel(const std::string& name, QLabel* l);
  CaptionNode& AddButton(const std::string& name, QAbstractButton* b);

 private:
  std::string name_;
  Getter get_;
  Setter set_;
  std::vector<std::unique_ptr<CaptionNode>> children_;
};

std::unique_ptr<CaptionNode> WindowCaptionNode(const std::string& name, QWidget* w);

// '&' doubled so a caption never turns into a keyboard mnemonic, and back.
QString EscapeMnemonic(const QString& text);
QString UnescapeMnemonic(const QString& text);

// A named menu item, with an F-key shortcut when fkey is not 0.
QAction* NewMenuItem(QMenu* menu, const char* name, const char* caption, int fkey = 0);
// A named submenu placed in `into` (a menu bar or a menu) and added to the caption walk.
QMenu* NewSubMenu(QWidget* into, CaptionNode& captions, const char* name, const char* caption);

// Builds a window's menu in tree order: each entry is made, named, wired to its handler
// and added to the caption walk in one step, so menu and caption order cannot drift apart.
template <class Window>
class MenuBuilder {
 public:
  MenuBuilder(Window* window, CaptionNode& captions) : window_(window), captions_(captions) {}

  QMenu* SubMenu(QWidget* into, const char* name, const char* caption) {
    return NewSubMenu(into, captions_, name, caption);
  }

  QAction* Item(QMenu* menu, const char* name, const char* caption, void (Window::*click)() = nullptr,
                int fkey = 0) {
    QAction* a = NewMenuItem(menu, name, caption, fkey);
    if (click) QObject::connect(a, &QAction::triggered, window_, click);
    captions_.AddAction(name, a);
    return a;
  }

 private:
  Window* window_;
  CaptionNode& captions_;
};

// A menu item's caption: "-" makes it a separator, any other text a normal item.
void SetMenuItemCaption(QAction* action, const std::string& caption);
std::string MenuItemCaption(const QAction* action);

}  // namespace qm
