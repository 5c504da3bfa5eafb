#pragma once
// The settings window FormSettings: the three-column grid sg that shows the parameter
// table, and its hidden menu of profile, parameter, window and language commands.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "settings/ParameterTable.h"
#include "ui/CaptionTree.h"
#include "ui/CheckingPage.h"
#include "ui/DialogComponents.h"
#include "ui/QtSettingsGrid.h"

class QAction;
class QMenu;
class QMenuBar;

namespace qm {

class Program;

class TFormSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSettings(QWidget* parent = nullptr);
  ~TFormSettings() override;

  void Bind(Program* program);
  ICaptionSlot* CaptionRoot() { return captions_.get(); }

  QtSettingsGrid* sg;
  // A page in the grid's place (Ctrl+PgDown, or the grid's context menu), hidden at first.
  CheckingPage* pgChecking;
  QAction* miCheckingPage;  // in the grid's context menu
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
  // The checking page in the grid's place, or the grid back.
  void ShowCheckingPage(bool shown);
  void ApplyAddedTexts(const AddedTexts& texts);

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
  ChooserKind DialogKind(int row) const;
  // Runs the chooser of `kind` for the value cell of `row` and writes the answer back.
  void EditCell(ChooserKind kind, int row);

  Program* program_ = nullptr;
  std::unique_ptr<CaptionNode> captions_;
};

}  // namespace qm
