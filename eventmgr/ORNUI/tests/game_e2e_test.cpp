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

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "GuiApp.h"
#include "PageDriving.h"
#include "QdFunctions.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "VelmarisStage.h"
#include "WindowPixels.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::Hex32;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;

constexpr ULONG kGameMouseModel = 0x01000D0A, kGameMouse1800Model = 0x01000D0B, kFilterMouseModel = 0x01000E01;
constexpr int kMouseTab = 1, kGamePage = 16;
constexpr wchar_t kMouse1800[] = L"Simulated Game Mouse 1800";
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
                                     L"LEDs1.png", L"LEDs2.png", L"LEDs3.png", L"checked.png", L"Unchecked.png",
                                     L"button_medium.png", L"button_medium_press.png", L"button_xlarge.png",
                                     L"button_xlarge_press.png", L"background.png", L"Label_dial.png",
                                     L"Controlset_dial.png", L"Label_field.png", L"Controlset_field.png",
                                     L"thumb_dial.png", L"glass_hilite_dial.png", L"glass_hilite_presets.png",
                                     L"selection_outline.png"};
  wchar_t name[64];
  for (int n = 1; n <= 15; ++n) {
    swprintf(name, 64, L"frame%02d.png", n);
    names.push_back(name);
    swprintf(name, 64, L"frame%02d_jpn.png", n);
    names.push_back(name);
  }
  for (int n = 1; n <= 25; ++n) {
    swprintf(name, 64, L"seg%d.png", n);
    names.push_back(name);
    swprintf(name, 64, L"seg%d_act.png", n);
    names.push_back(name);
  }
  for (int d = 0; d < 10; ++d) {
    swprintf(name, 64, L"digit_dial_%d.png", d);
    names.push_back(name);
    swprintf(name, 64, L"digit_preset_%d.png", d);
    names.push_back(name);
  }
  for (int r = 1; r <= 5; ++r) {
    swprintf(name, 64, L"preset%d_on.png", r);
    names.push_back(name);
    swprintf(name, 64, L"AdvancedXY\\preset%d_on.png", r);
    names.push_back(name);
  }
  for (int number = 400; number <= 2000; number += 50)
    for (const wchar_t* kind : {L"active\\x", L"normal\\x", L"active\\y", L"normal\\y"}) {
      swprintf(name, 64, L"AdvancedXY\\dial_frames\\%ls%d.png", kind, number);
      names.push_back(name);
    }
  for (int d = 0; d < 10; ++d) {
    swprintf(name, 64, L"AdvancedXY\\digit_dial_%d.png", d);
    names.push_back(name);
    swprintf(name, 64, L"AdvancedXY\\digit_preset_%d.png", d);
    names.push_back(name);
  }
  for (const wchar_t* file : {L"background.png", L"backgroundNoReport.png", L"presetx_on.png", L"presety_on.png",
                              L"glass_hilite_dial.png", L"glass_hilite_presets.png", L"selection_outline.png",
                              L"radio_hilite.png", L"radio_1000.png", L"pointer.png"})
    names.push_back(std::wstring(L"AdvancedXY\\") + file);
  return names;
}

