// The driver main process as a real process: ZEPHMNPR.exe and ZEPHAPI.dll
// staged in a folder of their own with the test modules under the module
// file names. The modules write every call they receive into a log the test
// reads; the trace log shows the main process's own steps; the test posts
// and sends the system's notices to the main window and ends every process
// it started by closing its window, or by its id.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <wtsapi32.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileHolder.h"
#include "HostProcess.h"
#include "TestSupport.h"
#include "UmdContract.h"

using namespace zephtest;

namespace {

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
constexpr wchar_t kBluetoothKey[] = L"SOFTWARE\\Tarvello\\Bluetooth";
constexpr wchar_t kNotifyKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\TBTServ";
constexpr char kWindowName[] = "ZEPHMainProcessWindow";

// One call a test module received.
struct ModuleCall {
  ULONG index;
  std::string entry;
  std::string detail;
};

std::vector<ModuleCall> ParseCalls(const std::string& text) {
  std::vector<ModuleCall> calls;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    const size_t b = line.find(' ', a + 1);
    ModuleCall call;
    call.index = std::stoul(line.substr(0, a));
    call.entry = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    call.detail = b == std::string::npos ? "" : line.substr(b + 1);
    calls.push_back(call);
  }
  return calls;
}

// Positions in the call list of one kind of call, and the indexes in order.
std::vector<size_t> Positions(const std::vector<ModuleCall>& calls, const std::string& entry,
                              const std::string& detail = "") {
  std::vector<size_t> out;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].entry == entry && (detail.empty() || calls[i].detail == detail)) out.push_back(i);
  return out;
}
std::vector<ULONG> Indexes(const std::vector<ModuleCall>& calls, const std::string& entry,
                           const std::string& detail = "") {
  std::vector<ULONG> out;
  for (size_t i : Positions(calls, entry, detail)) out.push_back(calls[i].index);
  return out;
}
std::vector<ULONG> ControlCodes(const std::vector<ModuleCall>& calls, ULONG index) {
  std::vector<ULONG> out;
  for (const auto& c : calls)
    if (c.index == index && c.entry == "Control") out.push_back(std::stoul(c.detail));
  return out;
}

