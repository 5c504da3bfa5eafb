#pragma once
// The results table's rows: every link recorded in this session's runs, over a
// ResultStore. Links come in as they are recorded and show in batches (Flush), at the pace
// the window redraws its done count, so that a fast run inserts rows a few times a second
// rather than once a link.
#include <QAbstractTableModel>
#include <optional>

#include "engine/RunEnd.h"
#include "settings/MessageTexts.h"
#include "ui/ResultStore.h"

namespace qm {

class ResultsModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColumnUrl, ColumnOutcome, ColumnReason, ColumnTime, ColumnTarget, kColumnCount };

  explicit ResultsModel(QObject* parent = nullptr);

  void Add(const LinkRecord& record, const std::string& resultFile) { store_.Add(record, resultFile); }
  // Shows the links added since the last call.
  void Flush();
  // Links added but not shown yet.
  std::size_t Pending() const { return store_.Size() - shown_; }

  const ResultStore& Store() const { return store_; }
  // The shown rows by outcome, in OutcomeBefore order (their result files are not kept).
  const std::vector<OutcomeCount>& Counts() const { return counts_.Counts(); }
  void SetTexts(const AddedTexts& texts);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The text of a cell as the table shows it.
  QString CellText(std::size_t row, int column) const;

 signals:
  void RowsShown();

 private:
  ResultStore store_;
  std::size_t shown_ = 0;
  OutcomeTally counts_;
  const AddedTexts* texts_ = &EnglishAddedTexts();
};

}  // namespace qm
