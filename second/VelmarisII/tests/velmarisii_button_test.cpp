// A button press to its action, through the real program: one ZEPHSIM world
// with a fresh Lensa09 gaming mouse (all of its memory FF) served by
// ZEPHXPP, one driver and one VelmarisII.exe for the whole program, the
// recording plug-ins in "Pluggins\" beside it, the driver traffic recorded
// on the way. The mouse is served by ZEPHXPP (its memory and settings) and
// by ZEPHHID's mouse kind (its buttons, at the simulated filter driver).
// Presses come from the world's filter driver where the path matters; the
// tables' and plug-in host's cases post the driver's part of a press
// (WM_APP+9 with the button and state, the device id as caller value) to
// the main window themselves.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <memory>

#include "DataLibTestUtil.h"
#include "DrvApi.h"
#include "EventMgr.h"
#include "GuiApp.h"
#include "LensaWorld.h"
#include "Marker.h"
#include "Settings.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

using Line = std::map<std::string, std::string>;

constexpr wchar_t kModelFolder[] = L"PointingDevice\\1000093\\";
constexpr char kSerial[] = "VML09SER01";

// The recording plug-ins, as staged: file name, then the build's own name.
const std::pair<const wchar_t*, const wchar_t*> kPlugins[] = {
    {L"RecShared.dll", L"vmrec_shared.dll"},   {L"RecPrivate.dll", L"vmrec_private.dll"},
    {L"RecNoCap.dll", L"vmrec_nocap.dll"},     {L"RecTwiceA.dll", L"vmrec_twice.dll"},
    {L"RecTwiceB.dll", L"vmrec_twice.dll"},    {L"RecKeystroke.dll", L"vmrec_keystroke.dll"}};

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
        [](LensaProgram& vm) {
          // Built-in handlers on buttons 17 to 19 of "Game"; on 20 a private
          // plug-in's handler that applies "Game" again on release.
          const std::wstring model = vm.ModelFolder();
          datatest::EditFile(model + L"handlers.xml", "</Handlers>",
                             "<Handler Name=\"Primary\" Class=\"MouseButton\"><Param ButtonName=\"PrimaryButton\"/>"
                             "</Handler><Handler Name=\"Switch\" Class=\"ProfileSwitch\"/><Handler Name=\"Manual\" "
                             "Class=\"ManualProfileSwitch\"/><Handler Name=\"Reselect\" Class=\"RecPrivate\">"
                             "<Param Reselect=\"1\"/></Handler></Handlers>");
          datatest::EditFile(model + L"profiles\\Game.xml", "</Buttons>",
                             "<Button Number=\"17\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"Primary\" "
                             "Name=\"ButtonDownUp\"/></Trigger></Button>"
                             "<Button Number=\"18\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"Switch\" "
                             "Name=\"ButtonDownUp\"/></Trigger></Button>"
                             "<Button Number=\"19\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"Manual\" "
                             "Name=\"ButtonDownUp\"/></Trigger></Button>"
                             "<Button Number=\"20\"><Trigger Class=\"ButtonPress\"><TriggerState Handler=\"Reselect\" "
                             "Name=\"ButtonDownUp\"/></Trigger></Button></Buttons>");
        },
        [this](Stage& stage) {
          const std::wstring plugins = stage.ProgramDir() + L"Pluggins\\";
          ASSERT_TRUE(CreateDirectoryW(plugins.c_str(), nullptr));
          for (const auto& [staged, built] : kPlugins)
            ASSERT_TRUE(CopyFileW((TestDir() + built).c_str(), (plugins + staged).c_str(), FALSE)) << Narrow(built);
          WriteFileBytes(plugins + L"NotALibrary.dll", "not a library\r\n");
          SetEnvironmentVariableW(L"VMTEST_PLUGIN_LOG", pluginLog.c_str());
          // A marker as the macro editor; the program inherits where it records.
          ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (stage.ProgramDir() + L"TarvMacroEditor.exe").c_str(),
                                FALSE));
          editor = std::make_unique<MarkerRun>();
        }));
  }
  void TearDown() override { vm.Stop(); }

  LensaProgram vm;
  ProgramStage& program = vm.program;
  LensaWorld& lensa = vm.lensa;
  std::unique_ptr<VelmarisRun>& run = vm.run;
  ULONGLONG& duid = vm.duid;
  TempDir logs;
  std::wstring pluginLog = logs.Path() + L"plugins.log";
  std::unique_ptr<MarkerRun> editor;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

