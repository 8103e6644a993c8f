// The mouse buttons page end to end: Velmaris.exe from a copy of the product
// folder with the real settings library over ZEPHSIM's velmouse20.sim,
// driven with real input. A task chosen on the page runs at the next press
// and OK keeps it in "user.xml". Mice of the debugging module stand for
// those this software does not serve and carry the task groups of the
// choices' edge cases. One stage and one start for the program; the
// dialogs' "Arial" drawn in the machine's condensed face.
#include <gtest/gtest.h>

#include <tuple>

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

constexpr int kButtonsPage = 12, kButtonList = 6017;
constexpr const auto& kChoices = ornuitest::kMouseChoices;

// The shown choice of the page with that caption.
HWND Choice(HWND page, const std::wstring& caption) { return ornuitest::ShownWithCaption(page, kChoices, caption); }
std::wstring ItemText(HWND list, int item, int column) { return ornuitest::ListText(list, item, column); }

std::vector<std::wstring> ShownChoices(HWND page) { return ornuitest::ShownCaptions(page, kChoices); }

// The debugging module's mice: a future model, one without software
// support, one at its end of life, and those of the choices' cases.
constexpr ULONG kFutureMouse = 0x10000A6, kNoSoftwareMouse = 0x1007702, kEndOfLifeMouse = 0x1007703,
                kThreeOfSixMouse = 0x1007704, kNoStateMouse = 0x1007705, kManualShiftMouse = 0x1007706,
                kStarMouse = 0x1007707, kDpiPairMouse = 0x1007708, kDpiOneMouse = 0x1007709;

// A mouse with the control's button, its state and set of that group.
std::string DebugMouse(ULONG model, const std::string& attributes = "", const std::string& params = "",
                       const std::string& state = "ButtonDownUp", const std::string& set = "Blank",
                       const std::string& group = "MouseButtonGroup", const std::string& trigger = "") {
  const std::string button = std::to_string(kControlButton);
  return "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"1\" DisplayName=\"Debug Mouse\"" + attributes +
         " NumberOfButtons=\"1\"><Param GamingType=\"0\"/>" + params + "<Buttons><Button Number=\"" + button +
         "\" Name=\"Control 45\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + button + "\"" + trigger +
         "/><TriggerState Name=\"" + state + "\" HandlerSet=\"" + set + "\" HandlerSetGroup=\"" + group +
         "\"/></Trigger></Button></Buttons></Device></Devices>";
}
// A mouse that changes resolution with button 5, whose control stands for
// the buttons given.
std::string DpiMouse(ULONG model, const char* buttons) {
  return DebugMouse(model, "", "<Param DPISupported=\"1\" DPIIncreaseButtonNo=\"5\" DPIDecreaseButtonNo=\"7\"/>",
                    "ButtonDownUp", "Blank", "MouseButtonGroup", std::string(" Buttons=\"") + buttons + "\"");
}

// The HID filter's mouse: buttons 1 and 2 its swap pair, a third beside.
constexpr ULONG kFilterMouse = 0x01000D01;
std::string FilterMouseDescription() {
  std::string buttons;
  for (const auto& [number, name, set] : {std::tuple{1, "Left", "GenericMouseButton"},
                                          std::tuple{2, "Right", "DoubleClick"}, std::tuple{3, "Middle", "Blank"}}) {
    const std::string n = std::to_string(number);
    buttons += "<Button Number=\"" + n + "\" Name=\"" + name + "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + n +
               "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + set +
               "\" HandlerSetGroup=\"MouseButtonGroup\"/></Trigger></Button>";
  }
  return "<Devices><Device Model=\"" + std::to_string(kFilterMouse) +
         "\" Class=\"1\" DisplayName=\"Filter Mouse\" NumberOfButtons=\"3\"><Param GamingType=\"0\" Swapable=\"1\" "
         "SwapButtons=\"1,2\"/><Buttons>" + buttons + "</Buttons></Device></Devices>";
}

