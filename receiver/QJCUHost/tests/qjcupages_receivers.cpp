// The pages about receivers and a full receiver, each scenario one
// QJCUHost.exe over the pages test's world: receivers plugged and unplugged
// in ZEPHSIM lead from page to page, the multiple-receivers question with
// its "Don't ask me again." setting, the replace-device page over a
// receiver of six devices, and the pages no state shows (the peer's go-to).
#include "PagesFixture.h"
#include "DesktopKit.h"
#include "RealInput.h"

using namespace qjtest;

namespace {

constexpr int kOkButton = kBackButton, kDontAsk = 1010, kReplaceList = 1022, kHelpIcon = 1065;
constexpr wchar_t kUserKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr wchar_t kWaitHint[] = L"(Then wait a few seconds until the \u2018Next\u2019 button is available)";


DWORD PopupSetting() {
  DWORD v = 0xFF, size = sizeof v;
  RegGetValueW(HKEY_CURRENT_USER, kUserKey, L"DisablePopupMode", RRF_RT_REG_DWORD, nullptr, &v, &size);
  return v;
}

TEST_F(Pages, NoneOneTwoAndThreeReceiversBeforePairing) {
  Undo undo{{"plug qjpairing", "unplug qjweave", "unplug qjorlenta"}};
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  StartHost();
  // None: plug one in, no Next.
  Go(150);
  EXPECT_EQ(Title(), L"Plug in one wireless receiver");
  EXPECT_EQ(Text(PageItem(1070)), kWaitHint);
  EXPECT_TRUE(WaitNext(false));
  EXPECT_TRUE(IsWindowVisible(PageItem(1028)));
  // One: the same page again, with Next.
  DoThen("plug qjpairing", 150);
  EXPECT_TRUE(WaitNext(true));
  // Two: remove one.
  DoThen("plug qjweave", 144);
  EXPECT_EQ(Title(), L"Unplug either of the wireless receivers from your computer");
  std::wstring text = RichText(PageItem(1013));
  EXPECT_NE(text.find(L"(then wait a few seconds until the \u2018Next\u2019 button is available)"), std::wstring::npos)
      << zephtest::Narrow(text);
  EXPECT_NE(text.find(L"while we pair your devices with the wireless receiver."), std::wstring::npos);
  EXPECT_TRUE(WaitNext(false));
  // Three: remove two.
  DoThen("plug qjorlenta", 144);
  EXPECT_TRUE(PumpUntil([&] { return Title() == L"Unplug 2 wireless receivers from your computer"; })) << zephtest::Narrow(Title());
  EXPECT_NE(RichText(PageItem(1013)).find(L"while we connect your devices to the wireless receiver."), std::wstring::npos);
  DoThen("unplug qjorlenta", 144);
  EXPECT_FALSE(NextOn());
  DoThen("unplug qjweave", 144);
  EXPECT_TRUE(WaitNext(true));
  // One left: pairing starts on it.
  Go(138);
  EXPECT_TRUE(WaitPeer(kWireless, 4, mark_)) << "the lock opened";
}

TEST_F(Pages, ReceiversComingAndGoingWhilePairing) {
  Undo undo{{"plug qjpairing", "unplug qjweave"}};
  StartHost();
  Go(138);
  ASSERT_TRUE(WaitPeer(kWireless, 4, mark_));
  // A second receiver: unplug one, Back reads "Cancel".
  DoThen("plug qjweave", 149);
  EXPECT_EQ(Title(), L"Remove one of the wireless receivers");
  EXPECT_EQ(Text(PageItem(1071)), kWaitHint);
  EXPECT_EQ(SheetText(kBackButton), L"Cancel");
  EXPECT_FALSE(NextOn());
  DoThen("unplug qjweave", 149);
  EXPECT_TRUE(WaitNext(true));
  // The receiver the pairing began with is left: back to where it was.
  Go(138);
  EXPECT_EQ(SheetText(kBackButton), L"Back");
  // None left: plug it in again.
  DoThen("unplug qjpairing", 153);
  EXPECT_EQ(Title(), L"Plug in one wireless receiver");
  EXPECT_EQ(Text(PageItem(1070)), kWaitHint);
  EXPECT_EQ(SheetText(kBackButton), L"Cancel");
  DoThen("plug qjpairing", 153);
  EXPECT_TRUE(WaitNext(true));
  const size_t before = Mark();
  Go(138);
  EXPECT_TRUE(WaitPeer(kWireless, 4, before)) << "pairing anew";
  EXPECT_EQ(SheetText(kBackButton), L"Back");
  // The host's close request ends it without the page's question.
  EndHost();
}

TEST_F(Pages, TheQuestionAboutSeveralReceiversAndItsSetting) {
  zephtest::RegValueGuard popup(HKEY_CURRENT_USER, kUserKey, L"DisablePopupMode");
  ASSERT_TRUE(popup.SetDword(0));
  Undo undo{{"unplug qjweave", "unplug qjorlenta"}};
  ASSERT_TRUE(world_->Do("plug qjweave").ok);
  // The popup with two receivers asks by itself.
  StartHost(L"/p", 136);
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(L"Learn more >>") != std::wstring::npos; }));
  EXPECT_EQ(RichText(text),
            L"You have just plugged an additional wireless receiver. You can save a USB port by using just one of your "
            L"two receivers (Learn more >>).");
  EXPECT_EQ(RichText(PageItem(1015)), L"Do you want to use only one receiver for your keyboards and mice?");
  EXPECT_EQ(Text(PageItem(kNoButton)), L"&No, I prefer to use both receivers");
  EXPECT_EQ(SheetText(kNextButton), L"Cancel");
  EXPECT_EQ(SheetText(kOkButton), L"OK");
  EXPECT_EQ(SendMessageW(PageItem(kDontAsk), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The animation takes the still picture's place after a second.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(PageItem(1017)); })) << "the animation started";
  // "Don't ask me again.", "&Yes" and OK: remove a receiver.
  Press(kDontAsk);
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(PageItem(kDontAsk), BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  Press(kYesButton);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(sheet_, kOkButton)) != FALSE; }));
  Go(144, kOkButton);
  EXPECT_EQ(Title(), L"Remove the wireless receiver you just plugged in");
  EXPECT_EQ(PopupSetting(), 1u) << "written on leaving";
  EXPECT_EQ(SheetText(kNextButton), L"Next");
  EXPECT_EQ(SheetText(kBackButton), L"Back");
  EndHost();

  // The next start reads it back; three receivers are counted.
  ASSERT_TRUE(world_->Do("plug qjorlenta").ok);
  mark_ = Mark();
  StartHost();
  GoByPeer(136);
  text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(L"Learn more >>") != std::wstring::npos; }));
  EXPECT_NE(RichText(text).find(L"Now you have 3 identical receivers."), std::wstring::npos) << zephtest::Narrow(RichText(text));
  EXPECT_EQ(Text(PageItem(kNoButton)), L"&No, I prefer to use the current receivers");
  EXPECT_EQ(SendMessageW(PageItem(kDontAsk), BM_GETCHECK, 0, 0), BST_CHECKED);
  // "Learn more >>" brings the learn-more dialog to the front.
  ASSERT_TRUE(ClickText(text, L"Learn more >>"));
  HWND learnMore = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    learnMore = FindWindowW(L"#32770", L"Bellwyn Software");
    return learnMore && learnMore != sheet_ && IsWindowVisible(learnMore) && GetForegroundWindow() == learnMore;
  }));
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(learnMore, IDOK)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(learnMore); }));
  // "&No" and "Cancel": the utility closes.
  Press(kNoButton);
  Press(kNextButton);
  const auto code = host_.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(PopupSetting(), 1u);
}

