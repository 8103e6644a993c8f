// The wizard's HTML pop-up over the stand-in browser (no HTML engine is
// here): pages of the test's own in the staged "BTWizard\Popup\" folder play
// their document's title and size and the clicks on their elements; what
// the service hears is read at its window, what the browser was asked in
// its log.
#include "WizardFixture.h"

using namespace btwiztest;

namespace {

const wchar_t kBrowserServer[] = L"Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";

class PopupTest : public WizardTest {
 public:
  static void SetUpTestSuite() {
    server_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kBrowserServer, L"");
    threading_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kBrowserServer, L"ThreadingModel");
    ASSERT_TRUE(server_->SetString(TestDir() + L"zephtestbrowser.dll"));
    ASSERT_TRUE(threading_->SetString(L"Apartment"));
    WizardTest::SetUpTestSuite();
    log_ = host_->Folder() + L"browser.log";
    SetEnvironmentVariableW(L"TARV_TEST_BROWSER_LOG", log_.c_str());
  }
  static void TearDownTestSuite() {
    WizardTest::TearDownTestSuite();
    delete server_;
    delete threading_;
  }
  void SetUp() override {
    WizardTest::SetUp();
    DeleteFileW(log_.c_str());
  }

  static std::string Log() { return ReadAll(log_); }
  static bool LogHas(const std::string& text) {
    return PumpUntil([&] { return Log().find(text) != std::string::npos; });
  }
  // Writes pop-up page n of the staged folder: one step a line.
  static std::wstring Page(int n, const std::vector<std::string>& steps) {
    const std::wstring path = host_->Folder() + L"BTWizard\\Popup\\WizardPopup" + std::to_wstring(n) + L".htm";
    std::string text;
    for (const std::string& step : steps) text += step + "\r\n";
    WriteAll(path, text);
    return path;
  }
  static std::string Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return Narrow(text);
  }
  // Command 5 with the number; the pop-up window once its page has ended.
  static HWND Popup(int n) {
    host_->Block().popup = n;
    EXPECT_EQ(host_->Command(guicmd::kPopup), 1);
    HWND popup = nullptr;
    PumpUntil([&] { return (popup = FindPopup()) != nullptr; });
    return popup;
  }
  static HWND FindPopup() {
    HWND frame = Frame();
    if (!frame) return nullptr;
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(frame, &pid);
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND w, LPARAM out) -> BOOL {
          if (GetWindow(w, GW_OWNER) && IsWindowVisible(w)) {
            *reinterpret_cast<HWND*>(out) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static POINT Corner() {
    POINT origin = {0, 0};
    ClientToScreen(Frame(), &origin);
    return origin;
  }

  static RegValueGuard* server_;
  static RegValueGuard* threading_;
  static std::wstring log_;
};
RegValueGuard* PopupTest::server_ = nullptr;
RegValueGuard* PopupTest::threading_ = nullptr;
std::wstring PopupTest::log_;

TEST_F(PopupTest, OpensTheLocalPageTitledAndSizedByItsDocument) {
  const std::wstring path = Page(1, {"title Batteries", "body 300 200", "complete", "mark shown"});
  Show(7);
  HWND popup = Popup(1);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(LogHas("mark shown"));
  Settle();
  EXPECT_EQ(GetWindow(popup, GW_OWNER), Frame());
  EXPECT_EQ(WindowText(popup), L"Batteries");
  const RECT rect = WindowRect(popup);
  const POINT corner = Corner();
  EXPECT_EQ(rect.left, corner.x + 2);
  EXPECT_EQ(rect.top, corner.y + 2);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  const std::string log = Log();
  EXPECT_NE(log.find("Navigate " + Lower(path)), std::string::npos) << log;
  EXPECT_NE(log.find("cancelled res://"), std::string::npos) << "the framework's start page is not shown";
  EXPECT_NE(log.find("flags 0x40009"), std::string::npos) << log;
  EXPECT_NE(log.find("RegisterAsDropTarget 0"), std::string::npos);
  EXPECT_NE(log.find("ShowContextMenu hr 0x00000000"), std::string::npos) << "the context menu is taken";

  // A second command 5 leaves the open pop-up; popup 0 closes it with 19.
  EXPECT_EQ(Popup(2), popup);
  Settle();
  EXPECT_EQ(FindPopup(), popup);
  host_->Block().popup = 0;
  EXPECT_EQ(host_->Command(guicmd::kPopup), 1);
  ASSERT_TRUE(host_->WaitForCode(guicmd::kPopupClosed));
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(PopupTest, CommandFiveWhileClosedOpensTheWindowOnly) {
  Page(2, {"title Second", "body 300 200", "complete", "mark shown"});
  host_->Block().page = 8;
  host_->Block().popup = 2;
  ASSERT_EQ(host_->Command(guicmd::kPopup), 1);
  ASSERT_NE(host_->WaitForWizard(), nullptr);
  Settle();
  EXPECT_EQ(FindPopup(), nullptr);
  EXPECT_EQ(Log().find("Navigate"), std::string::npos) << "no browser yet";
  HWND popup = Popup(2);
  ASSERT_NE(popup, nullptr) << "the second command 5 opens it";
  ASSERT_TRUE(LogHas("mark shown"));
}

TEST_F(PopupTest, SizeWithoutPixelsOrDocument) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    int width, height;
  } cases[] = {{"no pixel size", {"complete", "mark end"}, 0, 0},
               {"no style", {"nostyle", "complete", "mark end"}, 320, 240},
               {"no document", {"nodocument", "complete", "mark end"}, 320, 240}};
  Show(7);
  for (const Case& c : cases) {
    DeleteFileW(log_.c_str());
    Page(3, c.steps);
    HWND popup = Popup(3);
    ASSERT_NE(popup, nullptr) << c.name;
    ASSERT_TRUE(LogHas("mark end")) << c.name;
    Settle();
    const RECT rect = WindowRect(popup);
    const POINT corner = Corner();
    EXPECT_EQ(rect.left, corner.x + 2) << c.name;
    EXPECT_EQ(rect.right - rect.left, c.width) << c.name;
    EXPECT_EQ(rect.bottom - rect.top, c.height) << c.name;
    host_->Block().popup = 0;
    host_->Command(guicmd::kPopup);
    ASSERT_TRUE(PumpUntil([] { return FindPopup() == nullptr; })) << c.name;
  }
}

