// The reconfiguration of a device that came back, over a ZEPHSIM device and
// the stand-in DevMgrApi with the module's worker thread running: the
// registers written again on the wire in the order of their last writes,
// each through the mask written, the buffered ones with them; what a failed
// write, a register mutex held elsewhere and repeated requests do; and the
// protocol 2.0 restore.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <cstring>
#include <map>

#include "IniDb.h"
#include "QdFunctions.h"
#include "TraceLog.h"
#include "XppRcvMode.h"
#include "XppDevices.h"
#include "XppRegister.h"
#include "XppXrp20.h"

using namespace xpptest;
using zephtest::LogWatch;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xpprcfg"));

constexpr ULONG kLock = 95;
constexpr ULONGLONG kStatusBack = 3;

DWORD WINAPI Signal(PVOID pEvent) {
  SetEvent(static_cast<HANDLE>(pEvent));
  return 0;
}
DWORD WINAPI Block(PVOID pEvent) {
  WaitForSingleObject(static_cast<HANDLE>(pEvent), zephtest::kLongWaitMs);
  return 0;
}

class Reconfigure : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    if (HasFatalFailure()) return;
    dev_ = Plug("xppregs.sim", "xppregs");
    for (int a : {0x00, 0x01, 0x09, 0x17, 0x64}) Set(static_cast<BYTE>(a), "00 00 00");
  }
  void TearDown() override {
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    XppHost::TearDown();
  }
  // A started, connected mouse of protocol 1.0 whose status event has a
  // registration.
  tDevice* Mouse() {
    tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, dev_, 0);
    d->UMDstarted |= 1u << UMD_XRPP;
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    char sMap[128] = "0-1,9,0x17,0x64";
    EXPECT_TRUE(RegStringToMap(sMap, sizeof sMap));
    map_ = sMap;
    model_.sRegisters = map_.data();
    XPPDeviceInitRegisters(d, &model_);
    events_.push_back(std::make_unique<HwEvent>(d, QD_EVENT_MOUSE_STATUS));
    status_ = events_.back().get();
    XppInfo(d)->pStatusEvent = &status_->hw;
    return d;
  }
  void Set(BYTE address, const std::string& hex) {
    ASSERT_TRUE(World().Do("set xppregs " + std::to_string(address) + " " + hex).ok);
  }
  static QD_STATUS Write(tDevice* d, BYTE address, Bytes value, Bytes mask = {}) {
    value.resize(XPP_REPORT_SIZE);
    return XPPSetRegister(d, address, value.data(), mask.empty() ? nullptr : mask.data(), 0);
  }
  tXPPRegister* Reg(tDevice* d, BYTE address) { return static_cast<tXPPRegister*>(XppInfo(d)->pReg[address]); }
  std::vector<std::string> Wire() {
    std::vector<std::string> out;
    for (const auto& w : Writes("xppregs")) {
      std::string hex = w.hex.substr(0, 14);
      for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      out.push_back(hex);
    }
    return out;
  }
  size_t Backs() {
    size_t n = 0;
    for (const Dispatch& d : mgr_->Dispatches())
      if (d.pEvent == &status_->hw && d.param == kStatusBack) ++n;
    return n;
  }
  // Every work item queued before this one has run.
  void Settle() {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, Signal, done));
    EXPECT_EQ(WaitForSingleObject(done, zephtest::kLongWaitMs), WAIT_OBJECT_0);
    CloseHandle(done);
  }
  void Reconnect(tDevice* d) {
    XPPSetDisconnectedState(d);
    XPPSetConnectedState(d);
    Settle();
  }

  // A started protocol 2.0 device of product 0x4321 whose model names the
  // cache file of an older firmware, with its Fn inversion to restore.
  void Started20(tDevice* d) {
    d->UMDstarted |= 1u << UMD_XRPP;
    oldFirmware_.sFeatureCachePath = const_cast<char*>("C:\\old-firmware.ftc");
    d->pModelInfo = &oldFirmware_;
    XPPDEVINFO* p = XppInfo(d);
    p->XppVersion = 2;
    p->ulProductID = 0x4321;
    p->ucFnInversionState = 1;
  }

  SimDevice dev_;
  tModelInfo model_ = {};
  tModelInfo oldFirmware_ = {};
  std::string map_;
  std::vector<std::unique_ptr<HwEvent>> events_;  // the devices keep them until the end
  HwEvent* status_ = nullptr;                      // the last device's
  std::vector<tDevice*> locked_;
};

