// The device-type handler table, the shared device-function handlers and the
// mouse class, with this process in the main role: its own requests run in
// the calling thread through QD_DeviceControl, the type's hooks around them,
// and a fake device module behind the request routing records what reached
// it. The Windows pointer settings that the mouse class changes are this
// Wine prefix's own; every test that may change them puts them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceTypes.h"
#include "DllProcess.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "CursorCohab.h"
#include "DrvSettings.h"
#include "DrvSetup.h"
#include "MainData.h"
#include "MainRole.h"
#include "MainThreads.h"
#include "QdApi.h"
#include "QdDisplayRecords.h"
#include "TestSupport.h"
#include "TraceLog.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("TYPESTST"));

// The key sits under HKEY_CURRENT_USER. The fixture's registry guards and the Stored helper of the
// cursor-settings test use this one constant, so the values they guard and read lie in the same
// place.
const wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
// Serves as a destination for gets: the bytes can be read, but a const array with an initialiser
// lies in a read-only section, so a write into it faults. A request that only checked for readable
// memory would accept it. The tests that use it expect QD_INVALID_POINTER and no call at the
// module.
const BYTE kReadOnly[64] = {1};  // readable, never writable

// ---------------------------------------------------------------------------
// The fake device module: what reached it, and how it answers.

struct ModuleCall {
  ULONG function;
  std::vector<BYTE> data;  // the block as the module received it
  // Taken from the tIoFctData header in front of the block, and also the length of the copy in
  // data. Tests compare it with the exact size a staged request must have, for example 48 + 4 = 52
  // for a register read of four bytes.
  ULONG dataSize;
};

// Carries traffic both ways: a test sets status, answer, registerValue and zeroHeader before a
// request, and the fake module fills the other members. Register functions take their bytes from
// registerValue and ignore answer; the other functions do the reverse. The script lasts for the
// whole test, so a test that reuses it must clear what the last step left behind.
struct ModuleScript {
  // Grows by one entry for each request that names a device, in order of arrival. Requests without
  // a device go to driverTypeRecord and leave this list as it is. Clearing it invalidates
  // references to its elements.
  std::vector<ModuleCall> calls;
  QD_STATUS status = QD_SUCCESS;
  std::vector<BYTE> answer;  // copied over the start of the block
  std::vector<BYTE> registerValue;  // what a register read finds
  std::vector<BYTE> writtenData, writtenMask;  // what a register write received
  std::vector<BYTE> driverTypeRecord;  // QD_SET_MOUSE_DRIVER_TYPE without a device
  bool zeroHeader = false;  // a register answer that writes zeros over the header
};
// FakeDeviceControl is installed as a plain function pointer and gets no context argument, so it
// finds the current test's script here. SetUp points it at the fixture's member and TearDown
// clears it, so the fake may only be called between the two.
ModuleScript* g_script = nullptr;

// As the report-protocol module serves the staged register requests: the
// offsets are relative to the block it received.
QD_STATUS FakeDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned, ULONG /*phase*/,
                            void* /*reserved*/) {
  // A null device means the driver-type message, which has no tIoFctData header in front that
  // could be read for a size. The fixed size of the record is used instead. This path returns
  // QD_SUCCESS whatever status the script holds.
  if (!pDevice) {
    const BYTE* p = static_cast<const BYTE*>(pData);
    g_script->driverTypeRecord.assign(p, p + sizeof(tDriverTypeRecord));
    return QD_SUCCESS;
  }
  // For a device request the pointer received is just behind a tIoFctData header, so stepping back
  // by the header's size reaches the data size. This holds only for blocks that came through the
  // request routing; a bare record passed in directly would have other memory there.
  tIoFctData* pBlock = reinterpret_cast<tIoFctData*>(static_cast<BYTE*>(pData) - sizeof(tIoFctData));
  const ULONG size = pBlock->ulDataSize;
  const BYTE* p = static_cast<const BYTE*>(pData);
  // The copy is made before anything below writes into the block. The tests therefore see the
  // request as it was sent, not mixed with the scripted answer.
  g_script->calls.push_back({function, std::vector<BYTE>(p, p + size), size});
  if (function == QD_GET_REGISTER || function == QD_SET_REGISTER) {
    auto* pRequest = static_cast<tRegisterRequest*>(pData);
    BYTE* pBase = static_cast<BYTE*>(pData);
    // Data is an offset from the start of the block here, not an address. With Data = 48 the value
    // begins right behind the 48-byte header. Had the caller's pointer been left in the field,
    // this sum would point far outside the block.
    BYTE* pValue = pBase + pRequest->Data;
    // Length and value position are read into locals before the answer is written, because the
    // zeroHeader option wipes the fields they come from.
    const ULONG length = pRequest->ulDataLength;
    if (function == QD_GET_REGISTER) {
      // The smaller of the two sizes limits the copy, so a short script does not read past its own
      // vector and a long one does not write past the request's data. The returned size still
      // counts the header and the full requested length, 48 + 4 = 52 for a four-byte read.
      memcpy(pValue, g_script->registerValue.data(), std::min<size_t>(length, g_script->registerValue.size()));
      *pReturned = QD_REGISTER_HEADER_SIZE + length;
      // Runs after the value was stored and clears the header only. The data behind it survives,
      // which lets a test show that the post hook finds its way back without trusting the header
      // of the answer.
      if (g_script->zeroHeader) memset(pBase, 0, QD_REGISTER_HEADER_SIZE);
    } else {
      g_script->writtenData.assign(pValue, pValue + length);
      // A second offset of 0 stands for a write without a mask. In that case writtenMask keeps
      // what an earlier write left in it.
      if (pRequest->SecondData) g_script->writtenMask.assign(pBase + pRequest->SecondData, pBase + pRequest->SecondData + length);
    }
    return g_script->status;
  }
  // The answer is copied even when the scripted status is a failure, so a test can prove that a
  // hook ignores the block of a failed request. It is cut to the block's size: an 8-byte answer to
  // an 8-byte record returns 8. With an empty answer the block and the returned size stay
  // untouched.
  if (!g_script->answer.empty()) {
    memcpy(pData, g_script->answer.data(), std::min<size_t>(size, g_script->answer.size()));
    *pReturned = std::min<ULONG>(size, static_cast<ULONG>(g_script->answer.size()));
  }
  return g_script->status;
}

// The Windows pointer settings of this prefix, read and written back.
struct PointerSettings {
  // The pointer speed as Windows keeps it, from 1 to 20 with 10 as its default. The speeds of the
  // device records use another scale.
  int speed = 0;
  // In the order of SPI_GETMOUSE: the first threshold, the second threshold, then the acceleration
  // level. The array expectations further down rely on this order.
  int mouse[3] = {};
  BOOL swapped = FALSE;
  // The three values come from separate calls whose results are not checked. A call that fails
  // leaves the zero its member starts with.
  static PointerSettings Read() {
    PointerSettings s;
    SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &s.speed, 0);
    SystemParametersInfoA(SPI_GETMOUSE, 0, s.mouse, 0);
    s.swapped = GetSystemMetrics(SM_SWAPBUTTON) ? TRUE : FALSE;
    return s;
  }
  void Write() const {
    // SPIF_UPDATEINIFILE also writes each value to the user's profile. Without it the running
    // session would be restored but the stored settings would keep what the test had written.
    WndSetPointerSpeed(speed, SPIF_UPDATEINIFILE);
    // SystemParametersInfoA takes a pointer to non-const data while this method is const, so the
    // three values are passed in a local copy.
    int m[3] = {mouse[0], mouse[1], mouse[2]};
    SystemParametersInfoA(SPI_SETMOUSE, 0, m, SPIF_UPDATEINIFILE);
    SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, swapped, nullptr, SPIF_UPDATEINIFILE);
  }
};

// Turns raw memory into a vector so that blocks can be compared with EXPECT_EQ and are printed
// when they differ. The caller must make sure that n bytes are readable at p.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}
template <typename T>
std::vector<BYTE> Bytes(const T& value) {
  // For an array argument T is deduced as the whole array, so Bytes(data) with BYTE data[4] gives
  // four bytes and not the size of a pointer. A pointer argument would give the bytes of the
  // pointer itself; use the overload with a length for that.
  return Bytes(&value, sizeof value);
}
// The 32-bit value at index i of a block.
ULONG UlongAt(const std::vector<BYTE>& block, size_t i) {
  // A block too short for index i gives 0 and is not read past its end. Index 1 needs 8 bytes, for
  // instance. A test that expects the value 0 therefore also passes on a short block, unless it
  // checks the size too.
  ULONG v = 0;
  if (block.size() >= (i + 1) * sizeof v) memcpy(&v, block.data() + i * sizeof v, sizeof v);
  return v;
}

// ---------------------------------------------------------------------------
// This process as the main process: its own client entry, the handler table
// as the load installs it, devices served by the fake module as XPP.

class InMainRole : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first. TearDown also runs when SetUp fails, and it writes this snapshot back; if
    // the snapshot were taken after a failure, the zeros of an empty one would become the Windows
    // settings.
    saved_ = PointerSettings::Read();
    role_.Install();
    // An ASSERT inside Install leaves only Install, not this method. Without this check the lines
    // below would use pointers of a role that was not set up.
    if (HasFatalFailure()) return;
    gbl_ = role_.Gbl();
    share_ = role_.Share();
    main_ = role_.Main();
    // Selects the acceleration rules of Windows XP and later. The pointer-settings test lowers it
    // to 7 to reach the older rules with their thresholds.
    gbl_->ulOsVersion = 10;
    DeviceTypeInstallHandlers(gbl_->DeviceTypeHandlers);
    // The other half of the routing is in AddDevice, which lists every served function under
    // UMD_XRPP. Together they make the fake the end point of each device request that the hooks
    // let through.
    main_->HwApi[UMD_XRPP].DeviceControl = FakeDeviceControl;
    g_script = &script_;
    share_->dwMainProcessId = GetCurrentProcessId();
    ASSERT_TRUE(ClientInit());
  }
  void TearDown() override {
    // The driver-type changes started the cohabitation monitor; the main
    // process stops it before its globals go, and so does the test.
    MainCohabDiscardForTesting();
    // The client goes first, while the role's shared memory still exists. The devices' handles and
    // lists follow, and only then is the role removed, because the device records read in the loop
    // lie in that shared memory.
    ClientExit();
    // Frees just what AddDevice allocated for itself, the mutex and the function list. The records
    // belong to the shared device list and are not freed one by one.
    for (tDevice* d : devices_) {
      CloseHandle(d->hFunctionAndEventListMutex);
      HeapFree(GetProcessHeap(), 0, d->pFctList);
    }
    // The fixture object, and the script in it, is destroyed soon after this. Clearing the pointer
    // keeps it from dangling into the next test.
    g_script = nullptr;
    role_.Remove();
    // Comes last, so the user's values overwrite whatever the test or the steps above have
    // changed.
    saved_.Write();
  }

  // A started, visible device whose module serves `functions`, with the
  // capabilities given (index, value); none given: not loaded.
  tDevice* AddDevice(ULONG type, std::vector<ULONG> functions, std::vector<std::pair<ULONG, DWORD>> caps = {},
                     QD_DUID parent = QD_INVALID_DUID_VALUE) {
    const QD_POSITION pos = ListCreate(share_, &share_->deviceList);
    auto* d = static_cast<tDevice*>(ListGetAt(share_, &share_->deviceList, pos));
    // Whatever is not set below is zero for a new device: all capabilities, the valid flags, the
    // master device. Where zero does not mean none, a test has to set the field itself, as the
    // F-Lock test does with MasterDevice.
    memset(d, 0, sizeof *d);
    // The list position doubles as the device id, so a test can pass d->DUID to QD_DeviceControl
    // or name it as the parent of another device.
    d->DUID = d->ThisPos = pos;
    d->DeviceType = static_cast<QD_DEVICETYPE>(type);
    // The shift binds tighter than the OR, so the type ends up in the top byte and 0x42 in the
    // lowest: a type of 1 would give 0x01000042.
    d->Model = type << 24 | 0x42;
    d->BusType = QD_USB;
    d->ParentDevice = parent;
    // Marks that no client has changed a setting yet. The zero from the memset is not used for
    // this, since the resolution test later expects the position of its own client in this slot.
    d->ClientChangedDeviceSetting[0] = QD_INVALID_POS;
    d->hFunctionAndEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    // One entry more than needed is allocated, so an empty function list still gets a real block
    // to free. HeapAlloc without flags does not clear memory, and the spare entry is never counted
    // in ulFctCount.
    d->pFctList = static_cast<tDeviceCodeEntry*>(
        HeapAlloc(GetProcessHeap(), 0, (functions.size() + 1) * sizeof(tDeviceCodeEntry)));
    for (size_t i = 0; i < functions.size(); ++i) d->pFctList[i] = {functions[i], UMD_XRPP};
    d->ulFctCount = static_cast<ULONG>(functions.size());
    // Loaded with zeros and not loaded are different states, so the flag depends on whether any
    // pair was given, not on its value. A test that wants a device with known but absent
    // capabilities passes one pair with the value 0. Every index without a pair stays 0.
    if (!caps.empty()) {
      d->bCapsLoaded = TRUE;
      for (auto [index, value] : caps) d->CapsList[index] = value;
    }
    // The type's own Init runs on the cleared record, after identity and capabilities are in place
    // and before the device counts as started. A row without an Init is skipped. The tests on
    // model names and default mappings look at what it leaves.
    if (const PFN_DEVICE_INIT init = gbl_->DeviceTypeHandlers[type].Init) init(d);
    d->bStarted = 1;
    d->bVisible = 1;
    // Remembered in order of creation. TearDown frees through this list, and the F-Lock test walks
    // it in place of the shared device list, so its expected order of calls is the order of the
    // AddDevice calls.
    devices_.push_back(d);
    return d;
  }
  // A registration checked by the type's own check, then, when refused,
  // through the export: refused before anything is sent.
  struct RegistrationCase {
    tDevice* device;
    QD_EVENT type;
    ULONG param;
    QD_STATUS status;
    // The check may rewrite the registration's parameter. For QD_EVENT_READ_COMPLETE a 0 turns
    // into 3, while a 7 stays 7; the other events in the tables keep theirs.
    ULONG paramAfter;
  };
  template <size_t N>
  static void CheckRegistrations(PFN_DEVICE_IS_EVENT_VALID check, const RegistrationCase (&cases)[N]) {
    // The array length is deduced from the argument, so a new row in a test's table is picked up
    // without a count to maintain.
    for (const RegistrationCase& c : cases) CheckRegistration(check, c.device, c.type, c.param, c.status, c.paramAfter);
  }
  static void CheckRegistration(PFN_DEVICE_IS_EVENT_VALID check, tDevice* d, QD_EVENT type, ULONG param,
                                QD_STATUS status, ULONG paramAfter) {
    SCOPED_TRACE(::testing::Message() << std::hex << type << " " << param);
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = sizeof reg;
    reg.DUID = d->DUID;
    reg.EventType = type;
    reg.Param = param;
    // First the check function alone, called directly. It works on the registration in place,
    // which is why the parameter is looked at right after it.
    EXPECT_EQ(check(d, &reg), status);
    EXPECT_EQ(reg.Param, paramAfter);
    // Only refusals are repeated through QD_RegisterEvent. A registration that passes the check is
    // not made for real, so no event handle is left behind to release.
    if (status != QD_SUCCESS) {
      // The first check may have changed the parameter. It is put back so that the export judges
      // the same input.
      reg.Param = param;
      EXPECT_EQ(QD_RegisterEvent(&reg), QD_INVALID_HANDLE_VALUE);
      EXPECT_EQ(reg.Status, status);
    }
  }
  size_t ModuleCalls(ULONG function) const {
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum is the number of recorded calls with this function
    // code since the list was last cleared.
    for (const ModuleCall& c : script_.calls) n += c.function == function;
    return n;
  }

  PointerSettings saved_;
  // These guards are built before SetUp and destroyed after TearDown, so they cover everything a
  // test writes to the two values, including what the driver-type handling stores. The tests also
  // use them to set or delete the values.
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard cleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
  MainRole role_;
  tGlobalData* gbl_ = nullptr;
  tMainShare* share_ = nullptr;
  tMainData* main_ = nullptr;
  ModuleScript script_;
  std::vector<tDevice*> devices_;
};

