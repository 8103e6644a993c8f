// The event manager's outside programs and notices through the running
// program: Velmaris.exe over the staged driver layer, an unknown product
// plugged in ZEPHSIM, devices of the debugging module (a hybrid pair, a
// receiver, a secure keyboard), the stand-in settings library asking for the
// device check and a receiver's firmware, the real GearProbe.exe as the
// device check, and marker copies as the updater launcher "ZEZudoz.exe" and
// the radio pairing wizard "RfPairWiz.exe". One start of the program serves
// the suite.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "DesktopKit.h"
#include "FakeOrnUI.h"
#include "FeatureCacheBytes.h"
#include "Marker.h"
#include "QdFunctions.h"
#include "VelmarisStage.h"
#include "RealInput.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

constexpr ULONG kParentKeyboard = 0x2007710, kHybridMouse = 0x1007711, kReceiver = 0x3007713,
                kSecureKeyboard = 0x2007714, kMouse = 0x1007715;
constexpr wchar_t kVM6[] = L"SOFTWARE\\Tarvello\\VM6";
constexpr wchar_t kAttached[] = L"Software\\Tarvello\\Velmaris\\AttachedDevices";
// What every request to the updater carries around the attached devices.
const std::string kProduct = " /version:6.2.1 /prod:velmaris /lang:DEU /qs:hit=2";
const std::string kConfFile = " /conffile=C:\\qxcfg\\QxProduct.VMP.xml";

std::string KeyboardDescription(ULONG model) {
  return "<Devices><Device Model=\"" + std::to_string(model) +
         "\" Class=\"2\" DisplayName=\"Debug Keyboard\"></Device></Devices>";
}

std::string Hex(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "%llx", value);
  return text;
}
// A handle's low 32 bits in eight digits.
std::string Digits(QD_DUID handle, bool upper) {
  char text[16];
  snprintf(text, sizeof text, upper ? "%08lX" : "%08lx", static_cast<unsigned long>(handle & 0xFFFFFFFF));
  return text;
}

SimDevice Keyboard(ULONG model, const std::string& name, const std::string& caps = "") {
  return SimDevice{QD_DEVICETYPE_KEYBOARD, static_cast<QD_DEVICE_MODEL>(model), 0, 0, QD_USB, {QD_GET_CAPABILITY},
                   {QD_EVENT_KEYBOARD_STATUS}, "Sim_" + name, name, "K" + name, caps};
}

// A keyboard status notice as the driver hands it to a callback: the 16-bit
// code at byte 8 and its 16-bit value at byte 10.
std::vector<BYTE> StatusNotice(USHORT code, USHORT value) {
  std::vector<BYTE> extra(12, 0);
  memcpy(extra.data() + 8, &code, 2);
  memcpy(extra.data() + 10, &value, 2);
  return extra;
}

