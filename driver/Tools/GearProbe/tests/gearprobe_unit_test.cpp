// GearProbe's rules below the whole run: the command line, problem blocks,
// dump entries and their listing, the dump analysis and the library's name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "GearProbe.h"
#include "GpDrvApi.h"
#include "GpZeph.h"
#include "HostProcess.h"
#include "RegTree.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

// The report stream into a file of the test's own, read back as written.
class Capture {
 public:
  Capture() {
    file_ = _wfopen((dir_.Path() + L"report.txt").c_str(), L"w+t");
    g_pReport = file_;
  }
  ~Capture() {
    g_pReport = nullptr;
    if (file_) fclose(file_);
  }
  std::string Text() {
    fflush(file_);
    rewind(file_);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  TempDir dir_;
  FILE* file_ = nullptr;
};

// ---------------------------------------------------------------------------
// Command line.

struct tLineCase {
  const char* line;
  std::vector<ULONGLONG> ids;
  bool idsGiven;
  std::vector<std::string> appended;
  const char* outdir;  // null: none
  bool quick, truncate, showText;
  const char* report;  // what the second parse writes
};

TEST(GearProbeCommandLine, SwitchesValuesAndErrors) {
  const tLineCase cases[] = {
      {"", {}, false, {}, nullptr, false, true, false, ""},
      {"-duid=0000abcd,00C0FFEE", {0xC0FFEE, 0xABCD}, true, {}, nullptr, false, true, false, ""},
      {"-duid=0000000g,00000001", {}, true, {}, nullptr, false, true, false,
       "Error: command line contains invalid duid: 0000000g,00000001\n"},
      {"-duid=00000000", {}, true, {}, nullptr, false, true, false,
       "Error: command line contains invalid duid: 00000000\n"},
      {"-duid=0001", {}, true, {}, nullptr, false, true, false, "Error: command line contains invalid duid: 0001\n"},
      {"-duid=00000001;00000002 -quick", {1}, true, {}, nullptr, true, true, false,
       "Error: command line contains garbage: ;00000002 -quick\n"},
      {"-append=a.log,\"b c.log\" -notruncate", {}, false, {"b c.log", "a.log"}, nullptr, false, false, false, ""},
      {"-append=\"\",x", {}, false, {"x", "\"\""}, nullptr, false, true, false, ""},
      {"-append=\"open -quick", {}, false, {}, nullptr, false, true, false,
       "Error: command line has unbalanced quotes\n"},
      {"-outdir=\"C:\\My Reports\\\",rest -showtext", {}, false, {}, "C:\\My Reports\\", false, true, true, ""},
      {"-outdir=", {}, false, {}, nullptr, false, true, false, ""},
      {"-outdir= -quick", {}, false, {}, "", true, true, false, ""},
      {"-outdir=*", {}, false, {}, "*", false, true, false, ""},
      {"  -bogus   -quick x", {}, false, {}, nullptr, true, true, false,
       "Unknown command line arg: -bogus   -quick x\nUnknown command line arg: x\n"},
      {"-Quick", {}, false, {}, nullptr, false, true, false, "Unknown command line arg: -Quick\n"},
  };
  for (const tLineCase& c : cases) {
    SCOPED_TRACE(c.line);
    g_Options = {};
    ParseCommandLine(c.line, false);
    EXPECT_TRUE(g_Options.deviceIds.empty());
    EXPECT_TRUE(g_Options.appended.empty());
    Capture capture;
    ParseCommandLine(c.line, true);
    EXPECT_EQ(g_Options.deviceIds, c.ids);
    EXPECT_EQ(g_Options.bDeviceIdsGiven, c.idsGiven);
    EXPECT_EQ(g_Options.appended, c.appended);
    EXPECT_EQ(g_Options.bHaveOutputFolder, c.outdir != nullptr);
    if (c.outdir) {
      EXPECT_EQ(g_Options.sOutputFolder, c.outdir);
    }
    EXPECT_EQ(g_Options.bQuick, c.quick);
    EXPECT_EQ(g_Options.bTruncate, c.truncate);
    EXPECT_EQ(g_Options.bShowText, c.showText);
    EXPECT_EQ(capture.Text(), c.report);
  }
  g_Options = {};
}

// ---------------------------------------------------------------------------
// Problem blocks. The last code written is program-wide, so this is one case.
TEST(GearProbeProblems, NoneOnlyBeforeTheFirstBlockAndRepeatsKept) {
  Capture capture;
  ReportProblem(ProblemNone);
  ReportProblem(ProblemHidGuidIncorrect);
  ReportProblem(ProblemHidGuidIncorrect);
  ReportProblem(4242);
  ReportProblem(ProblemNone);
  const char* block1020 =
      "Problem code 1020 (ProblemHidGuidIncorrect)\n\n"
      "Problem:   The HID guid in the registry is configured incorrectly.\n\n"
      "\n---------------\n\n";
  EXPECT_EQ(capture.Text(), std::string("No Problems Detected\n\n") + block1020 + block1020 +
                                "Problem code 4242 (Problem4242)\n\n\n---------------\n\n");
}

// ---------------------------------------------------------------------------
// Dump entries.

std::vector<BYTE> Entry(const std::string& name, const std::string& type, int format, std::vector<BYTE> value) {
  std::vector<BYTE> out;
  out.push_back(static_cast<BYTE>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(static_cast<BYTE>(type.size()));
  out.insert(out.end(), type.begin(), type.end());
  if (format >= 0) out.push_back(static_cast<BYTE>(format));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}
void Take(const std::vector<BYTE>& bytes) { TakeDumpEntry(bytes.data(), static_cast<ULONG>(bytes.size())); }
std::vector<BYTE> Bytes(std::initializer_list<int> list) { return std::vector<BYTE>(list.begin(), list.end()); }
std::vector<BYTE> Duid(QD_DUID duid) {
  std::vector<BYTE> out(8);
  memcpy(out.data(), &duid, 8);
  return out;
}
std::vector<BYTE> Dwords(std::initializer_list<ULONG> list) {
  std::vector<BYTE> out(list.size() * 4);
  size_t i = 0;
  for (ULONG v : list) memcpy(&out[4 * i++], &v, 4);
  return out;
}
std::vector<BYTE> Text(const std::string& text) {
  std::vector<BYTE> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// The listing without its times.
std::string Untimed(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && line.find('.') < blank) line = "T" + line.substr(blank);
    out += line + "\n";
    i = end + 1;
  }
  return out;
}

TEST(GearProbeDump, MalformedEntriesAreDroppedWithTheirMessage) {
  ClearZephLists();
  Capture capture;
  const BYTE none = 0;
  TakeDumpEntry(&none, 0);
  Take(Bytes({4, 'D', 'U'}));                      // shorter than its name
  Take(Bytes({2, 'a', 'b'}));                      // exactly n + 1 bytes
  Take(Bytes({2, 'a', 'b', 4, 'U'}));              // type text cut
  Take(Entry("ab", "ULONG", -1, {}));              // ends after the type text
  Take(Entry("ab", "ULONG", 12, {}));              // ends after the format
  Take(Entry("kept", "ULONG", 12, Bytes({1})));
  EXPECT_EQ(capture.Text(),
            "Error: ZEPH dump entry malformed (missing name)\n"
            "Error: ZEPH dump entry malformed (missing name)\n"
            "Error: ZEPH dump entry malformed (missing datatype)\n"
            "Error: ZEPH dump entry malformed (missing datatype)\n"
            "Error: ZEPH dump entry malformed (missing format)\n"
            "Error: ZEPH dump entry malformed (missing value)\n");
  ASSERT_EQ(ZephDump().size(), 1u);
  EXPECT_EQ(ZephDump()[0].sName, "kept");
  // A value is kept up to 1000 bytes.
  Take(Entry("long", "BYTE[]", 20, std::vector<BYTE>(1000, 7)));
  Take(Entry("longer", "BYTE[]", 20, std::vector<BYTE>(1001, 7)));
  ASSERT_EQ(ZephDump().size(), 3u);
  EXPECT_EQ(ZephDump()[1].Length(), 1000);
  EXPECT_EQ(ZephDump()[2].Length(), 1000);
  EXPECT_EQ(ZephDump()[2].value[1000], 0);
  EXPECT_EQ(ZephDump()[2].value[1001], 0);
}

TEST(GearProbeDump, ListingWritesEveryFormat) {
  ClearZephLists();
  std::vector<BYTE> forty(40);
  for (int i = 0; i < 40; ++i) forty[i] = static_cast<BYTE>(i);
  const double d = 2.5;
  std::vector<BYTE> dbl(8);
  memcpy(dbl.data(), &d, 8);
  std::vector<BYTE> wide = {'W', 0, 'i', 0, 0, 0};
  Take(Entry("DUID", "QD_DUID", 12, Duid(0x1234)));
  Take(Entry("bOne", "LONG", 10, Bytes({1, 0, 0, 0})));
  Take(Entry("bTwo", "LONG", 10, Bytes({2, 0, 0, 0})));
  Take(Entry("bHigh", "LONG", 10, Bytes({1, 0, 1, 0})));
  Take(Entry("bOff", "LONG", 10, Bytes({0, 0, 0, 0})));
  Take(Entry("ulCount", "ULONG", 11, Dwords({0x10})));
  Take(Entry("big", "BYTE[]", 12, forty));
  Take(Entry("rate", "double", 13, dbl));
  Take(Entry("short", "double", 13, Bytes({0, 0})));
  Take(Entry("sName", "CHAR[]", 30, Text("Mouse")));
  Take(Entry("wName", "WCHAR[]", 31, wide));
  Take(Entry("DUID", "QD_DUID", 12, Duid(0x5678)));
  Take(Entry("bytes", "BYTE[]", 20, forty));
  Take(Entry("words", "WORD[]", 22, Bytes({1, 2, 3, 4, 5})));
  Take(Entry("dwords", "DWORD[]", 23, Dwords({1, 2, 3, 4, 5, 6, 7, 8, 9})));
  Take(Entry("odd", "X", 99, Bytes({1})));
  Capture capture;
  ListZephDump();
  EXPECT_EQ(Untimed(capture.Text()),
            "ZEPH dumpfile:\n"
            "T QD_DUID          DUID                      = 0x0000000000001234\n"
            "T LONG             bOne                      = TRUE\n"
            "T LONG             bTwo                      = TRUE = 0x00000002\n"
            "T LONG             bHigh                     = TRUE = 0x00010001\n"
            "T LONG             bOff                      = FALSE\n"
            "T ULONG            ulCount                   = 0x00000010\n"
            "T BYTE[]           big                       = 0x"
            "27262524232221201F1E1D1C1B1A191817161514131211100F0E0D0C0B0A0908...\n"
            "T double           rate                      = 2.500000\n"
            "T double           short                     = 0.000000\n"
            "T CHAR[]           sName                     = Mouse\n"
            "T WCHAR[]          wName                     = Wi\n"
            "T ---------------------------------------------\n"
            "T QD_DUID          DUID                      = 0x0000000000005678\n"
            "T BYTE[]           bytes                     = 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 "
            "12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F...\n"
            "T WORD[]           words                     = 0201 0403\n"
            "T DWORD[]          dwords                    = 00000001 00000002 00000003 00000004 00000005 00000006 "
            "00000007 00000008...\n"
            "T X                odd                      \n"
            "T Done\n\n");
  // The lookup follows the "DUID" entries.
  ASSERT_NE(FindDumpEntry(0x1234, "sName"), nullptr);
  EXPECT_EQ(FindDumpEntry(0x5678, "sName"), nullptr);
  EXPECT_EQ(FindDumpEntry(0x5678, "bytes")->Length(), 40);
}

// A main process still in its first enumeration when the run registers
// announces the mouse as it comes, sends the dump and the enumeration's end
// to every registrant, then runs the replay the run asked for: the mouse,
// the dump and the end again. The listing holds each once; the orders in
// which a replay can meet the first enumeration's end are the cases.
TEST(GearProbeConnection, WhatTheFirstEnumerationAndTheReplayBothSendIsListedOnce) {
  const auto event = [](ULONGLONG param, const std::vector<BYTE>* extra = nullptr) {
    QD_EVENT_DATA data = {sizeof(QD_EVENT_DATA), 0, 0, param, nullptr, 0};
    if (extra) {
      data.ExtraData = const_cast<BYTE*>(extra->data());
      data.ExtraDataSize = static_cast<ULONG>(extra->size());
    }
    return data;
  };
  const std::vector<std::vector<BYTE>> dump = {
      Entry("DUID", "QD_DUID", 12, Duid(0x600060)), Entry("sModelName", "CHAR[]", 30, Text("DeviceManager")),
      Entry("DUID", "QD_DUID", 12, Duid(0x7008A0)), Entry("sModelName", "CHAR[]", 30, Text("Probe_Mouse"))};
  enum Step { kMouse, kUnknown, kDump, kEnd };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"the replay after the end", {kMouse, kDump, kEnd, kMouse, kUnknown, kDump, kEnd}},
      {"the replay before the end", {kMouse, kMouse, kUnknown, kDump, kEnd}},
      {"the replay alone", {kMouse, kUnknown, kDump, kEnd}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearZephLists();
    for (Step step : c.steps) {
      if (step == kMouse) {
        QD_EVENT_DATA data = event(0x7008A0);
        ZephArrivalCallback(QD_EVENT_DEVICE_ARRIVAL, &data);
      } else if (step == kUnknown) {
        QD_EVENT_DATA data = event(0x0300C5EE);
        ZephArrivalCallback(QD_EVENT_UNKNOWN_DEVICE, &data);
      } else if (step == kEnd) {
        QD_EVENT_DATA data = event(0);
        ZephArrivalCallback(QD_EVENT_ENUMERATION_COMPLETE, &data);
      } else {
        for (const std::vector<BYTE>& entry : dump) {
          QD_EVENT_DATA data = event(0, &entry);
          ZephDumpCallback(0, &data);
        }
      }
    }
    ASSERT_EQ(ZephArrivals().size(), 2u);
    EXPECT_EQ(ZephArrivals()[0].duid, 0x7008A0u);
    EXPECT_FALSE(ZephArrivals()[0].bUnknown);
    EXPECT_EQ(ZephArrivals()[1].duid, 0x0300C5EEu);
    EXPECT_TRUE(ZephArrivals()[1].bUnknown);
    ASSERT_EQ(ZephDump().size(), dump.size());
    EXPECT_NE(FindDumpEntry(0x7008A0, "sModelName"), nullptr);
  }
  ClearZephLists();
}

