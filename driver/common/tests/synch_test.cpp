// Remove locks, critical regions, thread stops and the dead-handle list.
// Trace lines are checked in the log file that the trace output writes,
// which this program points at a file of its own.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "DbgTrace.h"
#include "QdDevice.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TraceLog.h"

using zephtest::LogWatch;
using zephtest::ReadFileBytes;
using zephtest::RegValueGuard;

namespace {

constexpr ULONG kLockId = 5;  // any owner id; it only labels trace lines

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("SYNCHTST"));


// Shortens the waits for one test and puts the defaults back.
struct TimingGuard {
  TimingGuard(DWORD pollMs, ULONG maxPolls, DWORD regionMs = CRITICAL_REGION_WAIT,
              DWORD stopMs = STOP_THREAD_WAIT) {
    SynchSetRemovalTiming(pollMs, maxPolls);
    SynchSetWaitTimeouts(regionMs, stopMs);
  }
  ~TimingGuard() {
    SynchSetRemovalTiming(REMOVAL_POLL_MS, REMOVAL_TIMEOUT);
    SynchSetWaitTimeouts(CRITICAL_REGION_WAIT, STOP_THREAD_WAIT);
  }
};

ULONGLONG NowMs() { return GetTickCount64(); }

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

bool IsOpen(HANDLE h) {
  DWORD flags;
  return GetHandleInformation(h, &flags) != 0;
}

// Whether another thread can take the mutex at once (it gives it back).
bool FreeForOthers(HANDLE mutex) {
  bool taken = false;
  std::thread([&] {
    DWORD r = WaitForSingleObject(mutex, 0);
    taken = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (taken) ReleaseMutex(mutex);
  }).join();
  return taken;
}

constexpr DWORD kAllModules = (1u << QD_UMD_COUNT) - 1;

class RemoveLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = std::make_unique<tDevice>();
    dev_->DUID = dev_->ThisPos = 0x00123004;
    strcpy(dev_->sModelName, "Test Mouse");
  }
  void TearDown() override { SynchSetDeviceListMutex(nullptr); }

  // Slot i holds lLock (i % 3) and lRemoval 0, so a change shows.
  void SetDistinctHolds() {
    for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) dev_->RemoveLock[i].lLock = static_cast<LONG>(i % 3);
  }
  std::array<tRemoveLock, QD_REMOVE_LOCK_COUNT> Snapshot() const {
    std::array<tRemoveLock, QD_REMOVE_LOCK_COUNT> s;
    for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) s[i] = dev_->RemoveLock[i];
    return s;
  }
  void ExpectLocks(const std::array<tRemoveLock, QD_REMOVE_LOCK_COUNT>& want) const {
    for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) {
      EXPECT_EQ(dev_->RemoveLock[i].lLock, want[i].lLock) << "slot " << i;
      EXPECT_EQ(dev_->RemoveLock[i].lRemoval, want[i].lRemoval) << "slot " << i;
    }
  }

  std::unique_ptr<tDevice> dev_;
};

// ---------------------------------------------------------------------------
// AcquireRemoveLock / ReleaseRemoveLock

TEST_F(RemoveLockTest, AdmissionAndRangeByModuleIndex) {
  struct Case {
    ULONG umd;
    DWORD created;
    BOOL admitted;
    DWORD lockedSlots;  // slots whose lLock becomes 1
  };
  const Case cases[] = {
      {UMD_DEVICE_MGR, 0, TRUE, 1u << 0},          // the device manager always
      {QD_DEVICE_LOCK, 0, TRUE, 1u << 13},         // the record's own slot always
      {QD_ALL_UMDS, 0, TRUE, kAllModules},         // every module slot, not 13
      {UMD_XRPP, 1u << UMD_XRPP, TRUE, 1u << 4},
      {UMD_XRPP, kAllModules & ~(1u << UMD_XRPP), FALSE, 0},
      {UMD_GLIDEMARK, 0, FALSE, 0},
      {UMD_HIDFILT_OTHER, 1u << UMD_HIDFILT_OTHER, TRUE, 1u << 12},
      {15, kAllModules, FALSE, 0},                 // no such index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umd " << c.umd << " created 0x" << std::hex << c.created);
    SetUp();
    dev_->UMDcreated = c.created;
    EXPECT_EQ(AcquireRemoveLock(c.umd, kLockId, dev_.get()), c.admitted);
    for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) {
      EXPECT_EQ(dev_->RemoveLock[i].lLock, static_cast<LONG>((c.lockedSlots >> i) & 1)) << "slot " << i;
      EXPECT_EQ(dev_->RemoveLock[i].lRemoval, 0) << "slot " << i;
    }
    if (c.admitted) {
      EXPECT_EQ(IsRemoveLockOwned(c.umd, dev_.get()), TRUE);
      EXPECT_EQ(ReleaseRemoveLock(c.umd, kLockId, dev_.get()), TRUE);
      for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) EXPECT_EQ(dev_->RemoveLock[i].lLock, 0) << "slot " << i;
    }
  }
}

