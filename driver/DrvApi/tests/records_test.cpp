// Device records of the main process, run in this process as the main role:
// creation and joining, the minterm that makes a record visible, the merged
// function and event lists, module removal and destruction, parent and
// master relations, the list walks, and the device models behind them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DeviceLookup.h"
#include "DrvGlobals.h"
#include "MainData.h"
#include "MainRole.h"
#include "ModelCompare.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "TraceLog.h"

using zephtest::LogWatch;
using zephtest::Occurrences;
using zephtest::TempDir;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("RECORDST"));

// Locks here are taken and given back under this one label, so an acquire and its release name the
// same holder.
constexpr ULONG kLock = LOCK_Unknown7;  // any label

// Short names for module indexes. A module index selects a slot in RemoveLock and pUMDinfo, and 1u
// << index is its bit in UMDcreated, UMDstarted and UMDrelationship.
constexpr ULONG XPP = UMD_XRPP;
constexpr ULONG USB = UMD_USBFILT;
constexpr ULONG HIDM = UMD_HIDFILT_MOUSE;
constexpr ULONG HIDC = UMD_HIDFILT_CC;

// A device type is also the top byte of a model id, which is why a fresh mouse record starts with
// model 0x01000000 and CreateWithModel can derive the type from the id.
constexpr ULONG kMouse = QD_DEVICETYPE_MOUSE;
constexpr ULONG kKeyboard = QD_DEVICETYPE_KEYBOARD;
constexpr ULONG kReceiver = QD_DEVICETYPE_RECEIVER;

// Models the tests install, one file in a fresh folder.
const char kModelFile[] =
    ";ZEPH\r\n"
    "[0x01000010]\r\nNAME=two module mouse\r\nMINTERM=XPP*HIDM\r\n"
    "[0x01000011]\r\nNAME=either module mouse\r\nMINTERM=XPP HIDM\r\n"
    "[0x01000012]\r\nNAME=any module mouse\r\n"
    "[0x01000013]\r\nNAME=trailing star mouse\r\nMINTERM=XPP*\r\n"
    "[0x01000014]\r\nNAME=broken minterm mouse\r\nMINTERM=XPP+HIDM\r\n"
    "[0x01000015]\r\nNAME=hidden mouse\r\nMINTERM=XPP\r\nCAP=\\HIDE\r\n"
    "[0x01000016]\r\nNAME=flavoured mouse\r\nMINTERM=ZWR\r\n"
    "[0x01000017]\r\nNAME=single module mouse\r\nMINTERM=XPP\r\n"
    "[0x01000018]\r\nNAME=battery mouse\r\nMINTERM=XPP\r\nCAP=\\BAT#0x01000000\\RES#0x10\r\n"
    "[0x01000020]\r\nNAME=remapped mouse\r\nMINTERM=XPP\r\n"
    "[0x01000021]\r\nNAME=first target\r\nMINTERM=XPP\r\n"
    "[0x01000022]\r\nNAME=second target\r\nMINTERM=XPP*HIDM\r\n"
    "[0x01000023]\r\nNAME=bad remap mouse\r\nMINTERM=XPP\r\n"
    "[0x03000010]\r\nNAME=plain receiver\r\nMINTERM=XPP\r\n"
    "[0x03000011]\r\nNAME=remapping receiver\r\nMINTERM=XPP\r\n"
    "REMAP=0x01000020=0x01000021, 0x01000020=0x01000022, 0x01000023=0x01000099\r\n"
    "[0x03000012]\r\nNAME=broken remap receiver\r\nMINTERM=XPP\r\nREMAP=0x01000020=0xZZ\r\n"
    "[0x02000010]\r\nNAME=keyboard of the set\r\nMINTERM=XPP\r\n";

// ---------------------------------------------------------------------------
// What the device-type handlers and the module entries were asked to do.

struct Call {
  std::string what;  // "init", "start", "stop", "umdstop", "cleanup"
  // Copied out of the record, because by the time a test looks at the log the record may be
  // destroyed.
  QD_DUID duid;
  // QD_DEVICE_LOCK for the device-type handlers, which belong to no single module; a module index
  // for the module entries.
  ULONG umd;
  DWORD flags;
  // Sampled inside the call, since removal takes the slot back to zero afterwards. Stays 0 when
  // umd is not below QD_UMD_COUNT.
  LONG moduleLocks;  // the module slot's lLock during the call
  bool infoPresent;  // the module's private block during the call
};
// Shared by the recording handlers and cleared in SetUp. Tests clear it again in the middle when
// they want to index entries from zero, so that "init" and "start" entries do not shift the
// positions.
std::vector<Call> g_calls;
// CountCalls and the tests read g_calls without this lock, so such reads belong after the
// operation under test has finished.
SRWLOCK g_callsLock = SRWLOCK_INIT;  // modules stop and clean up on their own threads

// Takes a snapshot of the record while the handler runs. The bound on umd is tested before either
// array is indexed, so a call logged under an index of QD_UMD_COUNT or more stores 0 and false
// instead of reading a slot.
void Record(const char* what, tDevice* d, ULONG umd, DWORD flags) {
  AcquireSRWLockExclusive(&g_callsLock);
  g_calls.push_back({what, d->DUID, umd, flags, umd < QD_UMD_COUNT ? d->RemoveLock[umd].lLock : 0,
                     umd < QD_UMD_COUNT && d->pUMDinfo[umd] != nullptr});
  ReleaseSRWLockExclusive(&g_callsLock);
}

// The three device-type handlers log QD_DEVICE_LOCK in place of a module. Only stop receives
// flags; the other two store 0.
void OnInit(tDevice* d) { Record("init", d, QD_DEVICE_LOCK, 0); }
void OnStart(tDevice* d) { Record("start", d, QD_DEVICE_LOCK, 0); }
void OnStop(tDevice* d, ULONG flags) { Record("stop", d, QD_DEVICE_LOCK, flags); }

// The entry's arguments do not say which module is being stopped, so the index is a template
// parameter: each instantiation is a separate function that knows its own module.
template <ULONG U>
BOOL OnUmdStop(tDevice* d, DWORD flags, ULONG_PTR) {
  Record("umdstop", d, U, flags);
  return TRUE;
}
// Same scheme as OnUmdStop. The log entry is made before returning, so moduleLocks and infoPresent
// show what a real clean-up entry would find.
template <ULONG U>
BOOL OnUmdCleanup(tDevice* d, DWORD flags, ULONG_PTR) {
  Record("cleanup", d, U, flags);
  return TRUE;
}

// Counts log entries by kind and device. The default ~0u acts as a wildcard for the module; a test
// that cares which module was called passes its index.
size_t CountCalls(const std::string& what, QD_DUID duid, ULONG umd = ~0u) {
  size_t n = 0;
  for (const Call& c : g_calls)
    if (c.what == what && c.duid == duid && (umd == ~0u || c.umd == umd)) ++n;
  return n;
}

// The record invariants that hold between operations.
void ExpectInvariants(const tDevice* d) {
  // Puts the model name into the failure text, since one test may check several records.
  SCOPED_TRACE(d->sModelName);
  // The DUID is the record's own list position, which is what lets a lookup by DUID go straight to
  // its place and refuse an outdated one.
  EXPECT_EQ(d->DUID, d->ThisPos);
  // Started modules must be a subset of the created ones. With created 0101 and started 0100 the
  // expression is 0100 & 1010 = 0; started 0010 would leave 0010 and fail.
  EXPECT_EQ(d->UMDstarted & ~d->UMDcreated, 0u);
  // A private block implies a created module. The reverse is not demanded, because a module may
  // create with a block size of 0.
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i)
    if (d->pUMDinfo[i]) {
      EXPECT_NE(d->UMDcreated & (1u << i), 0u) << "block of module " << i;
    }
  // An array pointer is null exactly when its count is 0, so code may test either one. The same
  // holds for the events below.
  EXPECT_EQ(d->ulFctCount == 0, d->pFctList == nullptr);
  EXPECT_EQ(d->ulEvtCount == 0, d->pEvtList == nullptr);
  // One direction only: a device may be started yet not visible, as with a model that has the hide
  // capability or a start with DEVICE_START_HIDDEN.
  if (d->bVisible) {
    EXPECT_EQ(d->bStarted, 1);
  }
  // The function list and the event list have the same entry type and obey the same rule, so one
  // loop body checks both.
  for (const auto& [list, count] : {std::pair{d->pFctList, d->ulFctCount}, std::pair{d->pEvtList, d->ulEvtCount}}) {
    // Each module's entries are one run.
    std::vector<ULONG> seen;
    for (ULONG i = 0; i < count; ++i) {
      // Within a run there is nothing to check. At the start of a new run the owner must not have
      // appeared before: HIDM, HIDM, XPP passes, while HIDM, XPP, HIDM fails at the third entry.
      if (i > 0 && list[i].ulUMD == list[i - 1].ulUMD) continue;
      for (ULONG u : seen) EXPECT_NE(u, list[i].ulUMD) << "entries of module " << u << " are split";
      seen.push_back(list[i].ulUMD);
    }
  }
}

// Collects the pointers first and returns them as a copy, so a caller can remove devices while
// looping without disturbing the list walk. ListGetNext carries on from the position the previous
// call left in pos.
std::vector<tDevice*> AllDevices() {
  std::vector<tDevice*> devices;
  QD_POSITION pos = QD_INVALID_POS;
  for (auto* d = static_cast<tDevice*>(ListGetFirst(g_pMainShare, &g_pMainShare->deviceList, &pos)); d;
       d = static_cast<tDevice*>(ListGetNext(g_pMainShare, &g_pMainShare->deviceList, &pos)))
    devices.push_back(d);
  return devices;
}

// The main process's globals in this process, a reset shared memory, an
// empty model table, and recording handlers.
class Records : public ::testing::Test {
 protected:
  // The order matters: role_ provides the global and main data, the handlers are written into
  // those, and the model folder is loaded last into the table they hold.
  void SetUp() override {
    role_.Install();
    // A fatal assertion inside Install only leaves Install, so SetUp has to ask for it and stop
    // before using pointers that may not be set.
    if (HasFatalFailure()) return;
    gbl_ = role_.Gbl();
    main_ = role_.Main();
    // A lock a test forgets costs a second, not half a minute.
    SynchSetRemovalTiming(10, 100);

    // Relies on the type constants from mouse to receiver being consecutive. Devices of a type
    // outside this range leave no init, start or stop entries in g_calls.
    for (ULONG type = QD_DEVICETYPE_MOUSE; type <= QD_DEVICETYPE_RECEIVER; ++type)
      gbl_->DeviceTypeHandlers[type] = {OnInit, OnStart, OnStop};
    // Only XPP and HIDM get recording entries. Counts of "umdstop" and "cleanup" are therefore
    // zero for USB and HIDC, however often those are removed.
    main_->HwApi[XPP].DeviceStop = OnUmdStop<XPP>;
    main_->HwApi[XPP].DeviceCleanup = OnUmdCleanup<XPP>;
    main_->HwApi[HIDM].DeviceStop = OnUmdStop<HIDM>;
    main_->HwApi[HIDM].DeviceCleanup = OnUmdCleanup<HIDM>;
    // USB has neither entry: absent entries are skipped.
    g_calls.clear();

    // The size is reduced by one so that the string literal's terminating zero does not end up in
    // the file.
    ASSERT_NO_FATAL_FAILURE(zephtest::WriteText(dir_.Path() + L"models.ini", {kModelFile, sizeof kModelFile - 1}));
    // One per section of kModelFile: 13 mice, 3 receivers and 1 keyboard. Models with an
    // unreadable minterm or remap text count too, so adding a section means changing this number.
    ASSERT_EQ(DeviceModelTableLoadFolder(zephtest::Narrow(dir_.Path()).c_str(), TRUE), 17u);
  }

