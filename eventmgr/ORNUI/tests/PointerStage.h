// The stage of the mouse tab's pointer pages: Velmaris.exe from a copy of
// the product folder with the real settings library over the real driver
// and its mouse filter module, ZEPHSIM's moumouse described as a trackball
// with a touch scroll panel (moumouse.xml), started once; and the mouse
// filter's requests as the pages' effect.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace ornuitest {

inline constexpr ULONG kMouMouseModel = 0x01000E01;

class PointerStage {
 public:
  // user: the device's stored parameters in "user.xml" (Param attributes);
  // waitScale: the program's waits in percent, the stage's own when 0;
  // recording: the recording plug-in among the mouse's macros, its log in
  // Recorded().
  explicit PointerStage(const std::string& user, DWORD waitScale = 0, bool recording = false)
      : stage_(recording ? std::vector<std::wstring>{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}
                         : std::vector<std::wstring>{}) {
    if (recording) logs_.emplace();
    std::string description = zephtest::ReadFileBytes(zephtest::TestDir() + L"ornui\\moumouse.xml");
    if (recording)
      description.insert(description.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
    using namespace zephtest;
    using namespace zephtest::velmaris;
    KeepStandardStreamsToThisProcess();
    ok_ = stage_.ok() && stage_.PutRealSettingsLibrary() && stage_.PutMouseFilterModule() &&
          stage_.PutDescription(L"PointingDevice", kMouMouseModel, description) &&
          stage_.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><Devices><Device Model=\"" +
                             std::to_string(kMouMouseModel) + "\"><Param " + user +
                             "/></Device></Devices></Source>\n") &&
          stage_.World().Load("moumouse.sim") && stage_.World().Ask("plug moumouse").ok;
    if (waitScale) {
      waitScale_.emplace(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
      ok_ = ok_ && waitScale_->SetDword(waitScale);
    }
    DeleteFileW(VelmarisLog().c_str());
    // The mouse has no buttons to register: its arrival is the sign.
    ok_ = ok_ && run_.Start(L"/log") && run_.WaitForWindow() && WaitFor([] {
            return ReadFileBytes(VelmarisLog()).find("Model=" + std::to_string(kMouMouseModel)) != std::string::npos;
          });
  }
  bool ok() const { return ok_; }
  std::string Recorded() const { return logs_ ? logs_->Recorded() : std::string(); }
  zephtest::velmaris::Stage& Stage() { return stage_; }
  zephtest::velmaris::Run& Run() { return run_; }

  SettingsWindow Show() { return ShowThrough(stage_, run_.Pid()); }
  // A window left open by a failed case closed with Cancel.
  void CloseLeftWindow() { ornuitest::CloseLeftWindow(run_.Pid()); }

  // The value words of the mouse filter's settings requests of a parameter
  // since the last mark.
  std::vector<std::string> Sets(unsigned parameter, size_t words = 1) {
    std::vector<std::string> out;
    for (const std::string& set : FilterSets(stage_.World(), "moumouse", "mou", parameter, mark_))
      out.push_back(set.substr(0, 8 * words));
    return out;
  }
  std::string LastSet(unsigned parameter, size_t words = 1) {
    const std::vector<std::string> sets = Sets(parameter, words);
    return sets.empty() ? std::string() : sets.back();
  }
  std::string Log() { return ::testing::PrintToString(stage_.World().Ask("ioctls moumouse").lines); }
  // The requests up to now skipped from here on.
  void Clear() { mark_ = FilterLogSize(stage_.World(), "moumouse"); }

 private:
  std::optional<zephtest::velmaris::FakeLogs> logs_;
  zephtest::velmaris::Stage stage_;
  std::optional<zephtest::RegValueGuard> waitScale_;
  zephtest::velmaris::Run run_{stage_};
  bool ok_ = false;
  size_t mark_ = 0;
};

}  // namespace ornuitest
