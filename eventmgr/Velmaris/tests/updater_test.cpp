// The updater requests, the device check, the models seen, the notices to
// the settings window, the default scroll lines, the scrolling controller
// and the radio pairing wizard, in-process over the wrapper's test double
// with the shell start recorded.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <tuple>

#include "MainWnd.h"
#include "Registry.h"
#include "TarvLog.h"
#include "TestSupport.h"
#include "TrayKit.h"

namespace {

using namespace velmaris;
using namespace velmaristest;
using fakewrapper::Fake;

constexpr wchar_t kVM6[] = L"SOFTWARE\\Tarvello\\VM6";
constexpr LONG kMouse = 0x1000040, kKeyboard = 0x2000020, kReceiver = 0x3000010, kSecondMouse = 0x1000041;

// The notices the settings window is asked for: (topic, device).
class RecordedRequests : public ISettingsRequests {
 public:
  bool GetSettingsObject(ornxml::CXMLParser**) override { return false; }
  bool ShowButtonSettings(int, IDevice*) override { return true; }
  bool ShowDeviceTopic(int topic, IDevice* device) override {
    topics.emplace_back(topic, reinterpret_cast<INT_PTR>(device));
    return true;
  }
  void OpenHelpTopic(const CStdStr<wchar_t>&, const CStdStr<wchar_t>&) override {}
  IORNUI* GetSettingsInterface() override { return nullptr; }
  std::vector<std::pair<int, INT_PTR>> topics;
};

class Updater : public Devices {
 protected:
  void SetUp() override {
    Devices::SetUp();
    CreateDirectoryW((temp_.Path() + L"qx").c_str(), nullptr);
    ASSERT_TRUE(zephtest::WriteFileBytes(temp_.Path() + L"qx\\ZEZudoz.exe", "MZ"));
    ASSERT_TRUE(install_.SetString(temp_.Path() + L"qx"));
    ASSERT_TRUE(version_.SetString(L"6.2.1"));
    ASSERT_TRUE(language_.SetString(L"DEU"));
    ASSERT_TRUE(config_.SetString(L"C:\\qxcfg"));
    host_.ReadLanguage();
    host_.SetMainWindow(nullptr, &requests_);
  }
  // Three devices, the second on a receiver of radio level 4 whose name
  // carries the code "QbcD".
  void AddThree() {
    ASSERT_TRUE(Add(host_, 1, kMouse, 0x101));
    Fake().deviceCapabilities[{0x102, "WEAVE"}] = 4;
    ASSERT_TRUE(Add(host_, 2, kKeyboard, 0x102, 0x1F0));
    strcpy(Fake().devices[0x102].sName, "kb:QbcD radio");
    ASSERT_TRUE(Add(host_, 1, kSecondMouse, 0x103));
  }
  std::wstring Common(const std::wstring& devices = L"") {
    return L" /version:6.2.1 /prod:velmaris /lang:DEU /qs:hit=2" + devices + L" /conffile=C:\\qxcfg\\QxProduct.VMP.xml";
  }
  std::wstring Launcher() const { return temp_.Path() + L"qx\\ZEZudoz.exe"; }

