// The device functions of features, wheel resolution and wheel mode, the raw
// write, the session callbacks and the audio events, over a ZEPHSIM mouse
// with the feature registers (xppfeat): what each request answers, the
// exact reports the mouse receives, and what the main process is handed.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cstring>
#include <map>

#include "QdFunctions.h"
#include "XppAudio.h"
#include "XppRegister.h"
#include "XppXrp20.h"

using namespace xpptest;

namespace {

// Registers 0x00, 0x01, 0x08, 0x56, 0x63 and 0x65.
char kMap[] = "0x00000103-00000000-00400000-00000028-00000000-00000000-00000000-00000000";
// The key of the remove lock taken on every device here. Acquire and release must both use it, in
// Ready, in TearDown and where a test takes the lock itself.
constexpr ULONG kLock = 94;
constexpr BYTE kAudioIndex = 3;

// Tests send requests through Control and compare the reports the simulated mouse logged. Devices
// that get a remove lock are kept in locked_, so a test that ends early still gives its locks
// back.
class DevFn : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    feat_ = Plug("xppfeat.sim", "xppfeat");
  }
  void TearDown() override {
    // All locks are released before the host's tear-down, and the list is cleared so that none is
    // released twice.
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    locked_.clear();
    XppHost::TearDown();
  }
  // A device of the mouse's collections (or a child behind it) with its
  // registers, held under this module's remove lock as a request is.
  tDevice* Mouse(bool reader = true, const Timings& t = Timings()) {
    tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, feat_, 0, reader, t);
    return Ready(d);
  }
  // Makes a device usable for requests: lock first, then the register map. EXPECT is used because
  // a fatal assertion cannot stand in a function that returns a value.
  tDevice* Ready(tDevice* d) {
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    tModelInfo model = {};
    // Each word of the map covers 32 registers, lowest bit first. The third word, 0x00400000, has
    // bit 22 set, which is register 64 + 22 = 86 = 0x56; bits 3 and 5 of the fourth word give 0x63
    // and 0x65.
    model.sRegisters = kMap;
    XPPDeviceInitRegisters(d, &model);
    return d;
  }
  // Reading the log also empties it. Each call therefore returns what was written since the last
  // one, and a bare call drops what the set-up sent.
  std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const zephtest::sim::Write& w : Writes("xppfeat")) out.push_back(w.hex);
    return out;
  }
  // A write that nothing answers may be taken before the world logs it: the
  // writes logged once there are `n` of them (or the wait is over).
  std::vector<zephtest::sim::Write> Logged(size_t n) {
    std::vector<zephtest::sim::Write> all;
    // Each poll empties the log, so the writes are gathered across polls; keeping only the last
    // poll could lose one. When the wait runs out, the shorter list is returned and the caller's
    // comparison shows what is missing.
    zephtest::WaitFor([&] {
      for (const zephtest::sim::Write& w : Writes("xppfeat")) all.push_back(w);
      return all.size() >= n;
    });
    return all;
  }
  std::vector<std::string> LoggedHex(size_t n) {
    std::vector<std::string> out;
    for (const zephtest::sim::Write& w : Logged(n)) out.push_back(w.hex);
    return out;
  }
  // The returned size starts at 77, so an expected 0 proves that the dispatcher stored it. Pass 2
  // is the phase in which a set request acts on the device.
  QD_STATUS Control(tDevice* d, ULONG function, ULONG* record, ULONG* returned, ULONG pass = 2) {
    *returned = 77;
    return XrppDeviceControl(d, function, record, returned, pass, nullptr);
  }

  // Holds the module's work-item thread until released, so that what was
  // queued behind it can be counted.
  void BlockWorkItems() {
    // A manual-reset event, not yet signalled. Once the item is queued, Block owns the handle and
    // closes it, so each BlockWorkItems needs exactly one UnblockWorkItems and blocker_ must not
    // be used after that.
    blocker_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, Block, blocker_));
  }
  void UnblockWorkItems() {
    SetEvent(blocker_);
  }
  // Runs on the work-item thread and keeps it there, so items queued later stay pending. A test
  // that never signals the event leaves that thread waiting for good.
  static DWORD WINAPI Block(PVOID event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    CloseHandle(static_cast<HANDLE>(event));
    return 0;
  }

  SimDevice feat_;
  std::vector<tDevice*> locked_;
  HANDLE blocker_ = nullptr;
};

// ---------------------------------------------------------------------------
// Features: one bit of register 0x01 each; a write changes that bit only.

struct FeatureStep {
  const char* name;
  const char* world;  // a request to the world first, or null
  ULONG function;
  // The feature numbers used are 1 for touchpad, 2 for sound and 4 for presence; 9 stands for an
  // unknown one.
  ULONG feature, value;
  QD_STATUS status;
  // The size is 16 for every read, failed and unknown ones included, and 0 for every write.
  ULONG returned;
  ULONG valueAfter;
  std::vector<std::string> traffic;
};

