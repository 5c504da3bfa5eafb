/*
 * Builds the two About windows and the picture one of them shows. Both constructors create their
 * child widgets in code and then register captions for them in a tree, through which the texts can
 * be read and replaced. TFormAbout shows the image from ProductPicture(), and its showEvent resets
 * height, position and button panel at each showing, while resizeEvent keeps the panels in place.
 * The OK button of either window only hides it, so the same object can be shown again.
 */
#include "ui/AboutWindows.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <cmath>

#include "settings/MessageTexts.h"

namespace qm {

QImage ProductPicture() {
  QImage img(400, 230, QImage::Format_RGB888);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, 230);
  sky.setColorAt(0.0, QColor(0x0B, 0x1A, 0x33));
  sky.setColorAt(1.0, QColor(0x02, 0x05, 0x0C));
  p.fillRect(img.rect(), sky);

  // A net of linked nodes: the links being checked.
  const QPointF nodes[] = {{250, 40},  {320, 70},  {370, 130}, {300, 150}, {230, 110},
                           {340, 200}, {260, 195}, {385, 60},  {200, 170}};
  const int edges[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {3, 5},
                          {5, 6}, {6, 8}, {1, 7}, {4, 8}, {1, 3}};
  p.setPen(QPen(QColor(0x3E, 0x7C, 0xB8), 1.5));
  for (const auto& e : edges) p.drawLine(nodes[e[0]], nodes[e[1]]);
  int i = 0;
  for (const QPointF& n : nodes) {
    // Every third node is red: with i counting from 0, nodes 2, 5 and 8 give a remainder of 2, and
    // the other six are green.
    const bool ok = (i++ % 3) != 2;
    QRadialGradient g(n, 9);
    g.setColorAt(0, ok ? QColor(0x9C, 0xF5, 0x8C) : QColor(0xFF, 0x8A, 0x7A));
    g.setColorAt(1, ok ? QColor(0x1E, 0x6B, 0x2A) : QColor(0x7A, 0x1C, 0x14));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(n, 7, 7);
  }

  // A quill across the lower left.
  QPainterPath feather;
  feather.moveTo(40, 215);
  feather.cubicTo(90, 150, 150, 90, 215, 55);
  feather.cubicTo(190, 100, 140, 160, 40, 215);
  QLinearGradient fg(40, 215, 215, 55);
  fg.setColorAt(0, QColor(0xD8, 0xD8, 0xE0));
  fg.setColorAt(1, QColor(0xFF, 0xFF, 0xFF));
  p.setBrush(fg);
  p.setPen(QPen(QColor(0xA0, 0xA8, 0xC0), 1));
  p.drawPath(feather);
  p.setPen(QPen(QColor(0x60, 0x68, 0x80), 1.2));
  p.drawLine(QPointF(40, 215), QPointF(200, 68));
  p.end();
  return img;
}

namespace {

// Plain text keeps markup in a caption from being interpreted. The label is sized to its text
// here, so a later change of font needs another adjustSize(), as Label8 gets once it is bold.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, const QColor& color) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// The fill has to be switched on, because a child widget does not paint its palette's background
// by default.
void PaintBlack(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::black);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FormAbout");
  setWindowTitle("About");
  PaintBlack(this);
  resize(378, 311);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameShape(QFrame::NoFrame);
  PaintBlack(Panel2);

  Image1 = new QLabel(Panel2);
  Image1->setObjectName("Image1");
  const QPixmap pic = QPixmap::fromImage(ProductPicture());
  Image1->setPixmap(pic);
  Image1->setGeometry(2, 2, pic.width(), std::min(pic.height(), 300));

  Label8 = MakeLabel(Panel2, "Label8", "Quillmark v0.4.1", 8, 8, QColor(0xF9, 0xF9, 0xF9));
  QFont bold = Label8->font();
  bold.setBold(true);
  Label8->setFont(bold);
  Label8->adjustSize();
  Label8->resize(Label8->width(), 17);
  Label11 = MakeLabel(Panel2, "Label11", "release date: 29 Devember 2016", 8, 32, Qt::white);
  Label9 = MakeLabel(Panel2, "Label9", "Checks how web servers answer a list of links.", 8, 192, Qt::white);
  Label10 = MakeLabel(Panel2, "Label10", "Made with Qt 6 and libcurl.", 8, 208, Qt::white);

