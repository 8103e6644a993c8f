// A keyboard of the report protocol over a ZEPHSIM device and the stand-in
// DevMgrApi: its start-up, its notifications as client events and
// synthesised input, its key registrations and its device functions, with
// the exact traffic the device saw.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "DrvEventRecords.h"
#include "IniDb.h"
#include "QdFunctions.h"
#include "QdSendInput.h"
#include "XppKeyboard.h"
#include "XppMouse.h"
#include "XppRegister.h"
#include "XppXrp20.h"

using namespace xpptest;

namespace {

constexpr ULONG kLock = 93;

class Keyboard : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    if (HasFatalFailure()) return;
    dev_ = Plug("xppkbd.sim", "xppkbd");
    mgr_->capability = [this](const tDevice*, ULONG capability) {
      auto it = caps_.find(capability);
      return it == caps_.end() ? 0u : it->second;
    };
    mgr_->gbl.ulOsVersion = 10;
  }
  void TearDown() override {
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    XppHost::TearDown();
  }

  // A keyboard on the simulated device with the registers of `map`, its
  // reader started unless the start-up is to start it.
  tDevice* MakeKeyboard(BYTE index = 0, const char* map = "0-1,8-9,0x89", bool reader = true) {
    tDevice* d = MakeDevice(QD_DEVICETYPE_KEYBOARD, dev_, index, reader);
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    strcpy(d->sPersitentName, "XPK-0011");
    char sMap[256] = {};
    strcpy(sMap, map);
    EXPECT_TRUE(RegStringToMap(sMap, sizeof sMap));
    maps_.push_back(sMap);
    model_ = {};
    model_.sRegisters = maps_.back().data();
    XPPDeviceInitRegisters(d, &model_);
    Writes("xppkbd");
    return d;
  }
  std::vector<std::string> Traffic() {
    std::vector<std::string> out;
    for (const auto& w : Writes("xppkbd")) out.push_back(w.hex);
    return out;
  }
  static ULONG Report(tDevice* d, Bytes report) {
    const ULONG length = static_cast<ULONG>(report.size());
    report.resize(XPP_REPORT_SIZE);
    return XPPKbdDispatchEvent(d, report.data(), length, nullptr);
  }
  std::vector<ULONGLONG> Params(const HwEvent* e) {
    std::vector<ULONGLONG> out;
    for (const Dispatch& d : mgr_->Dispatches())
      if (d.pEvent == &e->hw) out.push_back(d.param);
    return out;
  }
  std::vector<tDevMgrSendInput> Inputs() {
    std::vector<tDevMgrSendInput> out;
    for (const FakeDevMgr::Control& r : mgr_->Controls()) {
      EXPECT_EQ(r.duid, QD_GLOBAL_DUID);
      EXPECT_EQ(r.function, QD_SEND_INPUT);
      EXPECT_EQ(r.record.size(), sizeof(tDevMgrSendInput));
      tDevMgrSendInput input = {};
      memcpy(&input, r.record.data(), std::min(r.record.size(), sizeof input));
      out.push_back(input);
    }
    return out;
  }

  SimDevice dev_;
  std::map<ULONG, ULONG> caps_;
  tModelInfo model_ = {};
  std::deque<std::string> maps_;
  std::vector<tDevice*> locked_;
};

Bytes Keys(USHORT a, USHORT b = 0) {
  return {kShortId, 0, 0x03, static_cast<BYTE>(a), static_cast<BYTE>(a >> 8), static_cast<BYTE>(b),
          static_cast<BYTE>(b >> 8)};
}

// ---------------------------------------------------------------------------
// Consumer keys.