TEST_F(Reconfigure, RegistersAreWrittenAgainInLastWriteOrderThroughTheirMasksTheBufferedOneToo) {
  tDevice* d = Mouse();
  ASSERT_EQ(Write(d, 0x17, {0x17, 0, 0}), QD_SUCCESS);
  ASSERT_EQ(Write(d, 0x01, {0x04, 0, 0}, {0x04, 0, 0}), QD_SUCCESS);  // one bit
  ASSERT_EQ(Write(d, 0x64, {0x64, 0, 0}), QD_SUCCESS);                // never refreshed
  ASSERT_EQ(Write(d, 0x00, {0x11, 0x22, 0x33}), QD_SUCCESS);
  ASSERT_EQ(Write(d, 0x17, {0x71, 0, 0}), QD_SUCCESS);  // written again: now the last
  // The disconnect handling puts the original back on the device and locks
  // the record.
  ASSERT_EQ(XPPRestoreRegister(d, 0x00, XPP_SET_LOCK), QD_SUCCESS);
  XPPSetDisconnectedState(d);
  Wire();
  // Written while the device is off: success, nothing on the wire.
  EXPECT_EQ(Write(d, 0x09, {0x09, 0x99, 0}), QD_SUCCESS);
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Reg(d, 0x09)->dwFlags & XPP_REG_BUFFERED, XPP_REG_BUFFERED);
  // Meanwhile the device changed the bits of register 1 not written here.
  Set(0x01, "30 11 22");

  XPPSetConnectedState(d);
  ASSERT_TRUE(zephtest::WaitFor([&] { return Backs() == 1; })) << "the status event with parameter 3";
  EXPECT_EQ(Wire(), (std::vector<std::string>{
                        "10008101000000",  // the read before the partial write
                        "10008001341122",  // register 1 through its mask
                        "10008000112233",  // the locked register: the user's value again
                        "10008017710000",
                        "10008009099900",  // the buffered one, last written
                    }));
  EXPECT_EQ(Reg(d, 0x09)->dwFlags & XPP_REG_BUFFERED, 0u);
  EXPECT_EQ(Reg(d, 0x00)->dwFlags & XPP_REG_LOCKED, 0u);
  EXPECT_EQ(XppInfo(d)->lPendingReconfigure, 0);

  // The rewriting keeps the order for the next time.
  Reconnect(d);
  EXPECT_EQ(Backs(), 2u);
  EXPECT_EQ(Wire(), (std::vector<std::string>{"10008101000000", "10008001341122", "10008000112233",
                                              "10008017710000", "10008009099900"}));
}

