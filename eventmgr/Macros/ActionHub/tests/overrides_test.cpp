// "AppOverrides" made by name in the host over guiapp copies in front: key
// strokes and window commands at them, and the office programs' navigation
// through guiapp's object model in the running object table (its calls
// recorded by dispatch identifier).
#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "RegTree.h"
#include "TestSupport.h"

namespace {

using zephtest::Down;
using zephtest::GuiApp;
using zephtest::Tap;
using zephtest::Up;
using Keys = std::vector<zephtest::KeyRecord>;

const wchar_t kWordClass[] = L"{5A4B5E55-0000-4000-8000-00000000D001}";
const wchar_t kSlidesClass[] = L"{5A4B5E55-0000-4000-8000-00000000D002}";
const wchar_t kMailClass[] = L"{5A4B5E55-0000-4000-8000-00000000D003}";

Keys Ctrl(DWORD vk) { return Keys{Down(VK_CONTROL)} + Tap(vk) + Keys{Up(VK_CONTROL)}; }

class OverridesTest : public ::testing::Test {
 protected:
  // The event manager's thread has COM, as the running objects need.
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    Register(L"Word.Application", kWordClass);
    Register(L"PowerPoint.Application", kSlidesClass);
    Register(L"Outlook.Application", kMailClass);
  }
  void TearDown() override {
    for (orn::IHandler* handler : handlers_) handler->Release();
    CoUninitialize();
  }
  void Register(const wchar_t* progId, const wchar_t* classId) {
    progIds_.push_back(std::make_unique<zephtest::ProgIdRegistration>(progId, classId));
    ASSERT_TRUE(progIds_.back()->Ok());
  }
  // Made after the program ids are registered: it resolves them once.
  orn::IHandler* Overrides() {
    if (!handler_) {
      handler_ = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"AppOverrides"));
      EXPECT_NE(handler_, nullptr);
      handlers_.push_back(handler_);
      handler_->SetContext(&host_, nullptr);
    }
    return handler_;
  }
  int Press(const wchar_t* exe, const wchar_t* action) {
    orn::IHandler* handler = Overrides();
    handler->SetParamText(L"ExeName", exe);
    handler->SetParamText(L"ActionName", action);
    return handler->Go(L"", nullptr);
  }
  void Start(GuiApp& app, const wchar_t* name, const std::vector<std::wstring>& options, bool registered = false) {
    ASSERT_TRUE(app.Start(name, options));
    ASSERT_TRUE(app.Activate());
    if (registered) {
      ASSERT_TRUE(app.WaitForLine("rot registered 0x00000000"));
    }
    app.DrainKeys();
  }

  zephhost::FakeEventMgr host_{zephtest::TestDir()};
  std::vector<std::unique_ptr<zephtest::ProgIdRegistration>> progIds_;
  std::vector<orn::IHandler*> handlers_;
  orn::IHandler* handler_ = nullptr;
};

TEST_F(OverridesTest, KeyStrokesByProgramAndTheDirectionsSpelling) {
  GuiApp app;
  Start(app, L"zephguiapp.exe", {});
  CStdStr<wchar_t> cls;
  Overrides()->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"AppOverrides\"  ");
  struct Case {
    const wchar_t *exe, *action;
    Keys keys;
  };
  const Case cases[] = {
      {L"excel.exe", L"FORWARD", Ctrl(VK_PRIOR)},
      {L"EXCEL.EXE", L"forward", Ctrl(VK_PRIOR)},  // either in any case
      {L"excel.exe", L"NEXT", Ctrl(VK_NEXT)},      // anything else is back
      {L"excel.exe", L"", Ctrl(VK_NEXT)},
      {L"mm.exe", L"Forward", Ctrl(VK_LEFT)},
      {L"nlnotes.exe", L"Back", Ctrl(VK_TAB)},
      {L"acrord32.exe", L"FORWARD", Tap(VK_NEXT)},
      {L"acrobat.exe", L"BACK", Tap(VK_PRIOR)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Press(c.exe, c.action), 1) << zephtest::Narrow(c.exe);
    EXPECT_EQ(app.DrainKeys(), c.keys) << zephtest::Narrow(c.exe) << " " << zephtest::Narrow(c.action);
  }
  EXPECT_EQ(Press(L"notepad.exe", L"FORWARD"), 0);
  EXPECT_EQ(app.DrainKeys(), Keys{});
  EXPECT_EQ(Press(L"nlnotes.exe", L"FORWARD"), 1);
  const Keys shiftCtrlTab = Keys{Down(VK_SHIFT), Down(VK_CONTROL)} + Tap(VK_TAB) + Keys{Up(VK_CONTROL), Up(VK_SHIFT)};
  EXPECT_EQ(app.DrainKeys(), shiftCtrlTab);
}

TEST_F(OverridesTest, OutlookExpressGetsItsCommandsOnlyInItsOwnWindows) {
  GuiApp reader;
  Start(reader, L"msimn.exe", {L"--window", L"Outlook Express Browser Class"});
  EXPECT_EQ(Press(L"msimn.exe", L"FORWARD"), 1);
  EXPECT_EQ(Press(L"msimn.exe", L"BACK"), 1);
  ASSERT_TRUE(reader.Settle());
  const auto commands = reader.Messages(WM_COMMAND);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wParam, 40145u);
  EXPECT_EQ(commands[1].wParam, 40146u);

  GuiApp other;
  Start(other, L"msimn.exe", {L"--window", L"SomethingElse"});
  EXPECT_EQ(Press(L"msimn.exe", L"FORWARD"), 1);
  ASSERT_TRUE(other.Settle());
  EXPECT_TRUE(other.Messages(WM_COMMAND).empty());
}

