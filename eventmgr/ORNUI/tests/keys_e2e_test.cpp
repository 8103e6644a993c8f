// The keyboard tab's pages end to end: Velmaris.exe from a copy of the
// product folder with the real settings library over ZEPHSIM's xppbatt.sim
// (a hot key and an F key in the test's description), driven with real
// input. A hot key given a keystroke keeps it in "user.xml" after OK; a
// keyboard without Fn inversion has no F-key mode. One stage and one start.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Marker.h"
#include "Notepad.h"
#include "PageDriving.h"
#include "ProgramSuite.h"
#include "RegTree.h"
#include "RemoteList.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::SettingsWindow;

constexpr ULONG kKeyboardModel = 0x02000B40, kFilterKeyboardModel = 0x02000D08, kFnKeyboardModel = 0x02001001;
constexpr int kKeyboardTab = 2, kHotKeyPage = 7, kFKeyPage = 8, kIlluminationPage = 36, kSolarPage = 38,
              kInactivePage = 30;
constexpr int kKeyList = 6021, kCaption = 6053, kFKeyMode = 8192, kModeHelp = 8216, kRestore = 6120,
              kHotKeyHelp = 7003, kFKeyHelp = 7025, kLink = 7100;
constexpr int kChoices[] = {6039, 6040, 6041, 6042, 6043, 6044, 6045, 6046, 6047};

std::vector<std::wstring> ShownChoices(HWND page) { return ornuitest::ShownCaptions(page, kChoices); }

HWND Choice(HWND page, const std::wstring& caption) { return ornuitest::ShownWithCaption(page, kChoices, caption); }

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }

std::wstring ItemText(HWND list, int item, int column) { return ornuitest::ListText(list, item, column); }

// The debugging module's keyboards: a future model, one without software
// support, one at its end of life; each with a hot key.
constexpr ULONG kFutureModel = 0x2000070, kNoSoftwareModel = 0x2007702, kEndOfLifeModel = 0x2007703,
                kLightOffModel = 0x2007705, kLongTimeOutModel = 0x2007706, kNoTimeOutModel = 0x2007707;
// A backlit keyboard's stored light: on or off, hand detection, time-out.
std::string LightParams(bool on, bool hand, int timeOut) {
  return "<Param IlluminationSetting=\"" + std::to_string(on) + "\" IlluminationProximityDetection=\"" +
         std::to_string(hand) + "\" IlluminationTimeOut=\"" + std::to_string(timeOut) + "\" ShowIlluminationOSD=\"0\"/>";
}
std::string DebugDescription(ULONG model, const std::string& attributes, const std::string& params = "") {
  return "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"2\" DisplayName=\"Debug Keyboard\"" +
         attributes + " NumberOfButtons=\"1\">" + params +
         "<Buttons><Button Number=\"15728710\" Name=\"Hot key\"><Param Type=\"Hotkey\"/><Trigger "
         "Class=\"ButtonPress\"><Param Button=\"15728710\"/><TriggerState Name=\"ButtonDownUp\" "
         "HandlerSet=\"Blank\" HandlerSetGroup=\"TestKeyGroup\"/></Trigger></Button></Buttons></Device></Devices>";
}