TEST_F(Keyboard, ConsumerKeysBecomeOnePressAndOneReleaseEachInReportOrder) {
  tDevice* d = MakeKeyboard();
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
  XppInfo(d)->kind.kbd.pKeyEvent = &keys.hw;
  mgr_->dispatchAnswer = 0;
  const struct {
    const char* name;
    std::vector<Bytes> reports;
    std::vector<ULONGLONG> events;
  } cases[] = {
      {"a consumer key, then none", {Keys(0x00E9), Keys(0)}, {0x010C00E9, 0x020C00E9}},
      {"two keys in report order", {Keys(0x20E2, 0x00E9), Keys(0)}, {0x010700E2, 0x010C00E9, 0x020700E2, 0x020C00E9}},
      {"a key held over three reports", {Keys(0x00E9), Keys(0x00E9), Keys(0x00E9), Keys(0)}, {0x010C00E9, 0x020C00E9}},
      {"one key of two let go", {Keys(0x1005, 0x30A1), Keys(0x30A1), Keys(0)}, {0x01090005, 0x01BC00A1, 0x02090005,
                                                                               0x02BC00A1}},
      {"range 5 is ignored", {Keys(0x5123), Keys(0)}, {}},
  };
  for (const auto& c : cases) {
    const size_t before = Params(&keys).size();
    for (const Bytes& r : c.reports) EXPECT_EQ(Report(d, r), 1u) << c.name;
    const std::vector<ULONGLONG> all = Params(&keys);
    EXPECT_EQ(std::vector<ULONGLONG>(all.begin() + before, all.end()), c.events) << c.name;
  }
  EXPECT_TRUE(mgr_->Controls().empty()) << "every key was consumed by a registration";
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Keyboard, AKeyNoRegistrationConsumesReachesTheSystemWithTheKeyTablesFlags) {
  tDevice* d = MakeKeyboard();
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
  const struct {
    const char* name;
    ULONG table;
    bool registered;
    USHORT code;
    USHORT vk, scan;
    ULONG flags;  // of the press; the release adds KEYEVENTF_KEYUP
  } cases[] = {
      {"an extended scan code", 0x01, false, 0x00E9, 0, 0x30, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY},
      {"passed on by a registration", 0x01, true, 0x00E9, 0, 0x30, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY},
      {"a virtual key", 0x02, false, 0x1010, 0x6F, 0, 0},
      {"a number-pad key repeats while held", 0x08, false, 0x1070, 0x60, 0, DEVMGR_KEY_REPEAT},
      {"a character", 0x20, false, 0x20B6, 0, 0x28, KEYEVENTF_UNICODE},
  };
  mgr_->dispatchAnswer = 1;
  for (const auto& c : cases) {
    caps_[QD_CAP_TTBL] = c.table;
    XppInfo(d)->kind.kbd.pKeyEvent = c.registered ? &keys.hw : nullptr;
    const size_t before = Inputs().size();
    Report(d, Keys(c.code));
    Report(d, Keys(0));
    const std::vector<tDevMgrSendInput> all = Inputs();
    ASSERT_EQ(all.size() - before, 2u) << c.name;
    for (size_t i = 0; i < 2; ++i) {
      const tDevMgrSendInput& in = all[before + i];
      EXPECT_EQ(in.ulSize, 32u);
      EXPECT_EQ(in.ulKind, DEVMGR_INPUT_KEYBOARD) << c.name;
      EXPECT_EQ(in.keyboard.usVk, c.vk) << c.name;
      EXPECT_EQ(in.keyboard.usScan, c.scan) << c.name;
      EXPECT_EQ(in.keyboard.ulFlags, c.flags | (i ? KEYEVENTF_KEYUP : 0)) << c.name << " " << i;
      EXPECT_EQ(in.keyboard.ulTime, 0u);
      EXPECT_EQ(in.keyboard.ulExtraInfo, 0u);
    }
  }
  // Consumed, or unknown to the tables: nothing synthesised.
  const size_t before = Inputs().size();
  caps_[QD_CAP_TTBL] = 0x01;
  XppInfo(d)->kind.kbd.pKeyEvent = &keys.hw;
  mgr_->dispatchAnswer = 0;
  Report(d, Keys(0x00E9));
  Report(d, Keys(0));
  mgr_->dispatchAnswer = 1;
  Report(d, Keys(0x00E0));
  Report(d, Keys(0));
  EXPECT_EQ(Inputs().size(), before);
  EXPECT_EQ(Params(&keys).size(), 6u) << "every key still reached the registrations";
}

TEST_F(Keyboard, NoKeyIsHandledWhileTheSessionIsAway) {
  tDevice* d = MakeKeyboard();
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
  XppInfo(d)->kind.kbd.pKeyEvent = &keys.hw;
  mgr_->SetSessionState(SESSION_DISCONNECTED);
  EXPECT_EQ(Report(d, Keys(0x00E9)), 0u);
  EXPECT_EQ(Report(d, {kShortId, 0, 0x04, 0x83, 0x00}), 0u);
  mgr_->SetSessionState(0);
  EXPECT_TRUE(Params(&keys).empty());
  EXPECT_EQ(XppInfo(d)->kind.kbd.dwKeysDown[0], 0u) << "nothing was held";
}

