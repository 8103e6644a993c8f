// The wizard's pages as a user meets them, each scenario one QJCUHost.exe
// over ZEPHSIM receivers and the real QJAPI.dll: texts read from the
// windows and the rich edits, buttons pressed at the places the pages
// report, links clicked where the text shows them, and what the shell then
// starts (the marker program as the program and as the http handler).
#include "PagesFixture.h"

using namespace qjtest;

namespace {

TEST_F(Pages, WelcomeWithAQuenmarkReceiverLinksToItsProgram) {
  // Managed windows here: the show request below comes while the sheet is
  // in front, and the host's foreground grab taps Alt; an unmanaged sheet
  // holds the keyboard focus, goes into menu mode at the tap, and the next
  // button press waits behind it.
  const zephtest::ManagedWindows managed(L"QJCUHost.exe", true);
  ASSERT_TRUE(managed.Ok());
  const QuenmarkPlugged quenmark;
  zephtest::RegValueGuard appPath(HKEY_LOCAL_MACHINE, kAppPaths, L"");
  ASSERT_TRUE(appPath.SetString(zephtest::MarkerRun::Program()));
  StartHost();
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(L"Click here") != std::wstring::npos; }, 5000))
      << text << " " << PageWindow() << " [" << zephtest::Narrow(RichText(text)) << "]";
  const std::wstring shown = RichText(text);
  EXPECT_NE(shown.find(L"This utility will help you to re-establish connection between your receiver and wireless device."),
            std::wstring::npos);
  EXPECT_NE(shown.find(L"If you are trying to connect your device to a Quenmark receiver, please Click here"),
            std::wstring::npos);
  EXPECT_EQ(shown.find(L"{"), std::wstring::npos) << zephtest::Narrow(shown);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet_, 1502)));
  EXPECT_EQ(SheetText(1502), L"&Advanced...");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet_, kBackButton)));
  // The program by its name: the shell finds the host beside the running
  // one first, which hands its show request to this copy.
  const size_t before = Mark();
  ASSERT_TRUE(ClickText(text, L"Click here"));
  EXPECT_TRUE(WaitPeer(kShowRequest, -100, before));
  // Back shows again on the next page.
  Go(138);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet_, kBackButton)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet_, 1502)));
}

TEST_F(Pages, WelcomeLinkOpensTheWebPageWithoutTheProgram) {
  const QuenmarkPlugged quenmark;
  zephtest::RegValueGuard appPath(HKEY_LOCAL_MACHINE, kAppPaths, L"");
  ASSERT_TRUE(appPath.SetString(L"C:\\nowhere\\QJCUHost.exe"));
  zephtest::MarkerRun marker;
  StartHost();
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(L"Click here") != std::wstring::npos; }));
  ASSERT_TRUE(ClickText(text, L"Click here"));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("http://localhost/bellwyn/quenmark-software.htm"), std::string::npos)
      << marker.Get("cmdline");
}

