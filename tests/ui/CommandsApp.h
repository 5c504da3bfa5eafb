/*
 * Lets tests drive SettingsCommands without a real window, dialog or cursor, and read back what
 * the commands did. The commands reach window placements through a list of geometry pointers, get
 * each file choice from a scripted queue, and report busy states to a callback that moves a shared
 * depth. The dialogs hold a reference to that depth, so a question asked while a command is busy
 * leaves a trace. A test queues its answers, calls Start, runs commands and then checks placements
 * and counters.
 */
#pragma once
// The window's settings commands over plain stand-ins of the windows: SettingsApp's caption
// trees and grid, window placements and file dialogs as plain objects, and a busy cursor
// that is counted.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/settings/SettingsApp.h"
#include "ui/SettingsCommands.h"

namespace qm::test {

class FakeGeometry : public IWindowGeometry {
 public:
  FakeGeometry(std::string name, int l, int t, int w, int h, bool v)
      : name_(std::move(name)), l_(l), t_(t), w_(w), h_(h), v_(v) {}
  std::string Name() const override { return name_; }
  int Left() const override { return l_; }
  int Top() const override { return t_; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  bool Visible() const override { return v_; }
  void SetLeft(int v) override { l_ = v; }
  void SetTop(int v) override { t_ = v; }
  void SetWidth(int v) override { w_ = v; }
  void SetHeight(int v) override { h_ = v; }
  void SetVisible(bool v) override { v_ = v; }
  void Place(int l, int t, int w, int h, bool v) { l_ = l, t_ = t, w_ = w, h_ = h, v_ = v; }
  // Left, top, width, height, then 1 for visible or 0 for hidden, so one comparison covers a whole
  // placement.
  std::vector<int> State() const { return {l_, t_, w_, h_, v_ ? 1 : 0}; }

 private:
  std::string name_;
  int l_, t_, w_, h_;
  bool v_;
};

class FakeDialogs : public IFileDialogs {
 public:
  explicit FakeDialogs(const int& busyDepth) : busyDepth_(busyDepth) {}
  std::deque<std::optional<std::string>> Answers;  // consumed in order; empty queue = cancel
  bool AskedWhileBusy = false;
  std::optional<std::string> OpenFile() override { return Next(); }
  std::optional<std::string> SaveFile() override { return Next(); }

 private:
  std::optional<std::string> Next() {
    // Stays true once set, so a single check at the end covers all the questions asked before it.
    AskedWhileBusy = AskedWhileBusy || busyDepth_ > 0;
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
  }
  // A reference and not a copy, so each question sees the depth of that moment; the counter must
  // outlive the dialogs.
  const int& busyDepth_;
};

struct CommandsApp : SettingsApp {
  FakeGeometry MainGeometry{"fMain", 1, 2, 300, 100, true};
  FakeGeometry AboutGeometry{"fmAbout", 3, 4, 200, 100, false};
  FakeGeometry SettingsGeometry{"FormSettings", 5, 6, 400, 300, false};
  int BusyDepth = 0;  // busy-cursor balance
  int BusyCalls = 0;
  // Declared after BusyDepth, which it binds to, and before Commands, which is built with it.
  FakeDialogs Dialogs{BusyDepth};
  SettingsCommands Commands{Profile,
                            Table,
                            Lang,
                            Texts,
                            Dialogs,
                            [this] {
                              return std::vector<IWindowGeometry*>{&MainGeometry, &AboutGeometry,
                                                                   &SettingsGeometry}; }};

  CommandsApp() {
    Commands.SetBusyCursor = [this](bool busy) {
      // One command that shows and frees the cursor adds 2 to BusyCalls and brings the depth back
      // to where it was.
      BusyDepth += busy ? 1 : -1;
      ++BusyCalls;
    };
  }

  // Start-up as the window runs it, with argv[0] set to the program.
  StartupResult Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), ProgramPath);
    return Commands.ProcessCommandLine(args);
  }
};

}  // namespace qm::test
