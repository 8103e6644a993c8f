// Lists and positions inside a storage block: slot pool, stale positions,
// walking, swapping, removal, and the position layout itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ShareList.h"

namespace {

constexpr ULONG kDataSize = 16;
constexpr ULONG kItemSize = kDataSize + sizeof(tListItem);
constexpr ULONG kSlots = 64;

struct ListBlock {
  shareHeader header;
  tList list;
  tList sibling;  // second list for the shared-storage case
  BYTE storage[kSlots * kItemSize];
};

// Each item carries a tag in the first word of its data.
struct ItemData {
  ULONG tag;
  BYTE rest[kDataSize - sizeof(ULONG)];
};
static_assert(sizeof(ItemData) == kDataSize);

class ShareListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<ListBlock>();
    memset(block_.get(), 0xCC, sizeof(ListBlock));
    block_->header.lSize = sizeof(ListBlock);
    block_->header.lCounter = 0;
    ListInit(Base(), List(), block_->storage, sizeof(block_->storage), kDataSize, FALSE);
  }

  void* Base() { return block_.get(); }
  tList* List() { return &block_->list; }

  QD_POSITION Add(ULONG tag, tList* pList = nullptr) {
    tList* l = pList ? pList : List();
    const QD_POSITION pos = ListCreate(Base(), l);
    if (pos != QD_INVALID_POS) static_cast<ItemData*>(ListGetAt(Base(), l, pos))->tag = tag;
    return pos;
  }

  // Slot index of a position inside the list's slot area.
  ULONG SlotIndex(QD_POSITION pos) {
    const ULONG storageOffset = static_cast<ULONG>(offsetof(ListBlock, storage));
    return (static_cast<ULONG>(pos & POS_OFFSET_MASK) - storageOffset) / kItemSize;
  }

  // Tags front to back through the public walk.
  std::vector<ULONG> Forward(tList* pList = nullptr) {
    tList* l = pList ? pList : List();
    std::vector<ULONG> tags;
    QD_POSITION pos;
    for (void* p = ListGetFirst(Base(), l, &pos); p != nullptr; p = ListGetNext(Base(), l, &pos)) {
      tags.push_back(static_cast<ItemData*>(p)->tag);
      if (tags.size() > kSlots) break;  // a cycle would never end
    }
    return tags;
  }

  // Tags back to front along the Previous links, reversed, so that both
  // directions of the links are checked against one expectation.
  std::vector<ULONG> Backward(tList* pList = nullptr) {
    tList* l = pList ? pList : List();
    std::vector<ULONG> tags;
    for (QD_POSITION pos = l->Last; pos != QD_INVALID_POS; pos = PosToPtr(Base(), pos)->Previous) {
      tags.insert(tags.begin(), static_cast<ItemData*>(ListGetAt(Base(), l, pos))->tag);
      if (tags.size() > kSlots) break;
    }
    return tags;
  }

  std::unique_ptr<ListBlock> block_;
};

TEST_F(ShareListTest, InitLaysOutFreeSlots) {
  const tList* l = List();
  EXPECT_EQ(l->StoragePos & POS_OFFSET_MASK, offsetof(ListBlock, storage));
  EXPECT_EQ(l->ulItemSize, kItemSize);
  EXPECT_EQ(l->ulDataSize, kDataSize);
  EXPECT_EQ(l->ulStorageSize, sizeof(block_->storage));
  EXPECT_EQ(l->ulMaxItems, kSlots);
  EXPECT_EQ(l->ulItemCount, 0u);
  EXPECT_EQ(l->ulNextIndex, 0u);
  EXPECT_EQ(l->bSharedStorage, FALSE);
  EXPECT_EQ(l->First, QD_INVALID_POS);
  EXPECT_EQ(l->Last, QD_INVALID_POS);
  for (ULONG i = 0; i < kSlots; ++i) {
    const auto* slot = reinterpret_cast<const tListItem*>(block_->storage + i * kItemSize);
    EXPECT_EQ(slot->Previous, QD_INVALID_POS) << i;
    EXPECT_EQ(slot->Next, QD_INVALID_POS) << i;
    EXPECT_EQ(slot->This, QD_INVALID_POS) << i;
    const BYTE* data = reinterpret_cast<const BYTE*>(slot + 1);
    EXPECT_TRUE(std::all_of(data, data + kDataSize, [](BYTE b) { return b == 0; })) << i;
  }
  EXPECT_EQ(ListGetFirstPosition(l), QD_INVALID_POS);
  EXPECT_EQ(ListGetCount(l), 0u);
}