class KeysE2e : public ornuitest::ProgramSuite<KeysE2e> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage();
    Start(made && stage_->PutHidModule() && stage_->PutRealSettingsLibrary() &&
          stage_->PutDescription(L"Keyboard", kFilterKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\hidkeys.xml")) &&
          stage_->PutDescription(L"Keyboard", kFnKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\kbdfn20.xml")) &&
          stage_->PutDescription(L"Keyboard", kFutureModel, DebugDescription(kFutureModel, "")) &&
          stage_->PutDescription(L"Keyboard", kNoSoftwareModel, DebugDescription(kNoSoftwareModel, " NoSWSupport=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kEndOfLifeModel,
                                 DebugDescription(kEndOfLifeModel, "", "<Param IsEOLDevice=\"1\"/>")) &&
          stage_->PutDescription(L"Keyboard", kLightOffModel,
                                 DebugDescription(kLightOffModel, "", LightParams(false, true, 45))) &&
          stage_->PutDescription(L"Keyboard", kLongTimeOutModel,
                                 DebugDescription(kLongTimeOutModel, "", LightParams(true, false, 181))) &&
          stage_->PutDescription(L"Keyboard", kNoTimeOutModel,
                                 DebugDescription(kNoTimeOutModel, "", LightParams(true, false, 0))) &&
          stage_->PutDescription(L"Keyboard", kKeyboardModel, ReadFileBytes(TestDir() + L"ornui\\keyboard.xml")) &&
          stage_->AddHandlerSetGroups(
              "<HandlerSetGroup Name=\"TestKeyGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,LaunchApplication\"/>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") &&
          stage_->PutImages({L"icon_lumera_pos.png"}) && SetDownloadAddress("zephlux:download") &&
          stage_->World().Load("xppbatt.sim") && stage_->World().Load("hidkeys.sim") &&
          stage_->World().Load("kbdfn20.sim") &&
          stage_->World().Ask("plug xppbatt").ok,
          15728710);
  }

  // The solar page's download address in the staged texts, read by the
  // library at its next load.
  static bool SetDownloadAddress(const char* address) {
    return ornuitest::SetStagedText(*stage_, L"IDS_SOLAR_DASHBOARD_DOWNLOAD", address);
  }
  // The settings window on the keyboard tab's page of that key, once it
  // shows under its title (the hot-key and function-key pages: with their
  // keys listed).
  static SettingsWindow ShowPage(int key, const wchar_t* title, HWND* page) {
    const bool keyPage = key == kHotKeyPage || key == kFKeyPage;
    return ProgramSuite::ShowPage(kKeyboardTab, key, title, keyPage ? kKeyList : 0, page);
  }
  // What the program wrote to the keyboard since the last call (the hex of
  // each report).
  static std::vector<std::string> Writes() {
    std::vector<std::string> hex;
    for (const std::string& line : stage_->World().Ask("writes xppbatt clear").lines) {
      const size_t at = line.find("hex=");
      if (at != std::string::npos) hex.push_back(line.substr(at + 4));
    }
    return hex;
  }

  // A keyboard of the debugging module alone on the keyboard tab, once the
  // program registered its hot key.
  static QD_DUID PlugDebugKeyboard(ULONG model, const std::string& caps = "", const std::vector<ULONG>& functions = {}) {
    return PlugAlone({"xppbatt", "hidkeys", "kbdfn20"}, QD_DEVICETYPE_KEYBOARD, model, QD_EVENT_KEYBOARD_KEY, 15728710,
                     caps, functions);
  }
};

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
  // "Online Help" is drawn as a link: in the link colour.
  const zephtest::WindowPixels shot = window.Capture(L"keys_hotkey_page");
  ASSERT_TRUE(Shown(page, kLink));
  EXPECT_TRUE(ornuitest::HasColour(shot, ornuitest::PlaceIn(window.View(), GetDlgItem(page, kLink)), RGB(0, 0, 238)));

  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'Q', L"Q"));
  EXPECT_EQ(ItemText(list, 0, 1), L"Keystroke");
  window.Capture(L"keys_hotkey_keystroke");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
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

constexpr int kHand = 8280, kTyping = 8281, kSlider = 8271, kDisable = 8282, kDisplay = 8267, kIlluminationRestore = 8268;

int SliderPosition(HWND page) { return static_cast<int>(SendMessageW(GetDlgItem(page, kSlider), TBM_GETPOS, 0, 0)); }
bool Checked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The illumination page's checked radio buttons: "hand", "typing", "off",
// joined by blanks; "" for none.
std::string CheckedRadios(HWND page) {
  std::string names;
  for (const auto& [id, name] : {std::pair{kHand, "hand"}, {kTyping, "typing"}, {kDisable, "off"}})
    if (Checked(page, id)) names += std::string(names.empty() ? "" : " ") + name;
  return names;
}

bool HasWrite(const std::vector<std::string>& writes, const std::string& start) {
  for (const std::string& w : writes)
    if (w.rfind(start, 0) == 0) return true;
  return false;
}