  ShellStarts shell_;
  RecordedRequests requests_;
  zephtest::RegValueGuard install_{HKEY_LOCAL_MACHINE, kVM6, L"QXInstallLocation"};
  zephtest::RegValueGuard version_{HKEY_LOCAL_MACHINE, kVM6, L"version"};
  zephtest::RegValueGuard language_{HKEY_LOCAL_MACHINE, kVM6, L"Language"};
  zephtest::RegValueGuard config_{HKEY_LOCAL_MACHINE, kVM6, L"QXConfigPath"};
};

// The command line names every device's model, and the radio code of a
// device on a receiver of level 4 after its model; missing values leave
// their parts empty, and without the launcher nothing starts.
TEST_F(Updater, TheCommandLineNamesTheProductAndTheDevices) {
  AddThree();
  ASSERT_TRUE(host_.LaunchUpdater(L"/check /po:0 ", false));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].file, Launcher());
  EXPECT_EQ(ShellStarts::Starts()[0].parameters,
            L"/check /po:0 " + Common(L"&hcd1=1000040&hcd2=2000020&hcdq1=qbcd&hcd3=1000041"));

  // A device on such a receiver whose record cannot be read is counted
  // without a code.
  Fake().deviceCapabilities[{0x101, "WEAVE"}] = 4;
  Fake().devices.erase(0x101);
  ShellStarts::Starts().clear();
  ASSERT_TRUE(host_.LaunchUpdater(L"x", false));
  EXPECT_EQ(ShellStarts::Starts().at(0).parameters, L"x" + Common(L"&hcd1=1000040&hcd2=2000020&hcdq2=qbcd&hcd3=1000041"));

  struct Case {
    zephtest::RegValueGuard* value;
    const wchar_t* expected;
  } cases[] = {
      {&version_, L"x /version: /prod:velmaris /lang:DEU /qs:hit=2"},
      {&config_, L"x /version: /prod:velmaris /lang:DEU /qs:hit=2"},
      {&language_, L"x /version: /prod:velmaris /lang:ENU /qs:hit=2"},
  };
  host_.ReleaseModel();
  for (const Case& c : cases) {
    ASSERT_TRUE(c.value->Delete());
    host_.ReadLanguage();
    ShellStarts::Starts().clear();
    ASSERT_TRUE(host_.LaunchUpdater(L"x", false));
    const std::wstring expected = std::wstring(c.expected) + L" /conffile=" +
                                  (c.value == &version_ ? L"C:\\qxcfg\\QxProduct.VMP.xml" : L"");
    EXPECT_EQ(ShellStarts::Starts().at(0).parameters, expected);
  }
  ASSERT_TRUE(DeleteFileW(Launcher().c_str()));
  ShellStarts::Starts().clear();
  EXPECT_FALSE(host_.LaunchUpdater(L"x", false));
  ASSERT_TRUE(install_.Delete());
  EXPECT_FALSE(host_.LaunchUpdater(L"x", false));
  EXPECT_TRUE(ShellStarts::Starts().empty());
}

// Each request's own text before the common part; the unique hardware
// identifier where the driver has the model's feature list.
TEST_F(Updater, EachRequestHasItsText) {
  IDevice* mouse = Add(host_, 1, kMouse, 0x101);
  ASSERT_TRUE(mouse);
  IDevice* receiver = Add(host_, 3, kReceiver, 0x1F0);
  ASSERT_TRUE(receiver);
  strcpy(Fake().devices[0x1F0].sName, "RCVWxYz");
  const std::wstring models = L"&hcd1=1000040&hcd2=3000010";
  struct Case {
    std::function<bool()> request;
    bool answer;
    std::wstring text;
  } cases[] = {
      {[&] { return host_.LaunchUpdaterForDevice(mouse, true); }, true,
       L" /device:1000040 /wndclassname:BrantorMainWndClass /autodownload /autoinstall /wm:32778 "},
      {[&] { return host_.LaunchUpdaterForDevice(mouse, false); }, true,
       L" /device:1000040 /wndclassname:BrantorMainWndClass  /wm:32778 "},
      {[&] { return host_.LaunchReceiverUpdate(receiver); }, true,
       L" /device:weavewxyz /wndclassname:BrantorMainWndClass /autodownload /autoinstall /wm:32780 "},
      {[&] { return host_.RequestDeviceFile(Device(1, 0x1000042, 0x105)); }, false,
       L" /device:1000042 /wndclassname:BrantorMainWndClass /wm:32777  "},
      {[&] { return host_.LaunchUpdaterForModel(0xAB12); }, false, L" /device:ab12 "},
  };
  for (const Case& c : cases) {
    ShellStarts::Starts().clear();
    EXPECT_EQ(c.request(), c.answer) << c.text;
    ASSERT_EQ(ShellStarts::Starts().size(), 1u) << c.text;
    EXPECT_EQ(ShellStarts::Starts()[0].parameters, c.text + Common(models));
  }
  ShellStarts::Starts().clear();
  EXPECT_FALSE(host_.LaunchUpdaterForDevice(nullptr, true));
  mouse->SetUniqueHardwareId(L"0123456789ABCDEF");
  Fake().featureModels.push_back(kMouse);
  EXPECT_TRUE(host_.LaunchUpdaterForDevice(mouse, false));
  Fake().devices.erase(0x1F0);
  EXPECT_FALSE(host_.LaunchReceiverUpdate(receiver));  // its record cannot be read
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].parameters.find(L" /device:0123456789ABCDEF /wndclassname:"), 0u);
}

