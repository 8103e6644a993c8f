// Protocol 2.0 devices end to end: a simulated keyboard that only a
// placeholder model describes is probed by the real main process and
// ZEPHXPP.DLL, leaves its feature cache file and model sections in the
// prefix's data folders, and comes back as an ordinary device; a new
// firmware gives a new model, a damaged cache file is rebuilt.
#include <set>

#include "XppDataFolders.h"
#include "XppE2eFixture.h"

using namespace xppe2e;
using xpptest::CacheFolder;
using xpptest::ModelFile;

namespace {

constexpr ULONG kPlaceholder = 0x02000B20;
constexpr ULONG kProbedKeyboard = 0x02001001;
constexpr ULONG kProbedMouse = 0x01001001;

std::string Read(const std::string& path) { return xpptest::ReadFile(path); }

void Put32(std::string* s, ULONG v) { s->append(reinterpret_cast<const char*>(&v), 4); }
// A record: size, id, flags, info, then the payload's words or bytes.
std::string Record(ULONG id, ULONG flags, ULONG info, const std::string& payload) {
  std::string r;
  Put32(&r, 16 + static_cast<ULONG>(payload.size()));
  Put32(&r, id);
  Put32(&r, flags);
  Put32(&r, info);
  return r + payload;
}
std::string Words(std::initializer_list<ULONG> words) {
  std::string s;
  for (ULONG w : words) Put32(&s, w);
  return s;
}

// The cache file the probe of xppk20 must leave, byte for byte.
std::string ExpectedCache(BYTE number = 0x03) {
  // One entity: type 0, "SIM", number 0x12nn and build 0x0045 (stored low
  // byte first), byte 8, seven bytes and four more of 0.
  std::string firmware = Words({1, 0}) + "SIM" + std::string(1, '\0');
  const USHORT usNumber = static_cast<USHORT>(0x1200 | number), usBuild = 0x0045;
  firmware.append(reinterpret_cast<const char*>(&usNumber), 2);
  firmware.append(reinterpret_cast<const char*>(&usBuild), 2);
  firmware += std::string(1, '\x01') + std::string(11, '\0');
  std::string name = Words({0}) + "Sim K20 Board";
  name.resize(4 + 200, '\0');
  std::string records = Record(0x0003, 3, 0xFFFF, firmware) + Record(0x0005, 4, 0xFFFF, name) +
                        Record(0x1000, 5, 0xFFFF, Words({4, 0, 1, 1, 120, 10})) +
                        Record(0x1B00, 6, 0xFFFF, Words({1, 0, 0, 0x45, 0x45})) + Record(0x40A0, 7, 0xFFFF, "") +
                        Record(0x1D4B, 8 | 0x100, 0x0320, "") + Record(0x4100, 9 | 0x200, 0xFFFF, Words({7})) +
                        Record(0x1E00, 10 | 0x400 | 0x100, 0x0320, "");
  std::string header = std::string("TFC\0", 4) + std::string("5.20.51") + std::string(9, '\0');
  Put32(&header, 28 + static_cast<ULONG>(records.size()));
  Put32(&header, 8);
  return header + records;
}

std::string CacheName(BYTE number = 0x03) {
  char name[64];
  snprintf(name, sizeof name, "\\C120_SIM_12%02X_0045_1.ftc", number);
  return CacheFolder() + name;
}

std::string ExpectedSections(ULONG keyboard, ULONG mouse, BYTE number = 0x03) {
  char ids[64];
  snprintf(ids, sizeof ids, "[0x%08X]", unsigned(keyboard));
  std::string s = std::string(ids) + "\r\nNAME=Sim K20 Board\r\nPID=0xC120\r\nBCDDEVICE=0x300\r\nXPPCOL=0x3\r\n";
  snprintf(ids, sizeof ids, "%08X", unsigned(mouse));
  s += "CAP=\\BAT#0x8700011F\\CHLD#0x" + std::string(ids) + "\\FKEY#0x00000002\r\nCACHE=" + CacheName(number) +
       "\r\nDEPTH=\\XPP#1\r\nMINTERM=XPP\r\n\r\n";
  snprintf(ids, sizeof ids, "[0x%08X]", unsigned(mouse));
  s += std::string(ids) + "\r\nNAME=Sim K20 Board-mse\r\nMINTERM=XPP\r\n"
       "KEY=0xF00045,0xFF+0xE0,EVT#0xF01045+0xE0,EVT#0xF00045\r\n\r\n";
  return s;
}

class XppProbeE2E : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    xpptest::RemoveDataFolders();
    ASSERT_TRUE(world_.Load("xppk20.sim"));
  }
  // The arrived device of that model, once it is there.
  QD_DUID WaitForModel(ULONG model) {
    QD_DUID found = QD_INVALID_DUID_VALUE;
    EXPECT_TRUE(WaitFor([&] {
      for (const Device& d : Arrived())
        if (Value(d.info, "model") == model) found = d.duid;
      return found != QD_INVALID_DUID_VALUE;
    })) << std::hex << model << "\n" << install_.Trace();
    return found;
  }
  // Waits until the module's work-item thread has finished `passes`
  // enumeration passes: whatever a pass queues runs before the next ends.
  void WaitForPasses(size_t passes) {
    ASSERT_TRUE(WaitFor([&] { return install_.TraceCount("XPPEnumerateDevices - Exit.") >= passes; })) << install_.Trace();
  }
  // The probe of a keyboard whose model is the placeholder.
  void Probe() {
    world_.Do("plug xppk20");
    Start();
    keyboard_ = WaitForModel(kProbedKeyboard);
    mouse_ = WaitForModel(kProbedMouse);
  }
  QD_DUID keyboard_ = QD_INVALID_DUID_VALUE;
  QD_DUID mouse_ = QD_INVALID_DUID_VALUE;
};