TEST_F(Keyboard, APowerKeyIsAPressAndAReleaseOfTheDesktopPageAndNeverSynthesised) {
  tDevice* d = MakeKeyboard();
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
  XppInfo(d)->kind.kbd.pKeyEvent = &keys.hw;
  caps_[QD_CAP_TTBL] = 0x01;  // the consumer table knows the desktop's sleep key
  mgr_->dispatchAnswer = 1;
  for (const Bytes& r : std::vector<Bytes>{{kShortId, 0, 0x04, 0x83, 0x00},
                                           {kShortId, 0, 0x04, 0x82, 0x00},  // a second press before the release
                                           {kShortId, 0, 0x04, 0x00, 0x00},
                                           {kShortId, 0, 0x04, 0x00, 0x00}})  // a release without a press
    EXPECT_EQ(Report(d, r), 1u);
  EXPECT_EQ(Params(&keys), (std::vector<ULONGLONG>{0x01010083, 0x02010083}));
  EXPECT_TRUE(mgr_->Controls().empty());
  XppInfo(d)->kind.kbd.pKeyEvent = nullptr;
  Report(d, {kShortId, 0, 0x04, 0x82, 0x00});
  EXPECT_EQ(XppInfo(d)->kind.kbd.dwPowerKeyDown, 0u) << "without a registration nothing is pending";
}

// ---------------------------------------------------------------------------
// F-Lock, the link key, the device index.

TEST_F(Keyboard, FLockIsReportedOnlyWhenItDiffersFromTheSystemWideState) {
  tDevice* d = MakeKeyboard();
  HwEvent status(d, QD_EVENT_KEYBOARD_STATUS);
  XppInfo(d)->pStatusEvent = &status.hw;
  auto* share = reinterpret_cast<tMainShare*>(mgr_->mainShare);
  share->lFLockState = 0;
  share->dwFLockTime = GetTickCount() + 5000;  // ahead: a negative difference
  caps_[QD_CAP_FKEY] = 0x1;
  for (BYTE b : {1, 0, 7}) EXPECT_EQ(Report(d, {kShortId, 0, 0x09, b, 0, 0, 0}), 1u);
  EXPECT_EQ(Params(&status), (std::vector<ULONGLONG>{0x10201, 0x10201}));
  share->lFLockState = 1;
  Report(d, {kShortId, 0, 0x09, 0, 0, 0, 0});
  Report(d, {kShortId, 0, 0x09, 1, 0, 0, 0});
  EXPECT_EQ(Params(&status).back(), 0x0201u);
  EXPECT_EQ(Params(&status).size(), 3u);
  caps_[QD_CAP_FKEY] = 0x2;
  Report(d, {kShortId, 0, 0x09, 0, 0, 0, 0});
  EXPECT_EQ(Params(&status).size(), 3u) << "a keyboard without an F-Lock key";
}

Bytes LinkKeyReport(BYTE length, const std::string& key, size_t reportLength = 20) {
  Bytes r(std::max(reportLength, key.size() + 4), 0);
  r[0] = kLongId;
  r[2] = 0x47;
  r[3] = length;
  std::copy(key.begin(), key.end(), r.begin() + 4);
  r.resize(reportLength);
  return r;
}

