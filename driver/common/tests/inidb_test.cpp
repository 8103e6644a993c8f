// The device-model INI database: sections and keys, key sequences, register
// maps, the unsupported list, plain and enciphered files and the folder walk.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Blowfish.h"
#include "DrvSettings.h"
#include "FileHolder.h"
#include "IniDb.h"
#include "TestSupport.h"
#include "TraceLog.h"

using zephtest::FileHolder;
using zephtest::kReaderSharing;
using zephtest::LogWatch;
using zephtest::RegValueGuard;
using zephtest::TempDir;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("INIDBT"));

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Narrow(const std::wstring& w) { return zephtest::Narrow(w); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  CloseHandle(h);
}

std::string ReadBytes(const std::string& path) { return zephtest::ReadFileBytes(zephtest::Widen(path)); }

std::string Text(const char* s) { return s ? std::string(s) : std::string("(none)"); }

// A model table with its unsupported list, freed as the caller must.
struct Table {
  tModelInfo* models = nullptr;
  ULONG count = 0;
  ULONG* unsupported = nullptr;
  ULONG unsupportedCount = 0;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() {
    for (ULONG i = 0; i < count; ++i) IniFreeModelInfo(&models[i]);
    if (models) HeapFree(GetProcessHeap(), 0, models);
    if (unsupported) HeapFree(GetProcessHeap(), 0, unsupported);
  }
  ULONG Load(const std::string& path, ULONG flags = 0, BOOL warn = FALSE) {
    return IniLoadFile(&models, &count, &unsupported, &unsupportedCount, path.c_str(), flags, warn);
  }
  ULONG LoadFolder(const std::string& folder, ULONG flags = 0) {
    return IniLoadFolder(&models, &count, &unsupported, &unsupportedCount, folder.c_str(), flags, TRUE);
  }
  const tModelInfo* Find(ULONG model, ULONG sub = 0) const {
    for (ULONG i = 0; i < count; ++i)
      if (models[i].Model == model && models[i].SubModel == sub) return &models[i];
    return nullptr;
  }
  std::vector<ULONG> Unsupported() const { return {unsupported, unsupported + unsupportedCount}; }
};

// One section through IniLoadSection.
struct Parsed {
  tModelInfo model = {};
  BOOL result = FALSE;
  std::string header;  // the section text afterwards
  ~Parsed() { IniFreeModelInfo(&model); }
};

std::unique_ptr<Parsed> Parse(const std::string& section) {
  auto parsed = std::make_unique<Parsed>();
  std::vector<char> buffer(section.begin(), section.end());
  buffer.push_back('\0');
  parsed->result = IniLoadSection(&parsed->model, buffer.data());
  parsed->header = buffer.data();
  return parsed;
}

std::vector<ULONG> Steps(const tKeySequence* sequence) {
  return {sequence->Steps, sequence->Steps + sequence->ulStepBytes / sizeof(ULONG)};
}

std::vector<const tKeySequence*> Sequences(const tModelInfo& model) {
  std::vector<const tKeySequence*> list;
  for (const tKeySequence* s = model.pKeySequences; s; s = s->pNext) list.push_back(s);
  return list;
}

void ExpectSameModel(const tModelInfo& a, const tModelInfo& b) {
  SCOPED_TRACE(testing::Message() << "model " << std::hex << a.Model << "-" << a.SubModel);
  EXPECT_EQ(a.Model, b.Model);
  EXPECT_EQ(a.SubModel, b.SubModel);
  EXPECT_EQ(Text(a.sName), Text(b.sName));
  EXPECT_EQ(Text(a.sRegisters), Text(b.sRegisters));
  EXPECT_EQ(Text(a.sCapabilities), Text(b.sCapabilities));
  EXPECT_EQ(Text(a.sDepth), Text(b.sDepth));
  EXPECT_EQ(Text(a.sMinterm), Text(b.sMinterm));
  EXPECT_EQ(Text(a.sRemap), Text(b.sRemap));
  EXPECT_EQ(a.usVID, b.usVID);
  EXPECT_EQ(a.usPID, b.usPID);
  EXPECT_EQ(a.usBcdMask, b.usBcdMask);
  EXPECT_EQ(a.usBcdDevice, b.usBcdDevice);
  EXPECT_EQ(a.ulXppCollection, b.ulXppCollection);
  EXPECT_EQ(a.ulZWID, b.ulZWID);
  EXPECT_EQ(a.ulDevId, b.ulDevId);
  EXPECT_EQ(a.ulSubId, b.ulSubId);
  EXPECT_EQ(a.usQID, b.usQID);
  EXPECT_EQ(Text(a.sFeatureCachePath), Text(b.sFeatureCachePath));
  const auto sa = Sequences(a), sb = Sequences(b);
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) {
    EXPECT_EQ(sa[i]->ulKey, sb[i]->ulKey);
    EXPECT_EQ(Steps(sa[i]), Steps(sb[i]));
  }
}

// ---------------------------------------------------------------------------
// Section headers.

TEST(IniSection, Headers) {
  struct Case {
    const char* text;
    BOOL result;
    ULONG model, sub;
    const char* trace;  // expected in the log, or null
  } cases[] = {
      {"[0x01000005]\nNAME=a", TRUE, 0x01000005, 0, "IniLoadSection - [01000005]."},
      {"[0x01000005-1A]\nNAME=a", TRUE, 0x01000005, 0x1A, "IniLoadSection - [01000005-1A]."},
      {"[0x01000005-0x1a]\nNAME=a", TRUE, 0x01000005, 0x1A, nullptr},
      {"[0x2000010]\nNAME=a", TRUE, 0x02000010, 0, nullptr},
      {"[01000005]\nNAME=a", FALSE, 0, 0, "IniLoadSection - Exit - Wrong Section Header."},
      {"[0X01000005]\nNAME=a", FALSE, 0, 0, "IniLoadSection - Exit - Wrong Section Header."},
      {"[0x01000005\nNAME=a", FALSE, 0, 0, "IniLoadSection - Exit - Missing ']' in Section Header."},
      {"[0xZZ]\nNAME=a", FALSE, 0, 0, "IniLoadSection - Exit - '[0xZZ]' Not Hexa value."},
      {"[0x01000005-]\nNAME=a", FALSE, 0, 0, "Not Hexa value."},
      {"[0x01000005]\nNOTHING=here\n", FALSE, 0x01000005, 0, nullptr},  // a section without a value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogWatch log;
    auto p = Parse(c.text);
    EXPECT_EQ(p->result, c.result);
    if (c.result || c.model) {
      EXPECT_EQ(p->model.Model, c.model);
      EXPECT_EQ(p->model.SubModel, c.sub);
    }
    if (c.trace) {
      EXPECT_LOG(log, c.trace);
    }
  }
}

