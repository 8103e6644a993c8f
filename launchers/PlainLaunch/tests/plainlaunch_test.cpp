// PlainLaunch.exe as an installer starts it: from a folder with the real
// UnelevatedLib.dll beside it, the marker program as the program it starts.
#include <gtest/gtest.h>

#include <windows.h>

#include "Marker.h"
#include "TestSupport.h"
#include "HostProcess.h"
#include "ProcAddress.h"
#include "UnelevatedLib.h"

namespace {

using namespace zephtest;

class PlainLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* file : {L"PlainLaunch.exe", L"UnelevatedLib.dll"})
      ASSERT_TRUE(CopyFileW((ProductDir() + file).c_str(), (folder_.Path() + file).c_str(), FALSE)) << Narrow(file);
    ASSERT_TRUE(StageRuntime(folder_.Path()));
  }
  // The launcher's exit code for this text after its name.
  std::optional<DWORD> Launch(const std::wstring& tail) {
    ChildProcess launcher;
    const std::wstring program = folder_.Path() + L"PlainLaunch.exe";
    if (!launcher.Start(program, L"\"" + program + L"\"" + tail)) return std::nullopt;
    return launcher.Wait(kLongWaitMs);
  }

  TempDir folder_;
};

// Nothing, or blanks only, after the name: nothing to start, exit code 0.
TEST_F(PlainLaunch, AnEmptyCommandLineStartsNothing) {
  for (const wchar_t* tail : {L"", L"   "}) EXPECT_EQ(Launch(tail), std::optional<DWORD>(0)) << "[" << Narrow(tail) << "]";
}

// A quoted path with its arguments reaches the library in one piece and
// starts the program with them; a program that cannot start still gives 1.
TEST_F(PlainLaunch, TheWholeCommandLineIsTheProgramStarted) {
  MarkerRun marker;
  const std::wstring started = L"\"" + MarkerRun::Program() + L"\" --one \"two words\"";
  EXPECT_EQ(Launch(L" " + started), std::optional<DWORD>(1));
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), started);
  if (HWND window = marker.Window()) PostMessageW(window, WM_CLOSE, 0, 0);

  EXPECT_EQ(Launch(L" \"" + folder_.Path() + L"missing.exe\" x"), std::optional<DWORD>(1));
}

// The library by name: the arguments after a blank, the folder as the
// program's current folder; nothing to start answers 0.
TEST(UnelevatedLib, StartsTheProgramWithItsArgumentsInTheFolderGiven) {
  HMODULE library = LoadLibraryW(L"UnelevatedLib.dll");
  ASSERT_TRUE(library);
  const auto run = BindExport<decltype(&RunNonElevated)>(library, "RunNonElevated");
  ASSERT_TRUE(run);
  TempDir folder;
  MarkerRun marker;
  const std::wstring program = L"\"" + MarkerRun::Program() + L"\"";
  EXPECT_NE(run(nullptr, program.c_str(), L"a b", folder.Path().c_str()), 0);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), program + L" a b");
  EXPECT_EQ(marker.GetW("cwd") + L"\\", folder.Path());
  if (HWND window = marker.Window()) PostMessageW(window, WM_CLOSE, 0, 0);

  EXPECT_EQ(run(nullptr, L"", nullptr, nullptr), 0);
  EXPECT_EQ(run(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(run(nullptr, L"\"C:\\no such folder\\none.exe\"", nullptr, nullptr), 0);
  FreeLibrary(library);
}

}  // namespace
