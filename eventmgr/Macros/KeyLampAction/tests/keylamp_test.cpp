// The lock-key plug-in's units in-process, the shell's icon call replaced
// by a recorder: the notification-area icon, the owner window with its
// three icons and the handler's counters, and the pop-up on screen (its
// place beside test windows of the taskbar's class, clicks with real
// input, a screenshot).
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "Dib.h"
#include "HiddenWnd.h"
#include "ImageFiles.h"
#include "KeyLampModule.h"
#include "LockPopup.h"
#include "MacroClasses.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "TrayIconLite.h"
#include "TrayLockIcon.h"

using namespace zephtest;
using zephhost::FakeEventMgr;
using zephhost::FakeTrigger;
using zephhost::MacroRelease;

namespace {

// One call to the shell as it looked when it was made. The texts are copied, since the record
// belongs to the icon and is filled again for later calls; of the image only its presence is kept.
struct IconCall {
  DWORD command;
  UINT id;
  UINT flags;
  bool image;
  std::wstring tip, info, title;
  UINT timeout;
  DWORD infoFlags;
  DWORD size;
  HWND window;
  UINT message;
};
std::vector<IconCall> g_calls;
// The answer the recorder gives in the shell's place. A test sets it to FALSE to play a shell that
// refuses; SetUp puts TRUE back.
BOOL g_answer = TRUE;

// The lambda captures nothing and reads g_answer at each call, so a test can change the answer
// while the recorder stays installed. The values are listed in the order of IconCall's fields and
// must stay in it.
void Record() {
  orn::SetNotifyIconCall([](DWORD command, NOTIFYICONDATAW* d) {
    g_calls.push_back({command, d->uID, d->uFlags, d->hIcon != nullptr, d->szTip, d->szInfo, d->szInfoTitle,
                       d->uTimeout, d->dwInfoFlags, d->cbSize, d->hWnd, d->uCallbackMessage});
    return g_answer;
  });
}

// "ADD 1", "DELETE 0", "BALLOON 2" ... in call order.
std::vector<std::string> Calls() {
  std::vector<std::string> out;
  for (const IconCall& c : g_calls) {
    const char* kind = c.command == NIM_ADD ? "ADD" : c.command == NIM_DELETE ? "DELETE" : "MODIFY";
    // A balloon has no command of its own: it is a modify with NIF_INFO set, so the flag is what
    // tells it from a plain change.
    if (c.command == NIM_MODIFY && (c.flags & NIF_INFO)) kind = "BALLOON";
    out.push_back(std::string(kind) + " " + std::to_string(c.id));
  }
  return out;
}

std::wstring IconFile(const wchar_t* name) { return ProductDir() + L"Images\\" + name; }

// The customisation the units read, with the numbers of the case.
std::string Customization(int maxCount, int balloonMs, int popupMs) {
  // Each text carries its key's name, so a mix-up between keys shows in the compared strings. The
  // off text is longer than the on text on purpose: the pop-up test relies on it to see the window
  // grow.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Customization>\n";
  auto add = [&](const std::string& id, const std::string& text) {
    xml += "  <String Id=\"" + id + "\">" + text + "</String>\n";
  };
  for (const char* key : {"NUM", "CAPS", "SCROLL"}) {
    add(std::string("IDS_TRAY_") + key + "_TIP", std::string(key) + " tip");
    add(std::string("IDS_TRAYBALLOON_") + key + "_TITLE", std::string(key) + " title");
    add(std::string("IDS_TRAYBALLOON_") + key + "_MESSAGE", std::string(key) + " message");
    add(std::string("IDS_TRAYBALLOON_") + key + "_SHOW_MAXCOUNT", std::to_string(maxCount));
    add(std::string("IDS_POPUP_") + key + "_ON", std::string(key) + " is on");
    add(std::string("IDS_POPUP_") + key + "_OFF", std::string(key) + " is off, for a longer text");
  }
  add("IDS_TRAYBALLOON_VISIBLE_MILLISECONDS", std::to_string(balloonMs));
  add("IDS_POPUP_VISIBLE_MILLISECONDS", std::to_string(popupMs));
  return xml + "</Customization>\n";
}

class KeyLampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder's state is global and would otherwise carry over from the test before.
    g_calls.clear();
    g_answer = TRUE;
    // Installed before a handler or icon exists, so that no call reaches the real shell.
    Record();
    TDib::SetImagesDir((ProductDir() + L"Images\\").c_str());
    UseCustomization(3, 4000, 1500);
    // Clears each key's toggle bit for this thread. GetKeyState reads this state, so the icons at
    // the start don't depend on the lock keys of the machine that runs the test.
    BYTE keys[256] = {};
    ASSERT_TRUE(SetKeyboardState(keys));
    host_.journal.clear();
  }
  void TearDown() override {
    // The handlers go first: the last one takes its icons out, and those calls must still meet the
    // recorder rather than the shell.
    made_.clear();
    orn::SetNotifyIconCall({});
  }
  // Writes the file anew and loads it into the shared parser. A test may call it again after SetUp
  // to change the numbers, as the counter table does for each case.
  void UseCustomization(int maxCount, int balloonMs, int popupMs) {
    ASSERT_TRUE(WriteFileBytes(folder_.Path() + L"KeyLampAction.xml", Customization(maxCount, balloonMs, popupMs)));
    ASSERT_TRUE(orn::KeyLampParser().SetCustomizationFile((folder_.Path() + L"KeyLampAction.xml").c_str(), nullptr));
  }
  // The context comes before Init because Init asks the host for the show option. made_ owns the
  // object; the returned pointer is borrowed and ends when made_ is cleared or its entry erased.
  orn::IHandler* Make(orn::IMacro* (*factory)()) {
    made_.emplace_back(factory());
    auto* handler = dynamic_cast<orn::IHandler*>(made_.back().get());
    handler->SetContext(&host_, nullptr);
    handler->Init();
    return handler;
  }
  orn::IHandler* MakeIcons() { return Make(orn::NewMacro<orn::CHandlerTrayLockIcon>); }
  // Looks the window up by class name, so null is the proof that it has been closed.
  HWND Owner() const { return FindWindowW(L"VelmarisTrayLockIconOwnerWnd", nullptr); }
  static void SetToggle(UINT key, bool on) {
    // The present state is read first so that other keys keep theirs: one test switches on Scroll
    // Lock and then Num Lock and needs both. The value 1 is the toggle bit, not a key held down.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[key] = on ? 1 : 0;
    SetKeyboardState(keys);
  }

  TempDir folder_;
  FakeEventMgr host_{TestDir()};
  FakeTrigger trigger_{nullptr};
  // Declared after host_ and so destroyed before it, since the handlers hold a pointer to the
  // host.
  std::vector<std::unique_ptr<orn::IMacro, MacroRelease>> made_;
};

