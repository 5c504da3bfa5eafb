#pragma once
// Placement of one window, for its position storage (ui/TIniPropStorage): the windows
// implement it over their widgets (ui/WidgetGeometry), tests over plain objects.
#include <string>

namespace qm {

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

}  // namespace qm