// A mouse with two buttons and a picture of each on its bitmap page 0,
// files beside the descriptions.
constexpr ULONG kPicturedMouse = 0x100770A;
std::string PicturedMouseDescription() {
  std::string buttons;
  for (unsigned long number : {kControlButton, kControlButton + 1}) {
    const std::string n = std::to_string(number);
    buttons += "<Button Number=\"" + n + "\" Name=\"Control " + n + "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" +
               n + "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\" HandlerSetGroup=\"MouseButtonGroup\"/>"
               "</Trigger></Button>";
  }
  return "<Devices><Device Model=\"" + std::to_string(kPicturedMouse) +
         "\" Class=\"1\" DisplayName=\"Pictured Mouse\" NumberOfButtons=\"2\"><Param GamingType=\"0\"/><Buttons>" +
         buttons +
         "</Buttons><Bitmap><Page><Button Bmp=\"pictured_first.png\"/><Button Bmp=\"pictured_second.png\"/></Page>"
         "</Bitmap></Device></Devices>";
}

class ButtonsE2e : public ornuitest::ProgramSuite<ButtonsE2e> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage();
    Start(made && ornuitest::StageControlMouse(*stage_) &&
          stage_->PutDescription(L"PointingDevice", kFutureMouse, DebugMouse(kFutureMouse)) &&
          stage_->PutDescription(L"PointingDevice", kNoSoftwareMouse, DebugMouse(kNoSoftwareMouse, " NoSWSupport=\"1\"")) &&
          stage_->PutDescription(L"PointingDevice", kEndOfLifeMouse,
                                 DebugMouse(kEndOfLifeMouse, "", "<Param IsEOLDevice=\"1\"/>")) &&
          stage_->PutDescription(L"PointingDevice", kThreeOfSixMouse,
                                 DebugMouse(kThreeOfSixMouse, "", "", "ButtonDownUp", "ZoomIn", "ThreeOfSixGroup")) &&
          stage_->PutDescription(L"PointingDevice", kNoStateMouse, DebugMouse(kNoStateMouse, "", "", "ButtonLongPress")) &&
          stage_->PutDescription(L"PointingDevice", kManualShiftMouse,
                                 DebugMouse(kManualShiftMouse, "", "", "ButtonDownUp", "Blank", "ManualShiftGroup")) &&
          stage_->PutAs(MarkerRun::Program(), L"zephstart.exe") &&
          stage_->PutAs(MarkerRun::Program(), L"ZEZudoz.exe") && stage_->PutHidModule() &&
          stage_->PutDescription(L"PointingDevice", kFilterMouse, FilterMouseDescription()) &&
          stage_->World().Load("hidmouse.sim") &&
          stage_->PutDescription(L"PointingDevice", kStarMouse,
                                 DebugMouse(kStarMouse, "", "", "ButtonDownUp", "Blank", "StarGroup")) &&
          stage_->PutDescription(L"PointingDevice", kDpiPairMouse, DpiMouse(kDpiPairMouse, "5,6")) &&
          stage_->PutDescription(L"PointingDevice", kDpiOneMouse, DpiMouse(kDpiOneMouse, "5")) &&
          stage_->PutDescription(L"PointingDevice", kPicturedMouse, PicturedMouseDescription()) &&
          stage_->PutAs(ProductDir() + L"Images\\ORNUI\\vertical_tabs_tileB.png", L"DeviceXML\\pictured_first.png") &&
          stage_->PutAs(ProductDir() + L"Images\\ORNUI\\vert_tab_patch_top.png", L"DeviceXML\\pictured_second.png") &&
          stage_->AddHandlerSets("<HandlerSet Name=\"ShiftByHand\" HelpString=\"Manual shift\"><Handler "
                                 "Class=\"KeystrokeAssignment\"/></HandlerSet>") &&
          stage_->AddHandlerSetGroups(
              "<HandlerSetGroup Name=\"ThreeOfSixGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,LaunchApplication,"
              "ZoomIn,ZoomOut,DoubleClick\" VisibleHandlerSetCount=\"3\"/>"
              "<HandlerSetGroup Name=\"ManualShiftGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,ShiftByHand\"/>"
              "<HandlerSetGroup Name=\"StarGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment*\"/>"));
  }
  // The settings window on the buttons page, once it lists its buttons.
  static SettingsWindow ShowButtonsPage(HWND* page, bool withButtons = true) {
    return ShowPage(1, kButtonsPage, L"Configure Mouse", kButtonList, page, withButtons);
  }
  // A mouse of the debugging module alone on the mouse tab, once the
  // program registered its button.
  static QD_DUID PlugDebugMouse(ULONG model, bool registers = true) {
    return PlugAlone({"velmouse20"}, QD_DEVICETYPE_MOUSE, model, QD_EVENT_MOUSE_BUTTON, registers ? kControlButton : 0);
  }
  // One press and release of the mouse's control 0x45.
  static void Press() { EXPECT_TRUE(ornuitest::PressControl(*stage_)); }
};