// The stored light (on when typing starts, 45 s) shows as "1 min" and was
// written back as 60 s when the keyboard tab's pages were made; a step
// chosen with the keys is written at once and shown again at the next
// opening; Restore Defaults chooses hand detection, "1 min" and the
// display, and OK keeps hand detection switched on.
TEST_F(KeysE2e, IlluminationShowsAndWritesTheStepsAndRestoresHandDetection) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kIlluminationPage, L"Illumination Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(CheckedRadios(page), "typing");
  EXPECT_FALSE(Checked(page, kDisplay));
  EXPECT_EQ(SliderPosition(page), 3);
  // The backlight register 0x17: the time-out's seconds, low byte first.
  EXPECT_TRUE(HasWrite(Writes(), "100080173c00"));
  window.Capture(L"keys_illumination_page");

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kSlider)));
  PressKey(VK_END);
  PressKey(VK_LEFT);
  EXPECT_TRUE(WaitFor([&] { return SliderPosition(page) == 4; }));
  std::vector<std::string> written;
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& w : Writes()) written.push_back(w);
    return HasWrite(written, "10008017b400");
  }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));

  window = ShowPage(kIlluminationPage, L"Illumination Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(SliderPosition(page), 4);
  EXPECT_TRUE(Checked(page, kTyping));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kIlluminationRestore)));
  EXPECT_TRUE(WaitFor([&] { return CheckedRadios(page) == "hand"; })) << CheckedRadios(page);
  EXPECT_TRUE(Checked(page, kDisplay));
  EXPECT_EQ(SliderPosition(page), 3);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("IlluminationProximityDetection=\"1\"") != std::string::npos &&
           user.find("ShowIlluminationOSD=\"1\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

constexpr int kSolarTitle = 8292, kDashboard = 8295;

// The registered dashboard starts, with its trailing argument; the picture
// lies where its size puts it on the page. Once the file is gone the button
// offers the download and opens its address; an empty address does
// nothing.
TEST_F(KeysE2e, TheSolarPageStartsTheDashboardOrOpensItsDownload) {
  MarkerUrlScheme scheme(L"zephlux");
  ASSERT_TRUE(scheme.Ok());
  RegKeyTreeGuard lux(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\LuxApp");
  RegValueGuard location(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\LuxApp", L"DashboardLocation");
  ASSERT_TRUE(stage_->PutAs(MarkerRun::Program(), L"LuxDashboard.exe"));
  ASSERT_TRUE(location.SetString(stage_->ProgramDir() + L"LuxDashboard.exe /solar"));

  HWND page = nullptr;
  SettingsWindow window = ShowPage(kSolarPage, L"Tarvello Lux App for the wireless Lux Keyboard QK350", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(WindowText(GetDlgItem(page, kDashboard)), L"Open Lux Keyboard Dashboard");
  // The 200 by 100 picture at 70 %: its sun's middle and its keyboard.
  RECT client;
  GetClientRect(page, &client);
  const int left = client.right / 2 - 100 + 10;
  POINT origin{0, 0};
  MapWindowPoints(page, window.View(), &origin, 1);
  const zephtest::WindowPixels shot = window.Capture(L"keys_solar_page");
  EXPECT_EQ(shot.At(origin.x + left + 70, origin.y + 30 + 21), RGB(0xF8, 0xC0, 0x20));
  EXPECT_EQ(shot.At(origin.x + left + 20, origin.y + 30 + 52), RGB(0x40, 0x48, 0x58));
  EXPECT_NE(shot.At(origin.x + left + 20 + 140, origin.y + 30 + 52), RGB(0x40, 0x48, 0x58)) << "right of the picture";
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kDashboard)));
  EXPECT_TRUE(WaitFor([&] {
    const std::string starts = Starts();
    const size_t at = starts.find("LuxDashboard.exe");
    return at != std::string::npos && starts.find("/solar", at) != std::string::npos;
  })) << Starts();
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());

  ASSERT_TRUE(DeleteFileW((stage_->ProgramDir() + L"LuxDashboard.exe").c_str()));
  window = ShowPage(kSolarPage, L"Tarvello Lux App for the wireless Lux Keyboard QK350", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(WindowText(GetDlgItem(page, kDashboard)), L"Download Lux Keyboard Dashboard");
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kDashboard)));
  EXPECT_TRUE(WaitFor([&] { return Starts().find("zephlux:download") != std::string::npos; })) << Starts();
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());

  // With an empty address the button does nothing: the window closes after
  // the click without a start.
  ASSERT_TRUE(SetDownloadAddress(""));
  const size_t before = Starts().size();
  window = ShowPage(kSolarPage, L"Tarvello Lux App for the wireless Lux Keyboard QK350", &page);
  ASSERT_TRUE(page);
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kDashboard)));
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_EQ(Starts().size(), before) << Starts();
  EXPECT_TRUE(SetDownloadAddress("zephlux:download"));
}

