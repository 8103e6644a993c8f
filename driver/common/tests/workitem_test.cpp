#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestSupport.h"
#include "WndWorkItem.h"

namespace {

constexpr DWORD kWaitMs = zephtest::kLongWaitMs;

// The owner record: a storage block with the list and its FIFO storage inside.
struct Owner {
  shareHeader Header;
  WndWorkItemListWithStorage WorkItems;
};

// What the recording items saw; read by the test only after hDone is set.
struct Journal {
  std::vector<int> order;
  std::vector<DWORD> threads;
  size_t expected = 0;
  HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Journal() { CloseHandle(hDone); }
};

struct Job {
  Journal* pJournal;
  int index;
};

DWORD WINAPI Record(PVOID pContext) {
  Job* pJob = static_cast<Job*>(pContext);
  Journal* j = pJob->pJournal;
  j->order.push_back(pJob->index);
  j->threads.push_back(GetCurrentThreadId());
  if (j->order.size() == j->expected) SetEvent(j->hDone);
  return 0;
}

// Holds the worker inside a routine until released.
struct Gate {
  HANDLE hStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  volatile LONG completed = 0;
  ~Gate() {
    // A test that failed early must not leave the worker inside this gate.
    SetEvent(hRelease);
    if (WaitForSingleObject(hStarted, 0) == WAIT_OBJECT_0) {
      zephtest::WaitFor([&] { return completed != 0; });
    }
    CloseHandle(hStarted);
    CloseHandle(hRelease);
  }
};

DWORD WINAPI Block(PVOID pContext) {
  Gate* g = static_cast<Gate*>(pContext);
  SetEvent(g->hStarted);
  WaitForSingleObject(g->hRelease, kWaitMs);
  InterlockedExchange(&g->completed, 1);
  return 0;
}

class WorkItemList : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = new Owner{};
    owner_->Header.lSize = sizeof(Owner);
    ASSERT_TRUE(WndInitWorkItemList(owner_, List()));
  }
  void TearDown() override {
    if (List()->hThread != nullptr) WndCleanupWorkItemList(List());
    delete owner_;
  }

  WndWorkItemList* List() { return &owner_->WorkItems.List; }

  // Starts a blocking item and returns once the worker is inside it, with the FIFO empty.
  void HoldWorker(Gate& gate) {
    ASSERT_TRUE(WndQueueWorkItem(List(), Block, &gate));
    ASSERT_EQ(WaitForSingleObject(gate.hStarted, kWaitMs), WAIT_OBJECT_0);
  }

  Owner* owner_ = nullptr;
};

