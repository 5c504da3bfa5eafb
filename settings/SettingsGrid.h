#pragma once
// The three-column grid of the settings window: it shows a copy of the Settings value
// that settings/ParameterTable keeps, and the user edits the values there. The window
// implements it over its table widget, tests over MemoryGrid; a program without windows
// has none.
#include <array>
#include <string>
#include <vector>

namespace qm {

class ISettingsGrid {
 public:
  // The settings window's design values: new columns and rows take these sizes.
  static constexpr int kDefaultColWidth = 25;
  static constexpr int kDefaultRowHeight = 14;

  virtual ~ISettingsGrid() = default;

  virtual int RowCount() const = 0;
  // Rows are added or removed at the end; added rows are empty with the default height.
  virtual void SetRowCount(int rows) = 0;

  // Columns: 0 row number, 1 value, 2 label.
  virtual std::string Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, const std::string& text) = 0;

  virtual int RowHeight(int row) const = 0;
  virtual void SetRowHeight(int row, int height) = 0;
  virtual int DefaultRowHeight() const = 0;
  virtual int GridLineWidth() const = 0;

  virtual int ColWidth(int col) const = 0;
  virtual void SetColWidth(int col, int width) = 0;
  virtual int ClientWidth() const = 0;

  // Ends an edit in progress in a cell, keeping what was typed.
  virtual void CommitEdit() {}
};

// Plain in-memory grid with the settings window's design values.
class MemoryGrid final : public ISettingsGrid {
 public:
  explicit MemoryGrid(int clientWidth = 500) : clientWidth_(clientWidth) {}

  int RowCount() const override { return static_cast<int>(rows_.size()); }
  void SetRowCount(int rows) override {
    rows_.resize(rows < 0 ? 0 : static_cast<size_t>(rows), Row{{}, kDefaultRowHeight});
  }
  std::string Cell(int col, int row) const override { return rows_.at(row).Cells.at(col); }
  void SetCell(int col, int row, const std::string& text) override { rows_.at(row).Cells.at(col) = text; }
  int RowHeight(int row) const override { return rows_.at(row).Height; }
  void SetRowHeight(int row, int height) override { rows_.at(row).Height = height; }
  int DefaultRowHeight() const override { return kDefaultRowHeight; }
  int GridLineWidth() const override { return 1; }
  int ColWidth(int col) const override { return widths_.at(col); }
  void SetColWidth(int col, int width) override { widths_.at(col) = width; }
  int ClientWidth() const override { return clientWidth_; }
  void SetClientWidth(int width) { clientWidth_ = width; }

 private:
  struct Row {
    std::array<std::string, 3> Cells;
    int Height;
  };
  std::vector<Row> rows_;
  std::array<int, 3> widths_ = {kDefaultColWidth, kDefaultColWidth, kDefaultColWidth};
  int clientWidth_;
};

}  // namespace qm