constexpr int kCapsLock = 8176, kWindowsKey = 8177, kScrollLock = 8181, kNumLock = 8182, kInsert = 8187,
              kInactiveRestore = 8178;

// The keys the keyboard filter holds back: the usages of its watch items
// (keyboard page 7: 0x39 Caps Lock, 0x47 Scroll Lock).
std::set<std::string> Blocked() {
  std::set<std::string> usages;
  for (const std::string& line : KeysE2e::World().Ask("filterset hidkeys hid-keyboard").lines) {
    const size_t at = line.find(" first=");
    if (line.rfind("watch", 0) == 0 && line.find("page=0x7 ") != std::string::npos && at != std::string::npos)
      usages.insert(line.substr(at + 7, line.find(' ', at + 1) - at - 7));
  }
  return usages;
}
using Usages = std::set<std::string>;

// The HID filter's keyboard alone on the keyboard tab: Caps Lock checked
// is held back by its filter at once and released when unchecked; the
// missing Scroll Lock's box is disabled and shows its stored choice;
// Restore Defaults checks and blocks exactly Caps Lock and Scroll Lock.
TEST_F(KeysE2e, InactiveKeysReachTheFilterAtOnce) {
  ASSERT_TRUE(World().Ask("unplug xppbatt").ok);
  ASSERT_TRUE(World().Ask("plug hidkeys").ok);
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kInactivePage, L"Keyboard Inactive Keys", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(Blocked(), (Usages{"0x47"})) << "the missing Scroll Lock's stored choice is written back";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kScrollLock)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kCapsLock)));
  EXPECT_TRUE(Checked(page, kScrollLock));
  EXPECT_FALSE(Checked(page, kCapsLock));
  window.Capture(L"keys_inactive_page");

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kCapsLock)));
  EXPECT_TRUE(WaitFor([&] { return Blocked() == Usages{"0x39", "0x47"}; }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kCapsLock)));
  EXPECT_TRUE(WaitFor([&] { return Blocked() == Usages{"0x47"}; }));

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kNumLock)));
  ASSERT_TRUE(WaitFor([&] { return Checked(page, kNumLock); }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kInactiveRestore)));
  EXPECT_TRUE(WaitFor([&] { return Checked(page, kCapsLock); }));
  EXPECT_TRUE(Checked(page, kScrollLock));
  EXPECT_FALSE(Checked(page, kNumLock));
  EXPECT_FALSE(Checked(page, kWindowsKey));
  EXPECT_FALSE(Checked(page, kInsert));
  EXPECT_TRUE(WaitFor([&] { return Blocked() == Usages{"0x39", "0x47"}; }));
  ASSERT_TRUE(window.ClickControl(ornuitest::kCancel));
  EXPECT_TRUE(window.WaitGone());
}

// The F-key mode of the keyboard's Fn inversion as the keyboard reads it.
std::string Fn() {
  for (const std::string& line : KeysE2e::World().Ask("features kbdfn20").lines)
    if (line.find("id=0x40A0") != std::string::npos || line.find("id=0x40a0") != std::string::npos) return line;
  return "";
}

