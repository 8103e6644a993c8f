// The merge of registrations into the records of a notification set and
// the limits of a set, over the module's units with hardware events made
// here: cases that no registration through the main process reaches.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "DrvEventRecords.h"
#include "HidNotify.h"
#include "QdDevice.h"

namespace {

struct Range {
  USHORT page, first, last;
  bool operator==(const Range& o) const { return page == o.page && first == o.first && last == o.last; }
};
std::vector<Range> Ranges(const USAGERANGELIST& list) {
  std::vector<Range> out;
  for (LONG i = 0; i < list.Count; ++i) out.push_back({list.Ranges[i].Page, list.Ranges[i].First, list.Ranges[i].Last});
  return out;
}

TEST(HidMerge, UsageRangesJoinWhenTheyTouchOrOverlapOnOnePage) {
  struct Case {
    const char* what;
    std::vector<Range> added;
    std::vector<Range> expected;
  };
  const Case cases[] = {
      {"adjacent", {{12, 0x20, 0x25}, {12, 0x26, 0x30}}, {{12, 0x20, 0x30}}},
      {"a gap", {{9, 5, 6}, {9, 8, 9}}, {{9, 5, 6}, {9, 8, 9}}},
      {"the gap filled", {{9, 5, 6}, {9, 8, 9}, {9, 7, 7}}, {{9, 5, 9}}},
      {"overlapping", {{9, 10, 20}, {9, 15, 30}}, {{9, 10, 30}}},
      {"inside", {{9, 1, 0xFFFF}, {9, 40, 40}}, {{9, 1, 0xFFFF}}},
      {"other pages", {{9, 5, 6}, {12, 7, 8}}, {{9, 5, 6}, {12, 7, 8}}},
      {"an entry of page 0 takes any page", {{0, 5, 6}, {12, 7, 8}}, {{12, 5, 8}}},
  };
  for (const Case& c : cases) {
    USAGERANGELIST list = {};
    for (const Range& r : c.added) AddToUsageRangeList(r.page, r.first, r.last, &list, HID_MAX_RANGES);
    EXPECT_EQ(Ranges(list), c.expected) << c.what;
  }
}

TEST(HidMerge, AFullRangeListDropsARangeThatTouchesNoneAndStillJoinsOneThatDoes) {
  USAGERANGELIST list = {};
  for (LONG i = 0; i < 3; ++i) AddToUsageRangeList(9, 10 * i, 10 * i, &list, 3);
  AddToUsageRangeList(9, 100, 100, &list, 3);
  EXPECT_EQ(Ranges(list), (std::vector<Range>{{9, 0, 0}, {9, 10, 10}, {9, 20, 20}}));
  AddToUsageRangeList(9, 11, 11, &list, 3);
  EXPECT_EQ(Ranges(list), (std::vector<Range>{{9, 0, 0}, {9, 20, 20}, {9, 10, 11}}));
}

// A hardware event with registrations of the given parameters and flags.
class FakeEvent {
 public:
  FakeEvent(ULONG type, std::vector<std::pair<ULONG, ULONG>> registrations) : nodes_(registrations.size()) {
    event_.EventType = type;
    event_.pSWEventList = &list_;
    event_.hEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    for (size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i].SWEvent.EventType = type;
      nodes_[i].SWEvent.Param = registrations[i].first;
      nodes_[i].SWEvent.Flags = registrations[i].second | 1;
      nodes_[i].pNext = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
    }
    list_.pHead = nodes_.empty() ? nullptr : &nodes_[0];
    list_.ulCount = static_cast<ULONG>(nodes_.size());
  }
  ~FakeEvent() { CloseHandle(event_.hEventListMutex); }
  tHWEvent* get() { return &event_; }

 private:
  tHWEvent event_ = {};
  CSWEventList list_ = {};
  std::vector<tSWEventNode> nodes_;
};

TEST(HidMerge, AMouseButtonRegistrationSetsTheMaskOfButtonsUpTo31AndAllOnesForEveryButton) {
  auto data = std::make_unique<HIDBUTTONDATA>();
  ULONG mask = 0xDEAD;
  FakeEvent some(QD_EVENT_MOUSE_BUTTON, {{4 | 1 << 16, 0}, {31 | 2 << 16, 0x10}, {40 | 1 << 16, 0}, {6 | 4 << 16, 0}});
  UpdateEventDataButton(data.get(), some.get(), &mask, 9, nullptr);
  EXPECT_EQ(mask, 0x40000008u) << "buttons 4 and 31; 40 has no bit, the initial state none";
  EXPECT_EQ(data->WatchCount, 4);  // 4 and 40 pressed, 31 released, 6 initial
  EXPECT_EQ(data->MapperCount, 2) << "31 is pass-through";
  FakeEvent every(QD_EVENT_MOUSE_BUTTON, {{0 | 3 << 16, 0}});
  UpdateEventDataButton(data.get(), every.get(), &mask, 9, nullptr);
  EXPECT_EQ(mask, 0xFFFFFFFFu);
  UpdateEventDataButton(data.get(), nullptr, &mask, 9, nullptr);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(data->WatchCount, 0);
  EXPECT_EQ(data->pEvent, nullptr);
  EXPECT_EQ(data->SequenceBytes, 4u);
}

// Past 256 of either kind nothing is sent: the manager instance here is
// none, so any request would fail with another status.
TEST(HidMerge, ASetOfMoreThan256WatchedOrMappedUsagesIsRefusedBeforeAnyRequest) {
  auto device = std::make_unique<tDevice>();
  auto buttons = std::make_unique<HIDBUTTONDATA>();
  HIDMOVEDATA move = {};
  HIDWHEELDATA wheel = {};
  HIDACPANDATA pan = {};
  HIDREMAPTABLE remap = {};
  move.WatchCount = 4;
  wheel.WatchCount = 1;
  pan.WatchCount = 1;
  buttons->WatchCount = 251;
  EXPECT_EQ(HidSetNotification(nullptr, device.get(), &move, &wheel, &pan, buttons.get(), &remap), QD_INTERNAL_ERROR);
  buttons->WatchCount = 0;
  pan.MapperCount = 1;
  remap.RemapCount = 16;
  buttons->MapperCount = 240;
  EXPECT_EQ(HidSetNotification(nullptr, device.get(), &move, &wheel, &pan, buttons.get(), &remap), QD_INTERNAL_ERROR);
  EXPECT_EQ(HidSetNotification(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), QD_INTERNAL_ERROR);
}

}  // namespace
