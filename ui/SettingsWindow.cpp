#include "ui/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>

#include "common/TextUtil.h"
#include "ui/ColorText.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"

namespace qm {

TFormSettings::TFormSettings(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      SaveDialog1("SaveDialog1", TFileDialog::Kind::Save, this, Choosers),
      OpenDialog1("OpenDialog1", TFileDialog::Kind::Open, this, Choosers),
      CalculatorDialog1("CalculatorDialog1", this, Choosers),
      ColorDialog1("ColorDialog1", this, Choosers),
      FontDialog1("FontDialog1", this, Choosers),
      SelectDirectoryDialog1("SelectDirectoryDialog1", TFileDialog::Kind::SelectDirectory, this, Choosers) {
  setObjectName("FormSettings");
  setWindowTitle("Settings");
  QFont f("Tahoma");
  f.setPixelSize(11);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  move(10, 250);
  resize(500, 160);

  sg = new QtSettingsGrid(this);
  sg->setFont(f);
  sg->DrawRowNumberCell = [this](QPainter* painter, int row, const QRect& rect) {
    DrawRowNumberCell(painter, row, rect);
  };
  sg->DrawCell = [this](QPainter* painter, int col, int row, const QRect& rect, bool selected) {
    sgDrawCell(painter, col, row, rect, selected);
  };
  sg->setGeometry(rect());
  connect(sg, &QTableWidget::cellClicked, this, &TFormSettings::sgClick);
  connect(sg, &QTableWidget::cellDoubleClicked, this, &TFormSettings::sgDblClick);
  sg->OpensChooser = [this](int row, int col) {
    return col == 1 && row > 0 && DialogKind(row) != ChooserKind::None;
  };
  // The label column keeps taking the rest of the width when a column left of it changes.
  connect(sg->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (column < 2 && program_) program_->Table.FitLabelColumn();
  });
  // Fits made while rows were added or removed counted the scroll bar as it was then.
  connect(sg, &QtSettingsGrid::ViewportWidthChanged, this, [this] {
    if (program_) program_->Table.FitLabelColumn();
  });

  pgChecking = new CheckingPage(this);
  pgChecking->setGeometry(rect());
  pgChecking->hide();
  connect(pgChecking->bParameters, &QPushButton::clicked, this, [this] { ShowCheckingPage(false); });
  miCheckingPage = new QAction(this);
  miCheckingPage->setObjectName("miCheckingPage");
  connect(miCheckingPage, &QAction::triggered, this, [this] { ShowCheckingPage(true); });
  sg->setContextMenuPolicy(Qt::ActionsContextMenu);
  sg->addAction(miCheckingPage);
  // As a tab widget turns its pages.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this), &QShortcut::activated, this,
          [this] { ShowCheckingPage(true); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this), &QShortcut::activated, this,
          [this] { ShowCheckingPage(false); });
  ApplyAddedTexts(EnglishAddedTexts());

  // Ownership order of the window's components: the order its captions are walked in.
  captions_ = WindowCaptionNode("FormSettings", this);
  for (const char* store : {"mDefaultDialogs", "mDefaultColors", "mDefaultIPS", "mDefaultEnglishLocalization",
                            "mDefaultFrenchLocalization", "mDefaultRussianLocalization", "mDefaultLabels",
                            "mCurrentValues", "mDefaultValues", "mCurrentLocalization", "mTemporaryMemo"})
    captions_->AddPlain(store);
  captions_->AddPlain("sg");