TEST_F(Pages, PagesNoStateShowsComeByThePeer) {
  StartHost();
  // Too many devices: the paired devices and the capacity.
  GoByPeer(151);
  std::wstring text = RichText(PageItem(1013));
  EXPECT_NE(text.find(L"We\u2019ve detected a total of 1 Quenmark-compatible devices"), std::wstring::npos)
      << zephtest::Narrow(text);
  EXPECT_NE(text.find(L"up to the maximum of 6."), std::wstring::npos);
  EXPECT_EQ(text.find(L"{"), std::wstring::npos);
  EXPECT_TRUE(WaitNext(true));
  // The wrong receiver removed.
  GoByPeer(152);
  EXPECT_EQ(Title(), L"Did you remove the wrong wireless receiver?");
  EXPECT_NE(RichText(PageItem(1013)).find(L"3. Wait a few seconds until the \u2018Next\u2019 button is available."),
            std::wstring::npos);
  // The candidates: none, so neither the text nor the list has lines, and
  // Next goes to the end, whose lists stay hidden.
  GoByPeer(145);
  EXPECT_EQ(Title(), L"Devices you want to connect to your wireless receiver");
  EXPECT_EQ(Text(PageItem(1049)), L"");
  EXPECT_FALSE(IsWindowVisible(PageItem(1034)));
  EXPECT_NE(Text(PageItem(1048)).find(L"This is OK."), std::wstring::npos);
  Go(147);
  int shownLists = 0;
  EnumChildWindows(
      PageWindow(),
      [](HWND child, LPARAM count) {
        if (GetDlgItem(child, 1078) && IsWindowVisible(child)) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shownLists));
  EXPECT_EQ(shownLists, 0);
}

