#include "ui/RecentListsMenu.h"

#include <QAction>
#include <QMenu>

#include "ui/CaptionTree.h"

namespace qm {

void FillRecentListsMenu(QMenu* menu, const std::vector<std::string>& files,
                         const std::function<void(const std::string&)>& choose) {
  // Choosing an item refills the menu: the item that is being triggered goes later.
  for (QAction* old : menu->actions()) {
    menu->removeAction(old);
    old->deleteLater();
  }
  for (const std::string& file : files) {
    QAction* item = menu->addAction(EscapeMnemonic(QString::fromStdString(file)));
    QObject::connect(item, &QAction::triggered, menu, [choose, file] { choose(file); });
  }
  menu->menuAction()->setEnabled(!files.empty());
}

}  // namespace qm