TEST_F(Reconfigure, AFailedRewriteEndsThePassAndOnlyTheOthersStayPending) {
  const struct {
    const char* fault;
    bool errorLogged;  // a removal, a disconnection or a time-out only warns
    LONG answerMs;     // short only where no answer comes: a busy machine can hold an answer past it
  } rows[] = {{"error 4", true, 30000}, {"silence", false, 200}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    tDevice* d = Mouse();
    XppInfo(d)->lCmdRSPTimeOut = row.answerMs;
    XppInfo(d)->lCmdMaxRetries = 0;
    XPPSetDisconnectedState(d);
    ASSERT_EQ(Write(d, 0x17, {0x17, 0, 0}), QD_SUCCESS);
    ASSERT_EQ(Write(d, 0x09, {0x09, 0, 0}), QD_SUCCESS);
    ASSERT_TRUE(World().Do(std::string("fault xppregs 1 ") + row.fault).ok);
    LogWatch log;
    const size_t backs = Backs();
    XPPSetConnectedState(d);
    ASSERT_TRUE(zephtest::WaitFor([&] { return Backs() == backs + 1; }));
    EXPECT_EQ(Wire(), (std::vector<std::string>{"10008017170000"})) << "nothing after the failed write";
    EXPECT_LOG(log, "Register 0x17 - Data 17 00 00 - Mask FF FF FF. Was not restored.");
    EXPECT_EQ(log.Has("XPPSetRegister failed. Reason"), row.errorLogged) << log.Tail();
    // The failed record was only buffered: its value is gone; the other
    // comes with the next pass.
    EXPECT_EQ(Reg(d, 0x17)->dwFlags & XPP_REG_BUFFERED, 0u);
    EXPECT_EQ(Reg(d, 0x09)->dwFlags & XPP_REG_BUFFERED, XPP_REG_BUFFERED);
    XPPReconfigureDevice(d);
    Settle();
    EXPECT_EQ(Wire(), (std::vector<std::string>{"10008009090000"}));
  }
}

TEST_F(Reconfigure, ThreeRequestsQueueTwoPassesAndAPassCorrectsANegativeCount) {
  tDevice* d = Mouse();
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, Block, release));
  for (int i = 0; i < 3; ++i) XPPReconfigureDevice(d);
  EXPECT_EQ(XppInfo(d)->lPendingReconfigure, 2);
  SetEvent(release);
  Settle();
  CloseHandle(release);
  EXPECT_EQ(Backs(), 2u) << "two passes";
  EXPECT_EQ(XppInfo(d)->lPendingReconfigure, 0);
  EXPECT_TRUE(Wire().empty()) << "nothing to refresh: no write, the status event all the same";

  // A pass nobody counted.
  ASSERT_TRUE(WndQueueWorkItem(&g_pXPPMain->WorkItems.List, XPPReconfiguratorThread,
                               reinterpret_cast<PVOID>(d->DUID)));
  Settle();
  EXPECT_EQ(XppInfo(d)->lPendingReconfigure, 0);
  EXPECT_EQ(Backs(), 3u);

  // A device that is not connected gets no pass beyond its count.
  XPPSetDisconnectedState(d);
  XPPReconfigureDevice(d);
  Settle();
  EXPECT_EQ(Backs(), 3u);
  EXPECT_EQ(XppInfo(d)->lTraficInfo, 0);
}

TEST_F(Reconfigure, WithoutTheRegisterMutexThePassIsGivenUpWithoutWritingAndItsRecordsWaitForTheNext) {
  tDevice* d = Mouse();
  XPPSetDisconnectedState(d);
  ASSERT_EQ(Write(d, 0x09, {0x09, 0x42, 0}), QD_SUCCESS);
  // Another user of the register mutex holds it past the wait.
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    WaitForSingleObject(XppInfo(d)->hRegisterMutex, INFINITE);
    SetEvent(held);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
    ReleaseMutex(XppInfo(d)->hRegisterMutex);
  });
  ASSERT_EQ(WaitForSingleObject(held, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  LogWatch log;
  XPPSetConnectedState(d);
  Settle();  // after the wait of the critical region
  SetEvent(release);
  holder.join();
  CloseHandle(held);
  CloseHandle(release);
  EXPECT_LOG(log, "register mutex not obtained, pass given up");
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Backs(), 0u);
  EXPECT_EQ(Reg(d, 0x09)->dwFlags & XPP_REG_BUFFERED, XPP_REG_BUFFERED);

  XPPReconfigureDevice(d);
  ASSERT_TRUE(zephtest::WaitFor([&] { return Backs() == 1; }));
  EXPECT_EQ(Wire(), (std::vector<std::string>{"10008009094200"}));
}