// ---------------------------------------------------------------------------
// Shared handlers.

using SharedHandlers = InMainRole;

TEST_F(SharedHandlers, NamedCapabilitiesAreAnsweredInTheCallerWithTheirProcessing) {
  // The parent's values are chosen so that each rule shows. WEAVE 0x1234 differs from the mouse's
  // own 0x40000077, and SECL 0x6 shares only bit 1 with the mouse's 0x3, so the expected SECURE
  // value of 0x2 cannot come from either device alone.
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {}, {{QD_CAP_WEAVE, 0x1234}, {QD_CAP_SECL, 0x6}});
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_CAPABILITY},
                             {{QD_CAP_RES, 0x18001},
                              {QD_CAP_TGW, 0x12345678},
                              {QD_CAP_BAT, 0x80000F42},
                              {QD_CAP_WEAVE, 0x40000077},
                              {QD_CAP_SECL, 0x3}},
                             receiver->DUID);
  // Without a parent the device's own WEAVE counts, cut to its low byte: 0x1F0 gives 0xF0.
  tDevice* orphan = AddDevice(QD_DEVICETYPE_MOUSE, {}, {{QD_CAP_WEAVE, 0x1F0}, {QD_CAP_RES, 0x8000000}});
  // No capabilities loaded. The answers for this device are the highest resolution of the table,
  // 5700, and a battery byte of 0xFF, not the zeros that its record contains.
  tDevice* unloaded = AddDevice(QD_DEVICETYPE_MOUSE, {});
  // Names are matched without regard to case but in full, so a trailing blank is refused. Several
  // names read parts of one capability word: TGW 0x12345678 answers 3G_WHEEL with its low byte
  // 0x78 and HIGH_RES_WHEEL with bits 16 to 23 left in place, 0x340000. A refused name must leave
  // the 0xEEEE in the caller's value.
  struct Case {
    tDevice* device;
    const char* name;
    QD_STATUS status;
    ULONG value;
  } cases[] = {
      {mouse, "resolution", QD_SUCCESS, 1800},  // bits 0, 15 and 16: the entry of bit 16
      {mouse, "RESOLUTION ", QD_INVALID_PARAMETER, 0xEEEE},
      {mouse, "HIGH_RES_WHEEL", QD_SUCCESS, 0x340000},
      {mouse, "3G_WHEEL", QD_SUCCESS, 0x78},
      {mouse, "BATTERY_MILEAGE", QD_SUCCESS, 0x80000000},
      {mouse, "Battery", QD_SUCCESS, 0x42},
      {mouse, "RECHARGEABLE", QD_SUCCESS, 0xF00},
      {mouse, "WEAVE", QD_SUCCESS, 0x34},  // the parent's value
      {mouse, "DONTMESSWITHME", QD_SUCCESS, 0x40000000},
      {mouse, "SECURE", QD_SUCCESS, 0x2},  // own AND parent
      {orphan, "WEAVE", QD_SUCCESS, 0xF0},
      {orphan, "RESOLUTION", QD_SUCCESS, 0},  // bit 27 has no entry
      {unloaded, "RESOLUTION", QD_SUCCESS, 5700},
      {unloaded, "BATTERY", QD_SUCCESS, 0xFF},
      {mouse, "NOSUCHCAP", QD_INVALID_PARAMETER, 0xEEEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tCapabilityRequest request = {sizeof request, c.name, 0xEEEE};
    EXPECT_EQ(QD_DeviceControl(c.device->DUID, QD_GET_CAPABILITY, &request), c.status);
    EXPECT_EQ(request.ulValue, c.value);
  }
  // The mouse lists QD_GET_CAPABILITY among its served functions, so the request could have been
  // routed. A count of zero shows that the hook ended it.
  EXPECT_EQ(ModuleCalls(QD_GET_CAPABILITY), 0u) << "never sent on";

  // A name that is not readable memory is refused, not read.
  tCapabilityRequest bad = {sizeof bad, reinterpret_cast<const char*>(16), 0};
  // Address 16 lies in the lowest 64 KB, which Windows does not map for a process, so reading the
  // name there would fault.
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_CAPABILITY, &bad), QD_INVALID_POINTER);
  EXPECT_EQ(CapabilityHighestResolution(mouse, 0, 0), 0u);
  // The mask has bits 0 to 26 set, and the answer belongs to the highest of them. Bit 27 is the
  // first without an entry, as the orphan device shows with its 0.
  EXPECT_EQ(CapabilityHighestResolution(mouse, 0x7FFFFFF, 0), 5700u);
}

TEST_F(SharedHandlers, ChannelAndFeatureRequestsGoOnOnlyWhenTheDeviceNeedsToAnswer) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_CHANNEL_STATUS, QD_GET_DEVICE_FEATURE, QD_SET_DEVICE_FEATURE},
                             {{QD_CAP_CH, 0x1}, {QD_CAP_BKLT, 0x1}, {QD_CAP_SND, 0}});
  tDevice* noChannel = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_CHANNEL_STATUS}, {{QD_CAP_CH, 0}});
  // The answer carries the record's own size first, 8, and then channel 5. It overwrites the whole
  // block, so the size field has to be valid as well.
  script_.answer = Bytes(tChannelStatusRequest{8, 5});

  tChannelStatusRequest channel = {sizeof channel, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_CHANNEL_STATUS, &channel), QD_SUCCESS);
  EXPECT_EQ(channel.ulChannel, 5u) << "the module read the channel";
  EXPECT_EQ(ModuleCalls(QD_GET_CHANNEL_STATUS), 1u);
  mouse->ulChannel = 3;
  // The flag decides where the answer comes from, not the channel number. The first request left
  // the flag unset, so without this line the second would go to the module again and return 5.
  mouse->dwDataValidFlags |= QD_DATA_VALID_CHANNEL;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_CHANNEL_STATUS, &channel), QD_SUCCESS);
  EXPECT_EQ(channel.ulChannel, 3u) << "from the record";
  EXPECT_EQ(ModuleCalls(QD_GET_CHANNEL_STATUS), 1u);
  // The module serves the function for this device too. The missing capability alone ends the
  // request.
  EXPECT_EQ(QD_DeviceControl(noChannel->DUID, QD_GET_CHANNEL_STATUS, &channel), QD_INVALID_FUNCTION);

  // The 8-byte channel answer would otherwise be copied over the start of the feature records
  // below.
  script_.answer.clear();
  // The mouse has backlight but no sound capability, so the same function passes for one feature
  // and is refused for the other. Features 0 and 5 are unknown and fail as a bad parameter, before
  // any question of capability.
  struct Case {
    ULONG function, feature;
    QD_STATUS status;
    size_t reached;
  } cases[] = {
      {QD_GET_DEVICE_FEATURE, QD_FEATURE_BACKLIGHT, QD_SUCCESS, 1},
      {QD_SET_DEVICE_FEATURE, QD_FEATURE_BACKLIGHT, QD_SUCCESS, 1},
      {QD_SET_DEVICE_FEATURE, QD_FEATURE_SOUND_DISABLE, QD_DEVICE_NOT_CAPABLE, 0},
      {QD_GET_DEVICE_FEATURE, 0, QD_INVALID_PARAMETER, 0},
      {QD_GET_DEVICE_FEATURE, 5, QD_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    script_.calls.clear();
    tDeviceFeatureRequest feature = {sizeof feature, c.feature, 1, 0};
    EXPECT_EQ(QD_DeviceControl(mouse->DUID, c.function, &feature), c.status);
    EXPECT_EQ(script_.calls.size(), c.reached);
  }
}

TEST_F(SharedHandlers, StatusRegistrationsAreCheckedAgainstTheStatusCapabilities) {
  // The parent limits what the child may report. SECL is 1 AND 0 = 0, and FKEY is 0x3 AND 0x2 =
  // 0x2, so both lose the bit that the mouse has on its own.
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {}, {{QD_CAP_SECL, 0}, {QD_CAP_FKEY, 0x2}});
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {}, {{QD_CAP_SECL, 0x1}, {QD_CAP_CH, 0x1}, {QD_CAP_FKEY, 0x3}},
                             receiver->DUID);
  // The zero HIDE pair only makes the capabilities count as loaded. Without any pair the device
  // would be treated as one whose capabilities are unknown, and these refusals would not test the
  // same thing.
  tDevice* bare = AddDevice(QD_DEVICETYPE_MOUSE, {}, {{QD_CAP_HIDE, 0}});
  tDevice* battery = AddDevice(QD_DEVICETYPE_MOUSE, {}, {{QD_CAP_BAT, 0x1000000}});
  // Code 0 asks for every status and passes when the device can report at least one, which is why
  // the mouse accepts it and the bare device does not. Code 3 is refused as an invalid status for
  // a mouse, apart from all capabilities.
  struct Case {
    tDevice* device;
    ULONG code;
    QD_STATUS status;
  } cases[] = {
      {mouse, 4, QD_SUCCESS},  // SECL fails with the parent's, CH passes
      {mouse, 3, QD_DEVICE_INVALID_STATUS},
      {mouse, 0x201, QD_DEVICE_NOT_CAPABLE},  // FKEY AND the parent's has bit 0 clear
      {mouse, 0x204, QD_DEVICE_NOT_CAPABLE},
      {mouse, 0, QD_SUCCESS},
      {bare, 0, QD_DEVICE_NOT_CAPABLE},
      {bare, 1, QD_DEVICE_NOT_CAPABLE},
      {battery, 5, QD_SUCCESS},
      {battery, 0x100, QD_DEVICE_NOT_CAPABLE},
  };
  // IsStatusValid is called directly here. The registration tests of each class cover the way
  // through the event checks.
  for (const Case& c : cases) EXPECT_EQ(IsStatusValid(c.device, c.code), c.status) << std::hex << c.code;
}