// The steps share one register and must stay in order, since each write starts from what the last
// one left. The last byte holds bits 16 to 23: 26 with sound on is 27, with the touchpad bit off
// 25, with presence off 05, and with presence back on 25. The other two bytes stay 01 12.
TEST_F(DevFn, FeaturesReadTheirBitAndWriteOnlyThatBit) {
  tDevice* mouse = Mouse();
  const char* kRead = "10008101000000";
  const FeatureStep steps[] = {
      // 01 12 26: bit 17 (touchpad disabled) and 21 (presence) set, 16 (sound) clear.
      {"touchpad read", nullptr, QD_GET_DEVICE_FEATURE, 1, 9, QD_SUCCESS, 16, 1, {kRead}},
      {"sound read", nullptr, QD_GET_DEVICE_FEATURE, 2, 9, QD_SUCCESS, 16, 0, {kRead}},
      {"presence read", nullptr, QD_GET_DEVICE_FEATURE, 4, 9, QD_SUCCESS, 16, 1, {kRead}},
      {"sound set to 5: bit 16 alone", nullptr, QD_SET_DEVICE_FEATURE, 2, 5, QD_SUCCESS, 0, 5,
       {kRead, "10008001011227"}},
      {"sound read back", nullptr, QD_GET_DEVICE_FEATURE, 2, 0, QD_SUCCESS, 16, 1, {kRead}},
      {"touchpad off", nullptr, QD_SET_DEVICE_FEATURE, 1, 0, QD_SUCCESS, 0, 0, {kRead, "10008001011225"}},
      {"presence off", nullptr, QD_SET_DEVICE_FEATURE, 4, 0, QD_SUCCESS, 0, 0, {kRead, "10008001011205"}},
      {"presence on", nullptr, QD_SET_DEVICE_FEATURE, 4, 1, QD_SUCCESS, 0, 1, {kRead, "10008001011225"}},
      // A failed read: 0 for features 1 and 2, feature 4's value untouched.
      {"touchpad, read fails", "fault xppfeat 1 error 5", QD_GET_DEVICE_FEATURE, 1, 9, QD_IOCONTROL_ERROR, 16, 0,
       {kRead}},
      {"sound, read fails", "fault xppfeat 1 error 5", QD_GET_DEVICE_FEATURE, 2, 9, QD_IOCONTROL_ERROR, 16, 0, {kRead}},
      {"presence, read fails", "fault xppfeat 1 error 5", QD_GET_DEVICE_FEATURE, 4, 9, QD_IOCONTROL_ERROR, 16, 9,
       {kRead}},
      {"an unknown feature read", nullptr, QD_GET_DEVICE_FEATURE, 9, 9, QD_NOT_IMPLEMENTED, 16, 9, {}},
      {"an unknown feature written", nullptr, QD_SET_DEVICE_FEATURE, 9, 1, QD_NOT_IMPLEMENTED, 0, 1, {}},
  };
  Traffic();
  for (const FeatureStep& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.world) World().Do(s.world);
    // The record is its size in bytes, the feature, the value and a spare word. A set leaves the
    // value as the caller gave it: 5 stays 5, though it switches on a single bit and the next read
    // gives 1.
    ULONG record[4] = {16, s.feature, s.value, 0};
    ULONG returned;
    EXPECT_EQ(Control(mouse, s.function, record, &returned), s.status);
    EXPECT_EQ(returned, s.returned);
    EXPECT_EQ(record[2], s.valueAfter);
    EXPECT_EQ(Traffic(), s.traffic);
  }
}

// ---------------------------------------------------------------------------
// Wheel resolution: the request's phase decides the target.

struct WheelResolutionCase {
  const char* name;
  ULONG current;    // ulWheelResolution of the record
  ULONG requested;
  ULONG pass;
  // TRUE sends the get function instead of the set; it succeeds without any traffic.
  BOOL get;
  std::vector<std::string> traffic;
};

// Resolutions 1 and 2 count as on, 0 and 3 as off. Phase 2 writes the requested state and phase 3
// the current one, both only if the two differ in being on or off. On is 0x40 in the first byte,
// so 01 12 26 becomes 41 12 26 and the rest is kept by reading first.
TEST_F(DevFn, WheelResolutionWritesBitSixByPhase) {
  tDevice* mouse = Mouse();
  const char* kRead = "10008101000000";
  const WheelResolutionCase cases[] = {
      {"phase 1 sends nothing", 0, 2, 1, FALSE, {}},
      {"phase 2 switches on", 0, 2, 2, FALSE, {kRead, "10008001411226"}},
      {"phase 2 switches off", 2, 0, 2, FALSE, {kRead, "10008001011226"}},
      {"phase 2, both on", 1, 2, 2, FALSE, {}},
      {"phase 2, both off", 0, 3, 2, FALSE, {}},
      {"phase 3 puts the current state back on", 1, 0, 3, FALSE, {kRead, "10008001411226"}},
      {"phase 3 puts the current state back off", 0, 1, 3, FALSE, {kRead, "10008001011226"}},
      {"phase 3, nothing asked to change", 2, 1, 3, FALSE, {}},
      {"an unknown phase", 0, 2, 4, FALSE, {}},
      {"a read is the device manager's", 0, 2, 2, TRUE, {}},
  };
  Traffic();
  for (const WheelResolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The register starts as the opposite of the record's current state: 41 when that is 0,
    // otherwise 01. Phase 3 thus has something to put back. In phase 2 the register already holds
    // the target, and the write is still expected, so the record decides and not the register.
    World().Do(c.current == 0 ? "set xppfeat 0x01 41 12 26" : "set xppfeat 0x01 01 12 26");
    mouse->mse.ulWheelResolution = c.current;
    ULONG record[3] = {12, c.requested, 0};
    ULONG returned;
    EXPECT_EQ(Control(mouse, c.get ? QD_GET_MOUSE_WHEEL_RESOLUTION : QD_SET_MOUSE_WHEEL_RESOLUTION, record, &returned,
                      c.pass),
              QD_SUCCESS);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Traffic(), c.traffic);
  }
}