TEST_F(Keyboard, TheLinkKeyIsSentOnceWithItsZeroAndFetchedOnceAndNeverInTheSharedRecord) {
  tDevice* d = MakeKeyboard();
  HwEvent status(d, QD_EVENT_KEYBOARD_STATUS);
  XppInfo(d)->pStatusEvent = &status.hw;
  const std::string key = "K3y-0f-The-Link!";
  EXPECT_EQ(Report(d, LinkKeyReport(16, key)), 1u);
  const std::vector<Dispatch> sent = mgr_->Dispatches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param, 0x110204u);
  Bytes expected(key.begin(), key.end());
  expected.push_back(0);
  EXPECT_EQ(sent[0].extra, expected) << "17 bytes: the key and its zero";
  EXPECT_EQ(d->kdb.ulKeyLength, 0u);
  EXPECT_EQ(Bytes(d->kdb.sEncryptionKey, d->kdb.sEncryptionKey + 65), Bytes(65, 0));

  tCryptoKeyRecord record;
  memset(&record, 0xCC, sizeof record);
  record.ulSize = sizeof record;
  ULONG size = 99;
  EXPECT_EQ(XPPKbdGetCryptoKey(d, &record, &size), QD_SUCCESS);
  EXPECT_EQ(size, 72u);
  EXPECT_EQ(record.ulKeyLength, 17u);
  expected.push_back(0);
  EXPECT_EQ(Bytes(record.sKey, record.sKey + 18), expected) << "the 16 bytes and two zeros";
  EXPECT_EQ(XPPKbdGetCryptoKey(d, &record, &size), QD_IOCONTROL_ERROR);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Keyboard, ALinkKeyLongerThanSixtyFourOrThanItsReportIsNoKey) {
  tDevice* d = MakeKeyboard();
  HwEvent status(d, QD_EVENT_KEYBOARD_STATUS);
  XppInfo(d)->pStatusEvent = &status.hw;
  tCryptoKeyRecord record = {sizeof record, 0, {}};
  ULONG size = 0;
  const struct {
    const char* name;
    BYTE length;
    size_t reportLength;
    QD_STATUS fetch;
  } cases[] = {
      {"65 bytes", 65, 128, QD_IOCONTROL_ERROR},
      {"17 bytes in a report that carries 16", 17, 20, QD_IOCONTROL_ERROR},
      {"62 bytes: stored 63, no room for the zero", 62, 66, QD_IOCONTROL_ERROR},
      {"16 bytes in a report of 20", 16, 20, QD_SUCCESS},
  };
  for (const auto& c : cases) {
    const size_t before = mgr_->Dispatches().size();
    // A good key first: a refused one takes its place.
    Report(d, LinkKeyReport(4, "abcd"));
    Report(d, LinkKeyReport(c.length, std::string(c.length, 'k'), c.reportLength));
    const std::vector<Dispatch> sent = mgr_->Dispatches();
    const bool bEvent = c.length <= 64 && c.length + 4u <= c.reportLength;
    EXPECT_EQ(sent.size() - before, bEvent ? 2u : 1u) << c.name;
    EXPECT_EQ(XPPKbdGetCryptoKey(d, &record, &size), c.fetch) << c.name;
    if (c.fetch == QD_SUCCESS) {
      EXPECT_EQ(record.ulKeyLength, c.length + 1u);
    }
  }
}

TEST_F(Keyboard, AKeyboardOfIndexTwoTakesItsOwnIndexAndZeroAndIgnoresIndexThree) {
  tDevice* d = MakeKeyboard(2);
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
  XppInfo(d)->kind.kbd.pKeyEvent = &keys.hw;
  mgr_->dispatchAnswer = 0;
  Bytes r = Keys(0x00E9);
  r[1] = 3;
  EXPECT_EQ(Report(d, r), 0u);
  EXPECT_TRUE(Params(&keys).empty());
  r[1] = 2;
  EXPECT_EQ(Report(d, r), 1u);
  r = Keys(0);
  EXPECT_EQ(Report(d, r), 1u) << "index 0";
  EXPECT_EQ(Params(&keys), (std::vector<ULONGLONG>{0x010C00E9, 0x020C00E9}));
  EXPECT_EQ(Report(d, {kShortId, 0, 0x55, 0, 0, 0, 0}), 0u) << "a sub-id keyboards do not send";
}

// ---------------------------------------------------------------------------
// Start-up.