TEST_F(RemoveLockTest, AllModulesRollBackExactlyOnPendingRemoval) {
  for (ULONG pending : {0ul, 5ul, 12ul}) {
    SCOPED_TRACE(testing::Message() << "pending slot " << pending);
    SetUp();
    SetDistinctHolds();
    dev_->RemoveLock[pending].lRemoval = 1;
    const auto before = Snapshot();
    LogWatch log;
    EXPECT_EQ(AcquireRemoveLock(QD_ALL_UMDS, kLockId, dev_.get()), FALSE);
    ExpectLocks(before);
    EXPECT_LOG(log, "AcquireRemoveLock - REMOVAL is pending for UMD " + std::to_string(pending) + ".");
  }
}

TEST_F(RemoveLockTest, AllModulesIgnoreRemovalOfTheRecordSlot) {
  SetDistinctHolds();
  dev_->RemoveLock[QD_DEVICE_LOCK].lRemoval = 1;
  auto want = Snapshot();
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i) ++want[i].lLock;
  EXPECT_EQ(AcquireRemoveLock(QD_ALL_UMDS, kLockId, dev_.get()), TRUE);
  ExpectLocks(want);
}

TEST_F(RemoveLockTest, ModuleThatDidNotCreateTheDeviceIsRefused) {
  dev_->UMDcreated = 1u << UMD_USBFILT;
  int block = 0;
  dev_->pUMDinfo[UMD_XRPP] = &block;  // a stale private block is a programming error
  LogWatch log;
  EXPECT_EQ(AcquireRemoveLock(UMD_XRPP, kLockId, dev_.get()), FALSE);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lLock, 0);
  EXPECT_LOG(log, "Device 0x00123004 Test Mouse was not created by UMD:");
  EXPECT_LOG(log, "assert pDevice->pUMDinfo[ DeviceUMD ] == NULL");
}

TEST_F(RemoveLockTest, MissingDeviceIsReported) {
  LogWatch log;
  EXPECT_EQ(AcquireRemoveLock(UMD_XRPP, kLockId, nullptr), FALSE);
  EXPECT_EQ(ReleaseRemoveLock(UMD_XRPP, kLockId, nullptr), FALSE);
  EXPECT_EQ(RequestRemoval(UMD_XRPP, nullptr, FALSE, kLockId), FALSE);
  EXPECT_EQ(IsRemovalPending(UMD_XRPP, nullptr), FALSE);
  EXPECT_LOG(log, "pDevice is NULL - DeviceUMD:4 - ulLockId:");
  EXPECT_LOG(log, "ReleaseRemoveLock - pDevice is NULL - DeviceUMD:4 - ulLockId:");
}

TEST_F(RemoveLockTest, PendingAndOwnedOverTheRange) {
  struct Case {
    ULONG umd;
    DWORD heldSlots;
    DWORD removalSlots;
    BOOL pending;
    BOOL owned;
  };
  const Case cases[] = {
      {QD_ALL_UMDS, kAllModules, 0, FALSE, TRUE},
      {QD_ALL_UMDS, kAllModules & ~(1u << 7), 0, FALSE, FALSE},
      {QD_ALL_UMDS, 0, 1u << 12, TRUE, FALSE},
      {QD_ALL_UMDS, 1u << 13, 1u << 13, FALSE, FALSE},  // slot 13 is not a module slot
      {QD_DEVICE_LOCK, 1u << 13, 1u << 13, TRUE, TRUE},
      {UMD_USBFILT, 1u << 5, 0, FALSE, TRUE},
      {UMD_USBFILT, ~(1u << 5), 1u << 4, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umd " << c.umd << " held 0x" << std::hex << c.heldSlots
                                    << " removal 0x" << c.removalSlots);
    SetUp();
    for (ULONG i = 0; i < QD_REMOVE_LOCK_COUNT; ++i) {
      dev_->RemoveLock[i].lLock = (c.heldSlots >> i) & 1;
      dev_->RemoveLock[i].lRemoval = (c.removalSlots >> i) & 1;
    }
    EXPECT_EQ(IsRemovalPending(c.umd, dev_.get()), c.pending);
    EXPECT_EQ(IsRemoveLockOwned(c.umd, dev_.get()), c.owned);
  }
}