// The requests of the probe, in order.
const std::vector<std::string> kProbeRequests = {
    "10ff0012000000",                                    // the root's ping
    "10ff0002000100", "10ff0102000000",                  // the feature set: its index, the count
    "10ff0112010000", "10ff0112020000",                  // entries 1 and 2: no scanner
    "10ff0112030000", "10ff0302000000", "10ff0312000000",  // the firmware and its entity
    "10ff0112040000", "10ff0402000000", "10ff0412000000", "10ff0422000000",  // the name and the type
    "10ff0112050000", "10ff0512000000",                  // the battery
    "10ff0112060000", "10ff0602000000", "10ff0612000000",  // the controls
    "10ff0112070000",                                    // Fn inversion: nothing to read
    "10ff0112080000", "10ff0002000200", "10ff02021d4b00",  // unknown: its feature info
    "10ff0112090000", "10ff0902000000",                  // encryption
    "10ff01120a0000", "10ff0002000200", "10ff02021e0000",  // unknown again
};

TEST_F(XppProbeE2E, APlaceholderKeyboardIsProbedWrittenAndComesBackUnderItsNewModel) {
  Probe();
  const std::vector<std::string> writes = WriteHex("xppk20");
  ASSERT_GE(writes.size(), kProbeRequests.size()) << install_.Trace();
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + kProbeRequests.size()), kProbeRequests);

  EXPECT_EQ(Read(CacheName()), ExpectedCache());
  EXPECT_EQ(Read(ModelFile()), ";ZEPH\r\n" + ExpectedSections(kProbedKeyboard, kProbedMouse));

  // Every module dropped its devices and enumerated again, in that order.
  const std::string trace = install_.Trace();
  const size_t written = trace.find("bIniWritten");
  ASSERT_NE(written, std::string::npos) << trace;
  std::set<std::string> modules;
  for (size_t at = trace.find("Control( 6 ) at UMD "); at < written; at = trace.find("Control( 6 ) at UMD ", at + 1))
    modules.insert(trace.substr(at + 20, trace.find('.', at) - at - 20));
  ASSERT_FALSE(modules.empty());
  for (const std::string& m : modules) {
    const size_t removeAll = trace.find("Control( 5 ) at UMD " + m + ".", written);
    ASSERT_NE(removeAll, std::string::npos) << m;
    EXPECT_NE(trace.find("Control( 6 ) at UMD " + m + ".", removeAll), std::string::npos) << m;
  }

  EXPECT_EQ(Value(client_->Do("infoduid " + Num(keyboard_)), "type"), QD_DEVICETYPE_KEYBOARD);
  EXPECT_EQ(Value(client_->Do("infoduid " + Num(mouse_)), "type"), QD_DEVICETYPE_MOUSE);
  // The pass that brought it back ran its firmware check; no probe came of it.
  WaitForPasses(2);
  EXPECT_EQ(install_.TraceCount("Xrpp20ProbeDevice - probing"), 1u) << install_.Trace();
  EXPECT_GE(install_.TraceCount("XPP2ReadFwVersionHasMismatch - FW version matches cache"), 1u);
}