TEST_F(SharedHandlers, ARegisterRequestTravelsAsOneFlatBlockAndItsResultsComeBack) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_REGISTER, QD_SET_REGISTER});
  tDevice* audio = AddDevice(QD_DEVICETYPE_AUDIO, {QD_GET_REGISTER});
  script_.registerValue = {0xA1, 0xB2, 0xC3, 0xD4};

  BYTE data[4] = {};
  tRegisterRequest read = {sizeof read, 0, 0x1, 0x63, {}, 4, 0, reinterpret_cast<ULONG_PTR>(data), 0, 0x77};
  // The snapshot holds the caller's pointer and the arbitrary 0x77 in CallerRequest. The pointer
  // must be back after the request, whereas the link field must come back as 0 and not as 0x77.
  const tRegisterRequest before = read;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_REGISTER, &read), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  const ModuleCall& call = script_.calls[0];
  EXPECT_EQ(call.dataSize, 48u + 4u) << "the header and the data, one block";
  tRegisterRequest staged;
  memcpy(&staged, call.data.data(), sizeof staged);
  // The pointer was replaced by an offset, 48, because the block may be read where the caller's
  // addresses mean nothing. CallerRequest alone still holds an address, that of the caller's own
  // record.
  EXPECT_EQ(staged.Data, 48u);
  EXPECT_EQ(staged.SecondData, 0u);
  EXPECT_EQ(staged.CallerRequest, reinterpret_cast<ULONG_PTR>(&read));
  EXPECT_EQ(staged.bRegister, 0x63);
  EXPECT_EQ(staged.ulFlags, 1u);
  // The fake wrote the bytes into the staged block only. They can be in the caller's array only if
  // the post hook copied them there.
  EXPECT_EQ(Bytes(data), script_.registerValue) << "the post hook copied the register back";
  EXPECT_EQ(read.Data, before.Data) << "the caller's block points at its own data again";
  EXPECT_EQ(read.CallerRequest, 0u);

  // A write with a mask: the data at 48, the mask behind it.
  script_.calls.clear();
  BYTE value[4] = {1, 2, 3, 4}, mask[4] = {0xFF, 0, 0xFF, 0};
  tRegisterRequest write = {sizeof write, 0, 0, 0x65, {}, 4, 0, reinterpret_cast<ULONG_PTR>(value),
                            reinterpret_cast<ULONG_PTR>(mask), 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_REGISTER, &write), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].dataSize, 48u + 8u);
  memcpy(&staged, script_.calls[0].data.data(), sizeof staged);
  EXPECT_EQ(staged.Data, 48u);
  // The mask follows the data directly: 48 for the header plus 4 data bytes gives 52, and the
  // mask's own 4 bytes end the block at 56.
  EXPECT_EQ(staged.SecondData, 52u);
  EXPECT_EQ(script_.writtenData, Bytes(value));
  EXPECT_EQ(script_.writtenMask, Bytes(mask));
  EXPECT_EQ(write.Data, reinterpret_cast<ULONG_PTR>(value));

  // An audio device's register read returns its data like any other's.
  script_.calls.clear();
  BYTE audioData[4] = {};
  // Copies the finished request, whose pointer is already restored, and then gives it a buffer of
  // its own. If the pointer were kept, the bytes from the first read could hide a copy that never
  // took place.
  tRegisterRequest audioRead = read;
  audioRead.Data = reinterpret_cast<ULONG_PTR>(audioData);
  EXPECT_EQ(QD_DeviceControl(audio->DUID, QD_GET_REGISTER, &audioRead), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].dataSize, 48u + 4u);
  EXPECT_EQ(Bytes(audioData), script_.registerValue);
  EXPECT_EQ(audioRead.Data, reinterpret_cast<ULONG_PTR>(audioData));
  script_.calls.clear();

  // Data the caller cannot receive into ends the request before it leaves.
  tRegisterRequest unwritable = {sizeof unwritable, 0, 0, 0x63, {}, 4, 0,
                                 reinterpret_cast<ULONG_PTR>(kReadOnly), 0, 0x55};
  // The refusal comes from the pre hook, which checks the destination before it stages anything.
  // The data pointer is therefore never replaced, yet the link field is cleared from 0x55 to 0.
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_REGISTER, &unwritable), QD_INVALID_POINTER);
  EXPECT_EQ(unwritable.CallerRequest, 0u);
  EXPECT_EQ(unwritable.Data, reinterpret_cast<ULONG_PTR>(kReadOnly)) << "left as it was";
  tRegisterRequest badMask = write;
  // A write is checked for both of its sources. The data here is readable and the mask at address
  // 16 is not.
  badMask.SecondData = 16;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_REGISTER, &badMask), QD_INVALID_POINTER);
  EXPECT_TRUE(script_.calls.empty());

  // A write whose own block is read-only: refused, not written into.
  auto* page = static_cast<tRegisterRequest*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  *page = write;
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_REGISTER, page), QD_INVALID_POINTER);
  EXPECT_TRUE(script_.calls.empty());
  VirtualFree(page, 0, MEM_RELEASE);

  // An answer that overwrites the staged header still leads the results home.
  script_.zeroHeader = true;
  script_.registerValue = {9, 8, 7, 6};
  memset(data, 0, sizeof data);
  read = before;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_REGISTER, &read), QD_SUCCESS);
  EXPECT_EQ(Bytes(data), script_.registerValue);
  EXPECT_EQ(read.Data, before.Data);
}

TEST(RegisterCheck, OnlyBlocksExactlyAsTheStagingMakesThemPass) {
  // The rule under test: Data is 48, the mask offset is 0 or 48 plus the length, and the block
  // ends exactly after them. Length 4 with a mask gives 52 and 56. The wrapping row shows why
  // sizes must not be computed in 32 bits: 0x80000000 doubled becomes 0, and 48 + 0 would match
  // the block size of 48.
  struct Case {
    const char* what;
    ULONG headerSize, length;
    ULONGLONG data, second;
    ULONG blockSize;
    QD_STATUS status;
  } cases[] = {
      {"a read", 48, 4, 48, 0, 52, QD_SUCCESS},
      {"a write with a mask", 48, 4, 48, 52, 56, QD_SUCCESS},
      {"no data", 48, 0, 48, 0, 48, QD_SUCCESS},
      {"a data offset outside the block", 48, 4, 0x100000, 0, 52, QD_INVALID_PARAMETER},
      {"a data offset inside the header", 48, 4, 8, 0, 52, QD_INVALID_PARAMETER},
      {"a mask offset past the end", 48, 4, 48, 0xFFFFFFF0, 56, QD_INVALID_PARAMETER},
      {"a client pointer", 48, 4, 0x7FF612340000, 0, 52, QD_INVALID_PARAMETER},
      {"a length longer than the block", 48, 400, 48, 0, 52, QD_INVALID_PARAMETER},
      {"a length that wraps when doubled", 48, 0x80000000, 48, 0x80000030, 48, QD_INVALID_PARAMETER},
      {"a length shorter than the block", 48, 2, 48, 0, 52, QD_INVALID_PARAMETER},
      {"another header size", 40, 4, 48, 0, 52, QD_INVALID_PARAMETER},
      {"a block shorter than the header", 48, 0, 48, 0, 40, QD_INVALID_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The vector is never smaller than a header, even for the row that claims 40 bytes. The copy
    // below always writes 48, while the check is told only the size of the row.
    std::vector<BYTE> block(std::max<ULONG>(c.blockSize, 48));
    tRegisterRequest header = {c.headerSize, 0, 0, 0x63, {}, c.length, 0, c.data, c.second, 0x1234};
    memcpy(block.data(), &header, sizeof header);
    EXPECT_EQ(RegisterCheckStagedRequest(block.data(), c.blockSize), c.status);
  }
}

// ---------------------------------------------------------------------------
// The handler table around requests and registrations.

using TypeTable = InMainRole;

TEST_F(TypeTable, HooksRunAroundRequestsInOrderAndTheAudioRowPassesItsOwnFunctionsOn) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_MOUSE_CHORDING_DELAY, QD_GET_REGISTER});
  tDevice* audio = AddDevice(QD_DEVICETYPE_AUDIO, {QD_GET_EXT_AUDIO_DEVICES_STATE, QD_GET_CAPABILITY});

  // The audio row passes its own functions on untouched and answers the
  // capability question itself, as the mouse's does.
  ULONG state[3] = {12, 0, 0};
  // Three little-endian values of four bytes: 12, 1 and 0. The first repeats the record's size and
  // the second is what state[1] must show.
  script_.answer = {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(QD_DeviceControl(audio->DUID, QD_GET_EXT_AUDIO_DEVICES_STATE, state), QD_SUCCESS);
  EXPECT_EQ(state[1], 1u);
  tCapabilityRequest capability = {sizeof capability, "RESOLUTION", 0};
  script_.answer.clear();
  // The returned status is deliberately not compared. What counts is that the request ends in the
  // hook although the device lists the function.
  QD_DeviceControl(audio->DUID, QD_GET_CAPABILITY, &capability);
  EXPECT_EQ(ModuleCalls(QD_GET_CAPABILITY), 0u) << "the pre hook answered it";

  // The mouse's pre hook sends the first read on, the post hook records the
  // answer, and the next read is answered by the pre hook from the record.
  script_.answer = Bytes(tMouseValueRecord{8, 70});
  tMouseValueRecord delay = {sizeof delay, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_CHORDING_DELAY, &delay), QD_SUCCESS);
  EXPECT_EQ(delay.ulValue, 70u);
  // This record links the two hooks. The post hook stores the value and sets the flag, and the pre
  // hook of the next read looks at the flag first.
  EXPECT_EQ(mouse->mse.ulChordingDelay, 70u);
  EXPECT_TRUE(mouse->mse.dwSettingsFlags & MOUSE_SETTING_CHORDING_DELAY);
  // The module would now say 99. A second result of 70 proves that it was not asked.
  script_.answer = Bytes(tMouseValueRecord{8, 99});
  tMouseValueRecord again = {sizeof again, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_CHORDING_DELAY, &again), QD_SUCCESS);
  EXPECT_EQ(again.ulValue, 70u);
  EXPECT_EQ(ModuleCalls(QD_GET_MOUSE_CHORDING_DELAY), 1u);

  // A failed request records nothing; the post hook still undoes a staging.
  script_.status = QD_HARDWARE_ERROR;
  BYTE data[2] = {0x11, 0x22};
  tRegisterRequest read = {sizeof read, 0, 0, 0x07, {}, 2, 0, reinterpret_cast<ULONG_PTR>(data), 0, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_REGISTER, &read), QD_HARDWARE_ERROR);
  EXPECT_EQ(read.Data, reinterpret_cast<ULONG_PTR>(data));
}

TEST_F(TypeTable, RegistrationsAreCheckedByTheDeviceTypeBeforeTheyAreSent) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {}, {{QD_CAP_BUT, 5}, {QD_CAP_MROL, 0x1}});
  // A button parameter has the button in the low 16 bits and the states in bits 16 and 17. With
  // five buttons, 0x10005 passes and 0x10009 does not. The top byte extends the id: 0x1030000 is
  // states 3 with id 0x10000, which is above 5 although its low half is 0.
  struct Case {
    QD_EVENT type;
    ULONG param;
    QD_STATUS status;  // of the type's check
    ULONG paramAfter;
  } cases[] = {
      {QD_EVENT_READ_COMPLETE, 0, QD_SUCCESS, 3},
      {QD_EVENT_READ_COMPLETE, 7, QD_SUCCESS, 7},
      {QD_EVENT_HOT_STATUS, 0, QD_SUCCESS, 0},
      {QD_EVENT_MOUSE_MOVE, 0, QD_SUCCESS, 0},
      {QD_EVENT_MOUSE_GESTURE, 0, QD_SUCCESS, 0},
      {QD_EVENT_MOUSE_BUTTON, 0x3, QD_INVALID_PARAMETER, 0x3},  // no state
      {QD_EVENT_MOUSE_BUTTON, 0x10009, QD_DEVICE_NOT_CAPABLE, 0x10009},
      {QD_EVENT_MOUSE_BUTTON, 0x10005, QD_SUCCESS, 0x10005},
      {QD_EVENT_MOUSE_BUTTON, 0x1030000, QD_DEVICE_NOT_CAPABLE, 0x1030000},  // extra byte: id 0x10000
      {QD_EVENT_MOUSE_WHEEL, 0, QD_SUCCESS, 0},
      {QD_EVENT_MOUSE_H_SCROLL, 0, QD_DEVICE_NOT_CAPABLE, 0},
      {QD_EVENT_MOUSE_STATUS, 3, QD_DEVICE_INVALID_STATUS, 3},
      {QD_EVENT_MOUSE_EXTRA_BUTTONS, 0x10001, QD_INVALID_EVENT, 0x10001},
      {QD_EVENT_KEYBOARD_KEY, 0, QD_INVALID_EVENT, 0},
  };
  for (const Case& c : cases) CheckRegistration(MouseIsEventValid, mouse, c.type, c.param, c.status, c.paramAfter);
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, {});
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.DUID = keyboard->DUID;
  reg.EventType = QD_EVENT_MOUSE_BUTTON;
  // A device of another type in the mouse's check is an internal error, not a refused event.
  // Display and receiver differ here: their checks answer QD_INVALID_EVENT.
  EXPECT_EQ(MouseIsEventValid(keyboard, &reg), QD_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// The mouse class.

using MouseClass = InMainRole;

TEST_F(MouseClass, CompareEventMatchesButtonsStatesAndStatusCodes) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  // Three results are possible. 0 means that the registration does not concern the event, 2 that
  // it is to be told, and 1 that the event is taken without being told. A client registered for a
  // press of button 3 gets 1 for the release, 0x20003, since the button agrees but the state bits
  // 1 and 2 do not overlap.
  struct Case {
    QD_EVENT type;
    ULONG registered;
    ULONGLONG event;
    ULONG result;
  } cases[] = {
      {QD_EVENT_MOUSE_BUTTON, 0x10000, 0x10007, 2},     // button 0 matches every button
      {QD_EVENT_MOUSE_BUTTON, 0x10003, 0x20003, 1},     // button 3 pressed: a release takes the event only
      {QD_EVENT_MOUSE_BUTTON, 0x10003, 0x10004, 0},     // another button
      {QD_EVENT_MOUSE_BUTTON, 0x10003, 0x20004, 0},
      {QD_EVENT_MOUSE_BUTTON, 0x30003, 0x20003, 2},     // both states
      {QD_EVENT_MOUSE_BUTTON, 0x10003, 0x1010003, 0},   // the extra byte is part of the id
      {QD_EVENT_MOUSE_EXTRA_BUTTONS, 0x1010003, 0x1010003, 2},
      {QD_EVENT_MOUSE_STATUS, 0x4, 0x10004, 2},
      {QD_EVENT_MOUSE_STATUS, 0x4, 0x5, 0},
      {QD_EVENT_MOUSE_STATUS, 0, 0x5, 2},
      {QD_EVENT_MOUSE_WHEEL, 0x1, 0x2, 2},
      {QD_EVENT_MOUSE_GESTURE, 0, 0, 2},
      {QD_EVENT_MOUSE_BUTTON + 7, 0, 0, 2},
      {QD_EVENT_MOUSE_BUTTON + 8, 0, 0, 0},  // no mouse event
      {QD_EVENT_READ_COMPLETE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    tSWEvent sw = {};
    sw.EventType = c.type;
    sw.Param = c.registered;
    // The last argument is passed as null. The decision rests on the event type, the registered
    // parameter and the event's value.
    EXPECT_EQ(MouseCompareEvent(mouse, &sw, c.event, nullptr), c.result)
        << std::hex << c.type << " " << c.registered << " " << c.event;
  }
}

TEST_F(MouseClass, InitGivesAGenericMouseWithTheIdentityMapping) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  EXPECT_STREQ(mouse->sModelName, "Generic Mouse");
  EXPECT_EQ(mouse->mse.dwSettingsFlags, 0u);
  EXPECT_EQ(mouse->mse.dwButtonSwappingFlag, 0u);
  // Buttons are counted from 1 and the array from 0, so button n is found at n - 1. Identity means
  // that button 1 acts as 1, up to 32.
  for (ULONG n = 1; n <= 32; ++n) EXPECT_EQ(mouse->mse.ulLogicalButton[n - 1], n);
}