// The user's road: the buttons page by its tab, the control's row, the
// "Keystroke" choice, a key typed into its panel, OK; the next press types
// that key into notepad, and "user.xml" holds the task with its key.
TEST_F(ButtonsE2e, AKeystrokeChosenOnThePageIsTypedAtTheNextPressAndKept) {
  SettingsWindow window = Show();
  ASSERT_TRUE(window.Frame());
  ASSERT_TRUE(window.WaitViewShown());
  ASSERT_TRUE(WaitFor([&] { return window.PageTab(kButtonsPage).has_value(); }));
  ASSERT_TRUE(window.ClickTab(*window.PageTab(kButtonsPage)));
  HWND page = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (page = window.ShownPage()) && GetDlgItem(page, kButtonList); }));
  HWND list = GetDlgItem(page, kButtonList);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0) << "one row starts on the first";

  // The group's nine tasks fill the nine choices; the description's set is
  // checked.
  EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Default", L"Keystroke", L"Start a program", L"Zoom in",
                                                            L"Zoom out", L"Middle button", L"Double click",
                                                            L"Resolution up and down", L"Nothing"}));
  EXPECT_EQ(SendMessageW(Choice(page, L"Nothing"), BM_GETCHECK, 0, 0), BST_CHECKED);

  ClickHow row;
  row.at = POINT{30, 8};
  ASSERT_TRUE(ClickControl(list, row));
  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'Q', L"Q"));
  EXPECT_EQ(SendMessageW(keystroke, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(window.ClickControl(ornuitest::kOk));
  ASSERT_TRUE(window.WaitGone());
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("HandlerSet=\"KeystrokeAssignment\"") != std::string::npos &&
           user.find("VirtualKey=\"81\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(notepad.Activate());
  Press();
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "q"; })) << notepad.Text();
  notepad.Close();
}

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }

using ornuitest::HasColour;
using ornuitest::PlaceIn;

constexpr int kNotice = 8202, kUpdates = 8059, kEolText = 8239, kEolPlace = 8238, kNoticePicture = 8242,
              kSwap = 6058, kRestore = 6122, kSelectFunction = 6177, kOther = 6037, kSelectList = 6119;

// Mice this software does not serve, made at the driver by the debugging
// module one at a time: a future model gets the updater's hint and "Check
// for updates" in place of its buttons, which starts the updater for the
// mouse's radio identity; one without software support the other hint
// without it; one at its end of life keeps its buttons and shows the
// warning with its picture at its place, magenta left out.
TEST_F(ButtonsE2e, ThePageTellsOfMiceThisSoftwareDoesNotServe) {
  RegValueGuard updater(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation");
  const std::wstring folder = stage_->ProgramDir();
  ASSERT_TRUE(updater.SetString(folder.substr(0, folder.size() - 1)));
  struct Case {
    ULONG model;
    const wchar_t* notice;  // null: served
    const wchar_t* shot;
  };
  const std::wstring future = L"This device is newer than this version of Velmaris. Check for updates to get the "
                              L"software that serves it.";
  const std::wstring none = L"This device works without Velmaris: it needs no software and has no settings here.";
  for (const Case& c : {Case{kFutureMouse, future.c_str(), L"buttons_future_mouse"},
                        Case{kNoSoftwareMouse, none.c_str(), L"buttons_no_software_mouse"},
                        Case{kEndOfLifeMouse, nullptr, L"buttons_end_of_life_mouse"}}) {
    SCOPED_TRACE(std::to_string(c.model));
    const QD_DUID duid = PlugDebugMouse(c.model);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page, !c.notice);
    ASSERT_TRUE(page);
    if (c.notice) {
      EXPECT_TRUE(WaitFor([&] { return Shown(page, kNotice); }));
      EXPECT_EQ(WindowText(GetDlgItem(page, kNotice)), c.notice);
      EXPECT_EQ(Shown(page, kUpdates), c.model == kFutureMouse);
      EXPECT_FALSE(Shown(page, kButtonList));
      EXPECT_FALSE(Shown(page, kSwap));
      EXPECT_FALSE(Shown(page, kRestore));
      EXPECT_TRUE(ShownChoices(page).empty());
      const zephtest::WindowPixels shot = window.Capture(c.shot);
      const RECT picture = PlaceIn(window.View(), GetDlgItem(page, kNoticePicture));
      EXPECT_TRUE(HasColour(shot, picture, RGB(0xF0, 0xC0, 0x10)));
      EXPECT_FALSE(HasColour(shot, picture, RGB(0xFF, 0x00, 0xFF)));
      if (c.model == kFutureMouse) {
        ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kUpdates)));
        const std::string update = "/wndclassname:BrantorMainWndClass /autodownload /autoinstall /wm:" +
                                   std::to_string(WM_APP + 12);
        EXPECT_TRUE(WaitFor([&] {
          for (const std::string& start : StartLines(""))
            if (start.find("ZEZudoz.exe") != std::string::npos && start.find(" /device:weave") != std::string::npos &&
                start.find(update) != std::string::npos)
              return true;
          return false;
        })) << ::testing::PrintToString(StartLines(""));
      }
    } else {
      EXPECT_TRUE(Shown(page, kButtonList));
      EXPECT_TRUE(Shown(page, kEolText));
      EXPECT_FALSE(Shown(page, kNotice));
      ExpectEndOfLifeWarning(window, GetDlgItem(page, kEolPlace), c.shot);
    }
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
}

