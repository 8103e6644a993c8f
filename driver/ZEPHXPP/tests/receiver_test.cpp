// A receiver's mode, pairing lock, software-present bit and radios over a
// ZEPHSIM receiver and the stand-in DevMgrApi: the exact traffic each
// request puts on the wire, the status events the receiver's information
// change gives, and what a mode change does to the receiver's children.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cstring>
#include <map>

#include "IniDb.h"
#include "QdFunctions.h"
#include "XppRcvMode.h"
#include "XppReceiver.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

// The remove locks taken in MakeReceiver and given back in TearDown carry this same id; the two
// calls must agree on it.
constexpr ULONG kLock = 94;

// The block passed to XrppDeviceControl both ways. Its size, 8, is that of two ULONGs, and a
// successful get reports the same 8 bytes as returned, while a set reports 0.
struct ValueBlock {
  ULONG ulSize = 8;
  ULONG ulValue = 0;
};

class Receiver : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be
    // checked here before mgr_ is used.
    if (HasFatalFailure()) return;
    // The table is looked up at the time of each query, so a test can change a capability between
    // two requests. A capability not in the table reads as 0.
    mgr_->capability = [this](const tDevice*, ULONG capability) {
      auto it = caps_.find(capability);
      return it == caps_.end() ? 0u : it->second;
    };
  }
  void TearDown() override {
    // The release needs the device pointers, so it comes before the base tear-down.
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    XppHost::TearDown();
  }

  // Plugs the simulated receiver and prepares its record: event handler, remove lock, register
  // map, model. It sets name_, which Traffic() needs, so a test calls it before looking at the
  // wire.
  tDevice* MakeReceiver(const std::string& file = "receiver.sim", const std::string& name = "receiver") {
    name_ = name;
    dev_ = Plug(file, name);
    tDevice* d = MakeDevice(QD_DEVICETYPE_RECEIVER, dev_, XPP_INDEX_SELF);
    XppInfo(d)->ProcessEvent = XPPRcvDispatchEvent;
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    // RegStringToMap rewrites its text in place, hence a writable buffer with room to spare
    // instead of a literal.
    char sMap[256] = "0-2,0x70-0x71,0x80,0xB2";
    EXPECT_TRUE(RegStringToMap(sMap, sizeof sMap));
    map_ = sMap;
    // The model points into the string held by map_ and keeps no copy here, so map_ must stay
    // unchanged as long as the device's registers are in use.
    model_.sRegisters = map_.data();
    model_.Model = 0x03000042;
    d->Model = model_.Model;
    XPPDeviceInitRegisters(d, &model_);
    // Taking the writes also empties the list: traffic from the set-up does not show in the test's
    // first Traffic().
    Writes(name_);
    return d;
  }
  // Gives the writes since the last call as upper-case hex, cut to 14 digits, the 7 bytes of a
  // short report. "10FF8180000000" is report 0x10, index 0xFF, sub 0x81 (a register read; 0x80 is
  // a write), address 0x80, then three parameter bytes.
  std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const auto& w : Writes(name_)) {
      std::string hex = w.hex.substr(0, 14);
      for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      out.push_back(hex);
    }
    return out;
  }
  // A caller that does not care about the returned size still hands the engine a valid pointer, to
  // a local that is dropped.
  QD_STATUS Control(tDevice* d, ULONG function, ValueBlock* b, ULONG* returned = nullptr) {
    ULONG ignored = 0;
    return XrppDeviceControl(d, function, b, returned ? returned : &ignored, 0, nullptr);
  }
  // Collects the parameters dispatched for one event, in dispatch order. The list is never
  // cleared, so callers compare against everything since the event was registered.
  std::vector<ULONGLONG> Params(const HwEvent* e) {
    std::vector<ULONGLONG> out;
    for (const Dispatch& d : mgr_->Dispatches())
      if (d.pEvent == &e->hw) out.push_back(d.param);
    return out;
  }

  std::map<ULONG, ULONG> caps_;
  SimDevice dev_;
  std::string name_;
  tModelInfo model_ = {};
  std::string map_;
  std::vector<tDevice*> locked_;
};