// A protocol 2.0 mouse: function 1 of the high-resolution scrolling feature.
struct Scripted20 {
  // The members are static because the call table takes plain functions that have no object to
  // keep state in. A test must therefore reset them before each case.
  static inline std::vector<Bytes> calls;
  static inline QD_STATUS answer = QD_SUCCESS;
  static inline bool hasFeature = true;
  // Gives index 9 to the scrolling feature alone. Any other id is refused, so a lookup of the
  // wrong feature ends as not capable and no call is recorded.
  static QD_STATUS Index(tDevice*, ULONG id, ULONG* pIndex) {
    if (!hasFeature || id != XPP20_FID_HIRES_SCROLLING) return QD_DEVICE_NOT_CAPABLE;
    *pIndex = 9;
    return QD_SUCCESS;
  }
  // Records the index, the function and then the parameters, so {9, 1, 1} is function 1 of index 9
  // with the single parameter 1. The answer buffer and its length are left untouched.
  static QD_STATUS Call(tDevice*, ULONG index, ULONG function, const BYTE* p, ULONG n, BYTE*, ULONG*) {
    Bytes call = {static_cast<BYTE>(index), static_cast<BYTE>(function)};
    call.insert(call.end(), p, p + n);
    calls.push_back(call);
    return answer;
  }
};

// Protocol 2.0 uses the same phase rules but calls a feature instead of writing register 0x01. The
// wanted state is kept once the feature is found, even if the call then fails. An absent mouse
// counts as success, while a time-out is passed on to the caller.
TEST_F(DevFn, WheelResolutionOfProtocol20GoesToItsFeatureAndIsKeptForReconnection) {
  tDevice* mouse = Mouse();
  XppInfo(mouse)->XppVersion = 2;
  // The table is global, so it is saved here and put back before the test ends; later tests would
  // otherwise call the scripted functions.
  const tXpp20Calls saved = g_Xpp20Calls;
  g_Xpp20Calls = {Scripted20::Index, Scripted20::Call};
  struct Case {
    const char* name;
    bool hasFeature;
    QD_STATUS answer;
    ULONG current, requested, pass;
    QD_STATUS status;
    std::vector<Bytes> calls;
    // The state expected in ucHiResScrollingState afterwards; -1 means that nothing was kept.
    LONG kept;
  } cases[] = {
      {"on", true, QD_SUCCESS, 0, 1, 2, QD_SUCCESS, {{9, 1, 1}}, 1},
      {"off", true, QD_SUCCESS, 2, 0, 2, QD_SUCCESS, {{9, 1, 0}}, 0},
      {"back on in phase 3", true, QD_SUCCESS, 2, 0, 3, QD_SUCCESS, {{9, 1, 1}}, 1},
      {"out of range counts as done", true, QD_DEVICE_NOT_CONNECTED, 0, 2, 2, QD_SUCCESS, {{9, 1, 1}}, 1},
      {"a failed call", true, QD_TIMEOUT, 0, 2, 2, QD_TIMEOUT, {{9, 1, 1}}, 1},
      {"no such feature", false, QD_SUCCESS, 0, 2, 2, QD_DEVICE_NOT_CAPABLE, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted20::calls.clear();
    Scripted20::answer = c.answer;
    Scripted20::hasFeature = c.hasFeature;
    // Reset to a value that is neither on nor off, so that a state kept by the case before cannot
    // pass for this one's.
    XppInfo(mouse)->ucHiResScrollingState = -1;
    mouse->mse.ulWheelResolution = c.current;
    ULONG record[3] = {12, c.requested, 0};
    ULONG returned;
    EXPECT_EQ(Control(mouse, QD_SET_MOUSE_WHEEL_RESOLUTION, record, &returned, c.pass), c.status);
    EXPECT_EQ(Scripted20::calls, c.calls);
    EXPECT_EQ(XppInfo(mouse)->ucHiResScrollingState, c.kept);
  }
  // A version that is neither 1 nor 2 has no way to set the resolution and is reported as an
  // internal error, even though the request asks for a change.
  XppInfo(mouse)->XppVersion = 3;
  ULONG record[3] = {12, 1, 0};
  ULONG returned;
  mouse->mse.ulWheelResolution = 0;
  EXPECT_EQ(Control(mouse, QD_SET_MOUSE_WHEEL_RESOLUTION, record, &returned), QD_INTERNAL_ERROR);
  g_Xpp20Calls = saved;
  XppInfo(mouse)->XppVersion = 1;
  // Nothing reached the simulated mouse: the 2.0 calls all went to the scripted table, and
  // register 0x01 was not touched.
  EXPECT_EQ(Traffic(), std::vector<std::string>{});
}

// The same through the feature call to a ZEPHSIM mouse of protocol 2.0.
TEST_F(DevFn, WheelResolutionOfProtocol20ReachesTheMousesFeature) {
  const SimDevice sim = Plug("xppwheel20.sim", "xppwheel20");
  tDevice* mouse = MakeDevice(QD_DEVICETYPE_MOUSE, sim, XPP_INDEX_SELF, true);
  ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, mouse));
  // This device does not pass through Ready, so it has to be listed by hand for TearDown to
  // release its lock.
  locked_.push_back(mouse);
  XPPDEVINFO* pInfo = XppInfo(mouse);
  pInfo->XppVersion = 2;
  // Fills the feature table by hand, as if the mouse had already been asked for it. Unused slots
  // hold XPP20_FID_ANY, the scrolling feature sits at index 5, and the count of 6 covers indexes 0
  // to 5.
  for (ULONG& id : pInfo->FeatureIdByIndex) id = XPP20_FID_ANY;
  pInfo->FeatureIdByIndex[0] = 0x0000;
  pInfo->FeatureIdByIndex[1] = 0x0001;
  pInfo->FeatureIdByIndex[5] = XPP20_FID_HIRES_SCROLLING;
  pInfo->ulFeatureCount = 6;
  Writes("xppwheel20");
  mouse->mse.ulWheelResolution = 0;
  ULONG record[3] = {12, 2, 0};
  ULONG returned;
  EXPECT_EQ(Control(mouse, QD_SET_MOUSE_WHEEL_RESOLUTION, record, &returned, 2), QD_SUCCESS);
  std::vector<std::string> traffic;
  for (const zephtest::sim::Write& w : Writes("xppwheel20")) traffic.push_back(w.hex);
  // One report is enough because the table already knows the index. The 05 is the slot filled
  // above and the 01 the on state, for a requested resolution of 2.
  EXPECT_EQ(traffic, std::vector<std::string>{"10ff0512010000"});
  // The bytes alone do not prove that the mouse took the setting, so the world is also asked what
  // the feature now holds.
  const zephsim::Answer features = World().Ask("features xppwheel20");
  bool written = false;
  for (const std::string& line : features.lines)
    if (zephsim::Field(line, "id") == "0x2120") written = zephsim::Field(line, "written") == "01";
  EXPECT_TRUE(written) << "the mouse holds high resolution";
  EXPECT_EQ(pInfo->ucHiResScrollingState, 1) << "written again after a reconnection";
}

