// The firmware-update pages as a user meets them, each scenario one
// QJCUHost.exe over ZEPHSIM's gaming receiver (its boot loader's device
// behind it), the travel mouse paired with it, test-made firmware packages
// and the real QJAPI.dll. The test peer names the update's target with its
// go-to-page, as the advanced view chooses it; the receiver API's own
// reports drive the pages, and a few reports it never gives in this world
// (milestones 9 to 11, a progress of another device) are posted to the
// listener window as the device manager posts them.
#include "PagesFixture.h"

using namespace qjtest;

namespace {

constexpr UINT kArrival = 0x880A, kDfuStatus = 0x880F, kDfuProgress = 0x8810, kDfuMilestone = 0x8811,
               kCloseRequested = 0x8806, kStateLeft = 0x8801;
// What the device manager posts to the listener window.
constexpr UINT kPostDfuStatus = 0x81F9, kPostDfuProgress = 0x81FA, kPostDfuMilestone = 0x8203;
constexpr int kActionButton = 1502, kMilestoneLine = 0xFFFF, kProgressBar = 1050;
constexpr int kAdvanced = -2;

class Firmware : public Pages {
 public:
  static void SetUpTestSuite() {
    StartSuite({"qjpairing.sim", "qjdfu.sim", "qjmouse.sim", "qjkbd.sim"},
               {"edit qjpairing bootdevice qjdfu", "pair qjpairing 1 qjmouse", "plug qjpairing"});
    folder_ = std::make_unique<zephtest::TempDir>();
    folderSetting_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, Settings::kKey, L"DFUBinaryPath");
    ASSERT_TRUE(folderSetting_->SetString(folder_->Path()));
    // Enough lines for the progress reports (one per hundredth).
    ASSERT_TRUE(WriteUtilityPackages(folder_->Path(), 200, &flash_));
  }
  static void TearDownTestSuite() {
    folderSetting_.reset();
    folder_.reset();
    Pages::TearDownTestSuite();
  }

 protected:
  // The host up to the welcome page and the re-check's offer for the
  // device to update.
  void StartUp(int kind) {
    StartHost();
    receiver_ = Arrived(0);
    mouse_ = Arrived(1);
    ASSERT_NE(receiver_, 0);
    ASSERT_NE(mouse_, 0);
    ASSERT_TRUE(WaitReport(kDfuStatus, kind == 0 ? receiver_ : mouse_, 2, mark_));
  }
  // The device record of the last arrival of that kind since the start.
  LPARAM Arrived(int kind) const {
    LPARAM found = 0;
    for (size_t i = mark_; i < g_peer.size(); ++i)
      if (g_peer[i].message == kArrival && static_cast<int>(g_peer[i].w) == kind) found = g_peer[i].l;
    return found;
  }
  static bool Reported(UINT message, LPARAM device, int value, size_t mark) {
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == message && g_peer[i].l == device && (value == -100 || static_cast<int>(g_peer[i].w) == value))
        return true;
    return false;
  }
  static bool WaitReport(UINT message, LPARAM device, int value, size_t mark) {
    return PumpUntil([&] { return Reported(message, device, value, mark); });
  }
  static std::vector<int> Values(UINT message, LPARAM device, size_t mark) {
    std::vector<int> out;
    for (size_t i = mark; i < g_peer.size(); ++i)
      if (g_peer[i].message == message && g_peer[i].l == device) out.push_back(static_cast<int>(g_peer[i].w));
    return out;
  }
  static HWND Listener() { return FindWindowW(L"QJ_LISTENER_WINDOW_2", nullptr); }
  // The update's page, its target named as the advanced view names it,
  // once the receiver API has ended every job asked of it (while one runs,
  // a start is answered "in progress" and starts nothing).
  void Update(LPARAM device, int page = 188) {
    ASSERT_TRUE(PumpUntil([] {
      return EngineLogCount(L"DFU Thread has finished") >= EngineLogCount(L"DFU requested on [");
    })) << EngineLogCount(L"DFU requested on [");
    const size_t before = Mark();
    PostMessageW(Listener(), kGoToPage, static_cast<WPARAM>(page), device);
    ASSERT_TRUE(WaitPage(page, before)) << page;
  }
  // A report as the device manager posts it, and the page it leads to.
  void Report(UINT message, LPARAM device, int value, int page = 0) {
    const size_t before = Mark();
    PostMessageW(Listener(), message, static_cast<WPARAM>(device), value);
    if (page) {
      ASSERT_TRUE(WaitPage(page, before)) << page << " after " << List(Entered(before));
    }
  }
  // The page after the update's end: the welcome page, then the advanced
  // view's state.
  void Ended(size_t before) {
    ASSERT_TRUE(WaitPage(137, before)) << List(Entered(before));
    ASSERT_TRUE(WaitPeer(kEntered, kAdvanced, before));
  }
  void PowerUp(int page) { DoThen("notification qjmouse 0x4B 00 00 00", page); }
  bool Visible(int id) const { return IsWindowVisible(GetDlgItem(sheet_, id)) != FALSE; }
  bool WaitHidden(int id) const {
    return PumpUntil([&] { return !Visible(id); });
  }
  int Position(HWND page) const {
    return static_cast<int>(SendMessageW(GetDlgItem(page, kProgressBar), PBM_GETPOS, 0, 0));
  }

  static inline std::unique_ptr<zephtest::TempDir> folder_;
  static inline std::unique_ptr<zephtest::RegValueGuard> folderSetting_;
  static inline std::vector<uint8_t> flash_;
  LPARAM receiver_ = 0;
  LPARAM mouse_ = 0;
};

