// The settings window across the program's session: Velmaris.exe with the
// real settings library over ZEPHSIM's velmouse20.sim, driven with real
// input. A user settings file that cannot be read is told of once and kept
// beside the file the program writes, and a run in which it was told of
// (the box answered or left up) ended from the tray menu leaves the next
// runs' tray icons answering both buttons; a window asked for again while the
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
#include "TrayOnScreen.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr int kMouseTab = 1, kButtonsPage = 12, kButtonList = 6017;
// The tray icon's colours (an OEM icon of the test's own).
constexpr COLORREF kTrayLeft = RGB(250, 0, 250), kTrayRight = RGB(0, 200, 0);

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

// The name of the n-th copy beside an unreadable user file.
std::wstring UnreadableCopy(const std::wstring& user, int n) {
  return user + L".unreadable" + (n > 1 ? L"." + std::to_wstring(n) : L"");
}

// No copy left by a suite before (the suites share the user's folder when
// they run in one prefix).
bool RemoveCopies(const std::wstring& user) {
  for (int n = 1; n < 100; ++n) DeleteFileW(UnreadableCopy(user, n).c_str());
  return true;
}

// The box of the unreadable file, shown at the window's first opening,
// answered; its text.
std::wstring AnswerUnreadableBox(DWORD pid, const zephtest::velmaris::Stage& stage) {
  velmaris::Run show(stage);
  if (!show.Start(L"/show")) return L"no start";
  show.WaitExit();
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = velmaris::Run::WindowOf(pid, L"#32770", true)) != nullptr; })) return L"no box";
  const std::wstring text = WindowText(GetDlgItem(box, 0xFFFF));
  ClickControl(GetDlgItem(box, IDOK));
  return text;
}

class UnreadableUserFileWithoutCopy : public ornuitest::ProgramSuite<UnreadableUserFileWithoutCopy> {
 protected:
  static void SetUpTestSuite() {
    bool made = MakeStage() && ornuitest::StageControlMouse(*stage_) && stage_->PutUserFile(kCutShort) &&
                RemoveCopies(stage_->UserFile());
    // Every name for a copy is taken, each by another content.
    for (int n = 1; made && n < 100; ++n)
      made = WriteFileBytes(UnreadableCopy(stage_->UserFile(), n), "an earlier copy " + std::to_string(n));
    Start(made);
  }
};

// No copy can be made: the box says so, and the settings saved from the
// window leave the file as it was.
TEST_F(UnreadableUserFileWithoutCopy, IsNeverWrittenOver) {
  const std::wstring user = stage_->UserFile();
  const std::wstring text = AnswerUnreadableBox(run_->Pid(), *stage_);
  EXPECT_NE(text.find(user + L" could not be read"), std::wstring::npos) << Narrow(text);
  EXPECT_NE(text.find(L"No copy of the file could be made"), std::wstring::npos) << Narrow(text);
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(window.WaitOpen());
  ASSERT_TRUE(GiveControlKeystroke(window, 'Q', L"Q"));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([] { return ReadFileBytes(VelmarisLog()).find("the settings are not saved") != std::string::npos; }))
      << ReadFileBytes(VelmarisLog());
  EXPECT_EQ(ReadFileBytes(user), kCutShort);
  EXPECT_EQ(ReadFileBytes(UnreadableCopy(user, 99)), "an earlier copy 99");
}

class UnreadableUserFileStartedAgain : public ornuitest::ProgramSuite<UnreadableUserFileStartedAgain> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage() && ornuitest::StageControlMouse(*stage_) && stage_->PutUserFile(kCutShort) &&
                      RemoveCopies(stage_->UserFile()) &&
                      (CreateDirectoryW((stage_->ProgramDir() + L"Images").c_str(), nullptr) ||
                       GetLastError() == ERROR_ALREADY_EXISTS) &&
                      WriteFileBytes(stage_->ProgramDir() + L"Images\\128.ico", TwoColourIcon(kTrayLeft, kTrayRight));
    Start(made);
  }
};