  PanelOK = new QFrame(Panel2);
  PanelOK->setObjectName("PanelOK");
  PanelOK->setFrameShape(QFrame::NoFrame);
  PaintBlack(PanelOK);
  ButtonOK = new QPushButton("OK", PanelOK);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->resize(99, 25);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormAbout::ButtonOKClick);

  captions_ = WindowCaptionNode("FormAbout", this);
  captions_->AddStored("Panel2");
  captions_->AddPlain("Image1");
  captions_->AddLabel("Label8", Label8);
  captions_->AddLabel("Label11", Label11);
  captions_->AddLabel("Label9", Label9);
  captions_->AddLabel("Label10", Label10);
  captions_->AddStored("PanelOK");
  captions_->AddButton("ButtonOK", ButtonOK);
  // Qt holds back the resize event of a hidden window until it is shown, so the first placement is
  // made here, once all the widgets it moves exist.
  LayOut();
}

TFormAbout::~TFormAbout() = default;

// For a window of 378 by 280 the OK panel lies at y 238, 42 high, and the button at x 378 - 6 - 99
// = 273.
void TFormAbout::LayOut() {
  Panel2->setGeometry(rect());
  PanelOK->setGeometry(0, Panel2->height() - 42, Panel2->width(), 42);
  // The button keeps to the panel's top right corner (design: 273, 8 in a 378-wide panel).
  ButtonOK->move(PanelOK->width() - 6 - ButtonOK->width(), 8);
}

void TFormAbout::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayOut();
}

void TFormAbout::showEvent(QShowEvent* e) {
  FormShow();
  QWidget::showEvent(e);
}

// Runs before the window appears. A window left at 378 by 311 returns to 280 high, and the centre
// of the available desktop minus half the size gives the new corner; with no primary screen the
// position is left alone.
void TFormAbout::FormShow() {
  resize(width(), 280);
  PanelOK->setVisible(true);
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect desk = s->availableGeometry();
    move(desk.center() - QPoint(width() / 2, height() / 2));
  }
}

void TFormAbout::ButtonOKClick() {
  hide();
}

TfmAbout::TfmAbout(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("fmAbout");
  setWindowTitle("About");
  QFont f("Tahoma");
  f.setPixelSize(11);
  setFont(f);
  move(479, 325);
  resize(312, 83);

  bOk = new QPushButton("OK", this);
  bOk->setObjectName("bOk");
  bOk->resize(75, 25);
  connect(bOk, &QPushButton::clicked, this, &TfmAbout::bOkClick);
  Label1 = MakeLabel(this, "Label1", "Quillmark", 13, 8, palette().color(QPalette::WindowText));
  // As designed, the rights line reads as in the built-in English text, so the language dump
  // gives that text back exactly.
  const QString rights = QString::fromStdString(LanguageSection(DefaultEnglishLocalization(), 5).at(3));
  Label2 = MakeLabel(this, "Label2", rights, 13, 32, palette().color(QPalette::WindowText));

  // The order of the slots must follow the lines of language section 5, because a walk over them
  // is compared with that section line by line.
  captions_ = WindowCaptionNode("fmAbout", this);
  captions_->AddButton("bOk", bOk);
  captions_->AddLabel("Label1", Label1);
  captions_->AddLabel("Label2", Label2);
  captions_->AddPlain("ips");
}

TfmAbout::~TfmAbout() = default;

// Centres the button at y 51: at the designed width of 312 it lands at (312 - 75) / 2 = 118. Qt
// sends this event before the first showing, so the constructor need not place the button.
void TfmAbout::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  bOk->move((width() - bOk->width()) / 2, 51);
}

void TfmAbout::bOkClick() {
  close();
}

void TfmAbout::closeEvent(QCloseEvent* e) {
  // Hidden, never destroyed: a profile may show it again.
  e->accept();
  hide();
}

}  // namespace qm
