// The foreground program's snapshot, of the GUI test application in front.
#include <gtest/gtest.h>

#include "DesktopKit.h"
#include "ForegroundApp.h"
#include "GuiApp.h"
#include "ProcessFinder.h"
#include "VerInfo.h"

using namespace zephtest;

namespace {

// First in this program: no process finder has been made yet.
TEST(ForegroundApplicationInfoTest, NothingWithoutAProcessFinder) {
  ASSERT_EQ(CProcessFinder::s_pInstance.get(), nullptr);
  ForegroundApplicationInfo info;
  EXPECT_FALSE(info.captureCurrentInformation());
  EXPECT_EQ(CProcessFinder::s_pInstance.get(), nullptr);
  EXPECT_EQ(info.handleToWnd(), nullptr);
  ASSERT_NE(info.version(), nullptr);
  EXPECT_FALSE(info.version()->IsValid());
}

TEST(ForegroundApplicationInfoTest, TheApplicationInFront) {
  ASSERT_NE(CProcessFinder::Instance(false), nullptr);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"WMPlayerApp", L"--title", L"Now playing: a long caption"}));
  ASSERT_TRUE(app.Activate());
  ForegroundApplicationInfo info;
  IRunningApplicationInfo& running = info;
  ASSERT_TRUE(info.captureCurrentInformation());
  EXPECT_EQ(running.handleToWnd(), app.Window());
  EXPECT_EQ(running.caption(), L"Now playing: a long caption");
  EXPECT_EQ(running.exeName().CompareNoCase(L"zephguiapp.exe"), 0) << Narrow(running.exeName());
  EXPECT_EQ(running.fullPathName().CompareNoCase(GuiApp::Copy(L"zephguiapp.exe").c_str()), 0)
      << Narrow(running.fullPathName());
  CVerNum* version = running.version();
  EXPECT_TRUE(version->IsValid());
  EXPECT_EQ(version->GetMajor(), 3);
  EXPECT_EQ(version->GetMinor(), 1);
  EXPECT_EQ(version->GetFix(), 4);
  EXPECT_EQ(version->GetBuild(), 15);
  EXPECT_EQ(info.version(), version);  // the same object each capture

  // A program without a version resource: the parts are 0 again.
  app.Stop();
  ChildProcess plain;
  ASSERT_TRUE(StartTestWindows(plain, TestDir() + L"zephtestwin_noicon.exe", {L"n:plain window"}));
  // (made the foreground window by its start)
  ASSERT_TRUE(WaitFor([&] {
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    return pid == plain.Pid();
  }));
  ASSERT_TRUE(info.captureCurrentInformation());
  EXPECT_EQ(info.caption(), L"plain window");
  EXPECT_EQ(info.exeName().CompareNoCase(L"zephtestwin_noicon.exe"), 0);
  EXPECT_EQ(info.version()->GetMajor(), 0);
  EXPECT_EQ(info.version()->GetBuild(), 0);
}

}  // namespace