// The library as the event manager loads it: by name from "Macros" with its
// file beside it, or refused without a readable one.
TEST(KeyLampLibraryTest, LoadedByNameItAnswersItsTwoClasses) {
  {
    FakeEventMgr host{TestDir()};
    ASSERT_TRUE(host.LoadMacroDll(L"KeyLampAction"));
    // The names are spelt in a different case from the class strings, which shows that the lookup
    // ignores case.
    for (const auto& [name, text] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
             {L"traylockicon", L"Class=\"TrayLockIcon\"  "}, {L"LOCKPOPUP", L"Class=\"LockPopup\"  "}}) {
      std::unique_ptr<orn::IMacro, MacroRelease> made(host.CreateMacro(name));
      ASSERT_NE(dynamic_cast<orn::IHandler*>(made.get()), nullptr) << Narrow(name);
      CStdStr<wchar_t> out;
      made->GetClassString(out);
      EXPECT_EQ(std::wstring(out), text);
    }
    EXPECT_EQ(host.CreateMacro(L"SystemChanges"), nullptr);
  }
  // The null entry stands for no file at all, the other for one whose root element is never
  // closed. Both must keep the library from loading.
  for (const char* xml : {static_cast<const char*>(nullptr), "<Customization>"}) {
    SCOPED_TRACE(xml ? "malformed" : "missing");
    TempDir folder;
    ASSERT_TRUE(CreateDirectoryW((folder.Path() + L"Macros").c_str(), nullptr));
    // The library is copied alone into a fresh folder, so the file beside it is the one thing that
    // varies.
    ASSERT_TRUE(CopyFileW((TestDir() + L"Macros\\KeyLampAction.dll").c_str(),
                          (folder.Path() + L"Macros\\KeyLampAction.dll").c_str(), FALSE));
    if (xml) {
      ASSERT_TRUE(WriteFileBytes(folder.Path() + L"Macros\\KeyLampAction.xml", xml));
    }
    FakeEventMgr host{folder.Path()};
    EXPECT_FALSE(host.LoadMacroDll(L"KeyLampAction"));
    EXPECT_TRUE(host.Libraries().empty());
  }
}

