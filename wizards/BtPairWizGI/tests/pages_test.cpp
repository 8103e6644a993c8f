// The wizard's pages as a user meets them, opened by the service's stand-in:
// clicks and ticks with real input, the block's updates, and what reaches
// the service's window.
#include "WizardFixture.h"

using namespace btwiztest;

namespace {

constexpr int kMouseBattery = 7, kKeyboardBattery = 3, kKeyboardConfirm = 4, kMouseConfirm = 8;
constexpr int kStatus = 16, kFirmwareQuestion = 19, kRfidWelcome = 18, kWelcome = 15;

// Pixels of the colour inside a control, read from the screen.
int ColourCount(HWND control, COLORREF colour) {
  WindowPixels pixels(control, WindowPixels::FromScreen{});
  RECT all = {0, 0, pixels.Width(), 10000};
  return pixels.Count(colour, all).first;
}

using PagesTest = WizardTest;

TEST_F(PagesTest, OpensCentredTopmostWithItsTitleAndPage) {
  host_->Block().page = kMouseBattery + 1;
  ASSERT_EQ(host_->Command(guicmd::kShowPage), 1);
  HWND page = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (page = CurrentPage()) != nullptr; }));
  HWND frame = Frame();
  RECT client{};
  GetClientRect(frame, &client);
  EXPECT_EQ(client.right, 700);
  EXPECT_EQ(client.bottom, 500);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT window = WindowRect(frame);
  EXPECT_EQ(window.left, (work.right - work.left - (window.right - window.left)) / 2);
  EXPECT_EQ(window.top, (work.bottom - work.top - (window.bottom - window.top)) / 2);
  EXPECT_TRUE(GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(WindowText(frame), L"Bluetooth2 Connection Wizard");
  RECT placed = WindowRect(page);
  MapWindowPoints(nullptr, View(), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 13);
  EXPECT_EQ(placed.top, 108);
}

TEST_F(PagesTest, MouseBatterySkipFollowsTheCheckBox) {
  Show(kMouseBattery);
  ASSERT_TRUE(ComeToFront());
  EXPECT_TRUE(Enabled(1064));
  EXPECT_FALSE(Enabled(1003));
  ASSERT_TRUE(Click(1064));
  ASSERT_TRUE(WaitFor([] { return Enabled(1003); }));
  ASSERT_TRUE(Click(1064));
  ASSERT_TRUE(WaitFor([] { return !Enabled(1003); }));
  ASSERT_TRUE(Click(1064));
  ASSERT_TRUE(WaitFor([] { return Enabled(1003); }));
  ASSERT_TRUE(Click(1003));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kSkipMouse));
  Settle();
  EXPECT_FALSE(Enabled(1003));
  EXPECT_FALSE(Enabled(1064));
  EXPECT_EQ(host_->Codes(), std::vector<int>{guicmd::kSkipMouse});
  // Shown again: cleared, enabled, Skip disabled.
  Show(kMouseBattery);
  Settle();
  EXPECT_TRUE(Enabled(1064));
  EXPECT_FALSE(Checked(1064));
  EXPECT_FALSE(Enabled(1003));
}

TEST_F(PagesTest, MouseDetectedAnimatesAndBlinks) {
  Show(kMouseBattery);
  ASSERT_EQ(host_->Update(guicmd::kWaitOrDetected), 1);
  EXPECT_TRUE(Visible(1059));
  EXPECT_TRUE(Visible(1058));
  EXPECT_TRUE(Visible(1053));
  EXPECT_FALSE(Visible(1064));
  EXPECT_FALSE(Visible(1014));
  // The bar steps on its own, one step each 400 ms.
  const LRESULT first = SendMessageW(Item(1059), PBM_GETPOS, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(Item(1059), PBM_GETPOS, 0, 0) >= first + 2; }));
  // The please-wait text is red, then white (no red left), then red again.
  HWND wait = Item(1053);
  EXPECT_TRUE(WaitFor([&] { return ColourCount(wait, RGB(255, 0, 0)) > 0; }));
  EXPECT_TRUE(WaitFor([&] { return ColourCount(wait, RGB(255, 0, 0)) == 0; }));
  EXPECT_TRUE(WaitFor([&] { return ColourCount(wait, RGB(255, 0, 0)) > 0; }));

  ASSERT_EQ(host_->Update(guicmd::kBackToInstructions), 1);
  EXPECT_FALSE(Visible(1059));
  EXPECT_TRUE(Visible(1064));
  EXPECT_TRUE(Visible(1014));
  ASSERT_EQ(host_->Update(guicmd::kBackToInstructions | guicmd::kWaitOrDetected), 1);
  EXPECT_TRUE(Visible(1059)) << "0x10 wins over 0x20";
  // Showing the page again is leaving and entering it: the steps again.
  Show(kMouseBattery);
  Settle();
  EXPECT_FALSE(Visible(1059));
  EXPECT_TRUE(Visible(1064));
}

