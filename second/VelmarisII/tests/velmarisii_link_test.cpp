// The links of a Marbeck gaming mouse, through the real program: one ZEPHSIM
// world with a receiver and the mouse's wireless link behind it (its cable
// shares the onboard memory, all FF at the start), one driver and one
// VelmarisII.exe for the whole program, and a stand-in of the settings
// program's window ("GearConsMainWndClass", a guiapp copy) that records
// the registered messages it is posted. The cases run in order on the one
// mouse: each leaves it as the next one expects.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <ctime>
#include <memory>
#include <vector>

#include "DataLibTestUtil.h"
#include "Battery.h"
#include "DeviceFacts.h"
#include "DrvApi.h"
#include "EventMgr.h"
#include "GuiApp.h"
#include "Names.h"
#include "Settings.h"
#include "SimHarness.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

constexpr wchar_t kModelFolder[] = L"PointingDevice\\10000aa\\";
constexpr wchar_t kSerial[] = L"ABCDEF07";
constexpr wchar_t kSettingsClass[] = L"GearConsMainWndClass";

// The user's options: whether low-battery notices show.
void ShowNotices(bool show) {
  WriteFileBytes(datalib::GetUserDevicesFolder() + L"Options.xml",
                 std::string("<?xml version=\"1.0\"?>\n<settings><options ShowLowBatteryOSD=\"") + (show ? "1" : "0") +
                     "\"/></settings>\n");
}

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(program.Make());
    Stage* stage = program.stage.get();
    // The slots follow the map: "General" in slot 1; the program in front
    // chooses nothing until a case turns that on.
    datatest::EditFile(program.installation->Root() + L"Devices\\" + kModelFolder + L"ProfileIndependent.xml",
                       "SoftwareTriggeredProfiles=\"1\"", "SoftwareTriggeredProfiles=\"0\"");
    // The texts of the low-battery notice; a "%" that is no placeholder is
    // printed as it is.
    datatest::EditFile(program.installation->Root() + L"Xml\\Strings.xml", "<Strings>",
                       "<Strings><String ALIAS=\"IDS_DEVICE_MOUSE\">Mouse</String>"
                       "<String ALIAS=\"IDS_BATT_LEVEL_CRITICAL\">critical</String>"
                       "<String ALIAS=\"IDS_BATT_STATUS_MSG\">The battery of %s is %s (under 10%).</String>");
    // The notices it shows are recorded.
    ASSERT_TRUE(CopyFileW((TestDir() + L"vmtest_osd.dll").c_str(), (stage->ProgramDir() + L"TarvOSD.dll").c_str(), FALSE));
    SetEnvironmentVariableW(L"VMTEST_OSD_LOG", notices.c_str());
    for (RegValueGuard* value : {&batteryCount, &batteryStamp, &checkStamp}) ASSERT_TRUE(value->Delete());
    started = static_cast<DWORD>(time(nullptr));
    ShowNotices(true);
    ASSERT_TRUE(world.Start());
    for (const char* file : {"xpprcv.sim", "vmmarbeck.sim", "vmmarbeckw.sim"}) ASSERT_TRUE(world.Load(file)) << file;
    const std::wstring dir = stage->Driver().Dir();
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (dir + L"ZEPHXPP.DLL").c_str(), FALSE));
    const std::wstring models = dir + L"Devices";
    ASSERT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW((TestDir() + L"zephsim\\vmmarbeck.ini").c_str(), (models + L"\\vmmarbeck.ini").c_str(), FALSE));
    ASSERT_TRUE(deviceTable.SetString(models));
    ASSERT_TRUE(port.SetString(Widen(world.Setting())));
    ASSERT_TRUE(seen.Delete());
    SetEnvironmentVariableW(L"VMTEST_REAL_ZEPHAPI", stage->RealLibrary().c_str());
    ASSERT_TRUE(settings.Start(L"GearConsole.exe", {L"--window", kSettingsClass, L"--registered", L"BURN_WARN_MESSAGE",
                                                    L"--registered", L"UPDATE_LINK_MESSAGE"}));
    ASSERT_TRUE(world.Do("plug xpprcv").ok);
    ASSERT_TRUE(world.Do("pair xpprcv 1 vmmarbeckw").ok);
    run = std::make_unique<VelmarisRun>(*stage);
    ASSERT_TRUE(StartWithMouse(*run, *stage, duid));
    // This process asks the driver too: whether the link is there.
    ASSERT_TRUE(DrvApi_Open());
  }
  void TearDown() override {
    DrvApi_Unload();
    CloseRun(run);
    settings.Stop();
    DeleteFileW((datalib::GetUserDevicesFolder() + L"Options.xml").c_str());
    EndMainProcess(main, true);
    world.Stop();
    program.Drop();
  }

  ProgramStage program;
  sim::World world;
  MainProcess main;
  GuiApp settings;
  std::unique_ptr<VelmarisRun> run;
  ULONGLONG duid = 0;
  TempDir logs;
  std::wstring notices = logs.Path() + L"notices.log";
  DWORD started = 0;
  RegValueGuard batteryCount{HKEY_CURRENT_USER, velmarisii::kVelmarisKey, L"10000aa"};
  RegValueGuard batteryStamp{HKEY_CURRENT_USER, velmarisii::kVelmarisKey, L"10000aaTimeStamp"};
  RegValueGuard checkStamp{HKEY_CURRENT_USER, velmarisii::kVelmarisKey, velmarisii::kBatteryTimeStamp};
  RegValueGuard deviceTable{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard seen{HKEY_CURRENT_USER, velmarisii::kInfoKey, velmarisii::kSeenModelsValue};
  RegValueGuard driverType{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

std::wstring UserFile(const wchar_t* name) {
  return datalib::GetUserDevicesFolder() + kModelFolder + kSerial + L"\\" + name;
}

class Link : public ::testing::Test {
 protected:
  VelmarisRun& run() { return *g_world->run; }
  sim::World& world() { return g_world->world; }
  ULONGLONG duid() const { return g_world->duid; }
  // Sent, so that the window is through with it on return.
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(run().Window(), message, wParam, lParam, SMTO_NORMAL, kLongWaitMs, &result);
  }
  void Refresh() { Send(RegisterWindowMessageW(L"REFRESH_PROFILE")); }
  // What the settings program's window was posted of this registered
  // message, once everything posted before has reached it.
  size_t Told(const wchar_t* message) {
    EXPECT_TRUE(g_world->settings.Settle());
    return g_world->settings.Messages(RegisterWindowMessageW(message)).size();
  }
  std::string Sector(int sector) {
    const auto lines = world().Do("memory vmmarbeck dump " + std::to_string(sector)).lines;
    return lines.empty() ? std::string() : Text(Parse(lines[0]), "hex");
  }
  // The framed-transfer frames the mouse has taken through the receiver.
  ULONGLONG Frames() { return Value(Parse(world().Do("hot vmmarbeckw state").lines.at(0)), "frames"); }
  std::string Running() { return Text(Parse(world().Do("memory vmmarbeck state").lines.at(0)), "running"); }
  // The owner mark at byte 256 of sector 1, as a GUID's bytes in hex.
  std::string Mark() { return Sector(1).substr(512, 32); }
  static std::string MarkOf(const std::string& guidText) {
    GUID guid = {};
    if (CLSIDFromString(Widen(guidText).c_str(), &guid) != S_OK) return "<not a guid: " + guidText + ">";
    char mark[40] = {};
    for (int i = 0; i < 16; ++i) snprintf(mark + 2 * i, 3, "%02x", reinterpret_cast<const BYTE*>(&guid)[i]);
    return mark;
  }
  static std::string StoredGuid() {
    const std::string independent = ReadFileBytes(UserFile(L"ProfileIndependent.xml"));
    const size_t at = independent.find("guid=\"{");
    return at == std::string::npos ? std::string() : independent.substr(at + 6, 38);
  }
  // The notices shown so far, one line each.
  static std::vector<std::string> Notices() {
    std::vector<std::string> out;
    const std::string text = ReadFileBytes(g_world->notices);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text.substr(at, end - at));
    return out;
  }
  // The driver's battery status kind, as it posts it.
  void BatteryReport() { Send(WM_APP + 16, 1, static_cast<LPARAM>(duid())); }
  // The last notice three days and a little ago.
  static void NoticeLongAgo() {
    ASSERT_TRUE(g_world->batteryStamp.SetDword(static_cast<DWORD>(time(nullptr)) - velmarisii::kBatteryPeriodSeconds - 60));
  }
  // The link out of range, once the driver has seen it go: a register of
  // the mouse no longer reads.
  bool Out() {
    std::wstring version;
    return world().Do("range vmmarbeckw out").ok &&
           WaitFor([&] { return ReadFirmwareVersion(duid(), version) != QD_SUCCESS; });
  }
};