TEST_F(Firmware, AReceiverIsUpdatedAndItsStatusPageCannotBeClosed) {
  Undo undo{{"bootnext qjpairing instance 0xF1 01 24 03"}};
  ASSERT_TRUE(world_->Do("bootnext qjpairing instance 0xF1 01 24 04").ok);
  ASSERT_NO_FATAL_FAILURE(StartUp(0));
  // The status page: only its target's reports move the bar and the line;
  // 9 and 10 read alike, 11 clears the line; closing the window does
  // nothing. (The receiver API judged the receiver once, and reports it
  // again only with another state.)
  Update(receiver_, 186);
  const HWND page = PageWindow();
  EXPECT_EQ(Position(page), 0);
  Report(kPostDfuProgress, receiver_, 50);
  Report(kPostDfuProgress, mouse_, 80);
  Report(kPostDfuMilestone, mouse_, 2);
  Report(kPostDfuMilestone, receiver_, 1);
  ASSERT_TRUE(PumpUntil([&] { return Text(GetDlgItem(page, kMilestoneLine)) == L"Updating the receiver"; }));
  EXPECT_EQ(Position(page), 50);
  {
    // The look mid-progress: the bar filled to its middle, the line inked.
    const RECT bar = InSheet(sheet_, GetDlgItem(page, kProgressBar));
    const RECT line = InSheet(sheet_, GetDlgItem(page, kMilestoneLine));
    const LONG middle = (bar.left + bar.right) / 2;
    const auto filled = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 40; };
    const RECT left{bar.left + 3, bar.top + 3, middle - 6, bar.bottom - 3},
        right{middle + 6, bar.top + 3, bar.right - 3, bar.bottom - 3};
    zephtest::WindowPixels pixels = Shot(sheet_, L"dfu_status");
    EXPECT_TRUE(ShotWhen(sheet_, L"dfu_status", pixels, [&](auto& p) {
      return CountIn(p, left, filled) > (left.right - left.left) * (left.bottom - left.top) / 2 &&
             CountIn(p, right, filled) == 0 && InkHeight(p, line) >= 6;
    })) << "filled " << CountIn(pixels, left, filled) << " / " << CountIn(pixels, right, filled) << ", ink "
        << InkHeight(pixels, line);
  }
  // Each milestone replaces the line with a window of its own (or none),
  // so a report is shown once another window holds its text: 10 reads as
  // 9 does, and the line between 10's removal and its new one reads as 11.
  HWND line = GetDlgItem(page, kMilestoneLine);
  for (const auto& [milestone, text] : {std::pair<int, const wchar_t*>{9, L"Error detected, restarting the update."},
                                        {10, L"Error detected, restarting the update."}, {11, L""}}) {
    Report(kPostDfuMilestone, receiver_, milestone);
    EXPECT_TRUE(PumpUntil([&] {
      const HWND now = GetDlgItem(page, kMilestoneLine);
      return now != line && Text(now) == text;
    })) << milestone;
    line = GetDlgItem(page, kMilestoneLine);
  }
  EXPECT_EQ(GetDlgItem(page, kMilestoneLine), nullptr) << "11: no line";
  size_t before = Mark();
  PostMessageW(sheet_, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitPeer(kCloseRequested, -100, before));
  Report(kPostDfuProgress, receiver_, 60);
  ASSERT_TRUE(PumpUntil([&] { return Position(page) == 60; }));
  EXPECT_TRUE(Entered(before).empty()) << List(Entered(before));
  EXPECT_FALSE(Seen(kStateLeft, 186, before));
  EXPECT_EQ(WaitForSingleObject(host_.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // AVAILABLE again ends the update.
  before = Mark();
  Report(kPostDfuStatus, receiver_, 2);
  Ended(before);

  Update(receiver_);
  // The confirmation: the receiver's sentence and versions, "Update" on
  // the left, "Cancel" on the right.
  EXPECT_EQ(Text(PageItem(1053)), L"This software will update your receiver wireless receiver for improved performance.");
  EXPECT_EQ(Text(PageItem(1055)), L"Current firmware version: 024.003.00011\r\n\r\nUpdate firmware version: 024.004.00001");
  EXPECT_TRUE(IsWindowVisible(PageItem(1055)));
  EXPECT_FALSE(IsWindowVisible(PageItem(1014)));
  EXPECT_EQ(SheetText(kBackButton), L"Update");
  EXPECT_EQ(SheetText(kNextButton), L"Cancel");
  EXPECT_EQ(Title(), L"Welcome to the Wireless device Firmware Update");
  {
    // The look: the title's 15 points, the three version lines.
    const RECT title = InSheet(sheet_, PageItem(1012)), versions = InSheet(sheet_, PageItem(1055));
    zephtest::WindowPixels pixels = Shot(sheet_, L"dfu_confirm");
    EXPECT_TRUE(ShotWhen(sheet_, L"dfu_confirm", pixels,
                         [&](auto& p) { return InkHeight(p, title) >= 14 && InkHeight(p, versions) >= 30; }))
        << InkHeight(pixels, title) << " " << InkHeight(pixels, versions);
  }

  // Update: INITIATED, the status page; the progress and the milestones
  // as the receiver API reports them, to SUCCEEDED and the last page.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitReport(kDfuStatus, receiver_, 3, before));
  ASSERT_TRUE(WaitPage(186, before)) << List(Entered(before));
  const HWND status = PageWindow();
  EXPECT_TRUE(WaitHidden(kBackButton));
  EXPECT_TRUE(WaitNext(false));
  EXPECT_NE(RichText(PageItem(1013)).find(L"Please do not unplug the receiver and do not shut down"), std::wstring::npos);
  // From the first report on (the page's activation reset the bar).
  ASSERT_TRUE(WaitReport(kDfuProgress, receiver_, -100, before));
  std::vector<int> seen;
  ASSERT_TRUE(PumpUntil([&] {
    const int at = Position(status);
    if (seen.empty() || seen.back() != at) seen.push_back(at);
    return Reported(kDfuStatus, receiver_, 6, before);
  }));
  ASSERT_TRUE(WaitPage(190, before)) << List(Entered(before));
  const std::vector<int> progress = Values(kDfuProgress, receiver_, before);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(Position(status), progress.back()) << "the bar at the last report";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar only moves on";
  EXPECT_EQ(Values(kDfuMilestone, receiver_, before), (std::vector<int>{5, 6, 1, 3, 8}));
  EXPECT_EQ(Text(GetDlgItem(status, kMilestoneLine)), L"Rebooting the receiver in Application mode");
  EXPECT_EQ(Text(PageItem(1060)), L"Your wireless receiver is now updated.");
  EXPECT_EQ(Title(), L"Update Completed!");
  EXPECT_FALSE(Visible(kBackButton));
  // The flash holds the image.
  const auto read = world_->Do("flash qjdfu 0 " + std::to_string(flash_.size()));
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(zephsim::Field(read.lines.at(0), "hex"), zephsim::HexOf(flash_));

  // Finish: the update's end, the advanced view's state; the receiver
  // came back in its new version.
  before = Mark();
  Press(kNextButton, kFinishButton);
  Ended(before);
  ASSERT_TRUE(PumpUntil([&] { return Arrived(0) != receiver_ && Arrived(0) != 0; }));

  // The receiver's first firmware again, for the next hosts' offers.
  EndHost();
  for (const char* line : {"unplug qjpairing", "edit qjpairing instance 0xF1 01 24 03", "plug qjpairing"})
    EXPECT_TRUE(world_->Do(line).ok) << line;
}

// A mouse's update: the confirmation's buttons, the restart before the
// update and after it, and each outcome the receiver API reports.
TEST_F(Firmware, AMouseIsUpdatedBetweenItsRestartsAndEachOutcomeHasItsPage) {
  world_->Do("lite qjmouse clear");
  Undo undo{{"set qjmouse 0x0D 32 00 00", "lite qjmouse clear"}};
  // The host's environment names the marker's record.
  zephtest::MarkerRun marker;
  ASSERT_NO_FATAL_FAILURE(StartUp(1));
  Update(mouse_);
  EXPECT_EQ(Text(PageItem(1053)), L"This software will update your mouse Travel Mouse for improved performance.");
  EXPECT_EQ(Text(PageItem(1055)), L"Current firmware version: 023.004.00015\r\n\r\nUpdate firmware version: 023.005.00001");
  EXPECT_EQ(SheetText(kBackButton), L"Update");
  EXPECT_EQ(SheetText(kNextButton), L"Cancel");
  EXPECT_LT(Place(kBackButton).x, Place(kNextButton).x) << "Update on the left";
  // Cancel: no update.
  size_t before = Mark();
  Press(kNextButton);
  Ended(before);
  EXPECT_FALSE(Reported(kDfuStatus, mouse_, 3, before));

  // Update: switch the mouse off and on; its power-up starts the update,
  // and after SUCCEEDED the next power-up completes it.
  Update(mouse_);
  Go(192, kBackButton);
  EXPECT_EQ(Title(), L"Restart your Mouse Travel Mouse");
  std::wstring text = RichText(PageItem(1013));
  EXPECT_NE(text.find(L"1. Locate the OFF-ON slider in the top left corner of the mouse (pictured below)."),
            std::wstring::npos)
      << zephtest::Narrow(text);
  EXPECT_NE(text.find(L"2. Move the slider OFF, then ON. (Then wait for the mouse to be paired with the receiver)."),
            std::wstring::npos);
  EXPECT_EQ(SheetText(kBackButton), L"Cancel");
  EXPECT_TRUE(WaitHidden(kNextButton));
  before = Mark();
  PowerUp(186);
  ASSERT_TRUE(WaitPage(193, before)) << List(Entered(before));
  EXPECT_TRUE(Reported(kDfuStatus, mouse_, 6, before));
  EXPECT_EQ(Title(), L"Restart your Mouse Travel Mouse");
  PowerUp(190);
  EXPECT_EQ(Text(PageItem(1060)), L"Your mouse Travel Mouse is now updated.");
  before = Mark();
  Press(kNextButton, kFinishButton);
  Ended(before);
  EXPECT_TRUE(Visible(kNextButton)) << "Next back for the next page";

  // A low battery and one on charge: their pages, "OK" ends the update.
  const struct {
    const char* battery;
    int page, body;
    const wchar_t *title, *text;
  } batteries[] = {
      {"0x0D 14 00 00", 191, 1062, L"Replace or recharge the batteries in your Mouse Travel Mouse",
       L"Because the level of the batteries in your Mouse Travel Mouse is not good enough, the mouse could stop "
       L"functioning during the firmware update. This can cause issues with your mouse.\r\n\r\n\r\nPlease restart the "
       L"firmware update once the batteries are replaced or recharged."},
      {"0x0D 32 00 40", 195, 1074, L"Please wait while the batteries in your Mouse Travel Mouse are being recharged",
       L"The batteries in your Mouse Travel Mouse are being recharged.\r\n\r\n\r\nPlease restart the firmware update "
       L"once the recharge is complete."},
  };
  for (const auto& b : batteries) {
    SCOPED_TRACE(b.page);
    ASSERT_TRUE(world_->Do(std::string("set qjmouse ") + b.battery).ok);
    Update(mouse_);
    Go(192, kBackButton);
    before = Mark();
    PowerUp(b.page);
    EXPECT_EQ(Title(), b.title);
    EXPECT_EQ(Text(PageItem(b.body)), b.text);
    EXPECT_EQ(SheetText(kNextButton), L"OK");
    EXPECT_TRUE(WaitHidden(kBackButton));
    EXPECT_FALSE(IsWindowVisible(PageItem(1014)));
    // The job's end: AVAILABLE.
    ASSERT_TRUE(WaitReport(kDfuStatus, mouse_, 2, before));
    before = Mark();
    Press(kNextButton);
    Ended(before);
  }
  ASSERT_TRUE(world_->Do("set qjmouse 0x0D 32 00 00").ok);

  // An image the mouse refuses: the page of an unrecoverable update, whose
  // link is the support page's address.
  ASSERT_TRUE(world_->Do("lite qjmouse refuse 1").ok);
  Update(mouse_);
  Go(192, kBackButton);
  PowerUp(197);
  ASSERT_TRUE(world_->Do("lite qjmouse clear").ok);
  EXPECT_EQ(Title(), L"Firmware Update Failed!");
  HWND link = PageItem(1013);
  text = RichText(link);
  EXPECT_NE(text.find(L"You can find the contact information on http://localhost/bellwyn/support.htm"), std::wstring::npos)
      << zephtest::Narrow(text);
  EXPECT_EQ(text.find(L"{"), std::wstring::npos);
  EXPECT_EQ(SheetText(kNextButton), L"Close");
  EXPECT_TRUE(WaitHidden(kBackButton));
  ASSERT_TRUE(ClickText(link, L"http://localhost/bellwyn/support.htm"));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("http://localhost/bellwyn/support.htm"), std::string::npos) << marker.Get("cmdline");
  before = Mark();
  Press(kNextButton);
  Ended(before);

  // A failure (the receiver does not take the word that enters its
  // update-lite mode, a request the receiver API's judging, which a
  // power-up also asks for, never makes): Retry recovers the mouse, to its
  // restart after the update.
  Update(mouse_);
  Go(192, kBackButton);
  ASSERT_TRUE(world_->Do("fault qjpairing 1 error 2 reg=0xF0").ok);
  PowerUp(189);
  EXPECT_EQ(Title(), L"Firmware Update Failed!");
  text = RichText(PageItem(1013));
  EXPECT_NE(text.find(L"Please click on 'Retry' to update your device."), std::wstring::npos) << zephtest::Narrow(text);
  EXPECT_EQ(SheetText(kBackButton), L"Retry");
  EXPECT_EQ(SheetText(kNextButton), L"Cancel");
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(193, before)) << List(Entered(before));
  EXPECT_EQ(Entered(before), (std::vector<int>{186, 193}));
  PowerUp(190);
  before = Mark();
  Press(kNextButton, kFinishButton);
  Ended(before);

}

