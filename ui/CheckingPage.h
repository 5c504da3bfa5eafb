#pragma once
// The settings window's checking page: the switch to the recommended set and one row per
// checking setting (settings/CheckingSettings), each with its label and a line saying what
// it does. It edits the Settings value's checking settings in place.
#include <QWidget>
#include <functional>
#include <vector>

#include "settings/CheckingSettings.h"
#include "settings/MessageTexts.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qm {

class CheckingPage : public QWidget {
  Q_OBJECT
 public:
  explicit CheckingPage(QWidget* parent);

  // The settings the page edits; they outlive it.
  void Bind(CheckingSettings* settings);
  // The values of the settings into the widgets (after a load or a reset).
  void ShowValues();
  void ApplyTexts(const AddedTexts& texts);

  QLabel* lTitle;
  QCheckBox* cbPolite;
  QLabel* lPolite;
  QPushButton* bParameters;  // back to the grid
  // By kCheckingKeys' order: a check box for a 0/1 setting, else a spin box.
  struct Row {
    const CheckingKey* Key;
    QCheckBox* Switch = nullptr;
    QSpinBox* Number = nullptr;
    QLabel* Comment;
  };
  std::vector<Row> Rows;

 private:
  void TakeValue(const Row& row);
  void PoliteToggled(bool on);

  CheckingSettings* settings_ = nullptr;
  bool showing_ = false;  // the widgets are being set, not edited
};

}  // namespace qm