// ---------------------------------------------------------------------------
// Mode.

TEST_F(Receiver, TheModeIsReadFromItsRegisterOnlyWithBluetoothAndASetWritesIt) {
  tDevice* d = MakeReceiver();
  // The register holds 2 while the expected answer is 3, which shows that the value does not come
  // from the device.
  World().Do("set receiver 0x80 02 00 00");
  ValueBlock b;
  ULONG returned = 0;
  EXPECT_EQ(Control(d, QD_GET_RCV_MODE, &b, &returned), QD_SUCCESS);
  EXPECT_EQ(b.ulValue, 3u) << "without Bluetooth a receiver is full embedded";
  EXPECT_EQ(returned, 8u);
  EXPECT_TRUE(Traffic().empty()) << "no device traffic without Bluetooth";

  caps_[QD_CAP_BT] = 1;
  // Clearing the block makes sure the 2 expected next was written by this request and is not left
  // over.
  b = {};
  EXPECT_EQ(Control(d, QD_GET_RCV_MODE, &b, &returned), QD_SUCCESS);
  EXPECT_EQ(b.ulValue, 2u);
  EXPECT_EQ(returned, 8u);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10FF8180000000"}));

  // 0x101 goes out as 01 in the first parameter byte; the upper bits are dropped and do not make
  // the request fail.
  b.ulValue = 0x101;  // the low byte is the mode
  EXPECT_EQ(Control(d, QD_SET_RCV_MODE, &b, &returned), QD_SUCCESS);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10FF8080010000"}));

  // A failing read leaves the value as it was.
  World().Do("fault receiver 1 error 4");
  // 7 differs from the 1 just written to the register, so an overwritten value would be noticed.
  b.ulValue = 7;
  EXPECT_NE(Control(d, QD_GET_RCV_MODE, &b, &returned), QD_SUCCESS);
  EXPECT_EQ(b.ulValue, 7u);
  EXPECT_EQ(returned, 0u);
}

// ---------------------------------------------------------------------------
// Pairing lock.

TEST_F(Receiver, TheLockGoesToTheRegisterOfItsProtocolAndOtherProtocolsOrValuesNeverReachTheDevice) {
  tDevice* d = MakeReceiver("rcvradio.sim", "rcvradio");
  // Weave sends the value as it is to register 0xB2. 27 MHz swaps it, 1 becoming 02 and 2 becoming
  // 01, and adds the radio index to register 0x70: radio 1 with value 2 gives 71 01. A combination
  // of protocols is refused even when one of them alone would be accepted.
  const struct {
    DWORD protocol;
    ULONG radio;
    ULONG value;
    QD_STATUS status;
    const char* wire;  // null: no traffic
  } rows[] = {
      {XPP_RCV_PROTOCOL_WEAVE, 0, 1, QD_SUCCESS, "10FF80B201001D"},  // open: {1, 0, 29}
      {XPP_RCV_PROTOCOL_WEAVE, 0, 2, QD_SUCCESS, "10FF80B2020000"},
      {XPP_RCV_PROTOCOL_27MHZ, 0, 1, QD_SUCCESS, "10FF8070020000"},
      {XPP_RCV_PROTOCOL_27MHZ, 0, 2, QD_SUCCESS, "10FF8070010000"},
      {XPP_RCV_PROTOCOL_27MHZ, 1, 1, QD_SUCCESS, "10FF8071020000"},
      {XPP_RCV_PROTOCOL_27MHZ, 1, 2, QD_SUCCESS, "10FF8071010000"},
      {XPP_RCV_PROTOCOL_WEAVE, 0, 0, QD_INVALID_PARAMETER, nullptr},
      {XPP_RCV_PROTOCOL_WEAVE, 0, 3, QD_INVALID_PARAMETER, nullptr},
      {XPP_RCV_PROTOCOL_27MHZ, 0, 3, QD_INVALID_PARAMETER, nullptr},
      {XPP_RCV_PROTOCOL_27MHZ | XPP_RCV_PROTOCOL_WEAVE, 0, 1, QD_INTERNAL_ERROR, nullptr},
      {XPP_RCV_PROTOCOL_WEAVE | XPP_RCV_PROTOCOL_BT, 0, 1, QD_INTERNAL_ERROR, nullptr},
      {XPP_RCV_PROTOCOL_BT, 0, 2, QD_INTERNAL_ERROR, nullptr},
      {0, 0, 1, QD_INTERNAL_ERROR, nullptr},
  };
  for (const auto& r : rows) {
    // Protocol and radio are set straight in the record, so one receiver serves all the rows
    // without a new start-up.
    XppInfo(d)->kind.rcv.dwProtocol = r.protocol;
    XppInfo(d)->kind.rcv.ulRadioIndex = r.radio;
    ValueBlock b;
    b.ulValue = r.value;
    EXPECT_EQ(Control(d, QD_SET_RCV_LOCK_STATE, &b), r.status) << r.protocol << " " << r.value;
    // Read once into a variable, because a second call would find the list empty.
    const std::vector<std::string> traffic = Traffic();
    if (r.wire)
      EXPECT_EQ(traffic, (std::vector<std::string>{r.wire})) << r.protocol << " " << r.value;
    else
      EXPECT_TRUE(traffic.empty()) << r.protocol << " " << r.value;
  }
}