// A run in which the box was shown and answered, ended from the tray; the
// next start with the same file makes no second copy, and its tray icon
// opens the menu.
TEST_F(UnreadableUserFileStartedAgain, KeepsOneCopyAndItsTrayIconAnswers) {
  const std::wstring user = stage_->UserFile();
  ASSERT_EQ(ReadFileBytes(UnreadableCopy(user, 1)), kCutShort);
  const std::wstring text = AnswerUnreadableBox(run_->Pid(), *stage_);
  EXPECT_NE(text.find(UnreadableCopy(user, 1)), std::wstring::npos) << Narrow(text);
  SettingsWindow window(run_->Pid());
  ASSERT_TRUE(window.WaitOpen());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  HWND main = velmaris::Run::WindowOf(run_->Pid());
  ASSERT_TRUE(main);
  PostMessageW(main, WM_COMMAND, 131, 0);
  ASSERT_TRUE(run_->WaitExit().has_value()) << "the program did not end";

  velmaris::Run again(*stage_);
  ASSERT_TRUE(ornuitest::StartLogged(again));
  const std::string log = ReadFileBytes(VelmarisLog());
  EXPECT_NE(log.find("it is kept as " + Narrow(UnreadableCopy(user, 1))), std::string::npos) << log;
  EXPECT_EQ(log.find(Narrow(UnreadableCopy(user, 2))), std::string::npos) << log;
  EXPECT_EQ(GetFileAttributesW(UnreadableCopy(user, 2).c_str()), INVALID_FILE_ATTRIBUTES) << "a second copy of the same file";
  ASSERT_TRUE(ClickTrayIcon({kTrayLeft, kTrayRight}, {.right = true}));
  HWND menu = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }))
      << "the tray icon opens no menu";
  if (menu) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The tray menu shown; its last item, "Exit", chosen with the keys.
::testing::AssertionResult ExitFromTrayMenu() {
  HWND menu = nullptr;
  if (!WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }))
    return ::testing::AssertionFailure() << "the tray icon opens no menu";
  PressKey(VK_UP);
  PressKey(VK_RETURN);
  return ::testing::AssertionSuccess();
}

// A user's session with an unreadable user file: the settings asked for
// (from the tray menu or with /show), the box about the file answered or
// left up, the program ended with the tray menu's Exit; then the program
// started again twice, each run's icon opening the menu with the
// secondary button, then with the primary one, and its Exit ending it.
struct UserSession {
  const char* content;
  bool fromTrayMenu;  // else /show
  bool boxLeftUp;
};
constexpr UserSession kUserSessions[] = {
    {kCutShort, true, false},
    {"not XML at all", false, true},
    {"<Source><UserOptions></Source>", false, false},
};

template <int kSession>
class UnreadableUserFileUserSession : public ornuitest::ProgramSuite<UnreadableUserFileUserSession<kSession>> {
  using Base = ornuitest::ProgramSuite<UnreadableUserFileUserSession<kSession>>;

 public:
  static void SetUpTestSuite() {
    Base::Start(Base::MakeStage() && ornuitest::StageControlMouse(*Base::stage_) &&
                Base::stage_->PutUserFile(kUserSessions[kSession].content) && RemoveCopies(Base::stage_->UserFile()));
  }

 protected:
  void RunSession() {
    const UserSession& session = kUserSessions[kSession];
    velmaris::Run& run = *Base::run_;
    if (session.fromTrayMenu) {
      ASSERT_TRUE(ClickShownTrayIcon(true));
      ASSERT_TRUE(ClickFirstMenuItem());
    } else {
      velmaris::Run show(*Base::stage_);
      ASSERT_TRUE(show.Start(L"/show"));
      show.WaitExit();
    }
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = velmaris::Run::WindowOf(run.Pid(), L"#32770", true)) != nullptr; }));
    if (!session.boxLeftUp) {
      ASSERT_TRUE(ClickControl(GetDlgItem(box, IDOK)));
      SettingsWindow window(run.Pid());
      ASSERT_TRUE(window.WaitOpen());
      ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
    }
    // The primary button while the box is up: a second press of the
    // secondary one this soon would be a double click.
    ASSERT_TRUE(ClickShownTrayIcon(!session.boxLeftUp));
    ASSERT_TRUE(ExitFromTrayMenu());
    ASSERT_TRUE(run.WaitExit().has_value()) << "the program did not end";
    for (const bool right : {true, false}) {
      velmaris::Run again(*Base::stage_);
      ASSERT_TRUE(ornuitest::StartLogged(again));
      ASSERT_TRUE(ClickShownTrayIcon(right));
      EXPECT_TRUE(ExitFromTrayMenu()) << (right ? "secondary" : "primary") << " button";
      EXPECT_TRUE(again.WaitExit().has_value()) << "the program did not end";
    }
  }
};

using UnreadableUserFileAnsweredFromTheTray = UnreadableUserFileUserSession<0>;
using UnreadableUserFileBoxUpAtExit = UnreadableUserFileUserSession<1>;
using UnreadableUserFileAnsweredFromShow = UnreadableUserFileUserSession<2>;
TEST_F(UnreadableUserFileAnsweredFromTheTray, TheNextRunsIconsAnswer) { RunSession(); }
TEST_F(UnreadableUserFileBoxUpAtExit, TheNextRunsIconsAnswer) { RunSession(); }
TEST_F(UnreadableUserFileAnsweredFromShow, TheNextRunsIconsAnswer) { RunSession(); }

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
