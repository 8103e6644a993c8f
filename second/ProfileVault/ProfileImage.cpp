// The profile image builder: one XML profile as the header (resolutions,
// colour, report rate and the other settings, one entry per button) and the
// macros its buttons run, in the layout of the mouse's family.
#include <algorithm>
#include <cstring>

#include "ProfileVault.h"

using namespace datalib;

namespace {

// Where a family keeps its fields; -1 for none.
struct Layout {
  // The header's length in bytes, and so the place where the first macro starts.
  size_t size;
  int buttons;
  // Byte offsets from the start of the header.
  int colour, orientation, defaultIndex, angle, rate, power, firstButton;
  int maxResolution;
};

// The sizes follow from the button entries of three bytes each at the end: 23 + 11 * 3 = 56, and
// below 39 + 39 = 78 and 35 + 39 = 74. A changed offset or count must keep these sums.
constexpr Layout kOlder = {56, 11, 0, -1, 19, -1, 22, -1, 23, 3200};
constexpr Layout kLensa = {78, 13, 0, 3, 35, 34, 38, -1, 39, 5700};
constexpr Layout kMarbeck = {74, 13, -1, 21, 20, 22, 24, 25, 35, 5700};

const Layout& LayoutOf(const tDeviceFamily& f) { return f.IsMarbeck ? kMarbeck : f.IsLensa09 ? kLensa : kOlder; }

// Row p - 1 belongs to PowerMode p; the first row is also the default.
constexpr BYTE kPowerModes[3][10] = {
    {0x00, 0x0A, 0x02, 0x58, 0x32, 0x1F, 0xBC, 0x00, 0x09, 0x31},
    {0x01, 0x2C, 0x02, 0x58, 0x64, 0xFF, 0xBC, 0x00, 0x09, 0x31},
    {0x01, 0x2C, 0x04, 0xB0, 0xC8, 0xFF, 0xBC, 0x00, 0x09, 0x31},
};
// The LED pattern of resolution entry i: that of slot i + 1.
constexpr int kEntryPatterns[5] = {1, 3, 7, 6, 4};

// Divides by 23.5 and rounds to the nearest: 800 gives 1623 / 47 = 34. The highest resolution,
// 5700, gives 243, so it still fits the single byte of the Marbeck layout.
int Stored(int resolution) { return (resolution * 2 + 23) / 47; }

// Resolution entry i: values and its two LED bytes.
void SetResolution(const tDeviceFamily& f, BYTE* h, int i, int x, int y, BYTE led1, BYTE led2) {
  if (f.IsMarbeck) {
    // Five entries of four bytes fill bytes 0 to 19, right up to the default index at 20.
    h[4 * i] = static_cast<BYTE>(Stored(x));
    h[4 * i + 1] = static_cast<BYTE>(Stored(y));
    h[4 * i + 2] = led1;
    h[4 * i + 3] = led2;
  } else if (f.IsLensa09) {
    const int sx = Stored(x), sy = Stored(y);
    BYTE* e = h + 4 + 6 * i;
    e[0] = static_cast<BYTE>(sx >> 8);
    e[1] = static_cast<BYTE>(sx);
    e[2] = static_cast<BYTE>(sy >> 8);
    e[3] = static_cast<BYTE>(sy);
    e[4] = led1;
    e[5] = led2;
  } else {
    BYTE* e = h + 4 + 3 * i;
    // One byte serves both axes, so `y` is not stored. It counts steps of 200, rounded down, with
    // the top bit set: 800 becomes 0x84.
    e[0] = static_cast<BYTE>(0x80 | (x / 200));
    e[1] = led1;
    e[2] = led2;
  }
}

// Each LED has half a byte, 2 for lit and 1 for dark. Pattern 3 gives 0x22 and 0x12.
void PatternLeds(int pattern, BYTE* led1, BYTE* led2) {
  *led1 = static_cast<BYTE>(0x02 | (pattern & 1 ? 0x20 : 0x10));
  *led2 = static_cast<BYTE>((pattern & 2 ? 0x02 : 0x01) | (pattern & 4 ? 0x20 : 0x10));
}

// Comma-separated decimal values; the missing ones are 0.
void ParseList(const std::wstring& text, int values[5]) {
  size_t from = 0;
  for (int i = 0; i < 5; ++i) {
    values[i] = 0;
    // After the last value `from` is npos, so the rest stay 0: "400,800" gives 400, 800, 0, 0, 0.
    if (from == std::wstring::npos || from > text.size()) continue;
    const size_t comma = text.find(L',', from);
    values[i] = TextToInt(text.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from));
    from = comma == std::wstring::npos ? std::wstring::npos : comma + 1;
  }
}