// ---------------------------------------------------------------------------
// The notification-area icon.

class IconTest : public KeyLampTest {
 protected:
  void SetUp() override {
    KeyLampTest::SetUp();
    ASSERT_TRUE(owner_.Create(L"KeyLampIconTestOwner", nullptr));
  }
  // A fixture member, so it outlives the icons, which are locals of the tests; only the test of
  // the owner's end destroys the window earlier.
  CHiddenWnd owner_;
};

TEST_F(IconTest, VisibilityAddsOnceAndDeletesOnce) {
  orn::CTrayIconLite icon;
  ASSERT_TRUE(icon.Create(4, IconFile(L"TrayLockNum.ico").c_str(), L"tip", FALSE, &owner_, WM_USER));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(icon.SetVisible(TRUE));
  EXPECT_TRUE(icon.SetVisible(TRUE));
  // The second SetVisible(TRUE) finds nothing to change and makes no call, yet answers true.
  ASSERT_EQ(Calls(), std::vector<std::string>{"ADD 4"});
  const IconCall& add = g_calls[0];
  // The offset of hBalloonIcon in a 64-bit build: 40 bytes up to the tooltip, 256 for it, 8 for
  // the state pair, 512 for the text, 4 for the time-out, 128 for the title, 4 for the flags and
  // 16 for the GUID.
  EXPECT_EQ(add.size, 968u);
  EXPECT_EQ(add.flags, static_cast<UINT>(NIF_ICON | NIF_TIP | NIF_MESSAGE));
  EXPECT_TRUE(add.image);
  EXPECT_EQ(add.window, owner_.GetSafeHwnd());
  EXPECT_EQ(add.message, static_cast<UINT>(WM_USER));
  EXPECT_TRUE(icon.SetVisible(FALSE));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ADD 4", "DELETE 4"}));
}

