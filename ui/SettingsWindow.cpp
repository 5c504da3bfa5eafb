#include "ui/SettingsWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "common/TextUtil.h"
#include "ui/ColorText.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"

namespace qm {

// ---- grid ----

SettingsGrid::SettingsGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName("sg");
  setColumnCount(3);
  horizontalHeader()->hide();
  verticalHeader()->hide();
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
}

void SettingsGrid::SetRowCount(int rows) {
  const int old = rowCount();
  setRowCount(std::max(rows, 0));
  for (int r = old; r < rowCount(); ++r) {
    setRowHidden(r, false);
    setRowHeight(r, kDefaultRowHeight);
  }
}

std::string SettingsGrid::Cell(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text().toStdString() : std::string();
}

void SettingsGrid::SetCell(int col, int row, const std::string& text) {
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

int SettingsGrid::RowHeight(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return isRowHidden(row) ? 0 : rowHeight(row);
}

void SettingsGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rowCount()) return;
  if (height <= 0) {
    setRowHidden(row, true);
  } else {
    setRowHidden(row, false);
    setRowHeight(row, height);
  }
}

int SettingsGrid::ColWidth(int col) const { return col < 0 || col >= columnCount() ? 0 : columnWidth(col); }

void SettingsGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= columnCount()) return;
  setColumnWidth(col, std::max(width, 0));
}

int SettingsGrid::ClientWidth() const {
  // The grid fills its window; the window's size is current even while it is hidden,
  // when the grid's own geometry has not been laid out yet.
  const QWidget* host = parentWidget() ? parentWidget() : this;
  int w = host->width() - 2 * frameWidth();
  if (verticalScrollBar()->isVisible()) w -= verticalScrollBar()->width();
  return std::max(w, 0);
}

void SettingsGrid::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  // The open editor of a cell is the index widget of the current cell.
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

int SettingsGrid::BorderAt(const QPoint& p) const {
  if (rowCount() == 0 || isRowHidden(0) || rowAt(p.y()) != 0) return -1;
  for (int c = 0; c < columnCount(); ++c) {
    const int edge = columnViewportPosition(c) + columnWidth(c);
    if (std::abs(p.x() - edge) <= 3) return c;
  }
  return -1;
}

bool SettingsGrid::viewportEvent(QEvent* e) {
  const bool handled = QTableWidget::viewportEvent(e);
  if (e->type() == QEvent::Resize) {
    const auto* r = static_cast<QResizeEvent*>(e);
    if (r->size().width() != r->oldSize().width()) emit ViewportWidthChanged();
  }
  return handled;
}

void SettingsGrid::mousePressEvent(QMouseEvent* e) {
  lastModifiers_ = e->modifiers();
  const int c = BorderAt(e->position().toPoint());
  if (e->button() == Qt::LeftButton && c >= 0) {
    dragColumn_ = c;
    dragStartX_ = e->position().toPoint().x();
    dragStartWidth_ = columnWidth(c);
    return;
  }
  QTableWidget::mousePressEvent(e);
}

void SettingsGrid::mouseMoveEvent(QMouseEvent* e) {
  if (dragColumn_ >= 0) {
    setColumnWidth(dragColumn_, std::max(0, dragStartWidth_ + e->position().toPoint().x() - dragStartX_));
    return;
  }
  viewport()->setCursor(BorderAt(e->position().toPoint()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
  QTableWidget::mouseMoveEvent(e);
}

void SettingsGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (dragColumn_ >= 0) {
    dragColumn_ = -1;
    return;
  }
  QTableWidget::mouseReleaseEvent(e);
}

void SettingsGrid::mouseDoubleClickEvent(QMouseEvent* e) {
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
    QTableWidget::mouseDoubleClickEvent(e);
    setEditTriggers(triggers);
    return;
  }
  QTableWidget::mouseDoubleClickEvent(e);
}

void SettingsGrid::StopPendingEdit() {
  // An edit call with a trigger the grid does not edit on only stops the pending one.
  if (currentIndex().isValid()) edit(currentIndex(), CurrentChanged, nullptr);
}

void SettingsGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const int row = index.row(), col = index.column();
  if (col == 0) {
    form_.DrawRowNumberCell(painter, row, option.rect);
    return;
  }
  if (row == 0) {
    // The fixed header row.
    painter->fillRect(option.rect, option.palette.color(QPalette::Button));
    painter->setPen(option.palette.color(QPalette::ButtonText));
    painter->drawText(option.rect.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data().toString());
    return;
  }
  QStyledItemDelegate::paint(painter, option, index);
  form_.sgDrawCell(painter, col, row, option.rect, option.state & QStyle::State_Selected);
}

