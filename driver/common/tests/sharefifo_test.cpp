// The shared FIFO: capacity, order across the wrap, empty and refused calls,
// and producers in two processes feeding one consumer through a named mapping.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShareFifo.h"
#include "ShareList.h"
#include "TestSupport.h"

namespace {

// The shape of the driver's request FIFO: 48-byte elements, 128 slots.
struct Element {
  ULONG producer;
  ULONG seq;
  BYTE payload[40];
};
static_assert(sizeof(Element) == 48);
constexpr ULONG kSlots = 128;

struct FifoBlock {
  shareHeader header;
  tFifo fifo;
  Element storage[kSlots];
};

Element MakeElement(ULONG producer, ULONG seq) {
  Element e;
  e.producer = producer;
  e.seq = seq;
  for (size_t i = 0; i < sizeof(e.payload); ++i) e.payload[i] = static_cast<BYTE>(producer * 31 + seq + i);
  return e;
}

bool PayloadIntact(const Element& e) {
  const Element expected = MakeElement(e.producer, e.seq);
  return memcmp(e.payload, expected.payload, sizeof(e.payload)) == 0;
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct ViewUnmapper {
  void operator()(void* p) const {
    if (p) UnmapViewOfFile(p);
  }
};
using UniqueView = std::unique_ptr<void, ViewUnmapper>;

class ShareFifoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<FifoBlock>();
    memset(block_.get(), 0xAB, sizeof(FifoBlock));
    block_->header.lSize = sizeof(FifoBlock);
    block_->header.lCounter = 0;
    FifoInit(Base(), Fifo(), block_->storage, sizeof(block_->storage), sizeof(Element));
    mutex_.reset(CreateMutexW(nullptr, FALSE, nullptr));
    ASSERT_NE(mutex_.get(), nullptr);
  }

  void* Base() { return block_.get(); }
  tFifo* Fifo() { return &block_->fifo; }
  HANDLE Mutex() { return mutex_.get(); }

  LONG Add(ULONG seq) {
    const Element e = MakeElement(1, seq);
    return FifoAdd(Base(), Fifo(), &e, Mutex());
  }

  std::unique_ptr<FifoBlock> block_;
  UniqueHandle mutex_;
};

TEST_F(ShareFifoTest, InitSetsIndicesAndLeavesTheElementAreaAlone) {
  EXPECT_EQ(Fifo()->StoragePos & POS_OFFSET_MASK, offsetof(FifoBlock, storage));
  EXPECT_EQ(Fifo()->ulIn, 0u);
  EXPECT_EQ(Fifo()->ulOut, 0u);
  EXPECT_EQ(Fifo()->ulElementSize, sizeof(Element));
  EXPECT_EQ(Fifo()->ulStorageSize, sizeof(block_->storage));
  EXPECT_EQ(Fifo()->ulMaxElements, kSlots);
  const BYTE* area = reinterpret_cast<const BYTE*>(block_->storage);
  EXPECT_TRUE(std::all_of(area, area + sizeof(block_->storage), [](BYTE b) { return b == 0xAB; }));
}

TEST_F(ShareFifoTest, HoldsOneLessThanItsSlots) {
  EXPECT_EQ(FifoLength(Base(), Fifo(), Mutex()), 0);
  for (ULONG i = 0; i < kSlots - 1; ++i) ASSERT_EQ(Add(i), static_cast<LONG>(i + 1));
  EXPECT_EQ(FifoLength(Base(), Fifo(), Mutex()), static_cast<LONG>(kSlots - 1));

  const tFifo before = *Fifo();
  std::vector<BYTE> area(reinterpret_cast<BYTE*>(block_->storage),
                         reinterpret_cast<BYTE*>(block_->storage) + sizeof(block_->storage));
  EXPECT_EQ(Add(999), -1);
  EXPECT_EQ(memcmp(&before, Fifo(), sizeof(tFifo)), 0);
  EXPECT_EQ(memcmp(area.data(), block_->storage, area.size()), 0);

  for (ULONG i = 0; i < kSlots - 1; ++i) {
    Element out{};
    ASSERT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), static_cast<LONG>(kSlots - 1 - i));
    EXPECT_EQ(FifoLength(Base(), Fifo(), Mutex()), static_cast<LONG>(kSlots - 2 - i));
    EXPECT_EQ(out.seq, i);
    EXPECT_TRUE(PayloadIntact(out));
  }
  Element out{};
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), 0);
}

