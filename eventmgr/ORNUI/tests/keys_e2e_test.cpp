// The keyboard tab's pages end to end: Velmaris.exe from a copy of the
// product folder with the real settings library over ZEPHSIM's xppbatt.sim
// (a hot key and an F key in the test's description), driven with real
// input. A hot key given a keystroke keeps it in "user.xml" after OK; a
// keyboard without Fn inversion has no F-key mode. One stage and one start.
#include <gtest/gtest.h>

#include "RemoteList.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kKeyboardModel = 0x02000B40;
constexpr int kKeyboardTab = 2, kHotKeyPage = 7, kFKeyPage = 8;
constexpr int kKeyList = 6021, kCaption = 6053, kFKeyMode = 8192, kModeHelp = 8216, kRestore = 6120,
              kHotKeyHelp = 7003, kFKeyHelp = 7025;
constexpr int kChoices[] = {6039, 6040, 6041, 6042, 6043, 6044, 6045, 6046, 6047};

std::vector<std::wstring> ShownChoices(HWND page) {
  std::vector<std::wstring> captions;
  for (int id : kChoices)
    if (HWND choice = GetDlgItem(page, id); choice && IsWindowVisible(choice)) captions.push_back(WindowText(choice));
  return captions;
}

HWND Choice(HWND page, const std::wstring& caption) {
  for (int id : kChoices)
    if (HWND choice = GetDlgItem(page, id); choice && IsWindowVisible(choice) && WindowText(choice) == caption)
      return choice;
  return nullptr;
}

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }

// A cell of the page's list, read in the program's process.
std::wstring ItemText(HWND list, int item, int column) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  return RemoteList(list, pid).Text(item, column);
}

class KeysE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    stage_ = new Stage();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutDescription(L"Keyboard", kKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\keyboard.xml")) &&
          stage_->AddHandlerSetGroups(
              "<HandlerSetGroup Name=\"TestKeyGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,LaunchApplication\"/>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") &&
          stage_->World().Load("xppbatt.sim") && stage_->World().Ask("plug xppbatt").ok;
    run_ = new velmaris::Run(*stage_);
    DeleteFileW(VelmarisLog().c_str());
    ok_ = ok_ && run_->Start(L"/log") && run_->WaitForWindow() && WaitFor([] {
            return Occurrences(ReadFileBytes(VelmarisLog()), "DONE Registering button 15728710") >= 1;
          });
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  // The settings window on the keyboard tab's page of that key, once it
  // shows under its title.
  static SettingsWindow ShowPage(int key, const wchar_t* title, HWND* page) {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    *page = nullptr;
    if (!window.Frame() || !window.WaitViewShown()) return window;
    if (!WaitFor([&] { return window.DeviceTab(kKeyboardTab).has_value(); })) return window;
    if (!window.ClickTab(*window.DeviceTab(kKeyboardTab))) return window;
    if (!WaitFor([&] { return window.PageTab(key).has_value(); })) return window;
    if (!window.ClickTab(*window.PageTab(key))) return window;
    WaitFor([&] {
      HWND shown = window.ShownPage();
      HWND list = shown ? GetDlgItem(shown, kKeyList) : nullptr;
      return list && window.PageTitle() == title && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0 &&
             (*page = shown) != nullptr;
    });
    return window;
  }
  static Stage* stage_;
  static velmaris::Run* run_;
  static bool ok_;
};

Stage* KeysE2e::stage_ = nullptr;
velmaris::Run* KeysE2e::run_ = nullptr;
bool KeysE2e::ok_ = false;

// The hot-key page lists the hot key alone under its own title and caption,
// without the F-key mode; the group's first task, whose name has no "*",
// shows as "Restore default". "Keystroke" chosen and a key typed into its
// panel: the list shows the task, and after OK "user.xml" holds it.
TEST_F(KeysE2e, AKeystrokeGivenToTheHotKeyIsKeptAfterOk) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kHotKeyPage, L"Hot Key Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(window.PageKeys().at(0), kHotKeyPage);
  EXPECT_EQ(window.PageKeys().at(1), kFKeyPage);
  EXPECT_EQ(window.PageTitle(), L"Hot Key Settings");
  EXPECT_EQ(WindowText(GetDlgItem(page, kCaption)), L"Select a hot key");
  HWND list = GetDlgItem(page, kKeyList);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(ItemText(list, 0, 0), L"Hot key 46");
  EXPECT_EQ(ItemText(list, 0, 1), L"Nothing");
  EXPECT_FALSE(Shown(page, kFKeyMode));
  EXPECT_FALSE(Shown(page, kModeHelp));
  EXPECT_TRUE(Shown(page, kHotKeyHelp));
  EXPECT_FALSE(Shown(page, kFKeyHelp));
  EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Restore default", L"Keystroke", L"Start a program"}));
  EXPECT_EQ(SendMessageW(Choice(page, L"Restore default"), BM_GETCHECK, 0, 0), BST_CHECKED);
  window.Capture(L"keys_hotkey_page");

  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'Q', L"Q"));
  EXPECT_EQ(ItemText(list, 0, 1), L"Keystroke");
  window.Capture(L"keys_hotkey_keystroke");
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("HandlerSet=\"KeystrokeAssignment\"") != std::string::npos &&
           user.find("VirtualKey=\"81\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

// The F-key page lists the F key alone under its own title; a keyboard
// without Fn inversion shows neither the F-key mode box nor its help.
TEST_F(KeysE2e, TheFKeyPageListsTheFKeysAndHidesTheModeWithoutFnInversion) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kFKeyPage, L"Function Key Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(window.PageTitle(), L"Function Key Settings");
  EXPECT_EQ(WindowText(GetDlgItem(page, kCaption)), L"Select a function key");
  HWND list = GetDlgItem(page, kKeyList);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(ItemText(list, 0, 0), L"F key 0C");
  EXPECT_TRUE(Shown(page, kFKeyHelp));
  EXPECT_FALSE(Shown(page, kHotKeyHelp));
  EXPECT_FALSE(Shown(page, kFKeyMode));
  EXPECT_FALSE(Shown(page, kModeHelp));
  EXPECT_TRUE(Shown(page, kRestore));
  window.Capture(L"keys_fkey_page");
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  EXPECT_TRUE(window.WaitGone());
}

}  // namespace