// A gaming mouse's description: gaming type, presets and their count, the
// top of the dial, the report rate shown; the suggestions for the game
// settings' defaults (game mode on, the own implementation).
std::string GameMouseDescription(ULONG model, const char* name, int type, const char* presets, const char* presetsY,
                                 int maximum, bool rateShown = true) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Devices>\n  <Device Model=\"" + std::to_string(model) +
         "\" Class=\"1\" DisplayName=\"" + name +
         "\" BaseDeviceName=\"Mouse\" NumberOfButtons=\"2\">\n    <Param ShowGamingUI=\"1\" GameUseAdvanced=\"" +
         std::string(type ? "1" : "0") + "\" GamingType=\"" + std::to_string(type) +
         "\" GameModeResolutionNbPreset=\"5\" GameModeResolutionPresets=\"" + presets +
         "\" GameModeResolutionPresetsY=\"" + presetsY + "\" MaxGameModeResolutionXY=\"" + std::to_string(maximum) +
         "\" GameReportEnabled=\"" + (rateShown ? "1" : "0") + "\" GameDeviceSuggestGameMode=\"1\" GameDeviceSuggestOS=\"0\"/>\n  </Device>\n</Devices>\n";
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
    bool ok = stage_.ok() && stage_.PutRealSettingsLibrary() && stage_.PutImages(GamePictures()) &&
              stage_.PutHidModule() && stage_.PutMouseFilterModule() &&
              stage_.PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    for (const auto& [model, xml] : descriptions) ok = ok && stage_.PutDescription(L"PointingDevice", model, xml);
    // The built-in games beside the program (its current folder) and one of
    // the user's.
    ok = ok && WriteFileBytes(stage_.ProgramDir() + L"game.xml",
                              gametest::ListXml({{"Built One", {"BUILTONE.EXE"}}, {"Built Two", {"BUILTTWO.EXE"}}})) &&
         WriteFileBytes(velmaris::AppDataFile(L"gamelist.xml"), gametest::ListXml({{"My Game", {"MYGAME.EXE"}}}));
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
  void CloseLeftWindow() { ornuitest::CloseLeftWindow(run_.Pid()); }

  // The mouse filter's settings requests of a parameter since the last
  // mark.
  std::vector<std::string> FilterSets(unsigned parameter) {
    return ornuitest::FilterSets(stage_.World(), "moumouse", "mou", parameter, filterMark_);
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

// Moves the pointer to a point of the page and waits until it is there and
// the page has taken in the move: a cursor read then is that place's (the
// first one shown after a move can still be the previous place's).
bool PointerOnPage(const SettingsWindow& window, POINT at) {
  const POINT want = OnPage(window, at);
  MoveCursor(want);
  if (!WaitFor([&] {
        POINT now{};
        GetCursorPos(&now);
        return now.x == want.x && now.y == want.y;
      }))
    return false;
  SettleInput(window.ShownPage());
  return true;
}

// The page's pixels at a point, as the screen shows them.
COLORREF PagePixel(const SettingsWindow& window, POINT at) {
  HDC screen = GetDC(nullptr);
  const POINT where = OnPage(window, at);
  const COLORREF colour = GetPixel(screen, where.x, where.y) & 0xFFFFFF;
  ReleaseDC(nullptr, screen);
  return colour;
}

// The advanced window of the program: its visible pop-up dialog.
HWND AdvancedWindow(DWORD pid) {
  for (HWND window : TopLevelWindows(pid, true))
    if (SettingsWindow::ClassOf(window) == L"#32770" && (GetWindowLongW(window, GWL_STYLE) & WS_POPUP)) return window;
  return nullptr;
}

// A group's stage and program, one for all its cases (Group::Mice names
// its mice with their descriptions); a window a failed case left open is
// closed.
template <class Group>
class GameGroup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new GameStage();
    ok_ = stage_->Start(Group::Descriptions(), Group::Sims());
  }
  static void TearDownTestSuite() {
    delete stage_;
    stage_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override {
    if (HWND dialog = AdvancedWindow(stage_->Pid())) PostMessageW(dialog, WM_APP + 5000, 0, 0);
    WaitFor([&] { return AdvancedWindow(stage_->Pid()) == nullptr; });
    stage_->CloseLeftWindow();
  }

  // The game page of a mouse shown (the page opened unless it is), and its
  // advanced window opened by a click on the page's picture button.
  static ::testing::AssertionResult OpenAdvanced(SettingsWindow& window, const wchar_t* mouse, HWND& dialog) {
    if (!PageItem(window, kDetection)) {
      if (auto opened = ornuitest::OpenPage(window, kMouseTab, kGamePage); !opened) return opened;
    }
    if (auto chosen = ornuitest::ChooseDevice(window, mouse); !chosen) return chosen;
    ClickHow how;
    how.at = POINT{(kButton.left + kButton.right) / 2, kButton.bottom - 6};
    if (!WaitFor([&] { return PagePixel(window, *how.at) == kButtonColour; }))
      return ::testing::AssertionFailure() << "no picture button";
    if (auto clicked = ClickControl(window.ShownPage(), how); !clicked) return clicked;
    if (!WaitFor([&] { return (dialog = AdvancedWindow(stage_->Pid())) != nullptr; }))
      return ::testing::AssertionFailure() << "no advanced window";
    if (!WaitFor([&] { return GetForegroundWindow() == dialog; }))
      return ::testing::AssertionFailure() << "the window is not in front";
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult ClickAt(HWND dialog, POINT at) {
    ClickHow how;
    how.at = at;
    return ClickControl(dialog, how);
  }
  static POINT Screen(HWND dialog, POINT at) {
    ClientToScreen(dialog, &at);
    return at;
  }
  // The window's OK or Cancel (1, 2), then the settings window shown
  // again; Restore Defaults (6126) only clicked.
  static ::testing::AssertionResult Press(HWND dialog, int id, SettingsWindow& window) {
    if (auto clicked = ClickDlgItem(dialog, id); !clicked) return clicked;
    if (id == kRestore) return ::testing::AssertionSuccess();
    if (!WaitFor([&] { return !IsWindow(dialog); })) return ::testing::AssertionFailure() << "the window stays";
    if (!WaitFor([&] { return IsWindowVisible(window.Frame()) != FALSE; }))
      return ::testing::AssertionFailure() << "the settings window stays hidden";
    return ::testing::AssertionSuccess();
  }

  static inline GameStage* stage_ = nullptr;
  static inline bool ok_ = false;
};

class GamePage : public GameGroup<GamePage> {
 public:
  static std::vector<std::pair<ULONG, std::string>> Descriptions() {
    return {{kGameMouseModel, GameMouseDescription(kGameMouseModel, "Simulated Game Mouse", 1, "1600,-1,800,-1,400", "", 2000)},
            {kFilterMouseModel, FilterMouseDescription()}};
  }
  static std::vector<std::string> Sims() { return {"gamemouse", "moumouse"}; }

 protected:
  // The window opened on the game page of a mouse (the gaming mouse unless
  // another is named), chosen in the bar's menu.
  static ::testing::AssertionResult Open(SettingsWindow& window, const wchar_t* mouse = L"Simulated Game Mouse") {
    if (auto opened = ornuitest::OpenPage(window, kMouseTab, kGamePage); !opened) return opened;
    if (auto chosen = ornuitest::ChooseDevice(window, mouse); !chosen) return chosen;
    if (!WaitFor([&] { return PageItem(window, kDetection) != nullptr; }))
      return ::testing::AssertionFailure() << "no game page";
    return ::testing::AssertionSuccess();
  }
};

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
  ASSERT_TRUE(PointerOnPage(window, plain));
  const HCURSOR arrow = ShownCursor();
  ASSERT_NE(arrow, nullptr);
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

// Cancel keeps nothing: the implementation goes back to the mouse filter
// and "user.xml" keeps what it held.
TEST_F(GamePage, CancelKeepsNothing) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window));
  ASSERT_TRUE(Checked(window, kOwn));
  const std::string user = stage_->User();
  ASSERT_TRUE(ClickBox(window, kSystem, true));
  ASSERT_TRUE(ClickBox(window, kKeepOther, !Checked(window, kKeepOther)));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kProcessing) == Hex32(3); })) << stage_->FilterLog();
  stage_->MarkFilter();
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(WaitFor([&] { return stage_->LastFilterSet(kProcessing) == Hex32(0x30000); })) << stage_->FilterLog();
  EXPECT_EQ(stage_->User(), user);
  SettingsWindow again = stage_->Show();
  ASSERT_TRUE(Open(again));
  EXPECT_TRUE(Checked(again, kOwn));
}