TEST_F(MouseClass, WithTheSystemDriverTypeSpeedAndAccelerationAreTheWindowsPointerSettings) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED});
  // Type 0 hands speed and acceleration to Windows. The hooks then answer these requests
  // themselves, and neither the device's record nor its module takes part.
  share_->ulDriverType = 0;
  // Windows has only 20 steps, so the round trip is exact just for values that belong to a step,
  // such as 50 for step 10. A speed of 60 lands on step 12 and reads back as 71. Values beyond the
  // ends are clamped: 500 gives step 20 and reads as 168, and 0 gives step 1 and reads as 9.
  struct Case {
    ULONG speed;
    int system;
    ULONG readBack;
  } cases[] = {{50, 10, 50}, {100, 14, 100}, {168, 20, 168}, {9, 1, 9}, {500, 20, 168}, {60, 12, 71}, {0, 1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    tMouseSpeedRecord set = {sizeof set, c.speed, c.speed};
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_SPEED, &set), QD_SUCCESS);
    int system = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &system, 0));
    EXPECT_EQ(system, c.system);
    tMouseSpeedRecord get = {sizeof get, 0, 0};
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_SPEED, &get), QD_SUCCESS);
    EXPECT_EQ(get.ulSpeedX, c.readBack);
    EXPECT_EQ(get.ulSpeedY, c.readBack);
  }
  // Windows keeps one speed for both axes, so different values for X and Y cannot be stored and
  // are refused.
  tMouseSpeedRecord uneven = {sizeof uneven, 50, 60};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_SPEED, &uneven), QD_INVALID_PARAMETER);
  EXPECT_TRUE(script_.calls.empty()) << "the modules never saw them";
  EXPECT_EQ(mouse->mse.dwSettingsFlags & MOUSE_SETTING_SPEED, 0u) << "nothing recorded for the system's own";

  // Acceleration on Windows XP and later: any level but 0 is on.
  for (ULONG level : {1u, 3u, 0u}) {
    tMouseValueRecord set = {sizeof set, level};
    // The device does not list the acceleration functions at all. The set succeeds because the pre
    // hook completes it before any routing is looked up.
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ACCELERATION, &set), QD_SUCCESS);
    // Starting from -1 shows that the call really filled all three values, since zeros are among
    // the expected results.
    int values[3] = {-1, -1, -1};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSE, 0, values, 0));
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);
    // Levels 1 and 3 both become 1 in Windows, so a 3 reads back as 1. The two thresholds are set
    // to 0 for every level.
    EXPECT_EQ(values[2], level ? 1 : 0);
    tMouseValueRecord get = {sizeof get, 9};
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_ACCELERATION, &get), QD_SUCCESS);
    EXPECT_EQ(get.ulValue, level ? 1u : 0u);
  }
  // Before Windows XP the levels have thresholds of their own.
  gbl_->ulOsVersion = 7;
  // Levels 2 and 3 share the Windows acceleration value 2 and are told apart by the second
  // threshold, 12 against 6. Reading back therefore has to look at the thresholds as well, and
  // each level returns unchanged, unlike on newer systems.
  struct Old {
    ULONG level;
    int values[3];
    QD_STATUS status;
  } olds[] = {{2, {4, 12, 2}, QD_SUCCESS}, {3, {4, 6, 2}, QD_SUCCESS}, {1, {7, 0, 1}, QD_SUCCESS}};
  for (const Old& o : olds) {
    tMouseValueRecord set = {sizeof set, o.level};
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ACCELERATION, &set), o.status);
    int values[3] = {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSE, 0, values, 0));
    EXPECT_EQ(std::vector<int>(values, values + 3), std::vector<int>(o.values, o.values + 3)) << o.level;
    tMouseValueRecord get = {sizeof get, 9};
    ASSERT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_ACCELERATION, &get), QD_SUCCESS);
    EXPECT_EQ(get.ulValue, o.level);
  }
  tMouseValueRecord four = {sizeof four, 4};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ACCELERATION, &four), QD_INVALID_PARAMETER);

  // No known driver type. The same level 4 that was a bad parameter a moment ago now gives an
  // internal error, so the driver type is judged before the value.
  share_->ulDriverType = 7;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ACCELERATION, &four), QD_INTERNAL_ERROR);
  tMouseValueRecord get = {sizeof get, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_ACCELERATION, &get), QD_INTERNAL_ERROR);
}

TEST_F(MouseClass, WithTheMakersDriverTheHooksRecordWhatTheModulesApplied) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED, QD_SET_MOUSE_ACCELERATION,
                                                   QD_GET_MOUSE_BUTTON_MAPPING, QD_SET_MOUSE_BUTTON_MAPPING,
                                                   QD_SET_MOUSE_ORIENTATION, QD_SET_MOUSE_RESOLUTION_LIST,
                                                   QD_SET_MOUSE_RESOLUTION_BUTTONS, QD_SET_MOUSE_WHEEL_RESOLUTION,
                                                   QD_SET_MOUSE_RESOLUTION_XY},
                             {{QD_CAP_TGW, 0x20000}});
  share_->ulDriverType = 2;
  // Taken before the first request, so that the later comparison shows that none of the sets
  // reached Windows with this driver type.
  const PointerSettings before = PointerSettings::Read();

  // Before any set, a get of the speed goes to the modules.
  script_.answer = Bytes(tMouseSpeedRecord{12, 30, 30});
  tMouseSpeedRecord get = {sizeof get, 0, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_SPEED, &get), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_GET_MOUSE_SPEED), 1u);
  script_.answer.clear();
  // Different speeds for X and Y are accepted here, since the device and not Windows applies them.
  // They are also easy to tell from the 30 that the module answered before.
  tMouseSpeedRecord set = {sizeof set, 80, 90};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_SPEED, &set), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_SET_MOUSE_SPEED), 1u);
  EXPECT_EQ(mouse->mse.ulSpeedX, 80u);
  EXPECT_EQ(mouse->mse.ulSpeedY, 90u);
  get = {sizeof get, 0, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_SPEED, &get), QD_SUCCESS);
  EXPECT_EQ(get.ulSpeedX, 80u);
  EXPECT_EQ(get.ulSpeedY, 90u);
  // The count is still 1 from the first get. The set filled the record, and from then on the pre
  // hook answers.
  EXPECT_EQ(ModuleCalls(QD_GET_MOUSE_SPEED), 1u) << "answered from the record";
  tMouseValueRecord acceleration = {sizeof acceleration, 2};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ACCELERATION, &acceleration), QD_SUCCESS);
  EXPECT_EQ(mouse->mse.ulAcceleration, 2u);
  EXPECT_EQ(mouse->mse.dwSettingsFlags & 0x3, 0x3u);
  const PointerSettings after = PointerSettings::Read();
  EXPECT_EQ(after.speed, before.speed) << "the Windows settings are not the mouse's";
  EXPECT_EQ(std::vector<int>(after.mouse, after.mouse + 3), std::vector<int>(before.mouse, before.mouse + 3));

  // Button 40 is no button of the record; button 3 is known once set.
  tMouseButtonMappingRecord mapping = {sizeof mapping, 40, 0};
  QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_BUTTON_MAPPING, &mapping);
  EXPECT_EQ(ModuleCalls(QD_GET_MOUSE_BUTTON_MAPPING), 1u);
  tMouseButtonMappingRecord three = {sizeof three, 3, 7};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_BUTTON_MAPPING, &three), QD_SUCCESS);
  EXPECT_EQ(mouse->mse.ulLogicalButton[2], 7u);
  // Bit n - 1 of the flag says that the mapping of button n is known. Button 3 sets bit 2, which
  // is 0x4, and the get below is answered from the record because of that bit.
  EXPECT_EQ(mouse->mse.dwButtonSwappingFlag, 0x4u);
  tMouseButtonMappingRecord ask = {sizeof ask, 3, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_BUTTON_MAPPING, &ask), QD_SUCCESS);
  EXPECT_EQ(ask.ulLogicalButton, 7u);
  EXPECT_EQ(ModuleCalls(QD_GET_MOUSE_BUTTON_MAPPING), 1u);

  // The records kept whole, and the first client to change the resolution.
  tMouseResolutionList list = {sizeof list, {400, 800}, {400, 800}, 2, 1};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_RESOLUTION_LIST, &list), QD_SUCCESS);
  EXPECT_EQ(memcmp(&mouse->mse.mrlFlysettings, &list, sizeof list), 0);
  // The slot held QD_INVALID_POS when the device was made. The resolution set enters the position
  // of the calling client, which here is this process's own.
  EXPECT_EQ(mouse->ClientChangedDeviceSetting[0], g_pClientShare->ThisPos);
  // The record exists in two sizes, 12 and 16 bytes, and its first field says which. After the
  // short form the fourth value must be 0. A copy of a fixed 16 bytes would read past this array.
  ULONG buttons12[3] = {12, 4, 5};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_RESOLUTION_BUTTONS, buttons12), QD_SUCCESS);
  const tMouseResolutionButtons expected12 = {12, 4, 5, 0};
  EXPECT_EQ(memcmp(&mouse->mse.mrlFlysettingsButtons, &expected12, sizeof expected12), 0);
  ULONG buttons16[4] = {16, 6, 7, 8};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_RESOLUTION_BUTTONS, buttons16), QD_SUCCESS);
  EXPECT_EQ(memcmp(&mouse->mse.mrlFlysettingsButtons, buttons16, sizeof buttons16), 0);
  EXPECT_EQ(mouse->mse.dwSettingsFlags & 0x600, 0x600u);
  tMouseValueRecord orientation = {sizeof orientation, 45};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_ORIENTATION, &orientation), QD_SUCCESS);
  EXPECT_EQ(mouse->mse.ulOrientation, 45u);
  tMouseWheelResolutionRecord wheel = {sizeof wheel, 12, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_WHEEL_RESOLUTION, &wheel), QD_SUCCESS);
  EXPECT_EQ(mouse->mse.ulWheelResolution, 12u);

  // A failed set records nothing.
  script_.status = QD_HARDWARE_ERROR;
  tMouseSpeedRecord failed = {sizeof failed, 10, 10};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_SPEED, &failed), QD_HARDWARE_ERROR);
  EXPECT_EQ(mouse->mse.ulSpeedX, 80u);

  // Without the high-resolution wheel the wheel resolution is no function.
  mouse->CapsList[QD_CAP_TGW] = 0xFF;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_SET_MOUSE_WHEEL_RESOLUTION, &wheel), QD_DEVICE_NOT_CAPABLE);
}

TEST_F(MouseClass, RestoreSendsTheRecordedSettingsByReason) {
  // Every mouse function reaches the module.
  std::vector<ULONG> all;
  for (ULONG i = 0; i < QD_MOUSE_FUNCTION_COUNT; ++i) all.push_back(QD_FUNCTION_CODE(QD_DEVICETYPE_MOUSE, i));
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, all, {{QD_CAP_BUT, 5}});
  share_->ulDriverType = 1;
  // The record as the hooks and a module left it.
  tDeviceMouse& m = mouse->mse;
  // A restore sends only what the record marks as known. Each flag here has its values filled in
  // below, and settings without a flag are not expected in any list.
  m.dwSettingsFlags = MOUSE_SETTING_SPEED | MOUSE_SETTING_ACCELERATION | MOUSE_SETTING_ORIENTATION |
                      MOUSE_SETTING_CHORDING_DELAY | MOUSE_SETTING_RESOLUTION | MOUSE_SETTING_REPORT_RATE |
                      MOUSE_SETTING_SMART_SCROLL;
  m.ulSpeedX = m.ulSpeedY = 60;
  m.ulAcceleration = 1;
  m.ulOrientation = 10;
  m.ulChordingDelay = 40;
  m.dwResolutionX = 800;
  m.dwResolutionY = 1600;
  m.dwReportRate = 125;
  m.bSMSEnabled = 1;
  m.ulLogicalButton[1] = 1;  // buttons 1 and 2 swapped
  m.ulLogicalButton[0] = 2;
  // Bits 0 and 1 mark buttons 1 and 2 as changed. The mouse has five buttons, yet only these two
  // produce mapping requests.
  m.dwButtonSwappingFlag = 0x3;

  // The rows share one record, so their order matters. Reason 3 sends keen scroll and leaves the
  // smart-scroll flag clear, and the fake module does not set it again; the list for reason 0,
  // which runs last, has no keen scroll in it. Reason 1 has to leave the user's mapping intact for
  // reason 0 to send.
  struct Case {
    ULONG reason;
    std::vector<ULONG> functions;
  } cases[] = {
      {4, {}},
      {3, {QD_SET_MOUSE_KEEN_SCROLL, QD_SET_MOUSE_RESOLUTION_XY, QD_SET_MOUSE_REPORT_RATE}},
      {1, {QD_SET_MOUSE_BUTTON_MAPPING, QD_SET_MOUSE_BUTTON_MAPPING}},
      {0,
       {QD_SET_MOUSE_SPEED, QD_SET_MOUSE_ACCELERATION, QD_SET_MOUSE_ORIENTATION, QD_SET_MOUSE_CHORDING_DELAY,
        QD_SET_MOUSE_RESOLUTION_XY, QD_SET_MOUSE_REPORT_RATE, QD_SET_MOUSE_BUTTON_MAPPING,
        QD_SET_MOUSE_BUTTON_MAPPING}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    script_.calls.clear();
    MouseRestoreAllSettings(mouse, c.reason);
    std::vector<ULONG> sent;
    for (const ModuleCall& call : script_.calls) sent.push_back(call.function);
    EXPECT_EQ(sent, c.functions);
    if (c.reason == 1) {
      // Identity mappings go to the device; the record keeps the user's.
      for (ULONG i = 0; i < 2; ++i) {
        tMouseButtonMappingRecord r;
        memcpy(&r, script_.calls[i].data.data(), sizeof r);
        EXPECT_EQ(r.ulPhysicalButton, i + 1);
        EXPECT_EQ(r.ulLogicalButton, i + 1);
      }
      EXPECT_EQ(m.ulLogicalButton[0], 2u);
      EXPECT_EQ(m.ulLogicalButton[1], 1u);
      // The restore drops the bits before it sends, and the post hook sets them again after each
      // request that succeeds. The mapping it sent was the identity, but the logical buttons in
      // the record stay 2 and 1.
      EXPECT_EQ(m.dwButtonSwappingFlag, 0x3u) << "set again by the successful requests";
    }
    if (c.reason == 0) {
      tMouseSpeedRecord speed;
      memcpy(&speed, script_.calls[0].data.data(), sizeof speed);
      EXPECT_EQ(speed.ulSpeedX, 60u);
      tMouseButtonMappingRecord first;
      // Six settings go out before the mappings, so the first mapping is the call at index 6, and
      // the resolution is at index 4. A change in the order of the list above has to be followed
      // here.
      memcpy(&first, script_.calls[6].data.data(), sizeof first);
      EXPECT_EQ(first.ulLogicalButton, 2u) << "the user's mapping again";
      tMouseResolutionXYRecord resolution;
      memcpy(&resolution, script_.calls[4].data.data(), sizeof resolution);
      EXPECT_EQ(resolution.ulResolutionX, 800u);
      EXPECT_EQ(resolution.ulResolutionY, 1600u);
    }
    if (c.reason == 3) {
      EXPECT_EQ(m.dwSettingsFlags & MOUSE_SETTING_SMART_SCROLL, 0u) << "until the module applies it";
    }
  }

  // A mapping whose request fails stays unknown.
  script_.calls.clear();
  script_.status = QD_HARDWARE_ERROR;
  MouseRestoreAllSettings(mouse, 1);
  // With each request failing, no bit is set again. The logical button keeps the user's 2, so only
  // the knowledge of what the device does is lost, not the wish itself.
  EXPECT_EQ(m.dwButtonSwappingFlag, 0u);
  EXPECT_EQ(m.ulLogicalButton[0], 2u);
}

