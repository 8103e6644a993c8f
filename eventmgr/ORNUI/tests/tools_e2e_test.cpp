// The tools tab's pages end to end: Velmaris.exe from a copy of the product
// folder with the real settings library, each page reached by its tabs and
// driven with real input, the effect read in the event manager's options
// (through the recording plug-in), in "user.xml", on Wine's tray, in what a
// test window hears and in the command lines of the programs started (marker
// copies). One stage and one program start per group of cases.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "DesktopKit.h"
#include "FakeQcm.h"
#include "FeatureCacheBytes.h"
#include "HubTestRequests.h"
#include "Marker.h"
#include "PageDriving.h"
#include "SettingsStage.h"
#include "SettingsWindow.h"
#include "TrayOnScreen.h"
#include "VelmarisStage.h"
#include "WindowThread.h"
#include "RealInput.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using ornuitest::CloseLeftWindow;
using ornuitest::OpenPage;
using ornuitest::PageItem;
using ornuitest::SettingsWindow;
using ornuitest::SetStagedText;
using ornuitest::Shown;
using ornuitest::StagedText;
using ornuitest::StartedIn;
using ornuitest::StartsIn;

constexpr int kToolsTab = 100, kKeyboardTab = 2, kIndicatorPage = 2;
constexpr ULONG kKeyboard = 0x02000B40;
constexpr unsigned long kKeyboardHotKey = 15728710;
constexpr wchar_t kVM6[] = L"SOFTWARE\\Tarvello\\VM6";
constexpr wchar_t kZarAru[] = L"Software\\Tarvello\\ZarAru6";
constexpr COLORREF kIconLeft = RGB(250, 0, 250), kIconRight = RGB(0, 200, 0);

// The indicator page's controls.
constexpr int kIndicatorTitle = 6076, kTrayIcon = 6072, kWebUpdates = 6075, kCheckNow = 8059, kConfigure = 8056,
              kDiagnostics = 8041, kRestore = 6130, kShowKeyboard = 6273, kShowBattery = 6274, kShowVolume = 6275,
              kShowKey = 6276, kBeep = 6193, kShowTray = 6194, kShowPopup = 6195, kMirror = 6192;

bool IconShown() { return FindTrayIcon({kIconLeft, kIconRight}).shown; }

bool Checked(HWND item) { return SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The keyboard of xppbatt.sim with the recording plug-in among its macros
// and its tray and pop-up lock-key indicators asked for.
std::string IndicatorKeyboard() {
  std::string xml = ReadFileBytes(TestDir() + L"ornui\\xppbatt.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  const size_t device = xml.find("<Device ");
  xml.insert(xml.find('>', device) + 1, "<Param ShowKeyboardTrayPopupSettings=\"1\"/>");
  // The hot key's task is the plug-in's, which makes it meet its host.
  const std::string blank = "HandlerSet=\"Blank\"";
  xml.replace(xml.find(blank), blank.size(), "HandlerSet=\"RecordA\"");
  return xml;
}

// Options stored before the start: values other than "1" and "0".
const char kIndicatorUserFile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
    "<UserOption Name=\"ShowKeyboardTraySettings\">x</UserOption>"
    "<UserOption Name=\"BeepKeyboardSettings\">x</UserOption>"
    "<UserOption Name=\"OSDWindowPosition\">3</UserOption>"
    "</UserOptions></Source>\n";

// ---------------------------------------------------------------------------
// The tools tab over xppbatt.sim's keyboard: the indicator page with the
// lock-key plug-in's file in place, the updater launcher a marker copy.
class ToolsPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    starts_ = new TempDir();
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts_->Path() + L"starts").c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
    logs_ = new FakeLogs();
    stage_ = new Stage({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    updater_ = new TempDir();
    install_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kVM6, L"QXInstallLocation");
    trayDefault_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kZarAru, L"ShowTrayIcon");
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          WriteFileBytes(stage_->ProgramDir() + L"Images\\128.ico", TwoColourIcon(kIconLeft, kIconRight)) &&
          PutLampPlugin(true) && CopyFileW(MarkerRun::Program().c_str(), Updater().c_str(), FALSE) &&
          install_->SetString(updater_->Path().substr(0, updater_->Path().size() - 1)) && trayDefault_->Delete() &&
          stage_->AddHandlerSets("<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>") &&
          stage_->PutDescription(L"Keyboard", kKeyboard, IndicatorKeyboard()) &&
          stage_->PutUserFile(kIndicatorUserFile) && stage_->World().Load("xppbatt.sim") &&
          stage_->World().Ask("plug xppbatt").ok;
    run_ = new velmaris::Run(*stage_);
    // The updater's timer starts the launcher once soon after the start:
    // its window comes and goes before the cases click.
    ok_ = ok_ && ornuitest::StartLogged(*run_, kKeyboardHotKey) && WaitFor(IconShown) &&
          WaitFor([] { return Starts().find(" /po:0 ") != std::string::npos; }) && LaunchersGone();
  }
  static void TearDownTestSuite() {
    delete run_;
    delete stage_;
    delete trayDefault_;
    delete install_;
    delete updater_;
    delete logs_;
    for (const wchar_t* name : {L"HUBTEST_REQUESTS", L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  static std::wstring Updater() { return updater_->Path() + L"ZEZudoz.exe"; }
  static bool PutLampPlugin(bool present) {
    const std::wstring path = stage_->ProgramDir() + L"Macros\\KeyLampAction.dll";
    return present ? WriteFileBytes(path, "not a library") : DeleteFileW(path.c_str()) != FALSE;
  }
  static std::string Starts() { return StartsIn(*starts_); }
  // The marker copies started as the launcher have ended (each shows its
  // window before it ends, which takes the front from the settings).
  static bool LaunchersGone() {
    return WaitFor([] { return ProcessesNamed(L"ZEZudoz.exe").empty(); });
  }
  // The event manager's option as it holds it now.
  static std::wstring Option(const wchar_t* name) {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kHubTestQuery, std::wstring(L"option|") + name, answer);
    const size_t line = answer.find(L'\n');
    return line == std::wstring::npos ? L"<" + answer + L">" : answer.substr(line + 1);
  }
  // Whether the event manager holds the keyboard's object.
  static bool KeyboardKnown() {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kHubTestQuery, L"param|2000b40|ShowKeyboardTrayPopupSettings", answer);
    return answer.rfind(L"error", 0) != 0;
  }
  // The option's text in "user.xml"; "none" without it.
  static std::string StoredOption(const std::string& name) {
    const std::string user = ReadFileBytes(stage_->UserFile());
    const std::string open = "Name=\"" + name + "\">";
    const size_t at = user.find(open);
    if (at == std::string::npos) return "none";
    const size_t from = at + open.size();
    return user.substr(from, user.find('<', from) - from);
  }
  // What stood in front when a click had no effect.
  static std::string Front(const SettingsWindow& window) {
    HWND front = GetForegroundWindow();
    DWORD pid = 0;
    GetWindowThreadProcessId(front, &pid);
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    window.Capture(L"front");
    return "front " + Narrow(SettingsWindow::ClassOf(front)) + " '" + Narrow(WindowText(front)) + "' pid " +
           std::to_string(pid) + " (program " + std::to_string(run_->Pid()) + "), frame " +
           (front == window.Frame() ? "in front" : "behind") + ", under the pointer " +
           Narrow(SettingsWindow::ClassOf(under)) + " id " + std::to_string(GetDlgCtrlID(under));
  }
  // The window opened on the indicator page, once it shows its title and
  // is in front.
  static SettingsWindow ShowIndicatorPage() {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    EXPECT_TRUE(OpenPage(window, kToolsTab, kIndicatorPage));
    EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kIndicatorTitle)) == L"Velmaris Options"; }));
    EXPECT_TRUE(window.Activate());
    return window;
  }

  static FakeLogs* logs_;
  static TempDir *starts_, *updater_;
  static RegValueGuard *install_, *trayDefault_;
  static Stage* stage_;
  static velmaris::Run* run_;
  static bool ok_;
};