// A mouse without advanced gaming gets no picture button: nothing drawn
// there, the pointer unchanged over its place, a click there opens nothing.
TEST_F(GamePage, AMouseWithoutAdvancedGamingHasNoButton) {
  SettingsWindow window = stage_->Show();
  ASSERT_TRUE(Open(window, L"Simulated Scroll Panel Mouse"));
  const POINT middle{(kButton.left + kButton.right) / 2, kButton.bottom - 6};
  const POINT plain{kButton.left - 40, kButton.top - 30};
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(PointerOnPage(window, plain));
  const HCURSOR arrow = ShownCursor();
  ASSERT_NE(arrow, nullptr);
  const COLORREF page = PagePixel(window, plain);
  EXPECT_EQ(PagePixel(window, middle), page);
  EXPECT_EQ(PagePixel(window, {kButton.left - 20, kButton.top + 4}), page);
  EXPECT_TRUE(PointerOnPage(window, middle));
  EXPECT_EQ(ShownCursor(), arrow);
  Click(OnPage(window, middle));
  EXPECT_EQ(PagePixel(window, middle), page);
  EXPECT_EQ(window.FrameCount(), 1u);
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// --- the one-resolution window (dialog 6223) ----------------------------------------

constexpr int kDialogOk = 1, kDialogCancel = 2, kDialogRestore = 6126;
// The advanced windows' coloured labels.
constexpr COLORREF kLabelColour = RGB(0xCC, 0xFE, 0xCB);
constexpr COLORREF kThumbColour = RGB(0xFF, 0xFF, 0x00), kOutlineColour = RGB(0xFF, 0x80, 0x00),
                   kCheckedColour = RGB(0x00, 0xE0, 0xE0), kUncheckedColour = RGB(0xE0, 0x00, 0xE0);
COLORREF MarkColour(int row) { return RGB(0xA0, 0xA0, (row + 1) * 40); }

// What the one-resolution window shows, read from its pixels: each row's
// value (-1 off), the selected row, the dial's value and highlighted
// segment (-1 none), the other segments, the thumb's position, the box.
struct DialView {
  int rows[5] = {-1, -1, -1, -1, -1};
  int selected = -1, value = -1, active = -1, thumb = -99;
  std::vector<int> segments;
  bool notification = false;
  std::string Text() const {
    std::string text = "rows";
    for (int row : rows) text += " " + std::to_string(row);
    text += " selected " + std::to_string(selected) + " value " + std::to_string(value) + " active " +
            std::to_string(active) + " thumb " + std::to_string(thumb) + " segments";
    for (int segment : segments) text += " " + std::to_string(segment);
    return text + (notification ? " notified" : "");
  }
};

// Four digit places of a family (red and blue fixed, green the digit
// times 20), the first one blank for a leading zero; -2 for a place that
// shows no digit where one belongs.
int ReadDigits(const WindowPixels& pixels, int x, int y, int pitch, BYTE red, BYTE blue) {
  int value = 0;
  for (int k = 0; k < 4; ++k) {
    const COLORREF c = pixels.At(x + pitch * k, y);
    const bool digit = GetRValue(c) == red && GetBValue(c) == blue && GetGValue(c) % 20 == 0 && GetGValue(c) <= 180;
    if (!digit && k == 0) continue;
    if (!digit) return -2;
    value = value * 10 + GetGValue(c) / 20;
  }
  return value;
}

DialView ReadDial(HWND dialog, const wchar_t* shot = nullptr) {
  const WindowPixels pixels = SettingsWindow::CaptureWindow(dialog, shot ? shot : L"advanced_game");
  DialView view;
  for (int r = 0; r < 5; ++r) {
    if (pixels.At(60, 195 + 31 * r) == MarkColour(r)) view.rows[r] = ReadDigits(pixels, 92, 193 + 31 * r, 8, 0x10, 0xF0);
    if (pixels.At(38, 181 + 31 * r) == kOutlineColour) view.selected = r;
  }
  const COLORREF first = pixels.At(274 + 23, 256);
  if (GetRValue(first) == 0xF0 && GetBValue(first) == 0x10) view.value = ReadDigits(pixels, 274, 256, 23, 0xF0, 0x10);
  for (int step = 0; step <= 24; ++step) {
    const COLORREF c = pixels.At(239, 193 + 5 * (24 - step));
    if (GetBValue(c) != 0x70 || GetRValue(c) != (25 - step) * 8) continue;
    if (GetGValue(c) == 0x90) view.active = step;
    if (GetGValue(c) == 0x30) view.segments.push_back(step);
  }
  for (int y = 150; y < 340; ++y)
    if (pixels.At(170, y) == kThumbColour) {
      view.thumb = (y - 191) / 5;
      break;
    }
  view.notification = pixels.At(53, 376) == kCheckedColour;
  return view;
}

class AdvancedGame : public GameGroup<AdvancedGame> {
 public:
  static std::vector<std::pair<ULONG, std::string>> Descriptions() {
    return {{kGameMouse1800Model,
             GameMouseDescription(kGameMouse1800Model, "Simulated Game Mouse 1800", 1, "1650,2000,350,380,-1", "", 1800)},
            {kFilterMouseModel, FilterMouseDescription()}};
  }
  static std::vector<std::string> Sims() { return {"gamemouse18", "moumouse"}; }

 protected:
  static std::string Presets() { return stage_->UserParam("GameModeResolutionPresets", kGameMouse1800Model); }
};

// The window opens over the settings window's top-left corner at the size
// of its background, with a task-bar button of its own, and hides the
// settings window; the presets as read (1650 on this 1800-dpi mouse is
// off, 2000 off, 350 off, 380 is 400); Cancel shows the settings window
// again and keeps nothing.
TEST_F(AdvancedGame, OpensOverTheSettingsWindowWithThePresetsAsRead) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  EXPECT_FALSE(IsWindowVisible(window.Frame()));
  RECT frame{}, place{};
  GetWindowRect(window.Frame(), &frame);
  GetWindowRect(dialog, &place);
  EXPECT_EQ(place.left, frame.left);
  EXPECT_EQ(place.top, frame.top);
  EXPECT_EQ(place.right - place.left, 760);
  EXPECT_EQ(place.bottom - place.top, 480);
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(WindowText(dialog), L"Velmaris Settings");

  DialView view;
  EXPECT_TRUE(WaitFor([&] {
    view = ReadDial(dialog, L"advanced_game_read");
    return view.rows[3] == 400;
  })) << view.Text();
  EXPECT_EQ(view.rows[0], -1) << view.Text();
  EXPECT_EQ(view.rows[1], -1) << view.Text();
  EXPECT_EQ(view.rows[2], -1) << view.Text();
  EXPECT_EQ(view.rows[4], -1) << view.Text();
  EXPECT_EQ(view.selected, 0) << view.Text();
  EXPECT_EQ(view.value, -1) << view.Text();
  EXPECT_EQ(view.thumb, 24) << view.Text();

  // The coloured labels over the window's picture: the title centred (both
  // style bits 0x0100 and 0x0200), the notification's label left-aligned.
  const WindowPixels shot = SettingsWindow::CaptureWindow(dialog, L"advanced_game_labels");
  for (const auto& [id, centred] : {std::pair{8026, true}, std::pair{8029, false}}) {
    RECT label{};
    GetWindowRect(GetDlgItem(dialog, id), &label);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&label), 2);
    int left = label.right, right = label.left - 1;
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x)
        if (shot.At(x, y) == kLabelColour) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << id << ": drawn in the label colour";
    // The extent of the pixels in the full colour: smoothed glyph edges
    // blend into the picture, more on one side than the other.
    if (centred)
      EXPECT_LE(std::abs((left + right) - (label.left + label.right - 1)), 24) << id << ": " << left << ".." << right;
    else
      EXPECT_LE(left - label.left, 4) << id << ": " << left;
  }

  // The window sends what it sends before it goes: nothing.
  const size_t before = ornuitest::FilterLogSize(stage_->stage().World(), "gamemouse18");
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  EXPECT_TRUE(ornuitest::FilterSets(stage_->stage().World(), "gamemouse18", "hid-mouse", 2200, before).empty());
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_EQ(Presets(), "1650,2000,350,380,-1") << stage_->User();
}