TEST_F(MouseClass, DriverTypeChangesAreStoredAndHandedToTheMouseModules) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  // The driver type goes to the mouse filter module as well, which is a separate entry from the
  // one the fixture fills. It is called with a null device, so the fake files the record in
  // driverTypeRecord.
  main_->HwApi[UMD_MOUFILT].DeviceControl = FakeDeviceControl;
  mouse->mse.dwSettingsFlags = MOUSE_SETTING_SPEED | MOUSE_SETTING_ACCELERATION | MOUSE_SETTING_ORIENTATION;

  tDriverTypeRecord record = {sizeof record, 0, 0};
  ULONG size = sizeof record;
  EXPECT_EQ(MouseSetDriverType(&record, &size), QD_SUCCESS);
  EXPECT_EQ(share_->ulDriverType, 0u);
  // The 9 is no driver type, so a read that left the variable alone would not pass for the stored
  // 0.
  ULONG stored = 9;
  ASSERT_TRUE(WndGetDriverType(&stored, nullptr));
  EXPECT_EQ(stored, 0u);
  EXPECT_EQ(script_.driverTypeRecord, Bytes(record)) << "the mouse filter module was told";
  // Both values were applied under the old driver type and no longer describe anything. If their
  // flags stayed, later gets would be answered from outdated records. Orientation does not depend
  // on the driver type and is kept.
  EXPECT_EQ(mouse->mse.dwSettingsFlags, MOUSE_SETTING_ORIENTATION) << "speed and acceleration forgotten";

  // The maker's driver always: the Windows settings are made neutral.
  int speed = 3;
  // Any speed other than 10 would do. It has to differ from the neutral value, or the check after
  // the change to type 1 would prove nothing.
  WndSetPointerSpeed(speed, 0);
  record.ulDriverType = 1;
  EXPECT_EQ(MouseSetDriverType(&record, &size), QD_SUCCESS);
  EXPECT_EQ(share_->ulDriverType, 1u);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0));
  EXPECT_EQ(speed, 10);

  tDriverTypeRecord answer = {sizeof answer, 77, 0};
  void* pData = &answer;
  ULONG answerSize = 0;
  // Without a device the request goes straight to the device manager's pre hook, which fills the
  // caller's record. The 77 must be replaced by the type set just before.
  EXPECT_EQ(DeviceMgrPreDeviceControl(nullptr, QD_GET_MOUSE_DRIVER_TYPE, &pData, &answerSize), QD_SUCCESS);
  EXPECT_EQ(answer.ulDriverType, 1u);

  // Any client can send a value: one beyond the four types changes nothing.
  script_.driverTypeRecord.clear();
  // The valid types are 0 to 3. The first bad value sits right behind them, and the largest would
  // catch a signed comparison. After each refusal the shared value, the registry and the modules
  // must all be as they were.
  for (ULONG bad : {4u, 12u, 0xFFFFFFFFu}) {
    record.ulDriverType = bad;
    EXPECT_EQ(MouseSetDriverType(&record, &size), QD_INVALID_PARAMETER) << bad;
  }
  EXPECT_EQ(share_->ulDriverType, 1u);
  ASSERT_TRUE(WndGetDriverType(&stored, nullptr));
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(script_.driverTypeRecord.empty()) << "no module was told";
  EXPECT_EQ(MouseSetDriverType(nullptr, &size), QD_INVALID_PARAMETER);
}

TEST_F(MouseClass, ClearingTheCursorSettingsSavesTheUsersOnceAndAForcedClearNever) {
  std::vector<std::unique_ptr<RegValueGuard>> saved;
  // All seven values that a clear may save are guarded and then deleted. Only then can the test
  // tell a value written by the clear from one that was already in the registry.
  for (const wchar_t* name : {L"MouseSensitivity", L"MouseSpeed", L"MouseThreshold1", L"MouseThreshold2",
                              L"MouseVerticalScroll", L"MouseHorizontalScroll", L"MouseButtonSwapping"}) {
    saved.push_back(std::make_unique<RegValueGuard>(HKEY_CURRENT_USER, kZephKey, name));
    ASSERT_TRUE(saved.back()->Delete());
  }
  ASSERT_TRUE(cleared_.Delete());
  // Gives 0xFFFF when the value does not exist or is no DWORD. None of the expected numbers comes
  // near it, so it can stand for nothing saved.
  auto Stored = [](const wchar_t* name) {
    DWORD value = 0xFFFF, size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, kZephKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS
               ? value
               : 0xFFFFu;
  };
  ASSERT_TRUE(WndSetPointerSpeed(7, 0));
  // The order is first threshold, second threshold, acceleration. The values are all different, so
  // a mix-up between the three stored names would show: they come back as MouseThreshold1 = 2,
  // MouseThreshold2 = 5 and MouseSpeed = 1.
  int accel[3] = {2, 5, 1};
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETMOUSE, 0, accel, 0));

  // Forced: neutral, nothing saved.
  EXPECT_TRUE(WndClearCursorSettings(TRUE));
  EXPECT_EQ(PointerSettings::Read().speed, 10);
  EXPECT_EQ(Stored(L"MouseSensitivity"), 0xFFFFu);
  // A forced clear sets the marker too. A later clear that is not forced would then do nothing,
  // which is why the test deletes the marker before it goes on.
  EXPECT_EQ(Stored(L"MouseSettingsCleared"), 1u);

  // The first clear that is not forced saves the user's values.
  ASSERT_TRUE(cleared_.Delete());
  // The forced clear has already made the settings neutral. The user's values must be set again,
  // or the neutral 10 would be saved as the user's speed.
  ASSERT_TRUE(WndSetPointerSpeed(7, 0));
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETMOUSE, 0, accel, 0));
  EXPECT_TRUE(WndClearCursorSettings(FALSE));
  EXPECT_EQ(Stored(L"MouseSensitivity"), 7u);
  EXPECT_EQ(Stored(L"MouseSpeed"), 1u);
  EXPECT_EQ(Stored(L"MouseThreshold1"), 2u);
  EXPECT_EQ(Stored(L"MouseThreshold2"), 5u);
  EXPECT_EQ(Stored(L"MouseHorizontalScroll"), 3u);
  const PointerSettings neutral = PointerSettings::Read();
  EXPECT_EQ(neutral.speed, 10);
  EXPECT_EQ(std::vector<int>(neutral.mouse, neutral.mouse + 3), (std::vector<int>{0, 0, 0}));
  EXPECT_FALSE(neutral.swapped);

  // Cleared already: nothing changes, the saved values stay the user's.
  ASSERT_TRUE(WndSetPointerSpeed(4, 0));
  EXPECT_TRUE(WndClearCursorSettings(FALSE));
  EXPECT_EQ(PointerSettings::Read().speed, 4);
  EXPECT_EQ(Stored(L"MouseSensitivity"), 7u);
}

TEST_F(MouseClass, StartAppliesTheStartUpDefaults) {
  // Written before the start, since MouseStart reads the stored driver type and applies it to the
  // shared memory.
  ASSERT_TRUE(driverType_.SetDword(2));
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE,
                             {QD_GET_MOUSE_REPORT_RATE, QD_SET_MOUSE_REPORT_RATE, QD_SET_MOUSE_REPORT_RATE_ACC,
                              QD_SET_MOUSE_WHEEL_FILTER, QD_SET_MOUSE_CHORDING_DELAY, QD_SET_CHORDING_PARMS,
                              QD_SET_MOUSE_SENSOR_RESOLUTION},
                             {{QD_CAP_RATE, 0x0302}, {QD_CAP_TGW, 0x100}, {QD_CAP_CHRD, 1}, {QD_CAP_RVC, 1},
                              {QD_CAP_RES, 8}});
  // The rate capability 0x0302 has the default 3 in its high byte and the lowest rate 2 in its low
  // byte. As 3 is not below 2, the default is sent without asking the device for its current rate,
  // although the get is served.
  MouseStart(mouse);
  std::vector<ULONG> sent;
  for (const ModuleCall& call : script_.calls) sent.push_back(call.function);
  EXPECT_EQ(sent, (std::vector<ULONG>{QD_SET_MOUSE_REPORT_RATE, QD_SET_MOUSE_REPORT_RATE_ACC,
                                      QD_SET_MOUSE_WHEEL_FILTER, QD_SET_MOUSE_CHORDING_DELAY, QD_SET_CHORDING_PARMS,
                                      QD_SET_MOUSE_SENSOR_RESOLUTION}));
  tMouseValueRecord rate;
  memcpy(&rate, script_.calls[0].data.data(), sizeof rate);
  EXPECT_EQ(rate.ulValue, 3u) << "the default rate";
  EXPECT_EQ(share_->ulDriverType, 2u) << "the stored driver type applied";
  // The chording delay was sent through the normal request path, so its post hook recorded the
  // value. Gets after the start can be answered from there.
  EXPECT_EQ(mouse->mse.ulChordingDelay, 50u);

  // A default below the lowest rate: the current rate is read and sent.
  script_.calls.clear();
  // The default is now 1 and the lowest rate 4, so the default cannot be used and a get comes
  // first. With the three other capabilities at 0, the wheel filter, both chording requests and
  // the sensor resolution disappear from the list, even though the resolution capability is still
  // 8.
  mouse->CapsList[QD_CAP_RATE] = 0x0104;
  mouse->CapsList[QD_CAP_TGW] = mouse->CapsList[QD_CAP_CHRD] = mouse->CapsList[QD_CAP_RVC] = 0;
  script_.answer = Bytes(tMouseValueRecord{8, 6});
  MouseStart(mouse);
  sent.clear();
  for (const ModuleCall& call : script_.calls) sent.push_back(call.function);
  EXPECT_EQ(sent, (std::vector<ULONG>{QD_GET_MOUSE_REPORT_RATE, QD_SET_MOUSE_REPORT_RATE,
                                      QD_SET_MOUSE_REPORT_RATE_ACC}));
  // On the PS/2 bus nothing is sent.
  script_.calls.clear();
  // The capabilities are unchanged since the last start, which did send requests. The bus type
  // alone stops them.
  mouse->BusType = QD_PS2;
  MouseStart(mouse);
  EXPECT_TRUE(script_.calls.empty());
}

// ---------------------------------------------------------------------------
// The keyboard class.

using KeyboardClass = InMainRole;

TEST_F(KeyboardClass, InitGivesAGenericKeyboardWithNoLinkKeyAndNoFLockRegistrationYet) {
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, {});
  EXPECT_STREQ(keyboard->sModelName, "Generic Keyboard");
  // The handle starts as -1, the mark for no registration. Zero, which the cleared record would
  // hold, is not used for that, so Init has to set it.
  EXPECT_EQ(keyboard->kdb.hFLockNotification, static_cast<QD_HANDLE>(-1));
  EXPECT_EQ(keyboard->kdb.dwDataValidFlags, 0u);
  EXPECT_EQ(keyboard->kdb.ulKeyLength, 0u);
  // The buffer is compared in full, all 65 bytes, so no remainder of an earlier key can hide
  // behind a length of 0.
  EXPECT_EQ(Bytes(keyboard->kdb.sEncryptionKey, 65), std::vector<BYTE>(65, 0));
}

TEST_F(KeyboardClass, CompareEventMatchesPagesCodesStatesAndStatusCodes) {
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, {});
  // A key parameter has the state in bits 24 and 25, the page in bits 16 to 23 and the code in the
  // low 16 bits. Code 0 stands for a whole page, and page 0 for all pages only if the code is 0
  // too. For 0x10C00E9 against 0x020C00E9 page and code agree but the states 1 and 2 do not, hence
  // the result 1.
  struct Case {
    QD_EVENT type;
    ULONG registered;
    ULONGLONG event;
    ULONG result;
  } cases[] = {
      {QD_EVENT_KEYBOARD_KEY, 0x3000000, 0x010C00E9, 2},  // page and code 0: every key
      {QD_EVENT_KEYBOARD_KEY, 0x10C0000, 0x010C00E9, 2},  // the whole page
      {QD_EVENT_KEYBOARD_KEY, 0x10C00E9, 0x020C00E9, 1},  // pressed only: the release is taken, not told
      {QD_EVENT_KEYBOARD_KEY, 0x10C00E9, 0x010C00EA, 0},  // another code
      {QD_EVENT_KEYBOARD_KEY, 0x10C00E9, 0x010700E9, 0},  // another page
      {QD_EVENT_KEYBOARD_KEY, 0x10000E9, 0x010C00E9, 0},  // page 0 with a code is no wildcard
      {QD_EVENT_KEYBOARD_KEY, 0x107FFFF, 0x01070004, 2},  // a letter's registration: every key of the page
      {QD_EVENT_KEYBOARD_KEY, 0x107FFFF, 0x0107002C, 2},
      {QD_EVENT_KEYBOARD_KEY, 0x107FFFF, 0x010C0004, 0},  // but of that page only
      {QD_EVENT_KEYBOARD_STATUS, 0x201, 0x10201, 2},
      {QD_EVENT_KEYBOARD_STATUS, 0x201, 0x110204, 0},
      {QD_EVENT_KEYBOARD_STATUS, 0, 0x110204, 2},
      {QD_EVENT_KEYBOARD_WHEEL, 0, 0x30000, 2},
      {0x2000003, 0, 0, 2},
      {QD_EVENT_MOUSE_BUTTON, 0, 0, 0},  // no keyboard event
  };
  for (const Case& c : cases) {
    tSWEvent sw = {};
    sw.EventType = c.type;
    sw.Param = c.registered;
    EXPECT_EQ(KeyboardCompareEvent(keyboard, &sw, c.event, nullptr), c.result)
        << std::hex << c.type << " " << c.registered << " " << c.event;
  }
}