TEST_F(Keyboard, StartUpInstallsTheDispatcherAndOffersTheKeyEventUnlessTheTableSaysNone) {
  const struct {
    const char* name;
    ULONG table;
    LONG version;
    ULONG os;
    std::vector<std::string> traffic;
  } cases[] = {
      {"no start-up bits", 0, 1, 10, {}},
      {"bits 3 and 5", 0x28, 1, 10, {"10008101000000", "10008001053344", "10008100000000", "10008000811122"}},
      {"no key event", 0x20000000, 1, 10, {}},
      {"before Windows XP", 0x28, 1, 7, {}},
      {"protocol 2.0", 0x20000028, 2, 10, {}},
  };
  World().Do("set xppkbd 0x00 00 11 22");
  World().Do("set xppkbd 0x01 01 33 44");
  for (const auto& c : cases) {
    tDevice* d = MakeKeyboard(0, "0-1,8-9,0x89", false);
    XppInfo(d)->XppVersion = c.version;
    caps_[QD_CAP_TTBL] = c.table;
    mgr_->gbl.ulOsVersion = c.os;
    EXPECT_TRUE(XPPKbdInit(d)) << c.name;
    EXPECT_EQ(XppInfo(d)->ProcessEvent, c.version == 2 ? &XPP20DispatchEvent : &XPPKbdDispatchEvent) << c.name;
    EXPECT_NE(XppInfo(d)->hReadThread, nullptr) << c.name;
    EXPECT_EQ(Traffic(), c.traffic) << c.name;
    const std::vector<Started> starts = mgr_->Starts();
    ASSERT_FALSE(starts.empty());
    const Started& s = starts.back();
    EXPECT_EQ(s.duid, d->DUID);
    EXPECT_EQ(s.umd, static_cast<ULONG>(UMD_XRPP));
    EXPECT_EQ(s.functions.size(), 62u);
    std::vector<ULONG> events;
    for (const ULONG* p = XppServedEvents(); *p != QD_EVENT_LAST_EVENT; ++p) events.push_back(*p);
    if (c.table & 0x20000000) events.erase(events.begin());
    EXPECT_EQ(s.events, events) << c.name;
    EXPECT_EQ(std::count(s.events.begin(), s.events.end(), QD_EVENT_KEYBOARD_KEY),
              (c.table & 0x20000000) ? 0 : 1) << c.name;
    World().Do("set xppkbd 0x00 00 11 22");
    World().Do("set xppkbd 0x01 01 33 44");
    Writes("xppkbd");
  }
}