TEST_F(Receiver, ItsInformationChangeGivesTheLockStateOncePerChangeThenItsCodes) {
  tDevice* d = MakeReceiver();
  XPPDEVINFO* p = XppInfo(d);
  p->kind.rcv.dwProtocol = XPP_RCV_PROTOCOL_WEAVE;
  auto lock = [&](ULONG value) {
    ValueBlock b;
    b.ulValue = value;
    EXPECT_EQ(Control(d, QD_SET_RCV_LOCK_STATE, &b), QD_SUCCESS);
  };
  // Without a status registration the lock bit is kept, nothing is sent.
  lock(QD_RCV_LOCK_OPEN);
  // The receiver's information change arrives on its own after the control request has returned,
  // so the kept bit is polled for.
  ASSERT_TRUE(zephtest::WaitFor([&] { return d->rcv.bWaitLockOpen == TRUE; }));
  EXPECT_TRUE(mgr_->Dispatches().empty());

  HwEvent status(d, QD_EVENT_RECEIVER_STATUS);
  p->pStatusEvent = &status.hw;
  // Waits for at least n events but returns the whole list, so a surplus event that has already
  // arrived fails the comparison.
  auto after = [&](size_t n) {
    EXPECT_TRUE(zephtest::WaitFor([&] { return Params(&status).size() >= n; })) << n;
    return Params(&status);
  };
  // The same lock bit again: no event; the close that follows gives one.
  lock(QD_RCV_LOCK_OPEN);
  // Two requests and a single expected event, 0x20301: had the repeated open given one, 0x10301
  // would stand before it.
  lock(QD_RCV_LOCK_CLOSED);
  EXPECT_EQ(after(1), (std::vector<ULONGLONG>{0x20301}));
  EXPECT_FALSE(d->rcv.bWaitLockOpen);

  // Event parameters carry the value from bit 16 up: 0x10301 is open, 0x20301 closed. The three
  // codes end in 0x304, 0x305 and 0x306, so "0 7 9" gives 0x90306 before 0x70305. The rows depend
  // on their order, since a lock event appears just when the state differs from the row before.
  const struct {
    const char* codes;  // bits 8-15, 16-23, 24-31
    ULONG value;
    std::vector<ULONGLONG> events;
  } rows[] = {
      {"5 0 0", QD_RCV_LOCK_OPEN, {0x10301, 0x50304}},
      {"0 7 9", QD_RCV_LOCK_CLOSED, {0x20301, 0x90306, 0x70305}},
      {"5 7 9", QD_RCV_LOCK_OPEN, {0x10301, 0x50304}},  // the first code hides the others
      {"0 0 9", QD_RCV_LOCK_CLOSED, {0x20301, 0x90306}},
      {"0 7 0", QD_RCV_LOCK_OPEN, {0x10301, 0x70305}},
      {"0 7 0", QD_RCV_LOCK_OPEN, {0x70305}},  // no change of the lock bit
  };
  // Starts from the events already seen and grows with each row, matching the list that Params()
  // never clears.
  std::vector<ULONGLONG> expected = Params(&status);
  for (const auto& r : rows) {
    ASSERT_TRUE(World().Do(std::string("lockcodes receiver ") + r.codes).ok);
    lock(r.value);
    expected.insert(expected.end(), r.events.begin(), r.events.end());
    EXPECT_EQ(after(expected.size()), expected) << r.codes;
  }
}