TEST_F(KeyboardClass, RegistrationsAreCheckedByTheKeyboardBeforeTheyAreSent) {
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, {}, {{QD_CAP_FKEY, 0x1}});
  // The wheel event depends on the navigation capability. The first keyboard has none and is
  // refused the same registration that this one may make.
  tDevice* navigating = AddDevice(QD_DEVICETYPE_KEYBOARD, {}, {{QD_CAP_KNAV, 0x4}});
  // 0x40C00E9 has bit 26 set but neither bit 24 nor 25, so it names no key state and fails as a
  // parameter. Status 0x201 passes through the F-Lock capability of 0x1, while 0x204 needs a
  // capability that this keyboard lacks.
  const RegistrationCase cases[] = {
      {keyboard, QD_EVENT_READ_COMPLETE, 0, QD_SUCCESS, 3},
      {keyboard, QD_EVENT_HOT_STATUS, 0, QD_SUCCESS, 0},
      {keyboard, QD_EVENT_KEYBOARD_KEY, 0x3000000, QD_SUCCESS, 0x3000000},
      {keyboard, QD_EVENT_KEYBOARD_KEY, 0x20C00E9, QD_SUCCESS, 0x20C00E9},
      {keyboard, QD_EVENT_KEYBOARD_KEY, 0x40C00E9, QD_INVALID_PARAMETER, 0x40C00E9},  // no state of bits 24-25
      {keyboard, QD_EVENT_KEYBOARD_STATUS, 0x201, QD_SUCCESS, 0x201},
      {keyboard, QD_EVENT_KEYBOARD_STATUS, 0x204, QD_DEVICE_NOT_CAPABLE, 0x204},  // no secured link
      {keyboard, QD_EVENT_KEYBOARD_WHEEL, 0, QD_DEVICE_NOT_CAPABLE, 0},
      {navigating, QD_EVENT_KEYBOARD_WHEEL, 0, QD_SUCCESS, 0},
      {keyboard, QD_EVENT_MOUSE_BUTTON, 0x10001, QD_INVALID_EVENT, 0x10001},
  };
  CheckRegistrations(KeyboardIsEventValid, cases);
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.DUID = mouse->DUID;
  reg.EventType = QD_EVENT_KEYBOARD_KEY;
  // A valid parameter, so that the refusal can only come from the type of the device.
  reg.Param = 0x3000000;
  EXPECT_EQ(KeyboardIsEventValid(mouse, &reg), QD_INTERNAL_ERROR);
}

TEST_F(KeyboardClass, GlobalFunctionsAreAnsweredAsEveryRowDoesAndTheLinkKeyIsTheModules) {
  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD,
                                {QD_GET_CAPABILITY, QD_SET_POWER_STATUS, QD_GET_3GWHEEL_STATE, QD_GET_REGISTER,
                                 QD_GET_KBD_CRYPTO_KEY, QD_GET_KBD_FLOCK_STATE},
                                {{QD_CAP_SECL, 1}});
  // Answered in the caller.
  tCapabilityRequest capability = {sizeof capability, "SECURE", 0};
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_CAPABILITY, &capability), QD_SUCCESS);
  EXPECT_EQ(capability.ulValue, 1u);
  EXPECT_EQ(ModuleCalls(QD_GET_CAPABILITY), 0u);
  // The mouse's two capability gates are not the keyboard's: passed on.
  BYTE power[28] = {28};
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_SET_POWER_STATUS, power), QD_SUCCESS);
  BYTE wheel[20] = {20};
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_3GWHEEL_STATE, wheel), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_SET_POWER_STATUS), 1u);
  EXPECT_EQ(ModuleCalls(QD_GET_3GWHEEL_STATE), 1u);
  // A register request is staged and unstaged.
  script_.registerValue = {0x5A, 0x6B, 0x7C};
  BYTE data[3] = {};
  tRegisterRequest read = {sizeof read, 0, 0, 0x09, {}, 3, 0, reinterpret_cast<ULONG_PTR>(data), 0, 0};
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_REGISTER, &read), QD_SUCCESS);
  EXPECT_EQ(script_.calls.back().dataSize, 48u + 3u);
  EXPECT_EQ(Bytes(data), script_.registerValue);
  EXPECT_EQ(read.Data, reinterpret_cast<ULONG_PTR>(data));
  // The link key's fetch is the module's, whatever the record holds.
  memcpy(keyboard->kdb.sEncryptionKey, "stale", 6);
  keyboard->kdb.ulKeyLength = 6;
  std::vector<BYTE> answer(72, 0);
  answer[0] = 72;
  // The layout is the size at 0, the length at 4 and the key from 8. Five bytes, four letters and
  // the zero, end at 13, which is the part compared below.
  answer[4] = 5;
  memcpy(&answer[8], "abcd", 5);
  script_.answer = answer;
  BYTE crypto[72] = {72};
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_KBD_CRYPTO_KEY, crypto), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_CRYPTO_KEY), 1u);
  EXPECT_EQ(Bytes(crypto, 13), std::vector<BYTE>(answer.begin(), answer.begin() + 13));
  EXPECT_EQ(keyboard->kdb.ulKeyLength, 6u) << "the record is not the key's store";
  script_.status = QD_IOCONTROL_ERROR;
  script_.answer.clear();
  // The record still holds its six bytes, but a failed fetch is reported as failed and is not
  // replaced by them. The count of 2 shows that the module was asked again.
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_KBD_CRYPTO_KEY, crypto), QD_IOCONTROL_ERROR);
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_CRYPTO_KEY), 2u);
  script_.status = QD_SUCCESS;
  // Without an F-Lock key there is no F-Lock state to ask.
  ULONG flock[2] = {8, 0};
  // The module serves this function, but the F-Lock capability is 0 here, so the hook refuses
  // before any routing.
  EXPECT_EQ(QD_DeviceControl(keyboard->DUID, QD_GET_KBD_FLOCK_STATE, flock), QD_INVALID_FUNCTION);
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_FLOCK_STATE), 0u);
}

TEST_F(KeyboardClass, SecuredLinkAndFLockRequestsAreGatedByTheirCapabilitiesAndAnsweredFromTheRecords) {
  const std::vector<ULONG> functions = {QD_GET_KBD_CRYPTO_KEY, QD_GET_KBD_SECURED_STATE, QD_SET_KBD_FLOCK_STATE,
                                        QD_GET_KBD_FLOCK_STATE};
  tDevice* plain = AddDevice(QD_DEVICETYPE_KEYBOARD, functions, {{QD_CAP_FKEY, 0}});
  tDevice* secured = AddDevice(QD_DEVICETYPE_KEYBOARD, functions, {{QD_CAP_SECL, 1}, {QD_CAP_FKEY, 1}});
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {}, {{QD_CAP_FKEY, 0}});
  // The child has the F-Lock key itself, 1, but its receiver reports 0, and 1 AND 0 leaves
  // nothing. It therefore behaves like the plain keyboard in the loop below.
  tDevice* child = AddDevice(QD_DEVICETYPE_KEYBOARD, functions, {{QD_CAP_FKEY, 1}}, receiver->DUID);
  // Without the capability nothing reaches the module.
  for (tDevice* d : {plain, child}) {
    BYTE crypto[72] = {72};
    EXPECT_EQ(QD_DeviceControl(d->DUID, QD_GET_KBD_CRYPTO_KEY, crypto), QD_INVALID_FUNCTION);
    ULONG state[3] = {12, 0, 0};
    EXPECT_EQ(QD_DeviceControl(d->DUID, QD_GET_KBD_SECURED_STATE, state), QD_INVALID_FUNCTION);
    ULONG flock[2] = {8, 1};
    EXPECT_EQ(QD_DeviceControl(d->DUID, QD_SET_KBD_FLOCK_STATE, flock), QD_INVALID_FUNCTION)
        << "the F-Lock key of a child counts with its parent's";
    EXPECT_EQ(QD_DeviceControl(d->DUID, QD_GET_KBD_FLOCK_STATE, flock), QD_INVALID_FUNCTION);
  }
  EXPECT_TRUE(script_.calls.empty());

  // The secured state: passed on until the module has recorded it.
  ULONG state[3] = {12, 0, 0};
  EXPECT_EQ(QD_DeviceControl(secured->DUID, QD_GET_KBD_SECURED_STATE, state), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_SECURED_STATE), 1u);
  // The test plays the module's part here: it fills the two states and marks them as valid. From
  // then on the pre hook answers, with the request state in the second field and the secured state
  // in the third.
  secured->kdb.dwDataValidFlags = 0x1;
  secured->kdb.bSecureRequest = TRUE;
  secured->kdb.bSecured = FALSE;
  EXPECT_EQ(QD_DeviceControl(secured->DUID, QD_GET_KBD_SECURED_STATE, state), QD_SUCCESS);
  EXPECT_EQ((std::vector<ULONG>(state, state + 3)), (std::vector<ULONG>{12, 1, 0}));
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_SECURED_STATE), 1u);

  // F-Lock: the state is the shared memory's; in the main process a set
  // is passed on to the module as well.
  share_->lFLockState = 0;
  // A set made by software has no source keyboard, so the id stored here must be replaced by the
  // invalid one. Starting from a real id makes that visible.
  share_->FLockSource = secured->DUID;
  // Any value other than 0 means on. The shared state becomes 1, while the module receives the
  // block as the caller holds it.
  ULONG flock[2] = {8, 5};
  EXPECT_EQ(QD_DeviceControl(secured->DUID, QD_SET_KBD_FLOCK_STATE, flock), QD_SUCCESS);
  EXPECT_EQ(share_->lFLockState, 1);
  EXPECT_EQ(share_->FLockSource, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(ModuleCalls(QD_SET_KBD_FLOCK_STATE), 1u);
  EXPECT_EQ(script_.calls.back().data, Bytes(flock));
  // The 7 must be overwritten with the shared state of 1. The module has no part in the answer,
  // although the set above was passed on to it.
  ULONG got[2] = {8, 7};
  EXPECT_EQ(QD_DeviceControl(secured->DUID, QD_GET_KBD_FLOCK_STATE, got), QD_SUCCESS);
  EXPECT_EQ(got[1], 1u);
  EXPECT_EQ(ModuleCalls(QD_GET_KBD_FLOCK_STATE), 0u);
}

TEST_F(KeyboardClass, TheForcedFLockOfAReceiverFollowsItsKeyboardsAndTheWalkSkipsTheSource) {
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {QD_SET_RCV_FLOCK_STATE}, {{QD_CAP_FKEY, 1}});
  tDevice* keyless = AddDevice(QD_DEVICETYPE_KEYBOARD, {QD_SET_KBD_FLOCK_STATE}, {{QD_CAP_FKEY, 0}}, receiver->DUID);
  tDevice* a = AddDevice(QD_DEVICETYPE_KEYBOARD, {QD_SET_KBD_FLOCK_STATE}, {{QD_CAP_FKEY, 1}});
  tDevice* b = AddDevice(QD_DEVICETYPE_KEYBOARD, {QD_SET_KBD_FLOCK_STATE}, {{QD_CAP_FKEY, 1}});
  tDevice* slave = AddDevice(QD_DEVICETYPE_KEYBOARD, {QD_SET_KBD_FLOCK_STATE}, {{QD_CAP_FKEY, 1}});
  // AddDevice leaves the field at zero from its memset, so each device first gets the value for no
  // master. Only then does the last keyboard become the slave of B.
  for (tDevice* d : devices_) d->MasterDevice = QD_INVALID_DUID_VALUE;
  slave->MasterDevice = b->DUID;
  EXPECT_EQ(receiver->rcv.bForceFLockON, FALSE);
  // The callback is run over all devices, as a walk of the device list would do. The receiver can
  // serve F-Lock itself, but a started child without the key makes it force the lock on.
  for (tDevice* d : devices_) SetupFLockModeCallback(d, 0, nullptr);
  EXPECT_EQ(receiver->rcv.bForceFLockON, TRUE);

  // The source is the keyboard on which the change happened. It already has the new state, so the
  // walk leaves it out.
  QD_DUID source = a->DUID;
  for (tDevice* d : devices_) KeyboardSetFLockCallback(d, 0, &source);
  ASSERT_EQ(script_.calls.size(), 2u) << "the receiver and B; not A, the keyless keyboard nor a slave";
  EXPECT_EQ(script_.calls[0].function, QD_SET_RCV_FLOCK_STATE);
  // Index 1 is the field behind the size. The receiver gets 1 although the shared state is 0, as
  // the next keyboard's value of 0 shows.
  EXPECT_EQ(UlongAt(script_.calls[0].data, 1), 1u) << "forced on whatever the state";
  EXPECT_EQ(script_.calls[1].function, QD_SET_KBD_FLOCK_STATE);
  EXPECT_EQ(UlongAt(script_.calls[1].data, 1), 0u);

  // A new configuration without the keyless keyboard: nothing forced.
  for (tDevice* d : devices_) KeyboardClearForcedFLockCallback(d, 0, nullptr);
  keyless->bStarted = 0;
  for (tDevice* d : devices_) SetupFLockModeCallback(d, 0, nullptr);
  EXPECT_EQ(receiver->rcv.bForceFLockON, FALSE);
}