// ---------------------------------------------------------------------------
// Wheel mode: register 0x56, both ways.

struct WheelModeCase {
  const char* name;
  std::vector<ULONG> written;  // Mode, Param1, Param2
  QD_STATUS writeStatus;
  std::string sent;            // empty: nothing written
  std::vector<ULONG> read;     // Mode, Param1, Param2, Reserved after a read
};

// In modes 5 and 6 each parameter is divided by 15 and rounded down, with Param2 in the second
// byte and Param1 in the third: 255 and 15 become 01 11. So 44 is sent as 2 and reads back as 30.
// Mode 7 packs both into one byte, Param2 in the high four bits: 3 and 9 make 93. Mode 8 sends
// four bits of Param1 and drops Param2.
TEST_F(DevFn, WheelModesWriteTheirRegisterBytesAndReadBack) {
  tDevice* mouse = Mouse();
  const WheelModeCase cases[] = {
      {"mode 5 divides by 15", {5, 44, 30}, QD_SUCCESS, "10008056050202", {5, 30, 30, 0}},
      {"mode 6", {6, 255, 15}, QD_SUCCESS, "10008056060111", {6, 255, 15, 0}},
      {"mode 7 packs two nibbles", {7, 3, 9}, QD_SUCCESS, "10008056079300", {7, 3, 9, 0}},
      {"mode 7 keeps four bits of each", {7, 0x1F, 0x1A}, QD_SUCCESS, "1000805607af00", {7, 15, 10, 0}},
      {"mode 8", {8, 0x1C, 7}, QD_SUCCESS, "10008056080c00", {8, 12, 0, 0}},
      {"mode 3 has no parameters", {3, 5, 5}, QD_SUCCESS, "10008056030000", {3, 0, 0, 0}},
      {"mode 9 is refused", {9, 1, 1}, QD_INVALID_PARAMETER, "", {3, 0, 0, 0}},
      {"mode 0 is refused", {0, 1, 1}, QD_INVALID_PARAMETER, "", {3, 0, 0, 0}},
  };
  Traffic();
  for (const WheelModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ULONG record[5] = {20, c.written[0], c.written[1], c.written[2], 0};
    ULONG returned;
    EXPECT_EQ(Control(mouse, QD_SET_3GWHEEL_STATE, record, &returned), c.writeStatus);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(Traffic(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    // The read starts from 99 in every field, so a field the handler skipped would show, Reserved
    // included. After a refused mode it returns the mode 3 of the row before, which proves that
    // the register was left alone.
    ULONG back[5] = {20, 99, 99, 99, 99};
    EXPECT_EQ(Control(mouse, QD_GET_3GWHEEL_STATE, back, &returned), QD_SUCCESS);
    EXPECT_EQ(returned, 20u);
    EXPECT_EQ(std::vector<ULONG>(back + 1, back + 5), c.read);
    EXPECT_EQ(Traffic(), std::vector<std::string>{"10008156000000"});
  }
  // What the mouse holds decides: the high bits of byte 0 are not the mode;
  // a mode outside 1 to 8 is not one.
  World().Do("set xppfeat 0x56 f5 02 03");
  ULONG back[5] = {20, 0, 0, 0, 0};
  ULONG returned;
  EXPECT_EQ(Control(mouse, QD_GET_3GWHEEL_STATE, back, &returned), QD_SUCCESS);
  // The low four bits of f5 give mode 5. The second byte is Param2, 2 * 15 = 30, and the third is
  // Param1, 3 * 15 = 45; unequal bytes are used so that a swap would show.
  EXPECT_EQ(std::vector<ULONG>(back + 1, back + 4), (std::vector<ULONG>{5, 45, 30}));
  World().Do("set xppfeat 0x56 0a 00 00");
  // The low four bits are 10 here, beyond the last mode. The register was read without error, so
  // the status blames the data, and no size is returned.
  EXPECT_EQ(Control(mouse, QD_GET_3GWHEEL_STATE, back, &returned), QD_DEVICE_RETURNED_INVALID_DATA);
  EXPECT_EQ(returned, 0u);
  World().Do("fault xppfeat 1 error 5");
  // A failed register read also returns size 0 here, unlike a failed feature read, which returns
  // 16.
  EXPECT_EQ(Control(mouse, QD_GET_3GWHEEL_STATE, back, &returned), QD_IOCONTROL_ERROR);
  EXPECT_EQ(returned, 0u);
}

// ---------------------------------------------------------------------------
// Raw writes.

struct RawWrite {
  Bytes record;  // size word first
  RawWrite(const Bytes& report) {
    // The size word counts itself, so a report of 7 bytes makes a record that says 11, and an
    // empty report one that says 4.
    const ULONG size = static_cast<ULONG>(report.size() + 4);
    record.assign(reinterpret_cast<const BYTE*>(&size), reinterpret_cast<const BYTE*>(&size) + 4);
    record.insert(record.end(), report.begin(), report.end());
  }
};

// Adds the raw write request and a filter for the read completes it causes. A registrant sees a
// write only if it succeeded.
class RawWrites : public DevFn {
 protected:
  // The returned size has to be 0 whether the write succeeds or not, so it is checked here for
  // every caller.
  QD_STATUS Write(tDevice* d, const Bytes& report) {
    RawWrite w(report);
    ULONG returned = 77;
    const QD_STATUS status = XrppDeviceControl(d, QD_DEVICE_WRITE, w.record.data(), &returned, 2, nullptr);
    EXPECT_EQ(returned, 0u);
    return status;
  }
  // The read completes of what this software wrote; the device's own reports
  // (its answers to these) come with parameter 0.
  std::vector<Dispatch> ReadCompletes(tHWEvent* pEvent) {
    std::vector<Dispatch> out;
    // The manager's list is not cleared between writes, so the counts the tests compare run from
    // the start of the test.
    for (const Dispatch& d : mgr_->Dispatches())
      if (d.pEvent == pEvent && d.param == 0x80000000u) out.push_back(d);
    return out;
  }
};

// The length of the report picks the collection: 7 bytes go to usage 1 and 20 bytes to usage 2.
// The registrant gets the same bytes, with the parameter that marks them as written by this
// software.
TEST_F(RawWrites, TheCollectionOfTheLengthGetsTheReportAndRegistrantsSeeItAsWritten) {
  tDevice* mouse = Mouse();
  HwEvent readComplete(mouse, QD_EVENT_READ_COMPLETE);
  XppInfo(mouse)->pReadComplete = &readComplete.hw;
  Traffic();
  const Bytes shortReport = {0x10, 0x00, 0x7A, 0x01, 0x02, 0x03, 0x04};
  Bytes longReport(20, 0);
  longReport[0] = 0x11;
  longReport[2] = 0x7B;
  // A mark in the last byte, so that a long report cut short would not compare equal.
  longReport[19] = 0xEE;
  ASSERT_EQ(Write(mouse, shortReport), QD_SUCCESS);
  ASSERT_EQ(Write(mouse, longReport), QD_SUCCESS);
  // Each on its collection (the world logs two collections' writes in the
  // order its readers get to them).
  std::map<unsigned, std::string> byUsage;
  // Writes to the same usage are appended, so a report sent twice would show as a longer string
  // and not be hidden by the map.
  for (const zephtest::sim::Write& w : Logged(2)) byUsage[w.usage] += w.hex;
  EXPECT_EQ(byUsage, (std::map<unsigned, std::string>{{1, zephsim::HexOf(shortReport)}, {2, zephsim::HexOf(longReport)}}));
  const std::vector<Dispatch> seen = ReadCompletes(&readComplete.hw);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].param, 0x80000000u);
  EXPECT_EQ(seen[0].extra, shortReport);
  EXPECT_EQ(seen[1].param, 0x80000000u);
  EXPECT_EQ(seen[1].extra, longReport);

  // Without a registration the report still goes.
  XppInfo(mouse)->pReadComplete = nullptr;
  EXPECT_EQ(Write(mouse, shortReport), QD_SUCCESS);
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{zephsim::HexOf(shortReport)});
  // Still the two from before: the third write went to the device with nobody registered.
  EXPECT_EQ(ReadCompletes(&readComplete.hw).size(), 2u);
}