// A folder laid out as the install folder: the main program, the library,
// the runtime and whatever modules a test puts beside them.
class Stage {
 public:
  Stage() {
    ok_ = CopyFileW((ProductDir() + L"ZEPHAPI.dll").c_str(), (Dir() + L"ZEPHAPI.dll").c_str(), FALSE) &&
          CopyFileW((ProductDir() + L"ZEPHMNPR.exe").c_str(), (Dir() + L"ZEPHMNPR.exe").c_str(), FALSE) &&
          StageRuntime(Dir());
  }
  bool ok() const { return ok_; }
  const std::wstring& Dir() const { return dir_.Path(); }
  bool Add(const wchar_t* testFile, const wchar_t* name) const {
    return CopyFileW((TestDir() + testFile).c_str(), (Dir() + name).c_str(), FALSE) != FALSE;
  }
  // The complete module under every module file name.
  bool AddAllModules() const {
    for (const wchar_t* name : {L"ZEPHZW.DLL", L"ZEPHKTID.DLL", L"ZEPHDBG.DLL", L"ZEPHXPP.DLL", L"ZEPHUSB.DLL",
                                L"ZEPHHID.DLL", L"ZEPHMOU.DLL"})
      if (!Add(L"testumd_full.dll", name)) return false;
    return true;
  }
  std::wstring ModuleLogPath() const { return Dir() + L"modules.log"; }
  std::wstring TraceLogPath() const { return Dir() + L"trace.txt"; }
  std::vector<ModuleCall> Calls() const { return ParseCalls(ReadFileBytes(ModuleLogPath())); }
  std::string Trace() const { return ReadFileBytes(TraceLogPath()); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// One run of ZEPHMNPR.exe /API from a stage.
class MainRun {
 public:
  bool Start(const Stage& stage, std::vector<std::wstring> env = {}, const std::wstring& args = L"/API") {
    env.push_back(L"ZEPHTESTUMD_LOG=" + stage.ModuleLogPath());
    const std::wstring program = stage.Dir() + L"ZEPHMNPR.exe";
    return process_.Start(program, L"\"" + program + L"\" " + args, env);
  }
  // Until this process is the running main process. The view stays open
  // for the test: it is the test's window on the shared memory.
  bool WaitRunning(std::optional<ShareView>& view) {
    return WaitFor([&] {
      if (!view || !*view) view.emplace();
      return *view && (*view)->dwMainProcessId == Pid() && (*view)->lMainProcessState == QD_MAINPROC_RUNNING;
    });
  }
  HWND Window() const {
    HWND window = FindWindowA(kWindowName, kWindowName);
    DWORD pid = 0;
    if (window) GetWindowThreadProcessId(window, &pid);
    return pid == Pid() ? window : nullptr;
  }
  // A notice as the system sends it; the window procedure's answer.
  std::optional<LRESULT> Send(UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(Window(), message, wParam, lParam, SMTO_BLOCK, kLongWaitMs, &result)) return std::nullopt;
    return static_cast<LRESULT>(result);
  }
  // Closes the main window as the client manager does; the exit code.
  std::optional<DWORD> Close() {
    HWND window = Window();
    if (!window || !PostMessageA(window, WM_CLOSE, 0, 0)) return std::nullopt;
    return process_.Wait(kLongWaitMs);
  }
  std::optional<DWORD> Wait(DWORD ms) { return process_.Wait(ms); }
  DWORD Pid() const { return process_.Pid(); }

 private:
  ChildProcess process_;
};

class MainProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(stage_.ok());
    ASSERT_TRUE(trace_.Apply(stage_.TraceLogPath()));
    zephFlags_.Delete();
    btPath_.Delete();
    btNotify_.Delete();
  }

  Stage stage_;
  tMainShare* share() const { return view_ ? view_->get() : nullptr; }
  std::optional<ShareView> view_;
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard btPath_{HKEY_LOCAL_MACHINE, kBluetoothKey, L"Path"};
  RegValueGuard btNotify_{HKEY_LOCAL_MACHINE, kNotifyKey, L"DllName"};
};

// The DevMgrApi slots a module finds set, as this process binds the same
// system functions by name.
ULONGLONG ExpectedSlots(bool bluetooth) {
  ULONGLONG mask = 0;
  for (ULONG slot = 0; slot <= 26; ++slot)
    if (slot != 8) mask |= 1ull << slot;
  auto bind = [&](const wchar_t* library, ULONG firstSlot, std::vector<const char*> names) {
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    for (size_t i = 0; i < names.size(); ++i)
      if (module && GetProcAddress(module, names[i])) mask |= 1ull << (firstSlot + i);
    if (module) FreeLibrary(module);
  };
  bind(L"hid.dll", 27,
       {"HidD_GetPreparsedData", "HidD_FreePreparsedData", "HidD_GetAttributes", "HidD_GetSerialNumberString",
        "HidD_GetHidGuid", "HidP_GetCaps", "HidP_GetButtonCaps", "HidP_GetValueCaps", "HidP_GetUsages",
        "HidP_SetUsages", "HidP_UnsetUsages", "HidP_GetUsagesEx", "HidP_GetUsageValue",
        "HidP_GetLinkCollectionNodes", "HidP_GetSpecificButtonCaps", "HidP_TranslateUsagesToI8042ScanCodes"});
  bind(L"cfgmgr32.dll", 44,
       {"CM_Get_Parent", "CM_Get_Depth", "CM_Get_Device_IDA", "CM_Locate_DevNodeA", "CMP_WaitNoPendingInstallEvents"});
  bind(L"advapi32.dll", 49, {"ConvertStringSecurityDescriptorToSecurityDescriptorA"});
  if (bluetooth) mask |= 0xFull << 50;
  return mask;
}