// ---------------------------------------------------------------------------
// Protocol 2.0: the restore of the feature settings, or the receiver's scan
// when the firmware changed behind it.

struct Features {
  static inline std::vector<std::tuple<ULONG, ULONG, Bytes>> calls;
  static inline bool firmware = false;  // the device has the firmware feature
  static QD_STATUS Index(tDevice*, ULONG id, ULONG* pIndex) {
    if (id == XPP20_FID_FN_INVERSION) {
      *pIndex = 7;
      return QD_SUCCESS;
    }
    if (id == XPP20_FID_FIRMWARE && firmware) {
      *pIndex = 3;
      return QD_SUCCESS;
    }
    return QD_DEVICE_NOT_CAPABLE;
  }
  static QD_STATUS Call(tDevice*, ULONG index, ULONG function, const BYTE* p, ULONG n, BYTE* pAnswer, ULONG* pLen) {
    calls.push_back({index, function, Bytes(p, p + n)});
    Bytes out(XPP20_ANSWER_SIZE);
    const bool bFirmwareLookup = index == 0 && function == 0 && n >= 2 && p[0] == 0x00 && p[1] == 0x03;
    if (bFirmwareLookup && firmware) out[0] = 3;
    if (index == 3 && function == 0) out[0] = 1;
    if (index == 3 && function == 1) out = {0x00, 'N', 'E', 'W', 0x99, 0x01, 0x00, 0x01, 1, 0, 0, 0, 0, 0, 0, 0};
    if (pAnswer && pLen) memcpy(pAnswer, out.data(), std::min<ULONG>(*pLen, XPP20_ANSWER_SIZE));
    if (pLen) *pLen = XPP20_ANSWER_SIZE;
    return QD_SUCCESS;
  }
};

std::vector<std::tuple<ULONG, ULONG, Bytes>> Calls(ULONG index) {
  std::vector<std::tuple<ULONG, ULONG, Bytes>> out;
  for (const auto& c : Features::calls)
    if (std::get<0>(c) == index) out.push_back(c);
  return out;
}

TEST_F(Reconfigure, AProtocol20ChildGetsItsFnInversionBackAndWithNewFirmwareItsReceiverScansInstead) {
  const tXpp20Calls saved = g_Xpp20Calls;
  g_Xpp20Calls = {Features::Index, Features::Call};
  Features::calls.clear();
  g_lXpp20MismatchCount = 0;
  // The receiver, its reporting flags and connected count on the wire.
  const SimDevice rcv = Plug("receiver.sim", "receiver");
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, rcv, XPP_INDEX_SELF);
  ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, receiver));
  locked_.push_back(receiver);
  static char sMap[128];
  strcpy(sMap, "0-2");
  ASSERT_TRUE(RegStringToMap(sMap, sizeof sMap));
  tModelInfo rcvModel = {};
  rcvModel.sRegisters = sMap;
  XPPDeviceInitRegisters(receiver, &rcvModel);
  tXppReceiver& r = XppInfo(receiver)->kind.rcv;
  r.hScanCompleteEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  r.hMutexGhostChildRemoval = CreateMutexA(nullptr, FALSE, nullptr);
  r.ulRcvMode = XPP_MODE_EMBEDDED;
  World().Writes("receiver", true);

  tDevice* d = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);
  Started20(d);

  Features::firmware = false;  // its firmware cannot be read: no mismatch
  XPPReconfigureDevice(d);
  Settle();
  EXPECT_EQ(Calls(7), (std::vector<std::tuple<ULONG, ULONG, Bytes>>{{7, 1, {1}}})) << "Fn inversion";
  EXPECT_TRUE(World().Writes("receiver", true).empty()) << "no scan";

  Features::calls.clear();
  Features::firmware = true;
  XPPReconfigureDevice(d);
  Settle();
  EXPECT_FALSE(Calls(3).empty()) << "the firmware read";
  EXPECT_TRUE(Calls(7).empty()) << "no restore";
  std::vector<std::string> scan;
  for (const auto& w : World().Writes("receiver", true)) scan.push_back(w.hex.substr(0, 14));
  EXPECT_EQ(scan, (std::vector<std::string>{"10ff8100000000", "10ff8000000300", "10ff8102000000"}))
      << "the receiver's scan: its flags, its connected count";
  EXPECT_EQ(Backs(), 0u) << "no status event for a 2.0 device";
  g_Xpp20Calls = saved;
  CloseHandle(r.hScanCompleteEvent);
  CloseHandle(r.hMutexGhostChildRemoval);
  r.hScanCompleteEvent = r.hMutexGhostChildRemoval = nullptr;
}