TEST_F(IconTest, NoImageNoCallAndAFailedCallAddsAfresh) {
  orn::CTrayIconLite none;
  EXPECT_FALSE(none.SetIconFile((folder_.Path() + L"missing.ico").c_str()));
  // Visibility and presence are separate: without an image the icon counts as visible but is not
  // added, and Update answers true because it had no call to make.
  none.Create(1, nullptr, nullptr, TRUE, &owner_, WM_USER);
  EXPECT_TRUE(none.IsVisible());
  EXPECT_TRUE(none.Update());
  EXPECT_TRUE(g_calls.empty());

  // A balloon the shell refuses leaves the icon where it was: out after a
  // failed add, so that the next update adds it; in the area after one
  // that worked (the shell timed out), so that the next update changes it
  // rather than adding an id that is there.
  const struct {
    BOOL added;
    const char* next;
  } cases[] = {{FALSE, "ADD 2"}, {TRUE, "MODIFY 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    g_calls.clear();
    orn::CTrayIconLite icon;
    // Decides how the add inside Create ends. From the next line on the shell refuses, so the
    // balloon fails in both cases and only the outcome of the add differs.
    g_answer = c.added;
    icon.Create(2, IconFile(L"TrayLockCaps.ico").c_str(), nullptr, TRUE, &owner_, WM_USER);
    g_answer = FALSE;
    EXPECT_FALSE(icon.ShowBalloon(L"text", L"title", 3000, TRUE, TRUE, NIIF_USER));
    g_answer = TRUE;
    EXPECT_TRUE(icon.Update());
    // The balloon is tried even after a failed add, since the icon is visible by its own account.
    // The third call shows what the icon believes about the area: an add if it is out, a modify if
    // it is in.
    ASSERT_EQ(Calls(), (std::vector<std::string>{"ADD 2", "BALLOON 2", c.next}));
    EXPECT_EQ(g_calls[2].flags, static_cast<UINT>(NIF_ICON | NIF_MESSAGE)) << "no tooltip";
  }
}

TEST_F(IconTest, TextsAreCutToTheirFields) {
  orn::CTrayIconLite icon;
  // Each text is longer than its field. The fields hold 128, 256 and 64 characters with the
  // closing null, which leaves 127, 255 and 63.
  const std::wstring tip(200, L't'), text(300, L'x'), title(100, L'y');
  icon.Create(0, IconFile(L"TrayLockNum.ico").c_str(), tip.c_str(), TRUE, &owner_, WM_USER);
  EXPECT_TRUE(icon.ShowBalloon(text.c_str(), title.c_str(), 3000, TRUE, TRUE, NIIF_USER));
  ASSERT_EQ(Calls(), (std::vector<std::string>{"ADD 0", "BALLOON 0"}));
  EXPECT_EQ(g_calls[0].tip, std::wstring(127, L't'));
  const IconCall& balloon = g_calls[1];
  EXPECT_EQ(balloon.info, std::wstring(255, L'x'));
  EXPECT_EQ(balloon.title, std::wstring(63, L'y'));
  EXPECT_EQ(balloon.timeout, 3000u);
  EXPECT_EQ(balloon.infoFlags, static_cast<DWORD>(NIIF_USER));
  // A balloon call leaves out NIF_TIP and NIF_MESSAGE: both were handed over with the add.
  // NIF_REALTIME comes from the realTime argument.
  EXPECT_EQ(balloon.flags, static_cast<UINT>(NIF_INFO | NIF_ICON | NIF_REALTIME)) << "Windows 6 here";
  EXPECT_EQ(balloon.size, 968u);
}

TEST_F(IconTest, ABalloonOnAHiddenIconShowsNothing) {
  orn::CTrayIconLite icon;
  icon.Create(0, IconFile(L"TrayLockNum.ico").c_str(), L"tip", FALSE, &owner_, WM_USER);
  EXPECT_TRUE(icon.ShowBalloon(L"text", L"title", 3000, TRUE, TRUE, NIIF_USER));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(IconTest, ANewTaskbarGetsEachVisibleIconWithAnImageAgain) {
  orn::CTrayIconLite shown, hidden, imageless;
  shown.Create(0, IconFile(L"TrayLockNum.ico").c_str(), L"a", TRUE, &owner_, WM_USER);
  hidden.Create(1, IconFile(L"TrayLockCaps.ico").c_str(), L"b", FALSE, &owner_, WM_USER);
  imageless.Create(2, nullptr, L"c", TRUE, &owner_, WM_USER);
  // Drops the add that Create made, so that what follows comes from the taskbar message alone.
  g_calls.clear();
  // The owner's own procedure still gets what the hooks pass on.
  EXPECT_EQ(SendMessageW(owner_.GetSafeHwnd(), orn::TaskbarCreatedMessage(), 0, 0), 0);
  // The second icon is not visible and the third has no image, so neither is added.
  EXPECT_EQ(Calls(), std::vector<std::string>{"ADD 0"});
  EXPECT_TRUE(IsWindow(owner_.GetSafeHwnd()));
}

TEST_F(IconTest, MouseOnAnIconWithoutAMenuDoesNothing) {
  orn::CTrayIconLite icon;
  icon.Create(1, IconFile(L"TrayLockCaps.ico").c_str(), L"tip", TRUE, &owner_, WM_USER);
  g_calls.clear();
  // The first two would open a menu if there were one for the identifier; the third is not acted
  // on at all. Each is tried by a direct call and through the owner window, where the hook routes
  // the message with the id in wParam and the mouse message in lParam.
  for (LPARAM mouse : {WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
    EXPECT_EQ(icon.OnTrayNotification(1, mouse), 0);
    SendMessageW(owner_.GetSafeHwnd(), WM_USER, 1, mouse);
  }
  EXPECT_TRUE(g_calls.empty());
  // "#32768" is the system's window class for menus. A window of it may exist without being shown,
  // so only a visible one counts as an opened menu.
  HWND menu = FindWindowW(L"#32768", nullptr);
  EXPECT_TRUE(!menu || !IsWindowVisible(menu));
}

TEST_F(IconTest, TheOwnersEndDetachesTheHooks) {
  orn::CTrayIconLite icon;
  icon.Create(0, IconFile(L"TrayLockNum.ico").c_str(), L"tip", TRUE, &owner_, WM_USER);
  owner_.DestroyWindow();
  g_calls.clear();
  // Nothing reaches the icon from a window that has gone; its own end
  // still takes it out.
  SendMessageW(HWND_BROADCAST, orn::TaskbarCreatedMessage(), 0, 0);
  EXPECT_TRUE(g_calls.empty());
  // The icon is still visible by its own account after its window has gone, so hiding it makes the
  // one delete call.
  icon.SetVisible(FALSE);
  EXPECT_EQ(Calls(), std::vector<std::string>{"DELETE 0"});
}

// ---------------------------------------------------------------------------
// The owner window and the handler.

using TrayLockTest = KeyLampTest;

TEST_F(TrayLockTest, TheOwnerWindowStartsWithTheKeysThatAreOn) {
  // Set before the handler is made: the keys are read once, while the owner window is being
  // created.
  SetToggle(VK_CAPITAL, true);
  MakeIcons();
  ASSERT_NE(Owner(), nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"ADD 1"});
  EXPECT_EQ(g_calls[0].tip, L"CAPS tip");
  EXPECT_EQ(g_calls[0].message, static_cast<UINT>(WM_USER));
  // A second handler finds it there and changes nothing.
  g_calls.clear();
  // With the option off, a Start that applied the new flag would hide the icon. It returns early
  // for a window that exists, so no call is made.
  host_.options[L"ShowKeyboardTraySettings"] = L"0";
  MakeIcons();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(TrayLockTest, HiddenByTheOptionTheWindowShowsNoIcon) {
  SetToggle(VK_CAPITAL, true);
  host_.options[L"ShowKeyboardTraySettings"] = L"0";
  MakeIcons();
  // The option governs the icons, not the window: the window has to be there to hear a later
  // show-all message.
  ASSERT_NE(Owner(), nullptr);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(TrayLockTest, CountersAsATable) {
  struct Case {
    const wchar_t* stored;  // null: absent
    int maxCount;
    std::vector<bool> balloons;             // for five code-1 events
    std::vector<std::wstring> written;      // SetOption lines
  };
  // With nothing stored and a default of 3, the events write 2, 1 and 0, and the fourth reads 0
  // and stays silent. -1 shows a balloon each time without a write, -2 counts as none, and a
  // default of 0 never starts.
  const std::vector<Case> cases = {
      {nullptr, 3, {true, true, true, false, false},
       {L"SetOption CapsBalloonAppearances 2", L"SetOption CapsBalloonAppearances 1",
        L"SetOption CapsBalloonAppearances 0"}},
      {L"-1", 3, {true, true, true, true, true}, {}},
      {L"0", 3, {false, false, false, false, false}, {}},
      {L"-2", 3, {false, false, false, false, false}, {}},
      {L"1", 3, {true, false, false, false, false}, {L"SetOption CapsBalloonAppearances 0"}},
      {nullptr, 0, {false, false, false, false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.stored ? Narrow(c.stored) : std::string("absent")) + " default " + std::to_string(c.maxCount));
    // Releasing the previous case's handler closes the owner window, so each case starts with a
    // new one and no icon.
    made_.clear();
    UseCustomization(c.maxCount, 4000, 1500);
    host_.options.clear();
    if (c.stored) host_.options[L"CapsBalloonAppearances"] = c.stored;
    host_.journal.clear();
    orn::IHandler* icons = MakeIcons();
    trigger_.SetContext(&host_, nullptr);
    std::vector<bool> balloons;
    for (int i = 0; i < 5; ++i) {
      g_calls.clear();
      // The key is not switched off in between, so from the second event on the icon is already
      // there. The balloon has to come all the same, as it depends on the counter and not on a
      // change of the icon.
      EXPECT_EQ(icons->Go(L"1", &trigger_), 1);
      bool balloon = false;
      for (const IconCall& call : g_calls)
        if (call.flags & NIF_INFO) {
          balloon = true;
          EXPECT_EQ(call.id, 1u);
          EXPECT_EQ(call.info, L"CAPS message");
          EXPECT_EQ(call.title, L"CAPS title");
          EXPECT_EQ(call.timeout, 4000u);
          // The large-icon flag is added for a reported major version of 6 or more.
          EXPECT_EQ(call.infoFlags, static_cast<DWORD>(NIIF_USER | NIIF_LARGE_ICON));
        }
      balloons.push_back(balloon);
    }
    EXPECT_EQ(balloons, c.balloons);
    EXPECT_EQ(host_.JournalOf(L"SetOption"), c.written);
    // Each write is followed by one save, and an event that writes nothing saves nothing.
    EXPECT_EQ(host_.JournalOf(L"SaveUserSettings").size(), c.written.size());
    icons->Go(L"2", &trigger_);
  }
}

TEST_F(TrayLockTest, CodesOutsideTheTableAndTheOptionOffChangeNothing) {
  orn::IHandler* icons = MakeIcons();
  trigger_.SetContext(&host_, nullptr);
  // Unusable codes, the null one included, still answer 1; only a missing trigger gives 0.
  for (const wchar_t* code : {L"0", L"7", L"x", L"", static_cast<const wchar_t*>(nullptr)})
    EXPECT_EQ(icons->Go(code, &trigger_), 1);
  EXPECT_EQ(icons->Go(L"1", nullptr), 0);
  host_.options[L"ShowKeyboardTraySettings"] = L"0";
  // A valid code this time. The option is looked at before the counter, so neither an icon nor a
  // write may follow.
  EXPECT_EQ(icons->Go(L"1", &trigger_), 1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(host_.JournalOf(L"SetOption").empty());
}

TEST_F(TrayLockTest, IconsStandInTheOrderNumCapsScroll) {
  // With the counters at 0 no balloon mixes into the list of calls.
  host_.options[L"CapsBalloonAppearances"] = L"0";
  host_.options[L"NumBalloonAppearances"] = L"0";
  host_.options[L"ScrollBalloonAppearances"] = L"0";
  orn::IHandler* icons = MakeIcons();
  trigger_.SetContext(&host_, nullptr);
  icons->Go(L"1", &trigger_);
  icons->Go(L"5", &trigger_);
  // The first code only adds icon 1, as nothing else is out. For the second, icon 1 is taken out
  // and put back before icon 2 follows, which keeps the index order.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ADD 1", "DELETE 1", "ADD 1", "ADD 2"}));
  g_calls.clear();
  icons->Go(L"3", &trigger_);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DELETE 1", "DELETE 2", "ADD 0", "ADD 1", "ADD 2"}));
  // Off, and off again: one removal, then nothing.
  g_calls.clear();
  // Switching off needs no regrouping: the others stay in place, so one delete is enough.
  icons->Go(L"2", &trigger_);
  icons->Go(L"2", &trigger_);
  EXPECT_EQ(Calls(), std::vector<std::string>{"DELETE 1"});
}

TEST_F(TrayLockTest, TheShowAllMessageHidesAllAndShowsTheKeysThatAreOn) {
  host_.options[L"CapsBalloonAppearances"] = L"0";
  orn::IHandler* icons = MakeIcons();
  trigger_.SetContext(&host_, nullptr);
  icons->Go(L"1", &trigger_);
  icons->Go(L"3", &trigger_);
  g_calls.clear();
  // Registering the same name gives the same message number in each process, so the test needs
  // nothing from the library to send it.
  const UINT showAll = RegisterWindowMessageW(L"VelmarisShowAllTrayLockIcons");
  EXPECT_EQ(SendMessageW(Owner(), showAll, 0, 0), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DELETE 0", "DELETE 1"}));
  g_calls.clear();
  SetToggle(VK_SCROLL, true);
  SetToggle(VK_NUMLOCK, true);
  SendMessageW(Owner(), showAll, 1, 0);
  // Showing goes by the keys and not by the icons that were out before. Caps Lock had an icon by
  // its code, but its toggle was never set here, so it stays hidden.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ADD 0", "ADD 2"}));
}

TEST_F(TrayLockTest, TheLastHoldersEndRemovesTheIconsAndClosesTheWindow) {
  host_.options[L"CapsBalloonAppearances"] = L"0";
  MakeIcons();
  orn::IHandler* second = MakeIcons();
  trigger_.SetContext(&host_, nullptr);
  second->Go(L"1", &trigger_);
  g_calls.clear();
  // Ends the first handler alone. The window was opened by it, but the count is still 1, so the
  // second goes on using it.
  made_.erase(made_.begin());
  ASSERT_NE(Owner(), nullptr) << "one handler still holds it";
  second->Go(L"2", &trigger_);
  second->Go(L"1", &trigger_);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DELETE 1", "ADD 1"}));
  g_calls.clear();
  made_.clear();
  // The delete comes from the owner as it closes, not from a code.
  EXPECT_EQ(Calls(), std::vector<std::string>{"DELETE 1"});
  EXPECT_EQ(Owner(), nullptr);
  // The next handler opens it again with its own show flag.
  SetToggle(VK_CAPITAL, true);
  g_calls.clear();
  MakeIcons();
  EXPECT_NE(Owner(), nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"ADD 1"});
}

// ---------------------------------------------------------------------------
// The pop-up.

class PopupTest : public KeyLampTest {
 protected:
  // Returns the concrete class, because one test reads the text height through Popup().
  orn::CHandlerLockPopup* MakePopup() {
    return dynamic_cast<orn::CHandlerLockPopup*>(Make(orn::NewMacro<orn::CHandlerLockPopup>));
  }
  static HWND Window() { return FindWindowW(L"VelmarisLockPopupWnd", nullptr); }
  static std::wstring Text(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
  }
  // A window of the taskbar's class at the place.
  HWND Taskbar(const RECT& place) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    // From the second call on this is refused, as the class is already registered; the window is
    // then made from the first registration.
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, nullptr, nullptr, wc.hInstance,
                           nullptr);
  }
};

TEST_F(PopupTest, ASecondChangeReusesTheWindowAndCountsItsTimeAfresh) {
  // Wine's own window of the taskbar's class has no size: the corner.
  if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
    RECT r{};
    GetWindowRect(tray, &r);
    // A precondition of the test: a taskbar with a real size would move the pop-up away from the
    // corner expected below.
    ASSERT_TRUE(IsRectEmpty(&r));
  }
  HWND front = GetForegroundWindow();
  orn::CHandlerLockPopup* popup = MakePopup();
  EXPECT_EQ(popup->Go(L"3", &trigger_), 1);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Text(window), L"NUM is on");
  EXPECT_EQ(GetForegroundWindow(), front) << "shown without taking the focus";
  EXPECT_NE(GetActiveWindow(), window);
  const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
  EXPECT_TRUE((ex & WS_EX_TOPMOST) && (ex & WS_EX_TOOLWINDOW));
  RECT first{};
  GetWindowRect(window, &first);

  // Taken before the second change, so the span measured at the end can't come out shorter than
  // the pop-up's own time.
  const double second = PreciseMs();
  EXPECT_EQ(popup->Go(L"4", &trigger_), 1);
  // The same handle shows that the window was reused and not closed and made again.
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(Text(window), L"NUM is off, for a longer text");
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_GT(now.right - now.left, first.right - first.left) << "resized to the new text";
  EXPECT_EQ(now.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(now.bottom, GetSystemMetrics(SM_CYSCREEN));

  // Size: the text's rectangle grown to window size, then the text height
  // around it.
  HDC dc = GetDC(window);
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  font.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, bold);
  // DT_CALCRECT draws nothing: it fills in the rectangle and returns the text height.
  RECT text{0, 0, 0, 0};
  const std::wstring shown = Text(window);
  const int height = DrawTextW(dc, shown.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
  // A font can't be deleted properly while it is selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bold);
  ReleaseDC(window, dc);
  AdjustWindowRectEx(&text, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_EQ(popup->Popup().TextHeight(), height);
  // Were the text 100 by 13, the border would make it 102 by 15, and a height of 13 on each side
  // would make the window 128 by 41.
  EXPECT_EQ(now.right - now.left, text.right - text.left + 2 * height);
  EXPECT_EQ(now.bottom - now.top, text.bottom - text.top + 2 * height);

  // Messages have to be pumped here, or the window would never get the timer message that closes
  // it.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
  // 1500 is the pop-up time SetUp writes; 20 ms are allowed for the timer's coarseness. Had the
  // first change's timer gone on, the window would have closed sooner.
  EXPECT_GE(PreciseMs() - second, 1500 - 20) << "the full time from the second change";
  // The next change makes a new window.
  popup->Go(L"5", &trigger_);
  EXPECT_NE(Window(), nullptr);
  EXPECT_EQ(Text(Window()), L"SCROLL is on");
}

TEST_F(PopupTest, AnyMouseButtonClosesIt) {
  orn::CHandlerLockPopup* popup = MakePopup();
  for (DWORD down : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_RIGHTDOWN}) {
    SCOPED_TRACE(down);
    popup->Go(L"1", &trigger_);
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    // Real input goes to whichever window is on top at that point, so the click waits until that
    // is the pop-up.
    ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(ScreenCentre(window)) == window; }));
    MoveCursor(ScreenCentre(window));
    MouseButtons(down);
    // Each release flag is the press flag shifted by one bit: for the left button 2 becomes 4.
    MouseButtons(down << 1);  // the matching release
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
  }
}

