// The game page and the advanced gaming windows end to end: Velmaris.exe
// from a copy of the product folder with the real settings library and the
// real game support library over the real driver, its HID filter module
// and its mouse filter module, ZEPHSIM's gaming mouse (the report-protocol
// module and the HID filter's mouse kind) beside moumouse (the mouse
// filter's, which shows the pointer implementation). The page and the
// windows are used with real input; what reaches the mice is read at
// ZEPHSIM, what is kept in "user.xml" and the game list file. One stage and
// one program start per group.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::ArialStandIn;
using ornuitest::Hex32;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;

constexpr ULONG kGameMouseModel = 0x01000D0A, kGameMouse1800Model = 0x01000D0B, kFilterMouseModel = 0x01000E01;
constexpr int kMouseTab = 1, kGamePage = 16;
constexpr int kDetection = 8002, kKeepAcceleration = 8004, kKeepSpeed = 8005, kKeepRightLeft = 8006,
              kKeepKeypress = 8007, kKeepOther = 8008, kOwn = 8010, kSystem = 8011, kApply = 8022,
              kCoHabitation = 8023, kRestore = 6126;
constexpr unsigned kProcessing = 3105, kInUse = 3117;
// The page's picture button, in page pixels.
constexpr RECT kButton{470, 308, 703, 348}, kLights{477, 316, 508, 333}, kCaption{513, 318, 685, 332};
constexpr COLORREF kBackgroundColour = RGB(0x30, 0x30, 0x48), kButtonColour = RGB(0x50, 0x18, 0x18),
                   kPressedColour = RGB(0x18, 0x50, 0x18);
const COLORREF kLightColours[] = {RGB(0xFF, 0, 0), RGB(0, 0xFF, 0), RGB(0, 0, 0xFF)};

// The pictures of the game page and of both advanced windows, as the
// images folder holds them.
std::vector<std::wstring> GamePictures() {
  std::vector<std::wstring> names = {L"background_ripped.png", L"button_settings.png", L"button_settings_press.png",
                                     L"LEDs1.png", L"LEDs2.png", L"LEDs3.png"};
  return names;
}

// A gaming mouse's description: gaming type, presets and their count, the
// top of the dial, the report rate shown; the suggestions for the game
// settings' defaults (game mode on, the own implementation).
std::string GameMouseDescription(ULONG model, const char* name, int type, const char* presets, const char* presetsY,
                                 int maximum) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Devices>\n  <Device Model=\"" + std::to_string(model) +
         "\" Class=\"1\" DisplayName=\"" + name +
         "\" BaseDeviceName=\"Mouse\" NumberOfButtons=\"2\">\n    <Param ShowGamingUI=\"1\" GameUseAdvanced=\"" +
         std::string(type ? "1" : "0") + "\" GamingType=\"" + std::to_string(type) +
         "\" GameModeResolutionNbPreset=\"5\" GameModeResolutionPresets=\"" + presets +
         "\" GameModeResolutionPresetsY=\"" + presetsY + "\" MaxGameModeResolutionXY=\"" + std::to_string(maximum) +
         "\" GameReportEnabled=\"1\" GameDeviceSuggestGameMode=\"1\" GameDeviceSuggestOS=\"0\"/>\n  </Device>\n</Devices>\n";
}

// moumouse shown on the game page without advanced gaming.
std::string FilterMouseDescription() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Devices>\n  <Device Model=\"" +
         std::to_string(kFilterMouseModel) +
         "\" Class=\"1\" DisplayName=\"Simulated Scroll Panel Mouse\" BaseDeviceName=\"Mouse\" NumberOfButtons=\"2\">\n"
         "    <Param ShowGamingUI=\"1\" GamingType=\"0\"/>\n  </Device>\n</Devices>\n";
}

