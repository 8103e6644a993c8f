// The settings window across the program's session: Velmaris.exe with the
// real settings library over ZEPHSIM's velmouse20.sim, driven with real
// input. A user settings file that cannot be read is told of once and kept
// beside the file the program writes; a window asked for again while the
// program still has the last one's unloading before it keeps what is done
// in it. A button's request for its settings (a task that asks for a new
// assignment) whose device goes while that box is up opens the window
// without the button. One stage and one start per suite.
#include <gtest/gtest.h>

#include "HubTestRequests.h"
#include "PageDriving.h"
#include "ProgramSuite.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr int kMouseTab = 1, kButtonsPage = 12, kButtonList = 6017;

// The buttons page's control given the keystroke of that key (named as the
// layout names it).
::testing::AssertionResult GiveControlKeystroke(SettingsWindow& window, WORD key, const wchar_t* name) {
  if (auto opened = ornuitest::OpenPage(window, kMouseTab, kButtonsPage); !opened) return opened;
  HWND page = nullptr;
  if (!WaitFor([&] {
        page = window.ShownPage();
        HWND list = page ? GetDlgItem(page, kButtonList) : nullptr;
        return list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1;
      }))
    return ::testing::AssertionFailure() << "no control on the buttons page";
  HWND choice = ornuitest::ShownWithCaption(page, ornuitest::kMouseChoices, L"Keystroke");
  if (!choice) return ::testing::AssertionFailure() << "no keystroke choice";
  return window.GiveKeystroke(page, choice, key, name);
}

// "user.xml" holds the control's keystroke of that virtual key.
bool KeepsKeystroke(const Stage& stage, int key) {
  return WaitFor([&] {
    const std::string user = ReadFileBytes(stage.UserFile());
    return user.find("HandlerSet=\"KeystrokeAssignment\"") != std::string::npos &&
           user.find("VirtualKey=\"" + std::to_string(key) + "\"") != std::string::npos;
  });
}

// A "user.xml" cut short in the middle of an element.
const char kCutShort[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions><UserOption Name=\"ShowTrayIcon\">1</UserOp";

class UnreadableUserFile : public ornuitest::ProgramSuite<UnreadableUserFile> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage();
    Start(made && ornuitest::StageControlMouse(*stage_) && stage_->PutUserFile(kCutShort));
  }
};

// The log names the file and the copy; the first opening of the window
// tells the user so in a box, which OK takes away; the window shows the
// defaults, and its OK writes a new "user.xml" while the unreadable one is
// whole beside it. The next opening tells nothing again.
TEST_F(UnreadableUserFile, IsToldOfOnceAndKeptBesideTheNewOne) {
  const std::wstring user = stage_->UserFile();
  const std::wstring copy = user + L".unreadable";
  EXPECT_EQ(ReadFileBytes(copy), kCutShort);
  const std::string log = ReadFileBytes(VelmarisLog());
  EXPECT_NE(log.find("could not be read: the defaults are in use; it is kept as " + Narrow(copy)), std::string::npos)
      << log;

  velmaris::Run second(*stage_);
  ASSERT_TRUE(second.Start(L"/show"));
  second.WaitExit();
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = velmaris::Run::WindowOf(run_->Pid(), L"#32770", true)) != nullptr; }));
  const std::wstring text = WindowText(GetDlgItem(box, 0xFFFF));
  EXPECT_NE(text.find(user + L" could not be read"), std::wstring::npos) << Narrow(text);
  EXPECT_NE(text.find(L"default settings"), std::wstring::npos) << Narrow(text);
  EXPECT_NE(text.find(copy), std::wstring::npos) << Narrow(text);
  ASSERT_TRUE(ClickControl(GetDlgItem(box, IDOK)));

  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(window.WaitOpen());
  ASSERT_TRUE(GiveControlKeystroke(window, 'Q', L"Q"));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(KeepsKeystroke(*stage_, 'Q')) << ReadFileBytes(user);
  EXPECT_EQ(ReadFileBytes(copy), kCutShort);

  window = Show();
  ASSERT_TRUE(window.Frame());
  EXPECT_EQ(velmaris::Run::WindowOf(run_->Pid(), L"#32770", true), nullptr);
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