// The pointer leads into the map and holds only while the entry exists; null tells a missing
// setting from an empty one.
const std::wstring* Find(const StringMap& map, const wchar_t* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

size_t ProfileHeaderSize(const tDeviceFamily& family) { return LayoutOf(family).size; }
int ProfileButtonCount(const tDeviceFamily& family) { return LayoutOf(family).buttons; }

// Defaults go in first, the profile's settings replace them, and the macros are appended last. On
// an error the buffer and `length` may already hold part of an image, so only a result of 0 makes
// them usable.
int BuildProfile(const tDeviceFamily& f, CDataServices& services, ProfileActivationMode mode,
                 CStdStr<wchar_t>& name, unsigned char* buffer, unsigned __int64* length,
                 unsigned __int64 capacity, s_scaling* scaling) {
  const Layout& l = LayoutOf(f);
  if (capacity < l.size) return PMM_ERROR_OUT_OF_SPACE;
  *length = l.size;
  BYTE* h = buffer;

  memset(h, 0, l.size);
  if (f.IsMarbeck) {
    h[22] = 1;
    h[21] = 128;
    h[23] = 0x10;
    memcpy(h + l.power, kPowerModes[0], 10);
  } else if (f.IsLensa09) {
    h[34] = 1;
    h[3] = 128;
    h[36] = 0x10;
    h[37] = 0x10;
  } else {
    h[20] = 0x21;
    h[21] = 0xA2;
  }
  // Without this test the Marbeck layout would lose its first resolution, which occupies these
  // bytes.
  if (l.colour >= 0) {
    h[0] = 255;
    h[1] = 255;
    h[2] = 0;
  }
  // The rate is kept as a divisor of 1000, so 2 stands for 500.
  h[l.rate] = 2;
  // A usable entry even if the profile names no resolution; the LED bytes are those of pattern 0,
  // all dark.
  SetResolution(f, h, 0, 800, 800, 0x12, 0x11);
  // The top bit carries the mode and the low seven bits the index, so later changes of the index
  // must keep the top bit.
  h[l.defaultIndex] = mode == ApplicationTriggered ? 0x80 : 0;
  if (scaling) {
    scaling->count = 0;
    scaling->defaultIndex = 0;
    scaling->increaseMask = 0;
    scaling->decreaseMask = 0;
  }

  // Laid over the header itself: an assignment to an entry changes the image in place.
  auto* entries = reinterpret_cast<s_buttonvector*>(h + l.firstButton);
  for (int b = 0; b < l.buttons; ++b) {
    // The first five buttons get their own bit, so button 2 becomes {0x81, 0x04, 0}. The sixth
    // joins them only in Manual mode on a mouse with a profile button.
    const bool plain = b < 5 || (b == 5 && f.HasProfileButton && mode == Manual);
    entries[b] = plain ? s_buttonvector{0x81, static_cast<BYTE>(1 << b), 0} : s_buttonvector{0x8F, 0, 0};
  }

  CProfileXml profile;
  if (services.GetProfile(std::wstring(name), &profile, 1) != 1) return PT_ERROR_GET_PROFILE_FAILED;
  StringMap text;
  StringIntMap ints;
  profile.GetSettings(text);
  profile.GetIntSettings(ints);

  const std::wstring* defaultText = Find(text, L"DefaultResolutionIndex");
  // -1 matches no entry, so without the setting the index stays 0.
  const int rawDefault = defaultText ? TextToInt(*defaultText) : -1;

  if (const std::wstring* xs = Find(text, L"GameModeResolutionPresetsX")) {
    int x[5], y[5];
    ParseList(*xs, x);
    std::copy(x, x + 5, y);
    const std::wstring* ys = Find(text, L"GameModeResolutionPresetsY");
    // The older layout has no room for y, so the list matters there only if the caller can pass
    // scaling on to the driver. Otherwise y stays equal to x.
    if (ys && (scaling || f.IsLensa09 || f.IsMarbeck)) ParseList(*ys, y);
    bool needsScaling = false;
    int j = 0;
    for (int i = 0; i < 5; ++i) {
      // Unused presets are dropped and the rest move up, with `j` counting those kept. For 400, 0,
      // 1600 a default of 2 therefore becomes stored index 1.
      if (x[i] == 0 || x[i] == -1 || y[i] == 0 || y[i] == -1) continue;
      const int cx = std::clamp(x[i], 200, l.maxResolution);
      const int cy = std::clamp(y[i], 200, l.maxResolution);
      BYTE led1, led2;
      PatternLeds(kEntryPatterns[j], &led1, &led2);
      int stored = cx;
      if (!f.IsLensa09 && !f.IsMarbeck && scaling) {
        if (cx != cy) {
          // The mouse runs at the higher axis and the driver scales the other down, with 3200 as
          // full scale. For 1600 by 800 the mouse stores 1600 and the scales are 3200 and 1600.
          const int most = std::max(cx, cy);
          stored = most;
          scaling->scale[2 * j] = (3200 * cx + most / 2) / most;
          scaling->scale[2 * j + 1] = (3200 * cy + most / 2) / most;
          needsScaling = true;
        } else {
          // Entries with equal axes get full scale too, so the scale list keeps the same indices
          // as the stored resolutions.
          scaling->scale[2 * j] = 3200;
          scaling->scale[2 * j + 1] = 3200;
        }
      }
      SetResolution(f, h, j, stored, cy, led1, led2);
      if (i == rawDefault) h[l.defaultIndex] = static_cast<BYTE>((h[l.defaultIndex] & 0x80) | j);
      ++j;
    }
    // `count` stays 0 unless at least one entry has unequal axes; that tells the caller that no
    // scaling is wanted.
    if (needsScaling) {
      scaling->count = j;
      scaling->defaultIndex = h[l.defaultIndex] & 0x7F;
    }
  }

  if (const std::wstring* colour = Find(text, L"ProfileColor"); colour && l.colour >= 0) {
    int rgb[5];
    // The first four characters are skipped before the numbers. A text of four or fewer gives 0,
    // 0, 0, which replaces the default colour.
    ParseList(colour->size() > 4 ? colour->substr(4) : std::wstring(), rgb);
    for (int i = 0; i < 3; ++i) h[l.colour + i] = static_cast<BYTE>(rgb[i]);
  }
  if (const std::wstring* rate = Find(text, L"ReportRate")) {
    const int r = TextToInt(*rate);
    // Takes the smallest divisor whose rate is not above the one asked for: 500 gives 2, and 400
    // gives 3, as 1000 / 3 is 333. Below 100 the default stays.
    if (r >= 100)
      for (int d = 1; d <= 10; ++d)
        if (r >= 1000 / d) {
          h[l.rate] = static_cast<BYTE>(d);
          break;
        }
  }
  if (l.angle >= 0) {
    auto it = ints.find(L"AngleSnapping");
    // A missing setting counts as off, which is stored as 1, not 0.
    h[l.angle] = it != ints.end() && it->second != 0 ? 2 : 1;
  }
  if (const std::wstring* power = Find(text, L"PowerMode"); power && l.power >= 0) {
    const int p = TextToInt(*power);
    if (p >= 1 && p <= 3) memcpy(h + l.power, kPowerModes[p - 1], 10);
  }
  if (const std::wstring* orientation = Find(text, L"Orientation"); orientation && l.orientation >= 0) {
    int angle = TextToInt(*orientation);
    // An angle outside the range becomes 0, not the nearest limit. With 128 added, -30 to 30 are
    // stored as 98 to 158.
    if (angle < -30 || angle > 30) angle = 0;
    h[l.orientation] = static_cast<BYTE>(angle + 128);
  }

  HandlerMap handlers;
  if (!profile.GetMemoryManagerHandler(handlers)) return PT_ERROR_GET_HANDLERS_FAILED;

  // Read only after the resolutions are done, since `count` is settled there.
  const bool scalingInUse = scaling && scaling->count >= 1;
  for (auto& [number, handler] : handlers) {
    const int b = number - 1;
    // Handler numbers start at 1. A handler for the profile button is passed over, so that button
    // keeps the entry set above.
    if (b < 0 || b >= l.buttons || (b == 5 && f.HasProfileButton)) continue;
    // Macros must start at an even offset, because a button entry addresses them in 16-bit words.
    if (*length % 2) {
      if (*length + 1 > capacity) return PMM_ERROR_OUT_OF_SPACE;
      buffer[(*length)++] = 0;
    }
    const unsigned __int64 at = *length;
    const unsigned __int64 size =
        BuildMacro(f, handler, b, mode, buffer + at, capacity - at, &entries[b], scalingInUse,
                   scaling ? &scaling->increaseMask : nullptr, scaling ? &scaling->decreaseMask : nullptr);
    // Size 0 means there is no macro to append; the entry stays as BuildMacro left it.
    if (size == 0) continue;
    // Checked before `length` moves on, so a macro that does not fit is never counted as part of
    // the image.
    if (at + size > capacity) return PMM_ERROR_OUT_OF_SPACE;
    // The first byte is the 512-byte sector, the second the word within it: offset 600 gives 1 and
    // 44, as 512 + 2 * 44 = 600.
    entries[b] = {static_cast<BYTE>(at >> 9), static_cast<BYTE>((at >> 1) & 0xFF), 0};
    *length = at + size;
  }
  return 0;
}