// ---------------------------------------------------------------------------
// The display class.

class DisplayClass : public InMainRole {
 protected:
  // A display of 4 lines of 20 columns with local messages 1 and 3.
  tDevice* AddDisplay(std::vector<std::pair<ULONG, DWORD>> caps = {{QD_CAP_CLR, 1}}) {
    tDevice* d = AddDevice(QD_DEVICETYPE_DISPLAY,
                           {QD_SET_DISPLAY_LINES, QD_SET_LOCAL_MESSAGES, QD_GET_LOCAL_MESSAGES,
                            QD_SET_DISPLAY_CALC_FORMAT, QD_SET_DISPLAY_TEMP_FORMAT, QD_GET_BATTERY_STATUS,
                            QD_GET_POWER_STATUS, QD_GET_CHANNEL_STATUS, QD_GET_REGISTER},
                           caps);
    d->dsp.ulVisibleTextColumns = 20;
    d->dsp.ulVisibleTextLines = 4;
    d->dsp.ulBufferPerLine = 40;
    // Bit n - 1 stands for message n, so 0x5 has bits 0 and 2 set: messages 1 and 3 exist, and
    // message 2 does not.
    d->dsp.dwMessages = 0x5;
    return d;
  }
  static tDisplayLinesRecord Lines(LONG line, ULONG mode, const void* text, ULONG length) {
    // Link gets the arbitrary 0x77 so that a test can see that the hook clears it. A caller's
    // leftover in this field must never be taken for the address of a record.
    return {sizeof(tDisplayLinesRecord), line, mode, length, reinterpret_cast<ULONG_PTR>(text), 0x77};
  }
};

TEST_F(DisplayClass, InitNamesAGenericDisplayAndTheRowIsInstalled) {
  tDevice* display = AddDisplay();
  EXPECT_STREQ(display->sModelName, "Generic Display");
  const tDeviceTypeHandlers& row = gbl_->DeviceTypeHandlers[QD_DEVICETYPE_DISPLAY];
  // Null entries are allowed in the table. Whoever runs the table's hooks has to look before
  // calling, as AddDevice does for Init.
  EXPECT_EQ(row.Start, nullptr);
  EXPECT_EQ(row.Stop, nullptr);
  EXPECT_EQ(row.PreDeviceControl, DisplayPreDeviceControl);
}

TEST_F(DisplayClass, TextLinesTravelAsOneFlatBlockAndTheCallersRecordComesBackAsItWas) {
  tDevice* display = AddDisplay();
  const char text[] = "Hello, display";
  // One is subtracted from the size so that the terminating zero does not count. The length of 14
  // is explicit, and the staged text has no zero behind it.
  tDisplayLinesRecord record = Lines(2, 3, text, sizeof text - 1);
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_SET_DISPLAY_LINES, &record), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  const ModuleCall& call = script_.calls[0];
  // 32 bytes for the record plus 14 for the text gives 46. The exact size matters: a larger block
  // would carry bytes that the caller never meant to send.
  ASSERT_EQ(call.dataSize, 32u + 14u) << "the record and the text, nothing more";
  tDisplayLinesRecord staged;
  memcpy(&staged, call.data.data(), sizeof staged);
  EXPECT_EQ(staged.ulSize, 32u);
  EXPECT_EQ(staged.lLine, 2);
  EXPECT_EQ(staged.ulMode, 3u);
  EXPECT_EQ(staged.ulTextLength, 14u);
  EXPECT_EQ(staged.Text, 32u) << "the text's offset, no pointer into the caller";
  EXPECT_EQ(staged.Link, reinterpret_cast<ULONG_PTR>(&record));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.data.data() + 32), 14), "Hello, display");
  EXPECT_EQ(record.Text, reinterpret_cast<ULONG_PTR>(text)) << "the caller's record points at its text again";
  EXPECT_EQ(record.Link, 0u);
  EXPECT_EQ(record.ulTextLength, 14u);

  // An answer that writes over the whole block still leads the record home.
  script_.calls.clear();
  // 46 zeros cover the record and the text, so the returned block has neither the link nor the
  // offset any more. The caller's text pointer must come back from elsewhere.
  script_.answer = std::vector<BYTE>(46, 0);
  record = Lines(0, 2, text, 14);
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_SET_DISPLAY_LINES, &record), QD_SUCCESS);
  EXPECT_EQ(record.Text, reinterpret_cast<ULONG_PTR>(text));
}

TEST_F(DisplayClass, LineRequestsAreCheckedAndRequestsWithoutTextTravelAlone) {
  tDevice* display = AddDisplay();
  tDevice* blind = AddDisplay();
  // The line buffer size is what tells that a display can show text. At 0 the same request that
  // works on the other display is refused as not possible.
  blind->dsp.ulBufferPerLine = 0;
  const char text[] = "abc";
  // Lines run from 0 to 3 here, and -1 means all of them but is allowed only for mode 1, the
  // clear. Modes 3 and 4 without text turn into that clear. A length of 3 with a null pointer is
  // an error and not an empty text, so the length is what decides.
  struct Case {
    const char* what;
    tDevice* device;
    tDisplayLinesRecord record;
    QD_STATUS status;
    ULONG modeSent;  // 0: nothing reaches the module
  } cases[] = {
      {"mode 3 with an empty text becomes a clear", display, Lines(1, 3, text, 0), QD_SUCCESS, 1},
      {"mode 4 without text becomes a clear", display, Lines(1, 4, nullptr, 0), QD_SUCCESS, 1},
      {"a length without a text pointer", display, Lines(1, 4, nullptr, 3), QD_INVALID_POINTER, 0},
      {"a clear of every line", display, Lines(-1, 1, text, 3), QD_SUCCESS, 1},
      {"a clear of the last line", display, Lines(3, 1, nullptr, 0), QD_SUCCESS, 1},
      {"text for every line", display, Lines(-1, 2, text, 3), QD_INVALID_PARAMETER, 0},
      {"a line past the last", display, Lines(4, 2, text, 3), QD_INVALID_PARAMETER, 0},
      {"a clear past the last line", display, Lines(4, 1, nullptr, 0), QD_INVALID_PARAMETER, 0},
      {"mode 0", display, Lines(0, 0, text, 3), QD_INVALID_PARAMETER, 0},
      {"mode 5", display, Lines(0, 5, text, 3), QD_INVALID_PARAMETER, 0},
      {"a display without line buffers", blind, Lines(0, 2, text, 3), QD_DEVICE_NOT_CAPABLE, 0},
      {"an unreadable text", display, Lines(0, 2, reinterpret_cast<const void*>(0x10), 3), QD_INVALID_POINTER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script_.calls.clear();
    // A copy is sent because the hook rewrites the record, changing mode 3 to 1 for example. The
    // table keeps its original values.
    tDisplayLinesRecord record = c.record;
    EXPECT_EQ(QD_DeviceControl(c.device->DUID, QD_SET_DISPLAY_LINES, &record), c.status);
    // Checked for refused requests as well: the 0x77 from Lines must be gone whatever the outcome.
    EXPECT_EQ(record.Link, 0u);
    if (c.modeSent == 0) {
      EXPECT_TRUE(script_.calls.empty());
      continue;
    }
    ASSERT_EQ(script_.calls.size(), 1u);
    // A clear takes no text with it even when the caller passed one, as in the row that clears
    // every line with three characters given. The block is the bare record, with length and offset
    // both 0.
    ASSERT_EQ(script_.calls[0].dataSize, 32u) << "no text travels";
    tDisplayLinesRecord sent;
    memcpy(&sent, script_.calls[0].data.data(), sizeof sent);
    EXPECT_EQ(sent.ulMode, c.modeSent);
    EXPECT_EQ(sent.ulTextLength, 0u);
    EXPECT_EQ(sent.Text, 0u);
    EXPECT_EQ(record.ulMode, c.modeSent) << "the caller's own record was sent";
  }
  // A record the hook cannot write into is refused before anything is sent.
  auto* page = static_cast<tDisplayLinesRecord*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  *page = Lines(0, 2, text, 3);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
  script_.calls.clear();
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_SET_DISPLAY_LINES, page), QD_INVALID_POINTER);
  EXPECT_TRUE(script_.calls.empty());
  VirtualFree(page, 0, MEM_RELEASE);
}

TEST_F(DisplayClass, LocalMessagesAreCheckedAndAGetComesBackAsATerminatedText) {
  tDevice* display = AddDisplay();
  wchar_t text[6] = L"Hi!!!";
  // Lengths are in bytes and a wchar_t has two on Windows. The 10 covers the five characters and
  // leaves out the terminating zero, so the block is 32 + 10 = 42 bytes long.
  tLocalMessagesRecord set = {32, 3, 10, 0, reinterpret_cast<ULONG_PTR>(text), 0};
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_SET_LOCAL_MESSAGES, &set), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].dataSize, 42u);
  EXPECT_EQ(Bytes(script_.calls[0].data.data() + 32, 10), Bytes(text, 10));
  EXPECT_EQ(set.Text, reinterpret_cast<ULONG_PTR>(text));

  // Numbers outside 1 to 32 are bad parameters, while a number in range whose bit is clear in the
  // display's message mask is one the device cannot do. With the mask 0x5 this holds for 2 and for
  // 32.
  struct Case {
    ULONG function;
    ULONG message;
    QD_STATUS status;
  } refused[] = {
      {QD_GET_LOCAL_MESSAGES, 33, QD_INVALID_PARAMETER}, {QD_GET_LOCAL_MESSAGES, 0, QD_INVALID_PARAMETER},
      {QD_GET_LOCAL_MESSAGES, 2, QD_DEVICE_NOT_CAPABLE}, {QD_SET_LOCAL_MESSAGES, 32, QD_DEVICE_NOT_CAPABLE},
  };
  for (const Case& c : refused) {
    script_.calls.clear();
    tLocalMessagesRecord record = {32, c.message, 10, 0, reinterpret_cast<ULONG_PTR>(text), 0};
    EXPECT_EQ(QD_DeviceControl(display->DUID, c.function, &record), c.status) << c.message;
    EXPECT_TRUE(script_.calls.empty());
  }

  // The module fills the block's text; the caller's buffer of 4 characters
  // gets at most 3 and the terminating zero.
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  std::vector<BYTE> answer(32 + 8, 0);
  const wchar_t filled[] = L"LONGER";
  // Eight bytes are four characters, L"LONG", with no zero behind them. This is the worst case for
  // the post hook, which has to give up the last character to terminate the caller's text.
  memcpy(answer.data() + 32, filled, 8);
  script_.answer = answer;
  script_.calls.clear();
  tLocalMessagesRecord get = {32, 1, 8, 0, reinterpret_cast<ULONG_PTR>(buffer), 0};
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_GET_LOCAL_MESSAGES, &get), QD_SUCCESS);
  ASSERT_EQ(script_.calls.size(), 1u);
  EXPECT_EQ(script_.calls[0].dataSize, 40u);
  EXPECT_EQ(std::wstring(buffer), L"LON");
  EXPECT_EQ(get.Text, reinterpret_cast<ULONG_PTR>(buffer));
  // A failed get leaves the buffer as it was.
  wchar_t kept[4] = {L'k', L'e', L'p', L't'};
  // The scripted answer is still in place and the fake copies it into the block despite the error.
  // The buffer keeps its old content only because the post hook looks at the status first.
  script_.status = QD_DEVICE_NOT_CONNECTED;
  get.Text = reinterpret_cast<ULONG_PTR>(kept);
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_GET_LOCAL_MESSAGES, &get), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(std::wstring(kept, 4), L"kept");
  // A get into a buffer the caller cannot receive into never leaves.
  script_.calls.clear();
  // The same read-only bytes would do as the source of a set. For a get they are the destination,
  // so the pre hook has to test for writing.
  get.Text = reinterpret_cast<ULONG_PTR>(kReadOnly);
  EXPECT_EQ(QD_DeviceControl(display->DUID, QD_GET_LOCAL_MESSAGES, &get), QD_INVALID_POINTER);
  EXPECT_TRUE(script_.calls.empty());
}

TEST_F(DisplayClass, FormatsAndGlobalGatesFollowTheCapabilities) {
  // The temperature mask 0x5 has bits 0 and 2 set, which allows formats 1 and 3. Format 2 is known
  // but not offered, whereas 0 and 4 lie outside the known range and fail as parameters.
  tDevice* display = AddDisplay({{QD_CAP_CALC, 0x2}, {QD_CAP_TEMP, 0x5}});
  tDevice* plain = AddDisplay();
  const auto Calc = [](char a, char b) {
    tDisplayCalcFormatRecord r = {12, {a, b}, {}};
    return r;
  };
  // The two characters must differ from each other and neither may be a digit, since a number
  // could not be read with them. The plain display shows that the capability is needed even for a
  // valid pair.
  struct CalcCase {
    tDevice* device;
    char a, b;
    QD_STATUS status;
  } calcs[] = {
      {display, ',', '.', QD_SUCCESS},           {display, '.', '.', QD_INVALID_PARAMETER},
      {display, '1', '.', QD_INVALID_PARAMETER}, {display, ',', '9', QD_INVALID_PARAMETER},
      {plain, ',', '.', QD_DEVICE_NOT_CAPABLE},
  };
  for (const CalcCase& c : calcs) {
    script_.calls.clear();
    tDisplayCalcFormatRecord r = Calc(c.a, c.b);
    EXPECT_EQ(QD_DeviceControl(c.device->DUID, QD_SET_DISPLAY_CALC_FORMAT, &r), c.status) << c.a << c.b;
    EXPECT_EQ(script_.calls.size(), c.status == QD_SUCCESS ? 1u : 0u);
  }
  struct TempCase {
    tDevice* device;
    ULONG format;
    QD_STATUS status;
  } temps[] = {
      {display, 1, QD_SUCCESS}, {display, 2, QD_DEVICE_NOT_CAPABLE}, {display, 3, QD_SUCCESS},
      {display, 4, QD_INVALID_PARAMETER}, {display, 0, QD_INVALID_PARAMETER}, {plain, 1, QD_DEVICE_NOT_CAPABLE},
  };
  for (const TempCase& c : temps) {
    tDisplayTempFormatRecord r = {20, c.format, {}};
    EXPECT_EQ(QD_DeviceControl(c.device->DUID, QD_SET_DISPLAY_TEMP_FORMAT, &r), c.status) << c.format;
  }
  // Battery, power and channel need their capability, then go to the module.
  tDevice* battery = AddDisplay({{QD_CAP_BAT, 0x1}, {QD_CAP_CH, 0x1}});
  script_.calls.clear();
  BYTE status[12] = {12};
  EXPECT_EQ(QD_DeviceControl(plain->DUID, QD_GET_BATTERY_STATUS, status), QD_INVALID_FUNCTION);
  BYTE channel[8] = {8};
  EXPECT_EQ(QD_DeviceControl(plain->DUID, QD_GET_CHANNEL_STATUS, channel), QD_INVALID_FUNCTION);
  EXPECT_TRUE(script_.calls.empty());
  EXPECT_EQ(QD_DeviceControl(battery->DUID, QD_GET_BATTERY_STATUS, status), QD_SUCCESS);
  EXPECT_EQ(QD_DeviceControl(battery->DUID, QD_GET_CHANNEL_STATUS, channel), QD_SUCCESS);
  EXPECT_EQ(ModuleCalls(QD_GET_BATTERY_STATUS), 1u);
  EXPECT_EQ(ModuleCalls(QD_GET_CHANNEL_STATUS), 1u) << "even with a channel known: a display asks its module";
}