TEST_F(ShareListTest, SixtyFourSlotsTakeSixtyFourItems) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < kSlots; ++i) {
    const QD_POSITION pos = Add(i);
    ASSERT_NE(pos, QD_INVALID_POS) << i;
    EXPECT_EQ(SlotIndex(pos), i);
    positions.push_back(pos);
  }
  EXPECT_EQ(ListCreate(Base(), List()), QD_INVALID_POS);
  EXPECT_EQ(ListGetCount(List()), kSlots);

  std::vector<ULONG> expected(kSlots);
  for (ULONG i = 0; i < kSlots; ++i) expected[i] = i;
  EXPECT_EQ(Forward(), expected);
  EXPECT_EQ(Backward(), expected);
  EXPECT_EQ(ListGetFirstPosition(List()), positions.front());
  EXPECT_EQ(List()->Last, positions.back());
}

TEST_F(ShareListTest, StalePositionIsRefusedAfterSlotReuse) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < kSlots; ++i) positions.push_back(Add(i));
  const QD_POSITION old = positions[5];
  ASSERT_TRUE(ListRemoveAt(Base(), List(), old));
  EXPECT_EQ(ListGetAt(Base(), List(), old), nullptr);
  EXPECT_FALSE(ListAssertPosition(Base(), old));

  // The list was full, so the search wraps to slot 0 and finds the freed
  // slot 5: same offset, new generation.
  const QD_POSITION fresh = Add(1000);
  ASSERT_NE(fresh, QD_INVALID_POS);
  EXPECT_EQ(fresh & POS_OFFSET_MASK, old & POS_OFFSET_MASK);
  EXPECT_NE(fresh, old);

  EXPECT_EQ(ListGetAt(Base(), List(), old), nullptr);
  EXPECT_FALSE(ListAssertPosition(Base(), old));
  auto* data = static_cast<ItemData*>(ListGetAt(Base(), List(), fresh));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->tag, 1000u);
  EXPECT_TRUE(ListAssertPosition(Base(), fresh));
}

TEST_F(ShareListTest, GetPosReturnsThePositionGivenAtCreation) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < 5; ++i) positions.push_back(Add(i));
  for (QD_POSITION pos : positions) {
    const LONG counterBefore = block_->header.lCounter;
    const void* data = ListGetAt(Base(), List(), pos);
    EXPECT_EQ(ListGetPos(Base(), List(), data), pos);
    // A new generation is made on the way, but the stored one is returned.
    EXPECT_EQ(block_->header.lCounter, counterBefore + 1);
  }
}

struct SwapCase {
  const char* name;
  ULONG count;
  ULONG a, b;
  std::vector<ULONG> expected;
};