// ---------------------------------------------------------------------------
// Software present.

TEST_F(Receiver, SoftwarePresentSetsBitElevenOfTheReportingFlagsOnlyWithTheRadioCapabilityBit) {
  tDevice* d = MakeReceiver();
  // Bit 11 is 0x800, so 0x300 becomes 0xB00, sent high byte first as 00 0B 00. The value carries
  // over from row to row: the last row, without the capability bit, leaves the 0xB00 of the row
  // before although it asks for 0.
  XppInfo(d)->Report = 0x000300;
  const struct {
    ULONG weave;
    ULONG value;
    std::vector<std::string> wire;
    ULONG report;
  } rows[] = {
      {0x4, 1, {}, 0x300},
      // The first write reads the receiver's own value first: the one its
      // restore puts back.
      {XPP_WEAVE_SOFTWARE_PRESENT | 0x4, 1, {"10FF8100000000", "10FF8000000B00"}, 0xB00},
      {XPP_WEAVE_SOFTWARE_PRESENT | 0x4, 1, {"10FF8000000B00"}, 0xB00},
      {XPP_WEAVE_SOFTWARE_PRESENT | 0x4, 0, {"10FF8000000300"}, 0x300},
      {XPP_WEAVE_SOFTWARE_PRESENT, 7, {"10FF8000000B00"}, 0xB00},
      {0x4, 0, {}, 0xB00},
  };
  for (const auto& r : rows) {
    caps_[QD_CAP_WEAVE] = r.weave;
    ValueBlock b;
    b.ulValue = r.value;
    EXPECT_EQ(Control(d, QD_SET_RCV_SOFTWARE_PRESENT, &b), QD_SUCCESS);
    EXPECT_EQ(Traffic(), r.wire) << std::hex << r.weave << " " << r.value;
    EXPECT_EQ(XppInfo(d)->Report, r.report);
  }
}

// ---------------------------------------------------------------------------
// Modes and children.

// Stand-ins of the main process's device creation and relationships.
struct Relations {
  static inline std::vector<std::pair<QD_DUID, QD_DUID>> set;  // device, relative
  static inline bool failCreate = false;
  static inline tModelInfo* model = nullptr;
  // The new device is handed out with a remove lock already held under the caller's own ids.
  static tDevice* Create(ULONG lockId, ULONG type, ULONG umd, DEVINST, ULONG, ULONG, ULONG) {
    if (failCreate) return nullptr;
    tDevice* p = FakeDevMgr::Instance()->NewDevice(type);
    AcquireRemoveLock(umd, lockId, p);
    return p;
  }
  static BOOL SetModel(ULONG, tDevice* p, tModelInfo* m) {
    p->pModelInfo = m;
    return TRUE;
  }
  static BOOL SetRelationship(ULONG, tDevice* p, QD_DUID relative, ULONG kind) {
    set.push_back({p->DUID, relative});
    if (kind == DEVICE_RELATION_MASTER)
      p->MasterDevice = relative;
    else
      p->ParentDevice = relative;
    return TRUE;
  }
  static tModelInfo* FindModel(tDevice*, PFN_MODEL_COMPARE, ULONG_PTR, void*) { return model; }
};

