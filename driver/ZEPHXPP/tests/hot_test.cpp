// The framed write's own check of the block the main process hands it, over
// ZEPHSIM framed-transfer peers: blocks the main process would never pass
// on, and writes of more frames than the 16-bit frame count holds, are
// refused before anything is queued; the device then takes a sound write.
// And a counter reset that cannot be written: asked again after pauses,
// queued writes end, a stop ends the thread, a later reset resumes.
#include "QdCapabilities.h"
#include "XppTestHost.h"

#include <algorithm>
#include <cstring>

#include "SynchMgr.h"

#include "HotWriteBlock.h"
#include "QdFunctions.h"
#include "XppHot.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

constexpr ULONG kLock = 95;
constexpr ULONG kShortHot = 0xB000;  // short collection, counter mode
constexpr ULONG kLongHot = 0xB001;   // the same on the long collection
// Registers 0x00, 0x01 and the counter reset 0xA1.
char kMap[] = "0x00000003-00000000-00000000-00000000-00000000-00000002-00000000-00000000";

// A block as the main process hands it to the module.
std::vector<BYTE> Block(ULONGLONG dataSize, ULONGLONG offset = HOT_DATA_OFFSET, ULONG recordSize = 48,
                        size_t data = SIZE_MAX) {
  std::vector<BYTE> block(HOT_DATA_OFFSET + (data == SIZE_MAX ? static_cast<size_t>(dataSize) : data));
  tHotWriteRecord record = {};
  record.ulSize = recordSize;
  record.ullDataSize = dataSize;
  record.Data = offset;
  record.ulTimeOut = 1000;
  memcpy(block.data(), &record, sizeof record);
  for (size_t i = HOT_DATA_OFFSET; i < block.size(); ++i) block[i] = static_cast<BYTE>(i - HOT_DATA_OFFSET + 1);
  return block;
}

class HotWrite : public XppHost {
 protected:
  void TearDown() override {
    // The write threads started here end here, as the module's stop ends
    // them: the devices' clean-up frees what a running thread still uses.
    for (tDevice* d : locked_) vHOTCleanUp(d);
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, kLock, d);
    locked_.clear();
    XppHost::TearDown();
  }
  // A framed-transfer device of `file` whose model gives it `hot`, its state
  // made as at its start, held under this module's remove lock.
  tDevice* Framed(const std::string& file, const std::string& name, ULONG hot) {
    const SimDevice sim = Plug(file, name);
    tDevice* d = MakeDevice(QD_DEVICETYPE_MOUSE, sim, 1);
    if (!d) return nullptr;
    hot_[d] = hot;
    mgr_->capability = [this](const tDevice* p, ULONG index) {
      const auto it = hot_.find(p);
      return index == QD_CAP_HOT && it != hot_.end() ? it->second : 0u;
    };
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, kLock, d));
    locked_.push_back(d);
    tModelInfo model = {};
    model.sRegisters = kMap;
    XPPDeviceInitRegisters(d, &model);
    HOTDeviceInit(d);
    EXPECT_NE(HotOf(d), nullptr);
    return d;
  }
  QD_STATUS Write(tDevice* d, std::vector<BYTE>* block) {
    ULONG returned = static_cast<ULONG>(block->size());
    return XrppDeviceControl(d, QD_HOT_WRITE, block->data(), &returned, 2, nullptr);
  }
  // The data frames the device received, once there are `n` of them (or
  // the wait is over).
  std::vector<std::string> Frames(const std::string& device, size_t n) {
    std::vector<std::string> out;
    zephtest::WaitFor([&] {
      for (const zephtest::sim::Write& w : Writes(device))
        if (w.hex.size() >= 6 && (strtoul(w.hex.substr(4, 2).c_str(), nullptr, 16) & 0xF8) == 0x90)
          out.push_back(w.hex);
      return out.size() >= n;
    });
    return out;
  }

  // The counter resets (value 0) the device received in this test.
  size_t Resets() {
    const std::vector<Bytes> all = Written("xpphot");
    return static_cast<size_t>(std::count(all.begin(), all.end(), Bytes{kShortId, 1, 0x80, 0xA1, 1, 0, 0}));
  }

  std::map<const tDevice*, ULONG> hot_;
  std::vector<tDevice*> locked_;
};

TEST_F(HotWrite, BlocksNotAsStagedAndMoreThan65535FramesAreRefusedBeforeAnythingIsSent) {
  tDevice* small = Framed("xpphots.sim", "xpphots", kShortHot);  // 3 bytes a frame
  tDevice* large = Framed("xpphot.sim", "xpphot", kLongHot);     // 16 bytes a frame
  ASSERT_TRUE(small && large);
  struct Case {
    const char* what;
    tDevice* device;
    std::vector<BYTE> block;
  } cases[] = {
      {"a record of 40 bytes", small, Block(7, HOT_DATA_OFFSET, 40)},
      {"no data", small, Block(0)},
      {"data in the header", small, Block(7, 48)},
      {"the client's pointer", small, Block(7, 0x7FF612340000ull)},
      {"65535 short frames and one byte", small, Block(65535ull * 3 + 1)},
      {"65536 short frames", small, Block(65536ull * 3)},
      {"65535 long frames and one byte", large, Block(65535ull * 16 + 1)},
      {"a data size that wraps the frame count", large, Block(~0ull, HOT_DATA_OFFSET, 48, 16)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Write(c.device, &c.block), QD_INVALID_PARAMETER);
  }
  // A sound write of each: its frames are all the devices ever received.
  std::vector<BYTE> seven = Block(7);
  ASSERT_EQ(Write(small, &seven), QD_SUCCESS);
  EXPECT_EQ(Frames("xpphots", 3), (std::vector<std::string>{"10019000010203", "10019101040506", "10019302070000"}));
  std::vector<BYTE> twenty = Block(20);
  ASSERT_EQ(Write(large, &twenty), QD_SUCCESS);
  EXPECT_EQ(Frames("xpphot", 2), (std::vector<std::string>{"110190000102030405060708090a0b0c0d0e0f10",
                                                            "11019301" "11121314" "000000000000000000000000"}));
}

