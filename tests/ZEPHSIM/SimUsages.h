// The fields of a consumer-control input report, as HidP_GetUsages and
// HidP_UnsetUsages read and clear them: after the report id, `cc` bytes of
// consumer usages (one usage each, 0 none), then a bitmap of buttons whose
// bit 0 is button `firstButton` (none when it is 0). A description's
// collection line gives the layout (cc=, buttons=).
#pragma once

#include <cstdint>

namespace zephsim {

struct UsageLayout {
  uint8_t reportId = 0;
  uint32_t length = 0;     // the input report, its id included
  uint32_t cc = 0;         // consumer usage bytes
  uint16_t firstButton = 0;
};

// Results as the system's parser gives them.
enum class UsageResult { Ok, BufferTooSmall, NotFound, BadReportId, BadLength, NotPressed };

// The usages of a page (0x0C or 9) in the report, at most *count; *count
// becomes the number found (also when the room was too small).
UsageResult LayoutGetUsages(const UsageLayout& l, uint16_t page, uint16_t* usages, uint32_t* count,
                            const uint8_t* report, uint32_t length);
// Clears each listed usage of the page from the report; the first that is
// not set ends it with NotPressed.
UsageResult LayoutUnsetUsages(const UsageLayout& l, uint16_t page, const uint16_t* usages, uint32_t count,
                              uint8_t* report, uint32_t length);

}  // namespace zephsim