TEST_F(WorkItemList, SetUpCreatesTheWorkerAndItsObjects) {
  EXPECT_EQ(List()->pBase, owner_);
  EXPECT_EQ(List()->bRun, 1);
  EXPECT_NE(List()->hThread, nullptr);
  EXPECT_NE(List()->ThreadId, 0u);
  EXPECT_NE(List()->hEvent, nullptr);
  EXPECT_NE(List()->hMutex, nullptr);
  EXPECT_EQ(List()->Fifo.ulElementSize, 16u);
  EXPECT_EQ(List()->Fifo.ulMaxElements, 64u);
  // An unnamed auto-reset event, initially clear.
  EXPECT_EQ(WaitForSingleObject(List()->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(WorkItemList, ItemsRunInQueueOrderOnTheWorkerThread) {
  Journal journal;
  std::vector<Job> jobs;
  for (int i = 0; i < 10; ++i) jobs.push_back({&journal, i});
  journal.expected = jobs.size();

  for (Job& job : jobs) ASSERT_TRUE(WndQueueWorkItem(List(), Record, &job));
  ASSERT_EQ(WaitForSingleObject(journal.hDone, kWaitMs), WAIT_OBJECT_0);

  EXPECT_EQ(journal.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (DWORD tid : journal.threads) {
    EXPECT_EQ(tid, List()->ThreadId);
    EXPECT_NE(tid, GetCurrentThreadId());
  }
}

TEST_F(WorkItemList, TwoItemsInARowSetTheWakeEventOnceAndBothRun) {
  Gate gate;
  HoldWorker(gate);

  Journal journal;
  Job first{&journal, 1}, second{&journal, 2};
  journal.expected = 2;

  // The step from empty to one item wakes the worker...
  ASSERT_TRUE(WndQueueWorkItem(List(), Record, &first));
  EXPECT_EQ(WaitForSingleObject(List()->hEvent, 0), WAIT_OBJECT_0);
  // ...the second item finds one waiting and leaves the event alone.
  ASSERT_TRUE(WndQueueWorkItem(List(), Record, &second));
  EXPECT_EQ(WaitForSingleObject(List()->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The worker drains both without another wake-up.
  SetEvent(gate.hRelease);
  ASSERT_EQ(WaitForSingleObject(journal.hDone, kWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(journal.order, (std::vector<int>{1, 2}));

  // Back in its wait, the worker is woken by the next first item.
  Job third{&journal, 3};
  ResetEvent(journal.hDone);
  journal.expected = 3;
  ASSERT_TRUE(WndQueueWorkItem(List(), Record, &third));
  ASSERT_EQ(WaitForSingleObject(journal.hDone, kWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(journal.order, (std::vector<int>{1, 2, 3}));
}

TEST_F(WorkItemList, AFullQueueRefusesItemsWithFalse) {
  Gate gate;
  HoldWorker(gate);

  Journal journal;
  std::vector<Job> jobs;
  for (int i = 0; i < 70; ++i) jobs.push_back({&journal, i});
  journal.expected = 63;

  std::vector<BOOL> results;
  for (Job& job : jobs) results.push_back(WndQueueWorkItem(List(), Record, &job));
  for (int i = 0; i < 70; ++i) EXPECT_EQ(results[i], i < 63 ? TRUE : FALSE) << "item " << i;

  SetEvent(gate.hRelease);
  ASSERT_EQ(WaitForSingleObject(journal.hDone, kWaitMs), WAIT_OBJECT_0);
  std::vector<int> expected;
  for (int i = 0; i < 63; ++i) expected.push_back(i);
  EXPECT_EQ(journal.order, expected);

  // Room again once drained.
  Job late{&journal, 100};
  journal.expected = 64;
  ResetEvent(journal.hDone);
  EXPECT_TRUE(WndQueueWorkItem(List(), Record, &late));
  ASSERT_EQ(WaitForSingleObject(journal.hDone, kWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(journal.order.back(), 100);
}

TEST_F(WorkItemList, ANullRoutineIsRefusedAndNothingIsQueued) {
  Gate gate;
  HoldWorker(gate);
  const ULONG ulIn = List()->Fifo.ulIn;
  EXPECT_FALSE(WndQueueWorkItem(List(), nullptr, &gate));
  EXPECT_EQ(List()->Fifo.ulIn, ulIn);
  EXPECT_EQ(WaitForSingleObject(List()->hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(gate.hRelease);
}

TEST_F(WorkItemList, CleanUpLetsTheRunningItemFinishAndDropsTheWaitingOnes) {
  Gate gate;
  HoldWorker(gate);

  Journal journal;
  Job waiting[3] = {{&journal, 0}, {&journal, 1}, {&journal, 2}};
  for (Job& job : waiting) ASSERT_TRUE(WndQueueWorkItem(List(), Record, &job));

  BOOL bCleanup = FALSE;
  std::thread cleaner([&] { bCleanup = WndCleanupWorkItemList(List()); });

  // Clean-up has started once the flag is down; the worker is still held.
  const ULONGLONG start = GetTickCount64();
  while (*static_cast<volatile BOOL*>(&List()->bRun) != 0 && GetTickCount64() - start < kWaitMs) Sleep(1);
  ASSERT_EQ(List()->bRun, 0);

  Job late{&journal, 3};
  EXPECT_FALSE(WndQueueWorkItem(List(), Record, &late));

  SetEvent(gate.hRelease);
  cleaner.join();

  EXPECT_TRUE(bCleanup);
  EXPECT_EQ(gate.completed, 1);
  EXPECT_TRUE(journal.order.empty());
  EXPECT_EQ(List()->hThread, nullptr);
  EXPECT_EQ(List()->hEvent, nullptr);
  EXPECT_EQ(List()->hMutex, nullptr);

  // Still refused, and still nothing runs, after clean-up has finished.
  EXPECT_FALSE(WndQueueWorkItem(List(), Record, &late));
  EXPECT_TRUE(journal.order.empty());
}

}  // namespace
