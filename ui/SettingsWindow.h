#pragma once
// The settings window FormSettings: the three-column grid sg that shows the parameter
// table, and its hidden menu of profile, parameter, window and language commands.
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "settings/SettingsGrid.h"
#include "ui/CaptionTree.h"
#include "ui/DialogComponents.h"

class QAction;
class QMenu;
class QMenuBar;

namespace qm {

class Program;
class TFormSettings;

// The grid: row 0 and column 0 are ordinary cells drawn as fixed ones, so the grid's
// cells line up one to one with the parameter table's rows and columns.
class SettingsGrid final : public QTableWidget, public ISettingsGrid {
  Q_OBJECT
 public:
  static constexpr int kDefaultColWidth = 25;
  static constexpr int kDefaultRowHeight = 14;

  explicit SettingsGrid(QWidget* parent);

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

class SettingsGridDelegate final : public QStyledItemDelegate {
 public:
  SettingsGridDelegate(TFormSettings& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TFormSettings& form_;
};

// The dialog kinds of parameter rows, compared exactly: "S", "O", "D", "C", "F", "F2", "K", "A".
bool IsChooserKind(const std::string& kind);

class TFormSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSettings(QWidget* parent = nullptr);
  ~TFormSettings() override;

  void Bind(Program* program) { program_ = program; }
  ICaptionSlot* CaptionRoot() { return captions_.get(); }

  SettingsGrid* sg;
  QMenuBar* mm;
  QMenu* miMenu;
  QAction* miSetCurrentProfile;
  QAction* miLoadProfile;
  QAction* miSaveProfile;
  QAction* miLoadSettingsOnly;
  QAction* miResetSettingsOnly;
  QAction* miResetProfile;
  QAction* miBreak1;
  QAction* miChangeFont;
  QAction* miAbout;
  QAction* miClose;
  QMenu* miActions;
  QMenu* miParams;
  QAction* miParamsLoad;
  QAction* miParamsSave;
  QAction* miParamsSet;
  QAction* miParamsReset;
  QMenu* miIPS;
  QAction* miIPSLoad;
  QAction* miIPSSave;
  QAction* miIPSReset;
  QMenu* miLang;
  QAction* miLangLoad;
  QAction* miLangSave;
  QAction* miLangSet;
  QAction* miLangReset;
  QMenu* miProfile;
  QAction* miProfileLoad;
  QAction* miProfileSave;
  QAction* miProfileSet;
  QAction* miProfileReset;

  // Dialog components, in the order the window owns them. Tests put a script in Choosers.
  ChooserSeam Choosers;
  TFileDialog SaveDialog1;
  TFileDialog OpenDialog1;
  TCalculatorDialog CalculatorDialog1;
  TColorDialog ColorDialog1;
  TFontDialog FontDialog1;
  TFileDialog SelectDirectoryDialog1;

  // Opens the chooser of the selected value cell's row and writes the result back.
  void EditSelectedCell();
  // Paints over a cell after the grid has drawn it.
  void sgDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool selected);
  void DrawRowNumberCell(QPainter* painter, int row, const QRect& rect);
  // The grid fills the window and the label column the rest of the grid's width.
  void FormResize();

 public slots:
  void sgClick();
  void sgDblClick();
  void ipsSavingProperties();
  void miSetCurrentProfileClick();
  void miLoadProfileClick();
  void miSaveProfileClick();
  void miLoadSettingsOnlyClick();
  void miResetSettingsOnlyClick();
  void miResetProfileClick();
  void miCloseClick();
  void miParamsLoadClick();
  void miParamsSaveClick();
  void miParamsSetClick();
  void miParamsResetClick();
  void miIPSLoadClick();
  void miIPSSaveClick();
  void miIPSResetClick();
  void miLangLoadClick();
  void miLangSaveClick();
  void miLangSetClick();
  void miLangResetClick();
  void miProfileLoadClick();
  void miProfileSaveClick();
  void miProfileSetClick();
  void miProfileResetClick();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormClose();
  void Run(const std::function<void()>& command);
  std::string DialogKind(int row) const;
  // Runs the chooser of `kind` for the value cell of `row` and writes the answer back.
  void EditCell(const std::string& kind, int row);

  Program* program_ = nullptr;
  std::unique_ptr<CaptionNode> captions_;
};

}  // namespace qm
