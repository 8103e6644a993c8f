// The library as the Bluetooth service meets it: loaded by name, registered,
// driven by the five commands of the block, and shut down; what comes back
// is read at the service's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "BtServHost.h"
#include "DesktopKit.h"
#include "RealInput.h"

using namespace zephtest;

namespace {

constexpr wchar_t kHiddenClass[] = L"BtPairWizGiHiddenWnd";

// Passing the last match back in continues the search behind it. The search covers all top-level
// windows of the desktop, so a window of this class in another process would be counted too.
std::vector<HWND> HiddenWindows() {
  std::vector<HWND> found;
  for (HWND w = FindWindowExW(nullptr, nullptr, kHiddenClass, nullptr); w;
       w = FindWindowExW(nullptr, w, kHiddenClass, nullptr))
    found.push_back(w);
  return found;
}

// One host and one library for the whole program: the library keeps one set
// of state per process, and the cases follow its life from registration to
// shut-down.
class EntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new BtServHost;
    ASSERT_TRUE(host_->Load());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  static BtServHost* host_;
};
BtServHost* EntryTest::host_ = nullptr;

// Has to run before the case that registers: once the library is registered, Register answers 0
// for that reason alone and the hidden window exists. googletest runs a suite's cases in the order
// they are written unless shuffled.
TEST_F(EntryTest, AFileMissingRegistersNothing) {
  for (const wchar_t* file : {L"BtPairWizGI.xml", L"BtPairWizGI.xmlres"}) {
    const std::filesystem::path path = host_->Folder() + file;
    const std::filesystem::path aside = host_->Folder() + L"aside.tmp";
    std::filesystem::rename(path, aside);
    // A non-fatal check, so that a failure still reaches the rename that puts the file back for
    // the next round and the later cases.
    EXPECT_EQ(host_->Register(), 0) << "without " << Narrow(file);
    std::filesystem::rename(aside, path);
    EXPECT_TRUE(HiddenWindows().empty()) << "without " << Narrow(file);
  }
}

TEST_F(EntryTest, RegisterStartsOneHiddenWindow) {
  ASSERT_EQ(host_->Register(), 1);
  std::vector<HWND> hidden = HiddenWindows();
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_FALSE(IsWindowVisible(hidden[0]));
  EXPECT_TRUE(GetWindowLongPtrW(hidden[0], GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongPtrW(hidden[0], GWL_STYLE) & WS_POPUP);
  const RECT rect = WindowRect(hidden[0]);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right - rect.left, 1);
  EXPECT_EQ(rect.bottom - rect.top, 1);
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(hidden[0], &pid);
  EXPECT_EQ(pid, GetCurrentProcessId());
  // The window belongs to a thread of the library's own, in this process but apart from the one
  // that called Register.
  EXPECT_NE(thread, GetCurrentThreadId());

  // A second registration while the thread runs changes nothing.
  EXPECT_EQ(host_->Register(nullptr), 0);
  // Comparing the handles proves that the first window is still there, which a count alone would
  // not.
  EXPECT_EQ(HiddenWindows(), hidden);
}

TEST_F(EntryTest, CommandsWhileClosed) {
  struct Case {
    int command;
    // Closing is answered 1 even with nothing open, while numbers outside the five commands are
    // answered 0.
    int answer;
  } cases[] = {{0, 0}, {6, 0}, {-1, 0}, {1, 1}};
  for (const Case& c : cases) EXPECT_EQ(host_->Command(c.command), c.answer) << "command " << c.command;
  // Lets the library's thread finish first, so that a window or code arriving late would still be
  // noticed by the checks below.
  host_->Settle(HiddenWindows().at(0));
  EXPECT_EQ(host_->WizardWindow(), nullptr);
  EXPECT_TRUE(host_->Codes().empty());
}

TEST_F(EntryTest, ShowPageOpensTheWindowAndCloseIsQuiet) {
  // Page 8 is index 7 of the page list, the mouse battery page.
  host_->Block().page = 8;
  ASSERT_EQ(host_->Command(guicmd::kShowPage), 1);
  HWND wizard = host_->WaitForWizard();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(host_->Command(guicmd::kClose), 1);
  EXPECT_TRUE(host_->WaitForNoWizard());
  host_->Settle(HiddenWindows().at(0));
  EXPECT_TRUE(host_->Codes().empty()) << "command 1 closes without code 1";
}

