#include "ui/CaptionTree.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace qm {

namespace {
QString FromUtf8(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

std::vector<ICaptionSlot*> CaptionNode::Children() {
  // A language walk asks every component for its children: the window stays live meanwhile.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::vector<ICaptionSlot*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

CaptionNode& CaptionNode::Add(std::unique_ptr<CaptionNode> child) {
  children_.push_back(std::move(child));
  // The reference is to the child itself, so adding further children does not invalidate it.
  return *children_.back();
}

CaptionNode& CaptionNode::AddPlain(const std::string& name) {
  return Add(std::make_unique<CaptionNode>(name));
}

CaptionNode& CaptionNode::AddStored(const std::string& name) {
  // Getter and setter share this one string, which lives as long as either of them; it reads as
  // empty until set.
  auto text = std::make_shared<std::string>();
  return Add(std::make_unique<CaptionNode>(
      name, [text] { return *text; }, [text](const std::string& s) { *text = s; }));
}

CaptionNode& CaptionNode::AddWindow(const std::string& name, QWidget* w) {
  return Add(WindowCaptionNode(name, w));
}

CaptionNode& CaptionNode::AddAction(const std::string& name, QAction* a) {
  return Add(std::make_unique<CaptionNode>(
      name, [a] { return MenuItemCaption(a); }, [a](const std::string& s) { SetMenuItemCaption(a, s); }));
}

CaptionNode& CaptionNode::AddLabel(const std::string& name, QLabel* l) {
  return Add(std::make_unique<CaptionNode>(
      name, [l] { return l->text().toStdString(); },
      [l](const std::string& s) {
        l->setTextFormat(Qt::PlainText);
        l->setText(FromUtf8(s));
        l->adjustSize();  // labels sit outside layouts: grow with the text, never clip it
      }));
}

CaptionNode& CaptionNode::AddButton(const std::string& name, QAbstractButton* b) {
  return Add(std::make_unique<CaptionNode>(
      name, [b] { return UnescapeMnemonic(b->text()).toStdString(); },
      [b](const std::string& s) { b->setText(EscapeMnemonic(FromUtf8(s))); }));
}

std::unique_ptr<CaptionNode> WindowCaptionNode(const std::string& name, QWidget* w) {
  // A window title treats "[*]" as the modified mark; doubled, it shows as written.
  static const QString mark = QStringLiteral("[*]"), doubled = QStringLiteral("[*][*]");
  return std::make_unique<CaptionNode>(
      name, [w] { return QString(w->windowTitle()).replace(doubled, mark).toStdString(); },
      [w](const std::string& s) { w->setWindowTitle(FromUtf8(s).replace(mark, doubled)); });
}

// Qt takes a single "&" as the mark of a shortcut letter; "Save & exit" becomes "Save && exit" and
// shows as written.
QString EscapeMnemonic(const QString& text) {
  QString r = text;
  r.replace(QLatin1Char('&'), QLatin1String("&&"));
  return r;
}

QString UnescapeMnemonic(const QString& text) {
  QString r = text;
  r.replace(QLatin1String("&&"), QLatin1String("&"));
  return r;
}

QAction* NewMenuItem(QMenu* menu, const char* name, const char* caption, int fkey) {
  QAction* a = menu->addAction(QString());
  a->setObjectName(QString::fromLatin1(name));
  // Set through the helper rather than in addAction, so that "&" is escaped and "-" makes a
  // separator.
  SetMenuItemCaption(a, caption);
  // Zero means no shortcut.
  if (fkey) a->setShortcut(QKeySequence(fkey));
  return a;
}

QMenu* NewSubMenu(QWidget* into, CaptionNode& captions, const char* name, const char* caption) {
  auto* m = new QMenu(QString::fromLatin1(caption), into);
  m->setObjectName(QString::fromLatin1(name));
  // The action is what appears in the parent menu or bar, so it carries the name as well.
  m->menuAction()->setObjectName(QString::fromLatin1(name));
  into->addAction(m->menuAction());
  captions.AddAction(name, m->menuAction());
  return m;
}

void SetMenuItemCaption(QAction* action, const std::string& caption) {
  // The raw caption is kept on the action so that a separator still reports its text.
  action->setProperty("qmCaption", FromUtf8(caption));
  const bool separator = caption == "-";
  // Also clears the flag, so an item that was "-" turns back into a normal one when given another
  // caption.
  action->setSeparator(separator);
  action->setText(separator ? QString() : EscapeMnemonic(FromUtf8(caption)));
}

std::string MenuItemCaption(const QAction* action) {
  const QVariant v = action->property("qmCaption");
  if (v.isValid()) return v.toString().toStdString();
  // Reached for actions whose caption was never set through SetMenuItemCaption, such as a new
  // submenu's.
  return UnescapeMnemonic(action->text()).toStdString();
}

}  // namespace qm
