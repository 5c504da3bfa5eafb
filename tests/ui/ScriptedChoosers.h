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
    bool Confirmed = false;
    std::string Value;
  };
  static Answer Confirm(std::string value) { return {true, std::move(value)}; }
  static Answer Cancel() { return {false, {}}; }

  std::deque<Answer> Answers;  // used in order; none left = cancel
  // "Name: what it was given" for every dialog shown, in order.
  std::vector<std::string> Shown;
  // Plays the user of the real ASCII-code dialog; by default it cancels.
  std::function<int(TfASCIICodeDialog&)> AsciiUser;

  bool Execute(TFileDialog& d) override {
    const Answer a = Next(d.Name() + ": " + d.FileName);
    if (a.Confirmed) d.FileName = a.Value;
    return a.Confirmed;
  }
  bool Execute(TColorDialog& d) override {
    const Answer a = Next(d.Name() + ": " + ColorToHexText(d.Color));
    if (a.Confirmed) d.Color = HexTextToColor(a.Value);
    return a.Confirmed;
  }
  bool Execute(TFontDialog& d) override {
    const Answer a = Next(d.Name() + ": " + d.FontName + " " + std::to_string(d.FontSize) + " " +
                          ColorToHexText(d.FontColor));
    if (a.Confirmed) {
      const size_t slash = a.Value.find('/');
      d.FontName = a.Value.substr(0, slash);
      d.FontSize = std::stoi(a.Value.substr(slash + 1));
    }
    return a.Confirmed;
  }
  bool Execute(TCalculatorDialog& d) override {
    const Answer a = Next(d.Name() + ": " + DecimalNumberText(d.Value));
    if (a.Confirmed) d.Value = ReadDecimalNumber(a.Value).value();
    return a.Confirmed;
  }
  int ShowModal(TfASCIICodeDialog& d) override {
    Shown.push_back("fASCIICodeDialog");
    return AsciiUser ? AsciiUser(d) : QDialog::Rejected;
  }

 private:
  Answer Next(std::string given) {
    Shown.push_back(std::move(given));
    if (Answers.empty()) return Cancel();
    Answer a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

}  // namespace qm::test
