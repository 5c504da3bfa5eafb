/*
 * Forwards position, size and visibility calls to the wrapped Qt widget, reading it afresh each
 * time so no cached copy can go stale.
 */
#include "ui/WidgetGeometry.h"

#include <QWidget>
#include <algorithm>

namespace qm {

// Left/Top are the frame's position, Width/Height the window's inside size.
int WidgetGeometry::Left() const {
  return w_->x();
}
int WidgetGeometry::Top() const {
  return w_->y();
}
int WidgetGeometry::Width() const {
  return w_->width();
}
int WidgetGeometry::Height() const {
  return w_->height();
}
bool WidgetGeometry::Visible() const {
  return w_->isVisible();
}
void WidgetGeometry::SetLeft(int v) {
  w_->move(v, w_->y());
}
void WidgetGeometry::SetTop(int v) {
  w_->move(w_->x(), v);
}
void WidgetGeometry::SetWidth(int v) {
  // Values below 1 are raised to 1, so 0 or -20 gives a 1-pixel width; the current height is kept.
  w_->resize(std::max(v, 1), w_->height());
  if (afterResize_) afterResize_();
}
void WidgetGeometry::SetHeight(int v) {
  w_->resize(w_->width(), std::max(v, 1));
  if (afterResize_) afterResize_();
}
void WidgetGeometry::SetVisible(bool v) {
  w_->setVisible(v);
}

}  // namespace qm