TEST_F(PopupTest, WizLinksByTheirNumber) {
  Page(4, {"body 300 200", "complete", "click a - WizLink=3", "click img - wizlink=3abc", "click input - WIZLINK=\" 3\"",
           "click a - WizLink=9", "click a - WizLink=0", "click a - WizLink=x", "click a - WizLink=-3",
           "click a - WizLink=#3", "click span - WizLink=3", "click a - WizLink=8", "click a - WizLink=1",
           "mark clicked"});
  Show(7);
  ASSERT_NE(Popup(4), nullptr);
  ASSERT_TRUE(LogHas("mark clicked"));
  Settle();
  EXPECT_EQ(host_->Codes(), (std::vector<int>{22, 22, 22, 27, 20}));
}

TEST_F(PopupTest, ButtonXClosesWith19) {
  Page(5, {"body 300 200", "complete", "click input buttonX", "mark clicked"});
  Show(7);
  // The page clicks its button as it loads: the pop-up can be gone before
  // it is ever seen, so it is not looked for.
  host_->Block().popup = 5;
  ASSERT_EQ(host_->Command(guicmd::kPopup), 1);
  ASSERT_TRUE(LogHas("mark clicked"));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kPopupClosed));
  EXPECT_TRUE(PumpUntil([&] { return FindPopup() == nullptr; }));
  Settle();
  EXPECT_EQ(host_->Codes(), std::vector<int>{guicmd::kPopupClosed});
  EXPECT_NE(Frame(), nullptr) << "the wizard stays";
}