TEST_F(OverridesTest, WordMovesByPageThroughItsRunningObject) {
  GuiApp word;
  Start(word, L"winword.exe", {L"--window", L"OpusApp", L"--rot", kWordClass}, true);
  EXPECT_EQ(Press(L"winword.exe", L"FORWARD"), 1);
  ASSERT_TRUE(word.WaitForLine("com call 174 1"));
  EXPECT_TRUE(word.HasLine("com get 5")) << "its selection";
  EXPECT_EQ(Press(L"winword.exe", L"BACK"), 1);
  ASSERT_TRUE(word.WaitForLine("com call 175 1"));
  EXPECT_EQ(word.DrainKeys(), Keys{});
}

TEST_F(OverridesTest, PowerPointBySlideShowSorterAndNormalView) {
  {  // a slide show: the active window cannot be read, the arrows go
    GuiApp show;
    Start(show, L"powerpnt.exe",
          {L"--window", L"screenClass", L"--rot", kSlidesClass, L"--show-mode", L"show"}, true);
    EXPECT_EQ(Press(L"powerpnt.exe", L"FORWARD"), 1);
    EXPECT_EQ(show.DrainKeys(), Tap(VK_LEFT));
    EXPECT_TRUE(show.HasLine("com call 2004"));
  }
  {  // the slide sorter
    GuiApp sorter;
    Start(sorter, L"powerpnt.exe",
          {L"--window", L"PP", L"--rot", kSlidesClass, L"--show-mode", L"7"}, true);
    EXPECT_EQ(Press(L"powerpnt.exe", L"BACK"), 1);
    EXPECT_EQ(sorter.DrainKeys(), Tap(VK_RIGHT));
  }
  {  // normal view: pane 2 activated, then Ctrl+Page Up
    GuiApp normal;
    Start(normal, L"powerpnt.exe",
          {L"--window", L"PP", L"--rot", kSlidesClass, L"--show-mode", L"9"}, true);
    EXPECT_EQ(Press(L"powerpnt.exe", L"FORWARD"), 1);
    EXPECT_EQ(normal.DrainKeys(), Ctrl(VK_PRIOR));
    EXPECT_TRUE(normal.HasLine("com call 0 2")) << "pane 2";
    EXPECT_TRUE(normal.HasLine("com call 2001")) << "activated";
  }
  {  // another window class in front: nothing, even in a slide show
    GuiApp other;
    Start(other, L"powerpnt.exe",
          {L"--window", L"NotSlides", L"--rot", kSlidesClass, L"--show-mode", L"show"}, true);
    EXPECT_EQ(Press(L"powerpnt.exe", L"FORWARD"), 1);
    EXPECT_EQ(other.DrainKeys(), Keys{});
    EXPECT_FALSE(other.HasLine("com call 2004"));
  }
}

TEST_F(OverridesTest, OutlookMovesInItsMessageListAndRunsTheMailItemsCommand) {
  GuiApp mail;
  Start(mail, L"outlook.exe",
        {L"--window", L"rctrl_renwnd32_top", L"--rect", L"40,40,400,300", L"--child", L"rctrl_renwnd32", L"--child",
         L"AfxWndW", L"--in", L"1", L"--child", L"SUPERGRID", L"--in", L"2", L"--rot", kMailClass, L"--mail-nav",
         L"43"},
        true);
  EXPECT_EQ(Press(L"outlook.exe", L"FORWARD"), 0) << "Outlook answers 0";
  EXPECT_EQ(mail.DrainKeys(), Tap(VK_UP)) << "in the message list";
  ASSERT_TRUE(mail.WaitForLine("com call 1610874892")) << "the control (0x6004000c) runs";
  for (const char* line : {"com call 274", "com call 8450", "com call 61450", "com call 8448", "com call 0 Menu Bar",
                           "com call 1610874887 missing,359,missing,missing,-1"})
    EXPECT_TRUE(mail.HasLine(line)) << line;
  EXPECT_EQ(Press(L"outlook.exe", L"BACK"), 0);
  EXPECT_EQ(mail.DrainKeys(), Tap(VK_DOWN));
  ASSERT_TRUE(mail.WaitForLine("com call 1610874887 missing,360,missing,missing,-1"));
}

TEST_F(OverridesTest, OutlookRunsNoCommandForAnItemThatIsNoMail) {
  GuiApp mail;
  Start(mail, L"outlook.exe",
        {L"--window", L"OutlookTop", L"--rot", kMailClass, L"--mail-nav", L"26"}, true);
  EXPECT_EQ(Press(L"outlook.exe", L"FORWARD"), 0);
  ASSERT_TRUE(mail.WaitForLine("com call 61450"));
  EXPECT_FALSE(mail.HasLine("com call 8448"));
  EXPECT_EQ(mail.DrainKeys(), Keys{}) << "no message list";
}

}  // namespace