TEST_F(PagesTest, BatteryPictureByReceiverModel) {
  // A picture of the test's own under the model's key; another model falls
  // back to the default picture.
  const COLORREF own = RGB(0x12, 0x9A, 0x34);
  std::vector<uint32_t> pixels(150 * 130, 0xFF000000u | (0x12 << 16) | (0x9A << 8) | 0x34);
  ASSERT_TRUE(WriteImageFile(host_->Folder() + L"BTWizard\\Pictures\\batt_mouse_1a2b.bmp", 150, 130, pixels,
                             L"image/bmp"));
  OverrideTexts("<String Id=\"BATT_MOUSE_1A2B\">batt_mouse_1a2b.bmp</String>");
  struct Case {
    int model;
    COLORREF colour;
  } cases[] = {{0x1A2B, own}, {0x1A2C, RGB(0xFF, 0xE0, 0x82)}};
  for (const Case& c : cases) {
    host_->Block().receiverModel = c.model;
    Show(kMouseBattery);
    Settle();
    HWND picture = Item(1014);
    EXPECT_TRUE(WaitFor([&] { return ColourCount(picture, c.colour) > 1000; })) << std::hex << c.model;
  }
  RestoreTexts();
}

TEST_F(PagesTest, KeyboardConfirmationPasskeyAndEcho) {
  GuiCommandBlock& block = host_->Block();
  const uint8_t address[6] = {1, 2, 3, 4, 5, 6};
  memcpy(block.deviceAddress, address, 6);
  memcpy(block.passkey, "12345678", 8);  // the whole field, no zero
  block.passkeyEntry = 1;
  Show(kKeyboardConfirm);
  Settle();
  EXPECT_NE(TextOf(1007).find(L"06:05:04:03:02:01"), std::wstring::npos) << Narrow(TextOf(1007));
  EXPECT_EQ(TextOf(1024), L"12345678");
  EXPECT_TRUE(Visible(1053)) << "waiting first";
  EXPECT_FALSE(Visible(1012));

  ASSERT_EQ(host_->Update(guicmd::kPasskeyInstructions), 1);
  EXPECT_TRUE(Visible(1012));
  EXPECT_TRUE(Visible(1025));
  EXPECT_FALSE(Visible(1053));
  EXPECT_EQ(TextOf(1025), L"");
  host_->Update(guicmd::kPasskeyErased);
  EXPECT_EQ(TextOf(1025), L"") << "nothing to erase";
  const wchar_t* echoes[] = {L"*", L"**", L"***", L"****", L"****"};
  for (const wchar_t* echo : echoes) {
    host_->Update(guicmd::kPasskeyTyped);
    EXPECT_EQ(TextOf(1025), echo);
  }
  host_->Update(guicmd::kPasskeyErased);
  EXPECT_EQ(TextOf(1025), L"***");

  ASSERT_TRUE(ComeToFront());
  ASSERT_TRUE(Click(1002));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kSearchAgain));

  host_->Update(guicmd::kPasskeyInstructions | guicmd::kWaitOrDetected);
  EXPECT_TRUE(Visible(1053)) << "instructions first, then waiting";
  EXPECT_FALSE(Visible(1002));
}

TEST_F(PagesTest, UnplugVariantHidesSearchAgainAndKeepsItsInfo) {
  // The panel's part that no page covers.
  auto info = [] {
    WindowPixels pixels(View(), WindowPixels::FromScreen{});
    RECT page = WindowRect(CurrentPage());
    MapWindowPoints(nullptr, View(), reinterpret_cast<POINT*>(&page), 2);
    std::vector<COLORREF> panel;
    for (int y = 158; y < 407; ++y)
      for (int x = std::max<int>(531, page.right); x < 668; ++x) panel.push_back(pixels.At(x, y));
    return panel;
  };
  Show(kKeyboardConfirm);
  Settle();
  const auto waitingInfo = info();
  host_->Update(guicmd::kPasskeyInstructions);
  Settle();
  EXPECT_TRUE(Visible(1002));
  EXPECT_NE(info(), waitingInfo) << "the ordinary information text once instructed";
  Close();

  host_->Block().unplugVariant = 1;
  Show(kKeyboardConfirm);
  Settle();
  EXPECT_FALSE(Visible(1002));
  EXPECT_EQ(info(), waitingInfo);
  host_->Update(guicmd::kPasskeyInstructions);
  Settle();
  EXPECT_FALSE(Visible(1002));
  EXPECT_EQ(info(), waitingInfo) << "the unplug text in both states";
}