// With the presets (24, off, 8, off, 0): row 2 dragged to the top stops
// below row 0; the wheel moves it a step; its value shows as digits, 1800
// for the top step of this mouse, "800" with its first place blank. Row 1
// switched on takes 23 and row 3 7; OK sends the presets to the mouse
// mapped, last to first, and the settings window's OK keeps them.
TEST_F(AdvancedGame, TheDialAndTheSwitchesSetThePresets) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  ASSERT_TRUE(Press(dialog, kDialogRestore, window));
  DialView view;
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[2] == 800; })) << view.Text();
  EXPECT_EQ(view.rows[0], 1800) << view.Text();
  EXPECT_EQ(view.rows[4], 400) << view.Text();
  EXPECT_EQ(view.value, 1800) << view.Text();

  // Row 2 chosen (outside its switch): its value on the dial.
  ASSERT_TRUE(ClickAt(dialog, {110, 194 + 62}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).selected == 2; })) << view.Text();
  EXPECT_EQ(view.value, 800) << view.Text();
  EXPECT_EQ(view.active, 8) << view.Text();
  EXPECT_EQ(view.thumb, 16) << view.Text();
  EXPECT_EQ(view.segments, (std::vector<int>{0, 24})) << view.Text();

  // Dragged to the top: 23 (1550, shown as 1700 on this mouse).
  ASSERT_TRUE(DragControl(dialog, {170, 191 + 5 * 16 + 2}, {170, 120}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).active == 23; })) << view.Text();
  EXPECT_EQ(view.value, 1700) << view.Text();
  EXPECT_EQ(view.rows[2], 1700) << view.Text();
  EXPECT_EQ(view.thumb, 1) << view.Text();
  // One notch down of the wheel: a step lower.
  MoveCursor(Screen(dialog, {110, 300}));
  Wheel(-WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).active == 22; })) << view.Text();
  EXPECT_EQ(view.value, 1600) << view.Text();

  // Restore Defaults again, then rows 1 and 3 switched on.
  ASSERT_TRUE(Press(dialog, kDialogRestore, window));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[2] == 800; })) << view.Text();
  ASSERT_TRUE(ClickAt(dialog, {60, 195 + 31}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[1] != -1; })) << view.Text();
  EXPECT_EQ(view.rows[1], 1700) << view.Text();
  EXPECT_EQ(view.selected, 1) << view.Text();
  ASSERT_TRUE(ClickAt(dialog, {60, 195 + 93}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[3] != -1; })) << view.Text();
  EXPECT_EQ(view.rows[3], 750) << view.Text();
  ReadDial(dialog, L"advanced_game");

  const size_t before = ornuitest::FilterLogSize(stage_->stage().World(), "gamemouse18");
  ASSERT_TRUE(Press(dialog, kDialogOk, window));
  // The HID filter's resolution table, last to first, each of the 1800-dpi
  // sensor in 4096ths: 400, 750, 800, 1700, 1800.
  std::string table;
  for (ULONG dpi : {400, 750, 800, 1700, 1800}) table += Hex32(dpi * 4096 / 1800) + Hex32(dpi * 4096 / 1800);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> sets = ornuitest::FilterSets(stage_->stage().World(), "gamemouse18", "hid-mouse", 2200, before);
    return !sets.empty() && sets.back() == table;
  })) << ::testing::PrintToString(stage_->stage().World().Ask("ioctls gamemouse18").lines);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_EQ(Presets(), "1800,1700,800,750,400") << stage_->User();
}