// ---------------------------------------------------------------------------
// The dump analysis over device records of the test's own.

struct tModuleDump {
  QD_DUID duid;
  std::vector<std::pair<std::string, std::string>> paths;  // entry name, path
  int visible = 0, started = 0;
  bool haveUmd = true;
  int loaded = 1;
  std::vector<ULONG> minterms;
  const char* model = "Test Mouse";
};

void DumpDevice(const tModuleDump& m) {
  Take(Entry("DUID", "QD_DUID", 12, Duid(m.duid)));
  if (m.model) Take(Entry("sModelName", "CHAR[]", 30, Text(m.model)));
  Take(Entry("bVisible", "LONG", 10, Dwords({static_cast<ULONG>(m.visible)})));
  Take(Entry("bStarted", "LONG", 10, Dwords({static_cast<ULONG>(m.started)})));
  if (m.haveUmd) {
    Take(Entry("UMDcreated", "DWORD", 12, Dwords({0x10})));
    Take(Entry("UMDstarted", "DWORD", 12, Dwords({0})));
  }
  Take(Entry("MintermListLoaded", "BOOL", 10, Dwords({static_cast<ULONG>(m.loaded)})));
  Take(Entry("MintermListCount", "ULONG", 11, Dwords({static_cast<ULONG>(m.minterms.size())})));
  std::vector<BYTE> list(20);
  for (size_t i = 0; i < m.minterms.size(); ++i) memcpy(&list[4 * i], &m.minterms[i], 4);
  Take(Entry("MintermList", "DWORD[]", 23, list));
  for (const auto& [name, path] : m.paths) Take(Entry(name, "CHAR[]", 30, Text(path)));
}

