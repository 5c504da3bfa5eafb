#include "ui/ResultsModel.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsModel::Flush() {
  const std::size_t size = store_.Size();
  // A view counts rows in int.
  const std::size_t last = std::min<std::size_t>(size, std::numeric_limits<int>::max());
  if (last <= shown_) return;
  beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(last - 1));
  for (std::size_t row = shown_; row < last; ++row) counts_.Add(store_.StatusCode(row), {});
  shown_ = last;
  endInsertRows();
  emit RowsShown();
}

void ResultsModel::SetTexts(const AddedTexts& texts) {
  texts_ = &texts;
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString ResultsModel::CellText(std::size_t row, int column) const {
  switch (column) {
    case ColumnUrl:
      return QString::fromStdString(store_.Url(row));
    case ColumnOutcome:
      return QString::fromStdString(StatusName(store_.StatusCode(row)));
    case ColumnReason:
      return FromView(store_.Reason(row));
    case ColumnTime:
      return QString::number(store_.ElapsedMs(row));
    case ColumnTarget:
      return FromView(store_.Location(row));
    default:
      return {};
  }
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= shown_) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return CellText(row, index.column());
    case Qt::ToolTipRole:
      if (index.column() == ColumnUrl || index.column() == ColumnTarget || index.column() == ColumnReason)
        return CellText(row, index.column());
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == ColumnTime) return int{Qt::AlignRight | Qt::AlignVCenter};
      return {};
    default:
      return {};
  }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case ColumnUrl:
      return QString::fromUtf8(texts_->ColumnUrl);
    case ColumnOutcome:
      return QString::fromUtf8(texts_->ColumnOutcome);
    case ColumnReason:
      return QString::fromUtf8(texts_->ColumnReason);
    case ColumnTime:
      return QString::fromUtf8(texts_->ColumnTime);
    case ColumnTarget:
      return QString::fromUtf8(texts_->ColumnTarget);
    default:
      return {};
  }
}

}  // namespace qm
