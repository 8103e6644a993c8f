// The media-keypad tab's key page end to end: Velmaris.exe from a copy of
// the product folder with the real settings library over ZEPHSIM's
// hidkeys.sim behind the HID filter module, described as a remote-view
// keypad with two hot keys and a plain key, driven with real input. A key
// given a task on the page runs it at its next press in ZEPHSIM. Keypads of
// the debugging module stand for those this software does not serve. One
// stage and one start; the dialogs' "Arial" drawn in the machine's
// condensed face.
#include <gtest/gtest.h>

#include "ImageFiles.h"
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

constexpr ULONG kPadModel = 0x02000D08;
constexpr ULONG kPlayKey = 0xF00012, kNextKey = 0xF00013;
constexpr int kTablixTab = 200, kKeysPage = 4;
constexpr int kKeyList = 6156, kRestore = 6152, kNotice = 8233, kUpdates = 8059, kNoticePicture = 8249,
              kEolText = 8244, kEolPlace = 8247, kLink = 7100, kSeparator = 8258, kSelectKey = 6053,
              kPicturePlace = 6171;
constexpr int kChoices[] = {6143, 6144, 6145, 6146, 6147, 6148, 6149, 6150, 6151};

std::vector<std::wstring> ShownChoices(HWND page) { return ornuitest::ShownCaptions(page, kChoices); }

HWND Choice(HWND page, const std::wstring& caption) { return ornuitest::ShownWithCaption(page, kChoices, caption); }

using ornuitest::HasColour;

bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Checked(HWND choice) { return SendMessageW(choice, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::wstring ItemText(HWND list, int item, int column) { return ornuitest::ListText(list, item, column); }

std::string Key(ULONG number, const char* name, bool hot, const char* group = "PadKeyGroup") {
  const std::string n = std::to_string(number);
  return "<Button Number=\"" + n + "\" Name=\"" + name + "\">" + (hot ? "<Param Type=\"Hotkey\"/>" : "") +
         "<Trigger Class=\"ButtonPress\"><Param Button=\"" + n +
         "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\" HandlerSetGroup=\"" + group +
         "\"/></Trigger></Button>";
}

// A keypad: the remote view, two hot keys (the filter's key sequences), the
// second with ten tasks, and a key that is not one.
std::string PadDescription(ULONG model, const std::string& attributes = "", const std::string& params = "",
                           const char* name = "Sim Keypad") {
  return "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"2\" DisplayName=\"" + name + "\"" +
         attributes + " NumberOfButtons=\"3\"><Param ViewUIType=\"Remote\"/>" + params + "<Buttons>" +
         Key(kPlayKey, "Play", true) + Key(kNextKey, "Next", true, "PadTenGroup") + Key(0xF00014, "Plain", false) +
         "</Buttons><Bitmap><Page><Button Bmp=\"PadPlay.png\"/><Button Bmp=\"PadNext.png\"/></Page></Bitmap>"
         "</Device></Devices>";
}

// The debugging module's keypads: a future model, one without software
// support, one at its end of life.
constexpr ULONG kFutureModel = 0x2000071, kNoSoftwareModel = 0x2007712, kEndOfLifeModel = 0x2007713,
                kServedModel = 0x2007714, kNoHotKeyModel = 0x2007715;

class TablixE2e : public ornuitest::ProgramSuite<TablixE2e> {
 protected:
  static void SetUpTestSuite() {
    const bool made = MakeStage();
    Start(made && stage_->PutHidModule() && stage_->PutRealSettingsLibrary() &&
          stage_->PutDescription(L"Keyboard", kPadModel, PadDescription(kPadModel)) &&
          stage_->PutDescription(L"Keyboard", kFutureModel, PadDescription(kFutureModel)) &&
          stage_->PutDescription(L"Keyboard", kNoSoftwareModel, PadDescription(kNoSoftwareModel, " NoSWSupport=\"1\"")) &&
          stage_->PutDescription(L"Keyboard", kEndOfLifeModel,
                                 PadDescription(kEndOfLifeModel, "", "<Param IsEOLDevice=\"1\"/>")) &&
          stage_->PutDescription(L"Keyboard", kNoHotKeyModel,
                                 "<Devices><Device Model=\"" + std::to_string(kNoHotKeyModel) +
                                     "\" Class=\"2\" DisplayName=\"Plain Keypad\" NumberOfButtons=\"1\"><Param "
                                     "ViewUIType=\"Remote\"/><Buttons>" + Key(kNextKey, "Plain", false) +
                                     "</Buttons></Device></Devices>") &&
          stage_->PutDescription(L"Keyboard", kServedModel, PadDescription(kServedModel, "", "", "Debug Keypad")) &&
          stage_->AddHandlerSets("<HandlerSet Name=\"PadZero\" HelpString=\"Zero task\"><Handler Class=\"HandlerBlank\"/>"
                                 "</HandlerSet><HandlerSet Name=\"PadQuiet\" HelpString=\"A quiet key\"><Handler "
                                 "Class=\"HandlerBlank\"/></HandlerSet>") &&
          stage_->AddHandlerSetGroups(
              "<HandlerSetGroup Name=\"PadKeyGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,LaunchApplication\"/>"
              "<HandlerSetGroup Name=\"PadTenGroup\" HandlerSetNames=\"Blank,KeystrokeAssignment,LaunchApplication,"
              "ZoomIn,ZoomOut,MiddleMouseButton,DoubleClick,GenericMouseButton,PadZero,PadQuiet\"/>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n") &&
          stage_->PutAs(MarkerRun::Program(), L"ZEZudoz.exe") &&
          WriteFlatImage(stage_->ProgramDir() + L"DeviceXML\\PadPlay.png", 60, 60, 0xFFC02020) &&
          WriteFlatImage(stage_->ProgramDir() + L"DeviceXML\\PadNext.png", 60, 60, 0xFF20A040) && World().Load("hidkeys.sim") &&
          World().Ask("plug hidkeys").ok,
          kNextKey);
  }

  // The settings window on the media-keypad tab's key page, once it shows
  // (with its keys, unless expected without).
  static SettingsWindow ShowPage(HWND* page, bool withKeys = true) {
    return ProgramSuite::ShowPage(kTablixTab, kKeysPage, L"Button Settings", kKeyList, page, withKeys);
  }

  // A press and release of the keypad's key as its filter reports it.
  static bool Press(ULONG key) {
    const std::string usage = "usage hidkeys hid-keyboard 0xF0 " + std::to_string(key & 0xFFFF) + " ";
    const zephsim::Answer down = World().Ask(usage + "1"), up = World().Ask(usage + "0");
    const auto sent = [](const zephsim::Answer& a) {
      return a.ok && !a.lines.empty() && a.lines[0].find("sent=1") != std::string::npos;
    };
    return sent(down) && sent(up);
  }

  // A keypad of the debugging module alone on its tab, once the program
  // registered its hot key.
  static QD_DUID PlugDebugPad(ULONG model) {
    return PlugAlone({"hidkeys"}, QD_DEVICETYPE_KEYBOARD, model, QD_EVENT_KEYBOARD_KEY, kNextKey);
  }
};

// The page lists the hot keys alone; the group's first task, whose name has
// no "*", shows as "Restore default". Enter in the list does nothing. The
// second key given a keystroke, OK: "user.xml" holds it and the key's next
// press in ZEPHSIM types it into notepad.
TEST_F(TablixE2e, AHotKeyGivenAKeystrokeTypesItAtItsNextPress) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  EXPECT_EQ(window.PageKeys().at(0), kKeysPage);
  HWND list = GetDlgItem(page, kKeyList);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(ItemText(list, 0, 0), L"Play");
  EXPECT_EQ(ItemText(list, 1, 0), L"Next");
  EXPECT_EQ(ItemText(list, 0, 1), L"Nothing");
  EXPECT_EQ(ShownChoices(page), (std::vector<std::wstring>{L"Restore default", L"Keystroke", L"Start a program"}));
  EXPECT_TRUE(Checked(Choice(page, L"Restore default")));
  EXPECT_FALSE(Shown(page, kNotice));
  EXPECT_FALSE(Shown(page, kUpdates));
  EXPECT_FALSE(Shown(page, kNoticePicture));
  EXPECT_FALSE(Shown(page, kEolText));
  EXPECT_TRUE(Shown(page, kSeparator));
  // The picture of the selected key in the picture's place.
  const RECT picture = ornuitest::PlaceIn(window.View(), GetDlgItem(page, kPicturePlace));
  const POINT inside{picture.left + 20, picture.top + 20};
  EXPECT_EQ(window.Capture(L"tablix_keys_page").At(inside.x, inside.y), RGB(0xC0, 0x20, 0x20));

  ASSERT_TRUE(window.ClickListRow(list, 1));
  EXPECT_TRUE(WaitFor([&] { return window.Capture(L"tablix_next_key").At(inside.x, inside.y) == RGB(0x20, 0xA0, 0x40); }));
  ASSERT_TRUE(WaitFor([&] { return window.Focus() == list; }));
  PressKey(VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 1; }));
  EXPECT_TRUE(IsWindowVisible(page));
  EXPECT_TRUE(IsWindowVisible(window.Frame()));
  EXPECT_EQ(window.ShownPage(), page);

  HWND keystroke = Choice(page, L"Keystroke");
  ASSERT_TRUE(keystroke);
  ASSERT_TRUE(window.GiveKeystroke(page, keystroke, 'W', L"W"));
  EXPECT_EQ(ItemText(list, 1, 1), L"Keystroke");
  EXPECT_EQ(ItemText(list, 0, 1), L"Nothing");
  window.Capture(L"tablix_keys_keystroke");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("HandlerSet=\"KeystrokeAssignment\"") != std::string::npos &&
           user.find("VirtualKey=\"87\"") != std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());

  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(notepad.Activate());
  EXPECT_TRUE(Press(kNextKey));
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "w"; })) << notepad.Text();
  notepad.Close();
}