// A keyboard with Fn inversion alone on the keyboard tab: the F-key page's
// box writes the inversion at once; Restore Defaults unchecks it and
// writes it off.
TEST_F(KeysE2e, TheFKeyModeReachesTheKeyboardAtOnce) {
  World().Ask("unplug hidkeys");
  World().Ask("unplug xppbatt");
  ASSERT_TRUE(World().Ask("plug kbdfn20").ok);
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kFKeyPage, L"Function Key Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(ItemText(GetDlgItem(page, kKeyList), 0, 0), L"F1");
  ASSERT_TRUE(Shown(page, kFKeyMode));
  EXPECT_TRUE(Shown(page, kModeHelp));
  EXPECT_FALSE(Checked(page, kFKeyMode));
  window.Capture(L"keys_fkey_mode");

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kFKeyMode)));
  EXPECT_TRUE(WaitFor([&] { return Fn().find("written=01") != std::string::npos; })) << Fn();
  EXPECT_TRUE(Checked(page, kFKeyMode));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return !Checked(page, kFKeyMode); }));
  EXPECT_TRUE(WaitFor([&] { return Fn().find("written=00") != std::string::npos; })) << Fn();
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
}

constexpr int kNotice = 8232, kUpdates = 8059, kEolText = 8240, kEolPlace = 8243;