TEST_F(XppProbeE2E, ANewFirmwareOnReplugGivesANewProbeAndModelAppendedToTheFile) {
  Probe();
  WaitForPasses(2);
  world_.Do("unplug xppk20");
  ASSERT_TRUE(world_.Load("xppk20b.sim"));
  world_.Do("plug xppk20");
  const QD_DUID keyboard = WaitForModel(kProbedKeyboard + 1);
  EXPECT_NE(keyboard, QD_INVALID_DUID_VALUE);
  WaitForModel(kProbedMouse + 1);
  EXPECT_EQ(Read(CacheName(0x04)), ExpectedCache(0x04));
  EXPECT_EQ(Read(CacheName()), ExpectedCache()) << "the old firmware's file stays";
  EXPECT_EQ(Read(ModelFile()), ";ZEPH\r\n" + ExpectedSections(kProbedKeyboard, kProbedMouse) +
                                   ExpectedSections(kProbedKeyboard + 1, kProbedMouse + 1, 0x04));
  EXPECT_GE(install_.TraceCount("FW version mismatches"), 1u);
}

TEST_F(XppProbeE2E, ADamagedCacheFileIsRebuiltByteForByteWhenTheDeviceComesBack) {
  Probe();
  WaitForPasses(2);
  const std::string good = ExpectedCache();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 7)},
      {"count too large", [&] { std::string f = good; f[24] = 40; return f; }()},
      {"a size of 0", [&] { std::string f = good; memset(&f[28], 0, 4); return f; }()},
      {"a size past the end", [&] { std::string f = good; f[29] = 0x40; return f; }()},
      {"wrong magic", [&] { std::string f = good; f[1] = 'X'; return f; }()},
  };
  for (const Case& c : cases) {
    world_.Do("unplug xppk20");
    ASSERT_TRUE(WriteFileBytes(Widen(CacheName()), c.bytes));
    world_.Do("plug xppk20");
    EXPECT_TRUE(WaitFor([&] { return Read(CacheName()) == good; })) << c.name << "\n" << install_.Trace();
    WaitForModel(kProbedKeyboard);
  }
  EXPECT_EQ(install_.TraceCount("Xrpp20ProbeDevice - probing"), 1u) << "the model stays";
  EXPECT_EQ(Read(ModelFile()), ";ZEPH\r\n" + ExpectedSections(kProbedKeyboard, kProbedMouse));
}