TEST_F(MainProcessTest, LoadsTheModulesInOrderAndStartsThemOnlyOnceAllAreLoaded) {
  ASSERT_TRUE(stage_.AddAllModules());
  MainRun main;
  ASSERT_TRUE(main.Start(stage_));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
  ASSERT_NE(main.Window(), nullptr);

  // Running: every module was loaded, started and told to enumerate.
  auto calls = stage_.Calls();
  const std::vector<ULONG> loadOrder = {2, 1, 4, 3, 9, 6, 7, 8, 10, 11, 12, 5};
  const std::vector<ULONG> indexOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(Indexes(calls, "Control", "0"), loadOrder);
  EXPECT_EQ(Indexes(calls, "MainInit"), indexOrder);
  EXPECT_EQ(Indexes(calls, "Control", "6"), indexOrder);
  ASSERT_FALSE(Positions(calls, "MainInit").empty());
  EXPECT_LT(Positions(calls, "Control", "0").back(), Positions(calls, "MainInit").front())
      << "a module starts only once every module is loaded";
  EXPECT_LT(Positions(calls, "MainInit").back(), Positions(calls, "Control", "6").front());

  // What the modules were handed.
  const ULONGLONG expected = ExpectedSlots(false);
  for (size_t i : Positions(calls, "MainInit"))
    EXPECT_EQ(std::stoull(calls[i].detail, nullptr, 16), expected) << "module " << calls[i].index;

  ASSERT_EQ(main.Close(), 0u) << stage_.Trace();
  calls = stage_.Calls();
  EXPECT_EQ(Indexes(calls, "MainExit"), indexOrder);
  EXPECT_EQ(share()->dwMainProcessId, 0u);
  EXPECT_EQ(share()->lMainProcessState, QD_MAINPROC_STOPPED);
  EXPECT_EQ(share()->GlobalDevicePos, QD_INVALID_POS);
  const std::string trace = stage_.Trace();
  for (const char* text : {"MainLoadUMD - UMD 3 - DLL ZEPHDBG.DLL OPEN.", "QD_Main - ENTER message loop.",
                           "MainExit - Exit.", "QD_Main - EXIT message loop.", "QD_Main - Exit."})
    EXPECT_NE(trace.find(text), std::string::npos) << text;
}

TEST_F(MainProcessTest, ModulesThatBreakTheContractAreLeftOut) {
  ASSERT_TRUE(stage_.Add(L"testumd_nounreg.dll", L"ZEPHKTID.DLL"));  // 2: no UnregisterEvent
  ASSERT_TRUE(stage_.Add(L"testumd_nostop.dll", L"ZEPHZW.DLL"));     // 1: no DeviceStop, DeviceCleanup
  ASSERT_TRUE(stage_.Add(L"testumd_v02.dll", L"ZEPHXPP.DLL"));       // 4: reports 0.2
  ASSERT_TRUE(stage_.Add(L"testumd_v02.dll", L"ZEPHDBG.DLL"));       // 3: must report 0.0
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHMOU.DLL"));
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHHID.DLL"));      // 11 fails its MainInit
  // No ZEPHUSB.DLL (5).
  MainRun main;
  ASSERT_TRUE(main.Start(stage_, {L"ZEPHTESTUMD_FAIL_INIT=,11,"}));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
  ASSERT_EQ(main.Close(), 0u) << stage_.Trace();

  struct Expect {
    ULONG index;
    bool versionAsked, started, enumerated;
    size_t exits;
  } table[] = {
      {1, true, true, true, 1},    {2, false, false, false, 0}, {3, true, false, false, 0},
      {4, true, false, false, 0},  {5, false, false, false, 0}, {6, true, true, true, 1},
      {7, true, true, true, 1},    {8, true, true, true, 1},    {9, true, true, true, 1},
      {10, true, true, true, 1},   {11, true, true, false, 1},  {12, true, true, true, 1},
  };
  const auto calls = stage_.Calls();
  auto has = [&](ULONG index, const std::string& entry, const std::string& detail) {
    for (const auto& c : calls)
      if (c.index == index && c.entry == entry && (detail.empty() || c.detail == detail)) return true;
    return false;
  };
  for (const auto& e : table) {
    SCOPED_TRACE("module " + std::to_string(e.index));
    EXPECT_EQ(has(e.index, "Control", "0"), e.versionAsked);
    EXPECT_EQ(has(e.index, "MainInit", ""), e.started);
    EXPECT_EQ(has(e.index, "Control", "6"), e.enumerated);
    size_t exits = 0;
    for (const auto& c : calls) exits += c.index == e.index && c.entry == "MainExit";
    EXPECT_EQ(exits, e.exits);
  }
  // The failed start was undone at once, before any module enumerated.
  const auto exitsOf11 = Positions(calls, "MainExit");
  ASSERT_FALSE(exitsOf11.empty());
  EXPECT_EQ(calls[exitsOf11.front()].index, 11u);
  EXPECT_LT(exitsOf11.front(), Positions(calls, "Control", "6").front());

  const std::string trace = stage_.Trace();
  const std::string dir = Narrow(stage_.Dir());
  for (const std::string& text :
       {std::string("MainClearUMD - UMD 2 cleared."), std::string("MainLoadUMDDlls - MainInit for UMD 11 failed."),
        std::string("MainLoadUMDDlls - Performing cleanup for UMD 11."),
        "<warning> MainLoadUMD - UMD[5] file '" + dir + "ZEPHUSB.DLL' is not present."})
    EXPECT_NE(trace.find(text), std::string::npos) << text;
}