// The last row on stays on; Escape and the close message keep nothing;
// the box is "GameModeNotification", kept by OK.
TEST_F(AdvancedGame, EscapeKeepsNothingAndTheLastRowStaysOn) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  DialView view;
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[0] != -1; })) << view.Text();
  const std::string kept = Presets();
  // Every switch clicked: all rows but one go off.
  for (int r = 0; r < 5; ++r)
    if (view.rows[r] != -1) {
      ASSERT_TRUE(ClickAt(dialog, {60, 195 + 31 * r}));
    }
  ASSERT_TRUE(WaitFor([&] {
    view = ReadDial(dialog);
    return std::count(std::begin(view.rows), std::end(view.rows), -1) == 4;
  })) << view.Text();
  ASSERT_TRUE(ClickAt(dialog, {53, 376}));
  ASSERT_TRUE(WaitFor([&] { return ReadDial(dialog).notification; }));
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window.Frame()) != FALSE; }));

  ClickHow how;
  how.at = POINT{(kButton.left + kButton.right) / 2, kButton.bottom - 6};
  ASSERT_TRUE(ClickControl(window.ShownPage(), how));
  ASSERT_TRUE(WaitFor([&] { return (dialog = AdvancedWindow(stage_->Pid())) != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[0] != -1; })) << view.Text();
  EXPECT_FALSE(view.notification);
  ASSERT_TRUE(ClickAt(dialog, {53, 376}));
  ASSERT_TRUE(WaitFor([&] { return ReadDial(dialog).notification; }));
  PostMessageW(dialog, WM_APP + 5000, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));

  ASSERT_TRUE(ClickControl(window.ShownPage(), how));
  ASSERT_TRUE(WaitFor([&] { return (dialog = AdvancedWindow(stage_->Pid())) != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadDial(dialog)).rows[0] != -1; })) << view.Text();
  EXPECT_FALSE(view.notification);
  ASSERT_TRUE(ClickAt(dialog, {53, 376}));
  ASSERT_TRUE(WaitFor([&] { return ReadDial(dialog).notification; }));
  ASSERT_TRUE(Press(dialog, kDialogOk, window));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_EQ(Presets(), kept) << stage_->User();
  EXPECT_EQ(stage_->UserOption("GameModeNotification"), "1") << stage_->User();
}

// The games list: the user's games in front of the built-in ones, only the
// user's renamed (the new name shown at once); Browse adds the program
// chosen in the open-file dialog in front, by its upper-case file name,
// and the user's game list file holds it; Remove takes a user's game out
// and saves the file, but not a built-in game, nor anything without a
// selection.
TEST_F(AdvancedGame, TheGamesList) {
  const std::wstring program = GuiApp::Copy(L"zephguiapp.exe");
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  HWND list = GetDlgItem(dialog, 6057);
  const auto rows = [&] { return ornuitest::ListRows(stage_->Pid(), list); };
  using Rows = std::vector<std::wstring>;
  ASSERT_TRUE(WaitFor([&] { return rows() == Rows{L"My Game", L"Built Two", L"Built One"}; }))
      << Narrow(rows().empty() ? L"" : rows().front());
  const std::wstring userFile = velmaris::AppDataFile(L"gamelist.xml");

  // Remove without a selection, and on a built-in game: nothing.
  ASSERT_TRUE(ClickDlgItem(dialog, 8034));
  ClickHow row;
  const auto clickRow = [&](int index) {
    RECT place{LVIR_LABEL, 0, 0, 0};
    RemoteMemory memory(stage_->Pid());
    memory.Write(&place, sizeof place);
    SendMessageW(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(memory.At()));
    memory.Read(&place, sizeof place);
    row.at = POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    return ClickControl(list, row);
  };
  ASSERT_TRUE(clickRow(1));
  ASSERT_TRUE(WaitFor([&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED) == 1; }));
  ASSERT_TRUE(ClickDlgItem(dialog, 8034));
  // A built-in game takes no new name: the list starts no edit of it.
  EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 1, 0), 0);
  // A user's game does: a click on it selected, a second one on its name.
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(WaitFor([&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED) == 0; }));
  ASSERT_TRUE(clickRow(0));
  HWND edit = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (edit = ListView_GetEditControl(list)) != nullptr && IsWindowVisible(edit); }));
  PressChord({VK_CONTROL, 'A'});
  TypeText(L"Renamed Game");
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return rows() == Rows{L"Renamed Game", L"Built Two", L"Built One"}; }))
      << Narrow(rows().front());

  // Browse: the program's path typed into the open-file dialog.
  ASSERT_TRUE(ClickDlgItem(dialog, 8035));
  HWND open = WaitForWindow(stage_->Pid(), L"Add a game");
  ASSERT_TRUE(open);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == open; }));
  TypeText(program);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitFor([&] { return rows().size() == 4; }));
  EXPECT_EQ(rows(), (Rows{L"ZEPHGUIAPP.EXE", L"Renamed Game", L"Built Two", L"Built One"}));
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(userFile).find("ZEPHGUIAPP.EXE") != std::string::npos; }))
      << ReadFileBytes(userFile);
  SettingsWindow::CaptureWindow(dialog, L"advanced_game_list");

  // Remove on the new game: out of the list and the file.
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(WaitFor([&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED) == 0; }));
  ASSERT_TRUE(ClickDlgItem(dialog, 8034));
  ASSERT_TRUE(WaitFor([&] { return rows().size() == 3; }));
  EXPECT_EQ(rows(), (Rows{L"Renamed Game", L"Built Two", L"Built One"}));
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(userFile).find("ZEPHGUIAPP.EXE") == std::string::npos; }))
      << ReadFileBytes(userFile);
  EXPECT_NE(ReadFileBytes(userFile).find("Renamed Game"), std::string::npos) << ReadFileBytes(userFile);
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// "USE_JAPANESE_LOGO" "1" draws the logo's "_jpn" frames.
TEST_F(AdvancedGame, TheJapaneseLogo) {
  const std::wstring texts = stage_->stage().ProgramDir() + L"ornui.xml";
  const std::string saved = ReadFileBytes(texts);
  std::string changed = saved;
  const std::string plain = "<String Id=\"USE_JAPANESE_LOGO\">0</String>";
  ASSERT_NE(changed.find(plain), std::string::npos);
  changed.replace(changed.find(plain), plain.size(), "<String Id=\"USE_JAPANESE_LOGO\">1</String>");
  ASSERT_TRUE(WriteFileBytes(texts, changed));
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  const bool opened = OpenAdvanced(window, kMouse1800, dialog);
  WriteFileBytes(texts, saved);
  ASSERT_TRUE(opened);
  // The frames are (0x20, 16 n, 0x80) with Japanese, (0x80, 16 n, 0x20) without.
  COLORREF logo = 0;
  EXPECT_TRUE(WaitFor([&] {
    logo = SettingsWindow::CaptureWindow(dialog, L"advanced_game_jpn").At(60, 40);
    return GetRValue(logo) == 0x20 && GetBValue(logo) == 0x80 && GetGValue(logo) % 16 == 0;
  })) << std::hex << logo;
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// Unplugging the mouse closes its window, and the settings window is shown
// again; plugged back, it opens again.
TEST_F(AdvancedGame, UnpluggingTheMouseClosesItsWindow) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  ASSERT_TRUE(stage_->stage().World().Ask("unplug gamemouse18").ok);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window.Frame()) != FALSE; }));
  ASSERT_TRUE(stage_->stage().World().Ask("plug gamemouse18").ok);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), "Model=" + std::to_string(kGameMouse1800Model)) >= 2; }));
  window.CloseWith(ornuitest::kCancel);
}

