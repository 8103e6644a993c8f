// Velmaris.exe over ZEPHSIM where the model's objects come and go while
// something still holds them: a device unplugged while a handler's message
// loop runs, the user's settings read again after a program was removed, a
// description with more buttons than its device has, and the request to
// start again. The program runs with its freed memory filled (as every
// product program in a test prefix), so that a use of a freed object ends
// it at once. Also the program started without the
// settings library and the pairing wizard beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "HubTestPlugin.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kSecondButton = 0xF00048;

const char kSets[] =
    "<HandlerSet Name=\"Modal\"><Handler Class=\"ModalRecorder\"/><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"Record\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"Other\"><Handler Class=\"OtherRecorder\"/></HandlerSet>"
    "<HandlerSet Name=\"Config\"><Handler Class=\"ConfigWindow\"/></HandlerSet>";

// The control mouse with the recording plug-in, `count` buttons declared,
// control 0x45 on the set `first` and, when given, control 0x48 on `second`.
std::string Description(int count, const char* first, const char* second = nullptr) {
  auto button = [](ULONG number, const char* set) {
    const std::string n = std::to_string(number);
    return "<Button Number=\"" + n + "\" Name=\"Control " + n + "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + n +
           "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + set + "\"/></Trigger></Button>";
  };
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Devices><Macros><Macro>hubtest_plugin</Macro></Macros>"
         "<Device Model=\"" +
         std::to_string(kControlMouseModel) +
         "\" Class=\"1\" DisplayName=\"Simulated Control Mouse\" BaseDeviceName=\"Mouse\" NumberOfButtons=\"" +
         std::to_string(count) + "\"><Param GamingType=\"0\"/><Buttons>" + button(kControlButton, first) +
         (second ? button(kSecondButton, second) : "") + "</Buttons></Device></Devices>\n";
}

// Whether a visible dialog of the process is on the desktop.
bool DialogShown(DWORD pid) { return Run::WindowOf(pid, L"#32770", true) != nullptr; }

class VelmarisFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    DeleteFileW(VelmarisLog().c_str());
    ASSERT_TRUE(stage_.AddHandlerSets(kSets));
    ASSERT_TRUE(stage_.World().Load("velmouse20.sim"));
    ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  }
  // Starts the program over the plugged mouse; true once its window is
  // there and button 0x45 has registered.
  bool Start() {
    if (!run_.Start(L"/log") || !(window_ = run_.WaitForWindow())) return false;
    return WaitForRegistration(kControlButton, 1);
  }
  std::string Log() const { return ReadFileBytes(VelmarisLog()); }
  bool WaitForRegistration(ULONG button, size_t count) const {
    return WaitFor([&] { return Occurrences(Log(), "DONE Registering button " + std::to_string(button)) >= count; });
  }
  bool WaitForRecord(const std::string& text, size_t count = 1) const {
    return WaitFor([&] { return Occurrences(logs_.Recorded(), text) >= count; });
  }
  void Controls(const char* held) {
    ASSERT_TRUE(stage_.World().Ask(std::string("controls velmouse20") + (held ? std::string(" ") + held : "")).ok);
  }
  // A message handled by the window thread: false when it did not answer
  // (the program ended).
  bool Send(UINT message, LRESULT expected) { return SendAndWait(window_, message) == expected; }

  Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  FakeLogs logs_;
  velmaris::Run run_{stage_};
  HWND window_ = nullptr;
};