// ---- window ----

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

  sg = new SettingsGrid(this);
  sg->setFont(f);
  sg->setItemDelegate(new SettingsGridDelegate(*this, sg));
  sg->setGeometry(rect());
  connect(sg, &QTableWidget::cellClicked, this, &TFormSettings::sgClick);
  connect(sg, &QTableWidget::cellDoubleClicked, this, &TFormSettings::sgDblClick);
  sg->OpensChooser = [this](int row, int col) {
    return col == 1 && row > 0 && IsChooserKind(DialogKind(row));
  };
  // The label column keeps taking the rest of the width when a column left of it changes.
  connect(sg->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (column < 2 && program_) program_->Table.FitLabelColumn();
  });
  // Fits made while rows were added or removed counted the scroll bar as it was then.
  connect(sg, &SettingsGrid::ViewportWidthChanged, this, [this] {
    if (program_) program_->Table.FitLabelColumn();
  });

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

void TFormSettings::Run(const std::function<void()>& command) {
  if (program_) program_->RunCommand(command);
}

void TFormSettings::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TFormSettings::FormResize() {
  sg->setGeometry(rect());
  if (program_) program_->Table.FitLabelColumn();
}

void TFormSettings::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();  // hidden, not destroyed
}

void TFormSettings::FormClose() {
  if (program_) program_->fMain.SetSettingsFormChecked(false);
}

void TFormSettings::sgClick() {
  if ((sg->LastClickModifiers() | QApplication::keyboardModifiers()) & Qt::AltModifier) EditSelectedCell();
}

void TFormSettings::sgDblClick() { EditSelectedCell(); }

void TFormSettings::DrawRowNumberCell(QPainter* painter, int row, const QRect& rect) {
  QColor fill = sg->palette().color(QPalette::Base);
  if (program_) {
    const Lines& colors = program_->Table.mDefaultColors;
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
  if (!IsColorText(value)) return;
  // Sample from 10 px left of the right edge to 1 px left of it, top to 1 px above bottom.
  const int right = rect.x() + rect.width();
  painter->fillRect(QRect(right - 10, rect.y(), 9, rect.height() - 1), HexTextToColor(value));
}

void TFormSettings::ipsSavingProperties() {
  if (program_) program_->Profile.ipsSavingProperties();
}

void TFormSettings::miSetCurrentProfileClick() { Run([this] { program_->Profile.SetCurrentProfile(); }); }
void TFormSettings::miLoadProfileClick() { Run([this] { program_->Profile.LoadProfileDialog(true); }); }
void TFormSettings::miSaveProfileClick() { Run([this] { program_->Profile.SaveProfileDialog(); }); }
void TFormSettings::miLoadSettingsOnlyClick() { Run([this] { program_->Profile.LoadProfileDialog(false); }); }
void TFormSettings::miResetSettingsOnlyClick() { Run([this] { program_->Profile.ResetSettingsOnly(); }); }
void TFormSettings::miResetProfileClick() { Run([this] { program_->Profile.ResetProfile(); }); }

void TFormSettings::miCloseClick() {
  FormClose();
  hide();
}

void TFormSettings::miParamsLoadClick() { Run([this] { program_->Profile.LoadProfileDialog(false); }); }
void TFormSettings::miParamsSaveClick() { Run([this] { program_->Profile.ParamsSave(); }); }
void TFormSettings::miParamsSetClick() { Run([this] { program_->Profile.SetCurrentProfile(); }); }
void TFormSettings::miParamsResetClick() { Run([this] { program_->Profile.ResetSettingsOnly(); }); }
void TFormSettings::miIPSLoadClick() { Run([this] { program_->Profile.IPSLoad(); }); }
void TFormSettings::miIPSSaveClick() { Run([this] { program_->Profile.IPSSave(); }); }
void TFormSettings::miIPSResetClick() { Run([this] { program_->Profile.IPSReset(); }); }

void TFormSettings::miLangLoadClick() {
  Run([this] {
    if (auto file = program_->Dialogs.OpenFile()) program_->Lang.LoadLanguageFile(*file);
  });
}

void TFormSettings::miLangSaveClick() {
  Run([this] {
    if (auto file = program_->Dialogs.SaveFile()) program_->Lang.SaveLanguageFile(*file);
  });
}

void TFormSettings::miLangSetClick() { Run([this] { program_->Lang.SetLanguage(program_->Table.ParamAsString(1)); }); }
void TFormSettings::miLangResetClick() { Run([this] { program_->Lang.SetLanguage("Eng"); }); }
void TFormSettings::miProfileLoadClick() { Run([this] { program_->Profile.LoadProfileDialog(true); }); }
void TFormSettings::miProfileSaveClick() { Run([this] { program_->Profile.SaveProfileDialog(); }); }
void TFormSettings::miProfileSetClick() { Run([this] { program_->Profile.SetCurrentProfile(); }); }
void TFormSettings::miProfileResetClick() { Run([this] { program_->Profile.ResetProfile(); }); }

}  // namespace qm