// A device whose pictures are all missing asks once per model; a
// description with "WebUpdate" asks to install it; a model without a
// description that cannot be unpacked asks for its file and gets no object.
TEST_F(Updater, ArrivalsAskTheUpdater) {
  const std::string pictures = "<Bitmap><Page><Button Bmp=\"none.png\"/></Page></Bitmap>";
  ASSERT_TRUE(Add(host_, 1, kMouse, 0x101, 0, pictures.c_str()));
  ASSERT_TRUE(Add(host_, 1, kMouse, 0x102, 0, pictures.c_str()));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].parameters.find(
                L" /device:1000040 /wndclassname:BrantorMainWndClass /autodownload /autoinstall /wm:32778 "),
            0u);

  ShellStarts::Starts().clear();
  PutDescription(1, kSecondMouse,
                 "<Devices><Device Model=\"16777281\" Class=\"1\" DisplayName=\"W\" WebUpdate=\"1\"></Device></Devices>");
  ReportDevice(0x103, 1, kSecondMouse);
  ASSERT_TRUE(host_.AddDevice(0x103));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].parameters.find(L"/install /device:1000041 /version:"), 0u);

  ShellStarts::Starts().clear();
  ReportDevice(0x104, 1, 0x1000042);
  EXPECT_FALSE(host_.AddDevice(0x104));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].parameters.find(L" /device:1000042 /wndclassname:BrantorMainWndClass /wm:32777  "),
            0u);
  EXPECT_FALSE(host_.FindDeviceByHandle(0x104));
}

// The device check: each handle as eight upper-case digits, the new log in
// quotes; no "-duid=" without devices; nothing without the program; and a
// temporary folder that cannot be written reported in the open log, the
// check then running without a log. The program is looked for beside the
// running one, so the case runs in a copy of this test program in a folder
// of its own (DeviceCheck.RunsInAFolderOfItsOwn below).
TEST_F(Updater, DISABLED_TheDeviceCheckNamesTheDevicesAndItsLog) {
  const std::wstring probe = zephtest::TestDir() + L"GearProbe.exe";
  EXPECT_FALSE(host_.LaunchDeviceCheck());
  ASSERT_TRUE(zephtest::WriteFileBytes(probe, "MZ"));
  ASSERT_TRUE(Add(host_, 1, kMouse, 0xABCDEF012345ull));
  ASSERT_TRUE(Add(host_, 2, kKeyboard, 0x2A));
  ASSERT_TRUE(host_.LaunchDeviceCheck());
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].file, probe);
  const std::wstring& arguments = ShellStarts::Starts()[0].parameters;
  const std::wstring head = L" -duid=EF012345,0000002A -append=\"";
  ASSERT_EQ(arguments.find(head), 0u) << arguments;
  ASSERT_EQ(arguments.back(), L'"');
  const std::wstring log = arguments.substr(head.size(), arguments.size() - head.size() - 1);
  EXPECT_EQ(zephtest::ReadFileBytes(log), std::string("Velmaris start log", 19));
  EXPECT_EQ(log.rfind(L"VM"), log.find_last_of(L'\\') + 1) << log;
  DeleteFileW(log.c_str());

  host_.ReleaseModel();
  const std::wstring programLog = temp_.Path() + L"program.log";
  FILE* open = _wfopen(programLog.c_str(), L"w");
  ASSERT_TRUE(open);
  OutputToFILE::Stream() = open;
  wchar_t previous[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TMP", previous, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", (temp_.Path() + L"missing").c_str());
  ShellStarts::Starts().clear();
  const bool started = host_.LaunchDeviceCheck();
  SetEnvironmentVariableW(L"TMP", previous);
  OutputToFILE::Stream() = nullptr;
  fclose(open);
  EXPECT_TRUE(started);
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].parameters, L"");
  const std::string written = zephtest::ReadFileBytes(programLog);
  // Wine's temporary names check the folder first: the step that fails
  // there is the name's.
  EXPECT_NE(written.find(" failed errcode="), std::string::npos) << written;
  EXPECT_NE(written.find("CEventMgr::GetDiagnosticsLog"), std::string::npos) << written;
  DeleteFileW(probe.c_str());
}

