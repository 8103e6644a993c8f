// The frame of a settings suite over one stage and one start of the
// program: the markers' starts recorded, the stage the suite fills,
// devices of the debugging module, the program started with its log; and
// what the suites do with it (a device page shown, a debugging device
// plugged alone). Each suite is its own Suite, so its statics are its own.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace ornuitest {

template <class Suite>
class ProgramSuite : public ::testing::Test {
 public:
  static zephtest::sim::World& World() { return stage_->World(); }

 protected:
  // First in the suite's SetUpTestSuite: the markers' record (in the
  // environment the program inherits) and the stage to fill; whether both
  // are there.
  static bool MakeStage() {
    zephtest::e2e::KeepStandardStreamsToThisProcess();
    starts_ = new MarkerStarts();
    program_ = new DebugProgram();
    stage_ = &program_->stage;
    run_ = &program_->run;
    debug_ = &program_->devices;
    return program_->ok();
  }
  // Last in it: the program started over the filled stage (filled: whether
  // the suite's filling went well), ready once it registered that button.
  static void Start(bool filled, unsigned long button = 15728709) { ok_ = filled && StartLogged(*run_, button); }
  static void TearDownTestSuite() {
    delete program_;
    delete starts_;
    program_ = nullptr, starts_ = nullptr, stage_ = nullptr, run_ = nullptr, debug_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  // The command lines the markers recorded so far, and those lines that
  // start the copy of that name.
  static std::string Starts() { return starts_->Text(); }
  static std::vector<std::string> StartLines(const char* program) {
    std::vector<std::string> lines;
    for (const std::string& line : zephtest::velmaris::Lines(Starts()))
      if (line.rfind("start ", 0) == 0 && line.find(program) != std::string::npos) lines.push_back(line);
    return lines;
  }

  static SettingsWindow Show() { return ShowThrough(*stage_, run_->Pid()); }
  // The settings window on a page of a device tab, once it shows under its
  // title and, when a list is named (0: the page has none), with that list
  // and, when rows are expected, rows in it.
  static SettingsWindow ShowPage(int tab, int key, const wchar_t* title, int list, HWND* page, bool withRows = true) {
    SettingsWindow window = Show();
    *page = nullptr;
    if (const auto opened = OpenPage(window, tab, key); !opened) {
      ADD_FAILURE() << opened.message();
      return window;
    }
    zephtest::WaitFor([&] {
      HWND shown = window.ShownPage();
      HWND rows = shown ? GetDlgItem(shown, list) : nullptr;
      return shown && window.PageTitle() == title &&
             (!list || (rows && (!withRows || SendMessageW(rows, LVM_GETITEMCOUNT, 0, 0) > 0))) &&
             (*page = shown) != nullptr;
    });
    return window;
  }

  // A device of the debugging module alone on its tab: the simulated
  // devices unplugged, then the device plugged as DebugDevices::Plug does.
  static QD_DUID PlugAlone(std::initializer_list<const char*> unplug, ULONG type, ULONG model, ULONG event,
                           unsigned long button, const std::string& caps = "", const std::vector<ULONG>& functions = {}) {
    for (const char* device : unplug) World().Ask(std::string("unplug ") + device);
    return debug_->Plug(type, model, event, button, caps, QD_INVALID_DUID_VALUE, functions);
  }

  static inline MarkerStarts* starts_ = nullptr;
  static inline DebugProgram* program_ = nullptr;
  static inline zephtest::velmaris::Stage* stage_ = nullptr;
  static inline zephtest::velmaris::Run* run_ = nullptr;
  static inline DebugDevices* debug_ = nullptr;
  static inline bool ok_ = false;
};

}  // namespace ornuitest