TEST_F(RawWrites, WhatIsNotWrittenIsNeitherReportedAsWrittenNorShown) {
  tDevice* mouse = Mouse();
  // Built without a reader, this device has a collection that is not open, and a raw write to it
  // is answered as not connected.
  tDevice* closed = Ready(MakeDevice(QD_DEVICETYPE_MOUSE, feat_, 0, false));
  HwEvent readComplete(mouse, QD_EVENT_READ_COMPLETE), closedComplete(closed, QD_EVENT_READ_COMPLETE);
  XppInfo(mouse)->pReadComplete = &readComplete.hw;
  XppInfo(closed)->pReadComplete = &closedComplete.hw;
  Traffic();
  struct Case {
    const char* name;
    tDevice* device;
    Bytes report;
    int failWrite;  // 0: none; else the error the port's WriteFile fails with
    QD_STATUS status;
  } cases[] = {
      {"no collection of 10 bytes", mouse, Bytes(10, 0x10), 0, QD_INVALID_PARAMETER},
      {"an empty report", mouse, {}, 0, QD_INVALID_PARAMETER},
      {"a closed collection", closed, {0x10, 0, 0x7A, 0, 0, 0, 0}, 0, QD_DEVICE_NOT_CONNECTED},
      {"the device is gone", mouse, {0x10, 0, 0x7A, 0, 0, 0, 0}, ERROR_DEVICE_NOT_CONNECTED, QD_DEVICE_REMOVAL},
      {"the write fails", mouse, {0x10, 0, 0x7A, 0, 0, 0, 0}, ERROR_GEN_FAILURE, QD_IOCONTROL_ERROR},
      {"an unexpected failure", mouse, {0x10, 0, 0x7A, 0, 0, 0, 0}, ERROR_ACCESS_DENIED, QD_IOCONTROL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only one write is made to fail. A retry would succeed and turn the status into QD_SUCCESS,
    // so these rows also show that a raw write is tried once, unlike a command, which repeats
    // after ERROR_GEN_FAILURE.
    if (c.failWrite) sim_->FailWrites(1, static_cast<DWORD>(c.failWrite));
    EXPECT_EQ(Write(c.device, c.report), c.status);
  }
  // A record whose size word says less than the word itself.
  ULONG tiny[2] = {2, 0};
  ULONG returned = 0;
  EXPECT_EQ(XrppDeviceControl(mouse, QD_DEVICE_WRITE, tiny, &returned, 2, nullptr), QD_INVALID_PARAMETER);
  EXPECT_EQ(Traffic(), std::vector<std::string>{});
  EXPECT_TRUE(ReadCompletes(&readComplete.hw).empty());
  EXPECT_TRUE(ReadCompletes(&closedComplete.hw).empty());
}

// While the world holds the device, a write stays pending. After writeTimeout it has to be
// cancelled and waited out, or the held bytes would still arrive once the device is released.
TEST_F(RawWrites, AHeldWriteEndsAfterTheWriteTimeOutAndLeavesNothingPending) {
  Timings t;
  t.writeTimeout = 300;
  tDevice* mouse = Mouse(true, t);
  HwEvent readComplete(mouse, QD_EVENT_READ_COMPLETE);
  XppInfo(mouse)->pReadComplete = &readComplete.hw;
  Traffic();
  ASSERT_TRUE(World().Ask("hold xppfeat").ok);
  // The filler bytes differ from those of the next report, AA against BB, so the log shows which
  // of the two arrived.
  const Bytes held = {0x10, 0x00, 0x7A, 0xAA, 0xAA, 0xAA, 0xAA};
  const double start = NowMs();
  EXPECT_EQ(Write(mouse, held), QD_IOCONTROL_ERROR);
  // Ten milliseconds below the time-out of 300, to allow for the coarseness of the clocks.
  EXPECT_GE(NowMs() - start, 290.0);
  ASSERT_TRUE(World().Ask("release xppfeat").ok);
  // The cancelled write never reaches the device: the next one is the first
  // it reads.
  const Bytes next = {0x10, 0x00, 0x7A, 0xBB, 0xBB, 0xBB, 0xBB};
  EXPECT_EQ(Write(mouse, next), QD_SUCCESS);
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{zephsim::HexOf(next)});
  const std::vector<Dispatch> seen = ReadCompletes(&readComplete.hw);
  // Only the second write was shown to the registrant; the cancelled one was not announced either.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].extra, next);
}