TEST_F(Link, AFreshMouseBehindTheReceiverIsTaken) {
  const std::string guid = StoredGuid();
  ASSERT_FALSE(guid.empty()) << ReadFileBytes(UserFile(L"ProfileIndependent.xml"));
  EXPECT_NE(guid, "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}") << "a new one";
  EXPECT_EQ(Mark(), MarkOf(guid)) << "written through the receiver";
  EXPECT_EQ(Running(), "ram") << "slot 1's profile";
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), 0u);
}

TEST_F(Link, ALowBatteryIsAnnouncedOnceEveryThreeDaysAtMostThreeTimes) {
  // The first start ever set the periodic check's clock.
  EXPECT_GE(VelmarisDword(velmarisii::kBatteryTimeStamp), static_cast<LONGLONG>(g_world->started));
  // Level 1 of 0 to 7, at the mouse.
  ASSERT_TRUE(world().Do("notification vmmarbeckw 0x07 01 00 00").ok);
  ASSERT_TRUE(WaitFor([&] { return Notices().size() == 1; })) << run().Log();
  EXPECT_EQ(Notices()[0],
            "The battery of Wireless Gaming Mouse QK300 is critical (under 10%).|battery_critical.png|Arial|30|"
            "255,255,255|0");
  EXPECT_EQ(VelmarisDword(L"10000aa"), 1);
  EXPECT_GE(VelmarisDword(L"10000aaTimeStamp"), static_cast<LONGLONG>(g_world->started));
  // Reported again within the hour: nothing.
  BatteryReport();
  EXPECT_EQ(Notices().size(), 1u);
  // Three days later, again; the third notice is the last.
  for (size_t n : {2u, 3u, 3u}) {
    NoticeLongAgo();
    BatteryReport();
    EXPECT_EQ(Notices().size(), n);
    EXPECT_EQ(VelmarisDword(L"10000aa"), static_cast<LONGLONG>(n));
  }
  // The option off: the books go on, nothing is shown.
  ShowNotices(false);
  ASSERT_TRUE(g_world->batteryCount.SetDword(0));
  NoticeLongAgo();
  BatteryReport();
  EXPECT_EQ(VelmarisDword(L"10000aa"), 1);
  EXPECT_EQ(Notices().size(), 3u);
  ShowNotices(true);
  // A battery the mouse no longer reports as in use starts the count again.
  ASSERT_TRUE(world().Do("notification vmmarbeckw 0x07 00 00 00").ok);
  EXPECT_TRUE(WaitFor([&] { return VelmarisDword(L"10000aa") == 0; }));
  EXPECT_EQ(Notices().size(), 3u);
}

