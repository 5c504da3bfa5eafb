#pragma once
// File drops on the main window: a drag that carries a local file is accepted, on the
// window and on the widgets the target watches (the log, which would take the path as
// text), and its drop hands the local paths on in the order dragged.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qm {

class ListDropTarget : public QObject {
 public:
  ListDropTarget(QWidget* window, std::function<void(const std::vector<std::string>&)> dropped);
  // Drops of files on widget go to the window's target too.
  void Watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const std::vector<std::string>&)> dropped_;
};

}  // namespace qm