FakeLogs* ToolsPages::logs_ = nullptr;
TempDir* ToolsPages::starts_ = nullptr;
TempDir* ToolsPages::updater_ = nullptr;
RegValueGuard* ToolsPages::install_ = nullptr;
RegValueGuard* ToolsPages::trayDefault_ = nullptr;
Stage* ToolsPages::stage_ = nullptr;
velmaris::Run* ToolsPages::run_ = nullptr;
bool ToolsPages::ok_ = false;

// Opening the page broadcasts the tray indicators' state once; the stored
// "x" shows checked under the not-0 rule and unchecked for the beep, and is
// stored back as "1" and "0". Each box stores its option at once; the
// master switch disables the three below it, which keep their values; OK
// keeps them in "user.xml".
TEST_F(ToolsPages, IndicatorBoxesStoreTheirOptionsAtOnce) {
  ornuitest::BroadcastEar ear(L"VelmarisShowAllTrayLockIcons");
  ASSERT_TRUE(ear.Ok());
  SettingsWindow window = ShowIndicatorPage();
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(WaitFor([&] { return ear.Heard() == 1; })) << ear.Heard();
  EXPECT_EQ(ear.Last(), 1);
  EXPECT_TRUE(Checked(GetDlgItem(page, kShowTray)));
  EXPECT_FALSE(Checked(GetDlgItem(page, kBeep)));
  EXPECT_TRUE(Checked(GetDlgItem(page, kTrayIcon)));
  EXPECT_EQ(Option(L"ShowKeyboardTraySettings"), L"1");
  EXPECT_EQ(Option(L"BeepKeyboardSettings"), L"0");
  for (int id : {kShowKeyboard, kShowBattery, kShowVolume, kShowKey, kBeep, kShowTray, kShowPopup, kTrayIcon})
    EXPECT_TRUE(Shown(window, id)) << id;
  EXPECT_FALSE(Shown(window, kMirror));
  EXPECT_FALSE(Shown(window, kDiagnostics));
  window.Capture(L"tools_indicator");

  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kBeep)));
  EXPECT_TRUE(WaitFor([&] { return Option(L"BeepKeyboardSettings") == L"1"; }));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kShowTray)));
  EXPECT_TRUE(WaitFor([&] { return ear.Heard() == 2 && ear.Last() == 0; })) << ear.Heard() << " " << ear.Last();
  EXPECT_EQ(Option(L"ShowKeyboardTraySettings"), L"0");
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kShowKeyboard)));
  EXPECT_TRUE(WaitFor([&] { return Option(L"ShowKeyboardSettings") == L"0"; }));
  for (int id : {kShowBattery, kShowVolume, kShowKey}) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    EXPECT_TRUE(Checked(GetDlgItem(page, id))) << id;
  }
  EXPECT_EQ(Option(L"ShowBatteryStatusSettings"), L"1");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk)) << Front(window);
  EXPECT_TRUE(WaitFor([] { return StoredOption("ShowKeyboardSettings") == "0"; })) << ReadFileBytes(stage_->UserFile());
  EXPECT_EQ(StoredOption("BeepKeyboardSettings"), "1");
  EXPECT_EQ(StoredOption("ShowKeyboardTraySettings"), "0");

  // Shown again: the boxes as stored, the three enabled with their master.
  window = ShowIndicatorPage();
  page = window.ShownPage();
  ASSERT_TRUE(page);
  EXPECT_FALSE(Checked(GetDlgItem(page, kShowKeyboard)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kShowBattery)));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kShowKeyboard)));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, kShowBattery)) != FALSE; }));
  EXPECT_EQ(Option(L"ShowKeyboardSettings"), L"1");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
}

// Unchecking the tray box takes the icon off the tray at once; Cancel
// puts option and icon back.
TEST_F(ToolsPages, TheTrayBoxHidesTheIconAndCancelBringsItBack) {
  SettingsWindow window = ShowIndicatorPage();
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(WaitFor(IconShown));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kTrayIcon)));
  EXPECT_TRUE(WaitFor([] { return !IconShown(); }));
  EXPECT_EQ(Option(L"ShowTrayIcon"), L"0");
  // The tray's window went with its last icon.
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(WaitFor(IconShown));
  EXPECT_EQ(Option(L"ShowTrayIcon"), L"1");
}

// Restore Defaults with the machine's "ShowTrayIcon" "No": the option "0"
// and the icon hidden, the window position "0", the boxes by their
// defaults; Cancel puts everything back.
TEST_F(ToolsPages, RestoreDefaultsTakesTheMachinesTrayChoice) {
  ASSERT_TRUE(trayDefault_->SetString(L"No"));
  SettingsWindow window = ShowIndicatorPage();
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  const std::wstring position = Option(L"OSDWindowPosition");
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kBeep)));
  ASSERT_TRUE(WaitFor([&] { return Option(L"BeepKeyboardSettings") == L"0"; })) << Front(window);
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([] { return Option(L"ShowTrayIcon") == L"0"; }));
  EXPECT_TRUE(WaitFor([] { return !IconShown(); }));
  EXPECT_FALSE(Checked(GetDlgItem(page, kTrayIcon)));
  EXPECT_EQ(Option(L"OSDWindowPosition"), L"0");
  // No default declared: shown checked and stored as "1", the beep "0".
  EXPECT_TRUE(Checked(GetDlgItem(page, kShowKeyboard)));
  EXPECT_EQ(Option(L"ShowKeyboardSettings"), L"1");
  EXPECT_EQ(Option(L"BeepKeyboardSettings"), L"0");
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(WaitFor(IconShown));
  EXPECT_EQ(Option(L"OSDWindowPosition"), position);
  EXPECT_EQ(Option(L"BeepKeyboardSettings"), L"1");

  // Without the machine's value the tray option keeps its state.
  ASSERT_TRUE(trayDefault_->Delete());
  window = ShowIndicatorPage();
  page = window.ShownPage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kRestore)));
  EXPECT_TRUE(WaitFor([] { return Option(L"OSDWindowPosition") == L"0"; }));
  EXPECT_TRUE(Checked(GetDlgItem(page, kTrayIcon)));
  EXPECT_EQ(Option(L"ShowTrayIcon"), L"1");
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// "Check Now..." and "Configure..." start the updater with their request
// before the event manager's arguments; without the launcher the group is
// hidden.
TEST_F(ToolsPages, TheUpdaterButtonsStartTheLauncher) {
  SettingsWindow window = ShowIndicatorPage();
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  for (int id : {kWebUpdates, kCheckNow, kConfigure}) EXPECT_TRUE(Shown(window, id)) << id;
  const std::string launcher = Narrow(Updater()) + "\" ";
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kCheckNow)));
  EXPECT_TRUE(WaitFor([&] { return Starts().find(launcher + "/check /po:0 ") != std::string::npos; })) << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(page, kConfigure)));
  EXPECT_TRUE(WaitFor([&] { return Starts().find(launcher + "/configure /po:0 ") != std::string::npos; }))
      << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(DeleteFileW(Updater().c_str()));
  window = ShowIndicatorPage();
  for (int id : {kWebUpdates, kCheckNow, kConfigure}) EXPECT_FALSE(Shown(window, id)) << id;
  EXPECT_TRUE(Shown(window, kTrayIcon));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(CopyFileW(MarkerRun::Program().c_str(), Updater().c_str(), FALSE));
}