// A mouse made at the driver by the debugging module, described as a
// gaming mouse: the one record OK sends, of 140 bytes (its size, the X
// presets last to first with off as 0, Y equal to X, the count and -1), as
// far as the module's call log keeps it.
TEST_F(AdvancedGame, OkSendsTheExactResolutionList) {
  constexpr ULONG kDebugModel = 0x1007702;
  ASSERT_TRUE(stage_->stage().PutDescription(
      L"PointingDevice", kDebugModel,
      GameMouseDescription(kDebugModel, "Debug Game Mouse", 1, "1200,-1,600,-1,400", "", 2000)));
  ornuitest::DebugDevices devices;
  const QD_DUID mouse = devices.Plug(QD_DEVICETYPE_MOUSE, kDebugModel, QD_EVENT_MOUSE_BUTTON, 0, "",
                                     QD_INVALID_DUID_VALUE,
                                     {QD_GET_MOUSE_RESOLUTION_LIST, QD_SET_MOUSE_RESOLUTION_LIST});
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, L"Debug Game Mouse", dialog));
  ASSERT_TRUE(Press(dialog, kDialogRestore, window));
  const size_t before = devices.Module().ControlRecords(mouse, QD_SET_MOUSE_RESOLUTION_LIST).size();
  ASSERT_TRUE(Press(dialog, kDialogOk, window));
  const std::vector<std::vector<ULONG>> records = devices.Module().ControlRecords(mouse, QD_SET_MOUSE_RESOLUTION_LIST);
  ASSERT_EQ(records.size(), before + 1);
  std::vector<ULONG> expected(35, 0);
  expected[0] = 140;
  const ULONG reversed[5] = {400, 0, 800, 0, 1600};
  for (int i = 0; i < 5; ++i) expected[1 + i] = expected[17 + i] = reversed[i];
  expected[33] = 5;
  expected[34] = 0xFFFFFFFF;
  // The module's call log keeps a record's first 64 bytes: its size and
  // the X list.
  const std::vector<ULONG>& sent = records.back();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent, std::vector<ULONG>(expected.begin(), expected.begin() + std::min(sent.size(), expected.size())));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// --- the X/Y window (dialog 6225) ---------------------------------------------------------

constexpr COLORREF kPointerColour = RGB(0xFF, 0xE0, 0x40), kRateMarkColour = RGB(0x00, 0xFF, 0x80),
                   k1000Colour = RGB(0x80, 0xFF, 0x00);
COLORREF XYMarkColour(int row) { return RGB(0xA0, 0xB0, (row + 1) * 40); }
// Where a rate choice (429 to 449 high) is clicked: above Restore Defaults,
// which the dialog's font here lays out over the lower part of the first
// two choices.
constexpr int kRateClickY = 432;

// What the X/Y window shows, read from its pixels: each row's X and Y
// values (-1 off), the dial's value, its thumb, the axis whose picture is
// highlighted and that picture's step, the boxes, the chosen rate's place
// and whether the 1000 choice is drawn.
struct XYView {
  int x[5] = {-1, -1, -1, -1, -1}, y[5] = {-1, -1, -1, -1, -1};
  int value = -1, thumb = -99, activeStep = -1, rate = -1;
  char activeAxis = '-';
  bool notification = false, linked = false, has1000 = false;
  std::string Text() const {
    std::string text;
    for (int r = 0; r < 5; ++r) text += std::to_string(x[r]) + "/" + std::to_string(y[r]) + " ";
    return text + "value " + std::to_string(value) + " thumb " + std::to_string(thumb) + " active " + activeAxis +
           std::to_string(activeStep) + " rate " + std::to_string(rate) + (linked ? " linked" : "") +
           (notification ? " notified" : "") + (has1000 ? " 1000" : "");
  }
};