// The device picture over its place on the page: the focused row's
// picture at its own size; another row's, smaller, leaves nothing of the
// first beside it.
TEST_F(ButtonsE2e, TheDevicePictureFollowsTheFocusedRow) {
  const QD_DUID duid = PlugDebugMouse(kPicturedMouse);
  ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
  HWND page = nullptr;
  SettingsWindow window = ShowButtonsPage(&page);
  ASSERT_TRUE(page);
  const HWND list = GetDlgItem(page, kButtonList);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  const RECT place = PlaceIn(window.View(), GetDlgItem(page, 6171));
  const COLORREF first = RGB(0xB4, 0xC0, 0xCE), second = RGB(0x8C, 0x9C, 0xB0);
  // The picture's colour over its own size and not beyond it.
  auto shows = [&](COLORREF colour, int width, int height, const wchar_t* shot) {
    const zephtest::WindowPixels pixels = window.Capture(shot);
    const COLORREF beneath = pixels.At(place.right - 2, place.bottom - 2);
    return pixels.At(place.left, place.top) == colour && pixels.At(place.left + width - 1, place.top + height - 1) == colour &&
           pixels.At(place.left + width, place.top) == beneath && pixels.At(place.left, place.top + height) == beneath &&
           beneath != colour;
  };
  EXPECT_TRUE(WaitFor([&] { return shows(first, 53, 45, L"buttons_picture_first"); }));
  ASSERT_TRUE(SettingsWindow::ClickListRow(list, 1));
  EXPECT_TRUE(WaitFor([&] { return shows(second, 51, 9, L"buttons_picture_second"); }));
  ASSERT_TRUE(SettingsWindow::ClickListRow(list, 0));
  EXPECT_TRUE(WaitFor([&] { return shows(first, 53, 45, L"buttons_picture_first"); }));
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
}