// Keyboards this software does not serve, made at the driver by the
// debugging module one at a time: a future model gets the updater's hint
// with "Check For Updates" in place of its keys, one without software
// support the other hint without it; one at its end of life keeps its keys
// and shows the warning with its picture, magenta left out; on an OEM
// installation the online-help link stays hidden.
TEST_F(KeysE2e, TheKeyPagesTellOfKeyboardsThisSoftwareDoesNotServe) {
  struct Case {
    ULONG model;
    const wchar_t* notice;  // null: served
  };
  const std::wstring future = L"This device is newer than this version of Velmaris. Check for updates to get the "
                              L"software that serves it.";
  const std::wstring none = L"This device works without Velmaris: it needs no software and has no settings here.";
  RegValueGuard channel(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel");
  for (const Case& c : {Case{kFutureModel, future.c_str()}, Case{kNoSoftwareModel, none.c_str()},
                        Case{kEndOfLifeModel, nullptr}}) {
    SCOPED_TRACE(std::to_string(c.model));
    if (!c.notice) {
      ASSERT_TRUE(channel.SetString(L"oem"));
    }
    const QD_DUID duid = PlugDebugKeyboard(c.model);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowPage(kHotKeyPage, L"Hot Key Settings", &page);
    ASSERT_TRUE(page);
    if (c.notice) {
      EXPECT_TRUE(Shown(page, kNotice));
      EXPECT_EQ(WindowText(GetDlgItem(page, kNotice)), c.notice);
      EXPECT_EQ(Shown(page, kUpdates), c.model == kFutureModel);
      EXPECT_FALSE(Shown(page, kKeyList));
      EXPECT_TRUE(ShownChoices(page).empty());
      EXPECT_FALSE(Shown(page, kRestore));
      EXPECT_FALSE(Shown(page, kLink));
      window.Capture(c.model == kFutureModel ? L"keys_future_keyboard" : L"keys_no_software_keyboard");
    } else {
      EXPECT_TRUE(Shown(page, kKeyList));
      EXPECT_TRUE(Shown(page, kEolText));
      EXPECT_FALSE(Shown(page, kNotice));
      EXPECT_FALSE(Shown(page, kLink)) << "an OEM installation";
      // The warning's yellow at the place, its magenta key colour nowhere.
      RECT place;
      GetWindowRect(GetDlgItem(page, kEolPlace), &place);
      MapWindowPoints(nullptr, window.View(), reinterpret_cast<POINT*>(&place), 2);
      const zephtest::WindowPixels shot = window.Capture(L"keys_end_of_life_keyboard");
      EXPECT_EQ(shot.At(place.left + 11, place.top + 14), RGB(0xF0, 0xC0, 0x10));
      bool magenta = false;
      for (int y = place.top; y < place.top + 17; ++y)
        for (int x = place.left; x < place.left + 23; ++x) magenta = magenta || shot.At(x, y) == RGB(0xFF, 0x00, 0xFF);
      EXPECT_FALSE(magenta);
    }
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
}

// Backlit keyboards of the debugging module with hand detection, one at a
// time. Their light stored off with hand detection on: the page opens with
// no radio button checked and its opening writes nothing for them (their
// commands would switch the light or hand detection on, or hand detection
// off, and write a rounded time-out), nor does its Cancel. Stored on when
// typing starts, a time-out of 181 s shows "10 min" and writes 600, one of 0
// "10 sec" and 10.
TEST_F(KeysE2e, TheStoredLightSelectsItsRadioAndStepAndWritesTheStep) {
  struct Case {
    ULONG model;
    const char* radios;
    int position;
    ULONG written;  // 0: no time-out written by the page
  };
  for (const Case& c : {Case{kLightOffModel, "", 3, 0}, Case{kLongTimeOutModel, "typing", 5, 600},
                        Case{kNoTimeOutModel, "typing", 0, 10}}) {
    SCOPED_TRACE(std::to_string(c.model));
    const QD_DUID duid = PlugDebugKeyboard(c.model, "\\BKLT#0x1\\PSDET#0x1",
                                           {QD_SET_DEVICE_FEATURE, QD_SET_BACKLIGHT_TIMEOUT});
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowPage(kIlluminationPage, L"Illumination Settings", &page);
    ASSERT_TRUE(page);
    EXPECT_EQ(CheckedRadios(page), c.radios);
    EXPECT_EQ(SliderPosition(page), c.position);
    // Time-out records: size, 0, the seconds; the keyboard's start wrote the
    // stored one.
    std::vector<ULONG> timeOuts;
    for (const std::vector<ULONG>& r : debug_->Module().ControlRecords(duid, QD_SET_BACKLIGHT_TIMEOUT))
      timeOuts.push_back(r.at(2));
    if (c.written)
      EXPECT_EQ(timeOuts.back(), c.written) << ::testing::PrintToString(timeOuts);
    else
      EXPECT_EQ(std::count(timeOuts.begin(), timeOuts.end(), 60u), 0) << "the rounded time-out written";
    // Feature records: size, feature (3 light, 4 hand detection off), value.
    // The light stored off: the keyboard's start wrote it off and hand
    // detection on, and nothing switches either, Cancel neither.
    auto lightKept = [&] {
      const std::vector<std::vector<ULONG>> features = debug_->Module().ControlRecords(duid, QD_SET_DEVICE_FEATURE);
      EXPECT_NE(std::find(features.begin(), features.end(), std::vector<ULONG>{16, 3, 0, 0}), features.end());
      EXPECT_NE(std::find(features.begin(), features.end(), std::vector<ULONG>{16, 4, 0, 0}), features.end());
      for (const std::vector<ULONG>& r : features) {
        ASSERT_GE(r.size(), 3u);
        EXPECT_FALSE(r[1] == 3 && r[2] == 1) << "the light switched on";
        EXPECT_FALSE(r[1] == 4 && r[2] == 1) << "hand detection switched off";
      }
    };
    if (c.model == kLightOffModel) lightKept();
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    if (c.model == kLightOffModel) lightKept();
    EXPECT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
}

// The probed keyboard of protocol 2.0 alone on the keyboard tab: its hot
// key given a keystroke on the hot-key page, OK; the key's next press at
// the keyboard types the keystroke into notepad.
TEST_F(KeysE2e, AHotKeyGivenAKeystrokeTypesItAtItsNextPress) {
  for (const char* keyboard : {"xppbatt", "hidkeys"}) World().Ask(std::string("unplug ") + keyboard);
  const std::string registered = "DONE Registering button 15728710";
  const size_t before = Occurrences(ReadFileBytes(VelmarisLog()), registered);
  if (World().Ask("plug kbdfn20").ok) {
    ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), registered) > before; }));
  }
  HWND page = nullptr;
  SettingsWindow window = ShowPage(kHotKeyPage, L"Hot Key Settings", &page);
  ASSERT_TRUE(page);
  EXPECT_EQ(ItemText(GetDlgItem(page, kKeyList), 0, 0), L"Hot key 46");
  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'W', L"W"));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));

  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(World().Ask("controls kbdfn20 0x46").ok);
  ASSERT_TRUE(World().Ask("controls kbdfn20").ok);
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "w"; })) << notepad.Text();
  notepad.Close();
}

}  // namespace
