/*
 * Adapts a Qt widget to IWindowGeometry, so callers can read and change its placement without
 * including Qt widget headers.
 */
#pragma once
// Placement of a top-level widget for the profile's position storages.
#include <string>

#include "settings/UiSeams.h"

class QWidget;

namespace qm {

class WidgetGeometry final : public IWindowGeometry {
 public:
  WidgetGeometry(std::string name, QWidget* widget) : name_(std::move(name)), w_(widget) {}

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
  // Not owned: the class never deletes the widget, which must be non-null and outlive this object.
  QWidget* w_;
};

}  // namespace qm
