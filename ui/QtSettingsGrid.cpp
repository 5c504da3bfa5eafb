/*
 * Shows the parameter table in a QTableWidget whose own headers are hidden, so the header row and
 * the number column are plain cells with a fixed look. A delegate paints them and calls the
 * owner's callbacks. Cell and SetCell take column before row, the reverse of Qt, and a hidden row
 * counts as one of height 0. The mouse handlers add column dragging on the borders in row 0, where
 * dragColumn_ marks a drag from press to release, and keep the in-place editor shut when a double
 * click opens a chooser.
 */
#include "ui/QtSettingsGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Draws row 0 as a fixed header row and hands column 0 and the painting over the other
// cells to the grid's owner.
class CellPainter final : public QStyledItemDelegate {
 public:
  // The grid, as QObject parent, deletes the delegate; setItemDelegate does not take ownership.
  explicit CellPainter(QtSettingsGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row(), col = index.column();
    // Tested before row 0, so the corner cell (0, 0) also goes to the owner's painter; without
    // that callback column 0 is drawn like the others.
    if (col == 0 && grid_.DrawRowNumberCell) {
      grid_.DrawRowNumberCell(painter, row, option.rect);
      return;
    }
    if (row == 0) {
      painter->fillRect(option.rect, option.palette.color(QPalette::Button));
      painter->setPen(option.palette.color(QPalette::ButtonText));
      painter->drawText(option.rect.adjusted(2, 0, -1, 0),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
      return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    if (grid_.DrawCell) grid_.DrawCell(painter, col, row, option.rect, option.state & QStyle::State_Selected);
  }

 private:
  QtSettingsGrid& grid_;
};

}  // namespace

QtSettingsGrid::QtSettingsGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName("sg");
  setColumnCount(3);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // Qt's style-dependent minimum would keep columns from shrinking to the width 0 that SetColWidth
  // and a drag allow.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
  verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int c = 0; c < 3; ++c) setColumnWidth(c, kDefaultColWidth);
  setFrameShape(QFrame::NoFrame);
  setShowGrid(true);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setMouseTracking(true);
  setItemDelegate(new CellPainter(*this));
}

void QtSettingsGrid::SetRowCount(int rows) {
  const int old = rowCount();
  setRowCount(std::max(rows, 0));
  // Rows that stay keep their height and hidden state; growing from 3 to 5 sets up rows 3 and 4,
  // and shrinking skips the loop.
  for (int r = old; r < rowCount(); ++r) {
    setRowHidden(r, false);
    setRowHeight(r, kDefaultRowHeight);
  }
}

std::string QtSettingsGrid::Cell(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text().toStdString() : std::string();
}

void QtSettingsGrid::SetCell(int col, int row, const std::string& text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (row > 0 && col > 0) flags |= Qt::ItemIsEditable;  // row 0 and column 0 are fixed
    it->setFlags(flags);
    setItem(row, col, it);
  }
  it->setText(QString::fromStdString(text));
}

int QtSettingsGrid::RowHeight(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return isRowHidden(row) ? 0 : rowHeight(row);
}

void QtSettingsGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rowCount()) return;
  // Height 0 is kept as the hidden state, which RowHeight reports as 0 again; a later positive
  // height shows the row.
  if (height <= 0) {
    setRowHidden(row, true);
  } else {
    setRowHidden(row, false);
    setRowHeight(row, height);
  }
}

int QtSettingsGrid::ColWidth(int col) const {
  return col < 0 || col >= columnCount() ? 0 : columnWidth(col);
}

void QtSettingsGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= columnCount()) return;
  setColumnWidth(col, std::max(width, 0));
}

int QtSettingsGrid::ClientWidth() const {
  // The grid fills its window; the window's size is current even while it is hidden,
  // when the grid's own geometry has not been laid out yet.
  const QWidget* host = parentWidget() ? parentWidget() : this;
  // With a host 500 px wide, no frame and a visible 17 px scroll bar the result is 483.
  int w = host->width() - 2 * frameWidth();
  if (verticalScrollBar()->isVisible()) w -= verticalScrollBar()->width();
  return std::max(w, 0);
}

void QtSettingsGrid::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  // The open editor of a cell is the index widget of the current cell.
  if (QWidget* editor = indexWidget(currentIndex())) {
    // Typed text lives in the editor until committed, so Cell would still give the old value;
    // NoHint closes without moving to another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

int QtSettingsGrid::BorderAt(const QPoint& p) const {
  if (rowCount() == 0 || isRowHidden(0) || rowAt(p.y()) != 0) return -1;
  // Scanned from the left, so where two borders are in reach the left one wins: edges at 100 and
  // 104 with x 102 both lie 2 px away, and the first column is returned.
  for (int c = 0; c < columnCount(); ++c) {
    const int edge = columnViewportPosition(c) + columnWidth(c);
    if (std::abs(p.x() - edge) <= 3) return c;
  }
  return -1;
}

bool QtSettingsGrid::viewportEvent(QEvent* e) {
  const bool handled = QTableWidget::viewportEvent(e);
  if (e->type() == QEvent::Resize) {
    const auto* r = static_cast<QResizeEvent*>(e);
    if (r->size().width() != r->oldSize().width()) emit ViewportWidthChanged();
  }
  return handled;
}

void QtSettingsGrid::mousePressEvent(QMouseEvent* e) {
  lastModifiers_ = e->modifiers();
  const int c = BorderAt(e->position().toPoint());
  // Neither this press nor the release that ends the drag reaches the base class, so grabbing a
  // border does not move the selection or start an edit.
  if (e->button() == Qt::LeftButton && c >= 0) {
    dragColumn_ = c;
    dragStartX_ = e->position().toPoint().x();
    dragStartWidth_ = columnWidth(c);
    return;
  }
  QTableWidget::mousePressEvent(e);
}

void QtSettingsGrid::mouseMoveEvent(QMouseEvent* e) {
  if (dragColumn_ >= 0) {
    // Measured from the press, not the last move: a column 120 wide, pressed at x 200 and now at
    // 170, becomes 90, and overshooting below 0 leaves no drift when the mouse returns.
    setColumnWidth(dragColumn_, std::max(0, dragStartWidth_ + e->position().toPoint().x() - dragStartX_));
    return;
  }
  viewport()->setCursor(BorderAt(e->position().toPoint()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  QTableWidget::mouseMoveEvent(e);
}

void QtSettingsGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (dragColumn_ >= 0) {
    dragColumn_ = -1;
    return;
  }
  QTableWidget::mouseReleaseEvent(e);
}

void QtSettingsGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  lastModifiers_ = e->modifiers();
  const int c = BorderAt(e->position().toPoint());
  if (c >= 0) {
    resizeColumnToContents(c);
    return;
  }
  const QModelIndex at = indexAt(e->position().toPoint());
  if (at.isValid() && OpensChooser && OpensChooser(at.row(), at.column())) {
    // The chooser opens from the double-click signal; the editor must not open after it.
    const EditTriggers triggers = editTriggers();
    setEditTriggers(triggers & ~DoubleClicked);
    // With the window's direct connection the chooser opens and closes inside this call, and the
    // triggers are restored afterwards.
    QTableWidget::mouseDoubleClickEvent(e);
    setEditTriggers(triggers);
    return;
  }
  QTableWidget::mouseDoubleClickEvent(e);
}

void QtSettingsGrid::StopPendingEdit() {
  // An edit call with a trigger the grid does not edit on only stops the pending one.
  if (currentIndex().isValid()) edit(currentIndex(), CurrentChanged, nullptr);
}

}  // namespace qm