// Newer software needed, with its link; the recovery page of a receiver,
// where a paired device that arrives gives its kind to the last page,
// which names it "device".
TEST_F(Firmware, NewerSoftwareAndTheRecoveryPage) {
  Undo undo{{"unpair qjpairing 2"}};
  zephtest::MarkerRun marker;
  ASSERT_NO_FATAL_FAILURE(StartUp(1));
  // Newer software needed: its page and its link.
  Update(mouse_);
  Report(kPostDfuStatus, mouse_, 5, 194);
  EXPECT_EQ(Title(), L"The latest version of the Bellwyn Software is needed!");
  HWND link = PageItem(1013);
  EXPECT_NE(RichText(link).find(L"Please click here and get the latest Bellwyn software"), std::wstring::npos)
      << zephtest::Narrow(RichText(link));
  EXPECT_EQ(SheetText(kNextButton), L"Close");
  ASSERT_TRUE(ClickText(link, L"here and"));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("http://localhost/bellwyn/latest-software.htm"), std::string::npos)
      << marker.Get("cmdline");
  size_t before = Mark();
  Press(kNextButton);
  Ended(before);

  Update(receiver_, 331);
  EXPECT_EQ(Title(), L"Restart the device you want to recover");
  EXPECT_NE(RichText(PageItem(1013)).find(L"1. Locate the OFF-ON slider (pictured below)."), std::wstring::npos);
  EXPECT_EQ(SheetText(kBackButton), L"Cancel");
  EXPECT_TRUE(WaitHidden(kNextButton));
  before = Mark();
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPeer(kArrival, 2, before));
  // The receiver API's progress brings the status page of a recovery.
  Report(kPostDfuProgress, receiver_, 10, 186);
  EXPECT_NE(RichText(PageItem(1013)).find(L"Please do not turn your device off"), std::wstring::npos);
  Report(kPostDfuStatus, receiver_, 6, 190);
  EXPECT_EQ(Text(PageItem(1060)), L"Your keyboard device is now updated.");
  before = Mark();
  Press(kNextButton, kFinishButton);
  Ended(before);
}