// The device-check case run in a copy of this program in a temporary
// folder, with the plug-ins its model loads: the probe it puts beside the
// program is seen by no other run, and a run cut short leaves it nowhere.
TEST(DeviceCheck, RunsInAFolderOfItsOwn) {
  zephtest::TempDir dir;
  const std::wstring self = zephtest::SelfPath();
  const std::wstring from = zephtest::TestDir();
  const std::wstring copy = dir.Path() + self.substr(self.rfind(L'\\') + 1);
  ASSERT_TRUE(CopyFileW(self.c_str(), copy.c_str(), TRUE));
  ASSERT_TRUE(CreateDirectoryW((dir.Path() + L"Macros").c_str(), nullptr));
  for (const wchar_t* file : {L"ActionHub.dll", L"ActionHub.xml", L"hubtest_plugin.dll", L"hubtest_plugin.xml"})
    ASSERT_TRUE(CopyFileW((from + L"Macros\\" + file).c_str(), (dir.Path() + L"Macros\\" + file).c_str(), TRUE))
        << zephtest::Narrow(file);
  // The libraries the program loads stay in the build's folder.
  wchar_t path[8192] = {};
  GetEnvironmentVariableW(L"PATH", path, 8192);
  const std::wstring report = dir.Path() + L"case.xml";
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(copy,
                          L"\"" + copy +
                              L"\" --gtest_also_run_disabled_tests "
                              L"--gtest_filter=Updater.DISABLED_TheDeviceCheckNamesTheDevicesAndItsLog "
                              L"--gtest_output=xml:" +
                              report,
                          {L"PATH=" + from + L";" + path}));
  const auto code = child.Wait(zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value());
  const std::string xml = zephtest::ReadFileBytes(report);
  EXPECT_NE(xml.find("tests=\"1\""), std::string::npos) << xml;
  EXPECT_EQ(*code, 0u) << xml;
}

// The models seen, in the order first seen and each once; a model inside a
// longer one already listed is not added (the rule the older event manager
// shares).
TEST_F(Updater, TheModelsSeenAreListedOnce) {
  zephtest::RegValueGuard seen(HKEY_CURRENT_USER, L"Software\\Tarvello\\Info", L"VM5Devices");
  ASSERT_TRUE(seen.Delete());
  AddThree();
  ASSERT_TRUE(Add(host_, 1, kMouse, 0x104));
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Info", true);
  Text value;
  ASSERT_EQ(key.ReadStringValue(L"VM5Devices", value), 0);
  EXPECT_EQ(value, L"1000040,2000020,1000041");
  ASSERT_TRUE(seen.SetString(L"11000040"));
  host_.RecordSeenModel(kMouse);
  ASSERT_EQ(key.ReadStringValue(L"VM5Devices", value), 0);
  EXPECT_EQ(value, L"11000040");
}