  void TearDown() override {
    // Whatever a test left goes the regular way.
    for (tDevice* d : AllDevices()) {
      // Goes module by module, because a record disappears only when its last created module is
      // removed.
      for (ULONG m = 0; m < QD_UMD_COUNT; ++m) {
        // The lock comes first because DeviceRemove uses up one lock of the module's slot. If it
        // is refused, the module is skipped and the count check below reports what stayed.
        if ((d->UMDcreated & (1u << m)) && AcquireRemoveLock(m, kLock, d)) DeviceRemove(kLock, m, d, 0);
      }
    }
    EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 0u);
    // The table and the timing are put back while the role's data still exists; role_.Remove comes
    // last for that reason.
    DeviceModelTableSet(nullptr, 0);
    // The timing is not part of the fixture object, so the short values from SetUp would otherwise
    // carry over to whatever runs next in the process.
    SynchSetRemovalTiming(REMOVAL_POLL_MS, REMOVAL_TIMEOUT);
    role_.Remove();
  }

  // Looks a model up by its exact id. Without a parent no remap applies, and the result is null
  // when the id is not in the table.
  static tModelInfo* Model(ULONG id) { return DeviceFindModelInfo(nullptr, WndCompareDeviceModel, id, nullptr); }

  // A module creates or joins, and releases the creation lock.
  static tDevice* Create(ULONG umd, ULONG type, DEVINST ancestor, ULONG index = 0, ULONG infoSize = 16) {
    // DeviceCreate returns with one lock held on the module's slot. Tests that want to see that
    // lock call DeviceCreate directly; the others use this helper.
    tDevice* d = DeviceCreate(kLock, type, umd, ancestor, index, QD_USB, infoSize);
    // The lock has to go back, or a later removal of this module would wait for it until the
    // timeout. Null means creation was refused and nothing is held.
    if (d) ReleaseRemoveLock(umd, kLock, d);
    return d;
  }
  // A device of `model` created by the modules in order (the first sets the
  // model), none started.
  static tDevice* CreateWithModel(ULONG model, std::initializer_list<ULONG> umds, DEVINST ancestor = 0x77) {
    // The first module makes the record and the rest join it, because they pass the same type and
    // ancestor. An ancestor of 0 would give every module a record of its own.
    tDevice* d = nullptr;
    // The type comes from the id: 0x03000010 >> 24 = 3, a receiver.
    for (ULONG umd : umds) d = Create(umd, model >> 24, ancestor);
    // The first module is remembered as the one that set the model. Removing it later puts the
    // device back on the generic model, which several tests depend on.
    if (d) DeviceSetModel(*umds.begin(), d, Model(model));
    return d;
  }
  // The full removal sequence for one module. FALSE can mean that the slot could not be locked,
  // for example because the module is not on this device; DeviceRemove gives its own result
  // otherwise.
  static BOOL Remove(tDevice* d, ULONG umd, DWORD flags = 0) {
    if (!AcquireRemoveLock(umd, kLock, d)) return FALSE;
    return DeviceRemove(kLock, umd, d, flags);
  }
  // Asks by DUID and not by pointer, since a record's place can be taken by another device. The
  // lock it gets is returned at once so that the question itself does not delay a later removal.
  static bool Alive(QD_DUID duid) {
    tDevice* d = DeviceGetAndLock(QD_DEVICE_LOCK, kLock, duid);
    if (d) ReleaseRemoveLock(QD_DEVICE_LOCK, kLock, d);
    return d != nullptr;
  }

  TempDir dir_;
  zephtest::MainRole role_;
  // Both pointers are borrowed from role_ in SetUp and are good until role_.Remove in TearDown;
  // the fixture does not free them.
  tGlobalData* gbl_ = nullptr;
  tMainData* main_ = nullptr;
};

// ---------------------------------------------------------------------------
// Creation.

TEST_F(Records, CreateGivesAFreshRecordHeldForTheModule) {
  // Called without the Create helper, so the lock that creation leaves on XPP's slot can still be
  // checked.
  tDevice* d = DeviceCreate(kLock, kMouse, XPP, 0x1234, 0x101, QD_BLUETOOTH, 48);
  ASSERT_NE(d, nullptr);

  EXPECT_EQ(d->DUID, ListGetPos(g_pMainShare, &g_pMainShare->deviceList, d));
  EXPECT_EQ(d->DeviceType, kMouse);
  EXPECT_EQ(d->BusType, QD_BLUETOOTH);
  EXPECT_EQ(d->AncestorInstance, 0x1234u);
  EXPECT_EQ(d->DeviceIndex, 0x101u);
  // The generic model: the type in the top byte and zeros below. No module has set it, which
  // ModelSetByUMD shows with UMD_MAX_INDEX.
  EXPECT_EQ(d->Model, 0x01000000u);
  EXPECT_EQ(d->ModelSetByUMD, UMD_MAX_INDEX);
  EXPECT_EQ(d->ParentDevice, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(d->MasterDevice, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(d->hEnhancedBatteryNotification, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(d->ClientChangedDeviceSetting[0], QD_INVALID_POS);
  // Each record has its own two mutexes, one for module state and one for the function and event
  // lists.
  EXPECT_NE(d->hDeviceUMDStateMutex, nullptr);
  EXPECT_NE(d->hFunctionAndEventListMutex, nullptr);
  EXPECT_EQ(d->UMDcreated, 1u << XPP);
  EXPECT_EQ(d->UMDstarted, 0u);
  EXPECT_EQ(d->UMDPresent[XPP], 1u);
  EXPECT_EQ(d->bStarted, 0);
  EXPECT_EQ(d->bVisible, 0);
  EXPECT_EQ(d->pModelInfo, nullptr);

  // The module's block: its size, zeroed.
  ASSERT_NE(d->pUMDinfo[XPP], nullptr);
  // HeapSize works only on a block of that heap, so this checks both where the block was allocated
  // and its exact size.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, d->pUMDinfo[XPP]), 48u);
  const std::vector<BYTE> zeros(48, 0);
  EXPECT_EQ(memcmp(d->pUMDinfo[XPP], zeros.data(), 48), 0);

  // One lock of the module's slot is held for the caller, nothing else.
  EXPECT_EQ(d->RemoveLock[XPP].lLock, 1);
  for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i)
    if (i != XPP) {
      EXPECT_EQ(d->RemoveLock[i].lLock, 0) << i;
    }
  // Creation calls the type's Init once and none of the other handlers.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].what, "init");
  EXPECT_EQ(g_calls[0].duid, d->DUID);
  ExpectInvariants(d);

  // The lookup by DUID finds it.
  EXPECT_EQ(DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DoNotAcquireLock, d->DUID), d);
  // With LOCK_DoNotAcquireLock the lookup above took nothing, so the creation lock is the single
  // one to return. It must be gone before Remove, which takes its own and waits for the rest.
  ReleaseRemoveLock(XPP, kLock, d);
  EXPECT_TRUE(Remove(d, XPP));
}

// Two modules report the same physical device when type and ancestor agree, the ancestor is not 0,
// and the indexes are equal or one of them is 0. Otherwise the second call makes a second record.
TEST_F(Records, CreateFindsTheRecordOfTheSamePhysicalDevice) {
  struct Side {
    ULONG type;
    DEVINST ancestor;
    ULONG index;
  };
  struct Case {
    Side first, second;
    bool same;
  } cases[] = {
      {{kMouse, 0x10, 0}, {kMouse, 0x10, 0x102}, true},  // index 0 matches any
      {{kMouse, 0x10, 0x102}, {kMouse, 0x10, 0}, true},
      {{kMouse, 0x10, 0x101}, {kMouse, 0x10, 0x101}, true},
      {{kMouse, 0x10, 0x101}, {kMouse, 0x10, 0x102}, false},
      {{kMouse, 0x10, 0}, {kKeyboard, 0x10, 0}, false},
      {{kMouse, 0x10, 0}, {kMouse, 0x11, 0}, false},
      {{kMouse, 0, 0}, {kMouse, 0, 0}, false},  // no ancestor: always a new record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.ancestor << "/" << c.first.index << " then " << c.second.ancestor
                                    << "/" << c.second.index << " type " << c.second.type);
    // Different modules and different block sizes, 8 and 24, make it visible that a joining module
    // gets its own block and not the first one's.
    tDevice* a = DeviceCreate(kLock, c.first.type, XPP, c.first.ancestor, c.first.index, QD_USB, 8);
    tDevice* b = DeviceCreate(kLock, c.second.type, HIDM, c.second.ancestor, c.second.index, QD_USB, 24);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a == b, c.same);
    EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), c.same ? 1u : 2u);
    if (c.same) {
      // Joining only adds a bit and a block; the record is not initialised again.
      EXPECT_EQ(a->UMDcreated, (1u << XPP) | (1u << HIDM));
      EXPECT_EQ(HeapSize(GetProcessHeap(), 0, a->pUMDinfo[HIDM]), 24u);
      EXPECT_NE(a->pUMDinfo[XPP], a->pUMDinfo[HIDM]);
      EXPECT_EQ(g_calls.size(), 1u);  // one record, one Init
    } else {
      EXPECT_EQ(b->UMDcreated, 1u << HIDM);
      EXPECT_EQ(g_calls.size(), 2u);
    }
    // Whether a and b are one record or two, each creating module holds exactly one lock in its
    // own slot.
    EXPECT_EQ(a->RemoveLock[XPP].lLock, 1);
    EXPECT_EQ(b->RemoveLock[HIDM].lLock, 1);
    ExpectInvariants(a);
    ExpectInvariants(b);
    ReleaseRemoveLock(XPP, kLock, a);
    ReleaseRemoveLock(HIDM, kLock, b);
    // When a and b are the same record, this removal leaves it alive for HIDM and the next one
    // destroys it. The list must be empty again before the next case, or that case could join a
    // leftover.
    EXPECT_TRUE(Remove(a, XPP));
    EXPECT_TRUE(Remove(b, HIDM));
    EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 0u);
    g_calls.clear();
  }
}

// The list has 64 places. One global device and 63 mice fill it, after which new records are
// refused but joining still works.
TEST_F(Records, TheSixtyFifthDeviceCannotBeCreated) {
  std::vector<tDevice*> devices;
  tDevice* global = Create(UMD_DEVICE_MGR, QD_DEVICETYPE_GLOBAL, 0, 0, 0);
  ASSERT_NE(global, nullptr);
  devices.push_back(global);
  for (int i = 1; i < 64; ++i) {
    // Only the first mouse has an ancestor, 0x55, so that HIDM can join it later. The others pass
    // 0, which makes each a separate record.
    tDevice* d = Create(XPP, kMouse, i == 1 ? 0x55 : 0);
    ASSERT_NE(d, nullptr) << i;
    devices.push_back(d);
  }
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 64u);
  EXPECT_EQ(DeviceCreate(kLock, kMouse, XPP, 0, 0, QD_USB, 16), nullptr);
  // Ancestor 0x56 matches no record, so this call would need a place of its own and is refused
  // like the one above.
  EXPECT_EQ(Create(HIDM, kMouse, 0x56), nullptr);
  // Joining a record needs no room.
  EXPECT_EQ(Create(HIDM, kMouse, 0x55), devices[1]);
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 64u);

  // The last mouse has XPP as its only module, so this removal destroys the record and gives its
  // place back.
  EXPECT_TRUE(Remove(devices.back(), XPP));
  tDevice* again = Create(XPP, kMouse, 0);
  EXPECT_NE(again, nullptr);  // a freed place can be taken again
}