class ShareFifoEmptyTest : public ShareFifoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShareFifoEmptyTest, GetOnEmptyLeavesTheOutputUntouched) {
  const HANDLE mutex = GetParam() ? Mutex() : nullptr;
  Element out;
  memset(&out, 0x5A, sizeof(out));
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, mutex), 0);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&out);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(out), [](BYTE b) { return b == 0x5A; }));

  ASSERT_EQ(Add(42), 1);
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, mutex), 1);
  EXPECT_EQ(out.seq, 42u);
  EXPECT_EQ(Fifo()->ulIn, Fifo()->ulOut);
  memset(&out, 0x5A, sizeof(out));
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, mutex), 0);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(out), [](BYTE b) { return b == 0x5A; }));
}

INSTANTIATE_TEST_SUITE_P(Mutex, ShareFifoEmptyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithMutex" : "WithoutMutex");
                         });

class ShareFifoWrapTest : public ShareFifoTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(ShareFifoWrapTest, OrderIsKeptAcrossTheWrap) {
  const ULONG backlog = GetParam();
  ULONG nextIn = 0, nextOut = 0;
  for (; nextIn < backlog; ++nextIn) ASSERT_EQ(Add(nextIn), static_cast<LONG>(nextIn + 1));

  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(Add(nextIn++), static_cast<LONG>(backlog + 1));
    Element out{};
    ASSERT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), static_cast<LONG>(backlog + 1));
    ASSERT_EQ(out.seq, nextOut++) << "round " << round;
    ASSERT_TRUE(PayloadIntact(out));
  }
  EXPECT_EQ(Fifo()->ulIn, (backlog + 200) % kSlots);
  EXPECT_EQ(Fifo()->ulOut, 200 % kSlots);

  Element out{};
  while (FifoGet(Base(), Fifo(), &out, Mutex()) > 0) EXPECT_EQ(out.seq, nextOut++);
  EXPECT_EQ(nextOut, nextIn);
}

INSTANTIATE_TEST_SUITE_P(Backlog, ShareFifoWrapTest, ::testing::Values(0u, 1u, 64u, kSlots - 2));

TEST_F(ShareFifoTest, AddWithoutMutexIsRefused) {
  const Element e = MakeElement(1, 1);
  EXPECT_EQ(FifoAdd(Base(), Fifo(), &e, nullptr), -1);
  EXPECT_EQ(Fifo()->ulIn, 0u);
  Element out{};
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, nullptr), 0);
}

TEST_F(ShareFifoTest, AbandonedMutexStillGuardsTheFifo) {
  // A producer that died while holding the mutex must not block the FIFO.
  std::thread([this] { ASSERT_EQ(WaitForSingleObject(Mutex(), zephtest::kLongWaitMs), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(Add(7), 1);
  Element out{};
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), 1);
  EXPECT_EQ(out.seq, 7u);
}

TEST_F(ShareFifoTest, IndicesOutOfRangeMoveNothing) {
  ASSERT_EQ(Add(1), 1);
  const tFifo good = *Fifo();
  Element out;
  memset(&out, 0x5A, sizeof(out));

  Fifo()->ulIn = kSlots;  // as a broken writer could leave it
  const Element e = MakeElement(1, 2);
  EXPECT_EQ(FifoAdd(Base(), Fifo(), &e, Mutex()), -1);
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), 0);
  EXPECT_EQ(out.producer, 0x5A5A5A5Au);

  *Fifo() = good;
  Fifo()->ulOut = 0x7FFFFFFF;
  EXPECT_EQ(FifoGet(Base(), Fifo(), &out, Mutex()), 0);
  EXPECT_EQ(out.producer, 0x5A5A5A5Au);
  EXPECT_EQ(Fifo()->ulOut, 0x7FFFFFFFu);
}

TEST(ShareFifoInitTest, ElementAreaPastTheBlockEndGetsNoSlots) {
  std::vector<BYTE> buffer(0x400, 0xEE);
  auto* header = reinterpret_cast<shareHeader*>(buffer.data());
  header->lSize = 0x200;  // the element area below runs past this
  header->lCounter = 0;
  tFifo fifo;
  FifoInit(buffer.data(), &fifo, buffer.data() + 0x100, 8 * sizeof(Element), sizeof(Element));
  EXPECT_EQ(fifo.ulMaxElements, 0u);
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  const Element e = MakeElement(1, 1);
  EXPECT_EQ(FifoAdd(buffer.data(), &fifo, &e, mutex.get()), -1);
  EXPECT_TRUE(std::all_of(buffer.begin() + sizeof(shareHeader), buffer.end(), [](BYTE b) { return b == 0xEE; }));
}