TEST_F(Reconfigure, ACorded20DeviceWithNewFirmwareIsReplacedWithoutARestoreAndComesBackThroughAnEnumeration) {
  const tXpp20Calls saved = g_Xpp20Calls;
  g_Xpp20Calls = {Features::Index, Features::Call};
  Features::calls.clear();
  Features::firmware = true;
  g_lXpp20MismatchCount = 0;
  tDevice* d = MakeDevice(QD_DEVICETYPE_KEYBOARD, dev_, XPP_INDEX_SELF);
  ASSERT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
  locked_.push_back(d);
  Started20(d);

  LogWatch log;
  XPPReconfigureDevice(d);
  Settle();  // the pass
  Settle();  // the enumeration it queued
  EXPECT_FALSE(Calls(3).empty()) << "the firmware read";
  EXPECT_TRUE(Calls(7).empty()) << "no restore through the old firmware's indexes";
  EXPECT_EQ(mgr_->Removed(), (std::vector<QD_DUID>{d->DUID})) << "the device is replaced";
  EXPECT_LOG(log, "comes back with cache path");
  EXPECT_LOG(log, "\\4321_NEW_9901_0001_1.ftc'.") << "the new firmware's cache file";
  EXPECT_LOG(log, "XPPEnumerateDevices - Entry.");
  EXPECT_EQ(Backs(), 0u);
  g_Xpp20Calls = saved;
}

// A device on a model that asks for a probe is probed again when it comes
// back, by the probe of its own kind.
TEST_F(Reconfigure, AProbeOnReconnectionDescribesACordedDeviceByItsUsbIdentityAChildByItsWirelessId) {
  const tXpp20Calls saved = g_Xpp20Calls;
  g_Xpp20Calls = {Features::Index, Features::Call};
  mgr_->capability = [](const tDevice*, ULONG c) { return c == QD_CAP_HIDE ? ULONG(QD_HIDECAP_PROBE) : 0u; };
  const SimDevice rcv = Plug("receiver.sim", "receiver");
  tDevice* receiver = MakeDevice(QD_DEVICETYPE_RECEIVER, rcv, XPP_INDEX_SELF);
  tDevice* corded = MakeDevice(QD_DEVICETYPE_KEYBOARD, dev_, XPP_INDEX_SELF);
  tDevice* child = MakeChild(receiver, QD_DEVICETYPE_KEYBOARD, 2);
  const struct {
    const char* name;
    tDevice* d;
    const char* probe;
    const char* other;
  } cases[] = {
      {"corded", corded, "ProbeCordedXrpp20Thread - entry", "ProbeEweaveXrpp20Thread"},
      {"behind a receiver", child, "ProbeEweaveXrpp20Thread - entry", "ProbeCordedXrpp20Thread"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.d->UMDstarted |= 1u << UMD_XRPP;
    XppInfo(c.d)->XppVersion = 2;
    LogWatch log;
    XPPReconfigureDevice(c.d);
    Settle();  // the pass
    Settle();  // the probe it queued
    EXPECT_LOG(log, c.probe);
    EXPECT_FALSE(log.Has(c.other)) << log.Tail();
  }
  EXPECT_TRUE(mgr_->Removed().empty());
  g_Xpp20Calls = saved;
}

}  // namespace