TEST_F(Link, ARefreshWhoseWritesLoseTheLinkWarnsTheSettingsProgramOnce) {
  // "Gaming" goes to slot 2: the refresh writes it, and the link is lost at
  // the first memory operation, after the refresh found the link there.
  datatest::EditFile(UserFile(L"profilemap.xml"), "Burn=\"0\" Index=\"-1\"><applications><application>shooter",
                     "Burn=\"0\" Index=\"2\"><applications><application>shooter");
  ASSERT_TRUE(world().Do("fault vmmarbeckw 1 error 9 reg=0xA0").ok);
  Refresh();
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), 1u) << run().Log();
  for (const std::string& line : world().Do("list").lines)
    if (Text(Parse(line), "name") == "vmmarbeckw") {
      EXPECT_EQ(Value(Parse(line), "faults"), 0u) << "the fault was met";
    }
  // A refresh while the link is lost warns no more.
  Refresh();
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), 1u);
  // Back in range: the mouse status writes what was left.
  const std::string before = Sector(1);
  ASSERT_TRUE(Out());
  ASSERT_TRUE(world().Do("range vmmarbeckw in").ok);
  EXPECT_TRUE(WaitFor([&] { return Sector(1) != before; })) << "slot 2 assigned at the mouse";
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), 1u);
}