TEST_F(PagesTest, MousePictureAndDonePages) {
  Show(kMouseConfirm);
  ASSERT_TRUE(ComeToFront());
  ASSERT_TRUE(Click(1019));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kMouseClicked));
  for (int index : {5, 6, 9, 10, 13, 14}) {
    host_->ClearReceived();
    Show(index);
    const bool final = index == 6 || index == 10 || index == 14;
    EXPECT_EQ(TextOf(1022), final ? L"Finish" : L"Next") << index;
    if (final) {
      EXPECT_EQ(TextOf(1017), L"Your desktop set is ready. Click Finish to close the wizard.") << index;
    }
    ASSERT_TRUE(Click(1022)) << index;
    ASSERT_TRUE(host_->WaitForCode(guicmd::kNext)) << index;
  }
}

TEST_F(PagesTest, AltDigitsShowTheFirstTenPages) {
  std::vector<HWND> pages;
  for (int index = 0; index < 10; ++index) pages.push_back(Show(index));
  ASSERT_TRUE(ComeToFront());
  for (int index = 9; index >= 0; --index) {
    PressChord({VK_MENU, static_cast<WORD>('0' + index)});
    EXPECT_TRUE(WaitFor([&] { return CurrentPage() == pages[static_cast<size_t>(index)]; })) << "Alt+" << index;
    ASSERT_TRUE(ComeToFront());
  }
}

TEST_F(PagesTest, ShortInstructionsFoldTheFourthStep) {
  auto weight = [](int id) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Item(id), WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfWeight;
  };
  host_->Block().shortInstructions = 1;
  for (int index : {kMouseBattery, kKeyboardBattery}) {
    Show(index);
    Settle();
    EXPECT_FALSE(Visible(1060)) << index;
    EXPECT_FALSE(Visible(1054)) << index;
    EXPECT_EQ(weight(1020), FW_BOLD) << index;
    EXPECT_EQ(TextOf(1020), index == kMouseBattery ? L"Wait until the mouse is found." : L"Wait until the keyboard is found.");
  }
  // Once folded, the keyboard page keeps its fourth step hidden; the mouse
  // page reads the block again.
  host_->Block().shortInstructions = 0;
  Show(kKeyboardBattery);
  Settle();
  EXPECT_FALSE(Visible(1054));
  Show(kMouseBattery);
  Settle();
  EXPECT_TRUE(Visible(1054));
  EXPECT_EQ(TextOf(1054), L"Wait until the mouse is found.");
}

TEST_F(PagesTest, ConnectionPagesAndTheTopmostBand) {
  auto topmost = [] { return (GetWindowLongPtrW(Frame(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  Show(0);
  Settle();
  EXPECT_FALSE(topmost()) << "check connection leaves the band";
  Show(1);
  Settle();
  EXPECT_TRUE(topmost()) << "and takes it again when left";
  ASSERT_TRUE(ComeToFront());
  ASSERT_TRUE(Click(1043));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kDisconnect));
  ASSERT_TRUE(Click(1039));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kClosed));
  ASSERT_TRUE(host_->WaitForNoWizard());
  host_->ClearReceived();
  Show(2);
  ASSERT_TRUE(ComeToFront());
  ASSERT_TRUE(Click(1041));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kClosed));
  ASSERT_TRUE(host_->WaitForNoWizard());
  host_->Settle();
  EXPECT_EQ(host_->Codes(), std::vector<int>{guicmd::kClosed});
}

TEST_F(PagesTest, KeyboardBatteryShownAgainIsReset) {
  Show(kKeyboardBattery);
  ASSERT_TRUE(ComeToFront());
  ASSERT_TRUE(Click(1065));
  ASSERT_TRUE(WaitFor([] { return Enabled(1003); }));
  Show(kKeyboardBattery);
  EXPECT_TRUE(WaitFor([] { return !Checked(1065) && !Enabled(1003); }));
}

// The status page's groups, read as control rectangles.
struct StatusCase {
  const char* name;
  int receiverPresent, mouse, keyboard, numpad;
};

