// The onboard memory of the simulated gaming mice.
#include "SimMemory.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace zephsim {

namespace {

enum class Running { Slot, Address, Builtin };

struct Memory {
  std::string family;
  std::vector<std::array<uint8_t, 512>> sectors;
  Running running = Running::Builtin;
  uint8_t slot = 0;               // Running::Slot
  uint8_t sector = 0, word = 0;   // Running::Address
  uint8_t bootSlot = 0, bootLevel = 0;
  uint8_t level = 0;  // 0-based
  // Ordered failures by sector: erases answered with an error code and
  // writes refused, each for the next n of them; nothing is changed.
  std::map<size_t, std::pair<unsigned, uint8_t>> failErases;
  std::map<size_t, unsigned> failWrites;
  // A display keyboard's copies, checksum commands and reads, by kind and
  // (target or read) sector, the same way.
  std::map<std::pair<std::string, size_t>, std::pair<unsigned, uint8_t>> failOthers;
  // A display keyboard's memory operations, in order.
  std::vector<std::string> journal;
  // A display keyboard's screen slots: the sequence each shows, or hidden.
  struct Slot {
    bool shown = false;
    uint8_t sector = 0, word = 0;
  };
  std::map<unsigned, Slot> slots;
  // The first display keyboard's screens, each decoded as it ran (opcode
  // 1), numbered from 1 for the memory's life; the oldest go beyond 500.
  struct Screen {
    unsigned number = 0;
    uint8_t sector = 0, word = 0;
    std::vector<std::string> draws;
  };
  std::vector<Screen> screens;
  unsigned screensRun = 0;
  // A display keyboard unplugged at a step of a flash update: right after
  // the erase of a sector, or at frame k of the n-th whole upload into the
  // transfer area (sector 1) from the order on.
  struct Cut {
    enum class At { None, Erase, Upload } at = At::None;
    unsigned sector = 0;
    unsigned uploads = 0, frames = 0;
    unsigned uploadsSeen = 0;
    bool inUpload = false;
  } cut;
  bool cutDue = false;
};

bool IsDisplay(const Memory& m) { return m.family == "display"; }

// The error code when this operation is one of those ordered to fail, else 0.
template <class Key>
uint8_t Failing(std::map<Key, std::pair<unsigned, uint8_t>>& fails, const Key& key) {
  auto f = fails.find(key);
  if (f == fails.end()) return 0;
  const uint8_t code = f->second.second;
  if (--f->second.first == 0) fails.erase(f);
  return code;
}

void Journal(Memory& m, const char* op, unsigned sector, unsigned word, size_t length, bool failed) {
  char line[120];
  snprintf(line, sizeof line, "op=%s sector=%u word=%u length=%zu failed=%d", op, sector, word, length, failed ? 1 : 0);
  m.journal.push_back(line);
}



std::map<std::string, std::shared_ptr<Memory>> g_memories;

std::string PoolOf(const Device& d) { return d.desc.memoryShare.empty() ? d.desc.name : d.desc.memoryShare; }

Memory* MemoryOf(const Device& d) {
  if (d.desc.memoryFamily.empty()) return nullptr;
  auto& m = g_memories[PoolOf(d)];
  if (!m) {
    m = std::make_shared<Memory>();
    m->family = d.desc.memoryFamily;
    std::array<uint8_t, 512> erased;
    erased.fill(0xFF);
    m->sectors.assign(m->family == "older" ? 25 : m->family == "display" ? 32 : 17, erased);
  }
  return m.get();
}

// CRC-16/CCITT-FALSE.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// RAM (sector 0; a display keyboard's 0 and 1) takes the bytes; flash keeps
// only the bits that stay set.
void Store(Memory& m, size_t sector, size_t at, const uint8_t* p, size_t n) {
  const size_t ram = IsDisplay(m) ? 2 : 1;
  for (size_t i = 0; i < n; ++i) {
    uint8_t& b = m.sectors[sector][at + i];
    b = sector < ram ? p[i] : static_cast<uint8_t>(b & p[i]);
  }
}

// A display keyboard's checksum of a sector, over what it holds: sector 2
// over its bytes 2 to 511 and sectors 3 and 4, 5 to 31 over bytes 0 to 509,
// the others over all 512.
uint16_t DisplayChecksum(const Memory& m, size_t s) {
  if (s == 2) {
    std::vector<uint8_t> group(m.sectors[2].begin() + 2, m.sectors[2].end());
    group.insert(group.end(), m.sectors[3].begin(), m.sectors[3].end());
    group.insert(group.end(), m.sectors[4].begin(), m.sectors[4].end());
    return Crc16(group.data(), group.size());
  }
  return Crc16(m.sectors[s].data(), s >= 5 ? 510 : 512);
}

void DecodeSequence(const Memory& m, unsigned sector, unsigned word, std::vector<std::string>* lines);

// Register 0xA0 of a display keyboard: 1 runs a sequence, 2 erases the
// target sector, 3 copies sector 1 into it, 4 writes the 32 checksums to
// the target address. The answer's error code, 0 for none.
uint8_t DisplayCommand(Memory& m, const uint8_t* v) {
  const uint8_t op = v[0], sector = v[6], word = v[7];
  if (sector >= m.sectors.size()) return 3;
  uint8_t failed = 0;
  switch (op) {
    case 1: {
      // The sequence and what it points to live in RAM the next screen
      // overwrites: decoded now.
      Memory::Screen screen;
      screen.number = ++m.screensRun;
      screen.sector = v[2];
      screen.word = v[3];
      DecodeSequence(m, v[2], v[3], &screen.draws);
      if (m.screens.size() >= 500) m.screens.erase(m.screens.begin());
      m.screens.push_back(std::move(screen));
      char line[120];
      snprintf(line, sizeof line, "op=run sector=%u word=%u length=0 failed=0 screen=%u", v[2], v[3], m.screensRun);
      m.journal.push_back(line);
      return 0;
    }
    case 5:
    case 6:
    case 7:
    case 8: {
      // A screen slot: its sequence (5), hidden (6), an update of it begun
      // (7) and ended (8); the slot in byte 14.
      static const char* const kOps[4] = {"show", "hide", "begin", "end"};
      Memory::Slot& slot = m.slots[v[14]];
      if (op == 5) slot = {true, v[2], v[3]};
      if (op == 6) slot.shown = false;
      char line[120];
      snprintf(line, sizeof line, "op=%s sector=%u word=%u length=0 failed=0 slot=%u", kOps[op - 5],
               op == 5 ? v[2] : 0u, op == 5 ? v[3] : 0u, v[14]);
      m.journal.push_back(line);
      return 0;
    }
    case 2:
      failed = Failing(m.failErases, static_cast<size_t>(sector));
      Journal(m, "erase", sector, 0, 512, failed);
      if (!failed) m.sectors[sector].fill(0xFF);
      if (!failed && m.cut.at == Memory::Cut::At::Erase && m.cut.sector == sector) {
        m.cut = {};
        m.cutDue = true;
        Journal(m, "unplug", sector, 0, 0, false);
      }
      return failed;
    case 3: {
      failed = Failing(m.failOthers, std::pair<std::string, size_t>("copy", sector));
      Journal(m, "copy", sector, 0, 512, failed);
      const std::array<uint8_t, 512> from = m.sectors[1];
      if (!failed) Store(m, sector, 0, from.data(), 512);
      return failed;
    }
    case 4: {
      if (2u * word + 64u > 512) return 3;
      failed = Failing(m.failOthers, std::pair<std::string, size_t>("checksums", sector));
      Journal(m, "checksums", sector, word, 64, failed);
      if (failed) return failed;
      uint8_t table[64];
      for (size_t s = 0; s < 32; ++s) {
        const uint16_t crc = DisplayChecksum(m, s);
        table[2 * s] = static_cast<uint8_t>(crc >> 8);
        table[2 * s + 1] = static_cast<uint8_t>(crc);
      }
      Store(m, sector, 2u * word, table, 64);
      return 0;
    }
    default:
      return 3;
  }
}

// Where the running profile's header starts; null for the built-in one.
const uint8_t* RunningHeader(const Memory& m) {
  if (m.running == Running::Slot && m.slot + 2u < m.sectors.size()) return m.sectors[m.slot + 2].data();
  if (m.running == Running::Address && m.sector < m.sectors.size()) return m.sectors[m.sector].data() + 2 * m.word;
  return nullptr;
}

void StartRunning(Memory& m) {
  const uint8_t* h = RunningHeader(m);
  const size_t at = m.family == "older" ? 19 : m.family == "lensa09" ? 35 : 20;
  m.level = h && (h[at] & 0x7F) < 5 ? h[at] & 0x7F : 0;
}

// Register 0x63: the current level's resolution in the long or short form.
std::vector<uint8_t> CurrentLevel(const Memory& m, bool longForm) {
  const uint8_t* h = RunningHeader(m);
  // A header that runs past its sector reads as zeros there.
  auto at = [&](size_t i) -> uint8_t {
    if (!h) return 0;
    const size_t base = static_cast<size_t>(h - m.sectors[m.running == Running::Slot ? m.slot + 2 : m.sector].data());
    return base + i < 512 ? h[i] : 0;
  };
  unsigned x = 0, y = 0;
  if (m.family == "lensa09") {
    x = at(4 + 6 * m.level) << 8 | at(5 + 6 * m.level);
    y = at(6 + 6 * m.level) << 8 | at(7 + 6 * m.level);
  } else if (m.family == "marbeck") {
    x = at(4 * m.level);
    y = at(4 * m.level + 1);
  } else {
    x = y = at(4 + 3 * m.level);
  }
  if (!longForm) return {static_cast<uint8_t>(x), 0, 0};
  std::vector<uint8_t> v(16, 0);
  v[0] = static_cast<uint8_t>(x);
  v[1] = static_cast<uint8_t>(x >> 8);
  v[2] = static_cast<uint8_t>(y);
  v[3] = static_cast<uint8_t>(y >> 8);
  v[6] = static_cast<uint8_t>(m.level + 1);
  return v;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = text.substr(i, 2);
    const unsigned long v = strtoul(pair.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The bytes at (sector, word), up to n, within the memory.
std::vector<uint8_t> At(const Memory& m, unsigned sector, unsigned word, size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n && sector < m.sectors.size() && 2u * word + i < 512; ++i) out.push_back(m.sectors[sector][2u * word + i]);
  return out;
}

// Drawn bytes as a reader sees them: printable ASCII as it is, a blank,
// "%" and every other byte as %XX.
std::string Printable(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (b > 0x20 && b < 0x7F && b != '%') out += static_cast<char>(b);
    else out += {'%', digits[b >> 4], digits[b & 15]};
  }
  return out;
}

// A display sequence's commands, one line each: the header, texts with
// their bytes, spans, bitmaps with their headers, scrolling texts, row
// blocks and their rows.
void DecodeSequence(const Memory& m, unsigned sector, unsigned word, std::vector<std::string>* lines) {
  const std::vector<uint8_t> s = At(m, sector, word, 512);
  char line[640];
  size_t at = 0;
  if (s.size() >= 3 && s[0] == 0x50) {
    snprintf(line, sizeof line, "draw op=head value=%u second=%u", s[1], s[2]);
    lines->push_back(line);
    at = 3;
  }
  uint8_t scrollSector = 0, scrollWord = 0, scrollCount = 0;
  unsigned row = 0;
  while (at < s.size()) {
    const uint8_t op = s[at];
    auto has = [&](size_t n) { return at + n <= s.size(); };
    if (op == 0x00) break;
    if (op == 0x01) {
      at += 1;
    } else if (op >= 0x10 && op <= 0x13 && has(6)) {
      const std::vector<uint8_t> text = At(m, s[at + 3], s[at + 4], s[at + 5]);
      snprintf(line, sizeof line, "draw op=text mode=%u x=%u y=%u sector=%u word=%u count=%u hex=%s chars=%s",
               op - 0x10, s[at + 1], s[at + 2], s[at + 3], s[at + 4], s[at + 5], Hex(text.data(), text.size()).c_str(),
               Printable(text).c_str());
      lines->push_back(line);
      at += 6;
    } else if (op == 0x20 && has(4)) {
      snprintf(line, sizeof line, "draw op=span x=%u y=%u right=%u", s[at + 1], s[at + 2], s[at + 3]);
      lines->push_back(line);
      at += 4;
    } else if (op == 0x21 && has(4)) {
      const std::vector<uint8_t> text = At(m, scrollSector, scrollWord, scrollCount);
      snprintf(line, sizeof line, "draw op=scroll x=%u y=%u value=%u sector=%u word=%u count=%u hex=%s chars=%s",
               s[at + 1], s[at + 2], s[at + 3], scrollSector, scrollWord, scrollCount,
               Hex(text.data(), text.size()).c_str(), Printable(text).c_str());
      lines->push_back(line);
      at += 4;
    } else if (op == 0x30 && has(5)) {
      const std::vector<uint8_t> head = At(m, s[at + 3], s[at + 4], 3);
      snprintf(line, sizeof line, "draw op=bitmap x=%u y=%u sector=%u word=%u width=%u height=%u", s[at + 1], s[at + 2],
               s[at + 3], s[at + 4], head.size() == 3 ? head[1] : 0u, head.size() == 3 ? head[2] : 0u);
      lines->push_back(line);
      at += 5;
    } else if (op == 0x52 && has(5)) {
      scrollSector = s[at + 1];
      scrollWord = s[at + 2];
      scrollCount = s[at + 3];
      at += 5;
    } else if (op == 0x51 && has(5)) {
      // A text shown as rows of 16 characters; the keyboard scrolls them.
      const std::vector<uint8_t> text = At(m, s[at + 1], s[at + 2], 16u * s[at + 3]);
      snprintf(line, sizeof line, "draw op=rows sector=%u word=%u lines=%u first=%u rows=%u hex=%s chars=%s",
               s[at + 1], s[at + 2], s[at + 3], s[at + 4] & 15u, s[at + 4] >> 4, Hex(text.data(), text.size()).c_str(),
               Printable(text).c_str());
      lines->push_back(line);
      at += 5;
    } else if (op == 0x60 && has(3)) {
      snprintf(line, sizeof line, "draw op=row n=%u x=%u y=%u", row++, s[at + 1], s[at + 2]);
      lines->push_back(line);
      at += 3;
    } else if ((op == 0x40 || op == 0x41) && has(5)) {
      at += 5;
    } else if ((op == 0x61 || op == 0x62 || op == 0x80) && has(3)) {
      at += 3;
    } else {
      snprintf(line, sizeof line, "draw op=unknown code=%u", op);
      lines->push_back(line);
      break;
    }
  }
}

// A text picture: its header's width and height, then 24 rows of 101
// pixels from three bands of eight rows ("#" dark).
void DecodePicture(const Memory& m, unsigned sector, unsigned word, std::vector<std::string>* lines) {
  const std::vector<uint8_t> p = At(m, sector, word, 306);
  if (p.size() < 306) return;
  lines->push_back("picture width=" + std::to_string(p[1]) + " height=" + std::to_string(p[2]));
  for (int r = 0; r < 24; ++r) {
    std::string pixels;
    for (int c = 0; c < 101; ++c) pixels += p[3 + 101 * (r / 8) + c] & (0x80 >> (r % 8)) ? '#' : '.';
    lines->push_back("row n=" + std::to_string(r) + " pixels=" + pixels);
  }
}

// A menu of the first display keyboard at (sector, word): its 16-character
// header, then per entry its text, identifier and the address it links to.
void DecodeMenu(const Memory& m, unsigned sector, unsigned word, std::vector<std::string>* lines) {
  const std::vector<uint8_t> menu = At(m, sector, word, 200);
  if (menu.size() < 20) return;
  const unsigned count = menu[16];
  lines->push_back("menu sector=" + std::to_string(sector) + " word=" + std::to_string(word) + " entries=" +
                   std::to_string(count) + " header=" + Printable({menu.begin(), menu.begin() + 16}));
  for (unsigned k = 1; k <= count && 20u * k + 20 <= menu.size(); ++k) {
    const auto* e = menu.data() + 20 * k;
    lines->push_back("entry n=" + std::to_string(k) + " id=" + std::to_string(e[16]) + " sector=" + std::to_string(e[17]) +
                     " word=" + std::to_string(e[18]) + " chars=" + Printable({e, e + 16}));
  }
}

// Where the keyboard finds the sequence it runs for a feedback key: entry
// `key` of its table at (26, 0).
constexpr unsigned kFeedbackTableSector = 26;

// The name text of register 0x34: its count byte (characters + 1), the
// flag byte and the characters.
void DecodeNameText(const Device& d, std::vector<std::string>* lines) {
  auto r = d.desc.registers.find(0x34);
  std::vector<uint8_t> v = r == d.desc.registers.end() ? std::vector<uint8_t>() : r->second;
  v.resize(16, 0);
  const size_t n = v[0] > 1 ? std::min<size_t>(v[0] - 1u, 14) : 0;
  lines->push_back("name count=" + std::to_string(v[0]) + " flag=" + std::to_string(v[1]) +
                   " chars=" + Printable({v.begin() + 2, v.begin() + 2 + static_cast<long>(n)}));
}

}  // namespace

