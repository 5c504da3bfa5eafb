#include "ui/ResultsFilter.h"

#include <algorithm>
#include <string_view>

#include "engine/RunEnd.h"
#include "ui/ResultsModel.h"

namespace qm {

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes compared with ASCII letters lowered: the list's URLs are lowered already, and a
// reason's other letters are rare enough to be matched exactly.
bool Holds(std::string_view text, const std::string& lowered) {
  return std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                     [](char a, char b) { return LowerAscii(a) == b; }) != text.end();
}

template <class T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

ResultsFilter::ResultsFilter(ResultsModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model) {
  setSourceModel(&model);
  setDynamicSortFilter(true);
}

void ResultsFilter::SetOutcome(std::optional<Outcome> outcome) {
  if (outcome == outcome_) return;
  outcome_ = outcome;
  invalidateRowsFilter();
}

void ResultsFilter::SetText(const QString& text) {
  std::string lowered = text.toStdString();
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
  if (lowered == text_) return;
  text_ = std::move(lowered);
  invalidateRowsFilter();
}

bool ResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
  const ResultStore& store = model_.Store();
  const auto row = static_cast<std::size_t>(sourceRow);
  if (outcome_ && store.StatusCode(row) != outcome_->StatusCode) return false;
  if (text_.empty()) return true;
  return Holds(store.Url(row), text_) || Holds(store.Reason(row), text_) || Holds(store.Location(row), text_);
}

bool ResultsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const ResultStore& store = model_.Store();
  const auto a = static_cast<std::size_t>(left.row());
  const auto b = static_cast<std::size_t>(right.row());
  int order = 0;
  switch (left.column()) {
    case ResultsModel::ColumnUrl:
      order = Compare(store.Url(a), store.Url(b));
      break;
    case ResultsModel::ColumnOutcome: {
      const auto x = store.StatusCode(a), y = store.StatusCode(b);
      order = OutcomeBefore(x, y) ? -1 : (OutcomeBefore(y, x) ? 1 : 0);
      if (order == 0) order = Compare(store.Reason(a), store.Reason(b));
      break;
    }
    case ResultsModel::ColumnReason:
      order = Compare(store.Reason(a), store.Reason(b));
      break;
    case ResultsModel::ColumnTime:
      order = Compare(store.ElapsedMs(a), store.ElapsedMs(b));
      break;
    case ResultsModel::ColumnTarget:
      order = Compare(store.Location(a), store.Location(b));
      break;
    default:
      break;
  }
  // Equal cells keep the order they were recorded in.
  return order != 0 ? order < 0 : a < b;
}

}  // namespace qm