// The tray and pop-up indicator boxes need the lock-key plug-in's file and
// a keyboard; every other box of the column shows without them.
TEST_F(ToolsPages, TheTrayIndicatorBoxesNeedThePluginAndAKeyboard) {
  ASSERT_TRUE(PutLampPlugin(false));
  SettingsWindow window = ShowIndicatorPage();
  EXPECT_FALSE(Shown(window, kShowTray));
  EXPECT_FALSE(Shown(window, kShowPopup));
  for (int id : {kShowKeyboard, kShowBattery, kShowVolume, kShowKey, kBeep}) EXPECT_TRUE(Shown(window, id)) << id;
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  ASSERT_TRUE(PutLampPlugin(true));

  ASSERT_TRUE(stage_->World().Ask("unplug xppbatt").ok);
  ASSERT_TRUE(WaitFor([] { return !KeyboardKnown(); }));
  window = ShowIndicatorPage();
  EXPECT_FALSE(Shown(window, kShowTray));
  EXPECT_FALSE(Shown(window, kShowPopup));
  EXPECT_TRUE(Shown(window, kBeep));
  // The keyboard back while the page is open: its tab comes, but the
  // decision made when the library was loaded stands until it is loaded
  // again.
  ASSERT_TRUE(stage_->World().Ask("plug xppbatt").ok);
  ASSERT_TRUE(WaitFor(KeyboardKnown));
  EXPECT_TRUE(WaitFor([&] { return window.DeviceTab(kKeyboardTab).has_value(); }));
  EXPECT_FALSE(Shown(window, kShowTray));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  window = ShowIndicatorPage();
  EXPECT_TRUE(Shown(window, kShowTray));
  EXPECT_TRUE(Shown(window, kShowPopup));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// ---------------------------------------------------------------------------
// The information pages: the Bluetooth service's stand-in found through
// "Path", a receiver and a keyboard of the debugging module answering the
// fourth radio level, the cordless driver's configuration program a marker
// copy that offers both PS/2 drivers, the receiver's utility a marker copy
// in App Paths, the pages' addresses on a marker URL scheme, the real
// GearProbe.exe.
constexpr ULONG kWeaveKeyboard = 0x2007720, kWeaveReceiver = 0x3007721;
constexpr int kInfoTitle = 6139, kSupportHeading = 6196, kSupport = 6085, kInstallPs2 = 6294, kSaveReports = 6295,
              kProductTitle = 6081, kVersion = 6087, kDriverVersion = 6203, kNotice = 6091, kBluetoothTitle = 6083,
              kBluetoothPlace = 6206, kTroubleshoot = 6095, kReceiverText = 6279, kOpenUtility = 6280,
              kLearnMore = 6288;
constexpr COLORREF kWordMark = RGB(0x00, 0x5F, 0xB8), kMagenta = RGB(0xFF, 0x00, 0xFF),
                   kLogoTop = RGB(0x00, 0x96, 0x88);
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QJCUHost.exe";

class InfoPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    starts_ = new TempDir();
    tools_ = new TempDir();
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts_->Path() + L"starts").c_str());
    // The queries offer both drivers; every start the pages make ends (an
    // address reaches the marker in the quotes of its scheme's command).
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXITS",
                            L"=0;-PS2MOU:QUERY=1;-PS2KBD:QUERY=1;-PS2MOU:ON -PS2KBD:ON=0;\"zephtools:support\"=0;"
                            L"\"zephtools:quenmk\"=0");
    scheme_ = new MarkerUrlScheme(L"zephtools");
    stage_ = new Stage();
    // The PS/2 button's Cancel deletes its page: a use of it after that
    // ends the program at once.
    devices_ = new ornuitest::DebugDevices();
    configPath_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\CWDRV", L"ConfigPath");
    bluetooth_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth", L"Path");
    utility_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kAppPaths, L"");
    channel_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kZarAru, L"Channel");
    // Each of the start's two driver queries waits 5 s for the configuration
    // program to end; a program's start alone can take longer on a loaded machine.
    waitScale_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent");
    const std::wstring testbin = TestDir().substr(0, TestDir().size() - 1);
    ok_ = scheme_->Ok() && stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutImages({L"quenmkLogo.png"}) && SetText(L"IDS_VELMARIS_SUPPORT_DOWNLOAD", "zephtools:support") &&
          SetText(L"IDS_QJQUENMK_DOWNLOAD", "zephtools:quenmk") &&
          stage_->PutAs(ProductDir() + L"GearProbe.exe", L"GearProbe.exe") &&
          stage_->PutAs(MarkerRun::Program(), L"BtPairWiz.exe") &&
          CopyFileW(MarkerRun::Program().c_str(), (tools_->Path() + L"Cordless Config.exe").c_str(), FALSE) &&
          CopyFileW(MarkerRun::Program().c_str(), (tools_->Path() + L"QJCUHost.exe").c_str(), FALSE) &&
          configPath_->SetString(tools_->Path() + L"Cordless Config.exe") && bluetooth_->SetString(testbin) &&
          utility_->SetString(tools_->Path() + L"QJCUHost.exe") && channel_->Delete() && waitScale_->SetDword(300) &&
          stage_->PutDescription(L"Keyboard", kWeaveKeyboard,
                                 "<Devices><Device Model=\"" + std::to_string(kWeaveKeyboard) +
                                     "\" Class=\"2\" DisplayName=\"Weave Keyboard\" NumberOfButtons=\"1\"><Buttons>"
                                     "<Button Number=\"15728710\" Name=\"Hot key\"><Param Type=\"Hotkey\"/><Trigger "
                                     "Class=\"ButtonPress\"><Param Button=\"15728710\"/><TriggerState "
                                     "Name=\"ButtonDownUp\" HandlerSet=\"Blank\"/></Trigger></Button></Buttons>"
                                     "</Device></Devices>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    run_ = new velmaris::Run(*stage_);
    DeleteFileW(VelmarisLog().c_str());
    ok_ = ok_ && run_->Start(L"/log") && run_->WaitForWindow() &&
          devices_->Plug(QD_DEVICETYPE_KEYBOARD, kWeaveKeyboard, QD_EVENT_KEYBOARD_STATUS, kKeyboardHotKey,
                         "\\WEAVE#0x04") != QD_INVALID_DUID_VALUE;
    if (ok_) {
      const SimDevice receiver{QD_DEVICETYPE_RECEIVER, static_cast<QD_DEVICE_MODEL>(kWeaveReceiver), 0, 0, QD_USB,
                               {QD_GET_CAPABILITY}, {QD_EVENT_RECEIVER_STATUS}, "Sim_receiver", "RcvWeave", "R0002",
                               "\\WEAVE#0x04"};
      ok_ = devices_->Module().Plug(receiver) != QD_INVALID_DUID_VALUE;
    }
  }
  static void TearDownTestSuite() {
    delete run_;
    delete devices_;
    delete stage_;
    delete waitScale_;
    delete channel_;
    delete utility_;
    delete bluetooth_;
    delete configPath_;
    delete scheme_;
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXITS"}) SetEnvironmentVariableW(name, nullptr);
    delete tools_;
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  // A text of the staged "ornui.xml", read at the library's next load.
  static bool SetText(const wchar_t* id, const std::string& text) { return SetStagedText(*stage_, id, text); }
  static std::string Text(const wchar_t* id) { return StagedText(*stage_, id); }
  static std::string Starts() { return StartsIn(*starts_); }
  static bool Started(const std::string& text) { return StartedIn(*starts_, text); }
  // The window on the tools tab's page tab at that place of its strip (the
  // information page 0, the options 1, Bluetooth 2, the receiver 3), in
  // front once the page shows the title.
  static SettingsWindow ShowToolsPage(size_t place, int titleId, const std::string& title) {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    // Tabs read while the view lays them out anew can lie outside it.
    RECT client{};
    auto inside = [&](const ornuitest::Tab& tab) {
      return GetClientRect(window.View(), &client) && tab.rect.left >= 0 && tab.rect.top >= 0 &&
             tab.rect.right <= client.right && tab.rect.bottom <= client.bottom;
    };
    std::optional<ornuitest::Tab> tab;
    EXPECT_TRUE(window.WaitViewShown() &&
                WaitFor([&] { return (tab = window.DeviceTab(kToolsTab)).has_value() && inside(*tab); }));
    if (!tab || !window.ClickTab(*tab)) return window;
    std::vector<ornuitest::Tab> tabs;
    EXPECT_TRUE(WaitFor([&] { return (tabs = window.PageTabs()).size() == 4 && inside(tabs[place]); }))
        << ::testing::PrintToString(window.PageKeys());
    if (tabs.size() <= place || !window.ClickTab(tabs[place])) return window;
    EXPECT_TRUE(WaitFor([&] { return Narrow(WindowText(PageItem(window, titleId))) == title; })) << title;
    EXPECT_TRUE(window.Activate());
    return window;
  }
  // The page's control's rectangle in the view's client coordinates.
  static RECT InView(const SettingsWindow& window, int id) {
    RECT r = WindowRect(PageItem(window, id));
    MapWindowPoints(nullptr, window.View(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // The shown message box of the program, once it is in front.
  static HWND MessageBoxInFront() {
    HWND box = nullptr;
    WaitFor([&] {
      box = velmaris::Run::WindowOf(run_->Pid(), L"#32770", true);
      return box && GetForegroundWindow() == box;
    });
    return box;
  }

  static MarkerUrlScheme* scheme_;
  static TempDir *starts_, *tools_;
  static RegValueGuard *configPath_, *bluetooth_, *utility_, *channel_, *waitScale_;
  static Stage* stage_;
  static ornuitest::DebugDevices* devices_;
  static velmaris::Run* run_;
  static bool ok_;
};

MarkerUrlScheme* InfoPages::scheme_ = nullptr;
TempDir* InfoPages::starts_ = nullptr;
TempDir* InfoPages::tools_ = nullptr;
RegValueGuard* InfoPages::configPath_ = nullptr;
RegValueGuard* InfoPages::bluetooth_ = nullptr;
RegValueGuard* InfoPages::utility_ = nullptr;
RegValueGuard* InfoPages::channel_ = nullptr;
RegValueGuard* InfoPages::waitScale_ = nullptr;
Stage* InfoPages::stage_ = nullptr;
ornuitest::DebugDevices* InfoPages::devices_ = nullptr;
velmaris::Run* InfoPages::run_ = nullptr;
bool InfoPages::ok_ = false;

// The information page: the driver layer's version, the support address
// opened, the system report saved by GearProbe.exe; with the "oem"
// channel the support group, the title and the notice are hidden while the
// PS/2 and report groups and both versions stay.
TEST_F(InfoPages, TheInformationPageShowsVersionsAndStartsItsPrograms) {
  SettingsWindow window = ShowToolsPage(0, kInfoTitle, "Information Resources");
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(WindowText(PageItem(window, kDriverVersion)), L"5.20.51");
  for (int id : {kSupportHeading, kSupport, kProductTitle, kNotice, kInstallPs2, kSaveReports}) EXPECT_TRUE(Shown(window, id)) << id;
  EXPECT_TRUE(IsWindowEnabled(PageItem(window, kInstallPs2)));
  window.Capture(L"tools_info");
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kSupport)));
  EXPECT_TRUE(Started("zephtools:support")) << Starts();
  // The address's program has ended: a window of it left open would take
  // the front from the settings window.
  EXPECT_TRUE(WaitFor([] { return ProcessesNamed(L"zephmarker.exe").empty(); }));

  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kSaveReports)));
  std::vector<ProcessEntry> probes;
  ASSERT_TRUE(WaitFor([&] { return (probes = ProcessesNamed(L"GearProbe.exe")).size() == 1; }));
  HANDLE probe = OpenProcess(SYNCHRONIZE, FALSE, probes[0].pid);
  ASSERT_TRUE(probe);
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    dialog = velmaris::Run::WindowOf(probes[0].pid, L"#32770", true);
    return dialog && FileNameBox(dialog) != nullptr;
  }));
  // The save dialog comes to the front by itself, also when it came up
  // before the page's start had returned.
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }));
  const std::wstring report = tools_->Path() + L"report.txt";
  ASSERT_TRUE(GiveFileName(dialog, report));
  const DWORD ended = WaitForSingleObject(probe, 2 * kLongWaitMs);
  CloseHandle(probe);
  ASSERT_EQ(ended, WAIT_OBJECT_0);
  EXPECT_NE(ReadFileBytes(report).find("GearProbe finished"), std::string::npos) << ReadFileBytes(report);
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(channel_->SetString(L"oem"));
  window = ShowToolsPage(0, kInfoTitle, "Information Resources");
  for (int id : {kSupportHeading, kSupport, kProductTitle, kNotice}) EXPECT_FALSE(Shown(window, id)) << id;
  for (int id : {kInstallPs2, kSaveReports, kVersion, kDriverVersion}) EXPECT_TRUE(Shown(window, id)) << id;
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  ASSERT_TRUE(channel_->Delete());
}