// The handler's loop hears the removal and a new arrival; the removed
// device, its trigger, set and handlers stay until the handlers of the
// press have returned, and go then.
TEST_F(VelmarisFaults, ADeviceRemovedWhileAHandlersLoopRunsGoesWhenTheHandlersReturn) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Modal")));
  HANDLE end = CreateEventW(nullptr, TRUE, FALSE, kHubTestModalEnd);
  ASSERT_TRUE(end);
  ASSERT_TRUE(Start()) << Log();
  Controls("0x45");
  ASSERT_TRUE(WaitForRecord("Go ButtonState=ButtonDown\n")) << logs_.Recorded();
  // The first device's loop handler, by its serial in the log.
  std::string modal;
  for (const std::string& line : Lines(logs_.Recorded()))
    if (line.rfind("ModalRecorder#", 0) == 0 && line.find(" Go ButtonState=ButtonDown") != std::string::npos)
      modal = line.substr(0, line.find(' '));
  ASSERT_FALSE(modal.empty()) << logs_.Recorded();
  ASSERT_TRUE(stage_.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitForRegistration(kControlButton, 2)) << Log();
  EXPECT_EQ(Occurrences(logs_.Recorded(), modal + " Cancel\n"), 0u) << logs_.Recorded();
  EXPECT_EQ(Occurrences(logs_.Recorded(), modal + " Release\n"), 0u) << logs_.Recorded();
  EXPECT_NE(Log().find("released when its handlers return"), std::string::npos) << Log();

  SetEvent(end);
  ASSERT_TRUE(WaitForRecord(modal + " Release\n")) << logs_.Recorded();
  // The loop returned, the set's second handler ran, then the handlers were
  // cancelled and released with their device.
  const std::vector<std::string> lines = Lines(logs_.Recorded());
  auto at = [&](const std::string& line, size_t from = 0) {
    return static_cast<size_t>(std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())),
                                         lines.end(), line) -
                               lines.begin());
  };
  const size_t returned = at(modal + " Go returns");
  ASSERT_LT(returned, lines.size()) << logs_.Recorded();
  size_t second = lines.size();
  for (size_t i = returned; i < lines.size() && second == lines.size(); ++i)
    if (lines[i].rfind("Recorder#", 0) == 0 && lines[i].find(" Go ButtonState=ButtonDown") != std::string::npos)
      second = i;
  EXPECT_LT(second, at(modal + " Cancel")) << logs_.Recorded();
  EXPECT_LT(at(modal + " Cancel"), at(modal + " Release")) << logs_.Recorded();

  // The new device's press runs (the loop ends at once now).
  Controls("0x45");
  ASSERT_TRUE(WaitForRecord(" Go returns\n", 2)) << logs_.Recorded();
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0\n", 2)) << logs_.Recorded();
  EXPECT_TRUE(run_.Running());
  CloseHandle(end);
}

// WM_APP+0x88 while a handler's loop runs: the model starts again once the
// handler has returned, and the device comes back.
TEST_F(VelmarisFaults, StartingAgainWhileAHandlersLoopRunsWaitsForIt) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Modal")));
  HANDLE end = CreateEventW(nullptr, TRUE, FALSE, kHubTestModalEnd);
  ASSERT_TRUE(end);
  ASSERT_TRUE(Start()) << Log();
  Controls("0x45");
  ASSERT_TRUE(WaitForRecord("Go ButtonState=ButtonDown\n")) << logs_.Recorded();
  ASSERT_TRUE(Send(WM_APP + 0x88, 0)) << Log();  // handled inside the loop
  EXPECT_EQ(Occurrences(logs_.Recorded(), " Release\n"), 0u) << logs_.Recorded();
  SetEvent(end);
  ASSERT_TRUE(WaitForRecord(" Go returns\n")) << logs_.Recorded();
  ASSERT_TRUE(WaitForRecord(" Release\n")) << logs_.Recorded();
  ASSERT_TRUE(WaitForRegistration(kControlButton, 2)) << Log();
  const std::string recorded = logs_.Recorded();
  EXPECT_LT(recorded.find(" Go returns\n"), recorded.find(" Release\n")) << recorded;
  Controls(nullptr);
  EXPECT_TRUE(run_.Running());
  CloseHandle(end);
}

// The user's settings name a program that is removed while the program
// runs; reading them again (the settings window's 0x8D2D) drops its
// overrides from the buttons read anew, and the button works.
TEST_F(VelmarisFaults, ReadingTheSettingsAgainAfterAProgramWasRemoved) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Record")));
  TempDir folder;
  const std::wstring program = folder.Path() + L"gone.exe";
  ASSERT_TRUE(WriteFileBytes(program, "MZ"));
  std::string doubled;
  for (char c : Narrow(program)) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  ASSERT_TRUE(stage_.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Velmaris><UserOptions/><Apps><App>" +
                                 doubled + "</App></Apps></Velmaris>\n"));
  ASSERT_TRUE(Start()) << Log();
  ASSERT_TRUE(DeleteFileW(program.c_str()));
  ASSERT_TRUE(Send(0x8D2D, 1)) << "the program ended at the reload\n" << Log();
  ASSERT_TRUE(WaitForRegistration(kControlButton, 2)) << Log();
  Controls("0x45");
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0\n")) << logs_.Recorded();
  EXPECT_TRUE(run_.Running());
}

