#pragma once
// The dialog components of the settings window. Each lives as long as the window and keeps
// its state (file name and folder, colour, font, value) from one use to the next. Execute
// shows a real Qt dialog made for that use, or asks the window's chooser script when a
// test has set one.
#include <QColor>
#include <QString>
#include <string>

#include "common/TextUtil.h"

class QWidget;

namespace qm {

class TFileDialog;
class TColorDialog;
class TFontDialog;
class TCalculatorDialog;
class TfASCIICodeDialog;

// Stands in for the user of the settings window's dialogs. Execute answers as the user
// would: true = confirmed, with the component's fields set to the choice.
class IChooserScript {
 public:
  virtual ~IChooserScript() = default;
  virtual bool Execute(TFileDialog& dialog) = 0;
  virtual bool Execute(TColorDialog& dialog) = 0;
  virtual bool Execute(TFontDialog& dialog) = 0;
  virtual bool Execute(TCalculatorDialog& dialog) = 0;
  // The ASCII-code dialog stays real: this shows it (modally or not) and returns its result.
  virtual int ShowModal(TfASCIICodeDialog& dialog) = 0;
};

// The window's seam: a null script means real dialogs.
struct ChooserSeam {
  IChooserScript* Script = nullptr;
};

class TDialogComponent {
 public:
  TDialogComponent(std::string name, QWidget* owner, const ChooserSeam& seam)
      : name_(std::move(name)), owner_(owner), seam_(seam) {}
  virtual ~TDialogComponent() = default;
  TDialogComponent(const TDialogComponent&) = delete;
  TDialogComponent& operator=(const TDialogComponent&) = delete;

  const std::string& Name() const { return name_; }

 protected:
  IChooserScript* Script() const { return seam_.Script; }
  std::string name_;
  QWidget* owner_;

 private:
  const ChooserSeam& seam_;
};

// SaveDialog1, OpenDialog1 and SelectDirectoryDialog1.
class TFileDialog final : public TDialogComponent {
 public:
  enum class Kind { Save, Open, SelectDirectory };
  TFileDialog(std::string name, Kind kind, QWidget* owner, const ChooserSeam& seam)
      : TDialogComponent(std::move(name), owner, seam), kind_(kind) {}

  Kind DialogKind() const { return kind_; }
  // Names the file (or folder) the dialog starts at; the chosen path after a confirm.
  std::string FileName;
  // A save dialog asks before an existing file is chosen (only where the choice is written).
  bool OverwritePrompt = true;

  bool Execute();

 private:
  Kind kind_;
  QString folder_;  // where the dialog was last
};

// ColorDialog1: starts black; 20 custom colours "ColorA".."ColorT", each given as a colour
// value in hexadecimal with the blue byte first (BBGGRR).
class TColorDialog final : public TDialogComponent {
 public:
  TColorDialog(std::string name, QWidget* owner, const ChooserSeam& seam);

  QColor Color{Qt::black};
  Lines CustomColors;  // "ColorA=000000", ...

  // The colour of one entry "ColorX=BBGGRR"; an unreadable value gives black.
  static QColor CustomColorValue(const std::string& entry);
  // Qt's colour dialog has 16 custom colour slots, as the system dialog does: it shows the
  // first 16 entries.
  void LoadCustomColors() const;

  bool Execute();

 private:
  void StoreCustomColors();
};

// FontDialog1: no minimum or maximum size. Qt's font dialog has no colour choice, so the
// colour passes through unchanged.
class TFontDialog final : public TDialogComponent {
 public:
  using TDialogComponent::TDialogComponent;

  std::string FontName;
  int FontSize = 8;  // points
  QColor FontColor{Qt::black};

  bool Execute();
};

// CalculatorDialog1: our own calculator (ui/CalculatorDialog.h); value in and out.
class TCalculatorDialog final : public TDialogComponent {
 public:
  using TDialogComponent::TDialogComponent;

  double Value = 0;

  bool Execute();
};

}  // namespace qm