TEST_F(XppProbeE2E, BatteryAndControlEventsOfTheProbedKeyboardReachTheClient) {
  Probe();
  WaitForPasses(2);
  ASSERT_EQ(Value(Register(keyboard_, QD_EVENT_KEYBOARD_STATUS), "status"), QD_SUCCESS) << install_.Trace();
  ASSERT_EQ(Value(client_->Do("register " + Num(keyboard_) + " " + Num(QD_EVENT_KEYBOARD_KEY) + " 0x3000000"), "status"),
            QD_SUCCESS);
  ASSERT_EQ(Value(client_->Do("register " + Num(mouse_) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0x30000"), "status"),
            QD_SUCCESS);

  // Power state when it changes, then the level when it changes. The
  // registration read the battery (full, in use): that same report again
  // sends nothing.
  for (const char* battery :
       {"battery xppk20 100 0", "battery xppk20 50 0", "battery xppk20 50 1", "battery xppk20 8 1"})
    ASSERT_TRUE(world_.Do(battery).ok) << battery;
  const std::vector<ULONGLONG> status = {0x320005, 0x20006, 0x80005};
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_STATUS, keyboard_).size() >= status.size(); }))
      << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_STATUS, keyboard_), status);

  // The mouse control, pressed and released: as a key of the keyboard and a
  // button of its mouse; a report of another device index is not theirs.
  for (const char* report : {"11010600004500", "11ff0600004500", "11ff0600004500", "11ff0600000000"})
    ASSERT_TRUE(world_.Do(std::string("send xppk20 ") + report).ok) << report;
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_MOUSE_BUTTON, mouse_).size() >= 2; })) << install_.Trace();
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_KEY, keyboard_).size() >= 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_KEY, keyboard_), (std::vector<ULONGLONG>{0x01F00045, 0x02F00045}));
  EXPECT_EQ(Params(QD_EVENT_MOUSE_BUTTON, mouse_), (std::vector<ULONGLONG>{0xF0010045, 0xF0020045}));
}

// With the HID filter's module beside it: a keyboard whose hot key needs
// that module's keyboard too is probed under a model both modules serve, and
// the hot key's press reaches the client as a key of the probed keyboard.
class XppProbeWithHid : public XppE2E {
 protected:
  void SetUp() override {
    XppE2E::SetUp();
    xpptest::RemoveDataFolders();
    ASSERT_TRUE(world_.Load("kbdfn20.sim"));
    ASSERT_TRUE(CopyFileW((ProductDir() + L"ZEPHHID.dll").c_str(), (install_.Dir() + L"ZEPHHID.DLL").c_str(), FALSE));
  }
};

TEST_F(XppProbeWithHid, AProbedKeyboardWhoseHotKeyNeedsTheHidModuleArrivesAndReportsItsPresses) {
  world_.Do("plug kbdfn20");
  Start();
  const Dev keyboard = WaitForModel(kProbedKeyboard);
  ASSERT_NE(keyboard.duid, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(keyboard.type, QD_DEVICETYPE_KEYBOARD);
  // The probed section takes the placeholder's depth, which names both
  // modules, and the hot key's minterm.
  const std::string section = Read(ModelFile());
  EXPECT_NE(section.find("DEPTH=\\XPP#1\\HIDK#2\r\n"), std::string::npos) << section;
  EXPECT_NE(section.find("MINTERM=XPP*HIDK\r\n"), std::string::npos) << section;
  EXPECT_NE(section.find("KEY=0xF00046,0x57+0xE0,EVT#0xF01046+0xE0,EVT#0xF00046\r\n"), std::string::npos) << section;

  ASSERT_EQ(Value(client_->Do("register " + Num(keyboard.duid) + " " + Num(QD_EVENT_KEYBOARD_KEY) + " 0x3000000"),
                  "status"),
            QD_SUCCESS)
      << install_.Trace();
  ASSERT_TRUE(world_.Do("controls kbdfn20 0x46").ok);
  ASSERT_TRUE(world_.Do("controls kbdfn20").ok);
  EXPECT_TRUE(WaitFor([&] { return Params(QD_EVENT_KEYBOARD_KEY, keyboard.duid).size() >= 2; })) << install_.Trace();
  EXPECT_EQ(Params(QD_EVENT_KEYBOARD_KEY, keyboard.duid), (std::vector<ULONGLONG>{0x01F00046, 0x02F00046}));
}

}  // namespace