// One stage and one start of the program for a group: the settings
// library, the HID filter's and the mouse filter's modules, the mice
// plugged, an empty "user.xml".
class GameStage {
 public:
  bool Start(const std::vector<std::pair<ULONG, std::string>>& descriptions, const std::vector<std::string>& sims) {
    KeepStandardStreamsToThisProcess();
    bool ok = font_.ok && stage_.ok() && stage_.PutRealSettingsLibrary() && stage_.PutImages(GamePictures()) &&
              stage_.PutHidModule() && stage_.PutMouseFilterModule() &&
              stage_.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    for (const auto& [model, xml] : descriptions) ok = ok && stage_.PutDescription(L"PointingDevice", model, xml);
    for (const std::string& sim : sims)
      ok = ok && stage_.World().Load(sim + ".sim") && stage_.World().Ask("plug " + sim).ok;
    DeleteFileW(VelmarisLog().c_str());
    ok = ok && run_.Start(L"/log") && run_.WaitForWindow();
    // The mice have no buttons to register: their arrivals are the sign.
    for (const auto& [model, xml] : descriptions)
      ok = ok && WaitFor([&, model = model] {
             return ReadFileBytes(VelmarisLog()).find("Model=" + std::to_string(model)) != std::string::npos;
           });
    return ok;
  }

  Stage& stage() { return stage_; }
  DWORD Pid() const { return run_.Pid(); }
  SettingsWindow Show() { return ornuitest::ShowThrough(stage_, run_.Pid()); }
  void CloseLeftWindow() {
    SettingsWindow window(run_.Pid());
    if (window.FrameCount() && window.WaitOpen()) {
      window.ClickControl(ornuitest::kCancel);
      window.WaitGone();
    }
  }

  // The mouse filter's settings requests of a parameter since the last
  // mark.
  std::vector<std::string> FilterSets(unsigned parameter) {
    return ornuitest::MouseFilterSets(stage_.World(), "moumouse", parameter, filterMark_);
  }
  std::string LastFilterSet(unsigned parameter) {
    const std::vector<std::string> sets = FilterSets(parameter);
    return sets.empty() ? std::string() : sets.back();
  }
  void MarkFilter() { filterMark_ = ornuitest::FilterLogSize(stage_.World(), "moumouse"); }
  std::string FilterLog() { return ::testing::PrintToString(stage_.World().Ask("ioctls moumouse").lines); }

  // A device parameter of a model or an option as "user.xml" holds it,
  // empty without.
  std::string UserParam(const std::string& name, ULONG model = kGameMouseModel) const {
    const std::string user = ReadFileBytes(stage_.UserFile());
    const size_t device = user.find("Model=\"" + std::to_string(model) + "\"");
    if (device == std::string::npos) return "";
    const size_t at = user.find(" " + name + "=\"", device);
    if (at == std::string::npos || at > user.find("</Device>", device)) return "";
    const size_t from = at + name.size() + 3;
    return user.substr(from, user.find('"', from) - from);
  }
  std::string UserOption(const std::string& name) const {
    const std::string user = ReadFileBytes(stage_.UserFile());
    const std::string open = "Name=\"" + name + "\">";
    const size_t at = user.find(open);
    if (at == std::string::npos) return "";
    const size_t from = at + open.size();
    return user.substr(from, user.find('<', from) - from);
  }
  std::string User() const { return ReadFileBytes(stage_.UserFile()); }

 private:
  ArialStandIn font_;
  Stage stage_;
  velmaris::Run run_{stage_};
  size_t filterMark_ = 0;
};