// One start of the program for the whole suite, with everything its cases
// meet staged before it.
struct Shared {
  Stage stage;
  TempDir temp, qx;
  const std::wstring starts = temp.Path() + L"starts", uiLog = temp.Path() + L"ornui.log";
  RegValueGuard install{HKEY_LOCAL_MACHINE, kVM6, L"QXInstallLocation"}, version{HKEY_LOCAL_MACHINE, kVM6, L"version"},
      language{HKEY_LOCAL_MACHINE, kVM6, L"Language"}, config{HKEY_LOCAL_MACHINE, kVM6, L"QXConfigPath"};
  RegValueGuard channel{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel"};
  RegValueGuard controller{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Scrolling", L"Controller"};
  RegValueGuard hybrid{HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\HybridDevice",
                       std::to_wstring(kHybridMouse).c_str()};
  RegValueGuard attachedReceiver{HKEY_CURRENT_USER, kAttached, std::to_wstring(kReceiver).c_str()};
  velmaris::Run run{stage};
  MainProcess main;
  DebugModule debug;
  HWND window = nullptr, settings = nullptr;

  bool Prepare() {
    if (!stage.ok()) return false;
    // The child of the hybrid pair: a model of the table with a feature
    // cache, so that the driver has its feature list.
    const std::wstring cache = temp.Path() + L"hybrid.ftc";
    const std::string table = ";ZEPH\r\n[0x" + Hex(kHybridMouse) + "]\r\nNAME=Sim_Hybrid_Mouse\r\nCACHE=" +
                              Narrow(cache) + "\r\n";
    if (!WriteFileBytes(cache, CacheFile({})) || !WriteFileBytes(stage.Driver().Dir() + L"Devices\\velhybrid.ini", table))
      return false;
    if (!stage.PutDescription(L"Keyboard", kParentKeyboard, KeyboardDescription(kParentKeyboard)) ||
        !stage.PutDescription(L"Keyboard", kSecureKeyboard, KeyboardDescription(kSecureKeyboard)) ||
        !stage.PutDescription(L"PointingDevice", kMouse,
                              "<Devices><Device Model=\"" + std::to_string(kMouse) +
                                  "\" Class=\"1\" DisplayName=\"Debug Mouse\"><Param SpeedX=\"30\" SpeedY=\"30\"/>"
                                  "</Device></Devices>"))
      return false;
    if (!stage.PutSettingsLibrary() || !stage.PutAs(ProductDir() + L"GearProbe.exe", L"GearProbe.exe") ||
        !stage.PutAs(MarkerRun::Program(), L"RfPairWiz.exe") ||
        !CopyFileW(MarkerRun::Program().c_str(), (qx.Path() + L"ZEZudoz.exe").c_str(), FALSE))
      return false;
    if (!install.SetString(qx.Path().substr(0, qx.Path().size() - 1)) || !version.SetString(L"6.2.1") ||
        !language.SetString(L"DEU") || !config.SetString(L"C:\\qxcfg") || !channel.Delete() || !controller.Delete() ||
        !hybrid.Delete() || !attachedReceiver.Delete())
      return false;
    if (!stage.World().Load("xppunknown.sim")) return false;

    // The markers record each start and end at once.
    SetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", starts.c_str());
    SetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", L"0");
    SetEnvironmentVariableW(L"FAKEORNUI_LOG", uiLog.c_str());
    const bool started = run.Start(L"/log");
    for (const wchar_t* name : {L"ZEPH_MARKER_STARTS", L"ZEPH_MARKER_EXIT", L"FAKEORNUI_LOG"})
      SetEnvironmentVariableW(name, nullptr);
    if (!started || !(window = run.WaitForWindow())) return false;
    if (!main.Attach() || !debug.Connect(main.Pid())) return false;
    // The settings window stays open for the suite: the notices reach it.
    PostMessageW(window, WM_COMMAND, 132, 0);
    WaitFor([&] { return (settings = velmaris::Run::WindowOf(run.Pid(), L"ORNUIMainWndClass", true)) != nullptr; });
    return settings != nullptr;
  }
};

class UpdaterRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KeepStandardStreamsToThisProcess();
    s_ = std::make_unique<Shared>();
    prepared_ = s_->Prepare();
  }
  static void TearDownTestSuite() {
    s_->debug.Close();
    if (s_->run.Running()) {
      velmaris::Run shutdown(s_->stage);
      EXPECT_TRUE(shutdown.Start(L"/shutdown"));
      EXPECT_EQ(s_->run.WaitExit(), std::optional<DWORD>(0));
    }
    // The updater's timer runs once.
    EXPECT_EQ(Occurrences(Starts(), " /po:0 "), 1u) << Starts();
    s_.reset();
  }
  void SetUp() override { ASSERT_TRUE(prepared_) << s_->stage.Driver().Trace(); }

