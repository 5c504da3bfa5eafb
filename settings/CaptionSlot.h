#pragma once
// One node of a window's ownership tree, as the language walk sees it: the windows build
// these over their components (ui/CaptionTree), tests over plain objects.
#include <string>
#include <vector>

namespace qm {

// Nodes come in the order the window owns its components. Components without a caption
// (memos, grids, bars, storages, menu components) are still nodes: they report
// HasCaption() false and take no language line.
class ICaptionSlot {
 public:
  virtual ~ICaptionSlot() = default;
  virtual std::string Name() const = 0;  // component name, e.g. "fMain", "miExit"
  virtual bool HasCaption() const = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::vector<ICaptionSlot*> Children() = 0;  // owned components, in owning order
};

}  // namespace qm
