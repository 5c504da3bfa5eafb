#include "ui/QtRunView.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "engine/RunProgress.h"
#include "ui/CaptionTree.h"
#include "ui/MainWindow.h"
#include "ui/ResultsPanel.h"

namespace qm {

namespace {

// The time left moves with each link; redrawn once a second it can be read.
constexpr std::chrono::seconds kTimeLeftInterval{1};

}  // namespace

QtRunView::QtRunView(TfMain& window, ParameterTable& table) : w_(window), table_(table), waitTimer_(this) {
  waitTimer_.setSingleShot(true);
  // A coarse timer may fire up to 5% late; the wait must never exceed what was asked.
  waitTimer_.setTimerType(Qt::PreciseTimer);
  connect(&waitTimer_, &QTimer::timeout, this, [this] {
    if (OnWake) OnWake();
  });
  ShowFailure = [this](const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QString::fromStdString(message), QMessageBox::Ok, &w_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  ExitProcess = [](int code) {
    // The run's loops are joined by now: the program ends as any other, without saving
    // the profile.
    QCoreApplication::exit(code);
  };
}

void QtRunView::ValueRepaired(ParameterRow row, const std::string& value) {
  if (RowNumber(row) < table_.ShownRows()) table_.SetParamValue(row, value);
}

void QtRunView::AppendLogLine(const std::string& line) {
  w_.mLog->appendPlainText(QString::fromStdString(line));
}

void QtRunView::ShowGauge() {
  // QProgressBar ignores values outside its range and animates an empty one; the gauge
  // shows the clamped value and remembers the real one.
  w_.pb->setRange(minimum_, std::max(maximum_, minimum_ + 1));
  w_.pb->setValue(std::clamp(position_, minimum_, std::max(maximum_, minimum_)));
}

void QtRunView::SetBusyPosition(int position) {
  position_ = position;
  ShowGauge();
}

void QtRunView::SetBusyRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  ShowGauge();
}

void QtRunView::SetDoneCount(std::uint64_t count) {
  doneCount_ = count;
  w_.DoneCountPanel->setText(QString::number(count));
  UpdateProgress();
  // The controller redraws the count at a bounded pace and at the run's end: the table's
  // rows come in the same batches.
  w_.Results->Flush();
}

void QtRunView::OutcomeRecorded(const LinkRecord& record, const std::string& resultFile) {
  w_.Results->Add(record, resultFile);
}

void QtRunView::SetStartStopCaption(const std::string& caption) {
  SetMenuItemCaption(w_.miStartProcessLinksList, caption);
  // The caption changes as a run ends: whatever it recorded last is in the table then.
  w_.Results->Flush();
}

void QtRunView::WakeAfter(std::chrono::milliseconds wait) {
  // With a wake-up queued the next step comes first and asks again: while links end
  // faster than the steps take them, the timer is not re-armed each step.
  if (wakePending_.load(std::memory_order_acquire)) return;
  waitTimer_.start(wait);
}

void QtRunView::RunStarted() {
  progress_ = Progress::Running;
  startedAt_ = Clock::now();
  share_ = 0;
  secondsLeft_ = -1;
  ShowProgress();
}

void QtRunView::UpdateProgress() {
  if (progress_ != Progress::Running) return;
  const Clock::time_point now = Clock::now();
  const RunProgress estimate = EstimateProgress(static_cast<long long>(doneCount_), position_,
                                                std::chrono::duration<double>(now - startedAt_).count(),
                                                ListRead ? ListRead() : ListBytes{});
  if (!estimate.ShareKnown || !estimate.LeftKnown) return;
  share_ = estimate.Share;
  if (secondsLeft_ < 0 || now - leftAt_ >= kTimeLeftInterval) {
    secondsLeft_ = estimate.SecondsLeft;
    leftAt_ = now;
  }
  ShowProgress();
}

void QtRunView::ShowProgress() {
  const AddedTexts& texts = Texts ? *Texts->Added : EnglishAddedTexts();
  const DurationUnits units{texts.DurationSeconds, texts.DurationMinutes, texts.DurationHours};
  std::string text;
  // Empty before the first link is done and for a list whose size is not known.
  if (progress_ == Progress::Running && secondsLeft_ >= 0)
    text =
        FillIn(texts.ProgressLeft, {ShareText(share_, texts.DecimalMark), DurationText(secondsLeft_, units)});
  else if (progress_ == Progress::Ended)
    text = FillIn(texts.ProgressDone, DurationText(std::round(elapsed_), units));  // as the log's seconds
  w_.lProgress->setText(QString::fromStdString(text));
}

void QtRunView::RunEnded(const RunEnd& end) {
  // A run that checked its list, or part of it, tells its time; a refused or failed one nothing.
  progress_ =
      end.Kind == RunEndKind::Completed || end.Kind == RunEndKind::Stopped ? Progress::Ended : Progress::None;
  elapsed_ = std::chrono::duration<double>(end.Elapsed).count();
  ShowProgress();
  waitTimer_.stop();
  emit Ended();
}

void QtRunView::WakeUp() {
  // A queued call is thread-safe and wakes the GUI thread's event dispatcher. While one
  // is queued, later wake-ups are covered by it: the flag is cleared before OnWake runs,
  // so an action queued after that clearing posts a call of its own.
  if (wakePending_.exchange(true, std::memory_order_acq_rel)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        wakePending_.store(false, std::memory_order_release);
        if (OnWake) OnWake();
      },
      Qt::QueuedConnection);
}

void QtRunView::ShowFailureAndExit(const std::string& message) {
  failing_ = true;
  if (ShowFailure) ShowFailure(message);
  if (ExitProcess) ExitProcess(1);
}

}  // namespace qm
