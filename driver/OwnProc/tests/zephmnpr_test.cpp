// ZEPHMNPR.exe started as a real process: which switch it acts on, the trace
// lines it writes (read from the log file it is pointed at) and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

using namespace zephtest;

namespace {

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

// gtest builds a new fixture for each test, so every test gets its own temporary folder and a
// trace file that starts out absent.
class ZephMnpr : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = tmp_.Path() + L"trace.txt";
    // A failed ASSERT here keeps the test body from running, so no test reads a log that the
    // program was not pointed at.
    ASSERT_TRUE(trace_.Apply(log_));
  }

  // Runs the program with `args`; returns its exit code.
  DWORD Run(const std::wstring& folder, const std::wstring& args) {
    ChildProcess p;
    EXPECT_TRUE(p.Start(folder + L"ZEPHMNPR.exe", L"ZEPHMNPR.EXE " + args)) << "error " << GetLastError();
    auto code = p.Wait(kLongWaitMs);
    EXPECT_TRUE(code.has_value()) << "ZEPHMNPR did not end";
    // A child that does not end yields 0xFFFFFFFF, so a caller's comparison with 0 fails as well.
    return code.value_or(~0u);
  }

  std::string Log() const { return ReadFileBytes(log_); }

  // Members are destroyed in reverse order, so trace_ goes first and the folder that holds the log
  // goes last.
  TempDir tmp_;
  std::wstring log_;
  TraceSettings trace_;
};

struct SwitchCase {
  const wchar_t* args;
  std::vector<const char*> present;
  std::vector<const char*> absent;
};

TEST_F(ZephMnpr, ActsOnTheFirstSwitchByPrecedenceOnly) {
  const SwitchCase cases[] = {
      {L"/TESTERROR", {"ZEPHMNPR <", "<error> WinMain - Command line switch /TESTERROR"}, {"Loading"}},
      {L"/TESTWARNING", {"<warning> WinMain - Command line switch /TESTWARNING"}, {"/TESTERROR\n"}},
      {L"/api", {"WinMain - Entry:'/api'.", "WinMain - Exit"}, {"Loading", "Command line switch"}},
      {L"", {"WinMain - Entry:''.", "WinMain - Exit"}, {"Loading"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    // Without this the text of the previous case could satisfy or spoil the searches below.
    DeleteFileW(log_.c_str());
    EXPECT_EQ(Run(ProductDir(), c.args), 0u);
    const std::string log = Log();
    for (const char* text : c.present) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    for (const char* text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
  }
}

// The main process's hidden window, once the process with this id runs.
HWND FindMainWindow(DWORD pid, DWORD timeoutMs) {
  // Only the sleeps are counted, so the real wait can run somewhat past timeoutMs.
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    // The window class may exist in several processes. Each hit is the starting point for the next
    // search, until one belongs to pid.
    for (HWND h = FindWindowW(L"ZEPHMainProcessWindow", nullptr); h;
         h = FindWindowExW(nullptr, h, L"ZEPHMainProcessWindow", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(h, &owner);
      if (owner == pid) return h;
    }
    Sleep(50);
  }
  return nullptr;
}

TEST_F(ZephMnpr, RunsTheMainProcessUntilItsWindowClosesAndIgnoresTheTestSwitch) {
  // Run() waits for the exit, and this test has to act while the program is still running.
  ChildProcess p;
  ASSERT_TRUE(p.Start(ProductDir() + L"ZEPHMNPR.exe", L"ZEPHMNPR.EXE /API /TESTERROR"));
  HWND hMain = FindMainWindow(p.Pid(), kLongWaitMs);
  ASSERT_NE(hMain, nullptr) << Log();
  EXPECT_FALSE(p.Wait(0).has_value());  // QD_Main runs
  // A posted message returns at once, so the end of the process is awaited separately.
  PostMessageW(hMain, WM_CLOSE, 0, 0);
  auto code = p.Wait(kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the main process did not end";
  EXPECT_EQ(*code, 0u);
  // Read after the process has ended, so that its exit lines are already in the file.
  const std::string log = Log();
  EXPECT_NE(log.find("WinMain - Loading 'ZEPHAPI.DLL'."), std::string::npos) << log;
  EXPECT_NE(log.find("QD_Main - Exit."), std::string::npos) << log;
  EXPECT_NE(log.find("WinMain - Exit"), std::string::npos) << log;
  // Both switches were given. The missing line shows that /API won over /TESTERROR, although the
  // latter is acted on when it stands alone.
  EXPECT_EQ(log.find("Command line switch"), std::string::npos) << log;
}

TEST_F(ZephMnpr, WithoutTheLibraryBesideItTracesTheLoadFailure) {
  // A copy of the program with its runtime but no ZEPHAPI.dll.
  const std::wstring folder = tmp_.Path();
  // The runtime libraries have to come along, or the process itself would not start and WinMain
  // could trace nothing.
  for (const wchar_t* f : {L"ZEPHMNPR.exe", L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"})
    ASSERT_TRUE(CopyFileW((ProductDir() + f).c_str(), (folder + f).c_str(), FALSE)) << Narrow(f);
  EXPECT_EQ(Run(folder, L"/API"), 0u);
  // 126 is ERROR_MOD_NOT_FOUND. The failed load shows in the trace alone, as the exit code stays
  // 0.
  EXPECT_NE(Log().find("WinMain - ZEPHAPI.DLL FAILED TO LOAD ERR:126."), std::string::npos) << Log();
}

}  // namespace