// The page's state as the page's controls show it.
bool Checked(const SettingsWindow& window, int id) {
  return SendMessageW(PageItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
bool Enabled(const SettingsWindow& window, int id) { return IsWindowEnabled(PageItem(window, id)) != FALSE; }

// A click on one of the page's boxes, then its check as asked.
::testing::AssertionResult ClickBox(const SettingsWindow& window, int id, bool checked) {
  if (auto clicked = SettingsWindow::ClickWindow(PageItem(window, id)); !clicked) return clicked;
  if (!WaitFor([&] { return Checked(window, id) == checked; }))
    return ::testing::AssertionFailure() << id << " stays " << !checked;
  return ::testing::AssertionSuccess();
}

// The cursor the screen shows. The settings process has its own copies
// of the system's cursors, which this process cannot read: a cursor is told
// from another by its handle.
HCURSOR ShownCursor() {
  CURSORINFO info{sizeof info};
  return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

// A point of the page in screen coordinates.
POINT OnPage(const SettingsWindow& window, POINT at) {
  ClientToScreen(window.ShownPage(), &at);
  return at;
}

// The page's pixels at a point, as the screen shows them.
COLORREF PagePixel(const SettingsWindow& window, POINT at) {
  HDC screen = GetDC(nullptr);
  const POINT where = OnPage(window, at);
  const COLORREF colour = GetPixel(screen, where.x, where.y) & 0xFFFFFF;
  ReleaseDC(nullptr, screen);
  return colour;
}

// The mouse of that name chosen in the selection bar's device menu: a
// click opens it, arrows and Enter choose (the first Down highlights the
// first item).
::testing::AssertionResult ChooseMouse(SettingsWindow& window, const wchar_t* name) {
  HWND combo = nullptr;
  if (!WaitFor([&] { return (combo = window.BarControl(6108)) != nullptr && SendMessageW(combo, CB_GETCOUNT, 0, 0) == 2; }))
    return ::testing::AssertionFailure() << "the bar lists no two mice";
  const LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
  if (index < 0) return ::testing::AssertionFailure() << "no mouse " << Narrow(name);
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == index) return ::testing::AssertionSuccess();
  if (!window.Activate()) return ::testing::AssertionFailure() << "the window is not in front";
  if (auto clicked = SettingsWindow::ClickWindow(window.BarControl(8060)); !clicked) return clicked;
  if (!WaitFor([&] { return FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)); }))
    return ::testing::AssertionFailure() << "no menu";
  for (LRESULT i = 0; i <= index; ++i) PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  if (!WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; }))
    return ::testing::AssertionFailure() << "the menu chose " << SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return ::testing::AssertionSuccess();
}

class GamePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new GameStage();
    ok_ = stage_->Start({{kGameMouseModel, GameMouseDescription(kGameMouseModel, "Simulated Game Mouse", 1,
                                                                 "1600,-1,800,-1,400", "", 2000)},
                         {kFilterMouseModel, FilterMouseDescription()}},
                        {"gamemouse", "moumouse"});
  }
  static void TearDownTestSuite() { delete stage_; }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { stage_->CloseLeftWindow(); }

  // The window opened on the game page of a mouse (the gaming mouse unless
  // another is named), chosen in the bar's menu.
  static ::testing::AssertionResult Open(SettingsWindow& window, const wchar_t* mouse = L"Simulated Game Mouse") {
    if (auto opened = ornuitest::OpenPage(window, kMouseTab, kGamePage); !opened) return opened;
    if (auto chosen = ChooseMouse(window, mouse); !chosen) return chosen;
    if (!WaitFor([&] { return PageItem(window, kDetection) != nullptr; }))
      return ::testing::AssertionFailure() << "no game page";
    return ::testing::AssertionSuccess();
  }

  static GameStage* stage_;
  static bool ok_;
};

GameStage* GamePage::stage_ = nullptr;
bool GamePage::ok_ = false;

// "OS implementation" takes co-habitation away, keeps acceleration and
// speed and sends driver value 0 (the filter's processing mode 3, no in-use
// event); the own implementation sends 1 (0x30000) or, with co-habitation,
// 2 (the in-use event handed over). OK keeps the options in "user.xml".
TEST_F(GamePage, TheImplementationReachesTheMouseFilter) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  EXPECT_TRUE(window.WaitPageTitle(L"Game Settings")) << Narrow(window.PageTitle());
  ASSERT_TRUE(Checked(window, kOwn));

  stage_->MarkFilter();
  ASSERT_TRUE(ClickBox(window, kSystem, true));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kProcessing) == Hex32(3); })) << stage_->FilterLog();
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kInUse) == Hex32(0) + Hex32(0); })) << stage_->FilterLog();
  EXPECT_FALSE(Checked(window, kOwn));
  EXPECT_FALSE(Enabled(window, kCoHabitation));
  EXPECT_TRUE(Checked(window, kKeepAcceleration));
  EXPECT_TRUE(Checked(window, kKeepSpeed));

  stage_->MarkFilter();
  ASSERT_TRUE(ClickBox(window, kOwn, true));
  EXPECT_TRUE(Enabled(window, kCoHabitation));
  ASSERT_TRUE(Checked(window, kCoHabitation));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kProcessing) == Hex32(0x30000); })) << stage_->FilterLog();
  EXPECT_TRUE(WaitFor([&] {
    const std::string handle = stage_->LastFilterSet(kInUse);
    return handle.size() == 16 && handle != std::string(16, '0');
  })) << stage_->FilterLog();

  stage_->MarkFilter();
  ASSERT_TRUE(ClickBox(window, kCoHabitation, false));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kInUse) == Hex32(0) + Hex32(0); })) << stage_->FilterLog();
  EXPECT_EQ(stage_->LastFilterSet(kProcessing), Hex32(0x30000)) << stage_->FilterLog();

  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return stage_->UserOption("CursorCoHabitation") == "0"; })) << stage_->User();
  EXPECT_EQ(stage_->UserOption("GameModeSpeedUseVelmaris"), "1") << stage_->User();
}