// The four completion events of a blocking write, as the main process
// duplicates them for the module (which closes its copies).
class Completion {
 public:
  Completion() {
    for (HANDLE& h : events_) h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~Completion() {
    for (HANDLE h : events_) CloseHandle(h);
  }
  // `block` made blocking, with duplicates of the events.
  void Arm(std::vector<BYTE>* block) {
    reinterpret_cast<tHotWriteRecord*>(block->data())->ulFlags = HOT_BLOCK_UNTIL_COMPLETE;
    tHotInternalHeader* pHeader = HotHeaderOf(block->data());
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
      HANDLE dup = nullptr;
      DuplicateHandle(GetCurrentProcess(), events_[i], GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS);
      pHeader->hDupBlockUntilComplete[i] = reinterpret_cast<ULONG_PTR>(dup);
    }
  }
  // The outcome signalled (HOT_OUTCOME_*), or -1 when none came in time.
  int Wait() {
    const DWORD w = WaitForMultipleObjects(HOT_OUTCOME_COUNT, events_, FALSE, 60000);
    return w < WAIT_OBJECT_0 + HOT_OUTCOME_COUNT ? static_cast<int>(w - WAIT_OBJECT_0) : -1;
  }

 private:
  HANDLE events_[HOT_OUTCOME_COUNT] = {};
};

TEST_F(HotWrite, ARefusedCounterResetIsAskedAgainAfterPausesQueuedWritesEndAndAStopEndsTheThread) {
  tDevice* d = Framed("xpphot.sim", "xpphot", kLongHot);
  ASSERT_TRUE(d);
  HANDLE hThread = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), HotOf(d)->hThread, GetCurrentProcess(), &hThread, SYNCHRONIZE,
                              FALSE, 0));
  ASSERT_TRUE(zephtest::WaitFor([&] { return Resets() == 1; })) << "the thread's first round";

  // Every write the device stack is handed fails from now on; a reset of
  // the transfer makes the thread begin a round with a counter reset.
  const int seen = sim_->WritesSeen();
  sim_->FailWrites(1 << 30, ERROR_ACCESS_DENIED);
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(HOTDeviceReset(d));
  ASSERT_TRUE(zephtest::WaitFor([&] { return sim_->WritesSeen() >= seen + 4; })) << "four refused rounds";

  // A blocking write queued meanwhile ends with the next refused round.
  Completion queued;
  std::vector<BYTE> forty = Block(40);
  queued.Arm(&forty);
  ASSERT_EQ(Write(d, &forty), QD_SUCCESS);
  EXPECT_EQ(queued.Wait(), HOT_OUTCOME_DISCONNECT);
  const int refused = sim_->WritesSeen() - seen;
  const ULONGLONG elapsed = GetTickCount64() - start;
  // Each round after a refused one first waits the acknowledge time-out
  // (1000 ms): however loaded the machine, no more rounds than that allows.
  EXPECT_LE(refused, 3 + static_cast<int>(elapsed / 500)) << elapsed << " ms";

  // Taken again: the next round resets the counter and a write goes out
  // with the counters from 0.
  sim_->FailWrites(0, 0);
  ASSERT_TRUE(zephtest::WaitFor([&] { return Resets() == 2; })) << "a later round's reset";
  Writes("xpphot");
  std::vector<BYTE> twenty = Block(20);
  ASSERT_EQ(Write(d, &twenty), QD_SUCCESS);
  EXPECT_EQ(Frames("xpphot", 2), (std::vector<std::string>{"110190000102030405060708090a0b0c0d0e0f10",
                                                            "11019301" "11121314" "000000000000000000000000"}));

  // Refused again (the reset also ends the write's wait for an acknowledge
  // that this host does not pass on), and the device goes while the thread
  // pauses: its removal's stop ends the thread itself, long before it would
  // be terminated.
  const int again = sim_->WritesSeen();
  sim_->FailWrites(1 << 30, ERROR_ACCESS_DENIED);
  ASSERT_TRUE(HOTDeviceReset(d));
  ASSERT_TRUE(zephtest::WaitFor([&] { return sim_->WritesSeen() >= again + 2; }));
  World().Do("unplug xpphot");
  const ULONGLONG stop = GetTickCount64();
  vHOTCleanUp(d);
  EXPECT_LT(GetTickCount64() - stop, STOP_THREAD_WAIT) << "the thread had to be terminated";
  EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(HotOf(d), nullptr);
  CloseHandle(hThread);
  sim_->FailWrites(0, 0);
}

}  // namespace
