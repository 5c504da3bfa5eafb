#pragma once
// Placement of a top-level widget for the profile's position storages.
#include <functional>
#include <string>

#include "ui/WindowGeometry.h"

class QWidget;

namespace qm {

class WidgetGeometry final : public IWindowGeometry {
 public:
  // afterResize runs after every size change made here: a hidden widget gets its resize
  // event only when shown, and the settings window must refit its grid at once.
  WidgetGeometry(std::string name, QWidget* widget, std::function<void()> afterResize = {})
      : name_(std::move(name)), w_(widget), afterResize_(std::move(afterResize)) {}

  std::string Name() const override { return name_; }
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  bool Visible() const override;
  void SetLeft(int v) override;
  void SetTop(int v) override;
  void SetWidth(int v) override;
  void SetHeight(int v) override;
  void SetVisible(bool v) override;

 private:
  std::string name_;
  QWidget* w_;
  std::function<void()> afterResize_;
};

}  // namespace qm
