// What the display tests share: files of bytes, a fresh identifier state,
// a display device whose DisplayDeviceControl calls are recorded, and the
// request records decoded.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "BinaryFile.h"
#include "LcdTypes.h"
#include "TestSupport.h"

namespace qktest {

// Read with every sharing right: a test that looks at a cache while the
// manager renames it to its backup must not make the rename fail (a file
// the C library opens shares no delete right).
inline std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  const std::string bytes = zephtest::ReadFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = _wfopen(path.c_str(), L"wb")) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

template <class T>
void Append(std::vector<uint8_t>& out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// The identifier generator starts afresh: nothing handed out.
inline void FreshIdentifiers() {
  zephtest::TempDir dir;
  std::vector<uint8_t> block;
  Append<int32_t>(block, -1);
  Append<int32_t>(block, 255);
  block.resize(264, 0);
  const std::wstring path = dir.Path() + L"ids.bin";
  WriteBytes(path, block);
  qk::cBinaryFile file;
  ASSERT_TRUE(file.Open(path.c_str(), qk::kFileLoad, nullptr));
  ASSERT_TRUE(qk::cIDGenerator().Read(file));
}

// CRC-16/CCITT-FALSE, computed apart from the library's.
inline uint16_t Crc(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

using Call = zephhost::FakeDisplayDevice::ControlCall;

// The register of a register call (byte 12 of its record) and its
// 16-byte block; a hot write's packet.
inline uint8_t RegisterOf(const Call& c) { return c.record.size() > 12 ? c.record[12] : 0; }
inline uint32_t Word(const std::vector<uint8_t>& r, size_t at) {
  uint32_t v = 0;
  if (r.size() >= at + 4) memcpy(&v, r.data() + at, 4);
  return v;
}

// One line per call: "hot <sector> <word> <length>", "cmd <opcode> <target
// sector>", "read <sector> <word>", "reg <register>", "clock".
inline std::string Describe(const Call& c) {
  char line[64];
  if (c.function == 15 && c.data.size() >= 9)
    snprintf(line, sizeof line, "hot %u %u %u", c.data[1], c.data[2], c.data[5] << 8 | c.data[6]);
  else if (c.function == 18 && RegisterOf(c) == 0xA0 && c.data.size() == 16)
    snprintf(line, sizeof line, "cmd %u %u", c.data[0], c.data[0] == 1 ? c.data[2] : c.data[6]);
  else if (c.function == 17 && RegisterOf(c) == 0xA2 && c.data.size() == 16)
    snprintf(line, sizeof line, "read %u %u", c.data[0], c.data[1]);
  else if (c.function == 0x04000004)
    snprintf(line, sizeof line, "clock");
  else
    snprintf(line, sizeof line, "reg %u", RegisterOf(c));
  return line;
}
inline std::vector<std::string> Describe(const std::vector<Call>& calls) {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(Describe(c));
  return out;
}

}  // namespace qktest

#include "DisplayFixture.h"
#include "Localization.h"
#include "OrnXML.h"

namespace qktest {

// Both keyboards' description folders, written once per program.
class Fixtures : public ::testing::Environment {
 public:
  void SetUp() override {
    first = WriteDescriptionFolder(Keyboard::First, dir.Path() + L"QK1000");
    second = WriteDescriptionFolder(Keyboard::Second, dir.Path() + L"QK1500");
  }
  zephtest::TempDir dir;
  DisplayFixture first, second;
};
inline Fixtures* const g_fixtures = static_cast<Fixtures*>(::testing::AddGlobalTestEnvironment(new Fixtures));

// The library's texts come from this keyboard's customisation file, and
// the device answers its description folder.
inline const DisplayFixture& UseKeyboard(Keyboard keyboard, zephhost::FakeDisplayDevice* device = nullptr) {
  const DisplayFixture& f = keyboard == Keyboard::First ? g_fixtures->first : g_fixtures->second;
  EXPECT_TRUE(qk::Localization().SetCustomizationFile(f.customization.c_str(), nullptr));
  if (device) device->descriptionFolder = f.folder;
  return f;
}

inline std::vector<uint8_t> Bytes(const qk::cBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.length); }
inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace qktest

namespace qktest {

// What the first keyboard's default set puts into a flash sector, computed
// from the fixture and the layouts alone: the data bytes of sectors 2-5,
// 7 and 26 (menu identifiers from a fresh generator), and the image.
inline std::vector<uint8_t> Padded(const std::string& text, size_t width, bool centred) {
  if (text.size() >= width) return Bytes(text);
  const size_t d = width - text.size(), front = centred ? d / 2 : 0;
  return Bytes(std::string(front, ' ') + text + std::string(d - front, ' '));
}

inline void Put(std::vector<uint8_t>& data, size_t at, const std::vector<uint8_t>& bytes) {
  if (at + bytes.size() <= data.size()) std::copy(bytes.begin(), bytes.end(), data.begin() + at);
}

inline std::vector<uint8_t> FirstSectorData(const DisplayFixture& f, int sector) {
  std::vector<uint8_t> data(sector == 3 || sector == 4 ? 512 : 510, 0);
  if (sector >= 2 && sector <= 4) Put(data, 0, f.Data(f.Text("CHARACTERTABLE_FILE" + std::to_string(sector - 1))));
  if (sector == 5) {
    std::string header(16, ' ');
    const std::string back = f.Text("BTN_BACK"), enter = f.Text("BTN_ENTER");
    header.replace(0, back.size(), back);
    header.replace(16 - enter.size(), enter.size(), enter);
    Put(data, 0, Bytes(header));
    data[16] = 3;
    const char* entries[3] = {"MENU_KEENKEY", "MENU_PLAYLIST", "MENU_RADIOLIST"};
    for (int k = 1; k <= 3; ++k) {
      std::string text = f.Text(entries[k - 1]).substr(0, 16);
      text.resize(16, ' ');
      text[15] = 3;
      Put(data, 20 * k, Bytes(text));
      Put(data, 20 * k + 16, {static_cast<uint8_t>(k - 1), 255, 255, 0});
    }
  }
  if (sector == 7) {
    const char* keys[12] = {"VIP_CONNECTING",       "VIP_CONNECTED",          "VIP_NOCONNECTION_LINE1",
                            "VIP_NOCONNECTION_LINE2", "VIP_KEENCALCULATOR_LINE1", "VIP_KEENCALCULATOR_LINE2",
                            "VIP_PLEASEWAIT_LINE1", "VIP_PLEASEWAIT_LINE2",   "VIP_PASSKEY",
                            "VIP_MENU",             "VIP_VOLUME",             "VIP_ZOOM"};
    const size_t widths[12] = {16, 16, 12, 12, 12, 12, 12, 12, 16, 16, 10, 10};
    for (int i = 0; i < 12; ++i) {
      std::string text = f.Text(keys[i]);
      if (i == 9) text = "\x05" + text + "\x06";
      Put(data, 16 * i, Padded(text, widths[i], i != 8));
    }
    const char* months[12] = {"VIP_JAN", "VIP_FEB", "VIP_MAR", "VIP_APR", "VIP_MAY", "VIP_JUN",
                              "VIP_JUL", "VIP_AUG", "VIP_SEP", "VIP_OCT", "VIP_NOV", "VIP_DEC"};
    for (int m = 0; m < 12; ++m) Put(data, 416 + 4 * m, Bytes(f.Text(months[m])));
  }
  if (sector == 26)
    for (int i = 0; i < 30; ++i) Put(data, 2 * i, {static_cast<uint8_t>(27 + i / 15), static_cast<uint8_t>(17 * (i % 15))});
  return data;
}

// The 512-byte image of a sector from its data (sector 2 with the data of
// 3 and 4 for its group CRC).
inline std::vector<uint8_t> ImageOf(int sector, const std::vector<uint8_t>& data, const std::vector<uint8_t>& three = {},
                                    const std::vector<uint8_t>& four = {}) {
  if (data.size() == 512) return data;
  std::vector<uint8_t> image;
  if (sector == 2) {
    std::vector<uint8_t> group = data;
    group.insert(group.end(), three.begin(), three.end());
    group.insert(group.end(), four.begin(), four.end());
    const uint16_t crc = Crc(group.data(), group.size());
    image = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    image.insert(image.end(), data.begin(), data.end());
  } else {
    image = data;
    const uint16_t crc = Crc(data.data(), data.size());
    image.push_back(static_cast<uint8_t>(crc >> 8));
    image.push_back(static_cast<uint8_t>(crc));
  }
  return image;
}

inline std::vector<uint8_t> FirstSectorImage(const DisplayFixture& f, int sector) {
  return ImageOf(sector, FirstSectorData(f, sector), FirstSectorData(f, 3), FirstSectorData(f, 4));
}

}  // namespace qktest