// ---------------------------------------------------------------------------
// RequestRemoval

TEST_F(RemoveLockTest, SecondRequestFailsAtOnceAndSlotStaysClosed) {
  dev_->UMDcreated = 1u << UMD_XRPP;
  EXPECT_EQ(RequestRemoval(UMD_XRPP, dev_.get(), FALSE, kLockId), TRUE);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lRemoval, 1);

  dev_->RemoveLock[UMD_XRPP].lLock = 1;  // a holder would make the first request wait
  LogWatch log;
  TimingGuard timing(20000, 1);  // a wait for the holder would take one 20 s poll
  const ULONGLONG start = NowMs();
  EXPECT_EQ(RequestRemoval(UMD_XRPP, dev_.get(), FALSE, kLockId), FALSE);
  EXPECT_LT(NowMs() - start, 10000u);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lRemoval, 2);
  EXPECT_LOG(log, "Device is already being removed by someone else");

  dev_->RemoveLock[UMD_XRPP].lLock = 0;
  EXPECT_EQ(AcquireRemoveLock(UMD_XRPP, kLockId, dev_.get()), FALSE);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lLock, 0);
}

TEST_F(RemoveLockTest, RecordSlotRemovalDependsOnCreatedModules) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  SynchSetDeviceListMutex(mutex.h);
  struct Case {
    DWORD created;
    BOOL result;
    LONG removal;
  };
  for (const Case& c : {Case{1u << UMD_HIDFILT_MOUSE, FALSE, 0}, Case{0, TRUE, 1}}) {
    SCOPED_TRACE(testing::Message() << "created 0x" << std::hex << c.created);
    SetUp();
    dev_->UMDcreated = c.created;
    LogWatch log;
    EXPECT_EQ(RequestRemoval(QD_DEVICE_LOCK, dev_.get(), FALSE, kLockId), c.result);
    EXPECT_EQ(dev_->RemoveLock[QD_DEVICE_LOCK].lRemoval, c.removal);
    EXPECT_TRUE(FreeForOthers(mutex.h));
    if (!c.result) {
      EXPECT_LOG(log, "there is still a UMD created, or a new UMD just attached to this device and revived it");
    }
  }
}

TEST_F(RemoveLockTest, ModuleJoiningUnderTheListMutexRevivesTheRecord) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  SynchSetDeviceListMutex(mutex.h);
  Handle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread joiner([&] {
    WaitForSingleObject(mutex.h, INFINITE);
    SetEvent(held.h);
    Sleep(200);
    dev_->UMDcreated |= 1u << UMD_HIDFILT_CC;  // a module joins the record
    ReleaseMutex(mutex.h);
  });
  WaitForSingleObject(held.h, INFINITE);
  EXPECT_EQ(RequestRemoval(QD_DEVICE_LOCK, dev_.get(), FALSE, kLockId), FALSE);
  joiner.join();
  EXPECT_EQ(dev_->RemoveLock[QD_DEVICE_LOCK].lRemoval, 0);
}

TEST_F(RemoveLockTest, MissingListMutexIsReportedAndRemovalGoesOn) {
  LogWatch log;
  EXPECT_EQ(RequestRemoval(QD_DEVICE_LOCK, dev_.get(), FALSE, kLockId), TRUE);
  EXPECT_EQ(dev_->RemoveLock[QD_DEVICE_LOCK].lRemoval, 1);
  EXPECT_LOG(log, "couldn't acquire mutex pDevice->hDeviceListMutex");
}