bool HasMemory(const Device& d) { return !d.desc.memoryFamily.empty(); }

void MemoryFrame(const Device& d, const std::vector<uint8_t>& data, unsigned n) {
  Memory* m = MemoryOf(d);
  if (!m || m->cut.at != Memory::Cut::At::Upload || data.size() < 9) return;
  Memory::Cut& cut = m->cut;
  const bool whole = data[0] == 0x01 && data[1] == 1 && (data[5] << 8 | data[6]) == 512;
  if (n == 1) cut.inUpload = whole && ++cut.uploadsSeen == cut.uploads;
  if (!cut.inUpload || n != cut.frames) return;
  cut = {};
  m->cutDue = true;
  Journal(*m, "unplug", 1, data[2], data.size(), false);
}

bool MemoryCutDue(const Device& d) {
  Memory* m = MemoryOf(d);
  if (!m || !m->cutDue) return false;
  m->cutDue = false;
  return true;
}

bool MemoryRegister(const Device& d, uint8_t sub, uint8_t address, const std::vector<uint8_t>& q,
                    std::vector<uint8_t>* value, uint8_t* error) {
  Memory* m = MemoryOf(d);
  if (!m) return false;
  auto p = [&](size_t i) -> uint8_t { return i < q.size() ? q[i] : 0; };
  constexpr uint8_t kShortWrite = 0x80, kShortRead = 0x81, kLongWrite = 0x82, kLongRead = 0x83;
  *error = 0;
  value->clear();
  switch (address) {
    case 0xA0: {
      if (sub != kLongWrite) return *error = 1, true;
      if (IsDisplay(*m)) {
        uint8_t command[16];
        for (size_t i = 0; i < 16; ++i) command[i] = p(4 + i);
        *error = DisplayCommand(*m, command);
        return true;
      }
      if (p(4) == 0x02 && p(14) == 0x01) {
        if (p(10) >= m->sectors.size()) return *error = 3, true;
        if (auto f = m->failErases.find(p(10)); f != m->failErases.end()) {
          *error = f->second.second;
          if (--f->second.first == 0) m->failErases.erase(f);
          return true;
        }
        m->sectors[p(10)].fill(0xFF);
        return true;
      }
      if (p(4) == 0x04) {
        const uint8_t first = p(6), last = p(7), entry = p(11);
        if (first > last || last >= m->sectors.size() || 2u * entry + 2u * (last - first + 1) > 512)
          return *error = 3, true;
        for (unsigned s = first, k = 0; s <= last; ++s, ++k) {
          const uint16_t crc = Crc16(m->sectors[s].data(), 510);
          const uint8_t bytes[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
          Store(*m, 0, 2u * entry + 2u * k, bytes, 2);
        }
        return true;
      }
      return *error = 3, true;
    }
    case 0xA2: {
      if (sub != kLongRead) return *error = 1, true;
      const uint8_t sector = p(4), word = p(5);
      if (sector >= m->sectors.size()) return *error = 3, true;
      if (IsDisplay(*m)) {
        *error = Failing(m->failOthers, std::pair<std::string, size_t>("read", sector));
        Journal(*m, "read", sector, word, 16, *error);
        if (*error) return true;
      }
      value->assign(16, 0xFF);
      for (size_t i = 0; i < 16 && 2u * word + i < 512; ++i) (*value)[i] = m->sectors[sector][2u * word + i];
      return true;
    }
    case 0x0F: {
      if (sub == kShortRead) {
        if (p(4) == 1)
          *value = m->running == Running::Address && m->sector == 0 ? std::vector<uint8_t>{1, 0, 0}
                   : m->running == Running::Slot                     ? std::vector<uint8_t>{1, 1, m->slot}
                   : m->running == Running::Builtin                  ? std::vector<uint8_t>{1, 2, 0}
                                                                     : std::vector<uint8_t>{1, 3, m->sector};
        else
          *value = {0, m->bootSlot, 0};
        return true;
      }
      if (sub != kShortWrite) return *error = 1, true;
      const bool marbeck = m->family == "marbeck";
      switch (p(4)) {
        case 0x00:
          if (p(5) > 4) return *error = 3, true;
          m->running = Running::Slot;
          m->slot = p(5);
          break;
        case 0x01:
          if (p(5) >= m->sectors.size()) return *error = 3, true;
          m->running = Running::Address;
          m->sector = p(5);
          m->word = p(6);
          break;
        case 0x02:
          if (!marbeck || p(5) > 4) return *error = 3, true;
          m->bootSlot = p(5);
          m->bootLevel = p(6);
          return true;
        case 0xEE:
          if (!marbeck) return *error = 3, true;
          m->running = Running::Slot;
          m->slot = m->bootSlot;
          break;
        case 0xFF:
          m->running = Running::Builtin;
          break;
        default:
          return *error = 3, true;
      }
      StartRunning(*m);
      return true;
    }
    case 0x63:
      if (sub == kShortRead && m->family == "older") {
        *value = CurrentLevel(*m, false);
        return true;
      }
      if (sub == kLongRead && m->family != "older") {
        *value = CurrentLevel(*m, true);
        return true;
      }
      return *error = 1, true;
    default:
      return false;
  }
}

bool MemoryTransfer(const Device& d, const std::vector<uint8_t>& data) {
  Memory* m = MemoryOf(d);
  if (!m || data.size() < 9 || data[0] != 0x01) return true;
  const size_t sector = data[1], at = 2u * data[2], length = static_cast<size_t>(data[5]) << 8 | data[6];
  if (sector >= m->sectors.size() || length > 512 || at + length > 512 || data.size() < 9 + length) return false;
  // A display keyboard takes whole sectors and short writes of up to 32 bytes.
  const char* kind = length == 512 ? "upload" : "short";
  if (auto f = m->failWrites.find(sector); f != m->failWrites.end()) {
    if (--f->second == 0) m->failWrites.erase(f);
    if (IsDisplay(*m)) Journal(*m, kind, sector, data[2], length, true);
    return false;
  }
  if (IsDisplay(*m)) Journal(*m, kind, sector, data[2], length, false);
  Store(*m, sector, at, data.data() + 9, length);
  return true;
}

void MemoryControl(const std::vector<std::string>& w, const Device& d, std::vector<std::string>* lines,
                   std::string* status) {
  static const char kUsage[] =
      "error usage: memory <device> dump <sector> | set <sector> <hex> | state | level <0..4> | boot <0..4> | reboot"
      " | fail erase|write|copy|checksums|read <sector> <n> [<code>] | journal [clear|take] | screens [clear|take]"
      " | slot <n> | picture <sector> <word> | menu <sector> <word> | feedback <key> | name"
      " | unplug erase <sector>|upload <n> <frames>|clear";
  Memory* m = MemoryOf(d);
  if (!m) {
    *status = "error no-memory";
    return;
  }
  *status = "ok";
  const std::string what = w.size() > 2 ? w[2] : "";
  auto sectorOf = [&](const std::string& text, size_t* s) {
    char* end = nullptr;
    *s = strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == 0 && *s < m->sectors.size();
  };
  size_t s = 0;
  if (what == "dump" && w.size() == 4 && sectorOf(w[3], &s)) {
    lines->push_back("sector " + std::to_string(s) + " hex=" + Hex(m->sectors[s].data(), 512));
    return;
  }
  if (what == "set" && w.size() == 5 && sectorOf(w[3], &s)) {
    std::vector<uint8_t> bytes;
    if (!ParseHex(w[4], &bytes) || bytes.size() > 512) {
      *status = "error bad-hex";
      return;
    }
    m->sectors[s].fill(0xFF);
    std::copy(bytes.begin(), bytes.end(), m->sectors[s].begin());
    return;
  }
  if (what == "state" && w.size() == 3) {
    const char* running = m->running == Running::Builtin             ? "builtin"
                          : m->running == Running::Slot              ? "slot"
                          : m->running == Running::Address && !m->sector ? "ram"
                                                                     : "address";
    char line[160];
    snprintf(line, sizeof line, "memory family=%s running=%s slot=%u sector=%u word=%u boot=%u bootlevel=%u level=%u",
             m->family.c_str(), running, m->slot, m->sector, m->word, m->bootSlot, m->bootLevel, m->level);
    lines->push_back(line);
    return;
  }
  // The current level and the boot slot, each 0 to 4.
  uint8_t* small = what == "level" ? &m->level : what == "boot" ? &m->bootSlot : nullptr;
  if (small && w.size() == 4) {
    char* end = nullptr;
    const unsigned long value = strtoul(w[3].c_str(), &end, 0);
    if (w[3].empty() || *end || value > 4) {
      *status = kUsage;
      return;
    }
    *small = static_cast<uint8_t>(value);
    return;
  }
  const bool displayOnly = w.size() > 3 && (w[3] == "copy" || w[3] == "checksums" || w[3] == "read");
  if (what == "fail" && (w.size() == 5 || w.size() == 6 || w.size() == 7) &&
      (w[3] == "erase" || w[3] == "write" || (displayOnly && IsDisplay(*m)))) {
    char* end = nullptr;
    const unsigned long n = w.size() > 5 ? strtoul(w[5].c_str(), &end, 0) : 0;
    const bool countOk = w.size() > 5 && !w[5].empty() && !*end && n > 0 && n <= 1000;
    unsigned long code = 3;
    bool codeOk = true;
    if (w.size() == 7) {
      code = strtoul(w[6].c_str(), &end, 0);
      codeOk = w[3] != "write" && !w[6].empty() && !*end && code > 0 && code <= 0xFF;
    }
    if (!sectorOf(w[4], &s) || !countOk || !codeOk) {
      *status = kUsage;
      return;
    }
    if (displayOnly)
      m->failOthers[{w[3], s}] = {static_cast<unsigned>(n), static_cast<uint8_t>(code)};
    else if (w[3] == "erase")
      m->failErases[s] = {static_cast<unsigned>(n), static_cast<uint8_t>(code)};
    else
      m->failWrites[s] = static_cast<unsigned>(n);
    return;
  }
  if (what == "journal" && (w.size() == 3 || (w.size() == 4 && (w[3] == "clear" || w[3] == "take")))) {
    if (w.size() == 3 || w[3] == "take")
      for (const std::string& line : m->journal) lines->push_back("memory " + line);
    if (w.size() == 4) m->journal.clear();
    return;
  }
  if (what == "slot" && w.size() == 4 && IsDisplay(*m)) {
    const unsigned n = static_cast<unsigned>(strtoul(w[3].c_str(), nullptr, 0));
    auto it = m->slots.find(n);
    const char* state = it == m->slots.end() ? "none" : it->second.shown ? "shown" : "hidden";
    const unsigned sector = it == m->slots.end() ? 0 : it->second.sector, word = it == m->slots.end() ? 0 : it->second.word;
    lines->push_back("slot n=" + std::to_string(n) + " state=" + state + " sector=" + std::to_string(sector) +
                     " word=" + std::to_string(word));
    if (it != m->slots.end() && it->second.shown) DecodeSequence(*m, sector, word, lines);
    return;
  }
  if (what == "screens" && (w.size() == 3 || (w.size() == 4 && (w[3] == "clear" || w[3] == "take"))) &&
      IsDisplay(*m)) {
    if (w.size() == 3 || w[3] == "take")
      for (const Memory::Screen& screen : m->screens) {
        lines->push_back("screen n=" + std::to_string(screen.number) + " sector=" + std::to_string(screen.sector) +
                         " word=" + std::to_string(screen.word));
        lines->insert(lines->end(), screen.draws.begin(), screen.draws.end());
      }
    if (w.size() == 4) m->screens.clear();
    return;
  }
  auto number = [](const std::string& text, unsigned long max, unsigned long* v) {
    char* end = nullptr;
    *v = strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == 0 && *v <= max;
  };
  unsigned long a = 0, b = 0;
  if (what == "menu" && w.size() == 5 && IsDisplay(*m) && sectorOf(w[3], &s) && number(w[4], 255, &a)) {
    DecodeMenu(*m, static_cast<unsigned>(s), static_cast<unsigned>(a), lines);
    return;
  }
  if (what == "feedback" && w.size() == 4 && IsDisplay(*m) && number(w[3], 254, &a)) {
    const std::vector<uint8_t> entry = At(*m, kFeedbackTableSector, static_cast<unsigned>(a), 2);
    lines->push_back("feedback key=" + std::to_string(a) + " sector=" + std::to_string(entry[0]) +
                     " word=" + std::to_string(entry[1]));
    DecodeSequence(*m, entry[0], entry[1], lines);
    return;
  }
  if (what == "name" && w.size() == 3 && IsDisplay(*m)) {
    DecodeNameText(d, lines);
    return;
  }
  if (what == "unplug" && IsDisplay(*m)) {
    Memory::Cut cut;
    if (w.size() == 4 && w[3] == "clear") {
    } else if (w.size() == 5 && w[3] == "erase" && sectorOf(w[4], &s) && s >= 2) {
      cut.at = Memory::Cut::At::Erase;
      cut.sector = static_cast<unsigned>(s);
    } else if (w.size() == 6 && w[3] == "upload" && number(w[4], 1000, &a) && a > 0 && number(w[5], 1000, &b) && b > 0) {
      cut.at = Memory::Cut::At::Upload;
      cut.uploads = static_cast<unsigned>(a);
      cut.frames = static_cast<unsigned>(b);
    } else {
      *status = kUsage;
      return;
    }
    m->cut = cut;
    return;
  }
  if (what == "picture" && w.size() == 5 && IsDisplay(*m) && sectorOf(w[3], &s)) {
    DecodePicture(*m, static_cast<unsigned>(s), static_cast<unsigned>(strtoul(w[4].c_str(), nullptr, 0)), lines);
    return;
  }
  if (what == "reboot" && w.size() == 3) {
    m->sectors[0].fill(0xFF);
    m->running = Running::Slot;
    m->slot = m->bootSlot;
    StartRunning(*m);
    if (m->family == "marbeck" && m->bootLevel < 5) m->level = m->bootLevel;
    return;
  }
  *status = kUsage;
}

bool MemoryButtonEntry(const Device& d, unsigned button, uint8_t entry[3]) {
  Memory* m = MemoryOf(d);
  const uint8_t* h = m ? RunningHeader(*m) : nullptr;
  if (!h) return false;
  const bool older = m->family == "older";
  const size_t first = older ? 23 : m->family == "lensa09" ? 39 : 35, count = older ? 11 : 13;
  if (button < 1 || button > count) return false;
  const size_t base = static_cast<size_t>(h - m->sectors[m->running == Running::Slot ? m->slot + 2 : m->sector].data());
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = first + 3 * (button - 1) + i;
    entry[i] = base + at < 512 ? h[at] : 0;
  }
  return true;
}

bool MemorySectors(const Device& d, std::vector<std::vector<uint8_t>>* sectors) {
  Memory* m = MemoryOf(d);
  if (!m) return false;
  sectors->clear();
  for (const auto& sector : m->sectors) sectors->emplace_back(sector.begin(), sector.end());
  return true;
}

void MemoryForget(const std::string& device) { g_memories.erase(device); }
void MemoryForgetAll() { g_memories.clear(); }

}  // namespace zephsim