TEST_F(EntryTest, PopupWhileClosedOpensTheWindowOnly) {
  // Page 16 is index 15, the welcome page.
  host_->Block().page = 16;
  host_->Block().popup = 1;
  ASSERT_EQ(host_->Command(guicmd::kPopup), 1);
  HWND wizard = host_->WaitForWizard();
  ASSERT_NE(wizard, nullptr);
  host_->Settle(wizard);
  // Only the wizard's frame: no pop-up of the library's thread.
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(wizard, &pid);
  int windowsOfThread = 0;
  // The callback captures nothing, as a Windows callback requires, so the counter travels through
  // the LPARAM. The hidden window may be on this thread but is not counted, because only visible
  // windows are.
  EnumThreadWindows(
      thread, [](HWND w, LPARAM count) -> BOOL {
        if (IsWindowVisible(w)) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windowsOfThread));
  EXPECT_EQ(windowsOfThread, 1);
  EXPECT_EQ(host_->Command(guicmd::kClose), 1);
  EXPECT_TRUE(host_->WaitForNoWizard());
}

TEST_F(EntryTest, UpdateWhileClosedOpensThenUpdates) {
  // The mouse battery page opens, then takes the detected state of 0x10.
  host_->Block().page = 8;
  ASSERT_EQ(host_->Update(guicmd::kWaitOrDetected), 1);
  HWND wizard = host_->WaitForWizard();
  ASSERT_NE(wizard, nullptr);
  HWND page = nullptr;
  // The frame can be found before its page exists, so this waits for the dialog inside the view,
  // which is the frame's first child.
  PumpUntil([&] { return (page = FindWindowExW(GetWindow(wizard, GW_CHILD), nullptr, L"#32770", nullptr)) != nullptr; });
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1059))) << "the detected state's bar";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1003))) << "Skip hidden while detected";
  EXPECT_EQ(host_->Command(guicmd::kClose), 1);
  EXPECT_TRUE(host_->WaitForNoWizard());
}

TEST_F(EntryTest, UserClosesOnceWithCodeOne) {
  // Both ways of closing must give the same result, so each round clears the received codes and
  // opens the window anew.
  for (bool escape : {false, true}) {
    host_->ClearReceived();
    host_->Block().page = 1;
    ASSERT_EQ(host_->Command(guicmd::kShowPage), 1);
    HWND wizard = host_->WaitForWizard();
    ASSERT_NE(wizard, nullptr);
    HWND view = GetWindow(wizard, GW_CHILD);
    if (escape) {
      // Keyboard input goes to the foreground window, so Escape is pressed only once the wizard is
      // in front.
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == wizard; }));
      PressKey(VK_ESCAPE);
    } else {
      ASSERT_TRUE(ClickDlgItem(view, 5));
    }
    ASSERT_TRUE(host_->WaitForCode(guicmd::kClosed)) << (escape ? "Escape" : "close button");
    EXPECT_TRUE(host_->WaitForNoWizard());
    host_->Settle(HiddenWindows().at(0));
    // Compares the whole list, so a second closing code fails as surely as a missing one.
    EXPECT_EQ(host_->Codes(), std::vector<int>{guicmd::kClosed}) << (escape ? "Escape" : "close button");
  }
}

// Comes last because the library opens no more windows after shut-down, which the end of this case
// checks.
TEST_F(EntryTest, ShutDownEndsEverythingQuietly) {
  host_->ClearReceived();
  host_->Block().page = 1;
  ASSERT_EQ(host_->Command(guicmd::kShowPage), 1);
  ASSERT_NE(host_->WaitForWizard(), nullptr);
  const HWND hidden = HiddenWindows().at(0);
  DWORD pid = 0;
  // The handle is opened while the thread still runs; it stays valid after the thread ends and can
  // then be waited on, whereas a bare thread id could be reused.
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(hidden, &pid));
  ASSERT_NE(thread, nullptr);

  const DWORD start = GetTickCount();
  EXPECT_EQ(host_->Command(guicmd::kShutDown), 1);
  // A timeout of 0 only reads the present state, so this passes only if the thread had already
  // ended.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the thread ended before command 4 returned";
  EXPECT_LT(GetTickCount() - start, 5000u);
  CloseHandle(thread);
  EXPECT_EQ(host_->WizardWindow(), nullptr);
  EXPECT_TRUE(HiddenWindows().empty());
  host_->Settle();
  EXPECT_TRUE(host_->Codes().empty()) << "command 4 closes without code 1";

  // Nothing is left to command: a second 4 answers 1, and 2, 3 and 5 answer
  // 0 at once rather than waiting for a window that cannot come.
  EXPECT_EQ(host_->Command(guicmd::kShutDown), 1);
  for (int command : {guicmd::kShowPage, guicmd::kUpdatePage, guicmd::kPopup}) {
    const DWORD before = GetTickCount();
    EXPECT_EQ(host_->Command(command), 0) << "command " << command;
    // The unsigned difference stays right even if the tick count wraps between the two readings.
    EXPECT_LT(GetTickCount() - before, 20000u) << "command " << command;
  }
  EXPECT_EQ(host_->WizardWindow(), nullptr);
}

}  // namespace