struct tAnalysisCase {
  const char* what;
  std::vector<tModuleDump> dumps;
  bool enumerated;
  const char* expected;
};

TEST(GearProbeAnalysis, FollowsTheStartUpToWhereItStopped) {
  const std::string kPath = "\\\\?\\hid#vid_2f1d&pid_c5a1&col01#1&2#{guid}";
  const std::string kPath2 = "\\\\?\\hid#vid_2f1d&pid_c5a1&col02#1&2#{guid}";
  const tAnalysisCase cases[] = {
      {"no module uses the interfaces", {{0x11, {{"pXPP->pCol[0]->sPath", "\\\\?\\other"}}}}, false,
       "No UMDs talking to device USB\\VID_2F1D&PID_C5A1\\1\n\nProblem code 1100"},
      {"exactly covered, not started", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 1, {0x10}}}, false,
       "Device 00000011 'Test Mouse'\nProblem code 1110"},
      {"covered with an extra module",
       {{0x11, {{"pXPP->pCol[0]->sPath", kPath}, {"pHIDM->sPath", kPath2}}, 0, 0, true, 1, {0x10}}}, false,
       "Device 00000011 'Test Mouse' minterm XPP exceeded by HIDM\n\nDevice 00000011 'Test Mouse'\nProblem code 1110"},
      {"one module missing",
       {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 1, {0x50}}}, false,
       "Device 00000011 'Test Mouse' minterm XPP*HIDM missing HIDM (excess umds: NONE)\nProblem code 1140"},
      {"visible", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 1, 1, true, 1, {0x10}}}, false,
       "Device 00000011 'Test Mouse'\nProblem code 1210"},
      {"started", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 1, true, 1, {0x10}}}, false,
       "Device 00000011 'Test Mouse'\nProblem code 1200"},
      {"module state missing", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, false, 1, {0x10}}}, false,
       "Device 00000011 'Test Mouse' UMDstarted value missing\nProblem code 1110"},
      {"list not loaded", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 0, {0x10}}}, false,
       "Device 00000011 'Test Mouse' minterm list not loaded\nProblem code 1110"},
      {"no minterms", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 1, {}}}, false,
       "Device 00000011 'Test Mouse'\nProblem code 1110"},
      {"no model name", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 1, {}, nullptr}}, false,
       "Device 00000011 'Model Unknown'\nProblem code 1110"},
      {"enumerated", {{0x11, {{"pXPP->pCol[0]->sPath", kPath}}, 0, 0, true, 1, {0x10}}}, true, ""},
  };
  for (const tAnalysisCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearZephLists();
    for (const tModuleDump& m : c.dumps) DumpDevice(m);
    if (c.enumerated) {
      tGpArrival arrival = {};
      arrival.duid = 0x11;
      AddZephArrival(arrival);
    }
    // A maker device with two HID children, one interface each.
    tGpDevice usb, col1, col2;
    usb.sInstanceId = "USB\\VID_2F1D&PID_C5A1\\1";
    usb.usProductId = 0xC5A1;
    usb.lPresentCount = 1;
    usb.pFirstChild = &col1;
    col1.pNextSibling = &col2;
    col1.pParent = col2.pParent = &usb;
    col1.bHaveInterfacePath = col2.bHaveInterfacePath = true;
    col1.sInterfacePath = "\\\\?\\HID#VID_2F1D&PID_C5A1&COL01#1&2#{GUID}";  // matched ignoring case
    col2.sInterfacePath = kPath2;
    g_pDeviceList = &usb;
    Capture capture;
    AnalyseZephDump();
    g_pDeviceList = nullptr;
    const std::string text = capture.Text();
    if (*c.expected) {
      EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    } else {
      EXPECT_EQ(text, "\n");
    }
  }
  ClearZephLists();
}