class ShareListSwapTest : public ShareListTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(ShareListSwapTest, ExchangesPlacesAndKeepsLinksConsistent) {
  const SwapCase& c = GetParam();
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < c.count; ++i) positions.push_back(Add(i));

  EXPECT_TRUE(ListSwap(Base(), List(), positions[c.a], positions[c.b]));
  EXPECT_EQ(Forward(), c.expected);
  EXPECT_EQ(Backward(), c.expected);
  EXPECT_EQ(ListGetCount(List()), c.count);
  EXPECT_EQ(List()->First, positions[c.expected.front()]);
  EXPECT_EQ(List()->Last, positions[c.expected.back()]);
  // Items keep their slots and positions; only the links change.
  for (ULONG i = 0; i < c.count; ++i) {
    auto* data = static_cast<ItemData*>(ListGetAt(Base(), List(), positions[i]));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->tag, i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareListSwapTest,
    ::testing::Values(SwapCase{"TwoFirstLast", 2, 0, 1, {1, 0}},
                      SwapCase{"TwoLastFirst", 2, 1, 0, {1, 0}},
                      SwapCase{"NeighboursInOrder", 4, 1, 2, {0, 2, 1, 3}},
                      SwapCase{"NeighboursReversed", 4, 2, 1, {0, 2, 1, 3}},
                      SwapCase{"FirstWithItsNext", 4, 0, 1, {1, 0, 2, 3}},
                      SwapCase{"LastWithItsPrevious", 4, 3, 2, {0, 1, 3, 2}},
                      SwapCase{"FirstAndLast", 4, 0, 3, {3, 1, 2, 0}},
                      SwapCase{"Apart", 5, 1, 3, {0, 3, 2, 1, 4}},
                      SwapCase{"SelfInMiddle", 4, 2, 2, {0, 1, 2, 3}},
                      SwapCase{"SelfAlone", 1, 0, 0, {0}}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST_F(ShareListTest, RemovingTheOnlyItemEmptiesTheList) {
  const QD_POSITION pos = Add(7);
  ASSERT_TRUE(ListRemoveAt(Base(), List(), pos));
  EXPECT_EQ(List()->First, QD_INVALID_POS);
  EXPECT_EQ(List()->Last, QD_INVALID_POS);
  EXPECT_EQ(List()->ulItemCount, 0u);
  EXPECT_EQ(PosToPtr(Base(), pos)->This, QD_INVALID_POS);
  QD_POSITION walk = 0;
  EXPECT_EQ(ListGetFirst(Base(), List(), &walk), nullptr);
  EXPECT_EQ(walk, QD_INVALID_POS);
}

struct RemoveCase {
  const char* name;
  ULONG index;
  std::vector<ULONG> expected;
};

class ShareListRemoveTest : public ShareListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(ShareListRemoveTest, UnlinksAndFreesTheSlot) {
  const RemoveCase& c = GetParam();
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < 3; ++i) positions.push_back(Add(i));
  ASSERT_TRUE(ListRemoveAt(Base(), List(), positions[c.index]));
  EXPECT_EQ(Forward(), c.expected);
  EXPECT_EQ(Backward(), c.expected);
  EXPECT_EQ(ListGetCount(List()), 2u);
  EXPECT_EQ(PosToPtr(Base(), positions[c.index])->This, QD_INVALID_POS);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareListRemoveTest,
                         ::testing::Values(RemoveCase{"First", 0, {1, 2}}, RemoveCase{"Middle", 1, {0, 2}},
                                           RemoveCase{"Last", 2, {0, 1}}),
                         [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST_F(ShareListTest, CreationReusesSlotsRoundRobin) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < 4; ++i) positions.push_back(Add(i));
  ASSERT_TRUE(ListRemoveAt(Base(), List(), positions[0]));
  ASSERT_TRUE(ListRemoveAt(Base(), List(), positions[1]));
  EXPECT_EQ(List()->ulNextIndex, 4u);

  // Slots 0 and 1 are free, but the search starts after the last slot taken.
  EXPECT_EQ(SlotIndex(Add(4)), 4u);
  EXPECT_EQ(SlotIndex(Add(5)), 5u);

  // Filling the rest of the area wraps the search back to the freed slots.
  for (ULONG i = 6; i < kSlots; ++i) ASSERT_EQ(SlotIndex(Add(i)), i);
  EXPECT_EQ(List()->ulNextIndex, 0u);
  EXPECT_EQ(SlotIndex(Add(100)), 0u);
  EXPECT_EQ(SlotIndex(Add(101)), 1u);
  EXPECT_EQ(ListCreate(Base(), List()), QD_INVALID_POS);
  EXPECT_EQ(ListGetCount(List()), kSlots);
}

TEST_F(ShareListTest, MoveNextWalkSurvivesRemovalOfTheCurrentItem) {
  for (ULONG i = 0; i < 10; ++i) Add(i);
  QD_POSITION pos = ListGetFirstPosition(List());
  while (pos != QD_INVALID_POS) {
    const QD_POSITION current = pos;
    auto* data = static_cast<ItemData*>(ListGetAtMoveNext(Base(), List(), &pos));
    ASSERT_NE(data, nullptr);
    if (data->tag % 2 == 0) {
      ASSERT_TRUE(ListRemoveAt(Base(), List(), current));
    }
  }
  EXPECT_EQ(Forward(), (std::vector<ULONG>{1, 3, 5, 7, 9}));
  EXPECT_EQ(Backward(), (std::vector<ULONG>{1, 3, 5, 7, 9}));
  EXPECT_EQ(ListGetAtMoveNext(Base(), List(), &pos), nullptr);
}

TEST_F(ShareListTest, ListsSharingOneSlotArea) {
  // The sibling uses the slot area as the first list laid it out.
  ListInit(Base(), &block_->sibling, block_->storage, sizeof(block_->storage), kDataSize, TRUE);
  const QD_POSITION own = Add(1);
  const QD_POSITION other = Add(2, &block_->sibling);
  ASSERT_NE(own, QD_INVALID_POS);
  ASSERT_NE(other, QD_INVALID_POS);
  EXPECT_NE(own & POS_OFFSET_MASK, other & POS_OFFSET_MASK);

  // The sibling's round-robin start knows nothing of the other list's items,
  // so it skips the slot in use.
  EXPECT_EQ(SlotIndex(own), 0u);
  EXPECT_EQ(SlotIndex(other), 1u);

  for (ULONG i = 2; i < kSlots; ++i) ASSERT_NE(Add(100 + i, &block_->sibling), QD_INVALID_POS);
  EXPECT_EQ(ListCreate(Base(), &block_->sibling), QD_INVALID_POS);
  EXPECT_EQ(Forward(), std::vector<ULONG>{1});
  EXPECT_EQ(ListGetCount(&block_->sibling), kSlots - 1);
}

TEST_F(ShareListTest, PositionsSurviveARelocatedBlock) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < 6; ++i) positions.push_back(Add(i));
  ListSwap(Base(), List(), positions[0], positions[5]);

  // Another process maps the same bytes at another address.
  auto copy = std::make_unique<ListBlock>();
  memcpy(copy.get(), block_.get(), sizeof(ListBlock));
  void* other = copy.get();
  std::vector<ULONG> tags;
  QD_POSITION pos;
  for (void* p = ListGetFirst(other, &copy->list, &pos); p; p = ListGetNext(other, &copy->list, &pos)) {
    EXPECT_GE(static_cast<BYTE*>(p), copy->storage);
    EXPECT_LT(static_cast<BYTE*>(p), copy->storage + sizeof(copy->storage));
    tags.push_back(static_cast<ItemData*>(p)->tag);
  }
  EXPECT_EQ(tags, (std::vector<ULONG>{5, 1, 2, 3, 4, 0}));
  for (QD_POSITION p : positions) EXPECT_TRUE(ListAssertPosition(other, p));
}