TEST_F(RemoveLockTest, CallerGivesUpItsOwnHoldFirst) {
  dev_->UMDcreated = 1u << UMD_XRPP;
  ASSERT_EQ(AcquireRemoveLock(UMD_XRPP, kLockId, dev_.get()), TRUE);
  // A removal that waited on the caller's own hold would take one 20 s poll.
  TimingGuard timing(20000, 1);
  const ULONGLONG start = NowMs();
  EXPECT_EQ(RequestRemoval(UMD_XRPP, dev_.get(), TRUE, kLockId), TRUE);
  EXPECT_LT(NowMs() - start, 10000u);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lLock, 0);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lRemoval, 1);
}

TEST_F(RemoveLockTest, RemovalWaitsForHoldersAndRefusesNewOnes) {
  dev_->UMDcreated = 1u << UMD_XRPP;
  ASSERT_EQ(AcquireRemoveLock(UMD_XRPP, kLockId, dev_.get()), TRUE);
  std::atomic<BOOL> newcomer{TRUE};
  std::atomic<LONG> locksSeenByNewcomer{-1};
  std::atomic<bool> released{false};
  std::thread holder([&] {
    // Once the removal is asked for; then the hold lasts long enough for a
    // removal that does not wait to return while it is still there.
    zephtest::WaitFor([&] { return dev_->RemoveLock[UMD_XRPP].lRemoval != 0; });
    newcomer = AcquireRemoveLock(UMD_XRPP, kLockId, dev_.get());
    locksSeenByNewcomer = dev_->RemoveLock[UMD_XRPP].lLock;
    Sleep(150);
    released = true;
    ReleaseRemoveLock(UMD_XRPP, kLockId, dev_.get());
  });
  const ULONGLONG start = NowMs();
  EXPECT_EQ(RequestRemoval(UMD_XRPP, dev_.get(), FALSE, kLockId), TRUE);
  const ULONGLONG elapsed = NowMs() - start;
  EXPECT_TRUE(released) << "the removal returned while the hold was there";
  holder.join();
  EXPECT_LT(elapsed, 15000u);  // the full wait is 30 s
  EXPECT_EQ(newcomer.load(), FALSE);
  EXPECT_EQ(locksSeenByNewcomer.load(), 1);
  EXPECT_EQ(dev_->RemoveLock[UMD_XRPP].lLock, 0);
}

TEST_F(RemoveLockTest, RemovalCompletesAfterThePollLimit) {
  TimingGuard timing(10, 5);
  dev_->UMDcreated = 1u << UMD_XRPP;
  dev_->RemoveLock[UMD_XRPP].lLock = 1;  // a holder that never leaves
  LogWatch log;
  const ULONGLONG start = NowMs();
  EXPECT_EQ(RequestRemoval(UMD_XRPP, dev_.get(), FALSE, kLockId), TRUE);
  const ULONGLONG elapsed = NowMs() - start;
  EXPECT_GE(elapsed, 40u);
  EXPECT_LT(elapsed, 15000u);  // the full wait is 30 s
  EXPECT_LOG(log, "assert ulTimeOut < REMOVAL_TIMEOUT");
  EXPECT_LOG(log, "RequestRemoval - Exit TRUE.");
}

TEST_F(RemoveLockTest, RemovalOfAllModulesMarksEveryModuleSlot) {
  TimingGuard timing(10, 5);
  dev_->RemoveLock[UMD_DEBUG].lRemoval = 1;  // already being removed: skipped, not waited for
  dev_->RemoveLock[UMD_DEBUG].lLock = 1;
  RequestRemovalAllUmds(dev_.get());
  for (ULONG i = 0; i < QD_UMD_COUNT; ++i)
    EXPECT_EQ(dev_->RemoveLock[i].lRemoval, i == UMD_DEBUG ? 2 : 1) << "slot " << i;
  EXPECT_EQ(dev_->RemoveLock[QD_DEVICE_LOCK].lRemoval, 0);
}

// ---------------------------------------------------------------------------
// Plain remove locks