TEST_F(ShareFifoTest, ElementsAreFoundRelativeToTheBlock) {
  for (ULONG i = 0; i < 10; ++i) ASSERT_EQ(Add(i), static_cast<LONG>(i + 1));
  // The same bytes seen at another address, as in another process.
  auto copy = std::make_unique<FifoBlock>();
  memcpy(copy.get(), block_.get(), sizeof(FifoBlock));
  memset(block_->storage, 0, sizeof(block_->storage));
  for (ULONG i = 0; i < 10; ++i) {
    Element out{};
    ASSERT_EQ(FifoGet(copy.get(), &copy->fifo, &out, Mutex()), static_cast<LONG>(10 - i));
    EXPECT_EQ(out.seq, i);
    EXPECT_TRUE(PayloadIntact(out));
  }
}

// The FIFO's one reader without the mutex, against writers that wake it only
// when they make the count 1 (the report-protocol module's spontaneous
// FIFO): every element is taken, in each writer's order, and none is left
// behind while the reader waits.
TEST_F(ShareFifoTest, OwnReaderWithoutTheMutexMissesNoWakeUp) {
  constexpr ULONG kWriters = 3, kPerWriter = 20000;
  UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_NE(wake.get(), nullptr);
  std::atomic<bool> abandoned{false};
  std::vector<std::thread> writers;
  for (ULONG w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (ULONG seq = 0; seq < kPerWriter && !abandoned; ++seq) {
        const Element e = MakeElement(w, seq);
        LONG count;
        // Full: the reader drains it, unless it was left waiting.
        while ((count = FifoAdd(Base(), Fifo(), &e, Mutex())) < 0 && !abandoned) SwitchToThread();
        if (count == 1) SetEvent(wake.get());
      }
    });
  std::vector<ULONG> next(kWriters, 0);
  ULONG taken = 0;
  bool stuck = false;
  while (taken < kWriters * kPerWriter && !stuck) {
    Element out{};
    while (FifoGetOwn(Base(), Fifo(), &out, Mutex()) > 0) {
      ASSERT_LT(out.producer, kWriters);
      ASSERT_EQ(out.seq, next[out.producer]++);
      ASSERT_TRUE(PayloadIntact(out));
      ++taken;
    }
    // Found empty under the mutex: an element still to come wakes it.
    if (taken < kWriters * kPerWriter) stuck = WaitForSingleObject(wake.get(), zephtest::kLongWaitMs) != WAIT_OBJECT_0;
  }
  abandoned = true;
  for (std::thread& t : writers) t.join();
  EXPECT_FALSE(stuck) << taken << " of " << kWriters * kPerWriter << " taken when the reader was left waiting";
  EXPECT_EQ(taken, kWriters * kPerWriter);
}

// --- Two processes ---------------------------------------------------------

constexpr char kProducerEnv[] = "ZEPH_FIFO_TEST_PRODUCER";
constexpr ULONG kParentProducer = 1;
constexpr ULONG kChildProducer = 2;
constexpr ULONG kPerProducer = 3000;

struct SharedObjects {
  UniqueHandle mapping, mutex, ready;
  UniqueView view;
  FifoBlock* Block() const { return static_cast<FifoBlock*>(view.get()); }
};

// Adds kPerProducer tagged elements, waiting whenever the FIFO is full.
bool Produce(FifoBlock* block, HANDLE mutex, ULONG producer) {
  const ULONGLONG deadline = GetTickCount64() + 120000;
  for (ULONG seq = 0; seq < kPerProducer; ++seq) {
    const Element e = MakeElement(producer, seq);
    while (FifoAdd(block, &block->fifo, &e, mutex) == -1) {
      if (GetTickCount64() > deadline) return false;
      SwitchToThread();
    }
  }
  return true;
}