// "Install PS2 Driver": its warning answered Cancel does nothing; answered
// OK it starts the configuration program with both drivers, cancels the
// settings window and leaves the button disabled.
TEST_F(InfoPages, InstallingThePs2DriversAfterTheWarning) {
  SettingsWindow window = ShowToolsPage(0, kInfoTitle, "Information Resources");
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kInstallPs2)));
  HWND box = MessageBoxInFront();
  ASSERT_TRUE(box);
  EXPECT_EQ(WindowText(box), Widen(Text(L"IDS_VELMARIS_CAPTION")));
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(box, IDCANCEL)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  ASSERT_TRUE(window.Activate());
  EXPECT_TRUE(IsWindowEnabled(PageItem(window, kInstallPs2)));
  EXPECT_EQ(Starts().find("-PS2MOU:ON"), std::string::npos) << Starts();

  ASSERT_TRUE(window.ClickWindow(PageItem(window, kInstallPs2)));
  box = MessageBoxInFront();
  ASSERT_TRUE(box);
  ASSERT_TRUE(window.ClickWindow(GetDlgItem(box, IDOK)));
  EXPECT_TRUE(Started("Cordless Config.exe\" -PS2MOU:ON -PS2KBD:ON\n")) << Starts();
  EXPECT_TRUE(window.WaitGone());
  ASSERT_TRUE(run_->Running()) << "the program ended with the page";
  window = ShowToolsPage(0, kInfoTitle, "Information Resources");
  EXPECT_FALSE(IsWindowEnabled(PageItem(window, kInstallPs2)));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The Bluetooth page: its word mark where 6206 stands, magenta left out;