// Restore Defaults gives every key its description's task back; OK keeps
// that in "user.xml".
TEST_F(TablixE2e, RestoreDefaultsPutsEveryKeyBack) {
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  HWND list = GetDlgItem(page, kKeyList);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  ASSERT_TRUE(window.ClickListRow(list, 0));
  HWND program = Choice(page, L"Start a program");
  ASSERT_TRUE(program);
  ASSERT_TRUE(window.ClickWindow(program));
  ASSERT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"Start a program"; })) << Narrow(ItemText(list, 0, 1));
  EXPECT_EQ(ItemText(list, 1, 1), L"Keystroke") << "kept from the last visit";

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 0, 1) == L"Nothing" && ItemText(list, 1, 1) == L"Nothing"; }));
  EXPECT_TRUE(Checked(Choice(page, L"Restore default")));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] {
    const std::string user = ReadFileBytes(stage_->UserFile());
    return user.find("KeystrokeAssignment") == std::string::npos && user.find("LaunchApplication") == std::string::npos;
  })) << ReadFileBytes(stage_->UserFile());
}

// Keypads this software does not serve, made at the driver by the
// debugging module one at a time: a future model gets the updater's hint
// and "Check for updates", which starts the updater with the check's
// arguments; one without software support the other hint without the
// button; one at its end of life keeps its keys and shows the warning with
// its picture at its place, magenta left out; on an OEM installation the
// online-help link stays hidden.
TEST_F(TablixE2e, ThePageTellsOfKeypadsThisSoftwareDoesNotServe) {
  struct Case {
    ULONG model;
    const wchar_t* notice;  // null: served
    const wchar_t* shot;
  };
  const std::wstring future = L"This device is newer than this version of Velmaris. Check for updates to get the "
                              L"software that serves it.";
  const std::wstring none = L"This device works without Velmaris: it needs no software and has no settings here.";
  RegValueGuard channel(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel");
  RegValueGuard updater(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation");
  const std::wstring folder = stage_->ProgramDir();
  ASSERT_TRUE(updater.SetString(folder.substr(0, folder.size() - 1)));
  for (const Case& c : {Case{kFutureModel, future.c_str(), L"tablix_future_pad"},
                        Case{kNoSoftwareModel, none.c_str(), L"tablix_no_software_pad"},
                        Case{kEndOfLifeModel, nullptr, L"tablix_end_of_life_pad"}}) {
    SCOPED_TRACE(std::to_string(c.model));
    if (!c.notice) {
      ASSERT_TRUE(channel.SetString(L"oem"));
    }
    const QD_DUID duid = PlugDebugPad(c.model);
    ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
    HWND page = nullptr;
    SettingsWindow window = ShowPage(&page, !c.notice);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Shown(page, kLink)) << (c.notice ? "the notice" : "an OEM installation");
    if (c.notice) {
      EXPECT_TRUE(WaitFor([&] { return Shown(page, kNotice); }));
      EXPECT_EQ(WindowText(GetDlgItem(page, kNotice)), c.notice);
      EXPECT_TRUE(Shown(page, kNoticePicture));
      EXPECT_EQ(Shown(page, kUpdates), c.model == kFutureModel);
      EXPECT_FALSE(Shown(page, kKeyList));
      EXPECT_FALSE(Shown(page, kSelectKey));
      EXPECT_FALSE(Shown(page, kSeparator));
      EXPECT_TRUE(ShownChoices(page).empty());
      EXPECT_FALSE(Shown(page, kRestore));
      // The warning's picture with its magenta key colour left out.
      const zephtest::WindowPixels shot = window.Capture(c.shot);
      const RECT picture = ornuitest::PlaceIn(window.View(), GetDlgItem(page, kNoticePicture));
      EXPECT_TRUE(HasColour(shot, picture, RGB(0xF0, 0xC0, 0x10)));
      EXPECT_FALSE(HasColour(shot, picture, RGB(0xFF, 0x00, 0xFF)));
      if (c.model == kFutureModel) {
        ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kUpdates)));
        EXPECT_TRUE(WaitFor([&] {
          const std::string starts = Starts();
          const size_t at = starts.find("ZEZudoz.exe");
          return at != std::string::npos && starts.find("/check /po:0 ", at) != std::string::npos;
        })) << Starts();
      }
    } else {
      EXPECT_TRUE(Shown(page, kKeyList));
      EXPECT_EQ(SendMessageW(GetDlgItem(page, kKeyList), LVM_GETITEMCOUNT, 0, 0), 2);
      EXPECT_TRUE(Shown(page, kEolText));
      EXPECT_FALSE(Shown(page, kNotice));
      EXPECT_FALSE(Shown(page, kNoticePicture));
      ornuitest::ExpectEndOfLifeWarning(window, GetDlgItem(page, kEolPlace), c.shot);
    }
    EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
    ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
  }
}