std::vector<Line> PluginLines() {
  std::vector<Line> out;
  const std::string text = ReadFileBytes(g_world->pluginLog);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    Line line;
    const std::string raw = text.substr(at, end - at);
    size_t from = 0;
    for (size_t bar; from <= raw.size(); from = bar + 1) {
      bar = raw.find('|', from);
      if (bar == std::string::npos) bar = raw.size();
      const std::string field = raw.substr(from, bar - from);
      const size_t eq = field.find('=');
      if (from == 0)
        line["kind"] = field;
      else if (eq != std::string::npos)
        line[field.substr(0, eq)] = field.substr(eq + 1);
    }
    out.push_back(line);
  }
  return out;
}
size_t Count(const std::vector<Line>& lines, const std::string& kind, const std::string& lib) {
  size_t n = 0;
  for (const Line& l : lines)
    if (l.at("kind") == kind && (lib.empty() || (l.count("lib") && l.at("lib") == lib))) ++n;
  return n;
}
bool WaitForPlugin(const std::string& kind, const std::string& lib, size_t count) {
  return WaitFor([&] { return Count(PluginLines(), kind, lib) >= count; });
}

// Whether the program has this module loaded now.
bool Loaded(DWORD pid, const wchar_t* module) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snap == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W entry = {sizeof entry};
  bool found = false;
  for (BOOL more = Module32FirstW(snap, &entry); more && !found; more = Module32NextW(snap, &entry))
    found = _wcsicmp(entry.szModule, module) == 0;
  CloseHandle(snap);
  return found;
}

// Brings a program to the front and raises the foreground event, which
// Wine does not raise itself for another process's window.
bool Front(const GuiApp& app) {
  if (!app.Activate()) return false;
  PostMessageW(app.Window(), GuiApp::kRaiseForegroundMessage, 0, 0);
  return true;
}

std::wstring UserFolder() {
  return datalib::GetUserDevicesFolder() + kModelFolder + Widen(kSerial) + L"\\";
}

class Button : public ::testing::Test {
 protected:
  VelmarisRun& run() { return *g_world->run; }
  sim::World& world() { return g_world->lensa.World(); }
  ULONGLONG duid() const { return g_world->duid; }
  // Sent rather than posted, so that the window is through with it on
  // return.
  void Press(int button, int state) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(run().Window(), WM_APP + 9, MAKEWPARAM(button, state), static_cast<LPARAM>(duid()), SMTO_NORMAL,
                        kLongWaitMs, &result);
  }
  void Click(int button) {
    Press(button, 1);
    Press(button, 2);
  }
  // The registrations of a button (parameter states 3 << 16 | button).
  size_t Registrations(int button) {
    size_t n = 0;
    char param[16];
    snprintf(param, sizeof param, "0x%X", 0x30000 | button);
    for (const DriverCall& c : run().Calls("register"))
      if (Text(c.fields, "type") == "0x1000000" && Text(c.fields, "param") == param) {
        EXPECT_EQ(Text(c.fields, "msg"), "0x8009");
        EXPECT_EQ(Text(c.fields, "flags"), "0x10000");
        EXPECT_EQ(Value(c.fields, "user"), duid());
        EXPECT_EQ(Value(c.fields, "duid"), duid());
        ++n;
      }
    return n;
  }
  // The button mappings sent: "button>target".
  std::vector<std::string> Mappings() {
    std::vector<std::string> out;
    for (const DriverCall& c : run().Calls("control"))
      if (Text(c.fields, "function") == "0x1000005") {
        const std::vector<BYTE> d = BytesOf(Text(c.fields, "data"));
        if (d.size() >= 12) out.push_back(std::to_string(d[4]) + ">" + std::to_string(d[8]));
      }
    return out;
  }
  static std::vector<BYTE> BytesOf(const std::string& hex) {
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      out.push_back(static_cast<BYTE>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
  }
  // The button remaps of the filter's usage map: "button>target".
  std::vector<std::string> Remaps() {
    std::vector<std::string> out;
    for (const std::string& line : g_world->lensa.FilterSet("map")) {
      const Fields f = Parse(line);
      if (Value(f, "action") == 32 && Value(f, "page") == 9)
        out.push_back(std::to_string(Value(f, "usage")) + ">" + std::to_string(Value(f, "target")));
    }
    return out;
  }
  bool Watched(int button) { return g_world->lensa.Watched(button); }
  bool AtTheMouse(int button, int value) { return g_world->lensa.AtTheMouse(button, value); }
  // A REFRESH_PROFILE from the settings program: the profiles read again.
  // Posted, as the settings program does. The reset's wheel speed is the
  // refresh's first step on the main thread; a message sent then is
  // answered once the whole refresh is over, so the next step (a test
  // editing the profile map the refresh reads) cannot overlap it.
  void Refresh() {
    const size_t before = Controls("0x1000028");
    PostMessageW(run().Window(), RegisterWindowMessageW(L"REFRESH_PROFILE"), 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Controls("0x1000028") > before; })) << run().Log();
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(run().Window(), WM_NULL, 0, 0, SMTO_NORMAL, kLongWaitMs, &result));
  }
  size_t Controls(const std::string& function) {
    size_t n = 0;
    for (const DriverCall& c : run().Calls("control"))
      if (Text(c.fields, "function") == function) ++n;
    return n;
  }
};

