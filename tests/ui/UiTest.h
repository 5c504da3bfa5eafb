#pragma once
// A program started in a temporary folder, as from its own binary there.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "settings/ParameterTable.h"
#include "tests/support/TestFiles.h"
#include "ui/Program.h"

namespace qm::test {

class UiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    program_.reset();
    QCoreApplication::processEvents();
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string ProgramPath() const { return Path("quillmark"); }
  std::string DefaultProfile() const { return Path("quillmark.ini"); }

  // A profile with the default values, changed where asked (index = parameter row).
  void WriteProfile(const std::string& name, const std::vector<std::pair<int, std::string>>& changes,
                    const std::string& extra = "") {
    Lines values = DefaultParameterValues();
    for (const auto& [row, value] : changes) values.at(static_cast<size_t>(row)) = value;
    std::string text =
        "[TApplication.FormSettings]\r\nParameterCount=" + std::to_string(values.size()) + "\r\n";
    for (size_t i = 0; i < values.size(); ++i)
      text += "ParameterItem" + std::to_string(i + 1) + "=" + values[i] + "\r\n";
    text += extra;
    WriteBytes(Path(name), text);
  }

  // Starts the program with the arguments (without argv[0]).
  Program& Start(const std::vector<std::string>& arguments = {}) {
    program_ = std::make_unique<Program>(ProgramPath());
    program_->ErrorReporter = [this](const std::string& m) { errors_.push_back(m); };
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(program_->Start(argv), StartupResult::Continue);
    return *program_;
  }

  // Shows the main window and makes it active, so its shortcuts fire.
  void ShowMain() {
    program_->fMain.show();
    program_->fMain.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program_->fMain));
  }

  void Key(Qt::Key key) { QTest::keyClick(&program_->fMain, key); }

  TempDir dir_;
  std::unique_ptr<Program> program_;
  std::vector<std::string> errors_;
};

}  // namespace qm::test