// A keypad without hot keys: an empty list and no choices.
TEST_F(TablixE2e, AKeypadWithoutHotKeysListsNothingAndOffersNothing) {
  const QD_DUID duid = PlugDebugPad(kNoHotKeyModel);
  ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page, false);
  ASSERT_TRUE(page);
  EXPECT_TRUE(WaitFor([&] { return WindowText(window.BarControl(8060)) == L"Plain Keypad"; }));
  EXPECT_EQ(SendMessageW(GetDlgItem(page, kKeyList), LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_TRUE(ShownChoices(page).empty()) << Narrow(ShownChoices(page).empty() ? L"" : ShownChoices(page)[0]);
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  ASSERT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
}

constexpr int kOther = 6151, kSelectFunction = 6177, kSelectList = 6119, kBarDevice = 8060;

// The entries of the select-function dialog's list.
using ornuitest::ComboEntries;

// A key of ten tasks: the Other choice stands for the two that do not fit,
// which "Select Function" lists sorted, the current one selected; the one
// chosen there checks the Other choice, beside which the button shows.
// The keypad unplugged in ZEPHSIM while the dialog is open: the dialog
// closes and the page, now on the other keypad, changes nothing, not even
// its selection.
TEST_F(TablixE2e, SelectFunctionOffersTheRestAndAKeypadGoneMeanwhileChangesNothing) {
  // The filter's keypad first, which the tab then shows; the other beside.
  const std::string done = "DONE Registering button " + std::to_string(kNextKey);
  const size_t registered = Occurrences(ReadFileBytes(VelmarisLog()), done);
  World().Ask("unplug hidkeys");
  ASSERT_TRUE(World().Ask("plug hidkeys").ok);
  ASSERT_TRUE(WaitFor([&] { return Occurrences(ReadFileBytes(VelmarisLog()), done) > registered; }));
  const QD_DUID duid = debug_->Plug(QD_DEVICETYPE_KEYBOARD, kServedModel, QD_EVENT_KEYBOARD_KEY, kNextKey);
  ASSERT_NE(duid, QD_INVALID_DUID_VALUE);

  HWND page = nullptr;
  SettingsWindow window = ShowPage(&page);
  ASSERT_TRUE(page);
  ASSERT_TRUE(WaitFor([&] { return WindowText(window.BarControl(kBarDevice)) == L"Sim Keypad"; }))
      << Narrow(WindowText(window.BarControl(kBarDevice)));
  HWND list = GetDlgItem(page, kKeyList);
  ASSERT_TRUE(window.ClickListRow(list, 1));
  HWND other = GetDlgItem(page, kOther);
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(other) && WindowText(other) == L"Other..."; }));
  EXPECT_EQ(ShownChoices(page).size(), 9u);
  EXPECT_FALSE(Shown(page, kSelectFunction));

  ASSERT_TRUE(window.ClickWindow(other));
  HWND dialog = WaitForWindow(run_->Pid(), L"Select Function");
  ASSERT_TRUE(dialog);
  HWND combo = GetDlgItem(dialog, kSelectList);
  EXPECT_EQ(ComboEntries(combo), (std::vector<std::wstring>{L"A quiet key", L"Zero task"}));
  window.CaptureWindow(dialog, L"tablix_select_function");
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(dialog, IDOK)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 1, 1) == L"Zero task"; })) << Narrow(ItemText(list, 1, 1));
  EXPECT_TRUE(Checked(other));
  EXPECT_TRUE(WaitFor([&] { return Shown(page, kSelectFunction); }));
  window.Capture(L"tablix_other_task");

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kSelectFunction)));
  dialog = WaitForWindow(run_->Pid(), L"Select Function");
  ASSERT_TRUE(dialog);
  combo = GetDlgItem(dialog, kSelectList);
  EXPECT_EQ(WindowText(combo), L"Zero task") << "the current one selected";
  ASSERT_TRUE(World().Ask("unplug hidkeys").ok);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(WaitFor([&] { return WindowText(window.BarControl(kBarDevice)) == L"Debug Keypad"; }))
      << Narrow(WindowText(window.BarControl(kBarDevice)));
  page = window.ShownPage();
  ASSERT_TRUE(page);
  list = GetDlgItem(page, kKeyList);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
  EXPECT_EQ(ItemText(list, 0, 1), L"Nothing");
  EXPECT_EQ(ItemText(list, 1, 1), L"Nothing");
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0);
  EXPECT_TRUE(run_->Running());
  EXPECT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_EQ(debug_->Module().Remove(duid), QD_SUCCESS);
}

}  // namespace