// No power-up within the no-answer time: the question whether the device
// was restarted, before the update (187) and after it (196).
TEST_F(Firmware, NoPowerUpInTimeAsksWhetherTheDeviceWasRestarted) {
  world_->Do("lite qjmouse clear");
  zephtest::RegValueGuard noAnswer(HKEY_LOCAL_MACHINE, kMachineKey, L"NoAnswerTimeout");
  ASSERT_TRUE(noAnswer.SetDword(2000));
  ASSERT_NO_FATAL_FAILURE(StartUp(1));
  // After an update (its SUCCEEDED posted as the receiver API reports it,
  // while the mouse's judging is done), no power-up: 196 tells the device
  // cannot be used until paired again.
  Update(mouse_, 186);
  Report(kPostDfuStatus, mouse_, 6, 193);
  size_t before = Mark();
  ASSERT_TRUE(WaitPage(196, before));
  EXPECT_EQ(Title(), L"We did not detect your Mouse Travel Mouse!");
  EXPECT_EQ(Text(PageItem(1073)),
            L"We were not able to detect your Mouse Travel Mouse in the allowed duration.\r\nYou will not be able to use "
            L"your mouse until it is paired with the computer again.\r\n\r\n\r\nDid you restart your mouse as per the "
            L"instructions on the previous screen?\r\n\r\nIf yes, click 'Recover the device'.\r\nIf not, click 'Retry'.");
  // Retry: the restart after the update again, and its time again;
  // Cancel ends the update.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(193, before));
  ASSERT_TRUE(WaitPage(196, before)) << List(Entered(before));
  before = Mark();
  Press(kNextButton);
  Ended(before);

  // Before the update: 187.
  Update(mouse_);
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(192, before));
  ASSERT_TRUE(WaitPage(187, before)) << List(Entered(before));
  EXPECT_EQ(Title(), L"We did not detect your Mouse Travel Mouse!");
  EXPECT_EQ(Text(PageItem(1073)),
            L"We were not able to detect your Mouse Travel Mouse in the allowed duration.\r\n\r\n\r\nDid you restart your "
            L"mouse as per the instructions on the previous screen?\r\n\r\nIf yes, click 'Recover the device'.\r\nIf not, "
            L"click 'Retry'.");
  EXPECT_EQ(SheetText(kBackButton), L"Retry");
  EXPECT_EQ(SheetText(kNextButton), L"Cancel");
  EXPECT_TRUE(Visible(kActionButton));
  EXPECT_EQ(SheetText(kActionButton), L"Recover the device");
  // Retry: the restart page again, and its time again.
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(192, before));
  EXPECT_TRUE(PumpUntil([&] { return !Visible(kActionButton); })) << "the action button goes with 187";
  ASSERT_TRUE(WaitPage(187, before)) << List(Entered(before));
  // Recover: the receiver API's recovery of the mouse; INITIATED shows
  // the restart page.
  before = Mark();
  Press(kActionButton);
  ASSERT_TRUE(WaitReport(kDfuStatus, mouse_, 3, before));
  ASSERT_TRUE(WaitPage(192, before)) << List(Entered(before));
  // Wherever the recovery's reports lead before the page's time, the
  // update ends at its last report, and a close ends its pages.
  ASSERT_TRUE(WaitReport(kDfuStatus, mouse_, 6, before));
  before = Mark();
  PostMessageW(sheet_, WM_SYSCOMMAND, SC_CLOSE, 0);
  Ended(before);

}