  static std::string Starts() { return ReadFileBytes(s_->starts); }
  static std::string UiLog() { return ReadFileBytes(s_->uiLog); }
  static size_t UiCount(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : Lines(UiLog())) n += l == line;
    return n;
  }
  static bool WaitForUi(const std::string& line) { return WaitFor([&] { return UiCount(line) > 0; }); }
  // Until a start's line holds the text; that line.
  static std::string WaitForStart(const std::string& text) {
    std::string found;
    WaitFor([&] {
      for (const std::string& line : Lines(Starts()))
        if (line.find(text) != std::string::npos) found = line;
      return !found.empty();
    });
    return found;
  }
  // The updater's line for a request: its program, the request's text, the
  // product and, after the attached devices, the configuration file.
  static void ExpectUpdaterLine(const std::string& line, const std::string& request) {
    EXPECT_NE(line.find(Narrow(s_->qx.Path()) + "ZEZudoz.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(request + kProduct), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), kConfFile.size())), kConfFile) << line;
  }
  static QD_DUID PlugAndWait(const SimDevice& device, int deviceClass) {
    const QD_DUID duid = s_->debug.Plug(device);
    EXPECT_NE(duid, QD_INVALID_DUID_VALUE);
    EXPECT_TRUE(WaitForUi("OnDeviceArrival " + Hex(duid) + " " + std::to_string(deviceClass))) << UiLog();
    return duid;
  }
  static bool Command(const std::wstring& text) { return SendFakeOrnUICommand(s_->settings, text, kLongWaitMs); }

  static std::unique_ptr<Shared> s_;
  static bool prepared_;
};

std::unique_ptr<Shared> UpdaterRun::s_;
bool UpdaterRun::prepared_ = false;

// The updater from "QXInstallLocation" is asked once after its timer with
// " /po:0 "; the unknown-device registration's acknowledgement keeps its
// handle and asks nothing; a product of the maker that no model names,
// plugged in ZEPHSIM, asks for its model's low 16 bits.
TEST_F(UpdaterRun, TheUpdaterIsAskedAfterItsTimerAndForAnUnknownProduct) {
  ExpectUpdaterLine(WaitForStart(" /po:0 "), " /po:0 ");
  // Nothing in the driver layer sends the acknowledgement: posted here.
  PostMessageW(s_->window, WM_APP + 8, 0x4321, static_cast<LPARAM>(0xFFF5FFF5u));
  ASSERT_TRUE(s_->stage.World().Ask("fault xppunknown 1000 deny").ok);
  ASSERT_TRUE(s_->stage.World().Ask("plug xppunknown").ok);
  const std::string line = WaitForStart(" /device:c1ee ");
  ASSERT_FALSE(line.empty()) << Starts() << s_->stage.Driver().Trace();
  ExpectUpdaterLine(line, " /device:c1ee ");
  EXPECT_EQ(Starts().find(" /device:4321 "), std::string::npos) << Starts();
}

// A mouse whose parent is a keyboard gets no object and sets the notice's
// flag: once the devices settled, the settings window is asked for topic
// 11 with all ones, once. Its requests reach the updater (the receiver's
// firmware, with "weave" and the radio code of the receiver's name) and the
// device check: GearProbe.exe with the handles and the diagnostics log,
// whose report names each device and holds the log.
TEST_F(UpdaterRun, TheSettingsWindowHearsOfTheHybridPairAndAsksForTheFirmwareAndTheDeviceCheck) {
  const QD_DUID keyboard = PlugAndWait(Keyboard(kParentKeyboard, "parent"), 2);
  SimDevice child{QD_DEVICETYPE_MOUSE, static_cast<QD_DEVICE_MODEL>(kHybridMouse), 0, 0, QD_USB, {}, {}, "", "child"};
  child.parent = keyboard;
  const QD_DUID mouse = s_->debug.Plug(child, true);
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  ASSERT_TRUE(WaitForUi("ShowDeviceTopic 11 all-ones")) << UiLog();
  EXPECT_EQ(UiLog().find("OnDeviceArrival " + Hex(mouse) + " "), std::string::npos) << UiLog();

  // Another arrival settles again: its model is entered under
  // "AttachedDevices", and the notice is not asked for again.
  const QD_DUID receiver = PlugAndWait(
      SimDevice{QD_DEVICETYPE_RECEIVER, static_cast<QD_DEVICE_MODEL>(kReceiver), 0, 0, QD_USB, {QD_GET_CAPABILITY},
                {QD_EVENT_RECEIVER_STATUS}, "Sim_receiver", "RcvQbcD", "R0001"},
      3);
  ASSERT_TRUE(WaitFor([] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAttached, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool entered =
        RegQueryValueExW(key, std::to_wstring(kReceiver).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return entered;
  }));
  EXPECT_EQ(UiCount("ShowDeviceTopic 11 all-ones"), 1u) << UiLog();

  ASSERT_TRUE(Command(L"update " + Widen(Hex(kReceiver))));
  EXPECT_EQ(UiCount("update answered 1"), 1u) << UiLog();
  const std::string request = " /device:weaveqbcd /wndclassname:BrantorMainWndClass /autodownload /autoinstall /wm:32780 ";
  const std::string line = WaitForStart(request);
  ASSERT_FALSE(line.empty()) << Starts();
  ExpectUpdaterLine(line, request);

  // The device check: its save dialog answered as a user would, with the
  // report's place typed in full.
  ASSERT_TRUE(Command(L"check"));
  EXPECT_EQ(UiCount("check answered 1"), 1u) << UiLog();
  std::vector<ProcessEntry> probes;
  ASSERT_TRUE(WaitFor([&] { return (probes = ProcessesNamed(L"GearProbe.exe")).size() == 1; }));
  HANDLE probe = OpenProcess(SYNCHRONIZE, FALSE, probes[0].pid);
  ASSERT_TRUE(probe);
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    dialog = velmaris::Run::WindowOf(probes[0].pid, L"#32770", true);
    return dialog && FileNameBox(dialog) != nullptr;
  }));
  const std::wstring report = s_->temp.Path() + L"report.txt";
  ASSERT_TRUE(GiveFileName(dialog, report));
  const DWORD ended = WaitForSingleObject(probe, 2 * kLongWaitMs);
  CloseHandle(probe);
  ASSERT_EQ(ended, WAIT_OBJECT_0);
  std::string text = ReadFileBytes(report);
  for (size_t cr; (cr = text.find('\r')) != std::string::npos;) text.erase(cr, 1);
  EXPECT_NE(text.find("GearProbe finished"), std::string::npos) << text;
  // Its command line as the report gives it: the handles of the devices
  // the program made objects of, in the order met, each as eight upper-case
  // digits, then the new log in quotes.
  const size_t at = text.find("GearProbe -duid=");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string command = text.substr(at, text.find('\n', at) - at);
  const std::string head = "GearProbe -duid=" + Digits(keyboard, true) + "," + Digits(receiver, true) + " -append=\"";
  ASSERT_EQ(command.substr(0, head.size()), head) << command;
  ASSERT_EQ(command.back(), '"') << command;
  const std::string log = command.substr(head.size(), command.size() - head.size() - 1);
  EXPECT_EQ(log.find("VM", log.rfind('\\') + 1), log.rfind('\\') + 1) << log;
  for (QD_DUID duid : {keyboard, receiver})
    EXPECT_NE(text.find("Velmaris device: " + Digits(duid, false) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Velmaris start log"), std::string::npos) << text;
  DeleteFileW(Widen(log).c_str());
}

// A keyboard's status notice of identifier 4 and state 1 starts the radio
// pairing wizard with the handle's low 32 bits, unless one holds
// "RFPAIRWIZ_MUTEX"; a secure keyboard's notice 0x202 with the value 1
// starts it in any case (0x8D25, as a receiver's request does), and 0x203
// reaches the settings window as 0x8D26.
TEST_F(UpdaterRun, TheSecureKeyboardsNoticesAndThePairingWizard) {
  const QD_DUID keyboard = PlugAndWait(Keyboard(kSecureKeyboard, "secure", "\\SECL#0x01"), 2);
  const std::string wizard = "RfPairWiz.exe\" " + Hex(keyboard & 0xFFFFFFFF);
  const auto wizardStarts = [&] { return Occurrences(Starts(), wizard + "\n"); };
  ASSERT_EQ(s_->debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, 0x10004, {}).Reply.Status, QD_SUCCESS) << [&] {
    std::string out;
    for (const std::string& l : Lines(s_->stage.Driver().Trace()))
      if (l.find("egister") != std::string::npos) out += l + "\n";
    return out;
  }();
  ASSERT_TRUE(WaitFor([&] { return wizardStarts() == 1; })) << Starts();

  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, L"RFPAIRWIZ_MUTEX");
  ASSERT_TRUE(running);
  EXPECT_EQ(s_->debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, 0x10004, {}).Reply.Status, QD_SUCCESS);
  EXPECT_EQ(s_->debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, 0x202, StatusNotice(0x202, 1)).Reply.Status,
            QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] { return wizardStarts() >= 2; })) << Starts();
  // As the keyboard modules send it: the status in the parameter alone.
  EXPECT_EQ(s_->debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, 0x10202, {}).Reply.Status, QD_SUCCESS);
  EXPECT_TRUE(WaitFor([&] { return wizardStarts() >= 3; })) << Starts();
  EXPECT_EQ(s_->debug.Dispatch(keyboard, QD_EVENT_KEYBOARD_STATUS, 0x203, StatusNotice(0x203, 0)).Reply.Status,
            QD_SUCCESS);
  EXPECT_TRUE(WaitForUi("message 8d26 " + Hex(keyboard) + " 0")) << UiLog();
  // A receiver's request names its own handle.
  PostMessageW(s_->window, 0x8D25, static_cast<WPARAM>(0x12ABCDEF01ull), 0);
  EXPECT_FALSE(WaitForStart("RfPairWiz.exe\" abcdef01").empty()) << Starts();
  CloseHandle(running);
  EXPECT_EQ(wizardStarts(), 3u) << "the notice while the wizard ran started nothing\n" << Starts();
}