// "Troubleshoot Connection" starts the pairing wizard.
TEST_F(InfoPages, TheBluetoothPageDrawsItsMarkAndStartsTheWizard) {
  SettingsWindow window = ShowToolsPage(2, kBluetoothTitle, "Resources for Using Bluetooth");
  const RECT place = InView(window, kBluetoothPlace);
  std::unique_ptr<WindowPixels> shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = std::make_unique<WindowPixels>(window.Capture(L"tools_bluetooth"));
    return shot->At(place.left + 60, place.top + 17) == kWordMark;
  })) << std::hex << shot->At(place.left + 60, place.top + 17);
  EXPECT_EQ(shot->At(place.left + 10, place.top + 8), kWordMark);
  EXPECT_EQ(shot->At(place.left + 119, place.top + 26), kWordMark);
  EXPECT_NE(shot->At(place.left + 9, place.top + 17), kWordMark);
  EXPECT_NE(shot->At(place.left + 120, place.top + 17), kWordMark);
  EXPECT_EQ(shot->Count(kMagenta, {place.left, place.top, place.left + 130, place.top + 35}).second, 0);
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kTroubleshoot)));
  EXPECT_TRUE(Started("BtPairWiz.exe\"")) << Starts();
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// The receiver page on the tools tab: the receiver's text, its logo at its
// place, the utility started, the link opened; on the keyboard tab (key
// 32) the keyboard's text; without the utility the button is disabled.
TEST_F(InfoPages, TheReceiverPagesStartTheUtilityAndOpenTheLink) {
  SettingsWindow window = ShowToolsPage(3, kReceiverText, Text(L"IDC_QJ_RECEIVER_INFO"));
  HWND page = window.ShownPage();
  ASSERT_TRUE(page);
  RECT client;
  GetClientRect(page, &client);
  POINT origin{0, 0};
  MapWindowPoints(page, window.View(), &origin, 1);
  const int left = client.right / 2 - 240 / 5;
  std::unique_ptr<WindowPixels> shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = std::make_unique<WindowPixels>(window.Capture(L"tools_receiver"));
    return shot->At(origin.x + left + 2, origin.y + 52) == kLogoTop;
  }));
  EXPECT_EQ(shot->At(origin.x + left + 77, origin.y + 50 + 14), kLogoTop);
  EXPECT_NE(shot->At(origin.x + left + 82, origin.y + 52), kLogoTop) << "right of the logo at a third";
  EXPECT_NE(shot->At(origin.x + left + 2, origin.y + 50 + 16), kLogoTop) << "its lower half";
  EXPECT_TRUE(IsWindowEnabled(PageItem(window, kOpenUtility)));
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kOpenUtility)));
  EXPECT_TRUE(Started("QJCUHost.exe\"")) << Starts();
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kLearnMore)));
  EXPECT_TRUE(Started("zephtools:quenmk")) << Starts();
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  window = ornuitest::ShowThrough(*stage_, run_->Pid());
  ASSERT_TRUE(OpenPage(window, kKeyboardTab, 32));
  EXPECT_TRUE(WaitFor([&] { return Narrow(WindowText(PageItem(window, kReceiverText))) == Text(L"IDC_QJ_KEYBOARD_INFO"); }));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(utility_->Delete());
  window = ShowToolsPage(3, kReceiverText, Text(L"IDC_QJ_RECEIVER_INFO"));
  EXPECT_FALSE(IsWindowEnabled(PageItem(window, kOpenUtility)));
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  EXPECT_TRUE(utility_->SetString(tools_->Path() + L"QJCUHost.exe"));
}

// ---------------------------------------------------------------------------
// The communication manager's page over the headset keyboard (model
// 0x2000053) of the debugging module with its audio child, the fake
// communication manager registered and scripted, "VOIP" switched by the
// cases, the messenger names customised but for an empty AIM name, Yahoo's
// download address customised and Skype's the built-in one on the web host
// "zephcomm:", marker copies as "OtWizard.exe" and "control.exe".
constexpr ULONG kHeadset = 0x2000053, kHeadsetAudio = 0x5000053;
constexpr int kCommMgrPage = 25, kApplications = 6021, kStatePicture = 8122, kStateText = 8120, kLaunch = 8059,
              kWizard = 8060, kSoundLink = 8168, kSilence = 8132, kCommRestore = 8135, kCommTitle = 8116;
constexpr COLORREF kTick = RGB(0x2E, 0x9D, 0x32), kMark = RGB(0xD0, 0x20, 0x20);

std::wstring Script(int skype, int aim, int yahoo) {
  return L"app\tSkype\tcalls\t" + std::to_wstring(skype) + L"\napp\tAIM Triton\tim\t" + std::to_wstring(aim) +
         L"\napp\tYahoo! Messenger\tim\t" + std::to_wstring(yahoo) + L"\n";
}

class CommMgrPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    starts_ = new TempDir();
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts_->Path() + L"starts").c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
    scheme_ = new MarkerUrlScheme(L"zephcomm");
    fake_ = new FakeQcm();
    voip_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", L"VOIP");
    host_ = new RegValueGuard(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", L"WebHost");
    logs_ = new FakeLogs();
    stage_ = new Stage({L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    devices_ = new ornuitest::DebugDevices();
    ok_ = scheme_->Ok() && fake_->Script(Script(2, 1, 0)) && voip_->SetDword(0) &&
          host_->SetString(L"zephcomm:") && stage_->ok() && stage_->PutRealSettingsLibrary() &&
          SetText(L"IDS_AIM_VERSION", "") && SetText(L"IDS_YIM_VERSION", "Yahoo Chat") &&
          SetText(L"IDS_YIM_DOWNLOAD_URL", "zephcomm:yahoo") &&
          stage_->PutAs(MarkerRun::Program(), L"OtWizard.exe") && stage_->PutAs(MarkerRun::Program(), L"control.exe") &&
          stage_->AddHandlerSets("<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>") &&
          stage_->PutDescription(L"Keyboard", kHeadset,
                                 "<Devices><Macros><Macro>hubtest_plugin</Macro></Macros><Device Model=\"" +
                                     std::to_string(kHeadset) +
                                     "\" Class=\"2\" DisplayName=\"Headset Keyboard\" NumberOfButtons=\"1\"><Buttons>"
                                     "<Button Number=\"15728710\" Name=\"Hot key\"><Param Type=\"Hotkey\"/><Trigger "
                                     "Class=\"ButtonPress\"><Param Button=\"15728710\"/><TriggerState "
                                     "Name=\"ButtonDownUp\" HandlerSet=\"RecordA\"/></Trigger></Button></Buttons>"
                                     "</Device></Devices>") &&
          stage_->PutDescription(L"Audio", kHeadsetAudio,
                                 "<Devices><Device Model=\"" + std::to_string(kHeadsetAudio) +
                                     "\" Class=\"5\" DisplayName=\"Headset Audio\"><Param SilenceMusic=\"0\"/>"
                                     "</Device></Devices>") &&
          stage_->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source/>\n");
    run_ = new velmaris::Run(*stage_);
    DeleteFileW(VelmarisLog().c_str());
    QD_DUID keyboard = QD_INVALID_DUID_VALUE;
    ok_ = ok_ && run_->Start(L"/log") && run_->WaitForWindow() &&
          (keyboard = devices_->Plug(QD_DEVICETYPE_KEYBOARD, kHeadset, QD_EVENT_KEYBOARD_STATUS, kKeyboardHotKey)) !=
              QD_INVALID_DUID_VALUE;
    if (ok_) {
      SimDevice audio{QD_DEVICETYPE_AUDIO, static_cast<QD_DEVICE_MODEL>(kHeadsetAudio), 0, 0, QD_USB, {}, {},
                      "Sim_audio", "HeadsetAudio", "A0001"};
      audio.parent = keyboard;
      ok_ = devices_->Module().Plug(audio) != QD_INVALID_DUID_VALUE &&
            WaitFor([] { return Ask(kHubTestQuery, L"param|5000053|SilenceMusic").rfind(L"error", 0) != 0; });
    }
  }
  static void TearDownTestSuite() {
    delete run_;
    delete devices_;
    delete stage_;
    delete logs_;
    delete host_;
    delete voip_;
    delete fake_;
    delete scheme_;
    for (const wchar_t* name : {L"HUBTEST_REQUESTS", L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  static std::wstring Ask(ULONG_PTR kind, const std::wstring& payload) {
    std::wstring answer;
    hubtest::Request(run_->Pid(), kind, payload, answer);
    return answer;
  }
  static std::wstring SilenceParam() { return Ask(kHubTestQuery, L"param|5000053|SilenceMusic"); }
  static bool SetText(const wchar_t* id, const std::string& text) { return SetStagedText(*stage_, id, text); }
  static std::string Starts() { return StartsIn(*starts_); }
  static bool Started(const std::string& text) { return StartedIn(*starts_, text); }
  static bool LaunchersGone() {
    return WaitFor([] {
      for (const wchar_t* name : {L"zephmarker.exe", L"OtWizard.exe", L"control.exe"})
        if (!ProcessesNamed(name).empty()) return false;
      return true;
    });
  }
  // The window on the tools tab's page 25, in front.
  static SettingsWindow ShowCommMgrPage() {
    SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
    EXPECT_TRUE(OpenPage(window, kToolsTab, kCommMgrPage));
    EXPECT_TRUE(WaitFor([&] {
      return WindowText(PageItem(window, kCommTitle)) == L"Tarvello Communications Manager Settings";
    }));
    EXPECT_TRUE(window.Activate());
    return window;
  }
  // Pixels of the colour where the state picture stands.
  static int PictureCount(const SettingsWindow& window, COLORREF colour, const wchar_t* shot) {
    RECT r = WindowRect(PageItem(window, kStatePicture));
    MapWindowPoints(nullptr, window.View(), reinterpret_cast<POINT*>(&r), 2);
    return window.Capture(shot).Count(colour, r).first;
  }

  static MarkerUrlScheme* scheme_;
  static FakeQcm* fake_;
  static TempDir* starts_;
  static RegValueGuard *voip_, *host_;
  static FakeLogs* logs_;
  static Stage* stage_;
  static ornuitest::DebugDevices* devices_;
  static velmaris::Run* run_;
  static bool ok_;
};

MarkerUrlScheme* CommMgrPage::scheme_ = nullptr;
FakeQcm* CommMgrPage::fake_ = nullptr;
TempDir* CommMgrPage::starts_ = nullptr;
RegValueGuard* CommMgrPage::voip_ = nullptr;
RegValueGuard* CommMgrPage::host_ = nullptr;
FakeLogs* CommMgrPage::logs_ = nullptr;
Stage* CommMgrPage::stage_ = nullptr;
ornuitest::DebugDevices* CommMgrPage::devices_ = nullptr;
velmaris::Run* CommMgrPage::run_ = nullptr;
bool CommMgrPage::ok_ = false;

// The page stands first on the tools strip; its list, selection, state and
// button by the edition and the applications the manager reports (the AIM
// entry under its key name, its text being empty).
TEST_F(CommMgrPage, TheListFollowsTheEditionAndTheInstalledApplications) {
  const struct {
    DWORD voip;
    int skype, aim, yahoo;
    std::vector<std::wstring> entries;
    std::wstring selected;
    bool installed;
  } cases[] = {
      {1, 2, 0, 0, {L"Skype"}, L"Skype", false},
      {0, 1, 0, 0, {L"Skype", L"AIM Triton", L"Yahoo Chat"}, L"Skype", true},
      {0, 2, 0, 7, {L"AIM Triton", L"Yahoo Chat"}, L"AIM Triton", false},
      {1, 0, 6, 3, {L"AIM Triton", L"Yahoo Chat", L"Skype"}, L"Skype", false},
      {0, 2, 4, 0, {L"AIM Triton", L"Yahoo Chat"}, L"AIM Triton", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries) + " voip " + std::to_string(c.voip));
    ASSERT_TRUE(voip_->SetDword(c.voip));
    ASSERT_TRUE(fake_->Script(Script(c.skype, c.aim, c.yahoo)));
    ASSERT_TRUE(fake_->Reload());
    SettingsWindow window = ShowCommMgrPage();
    ASSERT_TRUE(window.ShownPage());
    EXPECT_EQ(window.PageKeys().front(), kCommMgrPage);
    HWND combo = PageItem(window, kApplications);
    EXPECT_EQ(ornuitest::ComboEntries(combo), c.entries);
    EXPECT_EQ(WindowText(combo), c.selected);
    EXPECT_EQ(WindowText(PageItem(window, kStateText)), c.installed ? L"Installed" : L"Not installed");
    EXPECT_EQ(WindowText(PageItem(window, kLaunch)), c.installed ? L"Launch Application" : L"Download Application");
    int shown = 0;
    WaitFor([&] { return (shown = PictureCount(window, c.installed ? kTick : kMark, L"tools_commmgr")) > 20; });
    EXPECT_GT(shown, 20);
    EXPECT_EQ(PictureCount(window, c.installed ? kMark : kTick, L"tools_commmgr"), 0);
    ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
  }
}

// Launch on an installed application reaches the manager; Download opens
// the customised address, or the built-in one on the web host.
TEST_F(CommMgrPage, LaunchAndDownload) {
  ASSERT_TRUE(voip_->SetDword(0));
  ASSERT_TRUE(fake_->Script(Script(2, 1, 0)));
  ASSERT_TRUE(fake_->Reload());
  SettingsWindow window = ShowCommMgrPage();
  HWND combo = PageItem(window, kApplications);
  ASSERT_EQ(WindowText(combo), L"AIM Triton");
  fake_->ClearLog();
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kLaunch)));
  EXPECT_TRUE(WaitFor([&] { return fake_->LinesStarting("cm LaunchApplication") ==
                                   std::vector<std::string>{"cm LaunchApplication AIM Triton"}; }))
      << ::testing::PrintToString(fake_->Lines());
  ASSERT_TRUE(window.ChooseComboItem(combo, 1));
  EXPECT_TRUE(WaitFor([&] { return WindowText(PageItem(window, kLaunch)) == L"Download Application"; }));
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kLaunch)));
  EXPECT_TRUE(Started("zephcomm:yahoo")) << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));

  ASSERT_TRUE(voip_->SetDword(1));
  window = ShowCommMgrPage();
  ASSERT_EQ(WindowText(PageItem(window, kApplications)), L"Skype");
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kLaunch)));
  EXPECT_TRUE(Started("zephcomm:/velmaris/skype")) << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// Restore Defaults switches the silencing on in the manager and on the