XYView ReadXY(HWND dialog, const wchar_t* shot = L"advanced_game_xy") {
  const WindowPixels pixels = SettingsWindow::CaptureWindow(dialog, shot);
  XYView view;
  for (int r = 0; r < 5; ++r) {
    if (pixels.At(56, 191 + 28 * r) != XYMarkColour(r)) continue;
    view.x[r] = ReadDigits(pixels, 88, 189 + 28 * r, 8, 0x30, 0xF0);
    // An off Y shows no digits.
    view.y[r] = ReadDigits(pixels, 147, 189 + 28 * r, 8, 0x30, 0xF0);
    if (view.y[r] == -2) view.y[r] = -1;
  }
  const COLORREF second = pixels.At(316 + 20, 233);
  if (GetRValue(second) == 0xF0 && GetBValue(second) == 0x30) view.value = ReadDigits(pixels, 316, 233, 20, 0xF0, 0x30);
  for (int step = 0; step <= 32; ++step)
    for (const auto& [axis, x] : {std::pair<char, int>{'x', 287}, std::pair<char, int>{'y', 347}}) {
      const COLORREF c = pixels.At(x, 307 - 5 * step);
      if (GetBValue(c) == 0x50 && GetRValue(c) == (32 - step) * 7 && GetGValue(c) == (axis == 'x' ? 0x60 : 0xE0)) {
        view.activeAxis = axis;
        view.activeStep = step;
      }
    }
  for (int y = 130; y < 340; ++y)
    if (pixels.At(215, y) == kPointerColour) {
      view.thumb = (y - 145) / 5;
      break;
    }
  for (int j = 0; j < 6; ++j)
    if (pixels.At(59 + 60 * j, 430) == kRateMarkColour) view.rate = j;
  view.notification = pixels.At(49, 372) == kCheckedColour;
  view.linked = pixels.At(49, 352) == kCheckedColour;
  view.has1000 = pixels.At(355, 425) == k1000Colour;
  return view;
}

class AdvancedGameXY : public GameGroup<AdvancedGameXY> {
 public:
  static std::vector<std::pair<ULONG, std::string>> Descriptions() {
    return {{kGameMouseModel, GameMouseDescription(kGameMouseModel, "Simulated Game Mouse", 2, "1400,-1,800,-1,400",
                                                   "900,-1,600,-1,400", 1800)},
            {kGameMouse1800Model, GameMouseDescription(kGameMouse1800Model, "Simulated Game Mouse 1800", 2,
                                                       "2000,-1,800,-1,400", "2000,-1,800,-1,400", 2000, false)}};
  }
  static std::vector<std::string> Sims() { return {"gamemouse", "gamemouse18"}; }

 protected:
  // The report intervals written to a mouse's rate register (0x64) since a
  // mark, in order.
  static std::vector<int> RateWrites(const std::string& mouse, size_t from) {
    std::vector<int> out;
    const std::vector<std::string> lines = stage_->stage().World().Ask("writes " + mouse).lines;
    for (size_t i = from; i < lines.size(); ++i) {
      const size_t at = lines[i].find("hex=");
      if (at == std::string::npos) continue;
      std::string hex = lines[i].substr(at + 4, 10);
      for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      if (hex.compare(4, 4, "8064") == 0) out.push_back(std::stoi(hex.substr(8, 2), nullptr, 16));
    }
    return out;
  }
  static size_t WritesSize(const std::string& mouse) { return stage_->stage().World().Ask("writes " + mouse).lines.size(); }
  static std::string User(const char* name, ULONG model = kGameMouseModel) { return stage_->UserParam(name, model); }
};

// With a top of 1800 the dial has 29 steps: row 0 switched off and on
// again takes 1800 for both axes, and the thumb stops there at the top.
// Linked, X moved from 1400 to 1500 moves Y from 900 to 1000; unlinked, Y
// stays. The link is the mouse's at once and Cancel puts it back; OK sends
// the presets (an off Y as 0) and the rate, and the settings window's OK
// keeps them.
TEST_F(AdvancedGameXY, TheStepsTheLinkAndOk) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, L"Simulated Game Mouse", dialog));
  XYView view;
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == 1400; })) << view.Text();
  EXPECT_EQ(view.y[0], 900) << view.Text();
  EXPECT_EQ(view.x[2], 800) << view.Text();
  EXPECT_EQ(view.y[2], 600) << view.Text();
  EXPECT_EQ(view.x[1], -1) << view.Text();
  EXPECT_TRUE(view.linked) << view.Text();
  EXPECT_EQ(view.value, 1400) << view.Text();
  EXPECT_EQ(view.activeAxis, 'x') << view.Text();
  EXPECT_EQ(view.activeStep, 20) << view.Text();
  EXPECT_EQ(view.thumb, 12) << view.Text();
  // The program gave the mouse its stored interval of 2 ms at its arrival.
  EXPECT_EQ(view.rate, 4) << view.Text();
  EXPECT_TRUE(view.has1000) << view.Text();

  // Linked: two steps up for X, two for Y.
  ASSERT_TRUE(DragControl(dialog, {215, 145 + 5 * 12 + 2}, {215, 145 + 5 * 10 + 2}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == 1500; })) << view.Text();
  EXPECT_EQ(view.y[0], 1000) << view.Text();
  // Unlinked: Y stays.
  ASSERT_TRUE(ClickAt(dialog, {49, 352}));
  ASSERT_TRUE(WaitFor([&] { return !(view = ReadXY(dialog)).linked; })) << view.Text();
  ASSERT_TRUE(DragControl(dialog, {215, 145 + 5 * 10 + 2}, {215, 145 + 5 * 9 + 2}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == 1550; })) << view.Text();
  EXPECT_EQ(view.y[0], 1000) << view.Text();
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_EQ(User("XYResolutionLinked"), "1") << stage_->User();
  EXPECT_EQ(User("GameModeResolutionPresets"), "1400,-1,800,-1,400") << stage_->User();

  window = stage_->Show();
  ASSERT_TRUE(OpenAdvanced(window, L"Simulated Game Mouse", dialog));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == 1400; })) << view.Text();
  // Row 0 off and on again: the top of 29 steps for both axes.
  ASSERT_TRUE(ClickAt(dialog, {56, 191}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == -1; })) << view.Text();
  ASSERT_TRUE(ClickAt(dialog, {56, 191}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] == 1800; })) << view.Text();
  EXPECT_EQ(view.y[0], 1800) << view.Text();
  EXPECT_EQ(view.thumb, 4) << view.Text();
  ASSERT_TRUE(DragControl(dialog, {215, 145 + 5 * 4 + 2}, {215, 120}));
  ASSERT_TRUE(WaitFor([&] { return ReadXY(dialog).thumb == 4; }));
  EXPECT_EQ(ReadXY(dialog).x[0], 1800);
  // Unlinked, Y of row 2 chosen by its column and raised a notch by the
  // wheel.
  ASSERT_TRUE(ClickAt(dialog, {49, 352}));
  ASSERT_TRUE(WaitFor([&] { return !(view = ReadXY(dialog)).linked; })) << view.Text();
  ASSERT_TRUE(ClickAt(dialog, {160, 191 + 56}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).activeAxis == 'y'; })) << view.Text();
  EXPECT_EQ(view.value, 600) << view.Text();
  MoveCursor(Screen(dialog, {110, 300}));
  Wheel(WHEEL_DELTA);
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog, L"advanced_game_xy")).y[2] == 650; })) << view.Text();
  EXPECT_EQ(view.x[2], 800) << view.Text();

  const size_t rates = WritesSize("gamemouse");
  const size_t tables = ornuitest::FilterLogSize(stage_->stage().World(), "gamemouse");
  ASSERT_TRUE(Press(dialog, kDialogOk, window));
  EXPECT_EQ(RateWrites("gamemouse", rates), std::vector<int>{2});
  // The HID filter's table, last to first, in 4096ths of the 1800-dpi
  // sensor: (400, 400), off, (800, 650), off, (1800, 1800).
  std::string table;
  for (const auto& [x, y] : std::vector<std::pair<ULONG, ULONG>>{{400, 400}, {0, 0}, {800, 650}, {0, 0}, {1800, 1800}})
    table += Hex32(x * 4096 / 1800) + Hex32(y * 4096 / 1800);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> sets = ornuitest::FilterSets(stage_->stage().World(), "gamemouse", "hid-mouse", 2200, tables);
    return !sets.empty() && sets.front() == table;
  })) << ::testing::PrintToString(stage_->stage().World().Ask("ioctls gamemouse").lines);
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_EQ(User("XYResolutionLinked"), "0") << stage_->User();
  EXPECT_EQ(User("GameModeResolutionPresets"), "1800,-1,800,-1,400") << stage_->User();
  EXPECT_EQ(User("GameModeResolutionPresetsY"), "1800,-1,650,-1,400") << stage_->User();
}