// Detection off disables the keep boxes and "apply to this device";
// detection on without "apply" disables the keep boxes only. Each box is
// the device's at once, and OK keeps them in "user.xml".
TEST_F(GamePage, TheBoxesFollowDetectionAndApplyAndAreKept) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  const int keeps[] = {kKeepAcceleration, kKeepSpeed, kKeepRightLeft, kKeepKeypress, kKeepOther};
  if (Checked(window, kDetection)) {
    ASSERT_TRUE(ClickBox(window, kDetection, false));
  }
  for (int id : keeps) EXPECT_FALSE(Enabled(window, id)) << id;
  EXPECT_FALSE(Enabled(window, kApply));

  ASSERT_TRUE(ClickBox(window, kDetection, true));
  EXPECT_TRUE(Enabled(window, kApply));
  if (Checked(window, kApply)) {
    ASSERT_TRUE(ClickBox(window, kApply, false));
  }
  for (int id : keeps) EXPECT_FALSE(Enabled(window, id)) << id;

  ASSERT_TRUE(ClickBox(window, kApply, true));
  for (int id : keeps) EXPECT_TRUE(Enabled(window, id)) << id;
  ASSERT_TRUE(ClickBox(window, kKeepRightLeft, !Checked(window, kKeepRightLeft)));
  const bool rightLeft = Checked(window, kKeepRightLeft);
  ASSERT_TRUE(ClickBox(window, kKeepOther, !Checked(window, kKeepOther)));
  const bool other = Checked(window, kKeepOther);

  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return stage_->UserParam("GameParticipate") == "1"; })) << stage_->User();
  EXPECT_EQ(stage_->UserParam("GameModeKeepRightLeft"), rightLeft ? "1" : "0") << stage_->User();
  EXPECT_EQ(stage_->UserParam("GameModeKeepOther"), other ? "1" : "0") << stage_->User();
  EXPECT_EQ(stage_->UserOption("GameModeEnabledSetting"), "1") << stage_->User();

  // Shown again, the page reads what was kept.
  SettingsWindow again = stage_->Show();
  ASSERT_TRUE(Open(again));
  EXPECT_TRUE(Checked(again, kDetection));
  EXPECT_TRUE(Checked(again, kApply));
  EXPECT_EQ(Checked(again, kKeepRightLeft), rightLeft);
  EXPECT_EQ(Checked(again, kKeepOther), other);
}