TEST_F(Pages, TheRoadsPagesFromWelcomeToTheResults) {
  // A no-answer time-out shorter than the countdown: the countdown starts
  // at once (a negative first wait would never end), counting 2 and 1.
  zephtest::RegValueGuard noAnswer(HKEY_LOCAL_MACHINE, kMachineKey, L"NoAnswerTimeout");
  zephtest::RegValueGuard countDown(HKEY_LOCAL_MACHINE, kMachineKey, L"CountDownTimeout");
  ASSERT_TRUE(noAnswer.SetDword(1000));
  ASSERT_TRUE(countDown.SetDword(2));
  Undo undo{{"lockcodes qjpairing 0 0 0", "unpair qjpairing 2"}};
  StartHost();
  // Welcome without a Quenmark receiver: the short text, no link.
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return !RichText(text).empty(); }));
  EXPECT_EQ(RichText(text),
            L"This utility will help you to re-establish connection between your receiver and wireless device .");

  // Restart: the gaming receiver's text with the slider picture.
  Go(138);
  ASSERT_TRUE(WaitPeer(kWireless, 4, mark_));
  EXPECT_EQ(Text(PageItem(1012)), L"Restart the device you want to connect to your computer");
  EXPECT_NE(RichText(PageItem(1013)).find(L"1. Locate the OFF-ON slider (pictured below)."), std::wstring::npos);
  EXPECT_TRUE(IsWindowVisible(PageItem(65535)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet_, kNextButton))) << "no Next while the lock is open";

  // Confirm: no answer, so the balloon counts down and the state gets Back.
  size_t before = Mark();
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(148, before));
  EXPECT_EQ(Text(PageItem(1012)), L"Your device should now be working");
  EXPECT_EQ(Text(PageItem(1088)), L"Please confirm if your device is working");
  EXPECT_EQ(Text(PageItem(1051)),
            L"(If your device is not working, select 'No' below and then click 'Next' to try connecting the device "
            L"again.) ");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet_, kBackButton)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet_, kNextButton))) << "Next only after an answer";
  HWND balloon = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (balloon = Balloon(sheet_)) != nullptr; }));
  EXPECT_TRUE(WaitText(balloon, L"Please answer yes or no within 2 seconds.")) << zephtest::Narrow(Text(balloon));
  EXPECT_TRUE(WaitText(balloon, L"Please answer yes or no within 1 seconds.")) << zephtest::Narrow(Text(balloon));
  ASSERT_TRUE(WaitPeer(kBack, -100, before)) << "the automatic No";
  EXPECT_FALSE(Seen(kNext, -100, before));
  ASSERT_TRUE(WaitPage(138, before));
  ASSERT_TRUE(WaitPeer(kWireless, 4, before)) << "the lock open again";

  // Yes: Next to the success page, whose Back pairs again.
  before = Mark();
  ASSERT_TRUE(world_->Do("unpair qjpairing 2").ok);
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(148, before));
  RECT backBefore{};
  GetWindowRect(GetDlgItem(sheet_, kBackButton), &backBefore);
  // Enter before an answer does nothing (it comes before the click).
  before = Mark();
  PostMessageW(PageItem(kNoButton), WM_KEYDOWN, VK_RETURN, 1);
  Press(kYesButton);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(sheet_, kNextButton)) != FALSE; }));
  Go(140);
  EXPECT_FALSE(Seen(kBack, -100, before)) << "no Next (as Back) by Enter";
  EXPECT_EQ(Text(PageItem(1012)), L"Congratulations!");
  EXPECT_EQ(SheetText(kBackButton), L"Pair Another Device");
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(GetDlgItem(sheet_, kFinishButton)) != FALSE; }));
  RECT wide{};
  GetWindowRect(GetDlgItem(sheet_, kBackButton), &wide);
  EXPECT_GT(wide.right - wide.left, backBefore.right - backBefore.left) << "widened for its label";
  EXPECT_LT(wide.left, backBefore.left) << "to the left";
  EXPECT_NE(RichText(PageItem(1013)).find(L"is now ready to use."), std::wstring::npos);

  // Back pairs again; this lock reports failure: the failure page.
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 2 0 0").ok);
  before = Mark();
  Press(kBackButton);
  ASSERT_TRUE(WaitPage(141, before));
  ASSERT_TRUE(world_->Do("lockcodes qjpairing 0 0 0").ok);
  RECT back{};
  GetWindowRect(GetDlgItem(sheet_, kBackButton), &back);
  EXPECT_EQ(SheetText(kBackButton), L"Retry");
  EXPECT_EQ(SheetText(kNextButton), L"Close");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet_, 1502)));
  EXPECT_NE(RichText(PageItem(1013)).find(L"Click \u2018Retry\u2019 to restart the pairing process."), std::wstring::npos)
      << zephtest::Narrow(RichText(PageItem(1013)));
  // Its link shows the troubleshooting dialog, with the lock's time-out.
  ASSERT_TRUE(ClickText(PageItem(1013), L"Click here"));
  HWND trouble = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    trouble = FindWindowW(L"#32770", L"Bellwyn Software");
    return trouble && trouble != sheet_ && IsWindowVisible(trouble) && GetDlgItem(trouble, 1013);
  }));
  const std::wstring help = RichText(GetDlgItem(trouble, 1013));
  EXPECT_NE(help.find(L"within 60 seconds"), std::wstring::npos) << zephtest::Narrow(help);
  EXPECT_EQ(help.find(L"{"), std::wstring::npos);
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(trouble, IDOK)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(trouble); }));

  // Leaving the result pages restores Back exactly.
  GoByPeer(147);
  RECT restored{};
  GetWindowRect(GetDlgItem(sheet_, kBackButton), &restored);
  EXPECT_EQ(SheetText(kNextButton), L"Finish");
  EXPECT_EQ(SheetText(kBackButton), L"Pair Another Device");
  GoByPeer(138);
  GetWindowRect(GetDlgItem(sheet_, kBackButton), &restored);
  EXPECT_TRUE(EqualRect(&restored, &backBefore)) << restored.left << " " << restored.right;
  EXPECT_EQ(SheetText(kBackButton), L"Back");
  EXPECT_EQ(SheetText(kNextButton), L"Next");
}