// The choices over the groups of the button's state, one debugging mouse
// each: three of six visible put the Other choice on the fourth line at
// half width with "Select Function" beside it, checked for a task only the
// dialog offers, which lists the rest sorted with that task selected, and
// cancelling it keeps the task checked; a button without a "ButtonDownUp"
// state reads "Error" and offers nothing; a task the manual shift's text
// names shows no settings panel.
TEST_F(ButtonsE2e, TheChoicesFollowTheGroupOfTheButtonsState) {
  {
    SCOPED_TRACE("3 of 6");
    const QD_DUID duid = PlugDebugMouse(kThreeOfSixMouse);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page);
    ASSERT_TRUE(page);
    EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Nothing", L"Keystroke", L"Start a program", L"Other..."}));
    HWND other = GetDlgItem(page, kOther), select = GetDlgItem(page, kSelectFunction);
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(select) != FALSE; }));
    const RECT fourth = PlaceIn(page, GetDlgItem(page, 6035)), at = PlaceIn(page, other), beside = PlaceIn(page, select);
    EXPECT_EQ(at.left, fourth.left);
    EXPECT_EQ(at.top, fourth.top);
    EXPECT_EQ(at.right - at.left, (fourth.right - fourth.left) / 2);
    EXPECT_EQ(beside.top, at.top);
    EXPECT_GT(beside.left, at.right);
    window.Capture(L"buttons_three_of_six");

    ASSERT_TRUE(window.ClickWindow(select));
    HWND dialog = WaitForWindow(run_->Pid(), L"Select Function");
    ASSERT_TRUE(dialog);
    HWND combo = GetDlgItem(dialog, kSelectList);
    EXPECT_EQ(ornuitest::ComboEntries(combo), (std::vector<std::wstring>{L"Double click", L"Zoom in", L"Zoom out"}));
    EXPECT_EQ(WindowText(combo), L"Zoom in");
    window.CaptureWindow(dialog, L"buttons_select_function");
    ASSERT_TRUE(window.ClickWindow(GetDlgItem(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(other, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    EXPECT_EQ(ornuitest::ListText(GetDlgItem(page, kButtonList), 0, 1), L"Zoom in");
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
  {
    SCOPED_TRACE("no ButtonDownUp state");
    const QD_DUID duid = PlugDebugMouse(kNoStateMouse, false);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page, false);
    ASSERT_TRUE(page);
    HWND list = GetDlgItem(page, kButtonList);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(ItemText(list, 0, 1), L"Error");
    EXPECT_TRUE(ShownChoices(page).empty());
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
  {
    SCOPED_TRACE("manual shift");
    const QD_DUID duid = PlugDebugMouse(kManualShiftMouse);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page);
    ASSERT_TRUE(page);
    // The keystroke's own text shows its panel; the same handler under the
    // manual shift's text shows none.
    HWND keystroke = Choice(page, L"Keystroke");
    ASSERT_TRUE(keystroke);
    ASSERT_TRUE(window.ClickWindow(keystroke));
    ASSERT_TRUE(WaitFor([&] { return SettingsWindow::VisibleDescendant(page, 15037) != nullptr; }));
    HWND manual = Choice(page, L"Manual shift");
    ASSERT_TRUE(manual);
    ASSERT_TRUE(window.ClickWindow(manual));
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(manual, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    EXPECT_TRUE(WaitFor([&] { return SettingsWindow::VisibleDescendant(page, 15037) == nullptr; }));
    EXPECT_FALSE(Shown(page, 6055)) << "no settings caption";
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
  {
    SCOPED_TRACE("a name with *");
    const QD_DUID duid = PlugDebugMouse(kStarMouse);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page);
    ASSERT_TRUE(page);
    EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Nothing", L"Keystroke"}));
    HWND keystroke = Choice(page, L"Keystroke");
    ASSERT_TRUE(keystroke);
    ASSERT_TRUE(window.ClickWindow(keystroke));
    HWND list = GetDlgItem(page, kButtonList);
    EXPECT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"Keystroke"; }));
    EXPECT_TRUE(WaitFor([&] { return SettingsWindow::VisibleDescendant(page, 15037) != nullptr; })) << "its panel";
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
}

// The mouse's "DPIActive" as "user.xml" keeps it, empty when absent.
std::string StoredDpiActive(const std::string& user, ULONG model) {
  const size_t device = user.find("Model=\"" + std::to_string(model) + "\"");
  if (device == std::string::npos) return "";
  const size_t end = user.find("</Device>", device);
  const size_t at = user.find("DPIActive=\"", device);
  if (at == std::string::npos || at > end) return "";
  return user.substr(at + 11, user.find('"', at + 11) - at - 11);
}

// A resolution mouse (increase button 5): a control standing for buttons
// 5 and 6 switches the resolution buttons on with "Resolution up and down"
// and off with any other task; one standing for button 5 alone leaves them
// as they are. Read in "user.xml" after OK.
TEST_F(ButtonsE2e, AResolutionButtonsTaskSwitchesTheResolutionButtons) {
  struct Case {
    ULONG model;
    const wchar_t* task;
    const char* stored;
  };
  for (const Case& c : {Case{kDpiPairMouse, L"Keystroke", "0"}, Case{kDpiPairMouse, L"Resolution up and down", "1"},
                        Case{kDpiOneMouse, L"Keystroke", "1"}}) {
    SCOPED_TRACE(std::to_string(c.model) + " " + Narrow(c.task));
    // The control standing for two buttons registers those instead.
    const QD_DUID duid = PlugDebugMouse(c.model, c.model == kDpiOneMouse);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowButtonsPage(&page);
    ASSERT_TRUE(page);
    HWND choice = Choice(page, c.task);
    ASSERT_TRUE(choice);
    ASSERT_TRUE(window.ClickWindow(choice));
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(choice, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
    EXPECT_TRUE(WaitFor([&] { return StoredDpiActive(ReadFileBytes(stage_->UserFile()), c.model) == c.stored; }))
        << ReadFileBytes(stage_->UserFile());
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
}

using Maps = std::vector<std::string>;

// The HID filter's mouse, its buttons 1 and 2 the swap pair: three rows
// start on the third; the box shows on the pair's rows alone; checked, it
// exchanges the two buttons in the filter's map set and the rows' tasks,
// which Restore Defaults undoes. Windows' own swap ("SwapMouseButtons",
// read again at the setting's change notice) shows the note and the rows'
// descriptions exchanged: "1" and "0 " swap, "OFF" does not.
TEST_F(ButtonsE2e, TheSwapBoxExchangesThePairInTheFilterAndOnThePage) {
  // The swap pair's remap items in the filter's map set.
  const auto SwapMaps = [] {
    const std::string head = "map action=32 page=0x9 ";
    Maps maps;
    for (const std::string& line : stage_->World().Ask("filterset hidmouse hid-mouse").lines)
      if (line.rfind(head, 0) == 0) maps.push_back(line.substr(head.size()));
    return maps;
  };
  stage_->World().Ask("unplug velmouse20");
  const std::string done = "DONE Registering button 3 device =" + std::to_string(kFilterMouse);
  const size_t registered = Occurrences(ReadFileBytes(VelmarisLog()), done);
  ASSERT_TRUE(stage_->World().Ask("plug hidmouse").ok);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), done) > registered; }));
  HWND page = nullptr;
  SettingsWindow window = ShowButtonsPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kButtonList), swap = GetDlgItem(page, kSwap), note = GetDlgItem(page, 6160);
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  const zephtest::RemoteList rows(list, pid);
  const auto tasks = [&] { return std::vector<std::wstring>{rows.Text(0, 1), rows.Text(1, 1), rows.Text(2, 1)}; };
  using Tasks = std::vector<std::wstring>;
  ASSERT_EQ(rows.Count(), 3);
  EXPECT_EQ(rows.Selected(), 2) << "three rows start on the third";
  EXPECT_EQ(tasks(), (Tasks{L"Default", L"Double click", L"Nothing"}));
  EXPECT_FALSE(IsWindowVisible(swap));
  ASSERT_TRUE(window.ClickListRow(list, 1));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(swap) != FALSE; }));
  EXPECT_EQ(SendMessageW(swap, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowVisible(note));
  window.Capture(L"buttons_swap_pair");

  ASSERT_TRUE(window.ClickWindow(swap));
  EXPECT_TRUE(WaitFor([&] { return SwapMaps() == Maps{"usage=0x1 target=0x2", "usage=0x2 target=0x1"}; }))
      << ::testing::PrintToString(SwapMaps());
  EXPECT_TRUE(WaitFor([&] { return tasks() == Tasks{L"Double click", L"Default", L"Nothing"}; }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return SwapMaps().empty(); })) << ::testing::PrintToString(SwapMaps());
  EXPECT_TRUE(WaitFor([&] { return tasks() == Tasks{L"Default", L"Double click", L"Nothing"}; }));
  ASSERT_TRUE(window.ClickListRow(list, 2));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(swap); })) << "not a row of the pair";

  RegValueGuard windowsSwap(HKEY_CURRENT_USER, L"Control Panel\\Mouse", L"SwapMouseButtons");
  struct Case {
    const wchar_t* value;
    bool swapped;
  };
  for (const Case& c : {Case{L"1", true}, Case{L"OFF", false}, Case{L"0 ", true}}) {
    SCOPED_TRACE(Narrow(c.value));
    ASSERT_TRUE(windowsSwap.SetString(c.value));
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window.Frame(), WM_SETTINGCHANGE, SPI_SETMOUSEBUTTONSWAP, 0, SMTO_NORMAL, 10000, &answer);
    const Tasks expected = c.swapped ? Tasks{L"Double click", L"Default", L"Nothing"} : Tasks{L"Default", L"Double click", L"Nothing"};
    EXPECT_TRUE(WaitFor([&] { return tasks() == expected; })) << Narrow(tasks()[0]);
    ASSERT_TRUE(window.ClickListRow(list, 0));
    EXPECT_TRUE(WaitFor([&] { return (IsWindowVisible(note) != FALSE) == c.swapped; }));
    if (c.swapped) window.Capture(L"buttons_windows_swap");
  }
  ASSERT_TRUE(windowsSwap.SetString(L"0"));
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  ASSERT_TRUE(stage_->World().Ask("unplug hidmouse").ok);
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
}