// A child has no collection of its own, so the bytes travel over the parent's, with the child's
// index in the second byte. The read complete belongs to the child that asked, and the parent's
// registrant hears nothing.
TEST_F(RawWrites, AChildWritesThroughItsParentsCollection) {
  tDevice* mouse = Mouse();
  tDevice* child = Ready(MakeChild(mouse, QD_DEVICETYPE_AUDIO, kAudioIndex));
  HwEvent parentComplete(mouse, QD_EVENT_READ_COMPLETE), childComplete(child, QD_EVENT_READ_COMPLETE);
  XppInfo(mouse)->pReadComplete = &parentComplete.hw;
  XppInfo(child)->pReadComplete = &childComplete.hw;
  Traffic();
  const Bytes report = {0x10, kAudioIndex, 0x7A, 1, 2, 3, 4};
  EXPECT_EQ(Write(child, report), QD_SUCCESS);
  EXPECT_EQ(LoggedHex(1), std::vector<std::string>{zephsim::HexOf(report)});
  EXPECT_EQ(ReadCompletes(&childComplete.hw).size(), 1u);
  EXPECT_TRUE(ReadCompletes(&parentComplete.hw).empty());
}

// ---------------------------------------------------------------------------
// Session callbacks.

TEST_F(DevFn, ConsoleDisconnectRestoresTheMouseRegistersStopsReadingAndConnectReadsAgain) {
  tDevice* mouse = Mouse();
  // Set to version 2 below, this device shows that the restore on disconnect leaves such mice out,
  // while the connect still configures them again.
  tDevice* mouse20 = Ready(MakeDevice(QD_DEVICETYPE_MOUSE, feat_, 0, false));
  XppInfo(mouse20)->XppVersion = 2;
  // What a client changed: features, notifications, resolution and toggle.
  ULONG feature[4] = {16, 2, 1, 0};
  ULONG returned;
  ASSERT_EQ(Control(mouse, QD_SET_DEVICE_FEATURE, feature, &returned), QD_SUCCESS);
  BYTE value[XPP_REPORT_SIZE] = {0x11, 0x00, 0x00};
  ASSERT_EQ(XPPSetRegister(mouse, 0x00, value, nullptr, 0), QD_SUCCESS);
  BYTE resolution[XPP_REPORT_SIZE] = {};
  ASSERT_EQ(XPPGetRegister(mouse, 0x63, resolution), QD_SUCCESS);  // the mouse's own value is known
  resolution[0] = 0x83;
  ASSERT_EQ(XPPSetRegister(mouse, 0x63, resolution, nullptr, 0), QD_SUCCESS);
  BYTE toggle[XPP_REPORT_SIZE] = {};
  // As with 0x63, the register is read before it is changed, so that the value to restore is
  // known. Only the last byte changes, from 21 to 12.
  ASSERT_EQ(XPPGetRegister(mouse, 0x65, toggle), QD_SUCCESS);
  toggle[2] = 0x12;
  ASSERT_EQ(XPPSetRegister(mouse, 0x65, toggle, nullptr, 0), QD_SUCCESS);
  Traffic();

  ASSERT_TRUE(XrppControl(QD_API_DISCONNECT, nullptr, 0, 0));
  // 0x01, then 0x00, then the mouse's 0x63 and 0x65, each as the mouse had
  // it; the 2.0 mouse is left as it is.
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008001011226", "10008000000000", "10008063810000",
                                                 "10008065818321"}));
  EXPECT_EQ(XppInfo(mouse)->hReadThread, nullptr);
  // Nothing reads or writes while the session is away.
  ULONG write[3] = {11, 0x7A000010, 0x00000000};
  EXPECT_EQ(XrppDeviceControl(mouse, QD_DEVICE_WRITE, write, &returned, 2, nullptr), QD_DEVICE_NOT_CONNECTED);

  // With the worker held, the reconfiguration that the connect queues cannot run yet, so the
  // pending mark can be seen at 1. Without this it might already be back at 0.
  BlockWorkItems();
  ASSERT_TRUE(XrppControl(QD_API_CONNECT, nullptr, 0, 0));
  EXPECT_NE(XppInfo(mouse)->hReadThread, nullptr);
  EXPECT_EQ(XppInfo(mouse)->lPendingReconfigure, 1) << "configured again";
  EXPECT_EQ(XppInfo(mouse20)->lPendingReconfigure, 1);
  UnblockWorkItems();
  // The reconfiguration writes the client's values again, least recently
  // written first; the features are merged under their mask with what the
  // mouse holds now.
  EXPECT_EQ(LoggedHex(5), (std::vector<std::string>{"10008101000000", "10008001011227", "10008000110000",
                                                    "10008063830000", "10008065818312"}));
  // The mark returns to 0 when the queued work is done. Waiting for it keeps late writes out of
  // the traffic check at the end.
  ASSERT_TRUE(zephtest::WaitFor([&] { return XppInfo(mouse)->lPendingReconfigure == 0; }));
  // Reading again: a notification reaches the mouse's processor.
  Processor::Get().Clear();
  World().Do("send xppfeat 10 00 7e 01 02 03 04");
  ASSERT_TRUE(zephtest::WaitFor([] { return !Processor::Get().Calls().empty(); }));
  EXPECT_EQ(Traffic(), std::vector<std::string>{});
}