TEST_F(Link, AProgramProfileChosenOutOfRangeIsWrittenWhenTheMouseIsBack) {
  datatest::EditFile(UserFile(L"ProfileIndependent.xml"), "SoftwareTriggeredProfiles=\"0\"",
                     "SoftwareTriggeredProfiles=\"1\"");
  GuiApp other;
  ASSERT_TRUE(other.Start(L"vmfront.exe"));
  ASSERT_TRUE(other.Activate());
  Refresh();
  ASSERT_TRUE(Out());
  const ULONGLONG frames = Frames();
  // "shooter.exe" is listed for "Gaming": the switch is accepted and its
  // pointer speeds sent; nothing reaches the mouse.
  const auto gamingSpeeds = [&] {
    size_t n = 0;
    for (const DriverCall& c : run().Calls("control"))
      if (Text(c.fields, "function") == "0x1000001" && Text(c.fields, "data") == "0c0000000f0000000e000000") ++n;
    return n;
  };
  const size_t sent = gamingSpeeds();
  GuiApp shooter;
  ASSERT_TRUE(shooter.Start(L"shooter.exe"));
  ASSERT_TRUE(shooter.Activate());
  PostMessageW(shooter.Window(), GuiApp::kRaiseForegroundMessage, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return gamingSpeeds() > sent; })) << run().Log();
  Send(WM_NULL);
  EXPECT_EQ(Frames(), frames);
  // Back in range, the mouse status writes it into the mouse's RAM and runs
  // it there.
  ASSERT_TRUE(world().Do("range vmmarbeckw in").ok);
  EXPECT_TRUE(WaitFor([&] { return Frames() > frames; })) << "the program's profile written";
  EXPECT_EQ(Running(), "ram");
  datatest::EditFile(UserFile(L"ProfileIndependent.xml"), "SoftwareTriggeredProfiles=\"1\"",
                     "SoftwareTriggeredProfiles=\"0\"");
  Refresh();
}

TEST_F(Link, AMouseOwnedElsewhereIsNotWarnedAboutUntilItIsAssociated) {
  // The installation's own mark changes: the mouse is now another's. A new
  // object for it (the link paired again) leaves its slots alone.
  const std::string mine = StoredGuid();
  const std::string other = "{5C1D7E2A-0B3F-4A6D-9E81-2F4C6B8D0A17}";
  datatest::EditFile(UserFile(L"ProfileIndependent.xml"), "guid=\"" + mine + "\"", "guid=\"" + other + "\"");
  const size_t registrations = run().Calls("register").size();
  ASSERT_TRUE(world().Do("unpair xpprcv 1").ok);
  ASSERT_TRUE(world().Do("pair xpprcv 1 vmmarbeckw").ok);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<DriverCall> calls = run().Calls("register");
    for (size_t i = registrations; i < calls.size(); ++i)
      if (Text(calls[i].fields, "type") == "0x1000003") {
        g_world->duid = Value(calls[i].fields, "duid");
        return true;
      }
    return false;
  })) << run().Log();
  Send(WM_NULL);
  EXPECT_EQ(Mark(), MarkOf(mine));
  datatest::EditFile(UserFile(L"profilemap.xml"), "Index=\"2\"", "Index=\"3\"");
  const std::string before = Sector(1);
  const size_t warned = Told(L"BURN_WARN_MESSAGE");
  Refresh();
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), warned);
  EXPECT_EQ(Sector(1), before) << "no slot written";
  // The settings program associates it: taken with the installation's mark,
  // and the settings program hears that the link changed.
  Send(RegisterWindowMessageW(L"ASSOCIATE_DEVICE"), static_cast<WPARAM>(duid()));
  EXPECT_EQ(Told(L"UPDATE_LINK_MESSAGE"), 1u) << run().Log();
  EXPECT_EQ(Mark(), MarkOf(other));
  EXPECT_EQ(Told(L"BURN_WARN_MESSAGE"), warned);
}

TEST_F(Link, TheCableArrivingLaterMakesNoSecondObject) {
  const size_t registrations = run().Calls("register").size();
  ASSERT_TRUE(world().Do("plug vmmarbeck").ok);
  QD_DUID cable = 0;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<DriverCall> calls = run().Calls("register");
    for (size_t i = registrations; i < calls.size(); ++i)
      if (Text(calls[i].fields, "type") == "0x1000003") {
        cable = Value(calls[i].fields, "duid");
        return true;
      }
    return false;
  })) << run().Log();
  Send(WM_NULL);
  EXPECT_NE(cable, duid());
  EXPECT_EQ(ObjectsMadeFor(run(), cable), 0u) << run().Log();
  EXPECT_TRUE(run().Running());
}

}  // namespace
}  // namespace vmtest
