// The settings window's checking page: it shows and edits the checking settings the
// profile holds, and its switch gives the recommended set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/Files.h"
#include "settings/IniFile.h"
#include "tests/ui/UiTest.h"

namespace qm::test {
namespace {

QCheckBox* KeepConnections(Program& p) {
  return p.FormSettings.pgChecking->findChild<QCheckBox*>("cbKeepConnections");
}

TEST_F(UiTest, CheckingPageTakesTheGridsPlaceAndEditsTheProfilesSection) {
  WriteProfile("quillmark.ini", {}, "[Quillmark.Checking]\r\nKeepConnections=1\r\n");
  Program& p = Start();
  TFormSettings& form = p.FormSettings;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.sg->isVisible());
  EXPECT_FALSE(form.pgChecking->isVisible());

  form.miCheckingPage->trigger();
  EXPECT_FALSE(form.sg->isVisible());
  ASSERT_TRUE(form.pgChecking->isVisible());
  EXPECT_EQ(form.pgChecking->geometry(), form.rect());
  ASSERT_NE(KeepConnections(p), nullptr);
  EXPECT_TRUE(KeepConnections(p)->isChecked());  // as the profile holds it
  EXPECT_TRUE(form.pgChecking->cbPolite->isChecked());

  // The polite switch off: every setting back at its default, saved as such.
  form.pgChecking->cbPolite->click();
  EXPECT_FALSE(KeepConnections(p)->isChecked());
  EXPECT_EQ(p.Table.Checking().KeepConnections, 0);
  p.Commands.SaveProfile("");
  EXPECT_EQ(IniFile(DefaultProfile()).ReadString("Quillmark.Checking", "KeepConnections", ""), "0");

  // A setting ticked by itself that completes the recommended set ticks the switch too.
  KeepConnections(p)->click();
  EXPECT_EQ(p.Table.Checking().KeepConnections, 1);
  EXPECT_TRUE(form.pgChecking->cbPolite->isChecked());
  EXPECT_EQ(p.Table.CurrentSettings().Checking.KeepConnections, 1);  // what F2 runs with

  // A reset shows the defaults; the button brings the grid back.
  p.RunCommand([&] { p.Commands.ResetSettingsOnly(); });
  EXPECT_FALSE(KeepConnections(p)->isChecked());
  form.pgChecking->bParameters->click();
  EXPECT_TRUE(form.sg->isVisible());
  EXPECT_FALSE(form.pgChecking->isVisible());
}

TEST_F(UiTest, CheckingPageSpeaksTheLanguageInEffect) {
  struct Case {
    const char* Language;
    const char* Polite;
    const char* KeepConnections;
  } cases[] = {
      {"Fre", "Vérification courtoise", "Garder les connexions"},
      {"Rus", "Вежливая проверка", "Держать соединения"},
      {"Eng", "Polite checking", "Keep connections"},
  };
  Program& p = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    p.Lang.SetLanguage(c.Language);
    EXPECT_EQ(p.FormSettings.pgChecking->cbPolite->text().toStdString(), c.Polite);
    EXPECT_EQ(KeepConnections(p)->text().toStdString(), c.KeepConnections);
    EXPECT_EQ(p.FormSettings.miCheckingPage->text().toStdString(), p.Texts.Added->CheckingPage);
  }
}

}  // namespace
}  // namespace qm::test
