#pragma once
// The settings grid sg over a Qt table widget. Row 0 and column 0 are ordinary cells
// drawn as fixed ones, so the grid's cells line up one to one with the parameter table's
// rows and columns. The window paints the row-number cells and the colour samples.
#include <QTableWidget>
#include <functional>
#include <string>

#include "settings/SettingsGrid.h"

class QPainter;

namespace qm {

class QtSettingsGrid final : public QTableWidget, public ISettingsGrid {
  Q_OBJECT
 public:
  explicit QtSettingsGrid(QWidget* parent);

  int RowCount() const override { return rowCount(); }
  void SetRowCount(int rows) override;
  std::string Cell(int col, int row) const override;
  void SetCell(int col, int row, const std::string& text) override;
  int RowHeight(int row) const override;
  void SetRowHeight(int row, int height) override;
  int DefaultRowHeight() const override { return kDefaultRowHeight; }
  int GridLineWidth() const override { return 1; }
  int ColWidth(int col) const override;
  void SetColWidth(int col, int width) override;
  int ClientWidth() const override;
  void CommitEdit() override;

  // Keyboard modifiers of the last mouse press on the grid.
  Qt::KeyboardModifiers LastClickModifiers() const { return lastModifiers_; }

  // Cells whose double click opens a chooser instead of the in-place editor.
  std::function<bool(int row, int col)> OpensChooser;
  // Paints a cell of column 0 in place of the grid's own drawing.
  std::function<void(QPainter* painter, int row, const QRect& rect)> DrawRowNumberCell;
  // Paints over a cell below row 0 and right of column 0 after the grid has drawn it.
  std::function<void(QPainter* painter, int col, int row, const QRect& rect, bool selected)> DrawCell;

  // Drops an in-place edit that an earlier click on the selected cell has scheduled, so it
  // cannot open under a chooser and later write the old text back.
  void StopPendingEdit();

 signals:
  // The width inside the grid changed, e.g. when the vertical scroll bar came or went.
  void ViewportWidthChanged();

 protected:
  bool viewportEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  // Column borders in row 0 can be dragged, and a double click on one fits the column.
  int BorderAt(const QPoint& p) const;
  int dragColumn_ = -1;
  int dragStartX_ = 0, dragStartWidth_ = 0;
  Qt::KeyboardModifiers lastModifiers_;
};

}  // namespace qm
