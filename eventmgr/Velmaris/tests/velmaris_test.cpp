// Velmaris.exe as a user meets it: the program started from a copy of the
// product folder over the staged driver layer and a ZEPHSIM world, its
// button presses seen in the recording plug-in's log and in the marker's
// record, its instances, its shutdown and its start without configuration.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "Marker.h"
#include "VelmarisStage.h"
#include "RealInput.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

const char kRecordAndLaunch[] =
    "<HandlerSet Name=\"RecordAndLaunch\"><Handler Class=\"Recorder\"/><Handler Class=\"FileLauncher\"/></HandlerSet>";

std::string Description() {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  // The recording plug-in is named by the description, as a device's own
  // plug-ins are.
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  return xml;
}

std::string UserFile(const std::wstring& program) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Velmaris><Devices>"
         "<Device Model=\"16781313\" Class=\"1\"><Buttons><Button Number=\"15728709\" Name=\"Control 45\">"
         "<Trigger Class=\"ButtonPress\"><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"RecordAndLaunch\">"
         "<Handler Class=\"Recorder\"/><Handler Class=\"FileLauncher\"><Param FileName=\"" +
         Narrow(program) + "\" Parameters=\"--from velmaris\"/></Handler>"
         "</TriggerState></Trigger></Button></Buttons></Device></Devices></Velmaris>\n";
}