TEST_F(ShareListTest, StalePositionsDoNotChangeTheList) {
  std::vector<QD_POSITION> positions;
  for (ULONG i = 0; i < 3; ++i) positions.push_back(Add(i));
  const QD_POSITION stale = positions[1];
  ASSERT_TRUE(ListRemoveAt(Base(), List(), stale));
  const QD_POSITION fresh = Add(3);  // slot 3; slot 1 stays free

  EXPECT_FALSE(ListRemoveAt(Base(), List(), stale));
  EXPECT_FALSE(ListSwap(Base(), List(), stale, positions[0]));
  EXPECT_FALSE(ListSwap(Base(), List(), fresh, stale));
  EXPECT_EQ(Forward(), (std::vector<ULONG>{0, 2, 3}));
  EXPECT_EQ(Backward(), (std::vector<ULONG>{0, 2, 3}));
  EXPECT_EQ(ListGetCount(List()), 3u);
}

TEST_F(ShareListTest, PositionsOutsideTheBlockAreNeverResolved) {
  const QD_POSITION live = Add(1);
  const QD_POSITION generation = live & 0xFFF00000ull;
  const QD_POSITION cases[] = {
      generation | (sizeof(ListBlock) - sizeof(tListItem) + 1),  // header would cross the end
      generation | sizeof(ListBlock),
      generation | POS_OFFSET_MASK,
  };
  for (QD_POSITION pos : cases) {
    EXPECT_EQ(ListGetAt(Base(), List(), pos), nullptr) << std::hex << pos;
    EXPECT_FALSE(ListAssertPosition(Base(), pos)) << std::hex << pos;
    EXPECT_FALSE(ListRemoveAt(Base(), List(), pos)) << std::hex << pos;
  }
  EXPECT_EQ(ListGetCount(List()), 1u);
}