TEST_F(MainProcessTest, RunsWithModuleZeroAloneWithoutModuleLibraries) {
  MainRun main;
  ASSERT_TRUE(main.Start(stage_));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
  EXPECT_NE(share()->GlobalDevicePos, QD_INVALID_POS) << "the global device exists";
  EXPECT_EQ(share()->deviceList.ulItemCount, 1u);
  ASSERT_EQ(main.Close(), 0u) << stage_.Trace();
  EXPECT_EQ(share()->GlobalDevicePos, QD_INVALID_POS);
  EXPECT_EQ(share()->deviceList.ulItemCount, 0u);
  EXPECT_TRUE(stage_.Calls().empty());

  const std::string trace = stage_.Trace();
  const std::string dir = Narrow(stage_.Dir());
  const std::string debugMissing = "MainLoadUMD - UMD[3] file '" + dir + "ZEPHDBG.DLL' is not present.";
  EXPECT_NE(trace.find(debugMissing), std::string::npos) << trace;
  EXPECT_EQ(trace.find("<warning> " + debugMissing), std::string::npos) << "a missing debugging module is normal";
  EXPECT_NE(trace.find("<warning> MainLoadUMD - UMD[4] file '" + dir + "ZEPHXPP.DLL' is not present."),
            std::string::npos);
  EXPECT_NE(trace.find("MainLoadUMDDlls - Starting initialization of UMD 0."), std::string::npos);
  EXPECT_EQ(trace.find("MainLoadUMDDlls - MainInit for UMD 0 failed."), std::string::npos);
}

TEST_F(MainProcessTest, WithTheEncipherSwitchItEndsBeforeItsWindowAndModules) {
  ASSERT_TRUE(stage_.AddAllModules());
  MainRun main;
  ASSERT_TRUE(main.Start(stage_, {}, L"/API /ECRPT"));
  EXPECT_EQ(main.Wait(kLongWaitMs), 0u);
  const std::string trace = stage_.Trace();
  EXPECT_NE(trace.find("QD_Main - Called for encrypting Device.ini."), std::string::npos) << trace;
  EXPECT_NE(trace.find("DeviceLoadModelTable"), std::string::npos) << "the model table was loaded";
  EXPECT_EQ(trace.find("QD_Main - ENTER message loop."), std::string::npos);
  EXPECT_EQ(trace.find("MainLoadUMD - Entry"), std::string::npos);
  EXPECT_TRUE(stage_.Calls().empty()) << "no module was loaded";
}