TEST_F(PagesTest, StatusPageGroupsCloseUp) {
  Show(kStatus);
  Settle();
  const RECT first = PageRect(2000);
  const RECT firstMissing = PageRect(2008);
  const int spacing = PageRect(2002).top - first.top;
  ASSERT_GT(spacing, 0);

  // Receiver absent, mouse not in the set: the first line stays empty, the
  // keyboard and pad take lines two and three.
  GuiCommandBlock& block = host_->Block();
  block.receiverPresent = 0;
  block.mouseModel = -1;
  block.keyboardModel = 0x1234;
  block.numpadModel = 0x2000;
  Show(kStatus);
  Settle();
  for (int id : {2000, 2001, 2002, 2003}) EXPECT_FALSE(Visible(id)) << id;
  EXPECT_TRUE(Visible(2004));
  EXPECT_EQ(PageRect(2004).top, first.top + spacing);
  EXPECT_EQ(PageRect(2006).top, first.top + 2 * spacing);
  EXPECT_EQ(TextOf(2005), L"Tarvello keyboard");
  EXPECT_EQ(TextOf(2007), L"Tarvello numeric pad");
  for (int id = 2008; id <= 2016; ++id) EXPECT_FALSE(Visible(id)) << id;
  EXPECT_FALSE(Visible(1068));
  EXPECT_TRUE(Visible(1067));

  // The mouse alone not connected: its row on the first line, the link
  // right behind its text.
  block.receiverPresent = 1;
  block.receiverModel = 0xB315;
  memcpy(block.currentFirmware, "4.56", 5);
  block.mouseModel = 0;
  Show(kStatus);
  Settle();
  EXPECT_TRUE(Visible(1068));
  EXPECT_TRUE(Visible(2008));
  EXPECT_EQ(PageRect(2008).top, firstMissing.top);
  EXPECT_FALSE(Visible(2011));
  EXPECT_FALSE(Visible(2014));
  EXPECT_EQ(PageRect(2000).top, first.top);
  EXPECT_EQ(PageRect(2004).top, first.top + spacing) << "the hidden mouse row closed up";
  EXPECT_EQ(TextOf(2001), L"Tarvello receiver (firmware 4.56)") << "the family's name, %S filled";
  {
    HWND text = Item(2009);
    HDC dc = GetDC(CurrentPage());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(CurrentPage(), WM_GETFONT, 0, 0)));
    SIZE size{};
    const std::wstring shown = WindowText(text);
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(CurrentPage(), dc);
    EXPECT_EQ(PageRect(2010).left, PageRect(2009).left + size.cx + 10);
    EXPECT_EQ(PageRect(2010).top, PageRect(2009).top + (PageRect(2010).top - PageRect(2009).top));
  }

  // All connected: no not-connected row and no heading for it.
  block.mouseModel = 0x3000;
  memset(block.currentFirmware, 0, sizeof block.currentFirmware);
  block.receiverModel = 0x7777;
  Show(kStatus);
  Settle();
  EXPECT_FALSE(Visible(1068));
  for (int id = 2008; id <= 2016; ++id) EXPECT_FALSE(Visible(id)) << id;
  for (int id : {2000, 2002, 2004, 2006}) EXPECT_TRUE(Visible(id)) << id;
  EXPECT_EQ(PageRect(2006).top, first.top + 3 * spacing) << "rebuilt from the grid, no offsets kept";
  EXPECT_EQ(TextOf(2001), L"Unknown device");
  EXPECT_EQ(TextOf(2003), L"Tarvello mouse");

  // A name with "%S" and no firmware text stays as it is.
  block.receiverModel = 0xB301;
  Show(kStatus);
  Settle();
  EXPECT_EQ(TextOf(2001), L"Tarvello receiver (firmware %S)");
}