size_t MarkerWindows() {
  size_t count = 0;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (wcscmp(name, L"ZephMarkerWindow") == 0) ++*reinterpret_cast<size_t*>(param);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

class VelmarisRun : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", recorderLog_.c_str());
    DeleteFileW(recorderLog_.c_str());
    DeleteFileW(VelmarisLog().c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", nullptr); }

  std::string Recorded() const { return ReadFileBytes(recorderLog_); }
  // Until the recorder's log holds this line `count` times.
  bool WaitForRecord(const std::string& line, size_t count = 1) const {
    return WaitFor([&] { return Occurrences(Recorded(), line + "\n") >= count; });
  }
  // Until the button trigger has registered control 0x45 `count` times.
  bool WaitForRegistration(size_t count) const {
    return WaitFor(
        [&] { return Occurrences(ReadFileBytes(VelmarisLog()), "DONE Registering button 15728709") >= count; });
  }
  void Press() { ASSERT_TRUE(stage_.World().Ask("controls velmouse20 0x45").ok); }
  void Release() { ASSERT_TRUE(stage_.World().Ask("controls velmouse20").ok); }

  Stage stage_{{L"hubtest_plugin.dll", L"hubtest_plugin.xml"}};
  TempDir temp_;
  std::wstring recorderLog_ = temp_.Path() + L"recorder.log";
};

// The whole road of one press: ZEPHSIM, the report-protocol module, the
// driver's main process and client library, the wrapper, the device object
// and its button, the action library's trigger, the trigger state and its
// handlers, one of them the launcher.
TEST_F(VelmarisRun, APressRunsItsHandlersForADevicePresentAtStartAndOnePluggedLater) {
  MarkerRun marker;
  ASSERT_TRUE(stage_.AddHandlerSets(kRecordAndLaunch));
  ASSERT_TRUE(stage_.PutDescription(L"PointingDevice", kControlMouseModel, Description()));
  ASSERT_TRUE(stage_.PutUserFile(UserFile(MarkerRun::Program())));
  ASSERT_TRUE(stage_.World().Load("velmouse20.sim"));
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  RegValueGuard config(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", L"ConfigVelmaris");
  ASSERT_TRUE(config.SetString(L"1"));

  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start(L"/log"));
  ASSERT_TRUE(run.WaitForWindow());
  ASSERT_TRUE(WaitForRegistration(1)) << ReadFileBytes(VelmarisLog()) << stage_.Driver().Trace();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegQueryValueExW(key, L"ConfigVelmaris", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
      << "the start takes the settings request";
  RegCloseKey(key);

  Press();
  ASSERT_TRUE(WaitForRecord("Recorder#1 Go ButtonState=ButtonDown")) << Recorded();
  Release();
  ASSERT_TRUE(WaitForRecord("Recorder#1 Stop ButtonState=ButtonUp 0")) << Recorded();
  const std::string recorded = Recorded();
  const size_t down = recorded.find("Recorder#1 SetState 2\nRecorder#1 Go ButtonState=ButtonDown\n");
  const size_t up = recorded.find("Recorder#1 SetState 3\nRecorder#1 Stop ButtonState=ButtonUp 0\n");
  EXPECT_NE(down, std::string::npos) << recorded;
  EXPECT_NE(up, std::string::npos) << recorded;
  EXPECT_LT(down, up);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.Get("cmdline"), "\"" + Narrow(MarkerRun::Program()) + "\" --from velmaris");
  EXPECT_EQ(MarkerWindows(), 1u) << "one press, one start";

  // A second start hands over its command line and ends; the first stays.
  velmaris::Run second(stage_);
  ASSERT_TRUE(second.Start(L"/show /x"));
  EXPECT_EQ(second.WaitExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(run.Running());

  // Unplugged: its handlers are cancelled, and a press does nothing.
  ASSERT_TRUE(stage_.World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitForRecord("Recorder#1 Cancel")) << Recorded();
  ASSERT_TRUE(WaitForRecord("Recorder#1 Release")) << Recorded();
  // Plugged again: a new device object, a new registration, a new press.
  ASSERT_TRUE(stage_.World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitForRegistration(2)) << ReadFileBytes(VelmarisLog());
  Press();
  Release();
  ASSERT_TRUE(WaitForRecord("Stop ButtonState=ButtonUp 0", 2)) << Recorded();
  EXPECT_EQ(Occurrences(Recorded(), "Go ButtonState=ButtonDown\n"), 2u) << "the press while unplugged ran nothing";

  // Shutdown: the plug-ins are told, the program ends, and with its
  // registrations gone the driver's main process leaves with it.
  velmaris::Run shutdown(stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(shutdown.WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  EXPECT_NE(Recorded().find("Shutdown\n"), std::string::npos) << Recorded();
  EXPECT_TRUE(WaitFor([] { return !FindWindowW(L"ZEPHMainProcessWindow", nullptr); }))
      << "the main process outlived its last client";
  if (HWND window = marker.Window()) PostMessageW(window, WM_CLOSE, 0, 0);
}

// The installer's request runs the set-up wizard beside the program, and the
// start takes the request: the wizard runs once.
TEST_F(VelmarisRun, TheSetupWizardRunsOnceAtStart) {
  MarkerRun wizard;
  const std::wstring program = stage_.ProgramDir() + L"OtWizard.exe";
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), program.c_str(), FALSE));
  RegValueGuard request(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", L"OTWInstalled");
  ASSERT_TRUE(request.SetString(L""));
  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitForWindow());
  ASSERT_TRUE(wizard.Wait());
  EXPECT_NE(wizard.Get("cmdline").find(Narrow(program)), std::string::npos) << wizard.Get("cmdline");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegQueryValueExW(key, L"OTWInstalled", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  velmaris::Run shutdown(stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  if (HWND window = wizard.Window()) PostMessageW(window, WM_CLOSE, 0, 0);
}

// Without an instance, a shutdown or a settings request with an exit
// switch starts nothing.
TEST_F(VelmarisRun, WithoutAnInstanceExitSwitchesStartNothing) {
  for (const wchar_t* args : {L"/shutdown", L"/show /x"}) {
    velmaris::Run run(stage_);
    ASSERT_TRUE(run.Start(args));
    EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0)) << Narrow(args);
    EXPECT_EQ(FindWindowW(kMainClass, nullptr), nullptr);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"CTarvInstanceCheck_MMF_Velmaris");
    EXPECT_EQ(mapping, nullptr) << Narrow(args);
    if (mapping) CloseHandle(mapping);
  }
}

// Without its configuration the program says so in a message box and ends.
TEST_F(VelmarisRun, WithoutItsConfigurationItShowsTheFallbackTextAndEnds) {
  ASSERT_TRUE(DeleteFileW((stage_.ProgramDir() + L"default.xml").c_str()));
  velmaris::Run run(stage_);
  ASSERT_TRUE(run.Start());
  // The box and its text (its controls come a moment after its window).
  HWND box = nullptr;
  wchar_t text[512] = {};
  ASSERT_TRUE(WaitFor([&] {
    box = FindWindowW(L"#32770", L"Tarvello Velmaris");
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
          wchar_t found[512] = {};
          GetWindowTextW(child, found, 512);
          if (wcsstr(found, L"Velmaris has encountered a problem")) wcscpy(reinterpret_cast<wchar_t*>(param), found);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(text));
    return box && text[0];
  }));
  EXPECT_STREQ(text, L"Velmaris has encountered a problem, and can not continue.\nPlease reinstall Velmaris to correct this.");
  ASSERT_TRUE(ClickDlgItem(box, IDOK));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
  EXPECT_EQ(FindWindowW(kMainClass, nullptr), nullptr);
}

}  // namespace