// The encipher run while another program reads a plain model file: the
// file keeps its plain content whole and the refused save is traced; once
// the reader has let go, the next run enciphers it.
TEST_F(MainProcessTest, WithTheEncipherSwitchAModelFileHeldOpenStaysWholeAndTheFailedSaveIsTraced) {
  const std::wstring file = stage_.Dir() + L"Held.ini";
  const std::string plain = ";ZEPH\r\n[0x01000E77]\r\nNAME=Held model\r\n";
  ASSERT_TRUE(WriteFileBytes(file, plain));
  {
    FileHolder reader;
    ASSERT_TRUE(reader.Hold(file, kReaderSharing));
    MainRun main;
    ASSERT_TRUE(main.Start(stage_, {}, L"/API /ECRPT"));
    EXPECT_EQ(main.Wait(kLongWaitMs), 0u);
  }
  EXPECT_EQ(ReadFileBytes(file), plain);
  const std::string trace = stage_.Trace();
  EXPECT_NE(trace.find("IniWriteEncipheredFile - Saving '" + Narrow(file) + "' Failed"), std::string::npos) << trace;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((stage_.Dir() + L"*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file is left";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);

  MainRun again;
  ASSERT_TRUE(again.Start(stage_, {}, L"/API /ECRPT"));
  EXPECT_EQ(again.Wait(kLongWaitMs), 0u);
  const std::string enciphered = ReadFileBytes(file);
  EXPECT_NE(enciphered.substr(0, 5), ";ZEPH");
  EXPECT_EQ(enciphered.size(), 4 + (plain.size() + 7) / 8 * 8 + 8) << "length, the text in whole blocks, the check block";
}

TEST_F(MainProcessTest, ASecondMainProcessReturnsAtOnceAndLeavesTheFirstRunning) {
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHZW.DLL"));
  MainRun first;
  ASSERT_TRUE(first.Start(stage_));
  ASSERT_TRUE(first.WaitRunning(view_)) << stage_.Trace();

  MainRun second;
  ASSERT_TRUE(second.Start(stage_));
  EXPECT_EQ(second.Wait(kLongWaitMs), 0u);
  EXPECT_NE(stage_.Trace().find("QD_Main - Not running from main process."), std::string::npos);
  EXPECT_EQ(share()->dwMainProcessId, first.Pid());
  EXPECT_EQ(share()->lMainProcessState, QD_MAINPROC_RUNNING);
  EXPECT_EQ(Indexes(stage_.Calls(), "MainInit"), std::vector<ULONG>{1}) << "the modules were started once";
  EXPECT_TRUE(first.Send(WM_NULL, 0, 0).has_value()) << "the first main window still answers";

  ASSERT_EQ(first.Close(), 0u);
}

TEST_F(MainProcessTest, SessionPowerAndConsoleNoticesReachEveryModule) {
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHZW.DLL"));
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHXPP.DLL"));
  MainRun main;
  ASSERT_TRUE(main.Start(stage_));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
  const LPARAM console = static_cast<LPARAM>(WTSGetActiveConsoleSessionId());

  // A notice, and how many Control calls each module has had from this
  // case once the notice's work is over.
  struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    size_t codesAfter;
  };
  struct Case {
    const char* what;
    std::vector<Notice> notices;
    std::vector<ULONG> codes;  // what each module receives
    const char* trace;         // the session state as the work saw it
  } cases[] = {
      {"suspend and resume",
       {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0, 1}, {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 2}},
       {2, 1},
       "MainOnResumeThread - entry - wParam:0x00000007 - dwSessionState:0x00000004"},
      {"resume without a suspend notice",
       {{WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 2}},
       {2, 1},
       "MainOnResumeThread - Unexpected resume event"},
      {"locked console switched away and back",
       {{WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, console, 0},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, console, 1},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, console, 1},
        {WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, console, 3}},
       {3, 4, 6},
       "MainOnConsoleConnectThread - Entry - 00000003."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = stage_.Calls().size();
    auto fresh = [&] {
      auto all = stage_.Calls();
      return std::vector<ModuleCall>(all.begin() + static_cast<long>(before), all.end());
    };
    // Each notice's work is over before the next notice comes, as when they
    // come from a person at the console.
    for (const Notice& n : c.notices) {
      const auto result = main.Send(n.message, n.wParam, n.lParam);
      ASSERT_TRUE(result.has_value());
      if (n.message == WM_POWERBROADCAST) {
        EXPECT_EQ(*result, TRUE);
      }
      EXPECT_TRUE(WaitFor([&] { return ControlCodes(fresh(), 4).size() >= n.codesAfter; }));
    }
    Sleep(100);  // nothing more arrives
    EXPECT_EQ(ControlCodes(fresh(), 1), c.codes);
    EXPECT_EQ(ControlCodes(fresh(), 4), c.codes);
    EXPECT_NE(stage_.Trace().find(c.trace), std::string::npos) << c.trace;
  }
  ASSERT_EQ(main.Close(), 0u);
}