TEST(ShareListInitTest, SlotAreaPastTheBlockEndGetsNoSlots) {
  std::vector<BYTE> buffer(0x400, 0xEE);
  auto* header = reinterpret_cast<shareHeader*>(buffer.data());
  header->lSize = 0x200;  // the slot area below runs past this
  header->lCounter = 0;
  tList list;
  ListInit(buffer.data(), &list, buffer.data() + 0x100, 8 * kItemSize, kDataSize, FALSE);
  EXPECT_EQ(list.ulMaxItems, 0u);
  EXPECT_EQ(ListCreate(buffer.data(), &list), QD_INVALID_POS);
  EXPECT_TRUE(std::all_of(buffer.begin() + sizeof(shareHeader), buffer.end(), [](BYTE b) { return b == 0xEE; }));
}

TEST_F(ShareListTest, MissingArgumentsAnswerEmpty) {
  const QD_POSITION live = Add(1);
  QD_POSITION pos = live;
  EXPECT_EQ(ListGetFirstPosition(nullptr), QD_INVALID_POS);
  EXPECT_EQ(ListGetCount(nullptr), 0u);
  EXPECT_EQ(ListCreate(nullptr, List()), QD_INVALID_POS);
  EXPECT_EQ(ListCreate(Base(), nullptr), QD_INVALID_POS);
  EXPECT_EQ(ListGetFirst(nullptr, List(), &pos), nullptr);
  EXPECT_EQ(ListGetFirst(Base(), nullptr, &pos), nullptr);
  EXPECT_EQ(ListGetFirst(Base(), List(), nullptr), nullptr);
  EXPECT_EQ(ListGetNext(nullptr, List(), &pos), nullptr);
  EXPECT_EQ(ListGetNext(Base(), List(), nullptr), nullptr);
  EXPECT_EQ(ListGetAtMoveNext(nullptr, List(), &pos), nullptr);
  EXPECT_EQ(pos, live);
  pos = QD_INVALID_POS;
  EXPECT_EQ(ListGetAtMoveNext(Base(), List(), &pos), nullptr);
  EXPECT_EQ(ListGetNext(Base(), List(), &pos), nullptr);
  EXPECT_EQ(ListGetAt(nullptr, List(), live), nullptr);
  EXPECT_EQ(ListGetAt(Base(), List(), QD_INVALID_POS), nullptr);
  EXPECT_EQ(ListGetPos(nullptr, List(), ListGetAt(Base(), List(), live)), QD_INVALID_POS);
  EXPECT_EQ(ListGetPos(Base(), List(), nullptr), QD_INVALID_POS);
  EXPECT_FALSE(ListSwap(nullptr, List(), live, live));
  EXPECT_FALSE(ListSwap(Base(), List(), QD_INVALID_POS, live));
  EXPECT_FALSE(ListRemoveAt(nullptr, List(), live));
  EXPECT_FALSE(ListRemoveAt(Base(), nullptr, live));
  EXPECT_FALSE(ListRemoveAt(Base(), List(), QD_INVALID_POS));
  EXPECT_FALSE(ListAssertPosition(nullptr, live));
  EXPECT_FALSE(ListAssertPosition(Base(), QD_INVALID_POS));
  EXPECT_EQ(PosToPtr(Base(), QD_INVALID_POS), nullptr);
  EXPECT_EQ(PtrToPos(nullptr, Base()), QD_INVALID_POS);
  EXPECT_EQ(ListGetCount(List()), 1u);
  EXPECT_TRUE(ListAssertPosition(Base(), live));
}