// A hybrid pair's child sets the flag and gets no object; the notice then
// asks for topic 11 with -1 once. With the "oem" channel (read once per
// run) it never does.
class Unsupported : public Updater {
 protected:
  void MeetHybridPair(const wchar_t* channelValue) {
    ASSERT_TRUE(hybrid_.Delete());
    ASSERT_TRUE(channelValue ? channel_.SetString(channelValue) : channel_.Delete());
    ASSERT_TRUE(Add(host_, 2, kKeyboard, 0x200));
    Fake().featureModels.push_back(kMouse);
    EXPECT_FALSE(Add(host_, 1, kMouse, 0x201, 0x200));
    EXPECT_FALSE(host_.FindDeviceByHandle(0x201));
  }
  zephtest::RegValueGuard hybrid_{HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\HybridDevice", L"1000040"};
  zephtest::RegValueGuard channel_{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel"};
};

TEST_F(Unsupported, TheNoticeIsAskedForOnce) {
  MeetHybridPair(nullptr);
  EXPECT_TRUE(host_.ShowUnsupportedDeviceNotice());
  EXPECT_FALSE(host_.ShowUnsupportedDeviceNotice());
  EXPECT_EQ(requests_.topics, (std::vector<std::pair<int, INT_PTR>>{{11, -1}}));
}

TEST_F(Unsupported, TheOemChannelNeverShowsIt) {
  MeetHybridPair(L"OEM");
  EXPECT_FALSE(host_.ShowUnsupportedDeviceNotice());
  ASSERT_TRUE(channel_.Delete());
  EXPECT_FALSE(host_.ShowUnsupportedDeviceNotice());
  EXPECT_TRUE(requests_.topics.empty());
}

// A device's "DefaultLinePerScroll" becomes the system's wheel lines once:
// the device is then entered under "AttachedDevices". With an outside
// scrolling controller the mice are activated again and nothing is written.
TEST_F(Updater, DefaultScrollLinesAndTheOutsideController) {
  zephtest::RegValueGuard attached(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\AttachedDevices", L"16777280");
  ASSERT_TRUE(attached.Delete());
  UINT original = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &original, 0);
  IDevice* mouse = Add(host_, 1, kMouse, 0x101, 0, "<Param DefaultLinePerScroll=\"7\"/>");
  ASSERT_TRUE(mouse);
  ASSERT_EQ(mouse->GetModelIdText(), L"16777280");
  host_.WriteDefaultLinesPerScroll();
  UINT lines = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 7u);
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\AttachedDevices", true);
  Text value = L"x";
  EXPECT_EQ(key.ReadStringValue(L"16777280", value), 0);
  EXPECT_EQ(value, L"");
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 2, nullptr, 0);
  host_.WriteDefaultLinesPerScroll();
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 2u);

  zephtest::RegValueGuard controller(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Scrolling", L"Controller");
  ASSERT_TRUE(controller.SetString(Launcher()));
  ASSERT_TRUE(attached.Delete());
  fakewrapper::TakeSent();
  EXPECT_FALSE(host_.ReadScrollingController(true));
  EXPECT_FALSE(fakewrapper::TakeSent().empty());  // the mouse activated again
  EXPECT_FALSE(host_.ReadScrollingController(true));
  EXPECT_TRUE(fakewrapper::TakeSent().empty());  // no change, no activation
  EXPECT_FALSE(host_.ReadScrollingController(false));
  host_.WriteDefaultLinesPerScroll();
  EXPECT_NE(key.ReadStringValue(L"16777280", value), 0);
  // The wheel functions send nothing while the outside controller scrolls,
  // and their functions again once it is gone.
  const auto wheel = [&] {
    LONG record[4] = {16, 1, 2, 3};
    std::vector<ULONG> answers = {mouse->SetWheelAcceleration(record), mouse->SetWheelFilter(record),
                                  mouse->SetWheelSpeed(record), mouse->SetWheelResolution(1)};
    std::vector<LONG> functions;
    for (const std::vector<LONG>& sent : fakewrapper::TakeSent()) functions.push_back(sent.at(0));
    return std::make_pair(answers, functions);
  };
  fakewrapper::TakeSent();
  EXPECT_EQ(wheel(), std::make_pair(std::vector<ULONG>(4, 0), std::vector<LONG>{}));
  ASSERT_TRUE(controller.SetString(temp_.Path() + L"gone.exe"));
  EXPECT_TRUE(host_.ReadScrollingController(true));
  fakewrapper::TakeSent();
  EXPECT_EQ(wheel().second, (std::vector<LONG>{0x1000024, 0x1000026, 0x1000028, 0x1000033}));
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, original, nullptr, 0);
}

