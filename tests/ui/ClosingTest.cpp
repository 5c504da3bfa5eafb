// Closing the main window when its profile cannot be written: the real message box and
// its four ways on, each chosen as a user would click it.
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>

#include "tests/ui/ScriptedChoosers.h"
#include "tests/ui/UiTest.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Plays the user of the failed-save box: each time it is shown, notes its text and
// buttons, runs the step's action (the user fixing something), then clicks its button.
class FailedSaveUser : public QObject {
 public:
  struct Step {
    QMessageBox::StandardButton Button;
    std::function<void()> Before;
  };
  std::deque<Step> Steps;  // none left: Cancel
  std::vector<std::string> Messages;
  std::vector<std::vector<std::string>> Buttons;  // texts, in the box's order

  FailedSaveUser() { QCoreApplication::instance()->installEventFilter(this); }
  ~FailedSaveUser() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || watched->objectName() != "SaveFailedBox") return false;
    auto* box = static_cast<QMessageBox*>(watched);
    Messages.push_back(box->text().toStdString());
    std::vector<std::string> texts;
    for (QAbstractButton* b : box->buttons()) texts.push_back(b->text().toStdString());
    Buttons.push_back(texts);
    Step step{QMessageBox::Cancel, {}};
    if (!Steps.empty()) {
      step = Steps.front();
      Steps.pop_front();
    }
    // After the box's own show has ended, as a user's click comes.
    QMetaObject::invokeMethod(
        box,
        [box, step] {
          if (step.Before) step.Before();
          box->button(step.Button)->click();
        },
        Qt::QueuedConnection);
    return false;
  }
};

class ClosingTest : public UiTest {
 protected:
  // Started with a profile that is then made read-only, with row 3 changed since.
  Program& StartLocked() {
    WriteProfile("locked.ini", {{3, "4321"}});
    Program& p = Start({"-profile=locked.ini"});
    p.FormSettings.Choosers.Script = &script_;
    ShowMain();
    p.Table.SetParamValue(3, "999");
    before_ = ReadBytes(Path("locked.ini"));
    fs::permissions(Path("locked.ini"), fs::perms::owner_read);
    return p;
  }
  void Unlock() { fs::permissions(Path("locked.ini"), fs::perms::owner_read | fs::perms::owner_write); }
  std::string LockedMessage() const {
    return "Unable to write file \"" + Path("locked.ini") + "\": Permission denied";
  }

  FailedSaveUser user_;
  ScriptedChoosers script_;
  std::string before_;
};

TEST_F(ClosingTest, RetryWritesOnceTheCauseIsGone) {
  Program& p = StartLocked();
  user_.Steps = {{QMessageBox::Retry, {}}, {QMessageBox::Retry, [this] { Unlock(); }}};
  Key(Qt::Key_F10);
  EXPECT_EQ(user_.Messages, (std::vector<std::string>{LockedMessage(), LockedMessage()}));
  EXPECT_EQ(user_.Buttons.at(0).size(), 4u);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_NE(ReadBytes(Path("locked.ini")).find("ParameterItem4=999\r\n"), std::string::npos);
  EXPECT_TRUE(errors_.empty());
}

// The chosen file becomes the profile in use and is written; a cancelled file dialog
// brings the box back.
TEST_F(ClosingTest, SaveAsWritesTheChosenFile) {
  Program& p = StartLocked();
  script_.Answers = {ScriptedChoosers::Cancel(), ScriptedChoosers::Confirm(Path("elsewhere.ini"))};
  user_.Steps = {{QMessageBox::Save, {}}, {QMessageBox::Save, {}}};
  p.fMain.close();
  EXPECT_EQ(user_.Messages.size(), 2u);
  EXPECT_EQ(script_.Shown.size(), 2u);
  EXPECT_EQ(script_.Shown.at(0).rfind("SaveDialog1: ", 0), 0u) << script_.Shown.at(0);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_EQ(p.Profile.ProfileFileName, Path("elsewhere.ini"));
  const std::string saved = ReadBytes(Path("elsewhere.ini"));
  EXPECT_NE(saved.find("ParameterItem4=999\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[TApplication.fMain]"), std::string::npos) << saved;
  EXPECT_EQ(ReadBytes(Path("locked.ini")), before_);
}

// The program ends as after a save (the event loop returns 0); the old profile stays.
TEST_F(ClosingTest, QuitWithoutSavingEndsTheProgram) {
  Program& p = StartLocked();
  user_.Steps = {{QMessageBox::Discard, {}}};
  QTimer::singleShot(0, &p.fMain, [this] { Key(Qt::Key_F10); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(user_.Messages.size(), 1u);
  EXPECT_TRUE(p.fMain.Closed());
  EXPECT_FALSE(p.fMain.isVisible());
  EXPECT_EQ(ReadBytes(Path("locked.ini")), before_);
}

TEST_F(ClosingTest, CancelKeepsTheWindow) {
  Program& p = StartLocked();
  user_.Steps = {{QMessageBox::Cancel, {}}};
  EXPECT_FALSE(p.fMain.close());
  EXPECT_EQ(user_.Messages, std::vector<std::string>{LockedMessage()});
  EXPECT_FALSE(p.fMain.Closed());
  EXPECT_TRUE(p.fMain.isVisible());
  EXPECT_EQ(ReadBytes(Path("locked.ini")), before_);

  // The window works on and closes once the profile can be written.
  Unlock();
  EXPECT_TRUE(p.fMain.close());
  EXPECT_EQ(user_.Messages.size(), 1u);
  EXPECT_NE(ReadBytes(Path("locked.ini")).find("ParameterItem4=999\r\n"), std::string::npos);
}

// With a French or Russian interface the box's buttons speak that language, in Qt's own
// words; back in English they are English again.
TEST_F(ClosingTest, ButtonsSpeakTheInterfaceLanguage) {
  Program& p = StartLocked();
  const struct {
    const char* Language;
    std::vector<std::string> Buttons;
  } cases[] = {
      {"Fre", {"Réessayer", "Enregistrer sous\u2026", "Fermer sans enregistrer", "Annuler"}},
      {"Rus", {"Повторить", "Сохранить как\u2026", "Закрыть без сохранения", "Отмена"}},
      {"Eng", {"Retry", "Save As\u2026", "Close without Saving", "Cancel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    p.Lang.SetLanguage(c.Language);
    user_.Buttons.clear();
    EXPECT_FALSE(p.fMain.close());
    ASSERT_EQ(user_.Buttons.size(), 1u);
    std::vector<std::string> texts = user_.Buttons[0];
    for (std::string& t : texts) t.erase(std::remove(t.begin(), t.end(), '&'), t.end());  // mnemonics
    std::vector<std::string> expected = c.Buttons;
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
  }
}

}  // namespace
}  // namespace qm::test