TEST_F(Records, ModuleIndexOutsideTheModulesIsRefused) {
  // QD_DEVICE_LOCK names a lock slot but not a module, so it is refused as a creator just like an
  // index far out of range.
  EXPECT_EQ(DeviceCreate(kLock, kMouse, QD_DEVICE_LOCK, 0, 0, QD_USB, 0), nullptr);
  EXPECT_EQ(DeviceCreate(kLock, kMouse, 40, 0, 0, QD_USB, 0), nullptr);
  // Records may be created only in the main process. The type is set back right after the call,
  // because TearDown and everything else here run as the main role.
  gbl_->ulProcessType = PROCESS_CLIENT;
  EXPECT_EQ(DeviceCreate(kLock, kMouse, XPP, 0, 0, QD_USB, 0), nullptr);
  gbl_->ulProcessType = PROCESS_MAIN;
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 0u);
}

// ---------------------------------------------------------------------------
// Start and visibility.

TEST_F(Records, VisibilityFollowsTheMintermOfTheModel) {
  struct Step {
    ULONG umd;
    // Passed straight to DeviceStart. Besides asking to stay hidden, the flags can declare flavour
    // bits that a minterm requires.
    DWORD flags;
    bool started, visible;
  };
  struct Case {
    const char* name;
    ULONG model;  // 0: the generic model stays
    std::vector<ULONG> creators;
    // Starts in order, each with the state expected right after it. With XPP*HIDM the first start
    // gives false, false and the second true, true; with "XPP HIDM" either one alone is enough. An
    // empty minterm list accepts any module, while one that does not parse, or the generic model,
    // accepts none.
    std::vector<Step> steps;
  } cases[] = {
      {"two modules", 0x01000010, {XPP, HIDM}, {{XPP, 0, false, false}, {HIDM, 0, true, true}}},
      {"two modules, second in the other order", 0x01000010, {XPP, HIDM},
       {{HIDM, 0, false, false}, {XPP, 0, true, true}}},
      {"second start asks to stay hidden", 0x01000010, {XPP, HIDM},
       {{XPP, 0, false, false}, {HIDM, DEVICE_START_HIDDEN, true, false}, {XPP, 0, true, true}}},
      {"either module", 0x01000011, {XPP, HIDM}, {{HIDM, 0, true, true}, {XPP, 0, true, true}}},
      {"no minterm", 0x01000012, {USB}, {{USB, 0, true, true}}},
      {"trailing star leaves the list empty", 0x01000013, {HIDM}, {{HIDM, 0, true, true}}},
      {"minterm that does not parse", 0x01000014, {XPP, HIDM}, {{XPP, 0, false, false}, {HIDM, 0, false, false}}},
      {"hidden capability", 0x01000015, {XPP}, {{XPP, 0, true, false}}},
      {"flavour bit missing", 0x01000016, {UMD_GLIDEMARK}, {{UMD_GLIDEMARK, 0, false, false}}},
      {"flavour bit declared", 0x01000016, {UMD_GLIDEMARK}, {{UMD_GLIDEMARK, 0x80000000, true, true}}},
      {"simulated device", 0x01000010, {UMD_DEBUG}, {{UMD_DEBUG, 0, true, true}}},
      {"generic model", 0, {XPP, HIDM}, {{XPP, 0, false, false}, {HIDM, 0, false, false}}},
      {"module of another minterm", 0x01000017, {HIDM, XPP}, {{HIDM, 0, false, false}, {XPP, 0, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tDevice* d = nullptr;
    // All creators use ancestor 0x99 and so share one record, and d ends up the same for each.
    // Every case removes its record, so the next one starts afresh.
    for (ULONG umd : c.creators) d = Create(umd, kMouse, 0x99);
    ASSERT_NE(d, nullptr);
    if (c.model) {
      ASSERT_TRUE(DeviceSetModel(c.creators[0], d, Model(c.model)));
    }
    // Opened anew for each case, so the arrival count below covers this case alone.
    LogWatch log;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(testing::Message() << "start of " << s.umd << " flags " << s.flags);
      // The return value is 1 whether or not the start completed the device; the outcome is read
      // from bStarted and bVisible.
      EXPECT_EQ(DeviceStart(d, s.flags, s.umd, nullptr, nullptr), 1u);
      EXPECT_EQ(d->bStarted, s.started ? 1 : 0);
      EXPECT_EQ(d->bVisible, s.visible ? 1 : 0);
      // The module's start is recorded even when the minterm is still unmet. That is how a later
      // start by another module can complete the device.
      EXPECT_NE(d->UMDstarted & (1u << s.umd), 0u);
      ExpectInvariants(d);
    }
    // One Start handler call and at most one arrival, however many starts.
    EXPECT_EQ(CountCalls("start", d->DUID), c.steps.back().started ? 1u : 0u);
    EXPECT_EQ(Occurrences(log.Tail(), "is now visible"), c.steps.back().visible ? 1u : 0u);
    for (ULONG umd : c.creators) EXPECT_TRUE(Remove(d, umd));
    g_calls.clear();
  }
}

// Visibility is reached by the first start. The later ones, by another module and by the same one
// again, find the device already shown.
TEST_F(Records, SecondStartOfAVisibleDeviceReportsNoSecondArrival) {
  tDevice* d = CreateWithModel(0x01000017, {XPP, USB});
  LogWatch log;
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  DeviceStart(d, 0, USB, nullptr, nullptr);
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  EXPECT_EQ(Occurrences(log.Tail(), "is now visible"), 1u);
  EXPECT_LOG(log, "DeviceStart - Show state already set to visible.");
  // USB counts as started although the model's minterm names only XPP; the mask records starts,
  // not what the minterm needs.
  EXPECT_EQ(d->UMDstarted, (1u << XPP) | (1u << USB));
}

TEST_F(Records, StartOfAModuleThatDidNotCreateChangesNoMaskButCompletesTheDevice) {
  tDevice* d = CreateWithModel(0x01000010, {XPP});  // XPP*HIDM, HIDM never joins
  // XPP alone does not satisfy XPP*HIDM, so the device waits.
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  EXPECT_EQ(d->bStarted, 0);
  // The model changes to one that XPP alone satisfies; a start by a module
  // that never joined re-evaluates it.
  DeviceSetModel(XPP, d, Model(0x01000017));
  const ULONG functions[] = {0x01000001, QD_LAST_FUNCTION};
  // HIDM has no created bit here. Its flag and its function list are ignored, as the checks on
  // UMDflavor and ulFctCount show, yet the call still evaluates the minterm again and finds XPP
  // already started.
  DeviceStart(d, 0x40000000, HIDM, functions, nullptr);
  EXPECT_EQ(d->UMDstarted, 1u << XPP);
  EXPECT_EQ(d->UMDflavor, 0u);
  EXPECT_EQ(d->ulFctCount, 0u);
  EXPECT_EQ(d->bStarted, 1);
  EXPECT_EQ(d->bVisible, 1);
  ExpectInvariants(d);
}

TEST_F(Records, FunctionAndEventListsMergeInModuleStartOrder) {
  // USB joins too but starts later. It also keeps the record alive after HIDM and XPP have left,
  // so d can still be read at the end.
  tDevice* d = CreateWithModel(0x01000010, {XPP, HIDM, USB});
  // Codes of the device's type and global ones; other types are dropped.
  const ULONG hidmFunctions[] = {0x01000005, 0x00000007, 0x02000001, 0x01000006, QD_LAST_FUNCTION};
  const ULONG hidmEvents[] = {QD_EVENT_MOUSE_BUTTON, QD_EVENT_KEYBOARD_KEY, QD_EVENT_LAST_EVENT};
  const ULONG xppFunctions[] = {0x01000001, 0x00000006, QD_LAST_FUNCTION};
  const ULONG xppEvents[] = {QD_EVENT_MOUSE_STATUS, QD_EVENT_HOT_STATUS, QD_EVENT_LAST_EVENT};
  const ULONG keyboardOnly[] = {0x02000002, 0x03000001, QD_LAST_FUNCTION};

  DeviceStart(d, 0, HIDM, hidmFunctions, hidmEvents);
  DeviceStart(d, 0, XPP, xppFunctions, xppEvents);
  // HIDM brings three functions, since 0x02000001 belongs to another type, and XPP two: 3 + 2 = 5.
  // For events it is 1 + 2 = 3, as the keyboard event is dropped.
  ASSERT_EQ(d->ulFctCount, 5u);
  ASSERT_EQ(d->ulEvtCount, 3u);
  const tDeviceCodeEntry fct[] = {{0x01000005, HIDM}, {0x00000007, HIDM}, {0x01000006, HIDM},
                                  {0x01000001, XPP},  {0x00000006, XPP}};
  for (ULONG i = 0; i < 5; ++i) {
    EXPECT_EQ(d->pFctList[i].ulCode, fct[i].ulCode) << i;
    EXPECT_EQ(d->pFctList[i].ulUMD, fct[i].ulUMD) << i;
  }
  const tDeviceCodeEntry evt[] = {{QD_EVENT_MOUSE_BUTTON, HIDM}, {QD_EVENT_MOUSE_STATUS, XPP},
                                  {QD_EVENT_HOT_STATUS, XPP}};
  for (ULONG i = 0; i < 3; ++i) {
    EXPECT_EQ(d->pEvtList[i].ulCode, evt[i].ulCode) << i;
    EXPECT_EQ(d->pEvtList[i].ulUMD, evt[i].ulUMD) << i;
  }

  // A module whose lists bring nothing leaves the arrays as they are; a
  // second start of a started module adds nothing either.
  const tDeviceCodeEntry* before = d->pFctList;
  // Every code here is for a keyboard or a receiver, so nothing is left for a mouse after
  // filtering.
  DeviceStart(d, 0, USB, keyboardOnly, keyboardOnly);
  DeviceStart(d, 0, XPP, xppFunctions, xppEvents);
  // Comparing the pointers shows that the array was not even rebuilt; comparing counts alone would
  // miss that.
  EXPECT_EQ(d->pFctList, before);
  EXPECT_EQ(d->ulFctCount, 5u);
  EXPECT_EQ(d->ulEvtCount, 3u);
  ExpectInvariants(d);

  // Removing a module takes exactly its entries.
  EXPECT_TRUE(Remove(d, HIDM));
  // HIDM's three entries stood first. XPP's two move up and keep their order.
  ASSERT_EQ(d->ulFctCount, 2u);
  EXPECT_EQ(d->pFctList[0].ulCode, 0x01000001u);
  EXPECT_EQ(d->pFctList[1].ulUMD, XPP);
  ASSERT_EQ(d->ulEvtCount, 2u);
  EXPECT_EQ(d->pEvtList[0].ulCode, QD_EVENT_MOUSE_STATUS);
  ExpectInvariants(d);
  // The last entries go with XPP, and the arrays become null with count 0 while the record itself
  // stays for USB.
  EXPECT_TRUE(Remove(d, XPP));
  EXPECT_EQ(d->ulFctCount, 0u);
  EXPECT_EQ(d->pFctList, nullptr);
  EXPECT_EQ(d->pEvtList, nullptr);
  ExpectInvariants(d);
}

TEST_F(Records, ChildStartedByItsParentIsNotJoinedByTheParentsModule) {
  tDevice* receiver = CreateWithModel(0x03000010, {XPP}, 0x30);
  tDevice* mouse = CreateWithModel(0x01000017, {XPP}, 0x31);
  // XPP is the module of both devices. That is the tricky situation: the parent's start must not
  // be mistaken for XPP's start on the child.
  ASSERT_TRUE(DeviceSetRelationship(XPP, mouse, receiver->DUID, DEVICE_RELATION_PARENT));

  DeviceStart(receiver, 0, XPP, nullptr, nullptr);
  EXPECT_EQ(receiver->bVisible, 1);
  // The mouse was re-evaluated, but XPP has not started on it.
  EXPECT_EQ(mouse->UMDstarted, 0u);
  EXPECT_EQ(mouse->bStarted, 0);

  const ULONG functions[] = {0x01000001, QD_LAST_FUNCTION};
  // Only now are XPP's functions for the mouse merged and the minterm fulfilled.
  DeviceStart(mouse, 0, XPP, functions, nullptr);
  EXPECT_EQ(mouse->UMDstarted, 1u << XPP);
  EXPECT_EQ(mouse->ulFctCount, 1u);
  EXPECT_EQ(mouse->bVisible, 1);
  ExpectInvariants(mouse);
}

TEST_F(Records, ParentStartCompletesAChildWhoseModelCameLater) {
  tDevice* receiver = CreateWithModel(0x03000010, {XPP}, 0x30);
  tDevice* mouse = Create(HIDM, kMouse, 0x31);
  ASSERT_TRUE(DeviceSetRelationship(HIDM, mouse, receiver->DUID, DEVICE_RELATION_PARENT));
  // HIDM's start is recorded in the mask, but the generic model has no minterm that could be met.
  DeviceStart(mouse, 0, HIDM, nullptr, nullptr);  // still the generic model
  EXPECT_EQ(mouse->bStarted, 0);
  // Setting a model does not evaluate the device by itself, so it stays stopped until some start
  // looks at it again.
  DeviceSetModel(HIDM, mouse, Model(0x01000012));  // no minterm
  EXPECT_EQ(mouse->bStarted, 0);

  // Starting the receiver evaluates its children too. HIDM is already marked as started on the
  // mouse and the new model accepts any module, so the mouse comes up without a call of its own.
  DeviceStart(receiver, 0, XPP, nullptr, nullptr);
  EXPECT_EQ(mouse->bStarted, 1);
  EXPECT_EQ(mouse->bVisible, 1);
}

TEST_F(Records, BatteryRegistrationByDeviceTypeAndBatteryKind) {
  // A battery value of 0 or a type without a battery event gives no registration. Among the tested
  // values, those with a bit in the top byte use the enhanced callback and Param 5, even with a
  // low bit set as in 0x04000001; 0x1 and 0x2 use the legacy callback and Param 1.
  struct Case {
    ULONG type;
    ULONG battery;
    bool registers;
    QD_EVENT event;
    ULONG param;
    QD_EVENT_CALLBACK callback;
  } cases[] = {
      {kMouse, 0x01000000, true, QD_EVENT_MOUSE_STATUS, 5, OnEnhancedBatteryStatusChange},
      {kMouse, 0x04000001, true, QD_EVENT_MOUSE_STATUS, 5, OnEnhancedBatteryStatusChange},
      {kMouse, 0x1, true, QD_EVENT_MOUSE_STATUS, 1, OnLegacyBatteryStatusChange},
      {kKeyboard, 0x2, true, QD_EVENT_KEYBOARD_STATUS, 1, OnLegacyBatteryStatusChange},
      {kKeyboard, 0x02000000, true, QD_EVENT_KEYBOARD_STATUS, 5, OnEnhancedBatteryStatusChange},
      {kReceiver, 0x1, false},
      {QD_DEVICETYPE_DISPLAY, 0x1, false},
      {QD_DEVICETYPE_AUDIO, 0x1, false},
      {kMouse, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " battery 0x" << std::hex << c.battery);
    tDevice* d = Create(XPP, c.type, 0);
    // The capability is written into the record directly, so no model is needed for each battery
    // value.
    d->bCapsLoaded = TRUE;
    d->CapsList[QD_CAP_BAT] = c.battery;
    QD_EVENT_REGISTRATION r;
    // Filled with a pattern that is not zero, so a field the builder forgets to write, such as
    // ClientPos with its expected 0, cannot pass by accident.
    memset(&r, 0xCC, sizeof r);
    ASSERT_EQ(DeviceBuildBatteryRegistration(d, &r) != FALSE, c.registers);
    if (c.registers) {
      EXPECT_EQ(r.Size, QD_EVENT_REGISTRATION_SIZE);
      EXPECT_EQ(r.DUID, d->DUID);
      EXPECT_EQ(r.EventType, c.event);
      EXPECT_EQ(r.Param, c.param);
      EXPECT_EQ(r.Callback, c.callback);
      EXPECT_EQ(r.Flags, 0x20005u);
      EXPECT_EQ(r.ClientPos, 0u);
      EXPECT_EQ(r.hEventHandle, QD_INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(Remove(d, XPP));
  }
}

// ---------------------------------------------------------------------------
// Removal.

TEST_F(Records, RemovingOneModuleKeepsTheRecordForTheOther) {
  tDevice* d = CreateWithModel(0x01000010, {XPP, HIDM});
  const ULONG xppFunctions[] = {0x01000001, QD_LAST_FUNCTION};
  DeviceStart(d, 0, XPP, xppFunctions, nullptr);
  DeviceStart(d, 0, HIDM, nullptr, nullptr);
  ASSERT_EQ(d->bVisible, 1);
  const QD_DUID duid = d->DUID;
  // Drops the init and start entries, so the removal's calls sit at positions 0, 1 and 2.
  g_calls.clear();
  // Opened after the first arrival, so the single "is now visible" counted further down comes from
  // XPP's return.
  LogWatch log;

  EXPECT_TRUE(Remove(d, XPP, DEVICE_REMOVE_UNREGISTER_EVENTS));
  // Must stop the test if it fails, because all the checks after it read the record.
  ASSERT_TRUE(Alive(duid));
  // XPP*HIDM is no longer met once XPP goes, so the device is stopped and hidden although HIDM is
  // still started.
  EXPECT_EQ(d->bStarted, 0);
  EXPECT_EQ(d->bVisible, 0);
  EXPECT_EQ(d->UMDcreated, 1u << HIDM);
  EXPECT_EQ(d->UMDstarted, 1u << HIDM);
  // The removing mark is set during the removal and must be cleared when the record survives;
  // DeviceSetRelationship refuses a relative that the module is marked as leaving.
  EXPECT_EQ(d->UMDremoving, 0u);
  EXPECT_EQ(d->pUMDinfo[XPP], nullptr);
  EXPECT_NE(d->pUMDinfo[HIDM], nullptr);
  EXPECT_EQ(d->ulFctCount, 0u);
  EXPECT_EQ(d->RemoveLock[XPP].lLock, 0);
  // XPP set the model: the device is back on the generic one.
  EXPECT_EQ(d->Model, 0x01000000u);
  EXPECT_EQ(d->ModelSetByUMD, UMD_MAX_INDEX);
  EXPECT_EQ(d->pModelInfo, nullptr);
  ExpectInvariants(d);
  EXPECT_LOG(log, "is now hidden");

  // Stop of the type, then the module's stop, then its clean-up with one
  // extra lock on its slot and its block still there.
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].what, "stop");
  EXPECT_EQ(g_calls[0].flags, DEVICE_REMOVE_UNREGISTER_EVENTS);
  EXPECT_EQ(g_calls[1].what, "umdstop");
  EXPECT_EQ(g_calls[1].umd, XPP);
  EXPECT_EQ(g_calls[2].what, "cleanup");
  EXPECT_EQ(g_calls[2].umd, XPP);
  EXPECT_EQ(g_calls[2].moduleLocks, 1);
  EXPECT_TRUE(g_calls[2].infoPresent);
  EXPECT_EQ(g_calls[2].flags, DEVICE_REMOVE_UNREGISTER_EVENTS);

  // XPP comes back: the device is shown again.
  ASSERT_EQ(Create(XPP, kMouse, 0x77), d);
  // After XPP left, the record fell back to the generic model, which no start can satisfy. The
  // model therefore has to be set again before DeviceStart.
  DeviceSetModel(XPP, d, Model(0x01000010));
  DeviceStart(d, 0, XPP, xppFunctions, nullptr);
  EXPECT_EQ(d->bVisible, 1);
  EXPECT_EQ(Occurrences(log.Tail(), "is now visible"), 1u);

  // The last module's removal destroys the record; its DUID is refused.
  EXPECT_TRUE(Remove(d, XPP));
  // HIDM is now the only created module, so its removal commits to destroying the record.
  EXPECT_TRUE(Remove(d, HIDM));
  EXPECT_FALSE(Alive(duid));
  // Even the device manager, which may lock any record, and a lookup that takes no lock get null
  // for the old DUID.
  EXPECT_EQ(DeviceGetAndLock(UMD_DEVICE_MGR, LOCK_DoNotAcquireLock, duid), nullptr);
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 0u);
  EXPECT_LOG(log, "we are now committed to removing the device");
}

TEST_F(Records, RemovalFlagsReachTheHandlersAndCanSkipTheCleanUp) {
  struct Case {
    DWORD flags;
    bool cleanup;
  } cases[] = {{0, true}, {DEVICE_REMOVE_UNREGISTER_EVENTS, true}, {DEVICE_REMOVE_NO_CLEANUP, false}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    tDevice* d = CreateWithModel(0x01000017, {XPP});
    DeviceStart(d, 0, XPP, nullptr, nullptr);
    // Kept aside because the record is gone after Remove, while the log is searched by DUID.
    const QD_DUID duid = d->DUID;
    g_calls.clear();
    EXPECT_TRUE(Remove(d, XPP, c.flags));
    EXPECT_FALSE(Alive(duid));
    // Exactly one stop is asserted first, since the index into g_calls on the next line would
    // otherwise be meaningless.
    ASSERT_EQ(CountCalls("stop", duid), 1u);
    EXPECT_EQ(g_calls[0].flags, c.flags);
    ASSERT_EQ(CountCalls("umdstop", duid, XPP), 1u);
    EXPECT_EQ(g_calls[1].flags, c.flags);
    // The flag drops just the clean-up call. The type's stop and the module's stop still run and
    // see the flags unchanged.
    EXPECT_EQ(CountCalls("cleanup", duid, XPP), c.cleanup ? 1u : 0u);
  }
}

TEST_F(Records, ModuleWithoutStopAndCleanUpEntriesIsRemovedAllTheSame) {
  tDevice* d = CreateWithModel(0x01000012, {USB, HIDM});
  DeviceStart(d, 0, USB, nullptr, nullptr);
  DeviceStart(d, 0, HIDM, nullptr, nullptr);
  g_calls.clear();
  // Absent entries must be skipped without a call through null, and the rest of the removal,
  // including the type's stop, has to go on.
  EXPECT_TRUE(Remove(d, USB));
  EXPECT_EQ(d->UMDcreated, 1u << HIDM);
  EXPECT_EQ(CountCalls("umdstop", d->DUID), 0u);
  EXPECT_EQ(CountCalls("cleanup", d->DUID), 0u);
  EXPECT_EQ(CountCalls("stop", d->DUID), 1u);
}

TEST_F(Records, RemovalOfTheDeviceSlotStopsAndHidesButKeepsTheModules) {
  tDevice* d = CreateWithModel(0x01000010, {XPP, HIDM});
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  DeviceStart(d, 0, HIDM, nullptr, nullptr);
  ASSERT_EQ(d->bVisible, 1);
  g_calls.clear();

  // The lock has to be on the device slot, the same slot given to DeviceRemove, because that call
  // consumes it.
  ASSERT_EQ(DeviceGetAndLock(QD_DEVICE_LOCK, kLock, d->DUID), d);
  EXPECT_TRUE(DeviceRemove(kLock, QD_DEVICE_LOCK, d, 0));
  EXPECT_EQ(d->bStarted, 0);
  EXPECT_EQ(d->bVisible, 0);
  EXPECT_EQ(d->UMDcreated, (1u << XPP) | (1u << HIDM));
  EXPECT_EQ(d->UMDstarted, (1u << XPP) | (1u << HIDM));
  EXPECT_EQ(d->UMDremoving, 0u);
  EXPECT_EQ(d->RemoveLock[QD_DEVICE_LOCK].lLock, 0);  // the caller's lock was consumed
  // The model stays since the module that set it has not left.
  EXPECT_EQ(d->Model, 0x01000010u);
  EXPECT_EQ(CountCalls("stop", d->DUID), 1u);
  EXPECT_EQ(CountCalls("umdstop", d->DUID), 0u);
  ExpectInvariants(d);

  // A later start shows it again.
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  // HIDM's started bit survived the stop, so a single start by XPP is enough to satisfy XPP*HIDM
  // again.
  EXPECT_EQ(d->bStarted, 1);
  EXPECT_EQ(d->bVisible, 1);
}

TEST_F(Records, RemovalOfAModuleThatNeverJoinedOnlyStopsTheDevice) {
  tDevice* d = CreateWithModel(0x01000017, {XPP});
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  // The device manager may lock any record.
  ASSERT_TRUE(AcquireRemoveLock(UMD_DEVICE_MGR, kLock, d));
  // The device manager has no created bit on this record, so there is no module to take out;
  // stopping and hiding is all that happens, and XPP keeps the record.
  EXPECT_TRUE(DeviceRemove(kLock, UMD_DEVICE_MGR, d, 0));
  EXPECT_EQ(d->bVisible, 0);
  EXPECT_EQ(d->UMDcreated, 1u << XPP);
  EXPECT_EQ(d->RemoveLock[UMD_DEVICE_MGR].lLock, 0);
  EXPECT_EQ(d->UMDremoving, 0u);
  EXPECT_FALSE(DeviceRemove(kLock, XPP, nullptr, 0));
}

TEST_F(Records, RemovingAParentTakesItsChildrenFirst) {
  tDevice* receiver = CreateWithModel(0x03000010, {XPP}, 0x40);
  tDevice* own = CreateWithModel(0x01000017, {XPP}, 0x41);    // child of the same module
  tDevice* other = CreateWithModel(0x01000012, {HIDM}, 0x42); // child of another module
  tDevice* slave = CreateWithModel(0x02000010, {XPP}, 0x43);  // slave of the receiver
  // Three relatives of different kinds: a child with the module being removed, a child of another
  // module, and a slave linked through MasterDevice.
  ASSERT_TRUE(DeviceSetRelationship(XPP, own, receiver->DUID, DEVICE_RELATION_PARENT));
  ASSERT_TRUE(DeviceSetRelationship(HIDM, other, receiver->DUID, DEVICE_RELATION_PARENT));
  ASSERT_TRUE(DeviceSetRelationship(XPP, slave, receiver->DUID, DEVICE_RELATION_MASTER));
  for (tDevice* d : {receiver, own, slave}) DeviceStart(d, 0, XPP, nullptr, nullptr);
  DeviceStart(other, 0, HIDM, nullptr, nullptr);
  for (tDevice* d : {receiver, own, other, slave}) ASSERT_EQ(d->bVisible, 1);
  // Saved now because these three records are destroyed below. The fourth, other, survives, so its
  // DUID can still be read from the record.
  const QD_DUID receiverDuid = receiver->DUID, ownDuid = own->DUID, slaveDuid = slave->DUID;
  g_calls.clear();

  // Removing XPP from the receiver has to deal with the relatives before the receiver itself goes,
  // or they would be left pointing at a destroyed record.
  EXPECT_TRUE(Remove(receiver, XPP));
  EXPECT_FALSE(Alive(receiverDuid));
  // XPP's children went with XPP; the other module's child is stopped,
  // hidden and no longer points at the receiver.
  EXPECT_FALSE(Alive(ownDuid));
  EXPECT_FALSE(Alive(slaveDuid));
  ASSERT_TRUE(Alive(other->DUID));
  EXPECT_EQ(other->bStarted, 0);
  EXPECT_EQ(other->bVisible, 0);
  EXPECT_EQ(other->UMDcreated, 1u << HIDM);
  EXPECT_EQ(other->ParentDevice, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(other->RemoveLock[QD_DEVICE_LOCK].lLock, 0);
  ExpectInvariants(other);

  // The children stopped before the parent, in list order.
  std::vector<QD_DUID> stops;
  for (const Call& c : g_calls)
    if (c.what == "stop") stops.push_back(c.duid);
  // The receiver is first in the list but must stop last. The rest follow in the order they were
  // created: own, other, slave.
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0], ownDuid);
  EXPECT_EQ(stops[1], other->DUID);
  EXPECT_EQ(stops[2], slaveDuid);
  EXPECT_EQ(stops[3], receiverDuid);
}