TEST_F(DisplayClass, RegistrationsAndEventsAreMatchedByTheDisplay) {
  tDevice* display = AddDisplay({{QD_CAP_CLR, 1}, {QD_CAP_BKLT, 1}});
  tDevice* bare = AddDisplay({{QD_CAP_BAT, 1}});
  // The status codes need different capabilities: 3 passes with the battery alone and 7 needs the
  // backlight. Code 1 is no status of a display, which gives an error of its own. Code 0, for
  // every status, is accepted on the bare display as well.
  const RegistrationCase cases[] = {
      {display, QD_EVENT_READ_COMPLETE, 0, QD_SUCCESS, 3},
      {display, QD_EVENT_HOT_STATUS, 0, QD_SUCCESS, 0},
      {display, QD_EVENT_DISPLAY_CLEAR, 0, QD_SUCCESS, 0},
      {bare, QD_EVENT_DISPLAY_CLEAR, 0, QD_DEVICE_NOT_CAPABLE, 0},
      {bare, QD_EVENT_CALCULATOR_RESULT, 0, QD_DEVICE_NOT_CAPABLE, 0},
      {bare, QD_EVENT_MENU_ITEM, 0, QD_DEVICE_NOT_CAPABLE, 0},
      {bare, QD_EVENT_DISPLAY_STATUS, 0, QD_SUCCESS, 0},
      {bare, QD_EVENT_DISPLAY_STATUS, 3, QD_SUCCESS, 3},
      {display, QD_EVENT_DISPLAY_STATUS, 7, QD_SUCCESS, 7},
      {bare, QD_EVENT_DISPLAY_STATUS, 7, QD_DEVICE_NOT_CAPABLE, 7},
      {bare, QD_EVENT_DISPLAY_STATUS, 1, QD_DEVICE_INVALID_STATUS, 1},
      {display, QD_EVENT_KEYBOARD_KEY, 0x1000000, QD_INVALID_EVENT, 0x1000000},
  };
  CheckRegistrations(DisplayIsEventValid, cases);
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  QD_EVENT_REGISTRATION reg = {};
  reg.EventType = QD_EVENT_DISPLAY_CLEAR;
  EXPECT_EQ(DisplayIsEventValid(mouse, &reg), QD_INVALID_EVENT);

  // Only the status event compares anything, the low 16 bits of the event with the registered
  // code, so 0x10003 matches 3. The three other display events match as soon as the type does,
  // whatever value they carry.
  struct Compare {
    QD_EVENT type;
    ULONG registered;
    ULONGLONG event;
    ULONG result;
  } compares[] = {
      {QD_EVENT_DISPLAY_STATUS, 3, 0x10003, 2}, {QD_EVENT_DISPLAY_STATUS, 3, 0x10007, 0},
      {QD_EVENT_DISPLAY_STATUS, 0, 0x10007, 2}, {QD_EVENT_DISPLAY_CLEAR, 0, 5, 2},
      {QD_EVENT_CALCULATOR_RESULT, 0, 5, 2},    {QD_EVENT_MENU_ITEM, 0, 5, 2},
      {QD_EVENT_KEYBOARD_KEY, 0, 0, 0},
  };
  for (const Compare& c : compares) {
    tSWEvent sw = {};
    sw.EventType = c.type;
    sw.Param = c.registered;
    EXPECT_EQ(DisplayCompareEvent(display, &sw, c.event, nullptr), c.result) << std::hex << c.type;
  }
}

// ---------------------------------------------------------------------------
// The receiver class.

using ReceiverClass = InMainRole;

TEST_F(ReceiverClass, InitStartAndRestoreTellTheReceiverWhetherTheSoftwareIsPresent) {
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {QD_SET_RCV_SOFTWARE_PRESENT});
  EXPECT_STREQ(receiver->sModelName, "Generic Receiver");
  EXPECT_FALSE(receiver->rcv.bWaitLockOpen);
  EXPECT_FALSE(receiver->rcv.bForceFLockON);
  EXPECT_EQ(gbl_->DeviceTypeHandlers[QD_DEVICETYPE_RECEIVER].Stop, nullptr) << "no Stop";

  // Collects the second field of each recorded request and then empties the list, so every call of
  // it covers just what happened since the last one. It also checks that nothing but the
  // software-present request was sent.
  auto present = [&] {
    std::vector<ULONG> values;
    for (const ModuleCall& c : script_.calls) {
      EXPECT_EQ(c.function, QD_SET_RCV_SOFTWARE_PRESENT);
      EXPECT_EQ(c.data.size(), 8u);
      ULONG record[2] = {};
      // The size expectation above does not stop the test. Limiting the copy keeps a short block
      // from being read past its end when that expectation fails.
      memcpy(record, c.data.data(), std::min<size_t>(sizeof record, c.data.size()));
      EXPECT_EQ(record[0], 8u);
      values.push_back(record[1]);
    }
    script_.calls.clear();
    return values;
  };
  ReceiverStart(receiver);
  EXPECT_EQ(present(), (std::vector<ULONG>{1}));
  // Console connected, disconnected, resumed, stopping.
  for (auto [reason, value] : {std::pair{0u, 1u}, {1u, 0u}, {3u, 1u}, {4u, 0u}}) {
    ReceiverRestoreAllSettings(receiver, reason);
    EXPECT_EQ(present(), (std::vector<ULONG>{value})) << "reason " << reason;
  }
  // Its status is not checked.
  script_.status = QD_DEVICE_NOT_CONNECTED;
  // The module returns an error, and the request is still sent once with the same value. A
  // receiver that cannot answer at this moment does not hold up the start.
  ReceiverStart(receiver);
  EXPECT_EQ(present(), (std::vector<ULONG>{1}));
}

TEST_F(ReceiverClass, BatteryPowerAndChannelNeverReachAModuleOtherGlobalFunctionsAsEveryRow) {
  const std::vector<ULONG> served = {QD_GET_BATTERY_STATUS, QD_GET_POWER_STATUS, QD_GET_CHANNEL_STATUS,
                                     QD_GET_CAPABILITY,     QD_GET_REGISTER,     QD_GET_RCV_MODE};
  tDevice* bare = AddDevice(QD_DEVICETYPE_RECEIVER, served, {{QD_CAP_WEAVE, 4}});
  // With the capabilities present the three functions end in another error than without them. Both
  // devices list the functions as served, so the receiver's pre hook is what keeps them from the
  // module.
  tDevice* powered = AddDevice(QD_DEVICETYPE_RECEIVER, served, {{QD_CAP_BAT, 1}, {QD_CAP_CH, 2}});
  const struct {
    tDevice* device;
    ULONG function;
    ULONG size;
    QD_STATUS status;
  } rows[] = {
      {bare, QD_GET_BATTERY_STATUS, 12, QD_INVALID_FUNCTION},
      {bare, QD_GET_POWER_STATUS, 28, QD_INVALID_FUNCTION},
      {bare, QD_GET_CHANNEL_STATUS, 8, QD_INVALID_FUNCTION},
      {powered, QD_GET_BATTERY_STATUS, 12, QD_IOCONTROL_ERROR},
      {powered, QD_GET_POWER_STATUS, 28, QD_IOCONTROL_ERROR},
      {powered, QD_GET_CHANNEL_STATUS, 8, QD_IOCONTROL_ERROR},
  };
  for (const auto& r : rows) {
    std::vector<BYTE> block(r.size, 0);
    // The size field in front must fit the function, or the request might end for its size and
    // never reach the hook. All the sizes here are below 256, so one byte is enough.
    block[0] = static_cast<BYTE>(r.size);
    EXPECT_EQ(QD_DeviceControl(r.device->DUID, r.function, block.data()), r.status) << std::hex << r.function;
  }
  EXPECT_TRUE(script_.calls.empty()) << "none reached the module";

  // Answered in the caller, staged, or passed on.
  tCapabilityRequest capability = {sizeof capability, "WEAVE", 0};
  EXPECT_EQ(QD_DeviceControl(bare->DUID, QD_GET_CAPABILITY, &capability), QD_SUCCESS);
  EXPECT_EQ(capability.ulValue, 4u);
  EXPECT_EQ(ModuleCalls(QD_GET_CAPABILITY), 0u);
  script_.registerValue = {0x03, 0x00, 0x00};
  BYTE data[3] = {};
  tRegisterRequest read = {sizeof read, 0, 0, 0x80, {}, 3, 0, reinterpret_cast<ULONG_PTR>(data), 0, 0};
  EXPECT_EQ(QD_DeviceControl(bare->DUID, QD_GET_REGISTER, &read), QD_SUCCESS);
  EXPECT_EQ(Bytes(data), script_.registerValue) << "a register request on a receiver is served";
  EXPECT_EQ(read.Data, reinterpret_cast<ULONG_PTR>(data));
  script_.answer = {8, 0, 0, 0, 2, 0, 0, 0};
  ULONG mode[2] = {8, 0};
  EXPECT_EQ(QD_DeviceControl(bare->DUID, QD_GET_RCV_MODE, mode), QD_SUCCESS);
  EXPECT_EQ(mode[1], 2u);
  EXPECT_EQ(ModuleCalls(QD_GET_RCV_MODE), 1u);

  // The post hook leaves a refused size alone.
  QD_STATUS invalid = QD_INVALID_SIZE;
  void* pBlock = &read;
  ReceiverPostDeviceControl(bare, QD_GET_REGISTER, &pBlock, &invalid);
  EXPECT_EQ(pBlock, &read);
}

TEST_F(ReceiverClass, OnlyTheLockStatusCodesCanBeRegisteredAndCompareMatchesEqualCodesOrZero) {
  tDevice* receiver = AddDevice(QD_DEVICETYPE_RECEIVER, {});
  // Only the low 16 bits are judged: 0x10303 passes as 0x303 and keeps its upper bits. Codes 0x301
  // to 0x303 and 0 are accepted and 0x304 is the first refused. The hot status event, which the
  // mouse, keyboard and display checks accept, is no event of a receiver.
  struct Case {
    QD_EVENT type;
    ULONG param;
    QD_STATUS status;
    ULONG paramAfter;
  } cases[] = {
      {QD_EVENT_READ_COMPLETE, 0, QD_SUCCESS, 3},
      {QD_EVENT_READ_COMPLETE, 1, QD_SUCCESS, 1},
      {QD_EVENT_RECEIVER_STATUS, 0, QD_SUCCESS, 0},
      {QD_EVENT_RECEIVER_STATUS, 0x301, QD_SUCCESS, 0x301},
      {QD_EVENT_RECEIVER_STATUS, 0x302, QD_SUCCESS, 0x302},
      {QD_EVENT_RECEIVER_STATUS, 0x10303, QD_SUCCESS, 0x10303},
      {QD_EVENT_RECEIVER_STATUS, 0x304, QD_INVALID_PARAMETER, 0x304},
      {QD_EVENT_RECEIVER_STATUS, 0x201, QD_INVALID_PARAMETER, 0x201},
      {QD_EVENT_HOT_STATUS, 0, QD_INVALID_EVENT, 0},
      {QD_EVENT_MOUSE_STATUS, 0, QD_INVALID_EVENT, 0},
  };
  for (const Case& c : cases) CheckRegistration(ReceiverIsEventValid, receiver, c.type, c.param, c.status, c.paramAfter);
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, {});
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.EventType = QD_EVENT_RECEIVER_STATUS;
  EXPECT_EQ(ReceiverIsEventValid(mouse, &reg), QD_INVALID_EVENT);

  // A zero on either side matches: registered 0 takes every code, and an event without a code goes
  // to every status registration, as the row with 0x302 and 0 shows. Otherwise the low 16 bits
  // have to be equal, so 0x10301 meets 0x301 and 0x50304 does not.
  const struct {
    QD_EVENT type;
    ULONG registered;
    ULONGLONG event;
    ULONG result;
  } compares[] = {
      {QD_EVENT_RECEIVER_STATUS, 0x301, 0x10301, 2},  {QD_EVENT_RECEIVER_STATUS, 0, 0x50304, 2},
      {QD_EVENT_RECEIVER_STATUS, 0x301, 0x50304, 0},  {QD_EVENT_RECEIVER_STATUS, 0x302, 0, 2},
      {QD_EVENT_READ_COMPLETE, 0, 0, 0},
  };
  for (const auto& c : compares) {
    tSWEvent sw = {};
    sw.EventType = c.type;
    sw.Param = c.registered;
    EXPECT_EQ(ReceiverCompareEvent(receiver, &sw, c.event, nullptr), c.result)
        << std::hex << c.type << " " << c.registered << " " << c.event;
  }
}

}  // namespace
