#pragma once
// The two About windows: FormAbout (picture, version, OK) and the simple fmAbout.
#include <QWidget>
#include <memory>

#include "ui/CaptionTree.h"

class QLabel;
class QPushButton;
class QFrame;

namespace qm {

// The product picture, 400 x 230, 24 bits per pixel, drawn in code.
QImage ProductPicture();

class TFormAbout : public QWidget {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);
  ~TFormAbout() override;

  ICaptionSlot* CaptionRoot() { return captions_.get(); }

  QFrame* Panel2;
  QLabel* Image1;
  QLabel* Label8;
  QLabel* Label11;
  QLabel* Label9;
  QLabel* Label10;
  QFrame* PanelOK;
  QPushButton* ButtonOK;

 public slots:
  void ButtonOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void FormShow();
  void LayOut();
  std::unique_ptr<CaptionNode> captions_;
};

class TfmAbout : public QWidget {
  Q_OBJECT
 public:
  explicit TfmAbout(QWidget* parent = nullptr);
  ~TfmAbout() override;

  ICaptionSlot* CaptionRoot() { return captions_.get(); }

  QPushButton* bOk;
  QLabel* Label1;
  QLabel* Label2;

 public slots:
  void bOkClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::unique_ptr<CaptionNode> captions_;
};

}  // namespace qm