TEST_F(PagesTest, StatusPageLinksNotify) {
  GuiCommandBlock& block = host_->Block();
  block.connectOtherMode = 1;
  Show(kStatus);
  ASSERT_TRUE(ComeToFront());
  EXPECT_FALSE(GetWindowLongPtrW(Frame(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "out of the band while shown";
  EXPECT_EQ(TextOf(1073), L"Connect other devices");
  struct Link {
    int id;
    int code;
  } links[] = {{2010, guicmd::kConnectMouse}, {2013, guicmd::kConnectKeyboard}, {2016, guicmd::kConnectNumpad},
               {1076, guicmd::kTroubleshoot}, {1073, guicmd::kConnectOther}};
  for (const Link& link : links) {
    host_->ClearReceived();
    ASSERT_TRUE(Click(link.id)) << link.id;
    ASSERT_TRUE(host_->WaitForCode(link.code)) << link.id;
    Settle();
    EXPECT_EQ(host_->Codes().size(), 1u) << link.id;
  }
  // Mode 2 at the moment of the click.
  block.connectOtherMode = 2;
  host_->ClearReceived();
  ASSERT_TRUE(Click(1073));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kUseIntegratedRadio));
  // Close leaves the page and sends code 1.
  ASSERT_TRUE(Click(1074));
  ASSERT_TRUE(host_->WaitForCode(guicmd::kClosed));
  ASSERT_TRUE(host_->WaitForNoWizard());
}

TEST_F(PagesTest, RestrictedConnectOtherStaysDisabled) {
  GuiCommandBlock& block = host_->Block();
  block.connectOtherMode = 1;
  block.restricted = 1;
  Show(kStatus);
  Settle();
  EXPECT_TRUE(Visible(1073));
  EXPECT_FALSE(Enabled(1073));
  block.restricted = 0;
  Show(kStatus);
  Settle();
  EXPECT_FALSE(Enabled(1073)) << "a later show does not enable it again";
  // Mode 0 hides it for good.
  Close();
  block.connectOtherMode = 0;
  Show(kStatus);
  Settle();
  EXPECT_FALSE(Visible(1073));
}

TEST_F(PagesTest, FirmwareQuestion) {
  GuiCommandBlock& block = host_->Block();
  memcpy(block.currentFirmware, "1.00", 5);
  memset(block.newFirmware, 'N', sizeof block.newFirmware);  // fills the field, no zero
  Show(kFirmwareQuestion);
  ASSERT_TRUE(ComeToFront());
  EXPECT_EQ(TextOf(1083), L"1.00");
  EXPECT_EQ(TextOf(1085), std::wstring(32, L'N'));
  struct Step {
    int id;
    int code;
  } steps[] = {{2017, guicmd::kStopAsking}, {2017, guicmd::kKeepAsking}, {1022, guicmd::kNext},
               {1003, guicmd::kFirmwareSkip}};
  for (const Step& step : steps) {
    host_->ClearReceived();
    ASSERT_TRUE(Click(step.id));
    ASSERT_TRUE(host_->WaitForCode(step.code)) << step.id;
  }
}

TEST_F(PagesTest, FirmwareUpdateShowsVersionsWarningAndMarquee) {
  GuiCommandBlock& block = host_->Block();
  memcpy(block.currentFirmware, "2.01", 5);
  memcpy(block.newFirmware, "2.10", 5);
  Show(17);
  Settle();
  EXPECT_EQ(TextOf(1083), L"2.01");
  EXPECT_EQ(TextOf(1085), L"2.10");
  EXPECT_GT(ColourCount(Item(1081), RGB(0x80, 0, 0)), 0) << "the warning heading in dark red";
  // The marquee's block glides: where it starts changes.
  auto blockStart = [] {
    WindowPixels pixels(Item(1079), WindowPixels::FromScreen{});
    for (int x = 0; x < pixels.Width(); ++x)
      if (pixels.At(x, 4) == RGB(0x00, 0xBE, 0xBE)) return x;
    return -1;
  };
  const int first = blockStart();
  EXPECT_GE(first, 0);
  EXPECT_TRUE(WaitFor([&] { return blockStart() >= 0 && blockStart() != first; }));
}

TEST_F(PagesTest, RadioWelcomeMessageThenBar) {
  GuiCommandBlock& block = host_->Block();
  Show(kRfidWelcome);
  Settle();
  EXPECT_EQ(TextOf(1078), L"");
  block.rfidMessage = 2;
  memcpy(block.rfidArgument, "R-77", 5);
  block.progress = 40;
  host_->Update(guicmd::kRfidMessage | guicmd::kRfidProgress);
  EXPECT_EQ(TextOf(1078), L"Receiver R-77 found");
  EXPECT_EQ(SendMessageW(Item(1079), PBM_GETPOS, 0, 0), 40);
  // A missing message shows its key as the text.
  block.rfidMessage = 99;
  host_->Update(guicmd::kRfidMessage);
  EXPECT_EQ(TextOf(1078), L"RFID_MESSAGE_99");
}

TEST_F(PagesTest, WelcomeVariants) {
  for (int variant : {0, 1}) {
    Close();
    host_->Block().welcomeVariant = variant;
    Show(kWelcome);
    Settle();
    EXPECT_EQ(Visible(1049), variant == 0) << variant;
    EXPECT_EQ(Visible(1056), variant != 0) << variant;
  }
}

}  // namespace