TEST(GearProbeAnalysis, WithoutDumpOneBlock1010) {
  ClearZephLists();
  Capture capture;
  AnalyseZephDump();
  EXPECT_EQ(capture.Text().find("Installed version of ZEPH does not support diagnostic dump.  Skipping ZEPH problem "
                                "analysis.\n\nProblem code 1010 (ProblemZephOld)"),
            0u);
}

TEST(GearProbeAnalysis, ModuleNames) {
  EXPECT_EQ(ModuleNames(0), "NONE");
  EXPECT_EQ(ModuleNames(0x1 | 0x8 | 0x2000), "NONE");
  EXPECT_EQ(ModuleNames(0x12), "ZW*XPP");
  EXPECT_EQ(ModuleNames(0x1FF6), "ZW*KTC*XPP*USB*HIDM*HIDC*HIDN*MOU+");
}

// ---------------------------------------------------------------------------
// The library's file name and the binding.

TEST(GearProbeBinding, LibraryFileName) {
  char file[MAX_PATH];
  ASSERT_TRUE(ZephLibraryFileName("C:\\Folder", file));
  EXPECT_STREQ(file, "C:\\Folder\\ZephApi.dll");
  ASSERT_TRUE(ZephLibraryFileName("C:\\Folder\\", file));
  EXPECT_STREQ(file, "C:\\Folder\\ZephApi.dll");
  ASSERT_TRUE(ZephLibraryFileName("", file));
  EXPECT_STREQ(file, "ZephApi.dll");
  const std::string fits(MAX_PATH - 1 - 12, 'a');
  EXPECT_TRUE(ZephLibraryFileName(fits.c_str(), file));
  EXPECT_FALSE(ZephLibraryFileName((fits + "a").c_str(), file));
}