TEST_F(MainProcessTest, EndOfSessionStopsTheClientsAndACancelLetsThemCallAgain) {
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHZW.DLL"));
  MainRun main;
  ASSERT_TRUE(main.Start(stage_));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();

  EXPECT_EQ(main.Send(WM_QUERYENDSESSION, 0, 0), std::optional<LRESULT>(TRUE)) << "the session may end";
  EXPECT_EQ(share()->lMainProcessState, QD_MAINPROC_SESSION_END);
  EXPECT_TRUE(WaitFor([&] { return ControlCodes(stage_.Calls(), 1).back() == QD_API_DISCONNECT; }));

  EXPECT_EQ(main.Send(WM_ENDSESSION, FALSE, 0), std::optional<LRESULT>(0));
  EXPECT_EQ(share()->lMainProcessState, QD_MAINPROC_RUNNING) << "a cancelled end lets the clients call again";
  EXPECT_TRUE(WaitFor([&] { return ControlCodes(stage_.Calls(), 1).size() >= 5; }));
  EXPECT_EQ(ControlCodes(stage_.Calls(), 1), (std::vector<ULONG>{0, 6, 3, 4, 6}));

  // This time the session ends.
  EXPECT_EQ(main.Send(WM_QUERYENDSESSION, 0, 0), std::optional<LRESULT>(TRUE));
  EXPECT_EQ(main.Send(WM_ENDSESSION, TRUE, 0), std::optional<LRESULT>(0));
  EXPECT_EQ(ControlCodes(stage_.Calls(), 1).back(), QD_API_DISCONNECT) << "answered once the modules let go";
  EXPECT_NE(stage_.Trace().find("WM_QUERYENDSESSION was successfull. We're going down..."), std::string::npos);
  ASSERT_EQ(main.Close(), 0u);
  EXPECT_EQ(share()->lMainProcessState, QD_MAINPROC_SESSION_END) << "clients find the session ended";
  EXPECT_EQ(share()->dwMainProcessId, 0u);
}

TEST_F(MainProcessTest, CloseAgainDuringTheShutDownEndsNothingEarly) {
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHZW.DLL"));
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHXPP.DLL"));
  MainRun main;
  ASSERT_TRUE(main.Start(stage_, {L"ZEPHTESTUMD_EXIT_DELAY_MS=1500"}));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
  HWND window = main.Window();
  ASSERT_NE(window, nullptr);

  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  // Module 1 is in its MainExit, on the kill thread.
  ASSERT_TRUE(WaitFor([&] { return !Indexes(stage_.Calls(), "MainExit").empty(); }));
  for (int i = 0; i < 3; ++i) PostMessageA(window, WM_CLOSE, 0, 0);

  EXPECT_EQ(main.Wait(kLongWaitMs), 0u) << "the process ended cleanly";
  EXPECT_EQ(Indexes(stage_.Calls(), "MainExit"), (std::vector<ULONG>{1, 4})) << "every module was shut down";
  const std::string trace = stage_.Trace();
  EXPECT_NE(trace.find("MainWindowProc - WM_CLOSE ignored: the shut-down is still running."), std::string::npos);
  const size_t exitPos = trace.find("MainExit - Exit.");
  const size_t destroyPos = trace.find("MainWindowProc - WM_DESTROY.");
  ASSERT_NE(exitPos, std::string::npos);
  ASSERT_NE(destroyPos, std::string::npos);
  EXPECT_LT(exitPos, destroyPos) << "the window goes only after the shut-down";
}

