#pragma once
// The results table below the log: a row per recorded link (URL, outcome, reason, time,
// redirect target), an outcome filter with the counts, a text filter and header sorting;
// its menu copies the selected URLs or rows and opens a URL or the result file of a row.
#include <QWidget>
#include <functional>
#include <string>

#include "settings/MessageTexts.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;
class QUrl;

namespace qm {

struct LinkRecord;
class ResultsFilter;
class ResultsModel;

class ResultsPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit ResultsPanel(QWidget* parent = nullptr);

  void Add(const LinkRecord& record, const std::string& resultFile);
  // Shows what was added since the last call, and the new counts.
  void Flush();
  void ApplyTexts(const AddedTexts& texts);

  ResultsModel& Model() { return *model_; }
  ResultsFilter& Filter() { return *filter_; }

  void CopySelectedUrls();
  void CopySelectedRows();
  void OpenCurrentUrl();
  void OpenCurrentResultFile();

  // Replaceable in tests: the desktop's opener (false when it failed) and the failure's report.
  std::function<bool(const QUrl&)> OpenLink;
  std::function<void(const std::string&)> ReportError;

  QComboBox* cbOutcomeFilter;
  QLineEdit* edFilter;
  QTableView* tvResults;
  QMenu* pmResults;
  QAction* miCopyUrls;
  QAction* miCopyRows;
  QAction* miOpenUrl;
  QAction* miOpenResultFile;

 private:
  void ShowCounts();
  void OutcomeChosen();
  // The selected rows of the model, in the order shown.
  std::vector<std::size_t> SelectedRows() const;
  // The model's row of the current one, if any.
  bool CurrentRow(std::size_t& row) const;
  void Open(const QUrl& url, const QString& shown);

  ResultsModel* model_;
  ResultsFilter* filter_;
  const AddedTexts* texts_ = &EnglishAddedTexts();
};

}  // namespace qm
