#include "ui/ResultsPanel.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/LinkRecord.h"
#include "ui/ResultsFilter.h"
#include "ui/ResultsModel.h"

namespace qm {

namespace {

// An entry's data: none for every row, else the status code or kNoStatus.
constexpr qlonglong kNoStatus = -1;

QVariant OutcomeKey(std::optional<std::int32_t> statusCode) {
  return statusCode ? qlonglong{*statusCode} : kNoStatus;
}

QAction* NewAction(QWidget* owner, const char* name) {
  auto* a = new QAction(owner);
  a->setObjectName(name);
  return a;
}

}  // namespace

ResultsPanel::ResultsPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("pResults");
  model_ = new ResultsModel(this);
  filter_ = new ResultsFilter(*model_, this);
  OpenLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  cbOutcomeFilter = new QComboBox(this);
  cbOutcomeFilter->setObjectName("cbOutcomeFilter");
  cbOutcomeFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbOutcomeFilter->addItem(QString());
  edFilter = new QLineEdit(this);
  edFilter->setObjectName("edFilter");
  edFilter->setClearButtonEnabled(true);

  tvResults = new QTableView(this);
  tvResults->setObjectName("tvResults");
  tvResults->setModel(filter_);
  tvResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  tvResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvResults->setWordWrap(false);
  tvResults->setAlternatingRowColors(true);
  tvResults->setContextMenuPolicy(Qt::CustomContextMenu);
  // Rows of one height and no row header: a million rows cost the view nothing per row.
  tvResults->verticalHeader()->hide();
  tvResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tvResults->verticalHeader()->setDefaultSectionSize(tvResults->fontMetrics().height() + 6);
  QHeaderView* header = tvResults->horizontalHeader();
  header->setStretchLastSection(true);
  header->setSectionsMovable(true);
  header->resizeSection(ResultsModel::ColumnUrl, 300);
  header->resizeSection(ResultsModel::ColumnOutcome, 64);
  header->resizeSection(ResultsModel::ColumnReason, 200);
  header->resizeSection(ResultsModel::ColumnTime, 70);
  // Record order until a header is clicked.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  tvResults->setSortingEnabled(true);

  pmResults = new QMenu(this);
  pmResults->setObjectName("pmResults");
  miCopyUrls = NewAction(this, "miCopyUrls");
  miCopyUrls->setShortcut(QKeySequence::Copy);
  miCopyUrls->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  miCopyRows = NewAction(this, "miCopyRows");
  miCopyRows->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  miCopyRows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  miOpenUrl = NewAction(this, "miOpenUrl");
  miOpenResultFile = NewAction(this, "miOpenResultFile");
  for (QAction* a : {miCopyUrls, miCopyRows, miOpenUrl, miOpenResultFile}) pmResults->addAction(a);
  pmResults->insertSeparator(miOpenUrl);
  tvResults->addAction(miCopyUrls);
  tvResults->addAction(miCopyRows);
  connect(miCopyUrls, &QAction::triggered, this, &ResultsPanel::CopySelectedUrls);
  connect(miCopyRows, &QAction::triggered, this, &ResultsPanel::CopySelectedRows);
  connect(miOpenUrl, &QAction::triggered, this, &ResultsPanel::OpenCurrentUrl);
  connect(miOpenResultFile, &QAction::triggered, this, &ResultsPanel::OpenCurrentResultFile);
  connect(tvResults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool any = tvResults->currentIndex().isValid();
    for (QAction* a : pmResults->actions()) a->setEnabled(any);
    pmResults->popup(tvResults->viewport()->mapToGlobal(at));
  });
  connect(tvResults, &QAbstractItemView::activated, this, &ResultsPanel::OpenCurrentUrl);
  connect(cbOutcomeFilter, &QComboBox::currentIndexChanged, this, &ResultsPanel::OutcomeChosen);
  connect(edFilter, &QLineEdit::textChanged, filter_, &ResultsFilter::SetText);
  connect(model_, &ResultsModel::RowsShown, this, &ResultsPanel::ShowCounts);

  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(2, 2, 2, 2);
  filters->addWidget(cbOutcomeFilter);
  filters->addWidget(edFilter, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(filters);
  layout->addWidget(tvResults, 1);
  ApplyTexts(EnglishAddedTexts());
}