TEST_F(Keyboard, ThePinOptionIsSetOnlyForTheBluetoothKeyboardTheMachinesSettingsName) {
  zephtest::RegValueGuard pin(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth\\Keyboard", L"PIN");
  zephtest::RegValueGuard address(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Bluetooth\\Keyboard", L"RFIDAddr");
  zephtest::RegValueGuard usePin(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello\\Bluetooth\\Keyboard", L"UsePIN");
  const struct {
    const char* name;
    ULONG bt;
    const wchar_t* pin;  // null: no value
    const wchar_t* address;
    bool set;
  } cases[] = {
      {"named, case aside", 1, L"0000", L"xpk-0011", true},
      {"not a Bluetooth keyboard", 0, L"0000", L"XPK-0011", false},
      {"an empty PIN", 1, L"", L"XPK-0011", false},
      {"no PIN", 1, nullptr, L"XPK-0011", false},
      {"another keyboard", 1, L"0000", L"XPK-0012", false},
      {"no address", 1, L"0000", nullptr, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(usePin.Delete());
    ASSERT_TRUE(c.pin ? pin.SetString(c.pin) : pin.Delete());
    ASSERT_TRUE(c.address ? address.SetString(c.address) : address.Delete());
    tDevice* d = MakeKeyboard(0, "0-1,8-9,0x89", false);
    caps_[QD_CAP_BT] = c.bt;
    XPPKbdInit(d);
    EXPECT_EQ(Traffic(), c.set ? std::vector<std::string>{"10008089000100"} : std::vector<std::string>{}) << c.name;
    DWORD value = 0, size = sizeof value;
    const bool bUsePin = RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello\\Bluetooth\\Keyboard", L"UsePIN",
                                      RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
    EXPECT_EQ(bUsePin, c.set) << c.name;
    if (bUsePin) {
      EXPECT_EQ(value, 1u);
    }
  }
}

// ---------------------------------------------------------------------------
// Key registrations.

TEST_F(Keyboard, AKeyRegistrationWritesTheReportAndFeatureBitsOnceThroughMaskedWrites) {
  const struct {
    const char* name;
    ULONG param;
    ULONG table;
    std::vector<std::string> traffic;
  } cases[] = {
      {"all keys", 0x3000000, 0, {"10008100000000", "10008000831122", "10008101000000", "10008001fd3344"}},
      {"all keys, table bit 30", 0x3000000, 0x40000000,
       {"10008100000000", "10008000831122", "10008101000000", "10008001fb3344"}},
      {"consumer keys", 0x10C0000, 0, {"10008100000000", "10008000811122", "10008101000000", "10008001fd3344"}},
      {"desktop keys", 0x1010000, 0, {"10008100000000", "10008000821122", "10008101000000", "10008001fd3344"}},
      {"another page asks for nothing", 0x1050000, 0, {}},
  };
  for (const auto& c : cases) {
    World().Do("set xppkbd 0x00 80 11 22");
    World().Do("set xppkbd 0x01 f1 33 44");
    tDevice* d = MakeKeyboard();
    caps_[QD_CAP_TTBL] = c.table;
    HwEvent keys(d, QD_EVENT_KEYBOARD_KEY);
    keys.Resize(1, c.param);
    EXPECT_EQ(XrppRegisterEvent(d, &keys.hw, 0), QD_SUCCESS) << c.name;
    EXPECT_EQ(Traffic(), c.traffic) << c.name;
    EXPECT_EQ(XppInfo(d)->kind.kbd.pKeyEvent, &keys.hw);
    keys.Resize(2, c.param);
    EXPECT_EQ(XrppRegisterEvent(d, &keys.hw, 0), QD_SUCCESS);
    EXPECT_TRUE(Traffic().empty()) << c.name << ": the same registration again sends nothing";
    keys.Resize(0);
    EXPECT_EQ(XrppUnregisterEvent(d, &keys.hw, 0), QD_SUCCESS);
    EXPECT_EQ(XppInfo(d)->kind.kbd.pKeyEvent, nullptr);
    EXPECT_EQ(XppInfo(d)->Report & 0x3, 0u) << c.name;
    EXPECT_EQ(XppInfo(d)->Feature & 0xE, 0u) << c.name;
  }
}

TEST_F(Keyboard, AProtocolTwoKeyboardsRegistrationsOnlyFillTheSlots) {
  tDevice* d = MakeKeyboard();
  XppInfo(d)->XppVersion = 2;
  caps_[QD_CAP_FKEY] = 1;
  HwEvent keys(d, QD_EVENT_KEYBOARD_KEY), status(d, QD_EVENT_KEYBOARD_STATUS);
  keys.Resize(1, 0x3000000);
  status.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &keys.hw, 0), QD_SUCCESS);
  EXPECT_EQ(XrppRegisterEvent(d, &status.hw, 0), QD_SUCCESS);
  EXPECT_EQ(XppInfo(d)->kind.kbd.pKeyEvent, &keys.hw);
  EXPECT_EQ(XppInfo(d)->pStatusEvent, &status.hw);
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Keyboard, AStatusRegistrationOfAnFLockKeyboardAsksForTheFunctionKeyState) {
  World().Do("set xppkbd 0x00 00 00 00");
  tDevice* d = MakeKeyboard();
  caps_[QD_CAP_FKEY] = 1;
  HwEvent status(d, QD_EVENT_KEYBOARD_STATUS);
  status.Resize(1);
  EXPECT_EQ(XrppRegisterEvent(d, &status.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008100000000", "10008000400000"}));
  status.Resize(0);
  EXPECT_EQ(XrppUnregisterEvent(d, &status.hw, 0), QD_SUCCESS);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008100000000", "10008000000000"}));
}

// ---------------------------------------------------------------------------
// Device functions.

TEST_F(Keyboard, ThePlatformModeIsTheSignedNibbleOfRegisterEight) {
  tDevice* d = MakeKeyboard();
  const struct {
    const char* value;
    ULONG mode;
  } cases[] = {
      {"00 20 00", 2}, {"00 10 00", 1}, {"ff 0f ff", 1}, {"00 90 00", 77}, {"00 30 00", 77}, {"00 f0 00", 77},
  };
  for (const auto& c : cases) {
    World().Do(std::string("set xppkbd 0x08 ") + c.value);
    tXppPlatformModeRecord record = {sizeof record, 77};
    ULONG size = 0;
    EXPECT_EQ(XPPKbdGetKeyboardPlatformMode(d, &record, &size), QD_SUCCESS) << c.value;
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(record.ulMode, c.mode) << c.value;
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008108000000"})) << c.value;
  }
  tDevice* bare = MakeKeyboard(0, "0-1");
  tXppPlatformModeRecord record = {sizeof record, 77};
  ULONG size = 5;
  EXPECT_EQ(XPPKbdGetKeyboardPlatformMode(bare, &record, &size), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(Keyboard, TheFnStateOfAProtocolOneKeyboardIsBitZeroOfByteOneOfRegisterNine) {
  tDevice* d = MakeKeyboard();
  caps_[QD_CAP_FKEY] = 0x3;
  World().Do("set xppkbd 0x09 40 01 04");
  tXppFnStateRecord record = {sizeof record, 0, 5};
  ULONG size = 0;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, TRUE), QD_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(record.ulState, 1u);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008109000000"}));

  record.ulState = 0;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, FALSE), QD_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008109000000", "10008009400004"})) << "only that bit changes";
  record.ulState = 3;
  record.KeyGroup = 1;  // traced, and the call goes on
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, FALSE), QD_SUCCESS);
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"10008109000000", "10008009400104"}));

  caps_[QD_CAP_FKEY] = 0x1;
  size = 9;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, TRUE), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, FALSE), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(Traffic().empty());
}