TEST(PlainLock, AdmissionAndRelease) {
  struct Case {
    LONG lock, removal;
    BOOL admitted;
    LONG lockAfter;
  };
  const Case cases[] = {
      {0, 0, TRUE, 1},
      {2, 0, TRUE, 3},
      {0, 1, FALSE, 0},
      {1, 3, FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lLock " << c.lock << " lRemoval " << c.removal);
    tRemoveLock l{c.lock, c.removal};
    EXPECT_EQ(AcquireLock(&l), c.admitted);
    EXPECT_EQ(l.lLock, c.lockAfter);
    EXPECT_EQ(l.lRemoval, c.removal);
    if (c.admitted) {
      ReleaseLock(&l);
      EXPECT_EQ(l.lLock, c.lock);
    }
  }
}

TEST(PlainLock, ReleaseBelowZeroIsReportedAndKept) {
  tRemoveLock l{0, 0};
  LogWatch log;
  ReleaseLock(&l);
  EXPECT_EQ(l.lLock, -1);
  EXPECT_LOG(log, "Remove Lock count (-1).");
}

TEST(PlainLock, SignalRemovalOnlyOnce) {
  tRemoveLock l{0, 0};
  ASSERT_EQ(AcquireLock(&l), TRUE);
  EXPECT_EQ(SignalRemoval(&l), TRUE);
  EXPECT_EQ(l.lRemoval, 1);
  EXPECT_EQ(l.lLock, 1);  // the caller keeps its hold
  LogWatch log;
  EXPECT_EQ(SignalRemoval(&l), FALSE);
  EXPECT_EQ(l.lRemoval, 2);
  EXPECT_LOG(log, "Removal already requested.");
  EXPECT_EQ(AcquireLock(&l), FALSE);
}

TEST(PlainLock, WaitForLocksDrainsToTheCallersHold) {
  tRemoveLock l{1, 1};
  EXPECT_EQ(WaitForLocks(&l), TRUE);  // only the caller's own hold

  l.lLock = 2;
  std::atomic<bool> released{false};
  LogWatch log;
  std::thread other([&] {
    zephtest::WaitFor([&] { return log.Has("Lock is held. Waiting"); });  // once the wait has begun
    released = true;
    ReleaseLock(&l);
  });
  const ULONGLONG start = NowMs();
  EXPECT_EQ(WaitForLocks(&l), TRUE);
  const ULONGLONG elapsed = NowMs() - start;
  EXPECT_TRUE(released) << "the wait ended while the other hold was there";
  other.join();
  EXPECT_LT(elapsed, 15000u);  // the full wait is 30 s
  EXPECT_EQ(l.lLock, 1);
  EXPECT_LOG(log, "Lock is held. Waiting for 100 ms... (1/300)");
}

TEST(PlainLock, WaitForLocksGivesUpAfterThePollLimit) {
  TimingGuard timing(10, 5);
  tRemoveLock l{2, 1};
  LogWatch log;
  EXPECT_EQ(WaitForLocks(&l), FALSE);
  EXPECT_EQ(l.lLock, 2);
  EXPECT_LOG(log, "Lock is held. Waiting for 10 ms... (5/5)");
  EXPECT_LOG(log, "assert ulTimeOut < REMOVAL_TIMEOUT");
}

TEST(PlainLock, SignalRemovalAndWait) {
  tRemoveLock l{0, 0};
  ASSERT_EQ(AcquireLock(&l), TRUE);
  EXPECT_EQ(SignalRemovalAndWait(&l), TRUE);
  EXPECT_EQ(l.lRemoval, 1);

  l.lLock = 2;  // another holder: a second request must not wait for it
  TimingGuard timing(20000, 1);  // a wait for it would take one 20 s poll
  const ULONGLONG start = NowMs();
  EXPECT_EQ(SignalRemovalAndWait(&l), FALSE);
  EXPECT_LT(NowMs() - start, 10000u);
}

// ---------------------------------------------------------------------------
// Dead handles

TEST(DeadHandles, CloseEarlyThenOwnerCleanUpClosesOnce) {
  HANDLE owner = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(owner, nullptr);
  const HANDLE value = owner;

  EXPECT_EQ(CloseHandleCleanupLater(value), TRUE);
  EXPECT_FALSE(IsOpen(value));
  EXPECT_EQ(IsDeadHandle(value), TRUE);
  LogWatch log;
  EXPECT_EQ(CloseHandleCleanupLater(value), FALSE);  // not closed a second time
  EXPECT_LOG(log, "is already in DeadHandles list at slot");

  // The system may hand the value out again; the owner's late clean-up must
  // leave that new object alone.
  HANDLE reused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(reused, nullptr);
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(CleanUpHandle(&owner), FALSE);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(IsOpen(reused));
  EXPECT_EQ(IsDeadHandle(value), FALSE);  // the slot is free again

  EXPECT_EQ(CleanUpHandle(&reused), TRUE);
  EXPECT_EQ(reused, nullptr);
}

TEST(DeadHandles, CleanUpOfOwnHandle) {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE value = h;
  EXPECT_EQ(CleanUpHandle(&h), TRUE);
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(IsOpen(value));
}

TEST(DeadHandles, NoneAndInvalidAreLeftAlone) {
  for (HANDLE none : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    HANDLE h = none;
    SetLastError(ERROR_GEN_FAILURE);
    EXPECT_EQ(CleanUpHandle(&h), FALSE);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(h, none);
    EXPECT_EQ(CloseHandleCleanupLater(none), FALSE);
    EXPECT_EQ(IsDeadHandle(none), FALSE);
  }
  LogWatch log;
  EXPECT_EQ(CleanUpHandle(nullptr), FALSE);
  EXPECT_LOG(log, "Got NULL pointer.n");
}

TEST(DeadHandles, FreeSlotsDoNotMatchNoHandle) {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(CloseHandleCleanupLater(h), TRUE);
  ASSERT_EQ(CleanUpHandle(&h), FALSE);  // slot used once, free now
  EXPECT_EQ(IsDeadHandle(nullptr), FALSE);
}

TEST(DeadHandles, FullListStillClosesButDoesNotRecord) {
  std::array<HANDLE, MAX_DEVICES + 1> handles;
  for (HANDLE& h : handles) {
    h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
  }
  LogWatch log;
  for (HANDLE h : handles) EXPECT_EQ(CloseHandleCleanupLater(h), TRUE);
  for (HANDLE h : handles) EXPECT_FALSE(IsOpen(h));
  for (ULONG i = 0; i < MAX_DEVICES; ++i) EXPECT_EQ(IsDeadHandle(handles[i]), TRUE) << i;
  EXPECT_EQ(IsDeadHandle(handles[MAX_DEVICES]), FALSE);
  EXPECT_LOG(log, "assert i != MAX_DEVICES");

  // The owners' clean-up frees every slot without closing anything.
  for (ULONG i = 0; i < MAX_DEVICES; ++i) {
    HANDLE h = handles[i];
    EXPECT_EQ(CleanUpHandle(&h), FALSE);
    EXPECT_EQ(GetLastError(), 0u);
  }
  for (ULONG i = 0; i < MAX_DEVICES; ++i) EXPECT_EQ(IsDeadHandle(handles[i]), FALSE) << i;
}

// ---------------------------------------------------------------------------
// Critical regions

TEST(CriticalRegion, EnterOwnsLeaveReleases) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  EXPECT_EQ(CriticalRegionEnter(mutex.h, nullptr), TRUE);
  EXPECT_FALSE(FreeForOthers(mutex.h));
  EXPECT_EQ(CriticalRegionLeave(mutex.h), TRUE);
  EXPECT_TRUE(FreeForOthers(mutex.h));
}

