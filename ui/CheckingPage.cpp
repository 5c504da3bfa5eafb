#include "ui/CheckingPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string_view>

namespace qm {

namespace {

// The texts of each checking setting, by its key.
struct KeyTexts {
  const char* Key;
  SettingText AddedTexts::*Texts;
};
constexpr KeyTexts kKeyTexts[] = {
    {"KeepConnections", &AddedTexts::KeepConnections},
};

const SettingText* TextsOf(const AddedTexts& texts, const CheckingKey& key) {
  for (const KeyTexts& k : kKeyTexts)
    if (std::string_view(k.Key) == key.Name) return &(texts.*k.Texts);
  return nullptr;
}

QLabel* CommentLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setIndent(20);
  label->setEnabled(false);  // greyed: it explains, it is not set
  return label;
}

}  // namespace

CheckingPage::CheckingPage(QWidget* parent) : QWidget(parent) {
  setObjectName("pgChecking");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  auto* top = new QHBoxLayout;
  lTitle = new QLabel(this);
  QFont bold = lTitle->font();
  bold.setBold(true);
  lTitle->setFont(bold);
  bParameters = new QPushButton(this);
  bParameters->setObjectName("bParameters");
  top->addWidget(lTitle, 1);
  top->addWidget(bParameters);
  layout->addLayout(top);

  cbPolite = new QCheckBox(this);
  cbPolite->setObjectName("cbPolite");
  lPolite = CommentLabel(this);
  layout->addWidget(cbPolite);
  layout->addWidget(lPolite);
  connect(cbPolite, &QCheckBox::toggled, this, [this](bool on) { PoliteToggled(on); });

  for (const CheckingKey& key : kCheckingKeys) {
    Row row{&key, nullptr, nullptr, CommentLabel(this)};
    if (key.Lowest == 0 && key.Highest == 1) {
      row.Switch = new QCheckBox(this);
      row.Switch->setObjectName(QString("cb") + key.Name);
      layout->addWidget(row.Switch);
      connect(row.Switch, &QCheckBox::toggled, this, [this, row] { TakeValue(row); });
    } else {
      row.Number = new QSpinBox(this);
      row.Number->setObjectName(QString("se") + key.Name);
      row.Number->setRange(key.Lowest, key.Highest);
      layout->addWidget(row.Number);
      connect(row.Number, &QSpinBox::valueChanged, this, [this, row] { TakeValue(row); });
    }
    layout->addWidget(row.Comment);
    Rows.push_back(row);
  }
  layout->addStretch(1);
  ApplyTexts(EnglishAddedTexts());
}

void CheckingPage::Bind(CheckingSettings* settings) {
  settings_ = settings;
  ShowValues();
}

void CheckingPage::ShowValues() {
  if (!settings_) return;
  showing_ = true;
  for (const Row& row : Rows) {
    const std::int32_t value = settings_->*row.Key->Field;
    if (row.Switch) row.Switch->setChecked(value == 1);
    if (row.Number) row.Number->setValue(value);
  }
  cbPolite->setChecked(IsPoliteSet(*settings_));
  showing_ = false;
}

void CheckingPage::ApplyTexts(const AddedTexts& texts) {
  lTitle->setText(QString::fromUtf8(texts.CheckingPage));
  bParameters->setText(QString::fromUtf8(texts.ParametersPage));
  cbPolite->setText(QString::fromUtf8(texts.Polite.Label));
  lPolite->setText(QString::fromUtf8(texts.Polite.Comment));
  for (const Row& row : Rows) {
    const SettingText* text = TextsOf(texts, *row.Key);
    if (!text) continue;
    if (row.Switch) row.Switch->setText(QString::fromUtf8(text->Label));
    if (row.Number) row.Number->setPrefix(QString::fromUtf8(text->Label) + ": ");
    row.Comment->setText(QString::fromUtf8(text->Comment));
  }
}

void CheckingPage::TakeValue(const Row& row) {
  if (showing_ || !settings_) return;
  settings_->*row.Key->Field = row.Switch ? (row.Switch->isChecked() ? 1 : 0) : row.Number->value();
  ShowValues();
}

// On: every setting at its polite value; off: every one back at its default.
void CheckingPage::PoliteToggled(bool on) {
  if (showing_ || !settings_) return;
  if (on)
    ApplyPoliteSet(*settings_);
  else
    *settings_ = CheckingSettings{};
  ShowValues();
}

}  // namespace qm