// The Mirenkai English market: the update's caption, the newer-software
// title and the support and software addresses of its own.
TEST_F(Firmware, TheMirenkaiEnglishMarketHasItsTitlesAndAddresses) {
  world_->Do("lite qjmouse clear");
  Undo undo{{"lite qjmouse clear"}};
  zephtest::RegValueGuard flavor(HKEY_LOCAL_MACHINE, kMachineKey, L"Flavor");
  zephtest::RegValueGuard language(HKEY_LOCAL_MACHINE, kMachineKey, L"Language");
  ASSERT_TRUE(flavor.SetString(L"Mirenkai"));
  ASSERT_TRUE(language.SetString(L"ENU"));
  zephtest::MarkerRun marker;
  ASSERT_NO_FATAL_FAILURE(StartUp(1));
  Update(mouse_);
  EXPECT_EQ(Text(sheet_), L"Bellwyn Software Firmware Update");
  Report(kPostDfuStatus, mouse_, 5, 194);
  EXPECT_EQ(Title(), L"The latest version of the Bellwyn software is needed!");
  HWND link = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(link).find(L"here and") != std::wstring::npos; }));
  ASSERT_TRUE(ClickText(link, L"here and"));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("http://localhost/mirenkai/latest-software.htm"), std::string::npos)
      << marker.Get("cmdline");
  size_t before = Mark();
  Press(kNextButton);
  Ended(before);
  ASSERT_TRUE(world_->Do("lite qjmouse refuse 1").ok);
  Update(mouse_);
  Go(192, kBackButton);
  PowerUp(197);
  EXPECT_NE(RichText(PageItem(1013)).find(L"You can find the contact information on http://localhost/mirenkai/support.htm"),
            std::wstring::npos)
      << zephtest::Narrow(RichText(PageItem(1013)));
}

}  // namespace