// The close confirmation the sheet owns, once it shows.
HWND CloseQuestion(HWND sheet) {
  HWND found = nullptr;
  PumpUntil([&] {
    found = nullptr;
    for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
      if (GetWindow(w, GW_OWNER) == sheet && IsWindowVisible(w) && Text(GetDlgItem(w, IDCANCEL)) == L"N&o") found = w;
    return found != nullptr;
  });
  return found;
}

TEST_F(Pages, AClosingQuestionStopsTheCountdownAndNoStartsItAgain) {
  zephtest::RegValueGuard noAnswer(HKEY_LOCAL_MACHINE, kMachineKey, L"NoAnswerTimeout");
  zephtest::RegValueGuard countDown(HKEY_LOCAL_MACHINE, kMachineKey, L"CountDownTimeout");
  ASSERT_TRUE(noAnswer.SetDword(4000));
  ASSERT_TRUE(countDown.SetDword(3));
  Undo undo{{"unpair qjpairing 2"}};
  StartHost();
  Go(138);
  ASSERT_TRUE(WaitPeer(kWireless, 4, mark_));
  size_t before = Mark();
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(148, before));
  ASSERT_TRUE(PumpUntil([&] { return Balloon(sheet_) != nullptr; }));
  // The question stops the countdown: the balloon goes at the next tick.
  PostMessageW(sheet_, WM_SYSCOMMAND, SC_CLOSE, 0);
  HWND question = CloseQuestion(sheet_);
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Balloon(sheet_) == nullptr; }));
  // "N&o" keeps the page and the wait starts again.
  before = Mark();
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(question, IDCANCEL)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(question) || !IsWindowVisible(question); }));
  EXPECT_TRUE(PumpUntil([&] { return Balloon(sheet_) != nullptr; })) << "the countdown again";
  EXPECT_TRUE(Entered(before).empty()) << "still the confirm page";
  // "&Yes" ends the run.
  PostMessageW(sheet_, WM_SYSCOMMAND, SC_CLOSE, 0);
  question = CloseQuestion(sheet_);
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(question, IDOK)));
  const auto code = host_.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
}