// "Path" is read bounded, at most 260 bytes: a longer value is not read, one
// of that size is read whole (terminated when it lacks its terminator) and
// judged by its type, and a folder whose library name would not fit counts
// as a file that cannot be read.
TEST(GearProbeInstallation, PathValuesAtAndBeyondTheirBound) {
  RegKeyTreeGuard key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH");
  RegValueGuard path(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"Path");
  RegValueGuard flags(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"Flags");
  ASSERT_TRUE(flags.SetDword(0x10));
  const std::string tooLong = "C:\\" + std::string(300, 'a');
  const std::string noRoom = "C:\\" + std::string(250, 'b');
  const std::string fits = "C:\\" + std::string(MAX_PATH - 4, 'c');       // 259 and its terminator
  const std::string unterminated = "C:\\" + std::string(MAX_PATH - 3, 'd');  // 260, no terminator
  const std::string kVersionError = "Error 206 getting version info from file ";
  const std::string kNoFile = "\\ZephApi.dll\nProblem code 1090 (ProblemNoZephApiFile)";
  struct {
    const char* name;
    DWORD type;
    std::string bytes;
    std::string report;
  } cases[] = {
      {"longer than 260 bytes", REG_SZ, tooLong + '\0',
       "Registry value HKLM\\Software\\Tarvello\\ZEPH\\Path not present, err=234\nProblem code 1080 "
       "(ProblemNoZephRegistryPath)"},
      {"no room for the library's name", REG_SZ, noRoom + '\0', kVersionError + noRoom + kNoFile},
      {"259 characters with the terminator", REG_SZ, fits + '\0', kVersionError + fits + kNoFile},
      {"260 characters without a terminator", REG_SZ, unterminated, kVersionError + unterminated + kNoFile},
      {"260 bytes of another type", REG_BINARY, std::string(MAX_PATH, 'e'),
       "Registry value HKLM\\Software\\Tarvello\\ZEPH\\Path of wrong type 3\n"},
  };
  for (const auto& c : cases) {
    // A byte other than zero after the value: the registry would otherwise
    // count a zero there as the terminator the value lacks.
    const std::string stored = c.bytes + 'x';
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvello\\ZEPH", "Path", c.type, stored.data(),
                              static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS)
        << c.name;
    Capture capture;
    CheckZephInstallation();
    EXPECT_EQ(capture.Text().rfind(c.report, 0), 0u) << c.name << ":\n" << capture.Text();
  }
}