// A mouse of up to 1000 reports a second offers six rates and the 1000
// picture: a click sends its interval at once, Cancel the one at opening;
// an interval of 1 ms selects 1000, one of 10 ms 125, which Cancel sends.
TEST_F(AdvancedGameXY, TheRatesOfAThousandMouse) {
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, L"Simulated Game Mouse", dialog));
  XYView view;
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog, L"advanced_game_xy_rates")).rate == 4; })) << view.Text();
  EXPECT_TRUE(view.has1000) << view.Text();
  size_t mark = WritesSize("gamemouse");
  for (int j : {0, 1, 2, 3, 5}) {
    ASSERT_TRUE(ClickAt(dialog, {88 + 60 * j, kRateClickY}));
    ASSERT_TRUE(WaitFor([&] { return ReadXY(dialog).rate == j; })) << j;
  }
  EXPECT_TRUE(WaitFor([&] { return RateWrites("gamemouse", mark) == std::vector<int>({8, 5, 4, 3, 1}); }))
      << ::testing::PrintToString(RateWrites("gamemouse", mark));
  mark = WritesSize("gamemouse");
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  EXPECT_EQ(RateWrites("gamemouse", mark), std::vector<int>{2});

  for (const auto& [interval, choice, sent] : {std::tuple<int, int, int>{1, 5, 1}, {10, 0, 8}}) {
    ASSERT_TRUE(stage_->stage().World().Ask("set gamemouse 0x64 " + std::string(interval == 1 ? "01" : "0A") + "0000").ok);
    ASSERT_TRUE(OpenAdvanced(window, L"Simulated Game Mouse", dialog));
    ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[0] != -1; })) << view.Text();
    EXPECT_EQ(view.rate, choice) << interval << " " << view.Text();
    mark = WritesSize("gamemouse");
    ASSERT_TRUE(Press(dialog, kDialogCancel, window));
    EXPECT_EQ(RateWrites("gamemouse", mark), std::vector<int>{sent}) << interval;
  }
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A mouse of up to 500 reports a second without the rate shown: no 1000
// picture; clicks where the rates would be change nothing, and Cancel
// sends the rate at opening, 500 for an interval of 1 ms; Restore Defaults
// puts both axes' defaults back and links them.
TEST_F(AdvancedGameXY, TheRateNotShownOfAFiveHundredMouse) {
  ASSERT_TRUE(stage_->stage().World().Ask("set gamemouse18 0x64 010000").ok);
  SettingsWindow window = stage_->Show();
  HWND dialog = nullptr;
  ASSERT_TRUE(OpenAdvanced(window, kMouse1800, dialog));
  XYView view;
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog, L"advanced_game_xy_norate")).x[0] == 2000; })) << view.Text();
  EXPECT_FALSE(view.has1000) << view.Text();
  EXPECT_EQ(view.rate, -1) << view.Text();
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 8031)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 8025)));
  size_t mark = WritesSize("gamemouse18");
  for (int j : {0, 2, 5}) ASSERT_TRUE(ClickAt(dialog, {88 + 60 * j, kRateClickY}));
  // Restore Defaults, after which the clicks must have been handled.
  ASSERT_TRUE(ClickAt(dialog, {56, 191 + 28}));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[1] != -1; })) << view.Text();
  ASSERT_TRUE(ClickDlgItem(dialog, kDialogRestore));
  ASSERT_TRUE(WaitFor([&] { return (view = ReadXY(dialog)).x[1] == -1; })) << view.Text();
  EXPECT_TRUE(view.linked) << view.Text();
  EXPECT_EQ(view.rate, -1) << view.Text();
  EXPECT_TRUE(RateWrites("gamemouse18", mark).empty());
  ASSERT_TRUE(Press(dialog, kDialogCancel, window));
  EXPECT_EQ(RateWrites("gamemouse18", mark), std::vector<int>{2});
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

}  // namespace