TEST_F(Pages, TheFinishPageCountsTheFreePlacesAndShowsLearnMore) {
  // Four distinct devices on a receiver of six.
  Undo undo{{"unpair qjpairing 2", "unpair qjpairing 3", "unpair qjpairing 4"}};
  for (const char* line : {"pair qjpairing 2 qjkbd", "pair qjpairing 3 qjspare", "pair qjpairing 4 qjspare2"})
    ASSERT_TRUE(world_->Do(line).ok) << line;
  zephtest::MarkerRun marker;
  StartHost();
  GoByPeer(147);
  HWND capacity = PageItem(1013), ideas = PageItem(1014);
  const std::wstring shown = RichText(capacity);
  EXPECT_NE(shown.find(L"You can pair 2 more compatible wireless devices with your wireless receiver. Learn more >>"),
            std::wstring::npos)
      << zephtest::Narrow(shown);
  EXPECT_NE(RichText(ideas).find(L"Get some ideas"), std::wstring::npos);
  EXPECT_EQ(SheetText(kNextButton), L"Finish");
  EXPECT_EQ(SheetText(kBackButton), L"Pair Another Device");
  // Learn more, in front, with the receiver's capacity.
  ASSERT_TRUE(ClickText(capacity, L"Learn more >>"));
  HWND learnMore = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    learnMore = FindWindowW(L"#32770", L"Bellwyn Software");
    return learnMore && learnMore != sheet_ && IsWindowVisible(learnMore) && GetForegroundWindow() == learnMore;
  }));
  const std::wstring about = RichText(GetDlgItem(learnMore, 1013));
  EXPECT_NE(about.find(L"Watch our video tutorial online."), std::wstring::npos) << zephtest::Narrow(about);
  EXPECT_NE(about.find(L"http://localhost/bellwyn/quenmark"), std::wstring::npos);
  // Its address at the end opens the software page.
  ASSERT_TRUE(ClickText(GetDlgItem(learnMore, 1013), L"http://localhost/bellwyn/quenmark"));
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.Get("cmdline").find("http://localhost/bellwyn/quenmark-software.htm"), std::string::npos)
      << marker.Get("cmdline");
  // Closed, it hides; Finish ends the run.
  ASSERT_TRUE(zephtest::ClickControl(GetDlgItem(learnMore, IDOK)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(learnMore); }));
  Press(kNextButton);
  const auto code = host_.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
}

// The restart page's text by the pairing receiver's family.
struct Family {
  const char* receiver;
  const wchar_t* first;
  bool picture;
};
void PrintTo(const Family& family, std::ostream* out) { *out << family.receiver; }

class RestartFamilies : public Pages, public ::testing::WithParamInterface<Family> {};

TEST_P(RestartFamilies, PickTheText) {
  const Family& family = GetParam();
  Undo undo{{"plug qjpairing", std::string("unplug ") + family.receiver}};
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(world_->Do(std::string("plug ") + family.receiver).ok);
  StartHost();
  Go(138);
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(family.first) == 0; })) << zephtest::Narrow(RichText(text));
  EXPECT_EQ(IsWindowVisible(PageItem(65535)) != FALSE, family.picture);
  RECT textRect{}, picture{};
  GetWindowRect(text, &textRect);
  GetWindowRect(PageItem(65535), &picture);
  if (!family.picture) {
    EXPECT_EQ(textRect.bottom, picture.bottom) << "the text takes the picture's place";
  }
}

INSTANTIATE_TEST_SUITE_P(Receivers, RestartFamilies,
                         ::testing::Values(Family{"qjweave", L"1. Turn on the mouse.", false},
                                           Family{"qjorlenta", L"1. Turn your device ON using the power switch.", true},
                                           Family{"qjeweave", L"1. Locate the device OFF-ON switch", true}));