// ---------------------------------------------------------------------------
// Keys of a model section.

TEST(IniSection, EveryKeyOfAFullSection) {
  auto p = Parse(Crlf(
      "[0x01000020-3]\n"
      "NAME=Full Model\n"
      "ZWID=81\n"
      "XPPCOL=0x0000000a\n"
      "PID=0x0A1b\n"
      "VID=0x1234\n"
      "BCDDEVICE=0x1200,0xFF00\n"
      "DEVID=4660\n"
      "SUBID=258\n"
      "QID=0x4001\n"
      "CAP=\\BAT#2\\RES#0x1F\n"
      "DEPTH=XPP#3\n"
      "MINTERM=XPP HID\n"
      "REMAP=0x01000021\n"
      "CACHE=full.ftc\n"
      "REG=0-3,0x10\n"
      "KEY=0x3A,0x04+0x05\n"
      "KEY=0x3B\n"));
  ASSERT_TRUE(p->result);
  const tModelInfo& m = p->model;
  EXPECT_EQ(m.Model, 0x01000020u);
  EXPECT_EQ(m.SubModel, 3u);
  EXPECT_EQ(Text(m.sName), "Full Model");
  EXPECT_EQ(m.ulZWID, 81u);
  EXPECT_EQ(m.ulXppCollection, 0xAu);
  EXPECT_EQ(m.usPID, 0x0A1B);
  EXPECT_EQ(m.usVID, 0x1234);
  EXPECT_EQ(m.usBcdDevice, 0x1200);
  EXPECT_EQ(m.usBcdMask, 0xFF00);
  EXPECT_EQ(m.ulDevId, 4660u);
  EXPECT_EQ(m.ulSubId, 258u);
  EXPECT_EQ(m.usQID, 0x4001);
  EXPECT_EQ(Text(m.sCapabilities), "\\BAT#2\\RES#0x1F");
  EXPECT_EQ(Text(m.sDepth), "XPP#3");
  EXPECT_EQ(Text(m.sMinterm), "XPP HID");
  EXPECT_EQ(Text(m.sRemap), "0x01000021");
  EXPECT_EQ(Text(m.sFeatureCachePath), "full.ftc");
  EXPECT_EQ(Text(m.sRegisters), "0x0001000F-00000000-00000000-00000000-00000000-00000000-00000000-00000000");
  const auto keys = Sequences(m);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]->ulKey, 0x3Au);
  EXPECT_EQ(Steps(keys[0]), (std::vector<ULONG>{0x03010003, 0x70004, 0x70005}));
  EXPECT_EQ(keys[1]->ulKey, 0x3Bu);
  EXPECT_TRUE(Steps(keys[1]).empty());
  // Each record is allocated at its used size.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, keys[0]), offsetof(tKeySequence, Steps) + 12);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, keys[1]), offsetof(tKeySequence, Steps));
}