TEST_F(Pages, AFullReceiverGivesUpTheChosenDevice) {
  Undo undo{{"pair qjpairing 1 qjmouse", "unpair qjpairing 2", "unpair qjpairing 3", "unpair qjpairing 4",
             "unpair qjpairing 5", "unpair qjpairing 6"}};
  for (const char* line : {"pair qjpairing 2 qjkbd", "pair qjpairing 3 qjspare", "pair qjpairing 4 qjspare2",
                           "pair qjpairing 5 qjspare3", "pair qjpairing 6 qjspare4"})
    ASSERT_TRUE(world_->Do(line).ok) << line;
  StartHost();
  world_->Writes("qjpairing", true);
  Go(142);
  EXPECT_EQ(Title(), L"Your wireless receiver can\u2019t pair more devices");
  const std::wstring text = RichText(PageItem(1013));
  EXPECT_NE(text.find(L"Up to 6 devices can be paired with a single receiver. Your receiver already has 6 devices paired "
                      L"with it. To be able to pair a new device, you need to replace one of these 6 devices."),
            std::wstring::npos)
      << zephtest::Narrow(text);
  EXPECT_NE(RichText(PageItem(1014)).find(L"(Tip: Your device\u2019s name is shown underneath it.)"), std::wstring::npos);
  HWND list = PageItem(kReplaceList);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 6);
  std::vector<std::wstring> names;
  for (int i = 0; i < 6; ++i) {
    wchar_t name[128] = {};
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
    names.push_back(name);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), L"Mouse Travel Mouse"), names.end()) << zephtest::Narrow(names[0]);
  EXPECT_NE(std::find(names.begin(), names.end(), L"Keyboard Spare Board"), names.end());
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(WaitNext(false)) << "no Next before a choice";
  // Opened by a click, the list shows all six devices at once.
  ASSERT_TRUE(zephtest::ClickControl(list));
  HWND opened = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    opened = nullptr;
    for (HWND w : zephtest::TopLevelWindows(host_.Pid())) {
      wchar_t name[32] = {};
      GetClassNameW(w, name, 32);
      if (_wcsicmp(name, L"ComboLBox") == 0) opened = w;
    }
    return opened != nullptr;
  }));
  RECT shown{};
  GetClientRect(opened, &shown);
  const LRESULT row = SendMessageW(list, CB_GETITEMHEIGHT, 0, 0);
  EXPECT_GE(shown.bottom - shown.top, 6 * row) << "rows of " << row << " px";
  zephtest::PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(opened); }));

  // The help icon: shown, hidden, shown; it follows the wizard.
  const auto clickHelp = [&] {
    PostMessageW(PageItem(kHelpIcon), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(PageItem(kHelpIcon), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  };
  clickHelp();
  HWND balloon = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (balloon = Balloon(sheet_)) != nullptr; }));
  clickHelp();
  EXPECT_TRUE(PumpUntil([&] { return Balloon(sheet_) == nullptr; }));
  clickHelp();
  ASSERT_TRUE(PumpUntil([&] { return (balloon = Balloon(sheet_)) != nullptr; }));
  RECT tip{}, sheet{};
  GetWindowRect(balloon, &tip);
  GetWindowRect(sheet_, &sheet);
  SetWindowPos(sheet_, nullptr, sheet.left + 40, sheet.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] {
    RECT moved{};
    GetWindowRect(balloon, &moved);
    return std::abs(moved.left - tip.left - 40) <= 2 && std::abs(moved.top - tip.top - 30) <= 2;
  })) << "the balloon stays on the icon";
  // Back where the buttons were reported.
  SetWindowPos(sheet_, nullptr, sheet.left, sheet.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] {
    RECT moved{};
    GetWindowRect(balloon, &moved);
    return moved.left == tip.left && moved.top == tip.top;
  }));

  // The last device chosen: Next, the unpairing with its reason, the lock.
  const size_t reasons = EngineLogCount(L"Unpairing Replaced Device : REPLACED Device Model ID = 0x");
  SendMessageW(list, CB_SETCURSEL, 5, 0);
  PostMessageW(PageWindow(), WM_COMMAND, MAKEWPARAM(kReplaceList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  ASSERT_TRUE(WaitNext(true));
  const size_t before = Mark();
  Go(138);
  EXPECT_TRUE(WaitPeer(kWireless, 4, before)) << "the lock opened";
  size_t unpairs = 0, opens = 0;
  for (const auto& w : world_->Writes("qjpairing")) {
    unpairs += w.hex.rfind("10ff80b203", 0) == 0;
    opens += w.hex.rfind("10ff80b201", 0) == 0;
  }
  EXPECT_EQ(unpairs, 1u);
  EXPECT_GE(opens, 2u) << "refused while full, then opened";
  EXPECT_TRUE(PumpUntil([&] {
    return EngineLogCount(L"Unpairing Replaced Device : REPLACED Device Model ID = 0x") == reasons + 1;
  }));
  EXPECT_EQ(Balloon(sheet_), nullptr) << "hidden on leaving";
}

}  // namespace