// The library is loaded from "Path" once; the two names it does not export
// answer the fixed status although it is there.
TEST(GearProbeBinding, LoadsFromPathOnce) {
  TempDir dir;
  ASSERT_TRUE(StageLibraryWithoutMain(dir.Path()));
  RegKeyTreeGuard key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH");
  RegValueGuard path(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"Path");
  ASSERT_TRUE(path.SetString(dir.Path().substr(0, dir.Path().size() - 1)));
  EXPECT_EQ(PQD_SetEventPropertyFlags(1, 2), QD_DLL_OR_FUNCTION_NOT_FOUND);
  EXPECT_EQ(PQD_ClearEventPropertyFlags(1, 2), QD_DLL_OR_FUNCTION_NOT_FOUND);
  HMODULE loaded = GetModuleHandleW(L"ZEPHAPI.dll");
  ASSERT_NE(loaded, nullptr);
  wchar_t name[MAX_PATH];
  GetModuleFileNameW(loaded, name, MAX_PATH);
  EXPECT_EQ(_wcsicmp(name, (dir.Path() + L"ZEPHAPI.dll").c_str()), 0);
  char version[100] = "";
  EXPECT_EQ(PQD_GetDriverVersionString(version, sizeof version), QD_SUCCESS);
  EXPECT_STREQ(version, QD_DRIVER_VERSION_STRING);
  // No second attempt: "Path" now names nothing, and the binding stays.
  ASSERT_TRUE(path.SetString(L"C:\\nowhere"));
  EXPECT_EQ(PQD_GetDriverVersionString(version, sizeof version), QD_SUCCESS);
}

}  // namespace
