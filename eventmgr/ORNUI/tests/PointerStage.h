// The stage of the mouse tab's pointer pages: Velmaris.exe from a copy of
// the product folder with the real settings library over the real driver
// and its mouse filter module, ZEPHSIM's moumouse described as a trackball
// with a touch scroll panel (moumouse.xml), started once; and the mouse
// filter's requests as the pages' effect.
#pragma once

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace ornuitest {

inline constexpr ULONG kMouMouseModel = 0x01000E01;

// A 32-bit value as the filter log's lower-case hex bytes, first byte first.
inline std::string Hex32(ULONG value) {
  std::string out;
  char byte[3];
  for (int i = 0; i < 4; ++i) {
    snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
    out += byte;
  }
  return out;
}

class PointerStage {
 public:
  // user: the device's stored parameters in "user.xml" (Param attributes);
  // waitScale: the program's waits in percent, the stage's own when 0.
  explicit PointerStage(const std::string& user, DWORD waitScale = 0) {
    using namespace zephtest;
    using namespace zephtest::velmaris;
    KeepStandardStreamsToThisProcess();
    ok_ = font_.ok && stage_.ok() && stage_.PutRealSettingsLibrary() && stage_.PutMouseFilterModule() &&
          stage_.PutDescription(L"PointingDevice", kMouMouseModel, ReadFileBytes(TestDir() + L"ornui\\moumouse.xml")) &&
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
  zephtest::velmaris::Stage& Stage() { return stage_; }
  zephtest::velmaris::Run& Run() { return run_; }

  SettingsWindow Show() { return ShowThrough(stage_, run_.Pid()); }
  // A window left open by a failed case closed with Cancel.
  void CloseLeftWindow() {
    SettingsWindow window(run_.Pid());
    if (window.FrameCount() && window.WaitOpen()) {
      window.ClickControl(kCancel);
      window.WaitGone();
    }
  }

  // The value words of the mouse filter's settings requests of a parameter
  // since the last mark, lower-case hex after the parameter's id.
  std::vector<std::string> Sets(unsigned parameter, size_t words = 1) {
    std::vector<std::string> out;
    const std::string id = Hex32(parameter);
    const std::vector<std::string> lines = stage_.World().Ask("ioctls moumouse").lines;
    for (size_t i = mark_; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.find("kind=mou") == std::string::npos) continue;
      if (line.find("code=0x220414") == std::string::npos && line.find("code=2229268") == std::string::npos) continue;
      const size_t at = line.find("in=");
      if (at == std::string::npos) continue;
      std::string in = line.substr(at + 3, line.find(' ', at) - at - 3);
      for (char& c : in) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (in.compare(0, 8, id) == 0) out.push_back(in.substr(8, 8 * words));
    }
    return out;
  }
  std::string LastSet(unsigned parameter, size_t words = 1) {
    const std::vector<std::string> sets = Sets(parameter, words);
    return sets.empty() ? std::string() : sets.back();
  }
  std::string Log() { return ::testing::PrintToString(stage_.World().Ask("ioctls moumouse").lines); }
  // The filter's read is always pending, so its log cannot be cleared: the
  // requests up to now are skipped instead.
  void Clear() { mark_ = stage_.World().Ask("ioctls moumouse").lines.size(); }

 private:
  ArialStandIn font_;
  zephtest::velmaris::Stage stage_;
  std::optional<zephtest::RegValueGuard> waitScale_;
  zephtest::velmaris::Run run_{stage_};
  bool ok_ = false;
  size_t mark_ = 0;
};

}  // namespace ornuitest