TEST_F(Button, AFreshMouseIsTakenAndItsSlotsFollowTheMap) {
  // A new owner mark stored for the installation and on the mouse.
  const std::string independent = ReadFileBytes(UserFolder() + L"ProfileIndependent.xml");
  const size_t at = independent.find("guid=\"{");
  ASSERT_NE(at, std::string::npos) << independent;
  const std::string guid = independent.substr(at + 6, 38);
  EXPECT_NE(guid, "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
  GUID stored = {};
  ASSERT_EQ(CLSIDFromString(Widen(guid).c_str(), &stored), S_OK) << guid;
  const auto lines = world().Do("memory vmlensa dump 1").lines;
  ASSERT_FALSE(lines.empty());
  const std::string sector = Text(Parse(lines[0]), "hex");
  char mark[40] = {};
  for (int i = 0; i < 16; ++i) snprintf(mark + 2 * i, 3, "%02x", reinterpret_cast<const BYTE*>(&stored)[i]);
  EXPECT_EQ(sector.substr(512, 32), mark) << "the owner mark at byte 256 of sector 1";
  // "Game" is in slot 1 and runs; button 4 of its profile is registered.
  // The slot's profile runs in RAM, as a manual activation does.
  const Fields state = Parse(world().Do("memory vmlensa state").lines.at(0));
  EXPECT_EQ(Text(state, "running"), "ram");
  EXPECT_EQ(Registrations(4), 2u) << "the profile's and the independent table's";
  EXPECT_EQ(Registrations(5), 1u);
  EXPECT_EQ(Registrations(11), 0u) << "silent";
  EXPECT_EQ(Registrations(12), 0u) << "generic";
  EXPECT_EQ(Registrations(13), 0u) << "mapped";
  // The generic left button is mapped in the driver; "GenericMouseButton"
  // neither registers nor maps.
  EXPECT_EQ(Mappings(), (std::vector<std::string>{"13>1"}));
  EXPECT_EQ(Remaps(), (std::vector<std::string>{"13>1"})) << "at the filter driver";
  // "Game" has no pointer speed: the defaults went, in order.
  std::vector<std::string> settings;
  for (const DriverCall& c : run().Calls("control")) {
    const std::string f = Text(c.fields, "function");
    if (f == "0xE" || f == "0x1000001" || f == "0x1000003" || f == "0x1000028") settings.push_back(f + ":" + Text(c.fields, "data"));
  }
  ASSERT_GE(settings.size(), 4u);
  const std::vector<std::string> last(settings.end() - 4, settings.end());
  EXPECT_EQ(last, (std::vector<std::string>{"0xE:0c0000000100000000000000", "0x1000001:0c0000001900000019000000",
                                            "0x1000003:0800000001000000", "0x1000028:0c0000000000803f0000803f"}));
}

// The whole way: the world's filter driver reports the button, ZEPHHID
// dispatches it, the driver posts it, the profile's trigger runs.
TEST_F(Button, APressAtTheMouseTypesIntoNotepadAndItsReleaseStopsTheHandler) {
  ASSERT_TRUE(WaitFor([&] { return Watched(4) && Watched(6); })) << run().Log();
  Notepad notepad;
  ASSERT_TRUE(notepad.Start());
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(AtTheMouse(4, 1));
  ASSERT_TRUE(AtTheMouse(4, 0));
  EXPECT_TRUE(WaitFor([&] { return notepad.Text() == "abc"; })) << notepad.Text();
  const size_t stops = Count(PluginLines(), "stop", "RecShared.dll");
  ASSERT_TRUE(AtTheMouse(6, 1));
  ASSERT_TRUE(AtTheMouse(6, 0));
  ASSERT_TRUE(WaitForPlugin("stop", "RecShared.dll", stops + 1)) << run().Log();
  const Line stop = PluginLines().back();
  EXPECT_EQ(stop.at("button"), "6");
  EXPECT_EQ(stop.at("state"), "2");
  EXPECT_EQ(stop.at("fgprogram"), "notepad.exe");
  EXPECT_EQ(stop.at("fgwindow"), Hex64(reinterpret_cast<ULONGLONG>(notepad.Window())));
  // Bound in neither table: not registered, so the driver never sends it;
  // the left button mapped by "LeftClick" is not watched either.
  EXPECT_FALSE(AtTheMouse(3, 1));
  EXPECT_FALSE(AtTheMouse(13, 1));
  EXPECT_EQ(notepad.Text(), "abc");
  EXPECT_TRUE(run().Running());
  notepad.Close();
}

TEST_F(Button, APressAndItsReleaseReachThePluginWithTheirContext) {
  GuiApp front;
  ASSERT_TRUE(front.Start(L"vmgame.exe"));
  ASSERT_TRUE(front.Activate());
  const size_t before = Count(PluginLines(), "execute", "RecShared.dll") + Count(PluginLines(), "stop", "RecShared.dll");
  const size_t stops = Count(PluginLines(), "stop", "RecShared.dll");
  Click(6);
  ASSERT_TRUE(WaitForPlugin("stop", "RecShared.dll", stops + 1));
  std::vector<Line> calls;
  for (const Line& l : PluginLines())
    if ((l.at("kind") == "execute" || l.at("kind") == "stop") && l.at("lib") == "RecShared.dll") calls.push_back(l);
  ASSERT_EQ(calls.size(), before + 2);
  const Line& press = calls[calls.size() - 2];
  const Line& release = calls.back();
  EXPECT_EQ(press.at("kind"), "execute");
  EXPECT_EQ(press.at("state"), "1");
  EXPECT_EQ(release.at("state"), "2");
  const std::string programDir = Narrow(g_world->program.stage->ProgramDir());
  for (const Line* l : {&press, &release}) {
    EXPECT_EQ(l->at("button"), "6");
    EXPECT_EQ(Value(Fields{{"d", l->at("duid")}}, "d"), duid());
    EXPECT_EQ(l->at("model"), "0x1000093");
    EXPECT_EQ(l->at("params"), "Kind:shared");
    EXPECT_EQ(l->at("profilename"), "Game");
    EXPECT_EQ(l->at("fgwindow"), Hex64(reinterpret_cast<ULONGLONG>(front.Window())));
    EXPECT_EQ(l->at("fgprogram"), "vmgame.exe");
    EXPECT_EQ(l->at("mainwindow"), Hex64(reinterpret_cast<ULONGLONG>(run().Window())));
    EXPECT_EQ(_stricmp(l->at("programfolder").c_str(), programDir.c_str()), 0) << l->at("programfolder");
    EXPECT_EQ(Widen(l->at("devices")), datalib::GetPathSetting(L"DevicesFilePath"));
    EXPECT_EQ(Widen(l->at("userdevices")), datalib::GetUserDevicesFolder());
    EXPECT_EQ(Widen(l->at("macros")), datalib::GetPathSetting(L"MacrosFilePath"));
    EXPECT_EQ(Widen(l->at("xml")), datalib::GetPathSetting(L"XmlFilePath"));
    EXPECT_EQ(l->at("reserved"), "");
    EXPECT_NE(l->at("rawinput"), "0x0") << "the raw-input listener";
    for (const char* pointer : {"description", "profile", "trigger", "device", "host"})
      EXPECT_NE(l->at(pointer), "0x0") << pointer;
  }
  // A shared library's handler sees the next press too.
  EXPECT_EQ(press.at("handler"), release.at("handler"));
}

// The program in front is taken at each press and release at the mouse:
// with two programs open and brought to the front in turn, each handler
// call names the one in front then, also when a window comes back that
// was in front before.
TEST_F(Button, EachPressTakesTheProgramThatIsInFrontThen) {
  ASSERT_TRUE(WaitFor([&] { return Watched(6); })) << run().Log();
  GuiApp game, work;
  ASSERT_TRUE(game.Start(L"vmgame.exe"));
  ASSERT_TRUE(work.Start(L"VmWork.exe"));
  const struct {
    GuiApp* app;
    const char* program;
  } turns[] = {{&game, "vmgame.exe"}, {&game, "vmgame.exe"}, {&work, "VmWork.exe"},
               {&game, "vmgame.exe"}, {&work, "VmWork.exe"}, {&work, "VmWork.exe"}};
  int turn = 0;
  for (const auto& t : turns) {
    SCOPED_TRACE(turn++);
    ASSERT_TRUE(t.app->Activate());
    const size_t executes = Count(PluginLines(), "execute", "RecShared.dll");
    const size_t stops = Count(PluginLines(), "stop", "RecShared.dll");
    ASSERT_TRUE(AtTheMouse(6, 1));
    ASSERT_TRUE(AtTheMouse(6, 0));
    ASSERT_TRUE(WaitForPlugin("stop", "RecShared.dll", stops + 1)) << run().Log();
    std::vector<Line> calls;
    for (const Line& l : PluginLines())
      if ((l.at("kind") == "execute" || l.at("kind") == "stop") && l.at("lib") == "RecShared.dll") calls.push_back(l);
    ASSERT_EQ(calls.size(), executes + stops + 2) << "one press and its release";
    for (const Line* l : {&calls[calls.size() - 2], &calls.back()}) {
      EXPECT_EQ(l->at("button"), "6");
      EXPECT_EQ(l->at("fgprogram"), t.program);
      EXPECT_EQ(l->at("fgwindow"), Hex64(reinterpret_cast<ULONGLONG>(t.app->Window())));
    }
  }
}

TEST_F(Button, TheTablesAndTheStatesDecideWhatFires) {
  const size_t shared = Count(PluginLines(), "execute", "RecShared.dll");
  // Button 4 is in both tables: the profile's types (no plug-in call); 5
  // only in the independent table; 14's state has another name; 3 and 99 are
  // bound nowhere; state 3 fires nothing.
  Press(4, 3);
  Press(14, 1);
  Press(3, 1);
  Press(99, 1);
  Press(6, 3);
  run().PostAndSync(WM_NULL, 0, 0);
  EXPECT_EQ(Count(PluginLines(), "execute", "RecShared.dll"), shared);
  Press(5, 1);
  ASSERT_TRUE(WaitForPlugin("execute", "RecShared.dll", shared + 1));
  const Line last = PluginLines().back();
  EXPECT_EQ(last.at("params"), "Kind:independent");
  EXPECT_EQ(last.at("button"), "5");
  Press(5, 2);
  EXPECT_TRUE(run().Running());
}

TEST_F(Button, TheKeystrokeHandlerTypesIntoTheProgramInFront) {
  GuiApp front;
  ASSERT_TRUE(front.Start(L"vmgame.exe"));
  ASSERT_TRUE(front.Activate());
  Click(4);
  const std::vector<KeyRecord> keys = front.DrainKeys();
  std::string typed;
  for (const KeyRecord& k : keys)
    if (!k.up) typed += static_cast<char>(tolower(k.vk));
  EXPECT_EQ(typed, "abc");
  // A plug-in that serves "Keystroke" too is never asked to make it.
  for (const Line& l : PluginLines())
    EXPECT_FALSE(l.at("kind") == "execute" && l.at("lib") == "RecKeystroke.dll");
}

TEST_F(Button, APrimaryButtonHandlerHoldsTheLeftButtonWhileTheButtonIs) {
  GuiApp front;
  ASSERT_TRUE(front.Start(L"vmfront.exe", {L"--window", L"VmFront", L"--rect", L"100,100,300,200"}));
  ASSERT_TRUE(front.Activate());
  RECT r = {};
  GetWindowRect(front.Window(), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Press(17, 1);
  ASSERT_TRUE(WaitFor([&] { return front.Messages(WM_LBUTTONDOWN).size() == 1; }));
  EXPECT_TRUE(front.Messages(WM_LBUTTONUP).empty()) << "held";
  Press(17, 2);
  ASSERT_TRUE(WaitFor([&] { return front.Messages(WM_LBUTTONUP).size() == 1; }));
  front.Stop();
}

TEST_F(Button, PluginsAreLoadedWhenANameNeedsThem) {
  const DWORD pid = run().Pid();
  // Listed once at start-up, none loaded yet but the one already used.
  EXPECT_FALSE(Loaded(pid, L"RecPrivate.dll"));
  EXPECT_FALSE(Loaded(pid, L"RecNoCap.dll"));
  // A private library (capability 0): loaded for the press, unloaded after
  // the release; the next press gets a new handler.
  Click(7);
  ASSERT_TRUE(WaitForPlugin("unload", "RecPrivate.dll", 2)) << "probed, then private";
  EXPECT_FALSE(Loaded(pid, L"RecPrivate.dll"));
  Click(7);
  ASSERT_TRUE(WaitForPlugin("stop", "RecPrivate.dll", 2));
  std::vector<std::string> handlers;
  for (const Line& l : PluginLines())
    if (l.at("kind") == "execute" && l.at("lib") == "RecPrivate.dll") handlers.push_back(l.at("handler"));
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_FALSE(Loaded(pid, L"RecPrivate.dll"));
  // No GetCapability: shared, and it stays.
  Click(8);
  ASSERT_TRUE(WaitForPlugin("stop", "RecNoCap.dll", 1));
  EXPECT_TRUE(Loaded(pid, L"RecNoCap.dll"));
  // Two libraries serve one name: the first listed wins.
  std::vector<std::wstring> listing;
  WIN32_FIND_DATAW found = {};
  HANDLE h = FindFirstFileW((g_world->program.stage->ProgramDir() + L"Pluggins\\*.DLL").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do listing.push_back(found.cFileName);
  while (FindNextFileW(h, &found));
  FindClose(h);
  std::wstring first;
  for (const std::wstring& name : listing)
    if (name == L"RecTwiceA.dll" || name == L"RecTwiceB.dll") {
      first = name;
      break;
    }
  Click(9);
  const std::string winner = Narrow(first);
  ASSERT_TRUE(WaitForPlugin("stop", winner, 1));
  const std::string loser = winner == "RecTwiceA.dll" ? "RecTwiceB.dll" : "RecTwiceA.dll";
  EXPECT_EQ(Count(PluginLines(), "execute", loser), 0u);
  // A name nobody serves: every listed library that does not serve it was
  // loaded and unloaded again, the file that is no library once per press.
  const std::vector<Line> before = PluginLines();
  Press(10, 1);
  const std::vector<Line> after = PluginLines();
  for (const auto& [staged, built] : kPlugins) {
    const std::string lib = Narrow(staged);
    if (Loaded(pid, staged)) continue;  // shared ones stay loaded and are not probed again
    EXPECT_EQ(Count(after, "load", lib) - Count(before, "load", lib), 1u) << lib;
    EXPECT_EQ(Count(after, "unload", lib) - Count(before, "unload", lib), 1u) << lib;
  }
  // Its release asks again.
  Press(10, 2);
  EXPECT_EQ(Count(PluginLines(), "load", "RecPrivate.dll") - Count(after, "load", "RecPrivate.dll"), 1u);
  EXPECT_TRUE(run().Running());
}

TEST_F(Button, SlotMessagesSelectOnlySlotsThatHoldAProfile) {
  // Only slot 1 holds a profile. WM_APP+18 for the empty slot 3 does
  // nothing; WM_APP+19 steps past the last valid slot back to slot 1 and
  // applies its profile again.
  const size_t sevens = Registrations(7);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(run().Window(), WM_APP + 18, static_cast<WPARAM>(duid()), 3, SMTO_NORMAL, kLongWaitMs, &result);
  SendMessageTimeoutW(run().Window(), WM_APP + 19, static_cast<WPARAM>(duid()), 0, SMTO_NORMAL, kLongWaitMs, &result);
  EXPECT_EQ(Registrations(7), sevens + 1);
  SendMessageTimeoutW(run().Window(), WM_APP + 18, static_cast<WPARAM>(duid()), 1, SMTO_NORMAL, kLongWaitMs, &result);
  EXPECT_EQ(Registrations(7), sevens + 2);
  // The settings program's preview restore hands the LEDs back: the
  // program runs on.
  SendMessageTimeoutW(run().Window(), RegisterWindowMessageW(L"PREVIEW_RESTORE"), static_cast<WPARAM>(duid()), 0,
                      SMTO_NORMAL, kLongWaitMs, &result);
  EXPECT_TRUE(run().Running());
}

TEST_F(Button, TheProfileSwitchsSecondPressStepsToTheNextSlotAndAHoldOpensTheEditor) {
  // The first press shows the preview; the second, within its 7 s, has the
  // main window step to the next slot, which (holding nothing) goes round
  // to slot 1 and applies "Game" again.
  const size_t sevens = Registrations(7);
  Click(18);
  run().PostAndSync(WM_NULL, 0, 0);
  EXPECT_EQ(Registrations(7), sevens) << "the preview alone";
  Click(18);
  ASSERT_TRUE(WaitFor([&] { return Registrations(7) == sevens + 1; })) << run().Log();
  run().PostAndSync(WM_APP + 16, 0x101, static_cast<LPARAM>(duid()));  // the preview over
  // Held for 2 s, it opens the macro editor beside the program. A profile
  // applied meanwhile (a late report of the mouse) makes a new handler and
  // ends the old one's pending launch: the hold is then made again.
  const auto applied = [&] { return Registrations(18); };
  bool opened = false;
  for (int hold = 0; hold < 3 && !opened; ++hold) {
    const size_t before = applied();
    Press(18, 1);
    ASSERT_TRUE(WaitFor([&] { return g_world->editor->Wait(0) || applied() != before; })) << run().Log();
    opened = g_world->editor->Wait(0);
    Press(18, 2);
    run().PostAndSync(WM_APP + 16, 0x101, static_cast<LPARAM>(duid()));
  }
  ASSERT_TRUE(opened) << run().Log();
  KillProcessById(g_world->editor->Pid());
  // The mouse's status ends the preview now rather than 7 s later.
  run().PostAndSync(WM_APP + 16, 0x101, static_cast<LPARAM>(duid()));
  EXPECT_TRUE(run().Running());
}

TEST_F(Button, TheManualSwitchTakesButtonsNineAndTenWhileHeld) {
  // Held: the driver calls back for presses of buttons 9 and 10; the
  // release gives them back and selects the slot shown (slot 1, the only
  // one with a profile: "Game" applied again).
  const auto callbacks = [&](bool registered) {
    std::vector<std::string> out;
    for (const DriverCall& c : run().Calls(registered ? "register" : "unregister"))
      if (!registered || (Text(c.fields, "type") == "0x1000000" && Text(c.fields, "flags") == "0x20000"))
        out.push_back(registered ? Text(c.fields, "param") + " " + Text(c.fields, "handle") : Text(c.fields, "handle"));
    return out;
  };
  const size_t before = callbacks(true).size(), sevens = Registrations(7);
  Press(19, 1);
  std::vector<std::string> made = callbacks(true);
  ASSERT_EQ(made.size(), before + 2) << run().Log();
  made.erase(made.begin(), made.begin() + static_cast<long>(before));
  EXPECT_EQ(made[0].substr(0, 8), "0x10009 ");
  EXPECT_EQ(made[1].substr(0, 8), "0x1000A ");
  ASSERT_TRUE(AtTheMouse(9, 1));
  ASSERT_TRUE(AtTheMouse(9, 0));
  Press(19, 2);
  const std::vector<std::string> gone = callbacks(false);
  for (const std::string& m : made)
    EXPECT_EQ(std::count(gone.begin(), gone.end(), m.substr(8)), 1) << m;
  EXPECT_EQ(Registrations(7), sevens + 1) << "slot 1 selected";
  EXPECT_TRUE(run().Running());
}

// A handler whose release applies its own profile again, as the manual
// switch's does, rebuilds the table that holds it while it runs: it ends
// its release, its private library goes only then, and the new table's
// button runs a new handler.
TEST_F(Button, AHandlerThatReappliesItsProfileOnReleaseEndsItsRelease) {
  const size_t stops = Count(PluginLines(), "stop", "RecPrivate.dll");
  const size_t unloads = Count(PluginLines(), "unload", "RecPrivate.dll");
  const size_t twenties = Registrations(20);
  Click(20);
  ASSERT_TRUE(WaitForPlugin("stop", "RecPrivate.dll", stops + 1)) << run().Log();
  std::vector<Line> lines = PluginLines();
  auto stop = std::find_if(lines.rbegin(), lines.rend(),
                           [](const Line& l) { return l.at("kind") == "stop" && l.at("lib") == "RecPrivate.dll"; });
  ASSERT_NE(stop, lines.rend());
  EXPECT_EQ(stop->at("button"), "20");
  EXPECT_EQ(stop->at("params"), "Reselect:1");
  EXPECT_EQ(Registrations(20), twenties + 1) << "\"Game\" applied again";
  ASSERT_TRUE(WaitForPlugin("unload", "RecPrivate.dll", unloads + 1)) << run().Log();
  Click(20);
  ASSERT_TRUE(WaitForPlugin("stop", "RecPrivate.dll", stops + 2)) << run().Log();
  EXPECT_EQ(Registrations(20), twenties + 2);
  lines = PluginLines();
  std::vector<std::string> handlers;
  for (const Line& l : lines)
    if (l.at("kind") == "execute" && l.at("lib") == "RecPrivate.dll" && l.at("button") == "20")
      handlers.push_back(l.at("handler"));
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_TRUE(run().Running());
}

TEST_F(Button, ApplicationProfilesFollowTheProgramInFront) {
  // Software-triggered profiles on, read again on the settings program's
  // refresh. The profiles are told apart by the pointer speeds they send.
  const std::wstring file = UserFolder() + L"ProfileIndependent.xml";
  datatest::EditFile(file, "SoftwareTriggeredProfiles=\"0\"", "SoftwareTriggeredProfiles=\"1\"");
  auto speeds = [&](const std::string& data) {
    size_t n = 0;
    for (const DriverCall& c : run().Calls("control"))
      if (Text(c.fields, "function") == "0x1000001" && Text(c.fields, "data") == data) ++n;
    return n;
  };
  const std::string general = "0c0000000a0000000b000000", work = "0c0000001e0000001f000000";
  GuiApp other;
  ASSERT_TRUE(other.Start(L"vmfront.exe"));
  ASSERT_TRUE(other.Activate());
  const size_t generals = speeds(general);
  Refresh();
  // The first decision reports "General", which runs in RAM.
  ASSERT_TRUE(WaitFor([&] { return speeds(general) > generals; })) << run().Log();
  EXPECT_EQ(Text(Parse(world().Do("memory vmlensa state").lines.at(0)), "running"), "ram");
  // Listed as "VmWork.exe": its profile applies.
  GuiApp workApp;
  ASSERT_TRUE(workApp.Start(L"VmWork.exe"));
  ASSERT_TRUE(Front(workApp));
  ASSERT_TRUE(WaitFor([&] { return speeds(work) == 1; })) << run().Log();
  // "Game" let go: its left-click button is mapped back to itself.
  ASSERT_TRUE(WaitFor([&] { return Remaps().empty(); })) << run().Log();
  EXPECT_EQ(Mappings().back(), "13>13");
  // The desktop window manager and a program named as this one change
  // nothing, and a status report of a changed onboard state selects no
  // slot: the next profile applied is that of the program after them.
  const size_t sent = Controls("0x1000001");
  GuiApp dwm, self;
  ASSERT_TRUE(dwm.Start(L"dwm.exe"));
  ASSERT_TRUE(Front(dwm));
  ASSERT_TRUE(self.Start(L"velmarisII.exe"));
  ASSERT_TRUE(Front(self));
  run().PostAndSync(WM_APP + 16, 3, static_cast<LPARAM>(duid()));
  GuiApp game;
  ASSERT_TRUE(game.Start(L"vmgame.exe"));
  ASSERT_TRUE(Front(game));
  const size_t sevens = Registrations(7);
  ASSERT_TRUE(WaitFor([&] { return Registrations(7) > sevens; })) << run().Log();
  run().PostAndSync(WM_NULL, 0, 0);
  EXPECT_EQ(Controls("0x1000001"), sent + 1) << "Game's settings alone";
  datatest::EditFile(file, "SoftwareTriggeredProfiles=\"1\"", "SoftwareTriggeredProfiles=\"0\"");
  Refresh();
}

// The map puts "Game" in slot 1 and "Work" in slot 3 (slot names empty,
// Game, empty, Work, empty, empty), and the mouse reports slot 2 as its
// own: a new object assigns and clears the slots and activates nothing;
// the settings program's refresh activates the first slot with a profile,
// which is then the active one. Replugs the mouse: last of the program.
TEST_F(Button, AMouseOnAnEmptySlotRunsNothingUntilTheFirstSlotWithAProfileIsTaken) {
  const std::wstring map = UserFolder() + L"profilemap.xml";
  datatest::EditFile(map, "Name=\"Work\" Description=\"Work\" Flag=\"TRUE\" Burn=\"0\"",
                     "Name=\"Work\" Description=\"Work\" Flag=\"TRUE\" Burn=\"0\" Index=\"3\"");
  ASSERT_TRUE(world().Do("memory vmlensa boot 1").ok);
  const auto statusRegistrations = [&] {
    size_t n = 0;
    for (const DriverCall& c : run().Calls("register"))
      if (Text(c.fields, "type") == "0x1000003") ++n;
    return n;
  };
  const size_t before = statusRegistrations();
  // The old object is gone once its independent table's button 5 is
  // withdrawn.
  std::string held;
  for (const DriverCall& c : run().Calls("register"))
    if (Text(c.fields, "param") == "0x30005" && Value(c.fields, "status") == 0) held = Text(c.fields, "handle");
  ASSERT_FALSE(held.empty());
  ASSERT_TRUE(world().Do("unplug vmlensa").ok);
  ASSERT_TRUE(run().WaitForCall([&](const DriverCall& c) { return c.kind == "unregister" && Text(c.fields, "handle") == held; }))
      << run().Log();
  run().PostAndSync(WM_NULL, 0, 0);
  const size_t registered = run().Calls("register").size(), sent = run().Calls("control").size();
  ASSERT_TRUE(world().Do("plug vmlensa").ok);
  // The new object's independent table is in once its button 5 is.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<DriverCall> calls = run().Calls("register");
    for (size_t i = registered; i < calls.size(); ++i)
      if (Text(calls[i].fields, "param") == "0x30005" && Value(calls[i].fields, "status") == 0) return true;
    return false;
  })) << run().Log();
  ASSERT_TRUE(WaitForStatusRegistrations(run(), before + 1)) << run().Log();
  for (const DriverCall& c : run().Calls("register"))
    if (Text(c.fields, "type") == "0x1000003") g_world->duid = Value(c.fields, "duid");
  run().PostAndSync(WM_NULL, 0, 0);
  // What the new object asked for, from here on.
  const auto since = [](std::vector<DriverCall> calls, size_t from) {
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(std::min(from, calls.size())));
    return calls;
  };
  const auto buttons = [&](int button) {
    size_t n = 0;
    char param[16];
    snprintf(param, sizeof param, "0x%X", 0x30000 | button);
    for (const DriverCall& c : since(run().Calls("register"), registered))
      if (Text(c.fields, "type") == "0x1000000" && Text(c.fields, "param") == param) ++n;
    return n;
  };
  const auto speeds = [&] {
    std::vector<std::string> out;
    for (const DriverCall& c : since(run().Calls("control"), sent))
      if (Text(c.fields, "function") == "0x1000001") out.push_back(Text(c.fields, "data"));
    return out;
  };
  // Nothing activated: no button of a profile registered, no settings sent.
  EXPECT_EQ(buttons(4), 1u) << "the independent table's alone\n" << run().Log();
  EXPECT_EQ(buttons(6), 0u);
  EXPECT_TRUE(speeds().empty());
  // The refresh takes slot 1: Game's buttons and settings.
  Refresh();
  run().PostAndSync(WM_NULL, 0, 0);
  EXPECT_EQ(buttons(6), 1u);
  EXPECT_EQ(speeds(), std::vector<std::string>{"0c0000001900000019000000"});
  // Slot 1 is the active one: the next slot (2) holds nothing, so
  // WM_APP+19 goes round to slot 1 again; slot 3 holds Work.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(run().Window(), WM_APP + 19, static_cast<WPARAM>(duid()), 0, SMTO_NORMAL, kLongWaitMs, &result);
  EXPECT_EQ(buttons(6), 2u) << "Game again";
  SendMessageTimeoutW(run().Window(), WM_APP + 18, static_cast<WPARAM>(duid()), 3, SMTO_NORMAL, kLongWaitMs, &result);
  EXPECT_EQ(speeds().back(), "0c0000001e0000001f000000") << "slot 3 holds Work\n" << run().Log();
  datatest::EditFile(map, " Index=\"3\"", "");
}

}  // namespace
}  // namespace vmtest