TEST(CriticalRegion, AbandonedMutexIsEnteredAndOwned) {
  for (bool withCancel : {false, true}) {
    SCOPED_TRACE(withCancel ? "with cancel event" : "without cancel event");
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    Handle cancel(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread([&] { WaitForSingleObject(mutex.h, INFINITE); }).join();  // ends owning it
    LogWatch log;
    EXPECT_EQ(CriticalRegionEnter(mutex.h, withCancel ? cancel.h : nullptr), TRUE);
    EXPECT_FALSE(FreeForOthers(mutex.h));
    EXPECT_EQ(CriticalRegionLeave(mutex.h), TRUE);
    EXPECT_TRUE(FreeForOthers(mutex.h));
    EXPECT_LOG(log, "CriticalRegionEnter - Exit - bStatus:1 - dwStatus:0x81.");
  }
}

TEST(CriticalRegion, CancelEventEndsTheWait) {
  for (bool heldElsewhere : {true, false}) {
    SCOPED_TRACE(heldElsewhere ? "mutex held by another thread" : "mutex free");
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    Handle cancel(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread owner, canceller;
    if (heldElsewhere) {
      owner = std::thread([&] {
        WaitForSingleObject(mutex.h, INFINITE);
        SetEvent(owned.h);
        WaitForSingleObject(release.h, INFINITE);
        ReleaseMutex(mutex.h);
      });
      WaitForSingleObject(owned.h, INFINITE);
      canceller = std::thread([&] {
        Sleep(100);
        SetEvent(cancel.h);
      });
    } else {
      SetEvent(cancel.h);
    }
    LogWatch log;
    TimingGuard timing(REMOVAL_POLL_MS, REMOVAL_TIMEOUT, 60000);
    const ULONGLONG start = NowMs();
    EXPECT_EQ(CriticalRegionEnter(mutex.h, cancel.h), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_LT(NowMs() - start, 30000u);  // the mutex wait is 60 s here
    EXPECT_LOG(log, "Cancel event fired. Mutex not held.");
    SetEvent(release.h);
    if (owner.joinable()) owner.join();
    if (canceller.joinable()) canceller.join();
    EXPECT_TRUE(FreeForOthers(mutex.h));  // this thread does not hold it
  }
}

TEST(CriticalRegion, TimeOutReportsAFailure) {
  TimingGuard timing(REMOVAL_POLL_MS, REMOVAL_TIMEOUT, 100);
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  Handle owned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    WaitForSingleObject(mutex.h, INFINITE);
    SetEvent(owned.h);
    WaitForSingleObject(release.h, INFINITE);
    ReleaseMutex(mutex.h);
  });
  WaitForSingleObject(owned.h, INFINITE);
  LogWatch log;
  const ULONGLONG start = NowMs();
  EXPECT_EQ(CriticalRegionEnter(mutex.h, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(NowMs() - start, 90u);
  SetEvent(release.h);
  owner.join();
  EXPECT_LOG(log, "Failed to enter critical region");
}

TEST(CriticalRegion, MissingOrForeignMutex) {
  SetLastError(0);
  EXPECT_EQ(CriticalRegionEnter(nullptr, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  LogWatch log;
  EXPECT_EQ(CriticalRegionLeave(mutex.h), FALSE);  // not owned by this thread
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_LOG(log, "assert bStatus");
}

// ---------------------------------------------------------------------------
// StopNiceThread

struct ThreadArgs {
  HANDLE stop;
  HANDLE never;
};

DWORD WINAPI Cooperative(void* p) {
  WaitForSingleObject(static_cast<ThreadArgs*>(p)->stop, INFINITE);
  return 7;
}

DWORD WINAPI Stubborn(void* p) {
  WaitForSingleObject(static_cast<ThreadArgs*>(p)->never, INFINITE);
  return 7;
}

TEST(StopNiceThread, CooperativeThreadEndsByItself) {
  Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ThreadArgs args{stop.h, nullptr};
  Handle thread(CreateThread(nullptr, 0, Cooperative, &args, 0, nullptr));
  LogWatch log;
  const ULONGLONG start = NowMs();
  EXPECT_EQ(StopNiceThread(thread.h, stop.h), TRUE);
  EXPECT_LT(NowMs() - start, 30000u);  // the stop wait is 60 s
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread.h, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(log.Has("StopNiceThread called TerminateThread"));
  EXPECT_LOG(log, "StopNiceThread - Exit - 1.");
}

TEST(StopNiceThread, ThreadIgnoringTheStopEventIsTerminated) {
  TimingGuard timing(REMOVAL_POLL_MS, REMOVAL_TIMEOUT, CRITICAL_REGION_WAIT, 100);
  Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ThreadArgs args{stop.h, never.h};
  Handle thread(CreateThread(nullptr, 0, Stubborn, &args, 0, nullptr));
  LogWatch log;
  EXPECT_EQ(StopNiceThread(thread.h, stop.h), TRUE);
  ASSERT_EQ(WaitForSingleObject(thread.h, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  DWORD code = 7;
  ASSERT_TRUE(GetExitCodeThread(thread.h, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_LOG(log, "StopNiceThread called TerminateThread");
  EXPECT_LOG(log, "did not stop. Forcing Termination.");
}

}  // namespace