  // The menu exists for its commands; both top-level items stay hidden, so no bar shows.
  mm = new QMenuBar(this);
  mm->setObjectName("mm");
  mm->hide();
  captions_->AddPlain("mm").AddStored("mm.Items");
  using W = TFormSettings;
  MenuBuilder<W> menu(this, *captions_);
  miMenu = menu.SubMenu(mm, "miMenu", "Menu");
  miSetCurrentProfile = menu.Item(miMenu, "miSetCurrentProfile", "Set Current", &W::miSetCurrentProfileClick);
  miLoadProfile = menu.Item(miMenu, "miLoadProfile", "Load Profile", &W::miLoadProfileClick);
  miSaveProfile = menu.Item(miMenu, "miSaveProfile", "Save Profile", &W::miSaveProfileClick);
  miLoadSettingsOnly =
      menu.Item(miMenu, "miLoadSettingsOnly", "Load Settings Only", &W::miLoadSettingsOnlyClick);
  miResetSettingsOnly =
      menu.Item(miMenu, "miResetSettingsOnly", "Reset Settings Only", &W::miResetSettingsOnlyClick);
  miResetProfile = menu.Item(miMenu, "miResetProfile", "Reset Profile", &W::miResetProfileClick);
  miBreak1 = menu.Item(miMenu, "miBreak1", "-");
  miChangeFont = menu.Item(miMenu, "miChangeFont", "Change Font");
  miAbout = menu.Item(miMenu, "miAbout", "About");
  miClose = menu.Item(miMenu, "miClose", "Close", &W::miCloseClick);
  miActions = menu.SubMenu(mm, "miActions", "Actions");
  miParams = menu.SubMenu(miActions, "miParams", "PARAMS");
  miParamsLoad = menu.Item(miParams, "miParamsLoad", "Load", &W::miParamsLoadClick);
  miParamsSave = menu.Item(miParams, "miParamsSave", "Save", &W::miParamsSaveClick);
  miParamsSet = menu.Item(miParams, "miParamsSet", "Set", &W::miParamsSetClick);
  miParamsReset = menu.Item(miParams, "miParamsReset", "Reset", &W::miParamsResetClick);
  miIPS = menu.SubMenu(miActions, "miIPS", "WINDOWS");
  miIPSLoad = menu.Item(miIPS, "miIPSLoad", "Load", &W::miIPSLoadClick);
  miIPSSave = menu.Item(miIPS, "miIPSSave", "Save", &W::miIPSSaveClick);
  miIPSReset = menu.Item(miIPS, "miIPSReset", "Reset", &W::miIPSResetClick);
  miLang = menu.SubMenu(miActions, "miLang", "LANGUAGE");
  miLangLoad = menu.Item(miLang, "miLangLoad", "Load", &W::miLangLoadClick);
  miLangSave = menu.Item(miLang, "miLangSave", "Save", &W::miLangSaveClick);
  miLangSet = menu.Item(miLang, "miLangSet", "Set", &W::miLangSetClick);
  miLangReset = menu.Item(miLang, "miLangReset", "Reset", &W::miLangResetClick);
  miProfile = menu.SubMenu(miActions, "miProfile", "PROFILE");
  miProfileLoad = menu.Item(miProfile, "miProfileLoad", "Load", &W::miProfileLoadClick);
  miProfileSave = menu.Item(miProfile, "miProfileSave", "Save", &W::miProfileSaveClick);
  miProfileSet = menu.Item(miProfile, "miProfileSet", "Set", &W::miProfileSetClick);
  miProfileReset = menu.Item(miProfile, "miProfileReset", "Reset", &W::miProfileResetClick);
  miMenu->menuAction()->setVisible(false);
  miActions->menuAction()->setVisible(false);

  for (const char* dialog : {"SaveDialog1", "OpenDialog1", "CalculatorDialog1", "ColorDialog1", "FontDialog1",
                             "SelectDirectoryDialog1"})
    captions_->AddPlain(dialog);
  captions_->AddPlain("ips");
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::Bind(Program* program) {
  program_ = program;
  pgChecking->Bind(program ? &program->Table.Checking() : nullptr);
}

void TFormSettings::ShowCheckingPage(bool shown) {
  if (shown) pgChecking->ShowValues();
  pgChecking->setVisible(shown);
  sg->setVisible(!shown);
  (shown ? static_cast<QWidget*>(pgChecking->cbPolite) : sg)->setFocus();
}

void TFormSettings::ApplyAddedTexts(const AddedTexts& texts) {
  pgChecking->ApplyTexts(texts);
  miCheckingPage->setText(QString::fromUtf8(texts.CheckingPage));
}

// Exceptions must not escape into Qt's event loop, so commands go through Program::RunCommand,
// which catches std::exception, reports it and returns false. The result is dropped here, and
// without a program the command is not run.
void TFormSettings::Run(const std::function<void()>& command) {
  if (program_) program_->RunCommand(command);
}

void TFormSettings::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TFormSettings::FormResize() {
  sg->setGeometry(rect());
  pgChecking->setGeometry(rect());
  if (program_) program_->Table.FitLabelColumn();
}

void TFormSettings::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();  // hidden, not destroyed
}

// Clears the settings mark in the main window. Both the close event and miClose come through here.
void TFormSettings::FormClose() {
  if (program_) program_->fMain.SetSettingsFormChecked(false);
}

void TFormSettings::sgClick() {
  // cellClicked comes when the button is released, and Alt may be let go before that; the
  // modifiers kept from the press are joined with the current ones, so Alt at either moment opens
  // the chooser.
  if ((sg->LastClickModifiers() | QApplication::keyboardModifiers()) & Qt::AltModifier) EditSelectedCell();
}