TEST_F(Pages, TheLookOfThePages) {
  const QuenmarkPlugged quenmark;
  zephtest::RegValueGuard noAnswer(HKEY_LOCAL_MACHINE, kMachineKey, L"NoAnswerTimeout");
  zephtest::RegValueGuard countDown(HKEY_LOCAL_MACHINE, kMachineKey, L"CountDownTimeout");
  ASSERT_TRUE(noAnswer.SetDword(6000));
  ASSERT_TRUE(countDown.SetDword(5));
  Undo undo{{"unpair qjpairing 2"}};
  StartHost();
  HWND text = PageItem(1013);
  ASSERT_TRUE(PumpUntil([&] { return RichText(text).find(L"Click here") != std::wstring::npos; }));
  const auto isLogoOrange = [](COLORREF c) { return Near(c, RGB(0xE8, 0x73, 0x1E)); };
  // Welcome: the background, the title's size, the logo, the embedded
  // picture and the link's colour.
  {
    const RECT logo = InSheet(sheet_, GetDlgItem(sheet_, 1500));
    const RECT page = InSheet(sheet_, PageWindow());
    const RECT margin{page.left, page.bottom - 30, page.left + 8, page.bottom - 2};
    const RECT title = InSheet(sheet_, PageItem(1012));
    const RECT edit = InSheet(sheet_, text);
    const LRESULT at = SendMessageW(text, EM_POSFROMCHAR, RichText(text).find(L"Click here") - 4, 0);
    const RECT link{edit.left + LOWORD(at), edit.top + HIWORD(at), edit.left + LOWORD(at) + 60, edit.top + HIWORD(at) + 16};
    const auto background = [&](auto& p) {
      return CountIn(p, margin, [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 12; });
    };
    const auto picture = [&](auto& p) { return CountIn(p, edit, [](COLORREF c) { return Near(c, RGB(0x7A, 0x2D, 0x9E)); }); };
    const auto blue = [&](auto& p) { return CountIn(p, link, [](COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 100; }); };
    zephtest::WindowPixels pixels = Shot(sheet_, L"welcome");
    EXPECT_TRUE(ShotWhen(sheet_, L"welcome", pixels, [&](auto& p) {
      return CountIn(p, logo, isLogoOrange) > 200 && background(p) > 100 && InkHeight(p, title) >= 14 &&
             picture(p) > 150 && blue(p) > 10;
    }));
    EXPECT_GT(CountIn(pixels, logo, isLogoOrange), 200) << "the retail logo";
    EXPECT_GT(background(pixels), 100) << "the bluish foot of the background picture";
    EXPECT_GE(InkHeight(pixels, title), 14) << "the title's 15 points";
    EXPECT_GT(picture(pixels), 150) << "the embedded logo";
    EXPECT_GT(blue(pixels), 10) << "the link's blue";
    const RECT next = InSheet(sheet_, GetDlgItem(sheet_, kNextButton));
    RECT sheetRect{};
    GetClientRect(sheet_, &sheetRect);
    EXPECT_GT(next.top, page.top);
    EXPECT_LT(sheetRect.right - next.right, 40) << "Next at the right";
    EXPECT_GT(CountIn(pixels, RECT{next.left + 2, next.top + 2, next.right - 2, next.top + 4},
                      [](COLORREF c) { return c != RGB(255, 255, 255); }),
              0)
        << "a button face, not the white sheet";
  }
  // Restart: the device picture.
  Go(138);
  {
    const RECT picture = InSheet(sheet_, PageItem(65535));
    zephtest::WindowPixels pixels = Shot(sheet_, L"restart");
    EXPECT_TRUE(ShotWhen(sheet_, L"restart", pixels, [&](auto& p) {
      return CountIn(p, picture, [](COLORREF c) { return Near(c, RGB(0x8A, 0x8F, 0x96), 10); }) > 1000;
    })) << "the device picture";
  }
  // Confirm, with its balloon.
  size_t before = Mark();
  ASSERT_TRUE(world_->Do("pair qjpairing 2 qjkbd").ok);
  ASSERT_TRUE(WaitPage(148, before));
  HWND balloon = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (balloon = Balloon(sheet_)) != nullptr; }));
  {
    const RECT help = InSheet(sheet_, PageItem(1065));
    zephtest::WindowPixels pixels = Shot(sheet_, L"confirm");
    EXPECT_TRUE(ShotWhen(sheet_, L"confirm", pixels, [&](auto& p) {
      return CountIn(p, help, [](COLORREF c) { return Near(c, RGB(0x2A, 0x5D, 0xA8)); }) > 30;
    })) << "the help picture";
    RECT tip = InSheet(sheet_, balloon);
    EXPECT_GT(CountIn(pixels, tip, [](COLORREF c) { return c != RGB(255, 255, 255); }), 50) << "the balloon shows";
  }
  // Finish, and one receiver page.
  GoByPeer(147);
  {
    const RECT capacity = InSheet(sheet_, PageItem(1013));
    zephtest::WindowPixels pixels = Shot(sheet_, L"finish");
    EXPECT_TRUE(ShotWhen(sheet_, L"finish", pixels, [&](auto& p) {
      return CountIn(p, capacity, [](COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 100; }) > 10;
    })) << "the learn-more link's blue";
  }
  GoByPeer(150);
  {
    const RECT title = InSheet(sheet_, PageItem(1012));
    zephtest::WindowPixels pixels = Shot(sheet_, L"plug_receiver");
    const RECT picture = InSheet(sheet_, PageItem(1028));
    EXPECT_TRUE(ShotWhen(sheet_, L"plug_receiver", pixels, [&](auto& p) {
      return InkHeight(p, title) >= 14 && CountIn(p, picture, [](COLORREF c) { return Near(c, RGB(0x3A, 0x41, 0x4B), 8); }) > 300;
    })) << "the title and the receiver's picture";
  }
  // Replace: the receiver full, the help balloon shown.
  Undo full{{"unpair qjpairing 3", "unpair qjpairing 4", "unpair qjpairing 5", "unpair qjpairing 6"}};
  for (const char* line : {"pair qjpairing 3 qjspare", "pair qjpairing 4 qjspare2", "pair qjpairing 5 qjspare3",
                           "pair qjpairing 6 qjspare4"})
    ASSERT_TRUE(world_->Do(line).ok) << line;
  Go(142);
  PostMessageW(PageItem(1065), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  ASSERT_TRUE(PumpUntil([&] { return (balloon = Balloon(sheet_)) != nullptr; }));
  {
    const RECT picture = InSheet(sheet_, PageItem(1016)), help = InSheet(sheet_, PageItem(1065));
    const RECT title = InSheet(sheet_, PageItem(1012)), tip = InSheet(sheet_, balloon);
    RECT cue = InSheet(sheet_, PageItem(1022));
    cue.bottom = cue.top + (cue.bottom - cue.top) * 3 / 4;
    cue.right -= GetSystemMetrics(SM_CXVSCROLL) + 4;
    cue.left += 3;
    // The cue banner's letters: pixels far from the field's own colour.
    const auto letters = [&](auto& p) {
      const COLORREF field = p.At(cue.right - 2, cue.top + 4);
      return CountIn(p, cue, [&](COLORREF c) { return !Near(c, field, 60); });
    };
    zephtest::WindowPixels pixels = Shot(sheet_, L"replace");
    EXPECT_TRUE(ShotWhen(sheet_, L"replace", pixels, [&](auto& p) {
      return CountIn(p, picture, [](COLORREF c) { return Near(c, RGB(0xC8, 0x32, 0x2D)); }) > 100 &&
             CountIn(p, help, [](COLORREF c) { return Near(c, RGB(0x2A, 0x5D, 0xA8)); }) > 30 && InkHeight(p, title) >= 14 &&
             CountIn(p, tip, [](COLORREF c) { return c != RGB(255, 255, 255); }) > 50 && letters(p) > 30;
    })) << "the picture, the help icon, the title, the balloon and the cue banner " << letters(pixels);
  }
  // The question about several receivers, its animation playing.
  GoByPeer(136);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(PageItem(1017)); })) << "the animation started";
  {
    const RECT animation = InSheet(sheet_, PageItem(1018)), header = InSheet(sheet_, PageItem(329));
    RECT box = InSheet(sheet_, PageItem(1010));
    box.left += (box.right - box.left) * 2 / 3;
    const auto dark = [](COLORREF c) { return Near(c, RGB(0x3A, 0x41, 0x4B), 8); };
    const auto bluish = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 3; };
    zephtest::WindowPixels pixels = Shot(sheet_, L"receivers");
    EXPECT_TRUE(ShotWhen(sheet_, L"receivers", pixels, [&](auto& p) {
      return CountIn(p, animation, dark) > 1000 && CountIn(p, header, [](COLORREF c) { return Near(c, RGB(0x2A, 0x5D, 0xA8)); }) > 200 &&
             CountIn(p, box, bluish) > (box.right - box.left) * (box.bottom - box.top) / 2;
    })) << "the animation " << CountIn(pixels, animation, dark) << ", the header, the check box over the background "
        << CountIn(pixels, box, bluish);
  }
}

}  // namespace