// Covers which devices a suspend touches: a plain child is marked disconnected, a child with the
// QD_CAP_BT capability loses its persistent name but stays connected, and a device that this
// module did not create is left alone. The parent mouse only has its traffic count reset.
TEST_F(DevFn, SuspendForgetsOrDisconnectsChildrenAndResumeReconfiguresCordedKeyboards) {
  tDevice* mouse = Mouse();
  Timings slow;
  slow.powerOffTimeout = 20000;  // disconnected stays disconnected while the test looks
  tDevice* child = Ready(MakeChild(mouse, QD_DEVICETYPE_MOUSE, 2, slow));
  tDevice* named = Ready(MakeChild(mouse, QD_DEVICETYPE_AUDIO, kAudioIndex));
  tDevice* shared = Ready(MakeChild(mouse, QD_DEVICETYPE_MOUSE, 4));
  shared->UMDcreated = 0;  // another module's device, shared here
  snprintf(named->sPersitentName, sizeof named->sPersitentName, "AUD:XPF-0006");
  snprintf(shared->sPersitentName, sizeof shared->sPersitentName, "MSE:shared");
  // Only the named child reports the capability; every other device and every other question gets
  // 0.
  mgr_->capability = [named](const tDevice* d, ULONG c) { return d == named && c == QD_CAP_BT ? 0x6u : 0u; };
  // The counts start away from 0, so that a reset can be told from a count that was never touched.
  XppInfo(mouse)->lTraficInfo = XppInfo(child)->lTraficInfo = XppInfo(shared)->lTraficInfo = 5;

  ASSERT_TRUE(XrppControl(QD_API_SUSPEND, nullptr, 0, 0));
  EXPECT_EQ(XppInfo(child)->lState, XPP_STATE_DISCONNECTED);
  EXPECT_EQ(XppInfo(mouse)->lState, XPP_STATE_CONNECTED) << "not a child";
  EXPECT_EQ(XppInfo(named)->lState, XPP_STATE_CONNECTED);
  EXPECT_STREQ(named->sPersitentName, "");
  EXPECT_EQ(XppInfo(mouse)->lTraficInfo, 0);
  EXPECT_EQ(XppInfo(child)->lTraficInfo, 0);
  EXPECT_EQ(XppInfo(shared)->lTraficInfo, 5) << "left alone";
  EXPECT_STREQ(shared->sPersitentName, "MSE:shared");

  // While the session is away a suspend does nothing.
  mgr_->SetSessionState(SESSION_DISCONNECTED);
  XppInfo(mouse)->lTraficInfo = 7;
  ASSERT_TRUE(XrppControl(QD_API_SUSPEND, nullptr, 0, 0));
  EXPECT_EQ(XppInfo(mouse)->lTraficInfo, 7);
  mgr_->SetSessionState(0);

  // Resume: a corded keyboard is configured again; a mouse and a keyboard
  // behind another device are not.
  tDevice* keyboard = Ready(MakeDevice(QD_DEVICETYPE_KEYBOARD, feat_, 0, false));
  tDevice* keyboardChild = Ready(MakeChild(mouse, QD_DEVICETYPE_KEYBOARD, 6));
  // Holds the worker, so that the pending marks can be read before the queued work clears them.
  BlockWorkItems();
  ASSERT_TRUE(XrppControl(QD_API_RESUME, nullptr, 0, 0));
  EXPECT_EQ(XppInfo(keyboard)->lPendingReconfigure, 1);
  EXPECT_EQ(XppInfo(keyboardChild)->lPendingReconfigure, 0);
  EXPECT_EQ(XppInfo(mouse)->lPendingReconfigure, 0);
  UnblockWorkItems();
  ASSERT_TRUE(zephtest::WaitFor([&] { return XppInfo(keyboard)->lPendingReconfigure == 0; }));
}

// ---------------------------------------------------------------------------
// Audio.

struct AudioStep {
  const char* name;
  Bytes report;  // from byte 1 on: index, sub-id, parameters
  std::vector<ULONG> events;
  // The four parameter bytes as one value, first byte lowest: 41 07 10 20 gives 0x20100741.
  DWORD last;
};