// An outside scrolling controller under "Software\Tarvello\Scrolling"
// and WM_APP+13: the mice are activated again (their speed sent once
// more); the controller gone and WM_APP+13 again: once more.
TEST_F(UpdaterRun, TheOutsideScrollingControllerActivatesTheMiceAgain) {
  const QD_DUID mouse = PlugAndWait(
      SimDevice{QD_DEVICETYPE_MOUSE, static_cast<QD_DEVICE_MODEL>(kMouse), 0, 0, QD_USB,
                {QD_SET_MOUSE_SPEED, QD_GET_MOUSE_ACCELERATION, QD_SET_MOUSE_ACCELERATION}, {}, "Sim_mouse", "mouse"},
      1);
  const auto speeds = [&] { return s_->debug.ControlRecords(mouse, QD_SET_MOUSE_SPEED).size(); };
  const size_t activated = speeds();
  ASSERT_GT(activated, 0u);
  ASSERT_TRUE(s_->controller.SetString(MarkerRun::Program()));
  PostMessageW(s_->window, WM_APP + 13, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return speeds() > activated; }));
  const size_t again = speeds();
  ASSERT_TRUE(s_->controller.Delete());
  PostMessageW(s_->window, WM_APP + 13, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return speeds() > again; }));
}

}  // namespace