TEST_F(Records, StaleDuidIsRefusedEvenWhenItsPlaceHoldsANewDevice) {
  tDevice* first = Create(XPP, kMouse, 0);
  const QD_DUID stale = first->DUID;
  EXPECT_TRUE(Remove(first, XPP));
  // Places are taken round-robin: 64 more records reach the same place.
  tDevice* reused = nullptr;
  // Records that land elsewhere are removed straight away, so the list never fills up while the
  // search moves on through the places.
  for (int i = 0; i < 64 && !reused; ++i) {
    tDevice* d = Create(XPP, kMouse, 0);
    ASSERT_NE(d, nullptr);
    // Comparing pointers is meaningful because a record sits at a fixed place in the list: the
    // same address means the same place.
    if (d == first) {
      reused = d;
    } else {
      EXPECT_TRUE(Remove(d, XPP));
    }
  }
  ASSERT_NE(reused, nullptr);
  EXPECT_NE(reused->DUID, stale);
  // The XOR leaves the bits in which the two DUIDs differ. None lies in the offset part, so both
  // name one place, and the inequality above means the remaining bits tell the old device from the
  // new one.
  EXPECT_EQ((reused->DUID ^ stale) & POS_OFFSET_MASK, 0u);
  EXPECT_FALSE(Alive(stale));
  EXPECT_TRUE(Alive(reused->DUID));
}