TEST_F(PopupTest, ItSitsBesideTheTaskbarOrInTheCorner) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* name;
    RECT taskbar;  // empty: none
    LONG right, bottom;
  };
  // The pop-up's lower right corner is what is compared. In the third case the taskbar reaches 10
  // pixels past the screen, yet the right edge is expected at cx and not at cx + 10.
  const std::vector<Case> cases = {
      {"bottom", {0, cy - 30, cx, cy}, cx, cy - 30},
      {"right", {cx - 40, 0, cx, cy}, cx - 40, cy},
      {"beyond the screen", {-10, cy - 30, cx + 10, cy + 10}, cx, cy - 30},
      {"none", {0, 0, 0, 0}, cx, cy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the previous handler and with it the pop-up, so each place is worked out for a new
    // window.
    made_.clear();
    HWND taskbar = IsRectEmpty(&c.taskbar) ? nullptr : Taskbar(c.taskbar);
    MakePopup()->Go(L"1", &trigger_);
    HWND window = Window();
    ASSERT_NE(window, nullptr);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
    // Removed before the next case, which must not find this taskbar, least of all the case
    // without one.
    if (taskbar) DestroyWindow(taskbar);
  }
}

TEST_F(PopupTest, NoTimeOrNoCodeShowsNothing) {
  orn::CHandlerLockPopup* popup = MakePopup();
  for (const wchar_t* code : {L"0", L"7", L"x", static_cast<const wchar_t*>(nullptr)})
    EXPECT_EQ(popup->Go(code, &trigger_), 1);
  EXPECT_EQ(popup->Go(L"1", nullptr), 0);
  EXPECT_EQ(Window(), nullptr);
  made_.clear();
  // A pop-up time of 0 turns the pop-up off, while the code still counts as handled and answers 1.
  UseCustomization(3, 4000, 0);
  EXPECT_EQ(MakePopup()->Go(L"1", &trigger_), 1);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(PopupTest, LightGreyWithBoldBlackText) {
  MakePopup()->Go(L"1", &trigger_);
  HWND window = Window();
  ASSERT_NE(window, nullptr);
  // The pixels are read from the screen, so another window on top would be measured instead.
  ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(ScreenCentre(window)) == window; }));
  // Paints at once rather than at the next paint message, so the loop below doesn't read a
  // half-drawn window.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  std::vector<uint32_t> argb;
  int grey = 0, black = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(screen, r.left + x, r.top + y);
      // Packed as opaque ARGB for the image file: the light grey becomes 0xFFC0C0C0.
      argb.push_back(0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
      // Leaves out the outermost pixel on each side, where the border is, so that its colour can't
      // count as text or background.
      const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
      if (inside && c == RGB(192, 192, 192)) ++grey;
      if (inside && c == RGB(0, 0, 0)) ++black;
    }
  ReleaseDC(nullptr, screen);
  wchar_t shots[MAX_PATH] = {};
  // The screenshot is optional: without the variable the call returns 0 and no file is written.
  if (GetEnvironmentVariableW(L"KEYLAMP_SHOT_DIR", shots, MAX_PATH))
    WriteImageFile(std::wstring(shots) + L"\\popup.png", w, h, argb);
  // Only exact matches are counted, so pixels of smoothed letter edges fall into neither sum. The
  // limits are therefore loose: more than half the area grey and over 30 pixels black.
  EXPECT_GT(grey, w * h / 2) << "light grey background";
  EXPECT_GT(black, 30) << "black text";
}

}  // namespace