TEST(IniSection, VendorProductAndRelease) {
  constexpr USHORT kMaker = MakerVendorId;
  struct Case {
    const char* keys;
    USHORT vid, pid, bcd, mask;
    const char* trace;
  } cases[] = {
      {"PID=0x0010\n", kMaker, 0x10, 0, 0xFFFF, "IniLoadSection -   PID=0x0010."},
      {"PID=0x0010\nVID=0x1234\n", 0x1234, 0x10, 0, 0xFFFF, nullptr},
      {"PID=0x0010\nVID=1234\n", kMaker, 0x10, 0, 0xFFFF, nullptr},  // no "0x": the maker's
      {"PID=0x0010\nVID=0xZZ\n", kMaker, 0x10, 0, 0xFFFF, "IniLoadSection -   INVALID VID '0xZZ'."},
      {"VID=0x1234\nNAME=n\n", 0, 0, 0, 0, nullptr},                          // no PID: VID unread
      {"BCDDEVICE=0x1200\nNAME=n\n", 0, 0, 0, 0, nullptr},                   // no PID: unread
      {"PID=0x0010\nBCDDEVICE=0x1200\n", kMaker, 0x10, 0x1200, 0xFFFF,
       "IniLoadSection -   BCDDEVICE=0x1200, MASK=0xFFFF."},
      {"PID=0x0010\nBCDDEVICE=0x1200,0xFF00\n", kMaker, 0x10, 0x1200, 0xFF00,
       "IniLoadSection -   BCDDEVICE=0x1200, MASK=0xFF00."},
      {"PID=0x0010\nBCDDEVICE=0x1200 , 0xff00\n", kMaker, 0x10, 0x1200, 0xFF00, nullptr},
      {"PID=0x0010\nBCDDEVICE=1200\n", kMaker, 0x10, 0, 0xFFFF, "IniLoadSection -   INVALID BCDDEVICE '1200'."},
      {"PID=0x0010\nBCDDEVICE=0x1200,FF00\n", kMaker, 0x10, 0, 0xFFFF, "INVALID BCDDEVICE '0x1200,FF00'."},
      {"pid=0x0010\nPID=0X00ab\n", kMaker, 0xAB, 0, 0xFFFF, nullptr},  // key names are case-sensitive
      // A DEVID line does not answer the VID search.
      {"DEVID=77\nVID=0x1234\nPID=0x0001\n", 0x1234, 0x0001, 0, 0xFFFF, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LogWatch log;
    auto p = Parse(std::string("[0x01000001]\n") + c.keys);
    EXPECT_TRUE(p->result);
    EXPECT_EQ(p->model.usVID, c.vid);
    EXPECT_EQ(p->model.usPID, c.pid);
    EXPECT_EQ(p->model.usBcdDevice, c.bcd);
    EXPECT_EQ(p->model.usBcdMask, c.mask);
    if (c.trace) {
      EXPECT_LOG(log, c.trace);
    }
  }
}

TEST(IniSection, NumericValuesAndTheirFaults) {
  struct Case {
    const char* keys;
    BOOL result;
    ULONG tModelInfo::*field32;
    USHORT tModelInfo::*field16;
    ULONG value;
    const char* trace;
  } cases[] = {
      {"ZWID=81", TRUE, &tModelInfo::ulZWID, nullptr, 81, "IniLoadSection -   ZWID=81."},
      {"ZWID = 4294967295", TRUE, &tModelInfo::ulZWID, nullptr, 0xFFFFFFFF, nullptr},
      {"ZWID=4294967296", FALSE, &tModelInfo::ulZWID, nullptr, 0, "IniLoadSection -   INVALID ZWID '4294967296'."},
      {"ZWID=abc", FALSE, &tModelInfo::ulZWID, nullptr, 0, "\"valid ZWID\""},
      {"DEVID=12", TRUE, &tModelInfo::ulDevId, nullptr, 12, "IniLoadSection -   DEVID=12."},
      {"DEVID=x", FALSE, &tModelInfo::ulDevId, nullptr, 0, "IniLoadSection -   INVALID DEVID 'x'."},
      {"SUBID=300", TRUE, &tModelInfo::ulSubId, nullptr, 300, "IniLoadSection -   SUBID=300."},
      {"SUBID=", FALSE, &tModelInfo::ulSubId, nullptr, 0, "IniLoadSection -   INVALID SUBID ''."},
      {"QID=0x4001", TRUE, nullptr, &tModelInfo::usQID, 0x4001, "IniLoadSection -   QID=0x4001."},
      {"QID=4001", FALSE, nullptr, &tModelInfo::usQID, 0, "IniLoadSection -   INVALID QID '4001'."},
      {"QID=0x14001", FALSE, nullptr, &tModelInfo::usQID, 0, "INVALID QID '0x14001'."},  // does not fit
      {"PID=0x", FALSE, nullptr, &tModelInfo::usPID, 0, "IniLoadSection -   INVALID PID '0x'."},
      {"XPPCOL=0XfF", FALSE, &tModelInfo::ulXppCollection, nullptr, 0xFF, nullptr},  // counts as no value
      {"XPPCOL=15", FALSE, &tModelInfo::ulXppCollection, nullptr, 0,
       "IniLoadSection -   Invalid numeric value format '15'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LogWatch log;
    auto p = Parse(std::string("[0x01000001]\n") + c.keys + "\n");
    EXPECT_EQ(p->result, c.result);
    if (c.field32) {
      EXPECT_EQ(p->model.*c.field32, c.value);
    }
    if (c.field16) {
      EXPECT_EQ(p->model.*c.field16, c.value);
    }
    if (c.trace) {
      EXPECT_LOG(log, c.trace);
    }
  }
}

TEST(IniSection, TextLengths) {
  const std::string s255(255, 'n'), s256(256, 'n'), s300(300, 'n');
  {
    auto p = Parse("[0x01000001]\nNAME=" + s255 + "\n");
    EXPECT_TRUE(p->result);
    EXPECT_EQ(Text(p->model.sName), s255);
  }
  {
    LogWatch log;
    auto p = Parse("[0x01000001]\nNAME=" + s256 + "\nCAP=" + s256 + "\n");
    EXPECT_FALSE(p->result);
    EXPECT_EQ(p->model.sName, nullptr);
    EXPECT_EQ(p->model.sCapabilities, nullptr);
    EXPECT_LOG(log, "INI string too long");
  }
  {
    // Values too long for the buffer are passed over; a later one counts.
    auto p = Parse("[0x01000001]\nNAME=" + s300 + "\nNAME=short\nREG=" + s300 + "\nREG=1\n");
    EXPECT_TRUE(p->result);
    EXPECT_EQ(Text(p->model.sName), "short");
    EXPECT_EQ(Text(p->model.sRegisters), "0x00000002-00000000-00000000-00000000-00000000-00000000-00000000-00000000");
  }
  {
    // An empty value is a text all the same.
    auto p = Parse("[0x01000001]\nCACHE=\n");
    EXPECT_TRUE(p->result);
    EXPECT_EQ(Text(p->model.sFeatureCachePath), "");
  }
}

TEST(IniSection, KeyValuesOfTheListAndTheirFaults) {
  LogWatch log;
  auto p = Parse("[0x02000001]\nKEY=0x10,0x04\nKEY=bad\nKEY=0x11\nKEY=0x12," + std::string(251, '1') + "\n");
  EXPECT_TRUE(p->result);
  const auto keys = Sequences(p->model);
  ASSERT_EQ(keys.size(), 2u);  // invalid values are dropped, the others kept in file order
  EXPECT_EQ(keys[0]->ulKey, 0x10u);
  EXPECT_EQ(keys[1]->ulKey, 0x11u);
  EXPECT_LOG(log, "bad key usage code");
  EXPECT_LOG(log, "INI string too long");

  auto none = Parse("[0x02000001]\nKEY=bad\n");
  EXPECT_FALSE(none->result);
  EXPECT_EQ(none->model.pKeySequences, nullptr);
}

// ---------------------------------------------------------------------------
// Key sequences.

TEST(IniKeySequence, Parsing) {
  struct Case {
    std::string text;
    BOOL result;
    ULONG key;
    std::vector<ULONG> steps;
    const char* error;  // expected in the log when it fails
  } cases[] = {
      {"0x3A,0x04+0x05", TRUE, 0x3A, {0x03010003, 0x70004, 0x70005}, nullptr},
      {"0x3A", TRUE, 0x3A, {}, nullptr},
      {"0xffffffff", TRUE, 0xFFFFFFFF, {}, nullptr},
      {"0x3A,0x04,0x05", TRUE, 0x3A, {0x02010001, 0x70004, 0x02010002, 0x70005}, nullptr},
      {"0x3A,,0x04", TRUE, 0x3A, {0x01010001, 0x02010002, 0x70004}, nullptr},
      {"0x3A,0x000C00E9", TRUE, 0x3A, {0x02010003, 0xC00E9}, nullptr},
      {"0x3A,0xFFFF", TRUE, 0x3A, {0x02010003, 0x7FFFF}, nullptr},
      {"0x3A,EVT#0x10+JMP#0x2+0x04", TRUE, 0x3A, {0x04030883, 0x10, 0x2, 0x70004}, nullptr},
      {"0x3A,JMP#0x7", TRUE, 0x3A, {0x02020403, 0x7}, nullptr},
      {"0x3A,\"ab\"", TRUE, 0x3A, {0x02010001, 0x70004, 0x01010000, 0x02010000, 0x70005, 0x01010002}, nullptr},
      {"0x3A,\"a\",0x05", TRUE, 0x3A, {0x02010001, 0x70004, 0x01010000, 0x02010002, 0x70005}, nullptr},
      {"0x3A,\"\"", TRUE, 0x3A, {0x01010003}, nullptr},
      {"0x3A,\"\x01\"", TRUE, 0x3A, {0x01010003}, nullptr},  // unprintable: skipped
      {"0x3A,\"A\"", TRUE, 0x3A, {0x01010003},
       "Shifted ascii characters are not supported in string format key sequences"},
      {"0x3A,0x04  \t", TRUE, 0x3A, {0x02010003, 0x70004}, nullptr},
      {"0x3A,\"a", FALSE, 0, {}, "unterminated string"},
      {"0x3A,0x04+EVT#0x1", FALSE, 0, {},
       "key sequence has flags following the usage codes - they should precede them instead"},
      {"0x3A,EVT#12", FALSE, 0, {}, "bad EVT usage code"},
      {"0x3A,JMP#0x", FALSE, 0, {}, "bad EVT usage code"},
      {"3A,0x04", FALSE, 0, {}, "bad key usage code"},
      {"0X3A", FALSE, 0, {}, "bad key usage code"},
      {"0x", FALSE, 0, {}, "bad key usage code"},
      {"0x3A,0x", FALSE, 0, {}, "bad key usage code"},
      {"0x3A,0x04 x", FALSE, 0, {}, "bad KEY value format: x"},
      {"0x3A,0x04+", FALSE, 0, {}, "bad KEY value format"},
      {"0x123456789", FALSE, 0, {}, "bad KEY value format: 9"},
      {"0x3A,0x04+\"a\"", FALSE, 0, {}, "bad KEY value format: \"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogWatch log;
    tKeySequence sequence;
    const BOOL result = ParseKeySequence(&sequence, c.text.c_str());
    EXPECT_EQ(result, c.result);
    if (result) {
      EXPECT_EQ(sequence.ulKey, c.key);
      EXPECT_EQ(Steps(&sequence), c.steps);
    } else if (c.error) {
      EXPECT_LOG(log, c.error);
    }
  }
}

TEST(IniKeySequence, AtMost800Bytes) {
  std::string text = "0x01";
  for (int i = 0; i < 100; ++i) text += ",0x04";  // 100 steps of 2 words: 800 bytes
  tKeySequence sequence;
  ASSERT_TRUE(ParseKeySequence(&sequence, text.c_str()));
  EXPECT_EQ(sequence.ulStepBytes, 800u);
  EXPECT_EQ(sequence.Steps[0], 0x02010001u);
  EXPECT_EQ(sequence.Steps[198], 0x02010002u);

  LogWatch log;
  EXPECT_FALSE(ParseKeySequence(&sequence, (text + ",0x05").c_str()));
  EXPECT_FALSE(ParseKeySequence(&sequence, (text + ",").c_str()));
  EXPECT_FALSE(ParseKeySequence(&sequence, "0x01,\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop"
                                           "qrstuvwxyzabcdefghijklmnopqrstuvwxyz\""));  // 104 characters, 312 words
  EXPECT_LOG(log, "sequence too long");
}

TEST(IniKeySequence, UsLayoutOfTheQuotedForm) {
  struct Char {
    char c;
    ULONG usage;
  } unshifted[] = {{'a', 0x04}, {'m', 0x10}, {'z', 0x1D}, {'1', 0x1E}, {'9', 0x26}, {'0', 0x27},
                   {' ', 0x2C}, {'-', 0x2D}, {'=', 0x2E}, {'[', 0x2F}, {']', 0x30}, {'\\', 0x31},
                   {';', 0x33}, {'\'', 0x34}, {'`', 0x35}, {',', 0x36}, {'.', 0x37}, {'/', 0x38}, {'\x7F', 0x2A}};
  for (const Char& ch : unshifted) {
    SCOPED_TRACE(static_cast<int>(ch.c));
    tKeySequence sequence;
    const std::string text = std::string("0x1,\"") + ch.c + "\"";
    ASSERT_TRUE(ParseKeySequence(&sequence, text.c_str()));
    EXPECT_EQ(Steps(&sequence), (std::vector<ULONG>{0x02010001, 0x70000 | ch.usage, 0x01010002}));
  }
  for (char c : std::string("ABZ!#$%&()*+:<>?@^_{|}~")) {
    SCOPED_TRACE(c);
    LogWatch log;
    tKeySequence sequence;
    const std::string text = std::string("0x1,\"") + c + "\"";
    ASSERT_TRUE(ParseKeySequence(&sequence, text.c_str()));
    EXPECT_EQ(Steps(&sequence), (std::vector<ULONG>{0x01010003}));
    EXPECT_LOG(log, "Shifted ascii characters are not supported");
  }
}

// ---------------------------------------------------------------------------
// Register maps.

TEST(IniRegisters, ListsBecomeMaps) {
  const std::string zeros7 = "-00000000-00000000-00000000-00000000-00000000-00000000-00000000";
  struct Case {
    const char* text;
    std::string map;
  } cases[] = {
      {"0-3,0x10", "0x0001000F" + zeros7},
      {"0", "0x00000001" + zeros7},
      {"3-0", "0x0000000F" + zeros7},
      {"31-33", "0x80000000-00000003-00000000-00000000-00000000-00000000-00000000-00000000"},
      {"255", "0x00000000-00000000-00000000-00000000-00000000-00000000-00000000-80000000"},
      {"256 300 99999999999999999999", "0x00000000" + zeros7},
      {"250-300", "0x00000000-00000000-00000000-00000000-00000000-00000000-00000000-04000000"},
      {"1;2 / 0x3", "0x0000000E" + zeros7},
      {"0X10", "0x00000401" + zeros7},  // "0X" is no prefix: 0, then 10
      {"0x0001000F" "-00000000-00000000-00000000-00000000-00000000-00000000-00000000",
       "0x0001000F" + zeros7},                 // a map stays
      {"0123456789", "0123456789"},             // ten digits: taken as a map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[257];
    strcpy(buffer, c.text);
    EXPECT_TRUE(RegStringToMap(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), c.map);
  }
}

TEST(IniRegisters, ASmallBufferIsLeftAlone) {
  char buffer[16] = "0-3";
  LogWatch log;
  EXPECT_FALSE(RegStringToMap(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "0-3");
}

// ---------------------------------------------------------------------------
// Small parsers.

TEST(IniParsers, FindKeyValue) {
  struct Case {
    const char* name;
    std::string text;
    ULONG size;
    std::optional<std::string> value;
  } cases[] = {
      {"PID", "PID = 0x10\r\nVID=1", 260, "0x10"},
      {"NAME", "NAME\t=\tA B \r\n", 260, "A B "},
      {"VID", "DEVID=5\nVID=0x12", 260, "0x12"},  // not the tail of DEVID
      {"VID", "DEVID=5\n", 260, std::nullopt},
      {"PID", "PIDX=1\nPID=2", 260, "2"},
      {"PID", "PID\nPID=3", 260, "3"},
      {"PID", "NAME=x PID=3", 260, "3"},  // a joined line still names its key
      {"NAME", "NAME=12345\nNAME=1234", 5, "1234"},  // too long for the buffer: the next one
      {"NAME", "NAME=12345", 5, std::nullopt},
      {"NAME", "NAME=", 5, ""},
      {"NAME", "", 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buffer(c.size, '#');
    const char* after = IniFindKeyValue(c.name, buffer.data(), c.size, c.text.c_str());
    ASSERT_EQ(after != nullptr, c.value.has_value());
    if (after) {
      EXPECT_EQ(std::string(buffer.data()), *c.value);
      EXPECT_TRUE(*after == '\0' || *after == '\r' || *after == '\n');
    }
  }
}

TEST(IniParsers, ParseIntValue) {
  struct Case {
    const char* caps;
    const char* name;
    ULONG value;
  } cases[] = {
      {"\\BAT#2\\CH", "\\BAT", 2},
      {"\\BAT\\CH", "\\CH", 1},
      {"\\CHLD#3", "\\CH", 0},
      {"\\CHLD#3\\CH", "\\CH", 1},
      {"\\CHLD#3 \\CH#4", "\\CH", 4},
      {"\\RES#0x1F", "\\RES", 0x1F},
      {"\\RES#0X1F", "\\RES", 0},        // the hexadecimal prefix is "0x" only
      {"\\A#1A", "\\A", 20},              // letters are digits 10..15 in either base
      {"\\HIDE#0x03 \\X", "\\HIDE", 3},
      {"\\A\t", "\\A", 1},
      {"\\A", "\\A", 1},
      {"\\A#", "\\A", 0},
      {"", "\\A", 0},
      {"XPP#5 HID#0x10", "HID", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caps) + " / " + c.name);
    EXPECT_EQ(IniParseIntValue(c.caps, c.name), c.value);
  }
  LogWatch log;
  EXPECT_EQ(IniParseIntValue(nullptr, "\\A"), 0u);
  EXPECT_EQ(IniParseIntValue("\\A", nullptr), 0u);
  EXPECT_LOG(log, "Null capability string.");
  EXPECT_LOG(log, "Device capability name is NULL.");
}

TEST(IniParsers, CompareAndRoundUp) {
  const ULONG a = 0xFFFFFFFF, b = 1, c = 1;
  EXPECT_EQ(IniCompareUlong(&a, &b), 1);
  EXPECT_EQ(IniCompareUlong(&b, &a), -1);
  EXPECT_EQ(IniCompareUlong(&b, &c), 0);
  EXPECT_EQ(IniRoundUp(0, 8), 0u);
  EXPECT_EQ(IniRoundUp(1, 8), 8u);
  EXPECT_EQ(IniRoundUp(8, 8), 8u);
  EXPECT_EQ(IniRoundUp(0xFFFFFFFF, 8), 0x100000000ull);
}

TEST(IniParsers, FreeModelInfo) {
  auto p = Parse("[0x01000001]\nNAME=a\nCAP=b\nKEY=0x1,0x2\nREG=1\n");
  ASSERT_TRUE(p->result);
  IniFreeModelInfo(&p->model);
  EXPECT_EQ(p->model.sName, nullptr);
  EXPECT_EQ(p->model.sCapabilities, nullptr);
  EXPECT_EQ(p->model.sRegisters, nullptr);
  EXPECT_EQ(p->model.pKeySequences, nullptr);
  EXPECT_EQ(p->model.Model, 0x01000001u);

  LogWatch log;
  IniFreeModelInfo(nullptr);
  EXPECT_LOG(log, "pModel is NULL");
}

// ---------------------------------------------------------------------------
// Files.

class IniFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(key_.Delete());
    ASSERT_TRUE(iv_.Delete());
  }
  std::string Path(const std::string& name) const { return Narrow(dir_.Path()) + name; }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Path(name);
    WriteBytes(path, text);
    return path;
  }
  // A plain file rewritten by the loader in the enciphered form.
  std::string WriteEnciphered(const std::string& name, const std::string& plain) {
    const std::string path = Write(name, plain);
    Table scratch;
    scratch.Load(path, INI_FLAG_ENCRYPT);
    return path;
  }

  TempDir dir_;
  RegValueGuard key_{HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherKey"};
  RegValueGuard iv_{HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherIV"};
};

const std::string kRichFile = Crlf(
    ";ZEPH test models\n"
    "; a comment line\n"
    "[0x01000010]\n"
    "NAME=Test Mouse ;a comment after a value\n"
    "CAP=\\BAT#2\\RES#0x1F\n"
    "[0x01000011-2]\n"
    "NAME=Second\n"
    "PID=0x0A1B\n"
    "VID=0x1234\n"
    "BCDDEVICE=0x1200,0xFF00\n"
    "XPPCOL=0x00000005\n"
    "DEPTH=XPP#3\n"
    "MINTERM=XPP\n"
    "REMAP=0x01000010\n"
    "CACHE=second.ftc\n"
    "REG=0-3,0x10\n"
    "KEY=0x3A,0x04+0x05\n"
    "KEY=0x3B,EVT#0x1+0x06,\"ab\"\n"
    "[0x02000001]\n"
    "ZWID=77\n"
    "DEVID=12\n"
    "SUBID=300\n"
    "QID=0x4001\n"
    "[Unsupported]\n"
    "PID=0x0010,0x0011\n"
    "ZWID=5\n");

TEST_F(IniFiles, PlainFileLoadsItsModelsAndUnsupportedList) {
  Table t;
  EXPECT_EQ(t.Load(Write("rich.ini", kRichFile)), 3u);
  ASSERT_EQ(t.count, 3u);
  const tModelInfo* first = t.Find(0x01000010);
  ASSERT_NE(first, nullptr);
  // The comment took the line break with it: the next line joined the name.
  EXPECT_EQ(Text(first->sName), "Test Mouse CAP=\\BAT#2\\RES#0x1F");
  EXPECT_EQ(Text(first->sCapabilities), "\\BAT#2\\RES#0x1F");
  const tModelInfo* second = t.Find(0x01000011, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Text(second->sName), "Second");
  EXPECT_EQ(second->usPID, 0x0A1B);
  const auto keys = Sequences(*second);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(Steps(keys[1]), (std::vector<ULONG>{0x03020081, 0x1, 0x70006, 0x02010000, 0x70004, 0x01010000,
                                                0x02010000, 0x70005, 0x01010002}));
  ASSERT_NE(t.Find(0x02000001), nullptr);
  EXPECT_EQ(t.Find(0x02000001)->usQID, 0x4001);
  EXPECT_EQ(t.Unsupported(), (std::vector<ULONG>{0x01000005, 0x03000010, 0x03000011}));
}

TEST_F(IniFiles, ArgumentsAndMissingFiles) {
  Table t;
  ASSERT_EQ(t.Load(Write("one.ini", ";ZEPH\n[0x01000001]\nNAME=one\n")), 1u);
  LogWatch log;
  EXPECT_EQ(IniLoadFile(&t.models, &t.count, nullptr, nullptr, nullptr, 0, FALSE), 0u);
  EXPECT_LOG(log, "NULL Pointer.");
  EXPECT_EQ(IniLoadFile(nullptr, &t.count, nullptr, nullptr, "x", 0, FALSE), 0u);
  EXPECT_EQ(IniLoadFile(&t.models, &t.count, nullptr, nullptr, "", 0, FALSE), 0u);
  EXPECT_LOG(log, "EMPTY String.");
  EXPECT_EQ(t.Load(Path("missing.ini")), 0u);
  // Nothing was lost on the way.
  ASSERT_EQ(t.count, 1u);
  EXPECT_EQ(Text(t.models[0].sName), "one");
}

TEST_F(IniFiles, FirstModelOfAnIdentityWins) {
  Table t;
  const std::string path = Write("dup.ini", Crlf(";ZEPH\n[0x01000005]\nNAME=first\n[0x01000005-0]\nNAME=second\n"
                                                  "[0x01000005-1]\nNAME=sub\n"));
  LogWatch log;
  EXPECT_EQ(t.Load(path, 0, TRUE), 2u);
  EXPECT_LOG(log, "Model Overwrite (01000005-0).");
  EXPECT_EQ(Text(t.Find(0x01000005)->sName), "first");
  EXPECT_EQ(Text(t.Find(0x01000005, 1)->sName), "sub");

  // Across files, and without the warning when it is off.
  LogWatch quiet;
  EXPECT_EQ(t.Load(Write("dup2.ini", ";ZEPH\n[0x01000005]\nNAME=third\n")), 0u);
  EXPECT_FALSE(quiet.Has("Model Overwrite"));
  EXPECT_EQ(Text(t.Find(0x01000005)->sName), "first");
  EXPECT_EQ(t.count, 2u);
}

TEST_F(IniFiles, UnsupportedSections) {
  Table t;
  LogWatch log;
  EXPECT_EQ(t.Load(Write("u.ini", Crlf(";ZEPH\n"
                                        "[unsupported]\n"
                                        "PID=0x0010, 0x0005\n"
                                        "ZWID1=7 8\n"
                                        "QID=0X4001\n"
                                        "SUBID2=0x1-0x2\n"
                                        "FWID=0x10010\n"
                                        "NAME=ends the list\n"
                                        "PID=0x0099\n"
                                        "[UNSUPPORTED]\n"
                                        "PID=0x0077\n"
                                        "[0x01000001]\n"
                                        "NAME=model\n"))),
            1u);
  EXPECT_EQ(t.Unsupported(), (std::vector<ULONG>{0x01000007, 0x01000008, 0x02000010, 0x03000005, 0x03000010,
                                                 0x04000001, 0x04000002, 0x05004001}));
  EXPECT_LOG(log, "IniLoadUnsupportedSection - Exit - Duplicate Unsupported Section.");
  EXPECT_LOG(log, "ParseUnsupportedListKey - Added Unsupported QID: 0x4001 Unknown: 0x5004001.");

  // The first list loaded wins, even when it is empty.
  Table empty;
  EXPECT_EQ(empty.Load(Write("e.ini", ";ZEPH\n[Unsupported]\n[Unsupported]\nPID=0x1\n")), 0u);
  EXPECT_NE(empty.unsupported, nullptr);
  EXPECT_EQ(empty.unsupportedCount, 0u);
  EXPECT_EQ(empty.Load(Write("e2.ini", ";ZEPH\n[Unsupported]\nPID=0x2\n")), 0u);
  EXPECT_EQ(empty.unsupportedCount, 0u);

  // Without a list pointer the section is taken and dropped; without a
  // count pointer it is refused.
  ULONG count = 0;
  EXPECT_TRUE(IniLoadUnsupportedSection(nullptr, &count, "[Unsupported]\nPID=0x1\n"));
  EXPECT_EQ(count, 0u);
  ULONG* list = nullptr;
  LogWatch refused;
  EXPECT_FALSE(IniLoadUnsupportedSection(&list, nullptr, "[Unsupported]\nPID=0x1\n"));
  EXPECT_LOG(refused, "Must provide non-null pointer to ulUnsupportedCount.");
  EXPECT_FALSE(IniLoadUnsupportedSection(&list, &count, "[Unsupported-x]\nPID=0x1\n"));
  EXPECT_EQ(list, nullptr);
}

TEST_F(IniFiles, TableHoldsAtMost1024Models) {
  std::string text = ";ZEPH\n";
  for (int i = 0; i < 1100; ++i) text += "[0x01" + std::to_string(100000 + i) + "]\nNAME=m\n";
  Table t;
  LogWatch log;
  EXPECT_EQ(t.Load(Write("many.ini", text)), 1024u);
  EXPECT_EQ(t.count, 1024u);
  EXPECT_LOG(log, "Model table full");
  EXPECT_EQ(t.Load(Write("more.ini", ";ZEPH\n[0x02000001]\nNAME=late\n")), 0u);
  EXPECT_EQ(t.count, 1024u);
  EXPECT_EQ(Text(t.models[1023].sName), "m");
}

TEST_F(IniFiles, LongLinesKeysAndSectionsStayInBounds) {
  const std::string big(100000, 'x'), digits(100000, '1');
  Table t;
  LogWatch log;
  EXPECT_EQ(t.Load(Write("long.ini", ";ZEPH\n[0x01000001" + big + "]\nNAME=" + big + "\nKEY=0x1," + big +
                                         "\nREG=" + big + "\n" + big + "=" + big + "\n[0x01000002]\nNAME=ok\n" +
                                         "[" + big + "\n[0x01000003-" + digits + "]\nNAME=x\n")),
            2u);
  // Values too long for their buffers are passed over: nothing was stored.
  EXPECT_EQ(t.Find(0x01000001), nullptr);
  EXPECT_EQ(Text(t.Find(0x01000002)->sName), "ok");
  // A header number is read to its eighth digit.
  ASSERT_NE(t.Find(0x01000003, 0x11111111), nullptr);
  EXPECT_EQ(Text(t.Find(0x01000003, 0x11111111)->sName), "x");
  EXPECT_LOG(log, "IniLoadSection - Exit - Wrong Section Header.");
}

// ---------------------------------------------------------------------------
// Enciphered files.

ULONG Le32(const std::string& bytes, size_t offset) {
  ULONG value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<BYTE>(bytes[offset + i]);
  return value;
}

TEST_F(IniFiles, PlainAndEncipheredFilesLoadTheSameRecords) {
  const std::string plain = Write("plain.ini", kRichFile);
  const std::string ciphered = WriteEnciphered("ciphered.ini", kRichFile);

  const std::string bytes = ReadBytes(ciphered);
  ASSERT_NE(bytes.substr(0, 5), ";ZEPH");
  EXPECT_EQ(bytes.size(), IniRoundUp(kRichFile.size(), 8) + 12);
  EXPECT_TRUE(ReadBytes(ciphered + ".tmp").empty());

  Table a, b;
  EXPECT_EQ(a.Load(plain), 3u);
  EXPECT_EQ(b.Load(ciphered), 3u);
  ASSERT_EQ(a.count, b.count);
  for (ULONG i = 0; i < a.count; ++i) ExpectSameModel(a.models[i], b.models[i]);
  EXPECT_EQ(a.Unsupported(), b.Unsupported());

  // An enciphered file is not rewritten again.
  Table c;
  EXPECT_EQ(c.Load(ciphered, INI_FLAG_ENCRYPT), 3u);
  EXPECT_EQ(ReadBytes(ciphered), bytes);
}

TEST_F(IniFiles, WriterLayoutWithTheDefaultSetting) {
  // The default key text and an all-zero start block, built here from
  // the literal values rather than through the setting.
  const char kKey[] = "Velmaris-4B7C2E10-5F3A-4c8d-9E6B-0D2A7F4C1E95";
  tBlowfishContext context;
  BlowfishInitialize(&context, kKey, sizeof kKey - 1);

  for (size_t length : {0, 1, 7, 8, 9, 100}) {
    SCOPED_TRACE(length);
    std::string text(length, 'q');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string path = Path("w" + std::to_string(length) + ".ini");
    ASSERT_TRUE(IniWriteEncipheredFile(path.c_str(), text.data(), static_cast<ULONG>(length)));
    const std::string bytes = ReadBytes(path);
    const size_t n = IniRoundUp(length, 8);
    ASSERT_EQ(bytes.size(), n + 12);  // length word, ciphertext, check block
    EXPECT_EQ(Le32(bytes, 0), length);

    std::string deciphered(bytes.begin() + 4, bytes.begin() + 4 + n);
    BlowfishBlock chain;  // zero start block
    BlowfishDecryptCBC(&context, deciphered.data(), deciphered.data(), n, &chain);
    std::string padded = text;
    padded.resize(n, '\0');
    EXPECT_EQ(deciphered, padded);

    BlowfishBlock check;
    BlowfishEncryptBlock(&check, &context, &chain);
    EXPECT_EQ(Le32(bytes, 4 + n), check.L);
    EXPECT_EQ(Le32(bytes, 8 + n), check.R);
  }
}

TEST_F(IniFiles, DamagedEncipheredFilesAreRefused) {
  const std::string model = Crlf(";ZEPH\n[0x01000001]\nNAME=Good One\nPID=0x0042\n");
  const std::string good = ReadBytes(WriteEnciphered("good.ini", model));
  ASSERT_EQ(good.size(), IniRoundUp(model.size(), 8) + 12);
  const size_t n = good.size() - 12;

  struct Case {
    const char* name;
    std::string bytes;
    const char* trace;
  };
  std::vector<Case> cases = {
      {"one byte short", good.substr(0, good.size() - 1), "not an enciphered model file, skipped."},
      {"one byte long", good + '\0', "not an enciphered model file, skipped."},
      {"no check block", good.substr(0, 4 + n), "not an enciphered model file, skipped."},
      {"empty", "", "not an enciphered model file, skipped."},
      {"length of another size", good, "not an enciphered model file, skipped."},
      {"flipped byte of the last block", good, "fails its check block, skipped."},
      {"flipped check byte", good, "fails its check block, skipped."},
      {"shorter length in the same block", good, "has a damaged length, skipped."},
      {"flipped byte of the first block", good, "does not decipher to a model file, skipped."},
  };
  cases[4].bytes[0] = static_cast<char>(cases[4].bytes[0] + 8);
  cases[5].bytes[4 + n - 3] ^= 0x20;
  cases[6].bytes[4 + n + 5] ^= 0x01;
  cases[7].bytes[0] = static_cast<char>(cases[7].bytes[0] - 1);
  cases[8].bytes[4 + 3] ^= 0x20;
  ASSERT_EQ(IniRoundUp(model.size() - 1, 8), IniRoundUp(model.size(), 8)) << "pick another model text";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    ASSERT_EQ(t.Load(Write("keep.ini", ";ZEPH\n[0x02000002]\nNAME=kept\n")), 1u);
    LogWatch log;
    EXPECT_EQ(t.Load(Write("bad.ini", c.bytes)), 0u);
    EXPECT_LOG(log, c.trace);
    ASSERT_EQ(t.count, 1u);
    EXPECT_EQ(Text(t.models[0].sName), "kept");
  }
}

TEST_F(IniFiles, FolderWithOneBadFileAmongGoodOnes) {
  TempDir folder;
  const std::string dir = Narrow(folder.Path());
  WriteBytes(dir + "a.ini", Crlf(";ZEPH\n[0x01000001]\nNAME=plain a\n"));
  WriteBytes(dir + "b.ini", Crlf(";ZEPH\n[0x01000002]\nNAME=ciphered b\n"));
  {
    Table scratch;
    scratch.Load(dir + "b.ini", INI_FLAG_ENCRYPT);
  }
  WriteBytes(dir + "c.ini", Crlf(";ZEPH\n[0x01000003]\nNAME=ciphered c\n[0x01000004]\nNAME=also c\n"));
  {
    Table scratch;
    scratch.Load(dir + "c.ini", INI_FLAG_ENCRYPT);
  }
  std::string c = ReadBytes(dir + "c.ini");
  WriteBytes(dir + "c.ini", c.substr(0, c.size() - 3));  // truncated
  WriteBytes(dir + "D.INI", Crlf(";ZEPH\n[0x01000005]\nNAME=plain d\n"));
  WriteBytes(dir + "e.txt", Crlf(";ZEPH\n[0x01000006]\nNAME=not an ini\n"));
  WriteBytes(dir + "f.ini.bak", Crlf(";ZEPH\n[0x01000007]\nNAME=not an ini\n"));
  ASSERT_TRUE(CreateDirectoryA((dir + "sub.ini").c_str(), nullptr));

  Table t;
  LogWatch log;
  // Without the trailing backslash: the loader adds it.
  EXPECT_EQ(t.LoadFolder(dir.substr(0, dir.size() - 1)), 3u);
  EXPECT_LOG(log, "c.ini' has");
  EXPECT_EQ(t.count, 3u);
  EXPECT_EQ(Text(t.Find(0x01000001)->sName), "plain a");
  EXPECT_EQ(Text(t.Find(0x01000002)->sName), "ciphered b");
  EXPECT_EQ(Text(t.Find(0x01000005)->sName), "plain d");
  EXPECT_EQ(t.Find(0x01000003), nullptr);
  EXPECT_EQ(t.Find(0x01000006), nullptr);
  EXPECT_EQ(t.Find(0x01000007), nullptr);
}

TEST_F(IniFiles, EncryptFlagRewritesEveryPlainFileOfAFolder) {
  TempDir folder;
  const std::string dir = Narrow(folder.Path());
  WriteBytes(dir + "a.ini", Crlf(";ZEPH\n[0x01000001]\nNAME=a\n"));
  WriteBytes(dir + "b.ini", Crlf(";ZEPH\n[0x01000002]\nNAME=b\n"));
  Table t;
  EXPECT_EQ(t.LoadFolder(dir, INI_FLAG_ENCRYPT), 2u);
  for (const char* name : {"a.ini", "b.ini"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(dir + name);
    EXPECT_NE(bytes.substr(0, 5), ";ZEPH");
    EXPECT_TRUE(ReadBytes(dir + name + ".tmp").empty());
  }
  Table again;
  EXPECT_EQ(again.LoadFolder(dir), 2u);
  EXPECT_EQ(Text(again.Find(0x01000002)->sName), "b");
}

// Another program reads the plain file all through the load: its models
// load, the enciphered copy cannot replace it, which is traced, and the
// plain file stays whole.
TEST_F(IniFiles, FailedRewriteKeepsThePlainFileAndItsModels) {
  const std::string text = Crlf(";ZEPH\n[0x01000001]\nNAME=kept plain\n");
  const std::string path = Write("held.ini", text);
  FileHolder reader;
  ASSERT_TRUE(reader.Hold(zephtest::Widen(path), kReaderSharing));
  Table t;
  LogWatch log;
  EXPECT_EQ(t.Load(path, INI_FLAG_ENCRYPT), 1u);
  EXPECT_LOG(log, "IniWriteEncipheredFile - Saving '" + path + "' Failed");
  reader.Release();
  EXPECT_EQ(ReadBytes(path), text);
  EXPECT_EQ(Text(t.models[0].sName), "kept plain");
}

TEST_F(IniFiles, KeySettingDecidesWhatDeciphers) {
  const std::string model = Crlf(";ZEPH\n[0x01000001]\nNAME=keyed\n");
  ASSERT_TRUE(key_.SetString(L"another key of ours"));
  const std::string path = WriteEnciphered("keyed.ini", model);
  {
    Table t;
    EXPECT_EQ(t.Load(path), 1u);
    EXPECT_EQ(Text(t.models[0].sName), "keyed");
  }
  ASSERT_TRUE(key_.Delete());
  {
    Table t;
    LogWatch log;
    EXPECT_EQ(t.Load(path), 0u);
    EXPECT_LOG(log, "fails its check block, skipped.");
    EXPECT_LOG(log, "assert chain.L == L && chain.R == R");
  }
  // A file of the default key loads with the value absent.
  const std::string byDefault = WriteEnciphered("default.ini", model);
  {
    Table t;
    EXPECT_EQ(t.Load(byDefault), 1u);
  }
  ASSERT_TRUE(key_.SetString(L"another key of ours"));
  {
    Table t;
    EXPECT_EQ(t.Load(path), 1u);
    EXPECT_EQ(t.Load(byDefault), 0u);
  }
}

TEST_F(IniFiles, StartValueSettingDecidesWhatDeciphers) {
  const std::string model = Crlf(";ZEPH\n[0x01000001]\nNAME=started\n");
  ASSERT_TRUE(iv_.SetString(L"0123456789ABCDEF"));
  const std::string path = WriteEnciphered("started.ini", model);
  const std::string withStart = ReadBytes(path);
  {
    Table t;
    EXPECT_EQ(t.Load(path), 1u);
  }
  ASSERT_TRUE(iv_.Delete());
  {
    // The check block covers the last block only, which another start value
    // leaves alone; the first block no longer deciphers to the marker.
    Table t;
    LogWatch log;
    EXPECT_EQ(t.Load(path), 0u);
    EXPECT_LOG(log, "does not decipher to a model file, skipped.");
  }
  const std::string zeroStart = ReadBytes(WriteEnciphered("zero.ini", model));
  EXPECT_EQ(zeroStart.size(), withStart.size());
  EXPECT_NE(zeroStart.substr(4), withStart.substr(4));
  EXPECT_EQ(zeroStart.substr(0, 4), withStart.substr(0, 4));
}

}  // namespace