TEST_F(Records, ADeviceRevivedDuringItsRemovalIsKept) {
  // The module's clean-up runs after its data drained; a module joining at
  // that moment keeps the record alive.
  tDevice* d = CreateWithModel(0x01000017, {XPP}, 0x60);
  DeviceStart(d, 0, XPP, nullptr, nullptr);
  // Static because the clean-up entry is a plain function pointer; a lambda that captured a local
  // would not convert to one.
  static tDevice* s_joined;
  s_joined = nullptr;
  // Replaces XPP's recording entry, so no "cleanup" is logged for XPP while this is installed.
  main_->HwApi[XPP].DeviceCleanup = [](tDevice* dev, DWORD, ULONG_PTR) -> BOOL {
    // The same type and ancestor as d, so HIDM joins the record that is being removed instead of
    // getting a new one.
    s_joined = Create(HIDM, kMouse, 0x60);
    (void)dev;
    return TRUE;
  };
  LogWatch log;
  // TRUE although the record stays: XPP itself was removed, which is what the caller asked for.
  EXPECT_TRUE(Remove(d, XPP));
  EXPECT_EQ(s_joined, d);
  EXPECT_TRUE(Alive(d->DUID));
  EXPECT_EQ(d->UMDcreated, 1u << HIDM);
  EXPECT_EQ(d->RemoveLock[XPP].lRemoval, 0);  // XPP may join again
  EXPECT_LOG(log, "we are not removing the device because it was revived or someone else took over removal");
  ASSERT_EQ(Create(XPP, kMouse, 0x60), d);
  ExpectInvariants(d);
  // TearDown removes XPP from this device once more. With the joining lambda still in place, HIDM
  // would be brought back in the middle of that clean-up.
  main_->HwApi[XPP].DeviceCleanup = OnUmdCleanup<XPP>;
}

TEST_F(Records, ModulesJoiningStartingAndLeavingTogetherShareOneRecord) {
  struct Worker {
    ULONG umd;
    // Null makes the worker create or join the device first; otherwise it starts or leaves the one
    // given.
    tDevice* device;
    HANDLE go;
    bool leave;
  };
  // The thread body for both rounds. It waits for the common signal, then either removes its
  // module or joins and starts.
  auto run = [](void* p) -> DWORD {
    auto* w = static_cast<Worker*>(p);
    WaitForSingleObject(w->go, INFINITE);
    if (w->leave) {
      // One lock is taken for DeviceRemove to consume, as in the Remove helper; a refused lock
      // means there is nothing to remove.
      if (AcquireRemoveLock(w->umd, kLock, w->device)) DeviceRemove(kLock, w->umd, w->device, 0);
      return 0;
    }
    if (w->device == nullptr) {
      // Ancestor 0x90 must match the one used for the record made below, or the workers would get
      // separate records.
      w->device = DeviceCreate(kLock, kMouse, w->umd, 0x90, 0, QD_USB, 32);
      if (w->device == nullptr) return 1;
      ReleaseRemoveLock(w->umd, kLock, w->device);
    }
    // Two codes that depend on the module index, both of the mouse type, so each module adds two
    // entries to the merged list.
    const ULONG functions[] = {0x01000000 + w->umd, 0x01000010 + w->umd, QD_LAST_FUNCTION};
    DeviceStart(w->device, 0, w->umd, functions, nullptr);
    return 0;
  };
  // Starts four threads that all wait on one event, sets it and waits until they have finished.
  // The array is taken by reference, so the device each worker found can be read afterwards.
  auto together = [&](Worker (&workers)[4]) {
    // A manual-reset event stays set, so one SetEvent lets all four through at nearly the same
    // time; an automatic one would release a single thread.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
      workers[i].go = go;
      threads[i] = CreateThread(nullptr, 0, run, &workers[i], 0, nullptr);
    }
    SetEvent(go);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(go);
  };

  tDevice* d = CreateWithModel(0x01000012, {XPP}, 0x90);  // no minterm: the first start shows it
  const QD_DUID duid = d->DUID;
  LogWatch log;
  // XPP created the record already and gets it handed in. The other three have no device yet and
  // must find it at the same time.
  Worker joiners[4] = {{XPP, d}, {HIDM}, {HIDC}, {USB}};
  together(joiners);
  for (const Worker& w : joiners) EXPECT_EQ(w.device, d) << w.umd;
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 1u);
  const DWORD all = (1u << XPP) | (1u << HIDM) | (1u << HIDC) | (1u << USB);
  EXPECT_EQ(d->UMDcreated, all);
  EXPECT_EQ(d->UMDstarted, all);
  EXPECT_EQ(d->bVisible, 1);
  // Four modules with two functions each. The invariant check after it also shows that the
  // simultaneous starts did not mix one module's entries into another's.
  EXPECT_EQ(d->ulFctCount, 8u);
  ExpectInvariants(d);
  EXPECT_EQ(Occurrences(log.Tail(), "is now visible"), 1u);
  EXPECT_EQ(CountCalls("start", duid), 1u);

  Worker leavers[4] = {{XPP, d, nullptr, true}, {HIDM, d, nullptr, true}, {HIDC, d, nullptr, true},
                       {USB, d, nullptr, true}};
  together(leavers);
  EXPECT_FALSE(Alive(duid));
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 0u);
  // However the four removals overlap, one of them destroys the record and the rest leave that to
  // it.
  EXPECT_EQ(Occurrences(log.Tail(), "we are now committed to removing the device"), 1u);
  EXPECT_EQ(CountCalls("stop", duid), 1u);
  EXPECT_EQ(CountCalls("cleanup", duid), 2u);  // XPP and HIDM have the entry
}