// A description with more buttons than its device's "NumberOfButtons": the
// button beyond the count gets nothing, runs nothing, and the device goes
// and the settings are read again without its trigger reaching the freed
// device.
TEST_F(VelmarisFaults, AButtonBeyondTheDevicesCountIsRefusedWithItsTrigger) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(1, "Record", "Other")));
  ASSERT_TRUE(Start()) << Log();
  Controls("0x48");
  Controls(nullptr);
  Controls("0x45");
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord("Recorder#")) << logs_.Recorded();
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0\n")) << logs_.Recorded();
  for (const std::string& line : Lines(logs_.Recorded()))
    EXPECT_FALSE(line.rfind("OtherRecorder#", 0) == 0 && line.find(" Go ") != std::string::npos) << line;
  EXPECT_EQ(Occurrences(Log(), "DONE Registering button " + std::to_string(kSecondButton)), 0u) << Log();

  ASSERT_TRUE(stage_.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitForRecord(" Release\n")) << logs_.Recorded();
  EXPECT_TRUE(Send(0x8D2D, 1)) << "the program ended at the reload\n" << Log();
  EXPECT_TRUE(run_.Running());
}

// WM_APP+0x88 starts the event manager again: the devices go and come back
// as arrivals, and their buttons work again.
TEST_F(VelmarisFaults, StartingAgainBringsTheDevicesBack) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Record")));
  ASSERT_TRUE(Start()) << Log();
  ASSERT_TRUE(Send(WM_APP + 0x88, 0)) << Log();
  ASSERT_TRUE(WaitForRecord(" Release\n")) << logs_.Recorded();
  ASSERT_TRUE(WaitForRegistration(kControlButton, 2)) << Log();
  Controls("0x45");
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0\n")) << logs_.Recorded();
  EXPECT_TRUE(run_.Running());
}

// At its end the program closes the device's configuration window that
// the utility library names (s_VesmiraConfigHwnd), as it closes the
// settings window.
TEST_F(VelmarisFaults, AtItsEndTheProgramClosesTheConfigurationWindow) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Config")));
  ASSERT_TRUE(Start()) << Log();
  Controls("0x45");
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord(" window open\n")) << logs_.Recorded();
  velmaris::Run shutdown(stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(shutdown.WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(run_.WaitExit(), std::optional<DWORD>(0));
  EXPECT_NE(logs_.Recorded().find("ConfigWindow WM_CLOSE\n"), std::string::npos) << logs_.Recorded();
}

// Started as a user starts it, without the settings library "ornui.dll"
// and the pairing wizard "RfPairWiz.exe" beside it: a settings request and
// a receiver's pairing request each leave a line in the log, no box holds
// the window thread, and the buttons go on working.
TEST_F(VelmarisFaults, WithoutTheSettingsLibraryAndTheWizardItLogsAndShowsNoBox) {
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description(2, "Record")));
  ASSERT_EQ(GetFileAttributesW((stage_.ProgramDir() + L"ornui.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(GetFileAttributesW((stage_.ProgramDir() + L"RfPairWiz.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(Start()) << Log();
  PostMessageW(window_, WM_COMMAND, 132, 0);
  ASSERT_TRUE(WaitFor([&] { return Log().find("ornui.dll could not be loaded") != std::string::npos; })) << Log();
  PostMessageW(window_, 0x8D25, 0x1234, 0);
  ASSERT_TRUE(WaitFor([&] { return Log().find("RfPairWiz.exe (error") != std::string::npos; })) << Log();
  EXPECT_TRUE(Send(WM_APP + 9, 1));
  EXPECT_FALSE(DialogShown(run_.Pid()));
  Controls("0x45");
  Controls(nullptr);
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0\n")) << logs_.Recorded();
  EXPECT_FALSE(DialogShown(run_.Pid()));
}

}  // namespace