struct FeatureCall {
  QD_DUID duid;
  ULONG index, function;
  Bytes parameters;
};
std::vector<FeatureCall> g_calls;
QD_STATUS g_indexStatus = QD_SUCCESS;
QD_STATUS g_callStatus = QD_SUCCESS;
BYTE g_response0 = 0;

QD_STATUS FakeFeatureIndex(tDevice*, ULONG ulFeatureId, ULONG* pulIndex) {
  EXPECT_EQ(ulFeatureId, QD_FID_FN_INVERSION);
  *pulIndex = 7;
  return g_indexStatus;
}
QD_STATUS FakeFeatureCall(tDevice* pDevice, ULONG index, ULONG function, const BYTE* p, ULONG n, BYTE* pResponse,
                          ULONG* pulResponse) {
  g_calls.push_back({pDevice->DUID, index, function, Bytes(p, p + n)});
  if (pResponse && pulResponse && *pulResponse) {
    pResponse[0] = g_response0;
    *pulResponse = 1;
  }
  return g_callStatus;
}

TEST_F(Keyboard, TheFnStateOfAProtocolTwoKeyboardGoesThroughItsFeatureAndWaitsForASwitchedOffOne) {
  const tXpp20Calls saved = g_Xpp20Calls;
  g_Xpp20Calls = {FakeFeatureIndex, FakeFeatureCall};
  g_calls.clear();
  tDevice* d = MakeKeyboard();
  XppInfo(d)->XppVersion = 2;
  caps_[QD_CAP_FKEY] = 0x2;
  tXppFnStateRecord record = {sizeof record, 0, 9};
  ULONG size = 0;
  for (BYTE response : {0x01, 0x11, 0x02}) {
    g_response0 = response;
    EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, TRUE), QD_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(record.ulState, response == 0x02 ? 0u : 1u) << int(response);
  }
  g_callStatus = QD_DEVICE_NOT_CONNECTED;
  record.ulState = 4;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, FALSE), QD_SUCCESS) << "applied when it comes back";
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(XppInfo(d)->ucFnInversionState, 1);
  g_callStatus = QD_TIMEOUT;
  record.ulState = 0;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, FALSE), QD_TIMEOUT);
  EXPECT_EQ(XppInfo(d)->ucFnInversionState, 0);
  ASSERT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[0].function, 0u);
  EXPECT_TRUE(g_calls[0].parameters.empty());
  EXPECT_EQ(g_calls[3].index, 7u);
  EXPECT_EQ(g_calls[3].function, 1u);
  EXPECT_EQ(g_calls[3].parameters, Bytes{1});
  EXPECT_EQ(g_calls[4].parameters, Bytes{0});

  g_indexStatus = QD_DEVICE_NOT_CAPABLE;
  EXPECT_EQ(XPPKeyGetSetFnKeyState(d, &record, &size, TRUE), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(g_calls.size(), 5u);
  EXPECT_TRUE(Traffic().empty()) << "no register traffic on a 2.0 keyboard";
  g_indexStatus = g_callStatus = QD_SUCCESS;
  g_Xpp20Calls = saved;
}

TEST_F(Keyboard, TheTouchpadFunctionsAreNotCapableAndSendNothing) {
  tDevice* d = MakeKeyboard(0, "0-1,8-9,0x89");
  tXppTouchpadRecord record = {20, {35, 50, 99}};
  for (BOOL bRead : {TRUE, FALSE}) {
    ULONG size = 7;
    EXPECT_EQ(XPPKbdGetSetTouchpadConfig(d, &record, &size, bRead), QD_DEVICE_NOT_CAPABLE);
    EXPECT_EQ(size, 0u);
  }
  EXPECT_EQ(record.ulValues[0], 35u);
  EXPECT_TRUE(Traffic().empty());
}

}  // namespace