// ---------------------------------------------------------------------------
// Relations.

TEST_F(Records, ChildOrSlaveThroughTheParentChain) {
  tDevice* receiver = Create(XPP, kReceiver, 0x10);
  tDevice* mouse = Create(XPP, kMouse, 0x11);
  tDevice* display = Create(XPP, QD_DEVICETYPE_DISPLAY, 0x12);
  tDevice* slave = Create(XPP, kKeyboard, 0x13);
  tDevice* loner = Create(XPP, kKeyboard, 0x14);
  // The links: mouse has receiver as parent, display has mouse as parent, slave has mouse as
  // master, and loner has slave as parent.
  ASSERT_TRUE(DeviceSetRelationship(XPP, mouse, receiver->DUID, DEVICE_RELATION_PARENT));
  ASSERT_TRUE(DeviceSetRelationship(XPP, display, mouse->DUID, DEVICE_RELATION_PARENT));
  ASSERT_TRUE(DeviceSetRelationship(XPP, slave, mouse->DUID, DEVICE_RELATION_MASTER));
  ASSERT_TRUE(DeviceSetRelationship(XPP, loner, slave->DUID, DEVICE_RELATION_PARENT));
  // The bit names the module that set the parent. Removing that module later uses it to drop the
  // link.
  EXPECT_EQ(mouse->UMDrelationship, 1u << XPP);
  EXPECT_EQ(slave->UMDrelationship, 0u);  // a master is no parent

  struct Case {
    const tDevice* device;
    QD_DUID duid;
    bool expected;
  } cases[] = {
      {display, display->DUID, true},   {display, mouse->DUID, true},   {display, receiver->DUID, true},
      {mouse, receiver->DUID, true},    {slave, mouse->DUID, true},     {loner, mouse->DUID, true},
      {loner, receiver->DUID, false},   {mouse, display->DUID, false},  {receiver, mouse->DUID, false},
      {display, slave->DUID, false},    {display, QD_INVALID_DUID_VALUE, false},
      {nullptr, mouse->DUID, false},
  };
  // The walk goes up through parents, and a master counts when met but is not climbed further.
  // Loner's parent is slave and slave's master is mouse, so loner belongs to mouse; mouse's parent
  // is not reached from there, so loner does not belong to receiver. A device also counts as its
  // own child.
  for (const Case& c : cases)
    EXPECT_EQ(DeviceIsChildOrSlaveOf(c.device, c.duid) != FALSE, c.expected)
        << (c.device ? c.device->DUID : 0) << " of " << c.duid;
  // The chain holds no lock when it is done.
  for (tDevice* d : {receiver, mouse, display}) EXPECT_EQ(d->RemoveLock[QD_DEVICE_LOCK].lLock, 0);
}

TEST_F(Records, RelationshipArgumentsAreChecked) {
  tDevice* receiver = Create(XPP, kReceiver, 0x10);
  tDevice* mouse = Create(HIDM, kMouse, 0x11);
  tDevice* gone = Create(XPP, kMouse, 0x12);
  // Saved before the removal, to pass a DUID that was once valid.
  const QD_DUID goneDuid = gone->DUID;
  ASSERT_TRUE(Remove(gone, XPP));

  EXPECT_FALSE(DeviceSetRelationship(XPP, nullptr, receiver->DUID, DEVICE_RELATION_PARENT));
  EXPECT_FALSE(DeviceSetRelationship(XPP, mouse, QD_INVALID_DUID_VALUE, DEVICE_RELATION_PARENT));
  EXPECT_FALSE(DeviceSetRelationship(XPP, mouse, goneDuid, DEVICE_RELATION_PARENT));
  // An unknown relation kind is no error: the call returns TRUE and leaves both links as they
  // were.
  EXPECT_TRUE(DeviceSetRelationship(XPP, mouse, receiver->DUID, 7));  // ignored
  EXPECT_EQ(mouse->ParentDevice, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(mouse->MasterDevice, QD_INVALID_DUID_VALUE);

  // A relative the module is leaving is refused.
  receiver->UMDremoving = 1u << HIDM;
  // The removing mark is set by hand here, which puts the receiver in a state that normally exists
  // only while a removal is running.
  EXPECT_FALSE(DeviceSetRelationship(HIDM, mouse, receiver->DUID, DEVICE_RELATION_PARENT));
  receiver->UMDremoving = 0;
  // The relative is locked through the device manager's slot while it is checked, and that lock
  // has to be returned on a refusal too.
  EXPECT_EQ(receiver->RemoveLock[UMD_DEVICE_MGR].lLock, 0);

  EXPECT_TRUE(DeviceSetRelationship(HIDM, mouse, receiver->DUID, DEVICE_RELATION_MASTER));
  EXPECT_EQ(mouse->MasterDevice, receiver->DUID);
  EXPECT_EQ(mouse->UMDrelationship, 0u);
  // Parent and master are separate fields, so the same device may be both at once.
  EXPECT_TRUE(DeviceSetRelationship(HIDM, mouse, receiver->DUID, DEVICE_RELATION_PARENT));
  EXPECT_EQ(mouse->ParentDevice, receiver->DUID);
  EXPECT_EQ(mouse->UMDrelationship, 1u << HIDM);

  // The module that set the parent takes it along when it leaves.
  ASSERT_EQ(Create(XPP, kMouse, 0x11), mouse);
  // XPP joined just before, so the record survives and shows the effect: the parent link set by
  // HIDM is cleared while the master link stays.
  EXPECT_TRUE(Remove(mouse, HIDM));
  EXPECT_EQ(mouse->ParentDevice, QD_INVALID_DUID_VALUE);
  EXPECT_EQ(mouse->MasterDevice, receiver->DUID);
  EXPECT_EQ(mouse->UMDrelationship, 0u);
}

// ---------------------------------------------------------------------------
// Walks.

struct WalkLog {
  std::vector<tDevice*> seen;
  std::vector<LONG> locks;  // lLock of the walked slot during the callback
  // Null means the walk runs to the end.
  tDevice* stopAt = nullptr;
  // The lock slot whose count Walker samples; it must suit the slot the walk is asked to lock.
  ULONG slot = 0;
  // Starts true and is ANDed at each callback, so true at the end means the mutex was held at
  // every callback.
  bool mutexHeld = true;
};

// Asking from the same thread would prove nothing, because a Windows mutex can be taken again by
// its owner. A short-lived helper thread therefore tries it.
bool DeviceListMutexHeldByThisThread() {
  // Another thread cannot take a mutex this thread owns.
  HANDLE mutex = g_pGbl->hDeviceListMutex;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        // The timeout of 0 makes this a question and not a wait: WAIT_TIMEOUT says that another
        // thread owns the mutex.
        const DWORD r = WaitForSingleObject(static_cast<HANDLE>(p), 0);
        // If the attempt succeeded, the helper owns the mutex and must give it back before it
        // ends. That is also true for WAIT_ABANDONED, which hands over ownership as well.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(static_cast<HANDLE>(p));
        return r;
      },
      mutex, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code == WAIT_TIMEOUT;
}

// Shared callback of the walk tests. Returning FALSE at stopAt ends the walk and makes that device
// its result; a walk in which each callback returns TRUE gives null.
BOOL Walker(tDevice* d, ULONG_PTR ulContext, void* pContext) {
  auto* log = static_cast<WalkLog*>(pContext);
  EXPECT_EQ(ulContext, 0x5A5Au);
  log->seen.push_back(d);
  log->locks.push_back(d->RemoveLock[log->slot].lLock);
  log->mutexHeld = log->mutexHeld && DeviceListMutexHeldByThisThread();
  return d != log->stopAt;
}

TEST_F(Records, QuickWalkRunsUnderTheListMutexWithoutLocks) {
  std::vector<tDevice*> devices;
  // Alternates two modules to show that the quick walk visits devices whoever created them.
  for (int i = 0; i < 4; ++i) devices.push_back(Create(i % 2 ? HIDM : XPP, kMouse, 0));
  // -1 stands for a walk that is never stopped; 0 to 3 stop at that device.
  for (int stop = -1; stop < 4; ++stop) {
    SCOPED_TRACE(stop);
    WalkLog log;
    log.slot = XPP;
    log.stopAt = stop >= 0 ? devices[stop] : nullptr;
    tDevice* selected = DeviceParseListQuick(Walker, 0x5A5A, &log);
    EXPECT_EQ(selected, log.stopAt);
    // The device that stops the walk has been seen as well: stop 2 means three callbacks.
    const size_t expectedSeen = stop >= 0 ? stop + 1 : 4;
    ASSERT_EQ(log.seen.size(), expectedSeen);
    for (size_t i = 0; i < expectedSeen; ++i) {
      EXPECT_EQ(log.seen[i], devices[i]);
      EXPECT_EQ(log.locks[i], 0);
    }
    EXPECT_TRUE(log.mutexHeld);
  }
  EXPECT_EQ(DeviceParseListQuick(nullptr, 0, nullptr), nullptr);
  // The walks have to release the list mutex on each way out, including the early stops and the
  // null callback.
  EXPECT_FALSE(DeviceListMutexHeldByThisThread());
}

TEST_F(Records, WalkLocksEachDeviceAndSkipsThoseItCannotLock) {
  tDevice* a = Create(XPP, kMouse, 0);
  tDevice* b = Create(HIDM, kMouse, 0);
  tDevice* c = Create(XPP, kMouse, 0);
  tDevice* d = Create(XPP, kMouse, 0);
  // Set by hand to imitate a removal in progress, which makes XPP's slot refuse new locks.
  d->RemoveLock[XPP].lRemoval = 1;  // on its way out

  struct Case {
    ULONG slot;
    tDevice* stopAt;
    std::vector<tDevice*> seen;
    tDevice* result;
  } cases[] = {
      {XPP, nullptr, {a, c}, nullptr},           // b is not XPP's, d is locked out
      {XPP, a, {a}, a},
      {HIDM, nullptr, {b}, nullptr},
      {QD_DEVICE_LOCK, c, {a, b, c}, c},
      {QD_ALL_UMDS, nullptr, {a, b, c}, nullptr},
      {UMD_DEVICE_MGR, nullptr, {a, b, c, d}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slot);
    WalkLog log;
    // QD_ALL_UMDS is not a slot that can be indexed, so one module slot is sampled in its place.
    // It reads 1 on b too, although XPP never created b.
    log.slot = k.slot == QD_ALL_UMDS ? XPP : k.slot;
    log.stopAt = k.stopAt;
    EXPECT_EQ(DeviceParseList(Walker, 0x5A5A, &log, k.slot), k.result);
    EXPECT_EQ(log.seen, k.seen);
    for (LONG l : log.locks) EXPECT_EQ(l, 1);  // held during the callback
    EXPECT_FALSE(log.mutexHeld);               // and the list mutex is not
    // After each walk no slot of any device may keep a lock, whether the device was visited,
    // skipped or the one that stopped the walk.
    for (tDevice* x : {a, b, c, d})
      for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) EXPECT_EQ(x->RemoveLock[i].lLock, 0);
  }
  // Without this, TearDown could not lock XPP on d and the record would remain in the list.
  d->RemoveLock[XPP].lRemoval = 0;
}