// Restore Defaults takes the device's suggestions: game mode on, this
// device taking part, the own implementation.
TEST_F(GamePage, RestoreDefaultsTakesTheDeviceSuggestions) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  if (Checked(window, kDetection)) {
    ASSERT_TRUE(ClickBox(window, kDetection, false));
  }
  ASSERT_TRUE(ClickBox(window, kSystem, true));
  stage_->MarkFilter();
  ASSERT_TRUE(SettingsWindow::ClickWindow(PageItem(window, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return Checked(window, kDetection) && Checked(window, kApply) && Checked(window, kOwn); }));
  EXPECT_FALSE(Checked(window, kSystem));
  EXPECT_TRUE(Checked(window, kKeepAcceleration));
  EXPECT_FALSE(Checked(window, kKeepOther));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kProcessing) == Hex32(0x30000); })) << stage_->FilterLog();
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The picture button of a gaming mouse: drawn with its lights turning
// (first, second, third, second) while the page is shown; pressed it shows
// its pressed picture, and a release outside it opens nothing and draws it
// unpressed again; the pointer is a hand over it.
TEST_F(GamePage, ThePictureButtonLightsPressAndRelease) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  const POINT middle{(kButton.left + kButton.right) / 2, kButton.bottom - 6};
  const POINT lights{(kLights.left + kLights.right) / 2, (kLights.top + kLights.bottom) / 2};
  EXPECT_TRUE(WaitFor([&] { return PagePixel(window, middle) == kButtonColour; })) << PagePixel(window, middle);
  EXPECT_EQ(PagePixel(window, {kButton.left - 20, kButton.top + 4}), kBackgroundColour);
  // The lights in turn.
  std::vector<COLORREF> seen;
  ASSERT_TRUE(WaitFor([&] {
    const COLORREF now = PagePixel(window, lights);
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    for (size_t i = 0; i + 4 <= seen.size(); ++i) {
      const std::vector<COLORREF> four(seen.begin() + i, seen.begin() + i + 4);
      for (int first = 0; first < 4; ++first) {
        const int order[] = {0, 1, 2, 1};
        bool match = true;
        for (int k = 0; k < 4; ++k) match = match && four[k] == kLightColours[order[(first + k) % 4]];
        if (match) return true;
      }
    }
    return false;
  })) << ::testing::PrintToString(seen);
  // The caption in its orange on the button, centred in its place.
  const WindowPixels shot = SettingsWindow::CaptureWindow(window.ShownPage(), L"game_page");
  int orange = 0, outside = 0;
  for (int y = kButton.top; y < kButton.bottom; ++y)
    for (int x = kButton.left; x < kButton.right; ++x) {
      const COLORREF c = shot.At(x, y);
      const bool warm = GetRValue(c) > 150 && GetGValue(c) > 60 && GetGValue(c) < 170 && GetBValue(c) < 60;
      if (warm) (PtInRect(&kCaption, {x, y}) ? orange : outside)++;
    }
  EXPECT_GT(orange, 20);
  EXPECT_EQ(outside, 0);

  // Pressed over the button: the hand and the pressed picture; released
  // beside it: nothing opens, the button is drawn unpressed.
  ASSERT_TRUE(window.Activate());
  const POINT plain{kButton.left - 40, kButton.top - 30};
  MoveCursor(OnPage(window, plain));
  HCURSOR arrow = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (arrow = ShownCursor()) != nullptr; }));
  MoveCursor(OnPage(window, middle));
  EXPECT_TRUE(WaitFor([&] { return ShownCursor() != arrow && ShownCursor() != nullptr; })) << arrow;
  MouseButtons(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(WaitFor([&] { return PagePixel(window, middle) == kPressedColour; })) << PagePixel(window, middle);
  MoveCursor(OnPage(window, plain));
  MouseButtons(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(WaitFor([&] { return PagePixel(window, middle) == kButtonColour; })) << PagePixel(window, middle);
  EXPECT_EQ(window.FrameCount(), 1u);
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A mouse without advanced gaming gets no picture button: nothing drawn
// there, the pointer unchanged over its place, a click there opens nothing.
TEST_F(GamePage, AMouseWithoutAdvancedGamingHasNoButton) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window, L"Simulated Scroll Panel Mouse"));
  const POINT middle{(kButton.left + kButton.right) / 2, kButton.bottom - 6};
  const POINT plain{kButton.left - 40, kButton.top - 30};
  ASSERT_TRUE(window.Activate());
  MoveCursor(OnPage(window, plain));
  HCURSOR arrow = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (arrow = ShownCursor()) != nullptr; }));
  const COLORREF page = PagePixel(window, plain);
  EXPECT_EQ(PagePixel(window, middle), page);
  EXPECT_EQ(PagePixel(window, {kButton.left - 20, kButton.top + 4}), page);
  MoveCursor(OnPage(window, middle));
  EXPECT_TRUE(WaitFor([&] {
    POINT at{};
    GetCursorPos(&at);
    const POINT want = OnPage(window, middle);
    return at.x == want.x && at.y == want.y;
  }));
  EXPECT_EQ(ShownCursor(), arrow);
  Click(OnPage(window, middle));
  EXPECT_EQ(PagePixel(window, middle), page);
  EXPECT_EQ(window.FrameCount(), 1u);
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