void TFormSettings::sgDblClick() {
  EditSelectedCell();
}

void TFormSettings::DrawRowNumberCell(QPainter* painter, int row, const QRect& rect) {
  QColor fill = sg->palette().color(QPalette::Base);
  if (program_) {
    const Lines& colors = program_->Table.mDefaultColors;
    // A row beyond the colour list, or with text that is no colour, keeps the grid's base colour.
    // Row 0 comes here too, since the delegate hands over the whole of column 0.
    if (row >= 0 && static_cast<size_t>(row) < colors.size() && IsColorText(colors[static_cast<size_t>(row)]))
      fill = HexTextToColor(TrimBlanks(colors[static_cast<size_t>(row)]));
  }
  painter->fillRect(rect, fill);
  painter->setPen(sg->palette().color(QPalette::Text));
  painter->drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QString::fromStdString(sg->Cell(0, row)));
}

void TFormSettings::sgDrawCell(QPainter* painter, int col, int row, const QRect& rect, bool /*selected*/) {
  if (col != 1 || row < 1) return;
  const std::string value = TrimBlanks(sg->Cell(1, row));
  // The sample depends on the text alone, not on the row's dialog kind, so it follows a colour
  // typed in by hand.
  if (!IsColorText(value)) return;
  // Sample from 10 px left of the right edge to 1 px left of it, top to 1 px above bottom.
  const int right = rect.x() + rect.width();
  // For a cell at x 100, y 40, 200 wide and 20 high, right is 300: the sample covers x 290 to 298
  // and y 40 to 58. QRect::right() would give 299, one pixel less.
  painter->fillRect(QRect(right - 10, rect.y(), 9, rect.height() - 1), HexTextToColor(value));
}

void TFormSettings::ipsSavingProperties() {
  if (program_) program_->Commands.ipsSavingProperties();
}

// One line per menu command, so the handlers read like the menu table.
// clang-format off
void TFormSettings::miSetCurrentProfileClick() { Run([this] { program_->Commands.SetCurrentProfile(); }); }
void TFormSettings::miLoadProfileClick() { Run([this] { program_->Commands.LoadProfileDialog(true); }); }
void TFormSettings::miSaveProfileClick() { Run([this] { program_->Commands.SaveProfileDialog(); }); }
void TFormSettings::miLoadSettingsOnlyClick() { Run([this] { program_->Commands.LoadProfileDialog(false); }); }
void TFormSettings::miResetSettingsOnlyClick() { Run([this] { program_->Commands.ResetSettingsOnly(); }); }
void TFormSettings::miResetProfileClick() { Run([this] { program_->Commands.ResetProfile(); }); }

void TFormSettings::miCloseClick() {
  // hide() sends no close event, so closeEvent would not clear the mark.
  FormClose();
  hide();
}

void TFormSettings::miParamsLoadClick() { Run([this] { program_->Commands.LoadProfileDialog(false); }); }
void TFormSettings::miParamsSaveClick() { Run([this] { program_->Commands.ParamsSave(); }); }
void TFormSettings::miParamsSetClick() { Run([this] { program_->Commands.SetCurrentProfile(); }); }
void TFormSettings::miParamsResetClick() { Run([this] { program_->Commands.ResetSettingsOnly(); }); }
void TFormSettings::miIPSLoadClick() { Run([this] { program_->Commands.IPSLoad(); }); }
void TFormSettings::miIPSSaveClick() { Run([this] { program_->Commands.IPSSave(); }); }
void TFormSettings::miIPSResetClick() { Run([this] { program_->Commands.IPSReset(); }); }

void TFormSettings::miLangLoadClick() {
  Run([this] { program_->Commands.LoadLanguageFileDialog(); });
}

void TFormSettings::miLangSaveClick() {
  Run([this] { program_->Commands.SaveLanguageFileDialog(); });
}

void TFormSettings::miLangSetClick() {
  Run([this] { program_->Commands.SetLanguage(program_->Table.ParamAsString(ParameterRow::Language)); });
}
void TFormSettings::miLangResetClick() { Run([this] { program_->Commands.SetLanguage("Eng"); }); }
void TFormSettings::miProfileLoadClick() { Run([this] { program_->Commands.LoadProfileDialog(true); }); }
void TFormSettings::miProfileSaveClick() { Run([this] { program_->Commands.SaveProfileDialog(); }); }
void TFormSettings::miProfileSetClick() { Run([this] { program_->Commands.SetCurrentProfile(); }); }
void TFormSettings::miProfileResetClick() { Run([this] { program_->Commands.ResetProfile(); }); }
// clang-format on

}  // namespace qm