TEST_F(Records, RemoveUmdWalkRemovesOnlyThatModulesDevices) {
  tDevice* onlyXpp = Create(XPP, kMouse, 0x20);
  tDevice* shared = Create(XPP, kMouse, 0x21);
  // Same ancestor as the line above, so this record has two modules and must outlive the removal
  // of one.
  ASSERT_EQ(Create(HIDM, kMouse, 0x21), shared);
  tDevice* onlyHidm = Create(HIDM, kMouse, 0x22);
  tDevice* kept = Create(XPP, kMouse, 0x23);
  const QD_DUID onlyXppDuid = onlyXpp->DUID;

  // The callback keeps one device.
  static tDevice* s_keep;
  s_keep = kept;
  // TRUE from the callback means remove. The record with two modules loses only XPP, and the one
  // holding HIDM alone is never offered up for XPP.
  DeviceParseListRemoveUmd([](tDevice* d, ULONG_PTR, void*) -> BOOL { return d != s_keep; }, 0, nullptr, XPP,
                           DEVICE_REMOVE_NO_CLEANUP);
  EXPECT_FALSE(Alive(onlyXppDuid));
  ASSERT_TRUE(Alive(shared->DUID));
  EXPECT_EQ(shared->UMDcreated, 1u << HIDM);
  EXPECT_EQ(onlyHidm->UMDcreated, 1u << HIDM);
  EXPECT_EQ(kept->UMDcreated, 1u << XPP);
  // The walk locks a device before asking the callback, so a device that is kept must get that
  // lock back.
  EXPECT_EQ(kept->RemoveLock[XPP].lLock, 0);
  EXPECT_EQ(CountCalls("cleanup", shared->DUID), 0u);

  // Without a callback every device of the module goes.
  DeviceParseListRemoveUmd(nullptr, 0, nullptr, HIDM, 0);
  // Both records with HIDM are destroyed now. The remaining one has XPP alone.
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 1u);
  EXPECT_TRUE(Alive(kept->DUID));
}

// ---------------------------------------------------------------------------
// Models.

TEST_F(Records, FindModelInfoReturnsTheLastModelTheCallbackAccepts) {
  // The search does not stop at the first hit. With a callback that accepts both 0x03000010 and
  // 0x03000011, the second is returned because it comes later in the table.
  struct Case {
    PFN_MODEL_COMPARE callback;
    ULONG_PTR context;
    ULONG expected;  // 0: none
  } cases[] = {
      {WndCompareDeviceModel, 0x01000017, 0x01000017},
      {WndCompareDeviceModel, 0x01000099, 0},
      // Every mouse model matches: the last one in the table wins.
      {[](const tModelInfo* m, ULONG_PTR, void*) -> BOOL { return (m->Model >> 24) == 1; }, 0, 0x01000023},
      {[](const tModelInfo* m, ULONG_PTR c, void*) -> BOOL { return m->Model == c + 1 || m->Model == c; },
       0x03000010, 0x03000011},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.context);
    tModelInfo* found = DeviceFindModelInfo(nullptr, c.callback, c.context, nullptr);
    if (c.expected == 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Model, c.expected);
    }
  }
}

TEST_F(Records, ParentRemapTextSelectsTheModel) {
  // Three parents that differ in their REMAP text: one with usable pairs, one whose destination is
  // not a number, and one with none.
  tDevice* remapping = CreateWithModel(0x03000011, {XPP}, 0x50);
  tDevice* broken = CreateWithModel(0x03000012, {XPP}, 0x51);
  tDevice* plain = CreateWithModel(0x03000010, {XPP}, 0x52);
  struct Case {
    tDevice* parent;
    ULONG model;
    ULONG expected;
  } cases[] = {
      {remapping, 0x01000020, 0x01000022},  // the last matching pair wins
      {remapping, 0x01000023, 0x01000023},  // destination not in the table
      {remapping, 0x01000017, 0x01000017},  // no pair names it
      {broken, 0x01000020, 0x01000020},     // the destination is no number
      {plain, 0x01000020, 0x01000020},      // no remap text
      {nullptr, 0x01000020, 0x01000020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model);
    // The pairs read source=destination. 0x01000020 is listed twice, to 0x01000021 and then to
    // 0x01000022, so the later destination is returned; a pair that leads nowhere leaves the model
    // that was found.
    tModelInfo* found = DeviceFindModelInfo(c.parent, WndCompareDeviceModel, c.model, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Model, c.expected);
  }
}

// A probed protocol 2.0 device matches its placeholder (hide bit value 2)
// and the model its probe wrote, in whichever order the two files were read:
// the probed model wins, and the soft assertion of a second match is not
// raised for them. A later probed model still replaces an earlier one.
TEST_F(Records, AProbedModelIsFoundBeforeOrAfterItsPlaceholder) {
  // All three texts describe the same device by the same VID, PID and QID. What sets the probed
  // ones apart is the CACHE line, and what marks the placeholder is the hide capability.
  const std::string placeholder =
      ";ZEPH\r\n[0x02000C10]\r\nNAME=placeholder keyboard\r\nVID=0x2F1D\r\nPID=0xC120\r\nQID=0x4021\r\n"
      "CAP=\\HIDE#0x2\r\nMINTERM=XPP\r\n";
  const std::string probed =
      ";ZEPH\r\n[0x02001001]\r\nNAME=probed keyboard\r\nVID=0x2F1D\r\nPID=0xC120\r\nQID=0x4021\r\n"
      "CACHE=C:\\cache\\C120_ABC_1203_0045_1.ftc\r\nMINTERM=XPP\r\n";
  const std::string reprobed =
      ";ZEPH\r\n[0x02001002]\r\nNAME=reprobed keyboard\r\nVID=0x2F1D\r\nPID=0xC120\r\nQID=0x4021\r\n"
      "CACHE=C:\\cache\\C120_ABC_1204_0045_1.ftc\r\nMINTERM=XPP\r\n";
  TempDir first, second, third;
  // The product to look for, without a cache path at first; Corded fills the path in before each
  // search.
  tHidAttributesWithPath corded = {{sizeof(HIDD_ATTRIBUTES), 0x2F1D, 0xC120, 0x0100}, ""};
  // Looks the device up by its HID attributes plus cache path, while Cordless uses the QID and the
  // path. Both ways must choose the same model.
  auto Corded = [&](const char* path) {
    snprintf(corded.sCachePath, sizeof corded.sCachePath, "%s", path);
    return DeviceFindModelInfo(nullptr, WndCompareModelHidAttributes, MODEL_IDENTITY_HID_PATH_SIZE, &corded);
  };
  auto Cordless = [](const char* path) {
    // The search hands its context on as a plain void pointer, hence the cast from const.
    return DeviceFindModelInfo(nullptr, WndCompareWeaveID, 0x4021, const_cast<char*>(path));
  };
  struct Case {
    const char* what;
    std::vector<const std::string*> files;  // one folder each, read in this order
    ULONG expected;
  } cases[] = {
      {"placeholder first", {&placeholder, &probed}, 0x02001001},
      {"placeholder last", {&probed, &placeholder}, 0x02001001},
      {"placeholder alone", {&placeholder}, 0x02000C10},
      {"a later probe wins", {&probed, &placeholder, &reprobed}, 0x02001002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading a folder adds to the table, so the models of SetUp and of the previous case have to
    // go first.
    DeviceModelTableSet(nullptr, 0);
    const TempDir* dirs[] = {&first, &second, &third};
    for (size_t i = 0; i < c.files.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(zephtest::WriteText(dirs[i]->Path() + L"models.ini", *c.files[i]));
      // The result counts the models of this folder, not the whole table, so it is 1 for each file
      // even when others were loaded before.
      ASSERT_EQ(DeviceModelTableLoadFolder(zephtest::Narrow(dirs[i]->Path()).c_str(), TRUE), 1u);
    }
    LogWatch log;
    for (tModelInfo* found : {Corded(""), Cordless("")}) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Model, c.expected);
    }
    // The quoted text is the condition of the soft assertion as it would appear in the trace.
    EXPECT_FALSE(log.Has("pFound->sFeatureCachePath")) << log.Tail();
    // The device's own cache path picks the probed model of its firmware.
    if (c.files.size() == 3) {
      // Without a path the later probe wins, but an exact path selects the model with the same
      // CACHE value, even though it is the earlier one.
      EXPECT_EQ(Corded("C:\\cache\\C120_ABC_1203_0045_1.ftc")->Model, 0x02001001u);
      EXPECT_EQ(Cordless("C:\\cache\\C120_ABC_1203_0045_1.ftc")->Model, 0x02001001u);
    }
  }
}

TEST_F(Records, SetModelCopiesNameCapabilitiesAndMinterms) {
  // Created as a keyboard on purpose, to show that setting a mouse model changes the type.
  tDevice* d = Create(XPP, kKeyboard, 0x70);
  ASSERT_TRUE(DeviceSetModel(XPP, d, Model(0x01000018)));
  EXPECT_EQ(d->DeviceType, kMouse);  // the model's type wins
  EXPECT_EQ(d->Model, 0x01000018u);
  EXPECT_EQ(d->ModelSetByUMD, XPP);
  EXPECT_EQ(d->pModelInfo, Model(0x01000018));
  EXPECT_STREQ(d->sModelName, "battery mouse");
  EXPECT_TRUE(d->bCapsLoaded);
  EXPECT_EQ(d->CapsList[QD_CAP_BAT], 0x01000000u);
  EXPECT_EQ(d->CapsList[QD_CAP_RES], 0x10u);
  EXPECT_EQ(d->CapsList[QD_CAP_HIDE], 0u);
  EXPECT_TRUE(d->MintermListLoaded);
  // The text "XPP" is one minterm with one tag, 0x10.
  ASSERT_EQ(d->MintermListCount, 1u);
  EXPECT_EQ(d->MintermList[0], 0x10u);

  // Another module changes the model: allowed, and the minterms follow.
  ASSERT_TRUE(DeviceSetModel(HIDM, d, Model(0x01000014)));
  EXPECT_EQ(d->ModelSetByUMD, HIDM);
  // A minterm text that does not parse does not make DeviceSetModel fail; it only leaves the list
  // marked as not loaded.
  EXPECT_FALSE(d->MintermListLoaded);
  EXPECT_STREQ(d->sModelName, "broken minterm mouse");

  // A name longer than the record's field is cut.
  tModelInfo longName = *Model(0x01000017);
  // Must outlive the DeviceSetModel call below, because longName only points at this buffer.
  std::string name(100, 'n');
  longName.sName = name.data();
  ASSERT_TRUE(DeviceSetModel(XPP, d, &longName));
  // One character of the field is kept for the terminating zero.
  EXPECT_EQ(strlen(d->sModelName), QD_MAX_MODEL_NAME - 1);

  // Refused: generic models, missing arguments, a client process.
  tModelInfo generic = {};
  generic.Model = 0x01000000;
  EXPECT_FALSE(DeviceSetModel(XPP, d, &generic));
  EXPECT_FALSE(DeviceSetModel(XPP, nullptr, Model(0x01000017)));
  EXPECT_FALSE(DeviceSetModel(XPP, d, nullptr));
  gbl_->ulProcessType = PROCESS_CLIENT;
  EXPECT_FALSE(DeviceSetModel(XPP, d, Model(0x01000017)));
  gbl_->ulProcessType = PROCESS_MAIN;
  // A refused call leaves the earlier model in place. The record holds a pointer to longName
  // itself, a local variable, so a table model must be set before the test returns.
  EXPECT_EQ(d->pModelInfo, &longName);
  ASSERT_TRUE(DeviceSetModel(XPP, d, Model(0x01000017)));  // before longName goes
}