// Bit 8 of the stored value is the headset and bit 9 the microphone. The low half of an event
// names the jack, 1 or 2, and the high half says 1 for in and 2 for out. Going from 0x100 to 0x200
// gives 0x20001, headset out, then 0x10002, microphone in. The steps build on each other, because
// each report is compared with the value stored last.
TEST_F(DevFn, JackChangesBecomeAudioEventsHeadsetFirst) {
  // No reader runs, so the reports handed over below are the only ones the audio device sees.
  tDevice* mouse = Mouse(false);
  tDevice* audio = Ready(MakeChild(mouse, QD_DEVICETYPE_AUDIO, kAudioIndex));
  HwEvent event(audio, 0x5000000);
  XppInfo(audio)->pExternalAudioEvent = &event.hw;
  const AudioStep steps[] = {
      {"both jacks in one report", {kAudioIndex, 0x08, 0x00, 0x03, 0x00, 0x00}, {0x10001, 0x10002}, 0x300},
      {"nothing changed", {kAudioIndex, 0x08, 0x00, 0x03, 0x00, 0x00}, {}, 0x300},
      {"only other bits", {kAudioIndex, 0x08, 0x41, 0x07, 0x10, 0x20}, {}, 0x20100741},
      {"microphone out", {kAudioIndex, 0x08, 0x00, 0x01, 0x00, 0x00}, {0x20002}, 0x100},
      {"another device index changes nothing", {5, 0x08, 0x00, 0x00, 0x00, 0x00}, {}, 0x100},
      {"another sub-id", {kAudioIndex, 0x07, 0x00, 0x00, 0x00, 0x00}, {}, 0x100},
      {"index 0 is the device's", {0, 0x08, 0x00, 0x02, 0x00, 0x00}, {0x20001, 0x10002}, 0x200},
  };
  for (const AudioStep& s : steps) {
    SCOPED_TRACE(s.name);
    // The manager's list keeps growing, so each step looks only at what was added after this
    // point.
    const size_t before = mgr_->Dispatches().size();
    BYTE report[XPP_REPORT_SIZE] = {0x10};
    std::copy(s.report.begin(), s.report.end(), report + 1);
    // The result is 1 for reports that change nothing too, so it does not tell whether an event
    // was sent.
    EXPECT_EQ(XPPAudioDispatchEvent(audio, report, 7, nullptr), 1u);
    std::vector<ULONG> events;
    const std::vector<Dispatch> all = mgr_->Dispatches();
    for (size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].pEvent, &event.hw);
      EXPECT_TRUE(all[i].extra.empty());
      events.push_back(static_cast<ULONG>(all[i].param));
    }
    EXPECT_EQ(events, s.events);
    EXPECT_EQ(XppInfo(audio)->kind.aud.dwLastExternalDevices, s.last);
  }
  // A change while nobody listens is kept, and not reported later.
  XppInfo(audio)->pExternalAudioEvent = nullptr;
  // The stored state is 0x200 at this point, so 03 would announce the headset if anyone were
  // listening. The state still moves to 0x300, and the same report sent again with a listener
  // finds no change.
  BYTE report[XPP_REPORT_SIZE] = {0x10, kAudioIndex, 0x08, 0x00, 0x03};
  XPPAudioDispatchEvent(audio, report, 7, nullptr);
  XppInfo(audio)->pExternalAudioEvent = &event.hw;
  const size_t before = mgr_->Dispatches().size();
  XPPAudioDispatchEvent(audio, report, 7, nullptr);
  EXPECT_EQ(mgr_->Dispatches().size(), before);
}

// The second register byte holds the jacks: bit 0 for jack 1 and bit 1 for jack 2. The state is 1
// when the bit is set and 2 when it is clear, so 01 gives 1 for jack 1 and 2 for jack 2. The row
// with fc has every other bit set and still gives 2.
TEST_F(DevFn, TheJackStateIsReadFromTheAudioRegister) {
  tDevice* mouse = Mouse();
  tDevice* audio = Ready(MakeChild(mouse, QD_DEVICETYPE_AUDIO, kAudioIndex));
  struct Case {
    const char* world;
    ULONG jack;
    QD_STATUS status;
    ULONG state;
  } cases[] = {
      {"set xppfeat 0x08 00 01 00", 1, QD_SUCCESS, 1},  {"set xppfeat 0x08 00 01 00", 2, QD_SUCCESS, 2},
      {"set xppfeat 0x08 00 02 00", 1, QD_SUCCESS, 2},  {"set xppfeat 0x08 00 02 00", 2, QD_SUCCESS, 1},
      {"set xppfeat 0x08 ff fc ff", 1, QD_SUCCESS, 2},  {"set xppfeat 0x08 00 03 00", 3, QD_INVALID_PARAMETER, 99},
      {"fault xppfeat 1 error 5", 1, QD_IOCONTROL_ERROR, 99},
  };
  Traffic();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world) + " jack " + std::to_string(c.jack));
    World().Do(c.world);
    // The state starts at 99 and has to stay so when the request fails.
    ULONG record[3] = {12, c.jack, 99};
    ULONG returned;
    EXPECT_EQ(Control(audio, QD_GET_EXT_AUDIO_DEVICES_STATE, record, &returned), c.status);
    EXPECT_EQ(returned, c.status == QD_SUCCESS ? 12u : 0u) << "the answer travels back with the returned bytes";
    EXPECT_EQ(record[2], c.state);
    // Every case sends exactly one read, jack 3 included: an invalid jack number does not keep the
    // register from being read. The second byte is the child's index, though the report travels
    // through the mouse.
    EXPECT_EQ(Traffic(), std::vector<std::string>{"10038108000000"});
  }
}

}  // namespace