// headset's audio device; the box switches it off in both at once, and
// "user.xml" keeps each after OK; the wizard and the sound panel start.
TEST_F(CommMgrPage, TheSilenceBoxTheWizardAndTheSoundPanel) {
  ASSERT_TRUE(voip_->SetDword(0));
  auto checked = [](const SettingsWindow& window) {
    return SendMessageW(PageItem(window, kSilence), BM_GETCHECK, 0, 0) == BST_CHECKED;
  };
  auto options = [] { return fake_->LinesStarting("cm SetOption"); };
  SettingsWindow window = ShowCommMgrPage();
  fake_->ClearLog();
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kCommRestore)));
  EXPECT_TRUE(WaitFor([&] { return options() == std::vector<std::string>{"cm SetOption 2|-1"}; }))
      << ::testing::PrintToString(fake_->Lines());
  EXPECT_EQ(SilenceParam(), L"1\n1");
  EXPECT_TRUE(checked(window));
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(stage_->UserFile()).find("SilenceMusic=\"1\"") != std::string::npos; }))
      << ReadFileBytes(stage_->UserFile());

  window = ShowCommMgrPage();
  EXPECT_TRUE(checked(window));
  fake_->ClearLog();
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kSilence)));
  EXPECT_TRUE(WaitFor([&] { return options() == std::vector<std::string>{"cm SetOption 2|0"}; }))
      << ::testing::PrintToString(fake_->Lines());
  EXPECT_EQ(SilenceParam(), L"1\n0");
  ASSERT_TRUE(window.CloseWith(ornuitest::kOk));
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(stage_->UserFile()).find("SilenceMusic=\"0\"") != std::string::npos; }))
      << ReadFileBytes(stage_->UserFile());

  window = ShowCommMgrPage();
  EXPECT_FALSE(checked(window));
  window.Capture(L"tools_commmgr_silence_off");
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kWizard)));
  EXPECT_TRUE(Started("OtWizard.exe\"")) << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kSoundLink)));
  EXPECT_TRUE(Started("\"control\" mmsys.cpl,,2\n")) << Starts();
  ASSERT_TRUE(LaunchersGone());
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// ---------------------------------------------------------------------------
// Features this version does not describe: velfeat20.sim's mouse, whose
// feature 0x1E22 the program records as new, described by the program at
// its arrival; the updater launcher a marker copy.
constexpr int kMouseTab = 1, kNewFeaturePage = 37, kFeatureList = 6057, kFeatureText = 8288,
              kFeatureDescription = 8289, kInstallNow = 8285, kExitPopup = 8296;
constexpr COLORREF kPictureLeft = RGB(0xE0, 0x60, 0x10), kPictureRight = RGB(0x10, 0x60, 0xE0),
                   kLogo = RGB(0x1E, 0x3A, 0x5F), kLogoFrame = RGB(0x0E, 0x22, 0x3C),
                   kUnsupportedTop = RGB(0xA0, 0x10, 0xA0), kUnsupportedBottom = RGB(0x10, 0xA0, 0x30);
constexpr ULONG kHybridParent = 0x2007730, kHybridMouse = 0x1007731;

class NewFeatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    starts_ = new TempDir();
    updater_ = new TempDir();
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", (starts_->Path() + L"starts").c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
    install_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kVM6, L"QXInstallLocation");
    seen_ = new RegValueGuard(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\NewFeature", L"16781313");
    channel_ = new RegValueGuard(HKEY_LOCAL_MACHINE, kZarAru, L"Channel");
    hybrid_ = new RegValueGuard(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\HybridDevice",
                                std::to_wstring(kHybridMouse).c_str());
    stage_ = new Stage();
    devices_ = new ornuitest::DebugDevices();
    ok_ = stage_->ok() && stage_->PutRealSettingsLibrary() &&
          stage_->PutImages({L"NewFeatures_large.png", L"image_unsupported_device.png"}) &&
          CopyFileW(MarkerRun::Program().c_str(), (updater_->Path() + L"ZEZudoz.exe").c_str(), FALSE) &&
          install_->SetString(updater_->Path().substr(0, updater_->Path().size() - 1)) && seen_->Delete() &&
          channel_->Delete() && hybrid_->Delete() && PutHybridTable() &&
          stage_->PutDescription(L"Keyboard", kHybridParent,
                                 "<Devices><Device Model=\"" + std::to_string(kHybridParent) +
                                     "\" Class=\"2\" DisplayName=\"Hybrid Keyboard\"></Device></Devices>") &&
          stage_->World().Load("velfeat20.sim");
    run_ = new velmaris::Run(*stage_);
    ok_ = ok_ && run_->Start(L"/log") && (main_ = run_->WaitForWindow()) != nullptr &&
          stage_->World().Ask("plug velfeat20").ok;
  }
  static void TearDownTestSuite() {
    delete run_;
    delete devices_;
    delete stage_;
    delete hybrid_;
    delete channel_;
    delete seen_;
    delete install_;
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT"}) SetEnvironmentVariableW(name, nullptr);
    delete updater_;
    delete starts_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }
  void TearDown() override { CloseLeftWindow(run_->Pid()); }

  static std::string Starts() { return StartsIn(*starts_); }
  // The hybrid pair's child: a model of the driver's table with a feature
  // cache, so that the driver has its feature list.
  static bool PutHybridTable() {
    const std::wstring cache = updater_->Path() + L"hybrid.ftc";
    char model[16];
    snprintf(model, sizeof model, "%lx", kHybridMouse);
    return WriteFileBytes(cache, CacheFile({})) &&
           WriteFileBytes(stage_->Driver().Dir() + L"Devices\\velhybrid.ini",
                          std::string(";ZEPH\r\n[0x") + model + "]\r\nNAME=Sim_Hybrid_Mouse\r\nCACHE=" + Narrow(cache) +
                              "\r\n");
  }
  // The popup's Exit button is painted in the capture: its face is not
  // the white of the popup.
  static bool ButtonDrawn(HWND popup, const WindowPixels& shot) {
    RECT r = WindowRect(GetDlgItem(popup, kExitPopup));
    MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&r), 2);
    return shot.At((r.left + r.right) / 2, r.top + 2) != RGB(0xFF, 0xFF, 0xFF);
  }
  // The program's shown dialog that has the control.
  static HWND ShownPopup(int control) {
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND window : TopLevelWindows(run_->Pid(), true))
        if (SettingsWindow::ClassOf(window) == L"#32770" && GetDlgItem(window, control)) found = window;
      return found != nullptr;
    });
    return found;
  }

  static TempDir *starts_, *updater_;
  static RegValueGuard *install_, *seen_, *channel_, *hybrid_;
  static Stage* stage_;
  static ornuitest::DebugDevices* devices_;
  static velmaris::Run* run_;
  static HWND main_;
  static bool ok_;
};