class ReopenAtOnce : public ornuitest::ProgramSuite<ReopenAtOnce> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage();
    Start(made && ornuitest::StageControlMouse(*stage_));
  }
};

// OK hides the window and posts the library's unloading; the settings asked
// for by a sent message (handled before posted ones) as soon as the window
// is hidden get a window of their own, which the unloading does not close:
// the keystroke given in it is kept by its OK.
TEST_F(ReopenAtOnce, AWindowAskedForBeforeTheUnloadingKeepsItsEdits) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(GiveControlKeystroke(window, 'Q', L"Q"));
  HWND main = velmaris::Run::WindowOf(run_->Pid());
  ASSERT_TRUE(main);
  const HWND first = window.Frame();
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  // The request goes out the moment OK has hidden the window, while the
  // unloading it posted may still wait.
  const DWORD since = GetTickCount();
  while (IsWindowVisible(first) && GetTickCount() - since < kLongWaitMs) SwitchToThread();
  ASSERT_FALSE(IsWindowVisible(first));
  ASSERT_TRUE(SendAndWait(main, WM_COMMAND, 132, 0));
  SettingsWindow again(run_->Pid());
  ASSERT_TRUE(again.WaitOpen()) << "no window after the request";
  ASSERT_TRUE(GiveControlKeystroke(again, 'W', L"W"));
  EXPECT_TRUE(IsWindowVisible(again.Frame())) << "the unloading closed the new window";
  ASSERT_TRUE(again.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(KeepsKeystroke(*stage_, 'W')) << ReadFileBytes(stage_->UserFile());
}

// The control mouse whose control runs a task that asks for a new
// assignment at each press, beside the recording plug-in's handler (the
// plug-in answers queries through it); "user.xml" cut short.
class ReassignPress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    program_ = new ornuitest::PluginProgram();
    stage_ = &program_->stage;
    run_ = &program_->run;
    std::string mouse = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
    mouse.insert(mouse.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
    ok_ = program_->ok() &&
          stage_->AddHandlerSets("<HandlerSet Name=\"Reassign\"><Handler Class=\"Recorder\"/><Handler "
                                 "Class=\"HandlerBlank\"><Param PromptToAssign=\"1\" ReAssign=\"1\"/></Handler>"
                                 "</HandlerSet>") &&
          ornuitest::StageControlMouse(*stage_, ornuitest::Replaced(mouse, "HandlerSet=\"Blank\"", "HandlerSet=\"Reassign\"")) &&
          stage_->PutUserFile(kCutShort) && program_->Start();
  }
  static void TearDownTestSuite() { delete program_; }
  void SetUp() override { ASSERT_TRUE(ok_); }
  // Whether the event manager still lists the control mouse.
  static bool MouseListed() {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kHubTestQuery, L"param|1001001|GamingType", answer);
    return answer.rfind(L"error no device", 0) != 0;
  }

  static inline ornuitest::PluginProgram* program_ = nullptr;
  static inline Stage* stage_ = nullptr;
  static inline velmaris::Run* run_ = nullptr;
  static inline bool ok_ = false;
};

// The press asks for the control's settings; the box about the unreadable
// file comes first, and while it is up the mouse is unplugged (the box's
// message loop takes the removal, which frees the button). Its OK opens the
// window all the same, without the button.
TEST_F(ReassignPress, TheMouseUnpluggedWhileTheBoxIsUp) {
  ASSERT_TRUE(MouseListed());
  ASSERT_TRUE(ornuitest::PressControl(*stage_));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = velmaris::Run::WindowOf(run_->Pid(), L"#32770", true)) != nullptr; }));
  ASSERT_TRUE(stage_->World().Ask("unplug velmouse20").ok);
  ASSERT_TRUE(WaitFor([] { return !MouseListed(); }));
  ASSERT_TRUE(ClickControl(GetDlgItem(box, IDOK)));
  SettingsWindow window(run_->Pid());
  EXPECT_TRUE(window.WaitOpen());
  EXPECT_TRUE(run_->Running());
  if (window.Frame()) EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(run_->Running());
}

}  // namespace