// Runs only in the process that the cross-process test starts.
TEST(FifoCrossProcess, ChildProducer) {
  char name[128];
  const DWORD n = GetEnvironmentVariableA(kProducerEnv, name, sizeof(name));
  if (n == 0 || n >= sizeof(name)) GTEST_SKIP() << "producer side of ConcurrentProducersInTwoProcesses";

  const std::wstring base = zephtest::Widen(name);
  SharedObjects shared;
  shared.mapping.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (base + L".Map").c_str()));
  ASSERT_NE(shared.mapping.get(), nullptr);
  shared.view.reset(MapViewOfFile(shared.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FifoBlock)));
  ASSERT_NE(shared.view.get(), nullptr);
  shared.mutex.reset(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, (base + L".Mutex").c_str()));
  ASSERT_NE(shared.mutex.get(), nullptr);
  shared.ready.reset(OpenEventW(EVENT_MODIFY_STATE, FALSE, (base + L".Ready").c_str()));
  ASSERT_NE(shared.ready.get(), nullptr);

  ASSERT_TRUE(SetEvent(shared.ready.get()));
  EXPECT_TRUE(Produce(shared.Block(), shared.mutex.get(), kChildProducer));
}

TEST(FifoCrossProcess, ConcurrentProducersInTwoProcesses) {
  const std::wstring base = L"Local\\ZephFifoTest." + std::to_wstring(GetCurrentProcessId());
  SharedObjects shared;
  shared.mapping.reset(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FifoBlock), (base + L".Map").c_str()));
  ASSERT_NE(shared.mapping.get(), nullptr);
  shared.view.reset(MapViewOfFile(shared.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FifoBlock)));
  ASSERT_NE(shared.view.get(), nullptr);
  shared.mutex.reset(CreateMutexW(nullptr, FALSE, (base + L".Mutex").c_str()));
  ASSERT_NE(shared.mutex.get(), nullptr);
  shared.ready.reset(CreateEventW(nullptr, TRUE, FALSE, (base + L".Ready").c_str()));
  ASSERT_NE(shared.ready.get(), nullptr);

  FifoBlock* block = shared.Block();
  block->header.lSize = sizeof(FifoBlock);
  block->header.lCounter = 0;
  FifoInit(block, &block->fifo, block->storage, sizeof(block->storage), sizeof(Element));
  ASSERT_EQ(block->fifo.ulMaxElements, kSlots);

  // The consumer checks, per producer, that sequence numbers arrive exactly
  // once and in order: anything lost, doubled or reordered breaks the chain.
  std::atomic<bool> stop{false};
  ULONG next[3] = {0, 0, 0};
  std::atomic<ULONG> received{0};
  ULONG broken = 0;
  std::thread consumer([&] {
    Element out{};
    while (received < 2 * kPerProducer && !stop.load()) {
      if (FifoGet(block, &block->fifo, &out, shared.mutex.get()) == 0) {
        SwitchToThread();
        continue;
      }
      ++received;
      const bool known = out.producer == kParentProducer || out.producer == kChildProducer;
      if (!known || out.seq != next[out.producer] || !PayloadIntact(out)) {
        ++broken;
        if (known) next[out.producer] = out.seq + 1;
      } else {
        ++next[out.producer];
      }
    }
  });

  zephtest::ChildProcess child;
  const std::wstring self = zephtest::SelfPath();
  const bool started = child.Start(self, L"\"" + self + L"\" --gtest_filter=FifoCrossProcess.ChildProducer",
                                   {zephtest::Widen(kProducerEnv) + L"=" + base});
  EXPECT_TRUE(started);
  const bool ready = started && WaitForSingleObject(shared.ready.get(), 60000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ready);
  if (ready) {
    EXPECT_TRUE(Produce(block, shared.mutex.get(), kParentProducer));
  }

  if (started) {
    const auto exitCode = child.Wait(120000);
    EXPECT_TRUE(exitCode.has_value());
    if (exitCode) {
      EXPECT_EQ(*exitCode, 0u);
    }
  }

  // Whatever is still queued is drained before the consumer gives up.
  const ULONGLONG deadline = GetTickCount64() + zephtest::kLongWaitMs;
  while (received < 2 * kPerProducer && GetTickCount64() < deadline) Sleep(10);
  stop = true;
  consumer.join();

  EXPECT_EQ(received, 2 * kPerProducer);
  EXPECT_EQ(broken, 0u);
  EXPECT_EQ(next[kParentProducer], kPerProducer);
  EXPECT_EQ(next[kChildProducer], kPerProducer);
  Element out{};
  EXPECT_EQ(FifoGet(block, &block->fifo, &out, shared.mutex.get()), 0);
}

}  // namespace