class ReceiverModes : public Receiver {
 protected:
  void SetUp() override {
    Receiver::SetUp();
    if (HasFatalFailure()) return;
    // Static state outlives a test, so it is reset here; the model pointer must also be renewed,
    // as each test has its own fixture object and model_.
    Relations::set.clear();
    Relations::failCreate = false;
    Relations::model = &model_;
    mgr_->api.DeviceCreate = Relations::Create;
    mgr_->api.DeviceSetModel = Relations::SetModel;
    mgr_->api.DeviceSetRelationship = Relations::SetRelationship;
    mgr_->api.DeviceFindModelInfo = Relations::FindModel;
  }
  // The mode stored in the child is what a later mode change of the receiver goes by when it
  // decides which children to remove.
  tDevice* Child(tDevice* r, ULONG mode) {
    tDevice* c = MakeChild(r, QD_DEVICETYPE_MOUSE, static_cast<BYTE>(made_.size()));
    XppInfo(c)->ulDeviceMode = mode;
    return c;
  }
  // Hands the notification straight to the handler, without the device or a wait. The handler
  // returns 1 even for a repeated mode or a value that is no mode.
  static void ModeChange(tDevice* r, BYTE mode) {
    BYTE n[XPP_REPORT_SIZE] = {kShortId, 0xFF, 0x44, mode};
    EXPECT_EQ(XPPRcvProcessModeChange(r, n, 7), 1u);
  }
  bool Started(const tDevice* d) {
    for (const auto& s : mgr_->Starts())
      if (s.duid == d->DUID) return true;
    return false;
  }
};

