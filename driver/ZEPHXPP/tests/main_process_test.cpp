// ZEPHXPP.DLL in the real main process: a test install with the product's
// library and main program beside the module, started by a client's load.
#include <gtest/gtest.h>

#include <windows.h>

#include "E2eHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

TEST(XppInMainProcess, TheMainProcessKeepsTheModuleAndEndsByItselfWithTheModulesThreads) {
  ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
  Install install;
  ASSERT_TRUE(install.ok());
  ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (install.Dir() + L"ZEPHXPP.DLL").c_str(), FALSE));
  RegValueGuard level{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
  RegValueGuard flags{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard file{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard ts{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph"};
  RegValueGuard zephFlags{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  ASSERT_TRUE(level.SetDword(0xFFFFFFFF));
  ASSERT_TRUE(flags.SetDword(2));
  ASSERT_TRUE(file.SetString(install.TraceLog()));
  ASSERT_TRUE(ts.SetDword(0x6));
  ASSERT_TRUE(zephFlags.Delete());

  Client client;
  ASSERT_TRUE(client.Start(install));
  ASSERT_EQ(client.LoadAndOpen(), "") << install.Trace();
  MainProcess main;
  ASSERT_TRUE(main.Attach()) << install.Trace();

  // Loaded by name, kept at version 0.1, its window on the thread that
  // started it, which serves the main window too.
  EXPECT_TRUE(install.TraceHas("MainLoadUMD - UMD 4 - DLL ZEPHXPP.DLL OPEN.")) << install.Trace();
  EXPECT_FALSE(install.TraceHas("MainLoadUMDDlls - MainInit for UMD 4 failed."));
  HWND window = FindWindowA("ZEPHXPP_MainWindow", "ZEPHXPP_MainWindow");
  ASSERT_NE(window, nullptr);
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &pid);
  EXPECT_EQ(pid, main.Pid());
  ASSERT_NE(main.Window(), nullptr);
  EXPECT_EQ(thread, GetWindowThreadProcessId(main.Window(), nullptr));

  // Its enumeration pass ended, and with it the last one the main process
  // waited for: the clients' enumeration-complete follows.
  EXPECT_TRUE(WaitFor([&] { return install.TraceHas("XPPEnumerateDevices - Entry."); })) << install.Trace();
  EXPECT_TRUE(WaitFor([&] { return install.TraceHas("DevMgrSignalRefreshComplete. Pending : 1"); }))
      << install.Trace();

  // The last client goes: the main process ends by itself, the module shut
  // down whole on the way.
  EXPECT_TRUE(client.Quit().has_value());
  EXPECT_TRUE(main.WaitExit(zephtest::kLongWaitMs).has_value()) << install.Trace();
  const std::string trace = install.Trace();
  EXPECT_NE(trace.find("XrppProcessDetach - Exit."), std::string::npos) << trace;
  EXPECT_EQ(trace.find("TerminateThread"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("XPPFifoThread - UNEXPECTED"), std::string::npos);
  EXPECT_NE(trace.find("XPPFifoThread - Normal TERMINATION event received."), std::string::npos);
  EXPECT_EQ(FindWindowA("ZEPHXPP_MainWindow", "ZEPHXPP_MainWindow"), nullptr);
}

}  // namespace
