#pragma once
// The results table as shown: rows of one outcome, or all, whose URL, reason or redirect
// target holds a text (letter case aside), sorted by a column or in record order.
#include <QSortFilterProxyModel>
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

class ResultsModel;

class ResultsFilter final : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit ResultsFilter(ResultsModel& model, QObject* parent = nullptr);

  // The outcome shown: none, every row; a status code; or no status ("error").
  struct Outcome {
    std::optional<std::int32_t> StatusCode;
    bool operator==(const Outcome&) const = default;
  };
  void SetOutcome(std::optional<Outcome> outcome);
  void SetText(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  ResultsModel& model_;
  std::optional<Outcome> outcome_;
  std::string text_;  // UTF-8, ASCII letters lowered
};

}  // namespace qm