void ResultsPanel::Add(const LinkRecord& record, const std::string& resultFile) {
  model_->Add(record, resultFile);
}

void ResultsPanel::Flush() {
  model_->Flush();
}

void ResultsPanel::ApplyTexts(const AddedTexts& texts) {
  texts_ = &texts;
  model_->SetTexts(texts);
  edFilter->setPlaceholderText(QString::fromUtf8(texts.FilterHint));
  miCopyUrls->setText(QString::fromUtf8(texts.CopyUrls));
  miCopyRows->setText(QString::fromUtf8(texts.CopyRows));
  miOpenUrl->setText(QString::fromUtf8(texts.OpenUrl));
  miOpenResultFile->setText(QString::fromUtf8(texts.OpenResultFile));
  ShowCounts();
}

void ResultsPanel::ShowCounts() {
  // Statuses only come, never go, and come in their sorted place: entry k + 1 is count k.
  const std::vector<OutcomeCount>& counts = model_->Counts();
  std::uint64_t all = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const OutcomeCount& c = counts[k];
    all += c.Count;
    const int entry = static_cast<int>(k) + 1;
    const QString text = QString::fromStdString(c.Status() + " (" + std::to_string(c.Count) + ")");
    if (entry < cbOutcomeFilter->count() && cbOutcomeFilter->itemData(entry) == OutcomeKey(c.StatusCode))
      cbOutcomeFilter->setItemText(entry, text);
    else
      cbOutcomeFilter->insertItem(entry, text, OutcomeKey(c.StatusCode));
  }
  cbOutcomeFilter->setItemText(0, QString::fromStdString(FillIn(texts_->AllOutcomes, std::to_string(all))));
}

void ResultsPanel::OutcomeChosen() {
  const QVariant key = cbOutcomeFilter->currentData();
  if (!key.isValid()) {
    filter_->SetOutcome(std::nullopt);
    return;
  }
  const qlonglong code = key.toLongLong();
  filter_->SetOutcome(
      ResultsFilter::Outcome{code == kNoStatus ? std::nullopt : std::optional<std::int32_t>(code)});
}

std::vector<std::size_t> ResultsPanel::SelectedRows() const {
  std::vector<std::pair<int, std::size_t>> shown;  // shown row, model row
  for (const QModelIndex& index : tvResults->selectionModel()->selectedRows())
    shown.emplace_back(index.row(), static_cast<std::size_t>(filter_->mapToSource(index).row()));
  std::sort(shown.begin(), shown.end());
  std::vector<std::size_t> rows;
  for (const auto& [at, row] : shown) rows.push_back(row);
  return rows;
}

void ResultsPanel::CopySelectedUrls() {
  QStringList urls;
  for (std::size_t row : SelectedRows()) urls << model_->CellText(row, ResultsModel::ColumnUrl);
  if (!urls.isEmpty()) QGuiApplication::clipboard()->setText(urls.join('\n') + '\n');
}

void ResultsPanel::CopySelectedRows() {
  QStringList lines;
  for (std::size_t row : SelectedRows()) {
    QStringList cells;
    for (int column = 0; column < ResultsModel::kColumnCount; ++column)
      cells << model_->CellText(row, column);
    lines << cells.join('\t');
  }
  if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join('\n') + '\n');
}

bool ResultsPanel::CurrentRow(std::size_t& row) const {
  const QModelIndex index = filter_->mapToSource(tvResults->currentIndex());
  if (!index.isValid()) return false;
  row = static_cast<std::size_t>(index.row());
  return true;
}

void ResultsPanel::OpenCurrentUrl() {
  std::size_t row = 0;
  if (!CurrentRow(row)) return;
  const QString url = model_->CellText(row, ResultsModel::ColumnUrl);
  Open(QUrl(url), url);
}

void ResultsPanel::OpenCurrentResultFile() {
  std::size_t row = 0;
  if (!CurrentRow(row)) return;
  const QString file = QFileInfo(QString::fromStdString(model_->Store().ResultFile(row))).absoluteFilePath();
  Open(QUrl::fromLocalFile(file), file);
}

void ResultsPanel::Open(const QUrl& url, const QString& shown) {
  if (OpenLink && OpenLink(url)) return;
  if (ReportError) ReportError(FillIn(texts_->CannotOpen, shown.toStdString()));
}

}  // namespace qm
