// The consumer-control report's fields (SimUsages.h).
#include "SimUsages.h"

namespace zephsim {

namespace {

// Reads and clears usages in a report whose layout the caller describes. Both public functions
// pass through Check first, then use CcEnd to split the bytes after the report id into consumer
// usages and the button bitmap.
constexpr uint16_t kConsumerPage = 0x0C, kButtonPage = 9;

UsageResult Check(const UsageLayout& l, uint16_t page, const uint8_t* report, uint32_t length) {
  if (length != l.length || length < 1) return UsageResult::BadLength;
  if (report[0] != l.reportId) return UsageResult::BadReportId;
  // Buttons need at least one byte after the consumer bytes: length 4 with cc 2 leaves byte 3.
  if (page == kConsumerPage ? l.cc == 0 : page != kButtonPage || l.firstButton == 0 || l.cc + 1 >= l.length)
    return UsageResult::NotFound;
  return UsageResult::Ok;
}

// The first index past the consumer bytes, held within the report: length 5 with cc 9 gives 5.
// Length 0 would wrap, so Check must come first.
uint32_t CcEnd(const UsageLayout& l) { return 1 + (l.cc < l.length - 1 ? l.cc : l.length - 1); }

}  // namespace

UsageResult LayoutGetUsages(const UsageLayout& l, uint16_t page, uint16_t* usages, uint32_t* count,
                            const uint8_t* report, uint32_t length) {
  if (UsageResult r = Check(l, page, report, length); r != UsageResult::Ok) return *count = 0, r;
  uint32_t n = 0;
  const uint32_t room = *count;
  auto add = [&](uint16_t usage) {
    // Counting goes on past the room, so the caller learns the size to ask for.
    if (n < room) usages[n] = usage;
    ++n;
  };
  if (page == kConsumerPage) {
    for (uint32_t i = 1; i < CcEnd(l); ++i)
      if (report[i] != 0) add(report[i]);
  } else {
    // With cc 2 and firstButton 1 the bitmap starts at byte 3, and bit 3 of byte 4 is usage 1 + 8
    // + 3 = 12.
    for (uint32_t i = CcEnd(l); i < l.length; ++i)
      for (int b = 0; b < 8; ++b)
        if (report[i] & (1 << b)) add(static_cast<uint16_t>(l.firstButton + (i - CcEnd(l)) * 8 + b));
  }
  *count = n;
  return n > room ? UsageResult::BufferTooSmall : UsageResult::Ok;
}

UsageResult LayoutUnsetUsages(const UsageLayout& l, uint16_t page, const uint16_t* usages, uint32_t count,
                              uint8_t* report, uint32_t length) {
  if (UsageResult r = Check(l, page, report, length); r != UsageResult::Ok) return r;
  for (uint32_t k = 0; k < count; ++k) {
    bool cleared = false;
    if (page == kConsumerPage) {
      // Clears one byte per listed usage, so a usage held twice must be listed twice.
      for (uint32_t i = 1; i < CcEnd(l) && !cleared; ++i)
        if (usages[k] != 0 && report[i] == usages[k]) report[i] = 0, cleared = true;
    } else if (usages[k] >= l.firstButton) {
      const uint32_t bit = usages[k] - l.firstButton, at = CcEnd(l) + bit / 8;
      if (at < l.length && (report[at] & (1 << (bit % 8)))) report[at] &= static_cast<uint8_t>(~(1 << (bit % 8))), cleared = true;
    }
    // Usages cleared before this one stay cleared.
    if (!cleared) return UsageResult::NotPressed;
  }
  return UsageResult::Ok;
}

}  // namespace zephsim
