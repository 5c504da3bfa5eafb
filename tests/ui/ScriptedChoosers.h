#pragma once
// Answers the settings window's dialogs as a user would and notes what each was given.
#include <QDialog>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/AsciiCodeDialog.h"
#include "ui/ChooserText.h"
#include "ui/ColorText.h"
#include "ui/DialogComponents.h"

namespace qm::test {

class ScriptedChoosers final : public IChooserScript {
 public:
  // confirm with value, or cancel. Values: a path; a colour text; "Name/size" for fonts;
  // a decimal number for the calculator.
  struct Answer {
    bool confirm = false;
    std::string value;
  };
  static Answer Confirm(std::string value) { return {true, std::move(value)}; }
  static Answer Cancel() { return {false, {}}; }

  std::deque<Answer> answers;  // used in order; none left = cancel
  // "Name: what it was given" for every dialog shown, in order.
  std::vector<std::string> shown;
  // Plays the user of the real ASCII-code dialog; by default it cancels.
  std::function<int(TfASCIICodeDialog&)> asciiUser;

  bool Execute(TFileDialog& d) override {
    const Answer a = Next(d.Name() + ": " + d.FileName);
    if (a.confirm) d.FileName = a.value;
    return a.confirm;
  }
  bool Execute(TColorDialog& d) override {
    const Answer a = Next(d.Name() + ": " + ColorToHexText(d.Color));
    if (a.confirm) d.Color = HexTextToColor(a.value);
    return a.confirm;
  }
  bool Execute(TFontDialog& d) override {
    const Answer a = Next(d.Name() + ": " + d.FontName + " " + std::to_string(d.FontSize) + " " +
                          ColorToHexText(d.FontColor));
    if (a.confirm) {
      const size_t slash = a.value.find('/');
      d.FontName = a.value.substr(0, slash);
      d.FontSize = std::stoi(a.value.substr(slash + 1));
    }
    return a.confirm;
  }
  bool Execute(TCalculatorDialog& d) override {
    const Answer a = Next(d.Name() + ": " + DecimalNumberText(d.Value));
    if (a.confirm) d.Value = ReadDecimalNumber(a.value).value();
    return a.confirm;
  }
  int ShowModal(TfASCIICodeDialog& d) override {
    shown.push_back("fASCIICodeDialog");
    return asciiUser ? asciiUser(d) : QDialog::Rejected;
  }

 private:
  Answer Next(std::string given) {
    shown.push_back(std::move(given));
    if (answers.empty()) return Cancel();
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace qm::test
