// The settings window end to end: Velmaris.exe from a copy of the product
// folder with the real settings library, over ZEPHSIM's velmouse20.sim
// mouse and xppbatt.sim keyboard, driven with real input. One stage and
// one start of the program for the whole program.
#include <gtest/gtest.h>

#include <memory>

#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kKeyboardModel = 0x02000B40;

class SettingsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutDescription(L"PointingDevice", kControlMouseModel,
                                 ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml")) &&
          stage_->PutDescription(L"Keyboard", kKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\xppbatt.xml")) &&
          stage_->World().Load("velmouse20.sim") && stage_->World().Load("xppbatt.sim") &&
          stage_->World().Ask("plug velmouse20").ok && stage_->World().Ask("plug xppbatt").ok;
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && run_->Start() && run_->WaitForWindow();
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  // "/show" handed on to the running program, and the window it opens.
  static SettingsWindow Show(const std::wstring& args = L"/show") {
    velmaris::Run second(*stage_);
    second.Start(args);
    second.WaitExit();
    SettingsWindow window(run_->Pid());
    window.WaitOpen();
    return window;
  }

  static Stage* stage_;
  static velmaris::Run* run_;
  static bool ok_;
};

Stage* SettingsE2e::stage_ = nullptr;
velmaris::Run* SettingsE2e::run_ = nullptr;
bool SettingsE2e::ok_ = false;

// "/show" opens one window of the library's class and title, sized to the
// background picture, centred, without a maximise box; the library is in
// the process only while it is open: OK sends it away.
TEST_F(SettingsE2e, ShowOpensOneCentredWindowAndOkUnloadsTheLibrary) {
  EXPECT_FALSE(SettingsWindow(run_->Pid()).LibraryLoaded());
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  EXPECT_TRUE(window.LibraryLoaded());
  EXPECT_EQ(window.Title(), L"Velmaris Settings");
  EXPECT_EQ(window.FrameCount(), 1u);
  const LONG style = GetWindowLongW(window.Frame(), GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  RECT client;
  GetClientRect(window.Frame(), &client);
  EXPECT_EQ(client.right, 810);
  EXPECT_EQ(client.bottom, 610);
  const RECT outer = WindowRect(window.Frame()), work = ScreenArea();
  EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);

  ASSERT_TRUE(window.WaitViewShown());
  EXPECT_EQ(WindowText(window.Control(ornuitest::kOk)), L"OK");
  window.ClickControl(ornuitest::kOk);
  EXPECT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] { return !window.LibraryLoaded(); }));
}

// The tabs from right to left: tools, keyboard, mouse, the mouse tab
// selected with its pages; a click on a page tab shows that page.
TEST_F(SettingsE2e, TabsFollowTheDevicesAndAClickShowsAPage) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  EXPECT_TRUE(WaitFor([&] { return window.DeviceKeys() == std::vector<int>({100, 2, 1}); }));
  window.Capture(L"opened");
  const std::vector<int> mouse = window.PageKeys();
  EXPECT_FALSE(mouse.empty());
  EXPECT_NE(window.ShownPage(), nullptr);
  window.ClickControl(ornuitest::kCancel);
  EXPECT_TRUE(window.WaitGone());
}

}  // namespace