// --- The position value itself -------------------------------------------

struct LayoutCase {
  LONG counterBefore;
  ULONG offset;
  QD_POSITION expected;
};

class PositionLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PositionLayoutTest, OffsetLowGenerationHighUpperHalfZero) {
  const LayoutCase& c = GetParam();
  std::vector<BYTE> block(0x2000);
  auto* header = reinterpret_cast<shareHeader*>(block.data());
  header->lSize = static_cast<LONG>(block.size());
  header->lCounter = c.counterBefore;

  const QD_POSITION pos = PtrToPos(block.data(), block.data() + c.offset);
  EXPECT_EQ(pos, c.expected) << std::hex << pos;
  EXPECT_EQ(pos >> 32, 0u);
  EXPECT_EQ(pos & POS_OFFSET_MASK, c.offset);
  EXPECT_EQ((pos >> 20) & 0xFFF, static_cast<ULONG>(header->lCounter) & 0xFFF);
  EXPECT_EQ(header->lCounter, static_cast<LONG>(static_cast<ULONG>(c.counterBefore) + 1));
  EXPECT_EQ(reinterpret_cast<BYTE*>(PosToPtr(block.data(), pos)), block.data() + c.offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionLayoutTest,
                         ::testing::Values(LayoutCase{0, 0x8, 0x00100008},
                                           LayoutCase{0x12345678, 0x1234, 0x67901234},
                                           LayoutCase{0xFFE, 0x100, 0xFFF00100},
                                           LayoutCase{0xFFF, 0x100, 0x00000100},  // generation wraps to 0
                                           LayoutCase{0x7FFFFFFF, 0x40, 0x00000040},
                                           LayoutCase{-1, 0x1FF8, 0x00001FF8},
                                           LayoutCase{0, 0x2000, 0x00102000}));  // end of the block

TEST(PositionTest, AddressesOutsideTheBlockHaveNoPosition) {
  std::vector<BYTE> buffer(0x3000);
  BYTE* base = buffer.data() + 0x800;
  auto* header = reinterpret_cast<shareHeader*>(base);
  header->lSize = 0x1000;
  header->lCounter = 0;

  EXPECT_EQ(PtrToPos(base, base - 1), QD_INVALID_POS);
  EXPECT_EQ(header->lCounter, 0);  // refused before a generation is made
  EXPECT_EQ(PtrToPos(base, base + 0x1001), QD_INVALID_POS);
  EXPECT_EQ(PtrToPos(base, base + 0x2000), QD_INVALID_POS);
  EXPECT_NE(PtrToPos(base, base + 0x1000), QD_INVALID_POS);
}

TEST(PositionTest, OffsetsBeyondTwentyBitsHaveNoPosition) {
  // The largest block allowed: its last byte still has a position, its end
  // would alias offset 0.
  std::vector<BYTE> block(QD_MAX_STORAGE_BLOCK);
  auto* header = reinterpret_cast<shareHeader*>(block.data());
  header->lSize = QD_MAX_STORAGE_BLOCK;
  EXPECT_EQ(PtrToPos(block.data(), block.data() + POS_OFFSET_MASK) & POS_OFFSET_MASK, POS_OFFSET_MASK);
  EXPECT_EQ(PtrToPos(block.data(), block.data() + QD_MAX_STORAGE_BLOCK), QD_INVALID_POS);
}

TEST(PositionTest, EveryCallMakesANewGeneration) {
  std::vector<BYTE> block(0x100);
  auto* header = reinterpret_cast<shareHeader*>(block.data());
  header->lSize = 0x100;
  const QD_POSITION first = PtrToPos(block.data(), block.data() + 0x20);
  const QD_POSITION second = PtrToPos(block.data(), block.data() + 0x20);
  EXPECT_NE(first, second);
  EXPECT_EQ(first & POS_OFFSET_MASK, second & POS_OFFSET_MASK);
  EXPECT_EQ(PosToPtr(block.data(), first), PosToPtr(block.data(), second));
}

}  // namespace