// The command line of a start record: what follows "start PID TICK ".
std::string CommandLineOf(const std::string& start) {
  size_t at = 0;
  for (int field = 0; field < 3 && at != std::string::npos; ++field) at = start.find(' ', at + 1);
  return at == std::string::npos ? "" : start.substr(at + 1);
}

// The road of a program start: chosen on the page with its file typed into
// its panel, OK; each press runs the program once with its command line,
// also after the program's restart; an assignment cancelled leaves it; and
// Restore Defaults gives the control its description's set again.
TEST_F(ButtonsE2e, AProgramStartRunsAtEachPressAcrossARestartAndACancelLeavesIt) {
  const std::string done = "DONE Registering button " + std::to_string(kControlButton) + " device =" +
                           std::to_string(kControlMouseModel);
  const size_t registered = Occurrences(ReadFileBytes(VelmarisLog()), done);
  stage_->World().Ask("unplug velmouse20");
  ASSERT_TRUE(stage_->World().Ask("plug velmouse20").ok);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), done) > registered; }));
  const std::wstring program = stage_->ProgramDir() + L"zephstart.exe";

  HWND page = nullptr;
  SettingsWindow window = ShowButtonsPage(&page);
  ASSERT_TRUE(page);
  HWND start = Choice(page, L"Start a program");
  ASSERT_TRUE(start);
  ASSERT_TRUE(window.ClickWindow(start));
  HWND file = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (file = SettingsWindow::VisibleDescendant(page, 15006)) != nullptr; }));
  ASSERT_TRUE(window.ClickWindow(file));
  ASSERT_TRUE(WaitFor([&] { return window.Focus() == file; }));
  TypeText(program);
  ASSERT_TRUE(WaitFor([&] { return WindowText(file) == program; })) << Narrow(WindowText(file));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("HandlerSet=\"LaunchApplication\"") != std::string::npos &&
           user.find("zephstart.exe") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  const std::string expected = "\"" + Narrow(program) + "\"";
  Press();
  ASSERT_TRUE(WaitFor([&] { return StartLines("zephstart.exe").size() == 1; })) << StartLines("zephstart.exe").size();
  EXPECT_EQ(CommandLineOf(StartLines("zephstart.exe")[0]), expected);

  // Another task chosen, then Cancel: the press still starts the program.
  window = ShowButtonsPage(&page);
  ASSERT_TRUE(page);
  HWND nothing = Choice(page, L"Nothing");
  ASSERT_TRUE(nothing);
  ASSERT_TRUE(window.ClickWindow(nothing));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(nothing, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  Press();
  ASSERT_TRUE(WaitFor([&] { return StartLines("zephstart.exe").size() == 2; })) << StartLines("zephstart.exe").size();
  EXPECT_EQ(CommandLineOf(StartLines("zephstart.exe")[1]), expected);

  // The program ends and starts again: the press does the same.
  velmaris::Run shutdown(*stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  shutdown.WaitExit();
  ASSERT_TRUE(run_->WaitExit().has_value());
  delete run_;
  run_ = new velmaris::Run(*stage_);
  ASSERT_TRUE(ornuitest::StartLogged(*run_));
  Press();
  ASSERT_TRUE(WaitFor([&] { return StartLines("zephstart.exe").size() == 3; })) << StartLines("zephstart.exe").size();
  EXPECT_EQ(CommandLineOf(StartLines("zephstart.exe")[2]), expected);

  // Restore Defaults: the description's set again, kept by OK.
  window = ShowButtonsPage(&page);
  ASSERT_TRUE(page);
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  HWND list = GetDlgItem(page, kButtonList);
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"Nothing"; }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    return ReadFileBytes(stage_->UserFile()).find("HandlerSet=\"LaunchApplication\"") == std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

}  // namespace