TEST_F(MainProcessTest, GlobalEventsAreOpenToEveryoneButTheirSecurityIsNot) {
  MainRun main;
  ASSERT_TRUE(main.Start(stage_));
  ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();

  struct Case {
    const char* name;
    bool signalled;
  } cases[] = {
      {"Global\\TarvelloVelmarisBeepEnabled", true},
      {"Global\\TarvelloVelmarisMouseCPLOpened", false},
      {"Global\\TarvelloVelmarisMouseCPLClosed", false},
      {"Global\\TarvelloVelmarisTarvMouseInUse", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE | READ_CONTROL, FALSE, c.name);
    ASSERT_NE(event, nullptr) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(event, 0) == WAIT_OBJECT_0, c.signalled);

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetSecurityInfo(event, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&ace->SidStart), everyone));
    EXPECT_NE(ace->Mask, 0u);
    EXPECT_EQ(ace->Mask & (GENERIC_ALL | WRITE_DAC | WRITE_OWNER | DELETE), 0u) << std::hex << ace->Mask;
    LocalFree(sd);
    CloseHandle(event);
  }
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\QD_ZEPH_MainSessionMutex");
  EXPECT_NE(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
  ASSERT_EQ(main.Close(), 0u);
}

TEST_F(MainProcessTest, TheBluetoothServiceLibraryIsFoundThroughTheRegistry) {
  ASSERT_TRUE(stage_.Add(L"testumd_full.dll", L"ZEPHZW.DLL"));
  ASSERT_TRUE(stage_.Add(L"TBTServ.dll", L"TBTServ.dll"));
  TempDir empty;
  std::wstring folder = stage_.Dir();
  folder.pop_back();
  struct Case {
    const char* what;
    std::wstring path, notify;
    bool bound;
  } cases[] = {
      {"folder without a backslash", folder, L"", true},
      {"folder with a backslash", stage_.Dir(), L"", true},
      {"logon notification entry", L"", stage_.Dir() + L"TBTServ.dll", true},
      {"folder without the library", empty.Path(), L"", false},
      {"no entry", L"", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(stage_.ModuleLogPath().c_str());
    ASSERT_TRUE(c.path.empty() ? btPath_.Delete() : btPath_.SetString(c.path));
    ASSERT_TRUE(c.notify.empty() ? btNotify_.Delete() : btNotify_.SetString(c.notify));

    MainRun main;
    ASSERT_TRUE(main.Start(stage_));
    ASSERT_TRUE(main.WaitRunning(view_)) << stage_.Trace();
    const auto calls = stage_.Calls();
    const auto inits = Positions(calls, "MainInit");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(std::stoull(calls[inits[0]].detail, nullptr, 16), ExpectedSlots(c.bound));
    ASSERT_EQ(main.Close(), 0u);
    view_.reset();
  }
}

}  // namespace

namespace {

// The main process outlives the client that starts it: it must not keep any
// of that client's inheritable handles, such as a pipe the client's own
// parent gave it, or the parent would never see the pipe end.
TEST_F(MainProcessTest, AMainProcessStartedByAClientHoldsNoneOfTheClientsHandles) {
  ASSERT_TRUE(zephFlags_.SetDword(ZEPH_FLAG_KEEP_RUNNING));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  DWORD mainPid = 0;
  {
    HostProcess client;  // inherits the write end
    client.SetProductDir(stage_.Dir());
    ASSERT_TRUE(client.Start(L"client"));
    CloseHandle(writeEnd);
    ASSERT_TRUE(WaitFor([&] {
      if (!view_ || !*view_) view_.emplace();
      return *view_ && (*view_)->lMainProcessState == QD_MAINPROC_RUNNING && (*view_)->dwMainProcessId != 0;
    })) << stage_.Trace();
    mainPid = share()->dwMainProcessId;
    ASSERT_NE(mainPid, client.Pid());
    EXPECT_EQ(client.Quit(), std::optional<DWORD>(0));
  }

  // Only the main process could still hold a write end now.
  HANDLE mainProcess = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, mainPid);
  ASSERT_NE(mainProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(mainProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the main process kept running";
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr))
      << "the main process holds a copy of the client's pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(readEnd);

  HWND window = FindWindowA(kWindowName, kWindowName);
  DWORD windowPid = 0;
  if (window) GetWindowThreadProcessId(window, &windowPid);
  if (windowPid == mainPid) PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(mainProcess, kLongWaitMs) != WAIT_OBJECT_0) KillProcessById(mainPid);
  CloseHandle(mainProcess);
}

}  // namespace