TEST_F(ReceiverModes, BetweenTheEmbeddedModesChildrenStayIntoOrOutOfHciTheOtherModesChildrenGo) {
  tDevice* r = MakeReceiver();
  XppInfo(r)->ulDeviceMode = XPP_MODE_EMBEDDED;
  tDevice* embedded = Child(r, XPP_MODE_EMBEDDED);
  tDevice* adopted = Child(r, XPP_MODE_HCI);
  // Mode 3 is taken up as full embedded with this flag set; the radio count test below shows a
  // start-up in mode 3 doing nothing for the radios without it.
  mgr_->gbl.ulFlags |= XPP_FLG_ENABLE_FULLEMBEDDED;

  ModeChange(r, 3);
  EXPECT_TRUE(mgr_->Removed().empty()) << "2 to 3 keeps the children";
  EXPECT_EQ(XppInfo(r)->ulDeviceMode, XPP_MODE_FULL_EMBEDDED);
  EXPECT_EQ(g_pXPPMain->HciReceiver, QD_INVALID_DUID_VALUE);

  ModeChange(r, 2);
  ModeChange(r, 2);  // the same mode changes nothing
  ModeChange(r, 4);  // not a mode
  ModeChange(r, 0);
  EXPECT_TRUE(mgr_->Removed().empty());
  EXPECT_EQ(XppInfo(r)->ulDeviceMode, XPP_MODE_EMBEDDED);

  ModeChange(r, 1);
  EXPECT_EQ(mgr_->Removed(), (std::vector<QD_DUID>{embedded->DUID})) << "2 to 1 takes the embedded children off";
  EXPECT_EQ(XppInfo(r)->ulDeviceMode, XPP_MODE_HCI);
  EXPECT_EQ(g_pXPPMain->HciReceiver, r->DUID);

  ModeChange(r, 2);
  // Removed() accumulates, so the child from the step before is still first in the list.
  EXPECT_EQ(mgr_->Removed(), (std::vector<QD_DUID>{embedded->DUID, adopted->DUID}))
      << "1 to 2 takes the children adopted in HCI mode off";
  EXPECT_EQ(g_pXPPMain->HciReceiver, QD_INVALID_DUID_VALUE);
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(ReceiverModes, InHciModeTheReceiverAdoptsOnlyVisibleTopLevelBluetoothDevicesInHciMode) {
  tDevice* r = MakeReceiver();
  caps_[QD_CAP_BT] = 1;  // every device of this test
  // Makes a device with no receiver above it. Of those below, the first meets every condition and
  // the others miss one each: visibility, HCI mode, or not being a receiver.
  auto top = [&](ULONG type, ULONG mode, BOOL visible) {
    tDevice* d = mgr_->NewDevice(type);
    made_.push_back(d);
    XppInfo(d)->ulDeviceMode = mode;
    d->bVisible = visible;
    return d;
  };
  tDevice* mouse = top(QD_DEVICETYPE_MOUSE, XPP_MODE_HCI, TRUE);
  top(QD_DEVICETYPE_KEYBOARD, XPP_MODE_HCI, FALSE);
  top(QD_DEVICETYPE_KEYBOARD, XPP_MODE_EMBEDDED, TRUE);
  top(QD_DEVICETYPE_RECEIVER, XPP_MODE_HCI, TRUE);
  // Visible and in HCI mode, but already behind a receiver, so it must not be related a second
  // time.
  tDevice* child = Child(r, XPP_MODE_HCI);
  child->bVisible = TRUE;
  EXPECT_EQ(XPPRcvInitHCI(r), 1u);
  EXPECT_EQ(Relations::set, (std::vector<std::pair<QD_DUID, QD_DUID>>{{mouse->DUID, r->DUID}}));
  EXPECT_EQ(g_pXPPMain->HciReceiver, r->DUID);
}

TEST_F(ReceiverModes, DetectionReadsTheModeOnlyWithBluetooth) {
  tDevice* r = MakeReceiver();
  XppInfo(r)->ulDeviceMode = XPP_MODE_FULL_EMBEDDED;
  EXPECT_EQ(XPPRcvDetectModeChange(r), 1u);
  EXPECT_TRUE(Traffic().empty());
  caps_[QD_CAP_BT] = 1;
  // The register now disagrees with the stored mode 3, so a change to HCI can come from the read
  // alone.
  World().Do("set receiver 0x80 01 00 00");
  EXPECT_EQ(XPPRcvDetectModeChange(r), 1u);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10FF8180000000"}));
  EXPECT_EQ(XppInfo(r)->ulDeviceMode, XPP_MODE_HCI);
  World().Do("fault receiver 1 error 4");
  EXPECT_EQ(XPPRcvDetectModeChange(r), 0u) << "a failed read";
  EXPECT_EQ(XppInfo(r)->ulDeviceMode, XPP_MODE_HCI);
}

TEST_F(ReceiverModes, AModeChangeTheReceiverReportsIsFollowed) {
  tDevice* r = MakeReceiver();
  XppInfo(r)->ulDeviceMode = XPP_MODE_EMBEDDED;
  Child(r, XPP_MODE_EMBEDDED);
  ASSERT_TRUE(World().Do("modechange receiver 1").ok);
  ASSERT_TRUE(zephtest::WaitFor([&] { return XppInfo(r)->ulDeviceMode == XPP_MODE_HCI; }));
  // Read without a wait of its own, so the check relies on the child being removed before the new
  // mode is stored.
  EXPECT_EQ(mgr_->Removed().size(), 1u);
  // The mode comes from the report itself; no register read follows it.
  EXPECT_EQ(Traffic(), (std::vector<std::string>{}));
  EXPECT_FALSE(World().Ask("modechange receiver 1 2").ok) << "a bad request";
}

TEST_F(ReceiverModes, TheRadioCountGivesOneVirtualReceiverPerFurtherRadioWithItsChannel) {
  const struct {
    ULONG rx;
    ULONG mode;
    bool fullEmbeddedAllowed;
    size_t virtuals;
    bool radioFlag;
  } rows[] = {
      {2, 2, false, 1, true}, {1, 2, false, 0, true},  {0, 2, false, 0, false},
      {9, 2, false, 0, false}, {2, 3, false, 0, false}, {2, 3, true, 1, true},
  };
  tDevice* r = MakeReceiver("rcvradio.sim", "rcvradio");
  strcpy(r->sPersitentName, "SR-0270");
  XppInfo(r)->ulProductID = 0xC53A;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "RX " << row.rx << " mode " << row.mode);
    // One receiver goes through all the rows, so protocol, channel and valid flags are cleared to
    // keep an earlier row's results from passing for this one's.
    XppInfo(r)->kind.rcv.dwProtocol = 0;
    r->ulChannel = 0;
    r->dwDataValidFlags = 0;
    caps_[XPP_CAP_RX] = row.rx;
    caps_[QD_CAP_WEAVE] = 0;
    if (row.fullEmbeddedAllowed)
      mgr_->gbl.ulFlags |= XPP_FLG_ENABLE_FULLEMBEDDED;
    else
      mgr_->gbl.ulFlags &= ~XPP_FLG_ENABLE_FULLEMBEDDED;
    // Virtual receivers of earlier rows stay in the list; those made by this row are the ones from
    // this position on.
    const size_t before = mgr_->Devices().size();
    EXPECT_EQ(XPPRcvInitEmbedded(r, row.mode), 1u);
    std::vector<tDevice*> devices = mgr_->Devices();
    ASSERT_EQ(devices.size(), before + row.virtuals);
    EXPECT_EQ(XppInfo(r)->kind.rcv.dwProtocol, row.radioFlag ? XPP_RCV_PROTOCOL_27MHZ : 0u);
    EXPECT_EQ(XppInfo(r)->ulDeviceMode, row.mode);
    // The expected reads are built in wire order: register 0x70 for the receiver's own channel,
    // then 0x71 for the virtual one.
    std::vector<std::string> reads;
    if (row.radioFlag) reads.push_back("10FF8170000000");
    if (row.radioFlag) {
      EXPECT_EQ(r->ulChannel, 1u);
      EXPECT_EQ(r->dwDataValidFlags & 1u, 1u);
    }
    EXPECT_FALSE(Started(r)) << "the receiver is started by its own start-up";
    EXPECT_EQ(g_pXPPMain->HciReceiver, QD_INVALID_DUID_VALUE);
    for (size_t i = before; i < devices.size(); ++i) {
      tDevice* v = devices[i];
      made_.push_back(v);
      XPPDEVINFO* pv = XppInfo(v);
      EXPECT_EQ(v->DeviceType, QD_DEVICETYPE_RECEIVER);
      // The rows give at most one virtual receiver, for radio 1. A row with three radios would
      // need the index, channel and register address worked out from i.
      EXPECT_EQ(pv->kind.rcv.ulRadioIndex, 1u);
      EXPECT_EQ(pv->kind.rcv.ulRadioCount, row.rx);
      // The pointers are compared, not the bytes: both records must refer to the same storage.
      EXPECT_EQ(pv->pucDeviceIndex, XppInfo(r)->pucDeviceIndex) << "one device-index byte";
      EXPECT_EQ(pv->ProcessEvent, &XPPRcvDispatchEvent);
      EXPECT_EQ(pv->ulProductID, 0xC53Au);
      EXPECT_STREQ(v->sPersitentName, "SR-0270");
      EXPECT_EQ(v->AncestorInstance, r->AncestorInstance);
      EXPECT_EQ(v->ulChannel, 2u) << "the channel of register 0x71";
      EXPECT_EQ(pv->kind.rcv.dwProtocol, XPP_RCV_PROTOCOL_27MHZ);
      EXPECT_TRUE(Started(v));
      reads.push_back("10FF8171000000");
    }
    EXPECT_EQ(Traffic(), reads);
  }
}

TEST_F(ReceiverModes, AVirtualReceiverThatCannotBeMadeEndsTheStartUpWithZeroAndNothingStarted) {
  tDevice* r = MakeReceiver("rcvradio.sim", "rcvradio");
  caps_[XPP_CAP_RX] = 3;
  Relations::failCreate = true;
  EXPECT_EQ(XPPRcvInitEmbedded(r, XPP_MODE_EMBEDDED), 0u);
  EXPECT_TRUE(mgr_->Starts().empty());
  // Even register 0x70 is not read, so the virtual receivers are made before any channel is asked
  // for.
  EXPECT_TRUE(Traffic().empty());
  // Just the 27 MHz bit is checked; other protocol bits are left open.
  EXPECT_EQ(XppInfo(r)->kind.rcv.dwProtocol & XPP_RCV_PROTOCOL_27MHZ, 0u);
}

}  // namespace