TEST_F(PopupTest, ClosingTheWizardClosesThePopupFirst) {
  Page(6, {"body 300 200", "complete", "mark shown"});
  Show(7);
  ASSERT_NE(Popup(6), nullptr);
  ASSERT_TRUE(LogHas("mark shown"));
  // The pop-up keeps the front; the click on the frame's button brings the
  // frame forward as it closes it.
  ASSERT_TRUE(ClickDlgItem(View(), 5));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kClosed));
  ASSERT_TRUE(host_->WaitForNoWizard());
  host_->Settle();
  EXPECT_EQ(host_->Codes(), (std::vector<int>{guicmd::kPopupClosed, guicmd::kClosed}));
}

TEST_F(PopupTest, F5IsSwallowedAndPagesCannotLeaveForResources) {
  Page(7, {"body 300 200", "complete", "element p -", "navigate res://elsewhere/1", "navigate about:app:unused",
           "mark pointed"});
  Show(7);
  HWND popup = Popup(7);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(LogHas("mark pointed"));
  const std::string log = Log();
  EXPECT_NE(log.find("cancelled res://elsewhere/1"), std::string::npos) << log;
  EXPECT_NE(log.find("cancelled about:app:unused"), std::string::npos) << log;
  // A press on the page gives it the keys; F5 stays with the pop-up.
  HWND page = GetWindow(popup, GW_CHILD);
  ASSERT_TRUE(ClickControl(page));
  ASSERT_TRUE(LogHas("release p"));
  // The frame takes the front back from other programs every half second:
  // its own pop-up keeps it, and so the page its keys.
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == popup; }));
  PumpFor(2000);
  EXPECT_EQ(GetForegroundWindow(), popup) << "the frame's timer took the front from its own pop-up";
  PressKey(VK_F5);
  ASSERT_TRUE(LogHas("key 116 taken"));
  PressKey('A');
  ASSERT_TRUE(LogHas("key 65 left"));
  EXPECT_EQ(Log().find("refresh"), std::string::npos) << "F5 does not reload";
}

TEST_F(PopupTest, DraggedByAnyPointOfThePage) {
  Page(8, {"body 300 200", "complete", "element div -", "mark pointed"});
  Show(7);
  HWND popup = Popup(8);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(LogHas("mark pointed"));
  Settle();
  const RECT before = WindowRect(popup);
  const POINT from = {before.left + 150, before.top + 100};
  MoveCursor(from);
  MouseButtons(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(LogHas("press div"));
  // The press starts the window's move loop through a posted message: a
  // move given before that loop runs would go to the page instead.
  ASSERT_TRUE(PumpUntil([&] {
    GUITHREADINFO info{sizeof(info)};
    return GetGUIThreadInfo(GetWindowThreadProcessId(popup, nullptr), &info) && (info.flags & GUI_INMOVESIZE);
  }));
  // Released once the pop-up has followed, as a user lets go; a release
  // queued behind the move could be taken before it on a loaded machine.
  const auto followed = [&] {
    const RECT now = WindowRect(popup);
    return now.left == before.left + 30 && now.top == before.top + 20;
  };
  MoveCursor({from.x + 30, from.y + 20});
  EXPECT_TRUE(PumpUntil(followed)) << [&] {
    const RECT now = WindowRect(popup);
    POINT cursor{};
    GetCursorPos(&cursor);
    GUITHREADINFO info{sizeof(info)};
    GetGUIThreadInfo(GetWindowThreadProcessId(popup, nullptr), &info);
    return "at " + std::to_string(now.left - before.left) + "," + std::to_string(now.top - before.top) +
           " from where it was; pointer " + std::to_string(cursor.x - from.x) + "," + std::to_string(cursor.y - from.y) +
           " from the press; flags " + std::to_string(info.flags);
  }();
  MouseButtons(MOUSEEVENTF_LEFTUP);
}

}  // namespace