TEST_F(Records, MintermTextParsing) {
  // A star combines tags into one value and white space starts the next: "XPP*USB" is 0x10 | 0x20
  // = 0x30, while "XPP USB" gives 0x10 and 0x20. Tags are case-sensitive, and one unknown word or
  // sign makes the whole text fail.
  struct Case {
    const char* text;
    BOOL loaded;
    std::vector<DWORD> minterms;
    bool tooMany = false;
  } cases[] = {
      {nullptr, TRUE, {}},
      {"", TRUE, {}},
      {"XPP*", TRUE, {}},  // the pending tag is dropped at the end
      {"XPP*USB", TRUE, {0x30}},
      {"XPP USB", TRUE, {0x10, 0x20}},
      {"XPP+USB", FALSE, {}},
      {"XPP*HIDM HIDM*HIDC", TRUE, {0x50, 0xC0}},
      {"\t ZWR*XPP\tKTC  ", TRUE, {0x80000012, 0x4}},
      {"ZWH*HIDN*HIDP*HIDK*HIDO*MOU", TRUE, {0x40001F02}},
      {"XPP HIDM HIDC HIDN USB MOU", TRUE, {0x10, 0x40, 0x80, 0x100, 0x20}, true},  // the sixth is dropped
      {"HIDX", FALSE, {}},
      {"xpp", FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    // A zeroed record on the stack is enough, because parsing works on the record and the model
    // alone.
    tDevice d = {};
    // A leftover count, to show that a successful parse replaces the list and does not append to
    // it.
    d.MintermListCount = 3;
    tModelInfo m = {};
    m.Model = 0x01000001;
    m.sMinterm = const_cast<char*>(c.text);
    LogWatch log;
    EXPECT_EQ(DeviceLoadMintermList(&d, &m), c.loaded);
    // After a failure only the trace line is checked; the contents of the list are not specified
    // here.
    if (!c.loaded) {
      EXPECT_LOG(log, "DeviceLoadMintermList - parse error");
      continue;
    }
    ASSERT_EQ(d.MintermListCount, c.minterms.size());
    for (size_t i = 0; i < c.minterms.size(); ++i) EXPECT_EQ(d.MintermList[i], c.minterms[i]) << i;
    // Too many minterms is no parse error: the first five are kept, the call succeeds, and the
    // trace names the full text.
    if (c.tooMany) {
      EXPECT_LOG(log, "Too many (>5) minterms found in 'XPP HIDM HIDC HIDN USB MOU'");
    }
  }
}

TEST_F(Records, MintermAndCapabilityTexts) {
  // The text follows a fixed tag order and not the bit order: USB is 0x20 but comes after HIDN,
  // which is 0x100. A star is put only between tags, so "HIDM " followed by USB needs none.
  struct Case {
    ULONG mask;
    const char* start;
    const char* expected;
  } cases[] = {
      {0x80000012, "", "ZWR*XPP"},
      {0x2, "", ""},  // no tag covers the bit alone
      {0x50, "", "XPP*HIDM"},
      {0x1FF6, "", "KTC*XPP*MOU*HIDM*HIDC*HIDN*USB*HIDP*HIDK*HIDO"},
      {0x20, "HIDM ", "HIDM USB"},  // appended
      {0, "KTC", "KTC"},
  };
  for (const Case& c : cases) {
    char text[QD_MINTERM_TEXT_SIZE];
    strcpy(text, c.start);
    // Appends to what the buffer already holds, so the buffer must contain a terminated string and
    // have the full QD_MINTERM_TEXT_SIZE.
    DeviceBuildMintermString(c.mask, text);
    EXPECT_STREQ(text, c.expected) << std::hex << c.mask;
  }
  // Only whole tags go into a full buffer.
  {
    char text[QD_MINTERM_TEXT_SIZE];
    // 59 characters plus "XPP" make 62. Adding "*HIDM" would make 67, which no longer fits, so
    // neither the star nor part of the tag is written.
    const std::string start(59, 'a');
    strcpy(text, start.c_str());
    DeviceBuildMintermString(0x50, text);
    EXPECT_EQ(std::string(text), start + "XPP");
  }
  EXPECT_STREQ(DeviceMintermTraceText(0), "NONE");
  EXPECT_STREQ(DeviceMintermTraceText(0x50), "XPP*HIDM");
  // The trace text is shorter and follows another rule: it may end inside a tag and marks the cut
  // with a plus sign.
  EXPECT_STREQ(DeviceMintermTraceText(0x1FF6), "KTC*XPP*MOU*HIDM*HIDC*HIDN*USB*H+");

  ULONG values[QD_CAPS_COUNT] = {};
  // A capability with value 1 is written as its bare name, any other value that is not 0 as
  // name#0x with eight digits, and 0 is left out. Index 8 gives "\HIDE" and index 28
  // "\RES#0x00000010".
  values[8] = 1;
  values[28] = 0x10;
  char caps[QD_CAPS_TEXT_SIZE];
  // The filler shows that the builder starts from the beginning of the buffer and terminates the
  // text itself, without relying on what was there.
  memset(caps, 'x', sizeof caps);
  DeviceBuildCapabilityString(values, caps);
  EXPECT_STREQ(caps, "\\HIDE\\RES#0x00000010");
  values[0] = 0x01000000;
  values[61] = 1;
  DeviceBuildCapabilityString(values, caps);
  EXPECT_STREQ(caps, "\\BAT#0x01000000\\HIDE\\RES#0x00000010\\PSDET");

  // Every capability named in a text comes back when the model is loaded.
  tDevice d = {};
  tModelInfo m = {};
  // The model points at the same local buffer, so when the text is rebuilt below, the second load
  // reads the new text.
  m.sCapabilities = caps;
  ASSERT_TRUE(DeviceLoadCapabilities(&d, &m));
  // The round trip covers absent entries as well, which must come back as 0.
  for (ULONG i = 0; i < QD_CAPS_COUNT; ++i) EXPECT_EQ(d.CapsList[i], values[i]) << i;

  // More than the text holds: it ends after a whole entry, in index order.
  for (ULONG& v : values) v = 0x12345678;
  DeviceBuildCapabilityString(values, caps);
  EXPECT_LT(strlen(caps), QD_CAPS_TEXT_SIZE);
  EXPECT_EQ(std::string(caps).rfind("\\BAT#0x12345678\\CH#0x12345678\\CHLD#0x12345678", 0), 0u);
  tDevice full = {};
  ASSERT_TRUE(DeviceLoadCapabilities(&full, &m));
  ULONG loaded = 0;
  for (ULONG i = 0; i < QD_CAPS_COUNT; ++i) {
    // A number cut in the middle would load as some other value, so finding just 0 or the full
    // value shows that the text ended between entries.
    EXPECT_TRUE(full.CapsList[i] == 0 || full.CapsList[i] == 0x12345678u) << i;
    if (full.CapsList[i]) ++loaded;
  }
  // As many capabilities loaded as there are entries in the text, so none was lost in reading.
  EXPECT_EQ(Occurrences(caps, "#0x12345678"), loaded);
}

TEST_F(Records, CapabilityCombinesWithTheParentChain) {
  tDevice* receiver = Create(XPP, kReceiver, 0x10);
  tDevice* mouse = Create(XPP, kMouse, 0x11);
  ASSERT_TRUE(DeviceSetRelationship(XPP, mouse, receiver->DUID, DEVICE_RELATION_PARENT));
  receiver->bCapsLoaded = mouse->bCapsLoaded = TRUE;
  // 0xC and 0xA are chosen so that the bit operations give different results: AND is 0x8, OR 0xE,
  // XOR 0x6, and the sum 12 + 10 = 22 is 0x16.
  mouse->CapsList[7] = 0xC;
  receiver->CapsList[7] = 0xA;

  struct Case {
    ULONG combine;
    ULONG expected;
  } cases[] = {
      {QD_CAP_OWN, 0xC},   {QD_CAP_AND, 0x8}, {QD_CAP_OR, 0xE},     {QD_CAP_XOR, 0x6},
      {QD_CAP_BOTH, 1},    {QD_CAP_EITHER, 1}, {QD_CAP_MAX, 0xC},   {QD_CAP_MIN, 0xA},
      {QD_CAP_SUM, 0x16},  {QD_CAP_PARENT, 0xA}, {10, 0xC},
  };
  for (const Case& c : cases) {
    // An unknown way of combining, 10 here, falls back to the device's own value.
    EXPECT_EQ(DeviceGetCapability(mouse, 7, c.combine), c.expected) << c.combine;
    EXPECT_EQ(DeviceGetCapability(receiver, 7, c.combine), 0xAu) << "no parent: own value";
  }
  // Reading the parent's value takes a lock on the parent, and it has to be returned after each
  // query.
  EXPECT_EQ(receiver->RemoveLock[UMD_DEVICE_MGR].lLock, 0);

  // With a parent value of 0, BOTH and EITHER part ways: 0xC and 0 give 0 for the first and 1 for
  // the second.
  receiver->CapsList[7] = 0;
  EXPECT_EQ(DeviceGetCapability(mouse, 7, QD_CAP_BOTH), 0u);
  EXPECT_EQ(DeviceGetCapability(mouse, 7, QD_CAP_EITHER), 1u);
  // A parent without capabilities counts as having all of them.
  receiver->bCapsLoaded = FALSE;
  // The unloaded parent contributes all ones, and 0xC combined with that by OR stays all ones.
  EXPECT_EQ(DeviceGetCapability(mouse, 7, QD_CAP_OR), 0xFFFFFFFFu);
  mouse->bCapsLoaded = FALSE;
  EXPECT_EQ(DeviceGetCapability(mouse, 7, QD_CAP_OWN), 0xFFFFFFFFu);
  EXPECT_EQ(DeviceGetCapability(nullptr, 7, QD_CAP_OWN), 0xFFFFFFFFu);
}

TEST_F(Records, ModelTableCanBeInstalledFromHeapRecords) {
  // The array must come from the process heap because the table frees it. Zeroed memory leaves the
  // text pointers null for fields that are not set.
  auto* models = static_cast<tModelInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 2 * sizeof(tModelInfo)));
  ASSERT_NE(models, nullptr);
  models[0].Model = 0x05000001;
  models[1].Model = 0x05000002;
  const char name[] = "speaker";
  // The name is a heap block of its own, since it passes to the table together with its record.
  // sizeof includes the terminating zero.
  models[1].sName = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, sizeof name));
  memcpy(models[1].sName, name, sizeof name);
  DeviceModelTableSet(models, 2);  // takes the records over and frees the array
  EXPECT_EQ(g_pMain->ulModelCount, 2u);
  EXPECT_EQ(Model(0x01000017), nullptr);  // the table from the folder is gone
  ASSERT_NE(Model(0x05000002), nullptr);
  // The records keep their order, so the second one is entry 1 of the table. The local pointer
  // models must not be used after the hand-over.
  EXPECT_EQ(Model(0x05000002), &g_pMain->ModelTable[1]);
  EXPECT_STREQ(Model(0x05000002)->sName, "speaker");
  EXPECT_NE(Model(0x05000001), nullptr);
  // An empty table has a null pointer as well as a count of 0.
  DeviceModelTableSet(nullptr, 0);
  EXPECT_EQ(g_pMain->ulModelCount, 0u);
  EXPECT_EQ(g_pMain->ModelTable, nullptr);
}

}  // namespace