TempDir* NewFeatures::starts_ = nullptr;
TempDir* NewFeatures::updater_ = nullptr;
RegValueGuard* NewFeatures::install_ = nullptr;
RegValueGuard* NewFeatures::seen_ = nullptr;
RegValueGuard* NewFeatures::channel_ = nullptr;
RegValueGuard* NewFeatures::hybrid_ = nullptr;
Stage* NewFeatures::stage_ = nullptr;
ornuitest::DebugDevices* NewFeatures::devices_ = nullptr;
velmaris::Run* NewFeatures::run_ = nullptr;
HWND NewFeatures::main_ = nullptr;
bool NewFeatures::ok_ = false;

// Once the devices settle the popup comes over the program's main window,
// captioned by its text and naming the device, the feature under the
// catch-all name, its picture at (50, 28) at half size and the logo 10
// pixels inside the right edge; Exit hides it and keeps the window.
TEST_F(NewFeatures, ThePopupNamesTheDeviceAndExitHidesIt) {
  HWND popup = ShownPopup(kExitPopup);
  ASSERT_TRUE(popup);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main_);
  EXPECT_EQ(WindowText(popup), L"New Features");
  const std::wstring text = WindowText(GetDlgItem(popup, kFeatureText));
  EXPECT_NE(text.find(L"devices: Sim Mouse"), std::wstring::npos) << Narrow(text);
  HWND list = GetDlgItem(popup, kFeatureList);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  wchar_t entry[128] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
  EXPECT_STREQ(entry, L"Unnamed feature");
  EXPECT_EQ(WindowText(GetDlgItem(popup, kFeatureDescription)), L"");
  RECT client;
  GetClientRect(popup, &client);
  std::unique_ptr<WindowPixels> shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = std::make_unique<WindowPixels>(SettingsWindow::CaptureWindow(popup, L"new_feature_popup"));
    return shot->At(51, 29) == kPictureLeft && ButtonDrawn(popup, *shot);
  }));
  EXPECT_EQ(shot->At(50 + 74, 28 + 59), kPictureLeft);
  EXPECT_EQ(shot->At(50 + 75, 28), kPictureRight);
  EXPECT_EQ(shot->At(50 + 149, 28 + 59), kPictureRight);
  EXPECT_NE(shot->At(50 + 150, 40), kPictureRight) << "half the picture's width";
  EXPECT_NE(shot->At(60, 28 + 60), kPictureLeft) << "half its height";
  EXPECT_NE(shot->At(49, 40), kPictureLeft);
  EXPECT_EQ(shot->At(client.right - 11, 8), kLogoFrame);
  EXPECT_EQ(shot->At(client.right - 12, 20), kLogo);
  EXPECT_NE(shot->At(client.right - 10, 20), kLogoFrame);
  ASSERT_TRUE(SettingsWindow::ClickWindow(GetDlgItem(popup, kExitPopup)));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(popup); }));
  EXPECT_TRUE(IsWindow(popup));
}

// The mouse's tab has page 37 listing the feature; Install Now starts the
// updater's check.
TEST_F(NewFeatures, ThePageListsTheFeatureAndInstallNowChecks) {
  SettingsWindow window = ornuitest::ShowThrough(*stage_, run_->Pid());
  ASSERT_TRUE(OpenPage(window, kMouseTab, kNewFeaturePage));
  HWND list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (list = PageItem(window, kFeatureList)) && SendMessageW(list, LB_GETCOUNT, 0, 0) == 1; }));
  wchar_t entry[128] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
  EXPECT_STREQ(entry, L"Unnamed feature");
  window.Capture(L"new_feature_page");
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.ClickWindow(PageItem(window, kInstallNow)));
  EXPECT_TRUE(WaitFor([] { return Starts().find("ZEZudoz.exe\" /check /po:0 ") != std::string::npos; })) << Starts();
  ASSERT_TRUE(WaitFor([] { return ProcessesNamed(L"ZEZudoz.exe").empty(); }));
  ASSERT_TRUE(window.Activate());
  ASSERT_TRUE(window.CloseWith(ornuitest::kCancel));
}

// A mouse whose parent is a keyboard gets no object: once the devices
// settle again the other popup comes, its picture at (50, 10) at 0.8 of its
// size; Exit hides it.
TEST_F(NewFeatures, AnUnsupportedDeviceGetsTheOtherPopup) {
  const QD_DUID keyboard = devices_->Plug(QD_DEVICETYPE_KEYBOARD, kHybridParent, QD_EVENT_KEYBOARD_STATUS, 0);
  ASSERT_NE(keyboard, QD_INVALID_DUID_VALUE);
  SimDevice child{QD_DEVICETYPE_MOUSE, static_cast<QD_DEVICE_MODEL>(kHybridMouse), 0, 0, QD_USB, {}, {}, "", "child"};
  child.parent = keyboard;
  ASSERT_NE(devices_->Module().Plug(child, true), QD_INVALID_DUID_VALUE);
  HWND popup = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    popup = ShownPopup(kExitPopup);
    return popup && !GetDlgItem(popup, kFeatureList);
  }));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main_);
  EXPECT_EQ(WindowText(popup), L"New Features");
  std::unique_ptr<WindowPixels> shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = std::make_unique<WindowPixels>(SettingsWindow::CaptureWindow(popup, L"unsupported_device_popup"));
    return shot->At(51, 11) == kUnsupportedTop && ButtonDrawn(popup, *shot);
  }));
  EXPECT_EQ(shot->At(50 + 159, 10 + 39), kUnsupportedTop);
  EXPECT_EQ(shot->At(50, 10 + 40), kUnsupportedBottom);
  EXPECT_EQ(shot->At(50 + 159, 10 + 79), kUnsupportedBottom);
  EXPECT_NE(shot->At(50 + 160, 20), kUnsupportedTop) << "0.8 of the picture's width";
  EXPECT_NE(shot->At(60, 10 + 80), kUnsupportedBottom) << "0.8 of its height";
  ASSERT_TRUE(SettingsWindow::ClickWindow(GetDlgItem(popup, kExitPopup)));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(popup); }));
}

}  // namespace