// The radio pairing wizard beside the program, with the handle's low 32
// bits in lower-case hexadecimal; "RFPAIRWIZ_MUTEX" marks a running one.
TEST_F(Updater, ThePairingWizardNamesTheReceiver) {
  EXPECT_TRUE(CMainWnd::StartRadioPairingWizard(0x12ABCDEF01ull));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].file, ProgramFolder() + L"RfPairWiz.exe");
  EXPECT_EQ(ShellStarts::Starts()[0].parameters, L"abcdef01");
  EXPECT_FALSE(CMainWnd::RadioPairingWizardRuns());
  HANDLE running = CreateEventW(nullptr, TRUE, FALSE, L"RFPAIRWIZ_MUTEX");
  EXPECT_TRUE(CMainWnd::RadioPairingWizardRuns());
  CloseHandle(running);
}

// Registrations at the driver: a keyboard's status event with parameter 0
// and a receiver's with 0x10301 (unless it answers "DONTMESSWITHME"), both
// posted as WM_APP+6; only a secure device gets the callback, whose notice
// 0x202 with the value 1 posts 0x8D25 to the main window and 0x203 posts
// 0x8D26 to the settings window.
TEST_F(Updater, KeyboardAndReceiverNoticesAreRegistered) {
  PostTarget main(L"BrantorMainWndClass"), settings(L"ORNUIMainWndClass");
  host_.SetKeyboardNoticeTarget(main.Window(), WM_APP + 6);
  Fake().deviceCapabilities[{0x302, "DONTMESSWITHME"}] = 1;
  Fake().deviceCapabilities[{0x303, "SECURE"}] = 1;
  ASSERT_TRUE(Add(host_, 2, kKeyboard, 0x301));
  ASSERT_TRUE(Add(host_, 3, kReceiver, 0x302));
  ASSERT_TRUE(Add(host_, 3, kReceiver, 0x304));
  ASSERT_TRUE(Add(host_, 2, kKeyboard, 0x303));
  std::vector<std::tuple<QD_DUID, ULONG, ULONG, UINT>> posted;
  QD_EVENT_REGISTRATION callback = {};
  int callbacks = 0;
  for (const QD_EVENT_REGISTRATION& r : Fake().registrations) {
    if (r.hWnd == main.Window()) posted.emplace_back(r.DUID, static_cast<ULONG>(r.EventType), r.Param, r.Message);
    if (r.Callback && static_cast<ULONG>(r.EventType) == 0x2000001) {
      callback = r;
      ++callbacks;
    }
  }
  EXPECT_EQ(posted, (std::vector<std::tuple<QD_DUID, ULONG, ULONG, UINT>>{{0x301, 0x2000001, 0, WM_APP + 6},
                                                                          {0x304, 0x3000000, 0x10301, WM_APP + 6},
                                                                          {0x303, 0x2000001, 0, WM_APP + 6}}));
  ASSERT_EQ(callbacks, 1);
  EXPECT_EQ(callback.DUID, 0x303u);
  const auto notice = [&](USHORT code, USHORT value) {
    BYTE extra[12] = {};
    memcpy(extra + 8, &code, 2);
    memcpy(extra + 10, &value, 2);
    QD_EVENT_DATA event = {};
    event.Size = sizeof event;
    event.EventType = static_cast<QD_EVENT>(0x2000001);
    event.DUID = 0x303;
    event.ExtraData = extra;
    event.ExtraDataSize = sizeof extra;
    EXPECT_EQ(callback.Callback(callback.UserData, &event), 1u);
  };
  notice(0x202, 0);
  notice(0x202, 1);
  notice(0x203, 0);
  EXPECT_EQ(main.Take(0x8D25, 0x8D26), (std::vector<std::pair<UINT, WPARAM>>{{0x8D25, 0x303}}));
  EXPECT_EQ(settings.Take(0x8D25, 0x8D26), (std::vector<std::pair<UINT, WPARAM>>{{0x8D26, 0x303}}));
}

}  // namespace
