// Driver type and F-Lock state in the registry (current user first, the
// machine as fallback, writes only under the current user), and the data
// folders and battery logs below the common application-data folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DbgTrace.h"
#include "DrvSettings.h"
#include "QdDevice.h"
#include "TestSupport.h"

using zephtest::RegValueGuard;

namespace {

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(root, kZephKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

void SetBinary(HKEY root, const wchar_t* name, DWORD value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(root, kZephKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class DriverType : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(user_.Delete());
    ASSERT_TRUE(machine_.Delete());
  }
  RegValueGuard user_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard machine_{HKEY_LOCAL_MACHINE, kZephKey, L"DriverType"};
};

TEST_F(DriverType, NoValueAnywhereGivesOneAndCreatesTheUserValue) {
  ULONG type = 77;
  BOOL firstTime = FALSE;
  EXPECT_TRUE(WndGetDriverType(&type, &firstTime));
  EXPECT_EQ(type, 1u);
  EXPECT_TRUE(firstTime);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"DriverType"), 1u);
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, L"DriverType").has_value());

  // From then on the user has a value and it is no longer the first time.
  EXPECT_TRUE(WndGetDriverType(&type, &firstTime));
  EXPECT_EQ(type, 1u);
  EXPECT_FALSE(firstTime);
}

TEST_F(DriverType, MachineValueIsCopiedToTheUserOnlyWhenTheFlagIsAskedFor) {
  ASSERT_TRUE(machine_.SetDword(2));
  ULONG type = 0;
  EXPECT_TRUE(WndGetDriverType(&type, nullptr));
  EXPECT_EQ(type, 2u);
  EXPECT_FALSE(ReadDword(HKEY_CURRENT_USER, L"DriverType").has_value());

  BOOL firstTime = FALSE;
  EXPECT_TRUE(WndGetDriverType(&type, &firstTime));
  EXPECT_EQ(type, 2u);
  EXPECT_TRUE(firstTime);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"DriverType"), 2u);
}

TEST_F(DriverType, UserValueWins) {
  ASSERT_TRUE(machine_.SetDword(2));
  ASSERT_TRUE(user_.SetDword(0));
  ULONG type = 9;
  BOOL firstTime = TRUE;
  EXPECT_TRUE(WndGetDriverType(&type, &firstTime));
  EXPECT_EQ(type, 0u);
  EXPECT_FALSE(firstTime);
  EXPECT_TRUE(WndGetDriverType(nullptr, nullptr));
}

TEST_F(DriverType, ValueOfAnotherTypeIsUsedAnyway) {
  SetBinary(HKEY_CURRENT_USER, L"DriverType", 3);
  ULONG type = 0;
  BOOL firstTime = TRUE;
  EXPECT_TRUE(WndGetDriverType(&type, &firstTime));
  EXPECT_EQ(type, 3u);
  EXPECT_FALSE(firstTime);
}

TEST_F(DriverType, SetWritesOnlyZeroToThree) {
  struct Case {
    LONG value;
    bool written;
  } cases[] = {{0, true}, {3, true}, {4, false}, {-1, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(user_.SetDword(2));
    EXPECT_EQ(WndSetDriverType(c.value), c.written ? TRUE : FALSE) << c.value;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"DriverType"), c.written ? static_cast<DWORD>(c.value) : 2u)
        << c.value;
  }
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, L"DriverType").has_value());
}

class FLockState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(user_.Delete());
    ASSERT_TRUE(machine_.Delete());
  }
  RegValueGuard user_{HKEY_CURRENT_USER, kZephKey, L"FMode"};
  RegValueGuard machine_{HKEY_LOCAL_MACHINE, kZephKey, L"FMode"};
};

TEST_F(FLockState, LoadTakesTheFirstValueFound) {
  struct Case {
    const char* name;
    std::optional<DWORD> user, machine;
    bool userAsString;
    ULONG expected;
  } cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, false, 1},
      {"user 5 counts as on", 5u, std::nullopt, false, 1},
      {"user 0 before machine 1", 0u, 1u, false, 0},
      {"user 1 before machine 0", 1u, 0u, false, 1},
      {"machine only", std::nullopt, 0u, false, 0},
      // A value of another type ends the search with the default.
      {"user text before machine 0", 0u, 0u, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(user_.Delete());
    ASSERT_TRUE(machine_.Delete());
    if (c.user && c.userAsString) {
      ASSERT_TRUE(user_.SetString(L"0"));
    } else if (c.user) {
      ASSERT_TRUE(user_.SetDword(*c.user));
    }
    if (c.machine) {
      ASSERT_TRUE(machine_.SetDword(*c.machine));
    }
    EXPECT_EQ(WndLoadFLockState(), c.expected);
  }
}

TEST_F(FLockState, SaveWritesTheUserValue) {
  ASSERT_TRUE(machine_.SetDword(1));
  WndSaveFLockState(0);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"FMode"), 0u);
  EXPECT_EQ(WndLoadFLockState(), 0u);
  WndSaveFLockState(1);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"FMode"), 1u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"FMode"), 1u);
}

}  // namespace

// ---------------------------------------------------------------------------
// Data folders below the machine's common application-data folder. Tests use
// the real folders: each starts with the Devices, Cache and Battery folders
// absent (a folder found there is moved aside and put back afterwards) and
// removes every folder it created.

namespace {

namespace fs = std::filesystem;
using zephtest::Narrow;
using zephtest::ReadFileBytes;
using zephtest::TempDir;

std::string CommonAppData() {
  char path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFileText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);
}

// Closes a file handle at the end of a scope.
struct FileHandle {
  HANDLE h;
  explicit FileHandle(HANDLE handle) : h(handle) {}
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = CommonAppData();
    ASSERT_FALSE(root_.empty());
    tarvello_ = root_ + "\\Tarvello";
    zeph_ = tarvello_ + "\\ZEPH";
    devices_ = zeph_ + "\\Devices";
    cache_ = zeph_ + "\\Cache";
    battery_ = zeph_ + "\\Battery";
    hadTarvello_ = Exists(tarvello_);
    hadZeph_ = Exists(zeph_);
    const std::string suffix = ".aside-" + std::to_string(GetCurrentProcessId());
    for (const std::string* leaf : {&devices_, &cache_, &battery_}) {
      if (!Exists(*leaf)) continue;
      const std::string aside = *leaf + suffix;
      ASSERT_TRUE(MoveFileA(leaf->c_str(), aside.c_str())) << *leaf;
      asides_.push_back({*leaf, aside});
    }
  }
  void TearDown() override {
    std::error_code ec;
    for (const std::string* leaf : {&devices_, &cache_, &battery_}) fs::remove_all(*leaf, ec);
    for (const auto& [leaf, aside] : asides_) EXPECT_TRUE(MoveFileA(aside.c_str(), leaf.c_str())) << leaf;
    if (!hadZeph_) fs::remove_all(zeph_, ec);
    if (!hadTarvello_) fs::remove_all(tarvello_, ec);
  }

  std::string root_, tarvello_, zeph_, devices_, cache_, battery_;
  bool hadTarvello_ = false, hadZeph_ = false;
  std::vector<std::pair<std::string, std::string>> asides_;
  SECURITY_ATTRIBUTES security_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

using FolderGetter = BOOL (*)(char*, ULONG, BOOL, SECURITY_ATTRIBUTES*);
struct FolderCase {
  const char* name;
  FolderGetter get;
  const char* leaf;  // below Tarvello\ZEPH
};
const FolderCase kFolderCases[] = {
    {"devices", WndGetDevicesFolder, "Devices"},
    {"cache", WndGetCacheFolder, "Cache"},
};

TEST_F(DataFolders, FolderPathIsReturnedWithoutCreatingUnlessAskedTo) {
  for (const auto& c : kFolderCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = zeph_ + "\\" + c.leaf;
    char path[MAX_PATH] = "untouched";

    // Without the create flag, or without security attributes, the disk is
    // left alone.
    EXPECT_TRUE(c.get(path, sizeof path, FALSE, &security_));
    EXPECT_EQ(path, expected);
    EXPECT_FALSE(Exists(expected));
    EXPECT_TRUE(c.get(path, sizeof path, TRUE, nullptr));
    EXPECT_EQ(path, expected);
    EXPECT_FALSE(Exists(expected));

    // With both, every level is created; asking again finds it there.
    EXPECT_TRUE(c.get(path, sizeof path, TRUE, &security_));
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(IsFolder(expected));
    EXPECT_TRUE(c.get(path, sizeof path, TRUE, &security_));
    EXPECT_TRUE(IsFolder(expected));
  }
}

TEST_F(DataFolders, FolderPathThatDoesNotFitIsRefusedNotCut) {
  for (const auto& c : kFolderCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = zeph_ + "\\" + c.leaf;
    std::vector<char> path(expected.size() + 1, 'x');
    EXPECT_TRUE(c.get(path.data(), static_cast<ULONG>(path.size()), FALSE, nullptr));
    EXPECT_EQ(std::string(path.data()), expected);

    std::vector<char> shortBy1(expected.size(), 'x');
    EXPECT_FALSE(c.get(shortBy1.data(), static_cast<ULONG>(shortBy1.size()), TRUE, &security_));
    EXPECT_EQ(shortBy1[0], '\0');
    EXPECT_FALSE(Exists(expected));
  }
}

TEST(CreateDirectory, CreatesEveryLevelAndFailsAtAFile) {
  TempDir temp;
  const std::string base = Narrow(temp.Path());  // ends in a backslash
  WriteFileText(base + "file", "x");
  ASSERT_TRUE(CreateDirectoryA((base + "old").c_str(), nullptr));

  struct Case {
    const char* name;
    std::string path;
    BOOL result;
    std::vector<std::string> folders;  // afterwards, below the temporary folder
    std::vector<std::string> absent;
  } cases[] = {
      {"all levels new", base + "a\\b\\c", TRUE, {"a", "a\\b", "a\\b\\c"}, {}},
      {"existing levels count", base + "old\\x\\y", TRUE, {"old\\x\\y"}, {}},
      {"everything exists", base + "old", TRUE, {"old"}, {}},
      {"trailing backslash", base + "t\\u\\", TRUE, {"t\\u"}, {}},
      {"a middle level is a file", base + "file\\sub\\leaf", FALSE, {}, {"file\\sub"}},
      {"the last level is a file", base + "old\\y\\file", TRUE, {"old\\y\\file"}, {}},
      {"the whole path is a file", base + "file", FALSE, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WndCreateDirectory(c.path.c_str(), nullptr), c.result);
    for (const auto& f : c.folders) EXPECT_TRUE(IsFolder(base + f)) << f;
    for (const auto& f : c.absent) EXPECT_FALSE(Exists(base + f)) << f;
  }
}

TEST(CreateDirectory, PathLongerThan260CharactersIsRefused) {
  TempDir temp;
  const std::string base = Narrow(temp.Path()) + "long";
  const std::string path = base + "\\" + std::string(260, 'n');
  EXPECT_FALSE(WndCreateDirectory(path.c_str(), nullptr));
  EXPECT_FALSE(Exists(base));
  EXPECT_FALSE(WndCreateDirectory(nullptr, nullptr));
}

TEST_F(DataFolders, BatteryFolderReportsOnlyItsCreation) {
  EXPECT_TRUE(WndCreateBatteryLogFolder(&security_));
  EXPECT_TRUE(IsFolder(battery_));
  EXPECT_FALSE(WndCreateBatteryLogFolder(&security_));
  EXPECT_TRUE(IsFolder(battery_));
}

tDevice MakeDevice(ULONG model, const std::string& name) {
  tDevice device{};
  device.Model = model;
  memcpy(device.sPersitentName, name.data(), std::min(name.size(), sizeof device.sPersitentName));
  return device;
}

TEST_F(DataFolders, BatteryLogFileNameReplacesWhatNoFileNameMayHold) {
  const std::string full(64, 'z');  // fills the record, no terminator
  struct Case {
    ULONG model;
    std::string name;
    std::string file;
  } cases[] = {
      {0x0100001E, "A/B:C", "0100001E-A#B#C.log"},
      {0x2, "\\/:*?\"<>|", "00000002-#########.log"},
      {0xabcdef01, "", "ABCDEF01-.log"},
      {0x0300000F, "HID#VID_1234&PID_5678 (Kbd)", "0300000F-HID#VID_1234&PID_5678 (Kbd).log"},
      {0x1, full, "00000001-" + full + ".log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tDevice device = MakeDevice(c.model, c.name);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(WndGetBatteryLogFileName(&device, path, sizeof path));
    EXPECT_EQ(path, battery_ + "\\" + c.file);
  }
  EXPECT_FALSE(Exists(battery_));
}

TEST_F(DataFolders, BatteryLogFileNameThatDoesNotFitIsRefusedNotCut) {
  const tDevice device = MakeDevice(0x0100001E, "A/B:C");
  const std::string expected = battery_ + "\\0100001E-A#B#C.log";
  std::vector<char> exact(expected.size() + 1, 'x');
  EXPECT_TRUE(WndGetBatteryLogFileName(&device, exact.data(), static_cast<ULONG>(exact.size())));
  EXPECT_EQ(std::string(exact.data()), expected);
  std::vector<char> shortBy1(expected.size(), 'x');
  EXPECT_FALSE(WndGetBatteryLogFileName(&device, shortBy1.data(), static_cast<ULONG>(shortBy1.size())));
  EXPECT_EQ(shortBy1[0], '\0');
  EXPECT_FALSE(WndGetBatteryLogFileName(nullptr, exact.data(), static_cast<ULONG>(exact.size())));
}

TEST_F(DataFolders, OpenForWritingCreatesFolderAndFileOnce) {
  const tDevice device = MakeDevice(0x0100001E, "A/B:C");
  const std::string file = battery_ + "\\0100001E-A#B#C.log";
  ASSERT_FALSE(Exists(battery_));
  {
    BOOL newFile = FALSE;
    FileHandle log(WndOpenBatteryLogFile(&device, &security_, &newFile));
    ASSERT_NE(log.h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(newFile);
    EXPECT_TRUE(IsFolder(battery_));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(log.h, "01/02/2024-03:04:05-87\r\n", 24, &written, nullptr));

    // The writer shares reading: a reader gets in meanwhile.
    FileHandle reader(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    EXPECT_NE(reader.h, INVALID_HANDLE_VALUE);
  }
  {
    BOOL newFile = TRUE;
    FileHandle log(WndOpenBatteryLogFile(&device, &security_, &newFile));
    ASSERT_NE(log.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(newFile);
  }
  {
    FileHandle log(WndOpenBatteryLogFile(&device, &security_, nullptr));
    EXPECT_NE(log.h, INVALID_HANDLE_VALUE);
  }
  // Opening never truncates.
  EXPECT_EQ(ReadFileBytes(zephtest::Widen(file)), "01/02/2024-03:04:05-87\r\n");
}

TEST_F(DataFolders, OpenForReadingTakesOnlyAnExistingLog) {
  const tDevice device = MakeDevice(0x0100001E, "A/B:C");
  BOOL newFile = 7;
  {
    FileHandle log(WndOpenBatteryLogFile(&device, nullptr, &newFile));
    EXPECT_EQ(log.h, INVALID_HANDLE_VALUE);
  }
  EXPECT_EQ(newFile, 7);
  EXPECT_FALSE(Exists(battery_));

  ASSERT_TRUE(WndCreateBatteryLogFolder(&security_));
  WriteFileText(battery_ + "\\0100001E-A#B#C.log", "sample\r\n");
  FileHandle log(WndOpenBatteryLogFile(&device, nullptr, &newFile));
  ASSERT_NE(log.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(newFile, 7);
  char text[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(log.h, text, sizeof text, &read, nullptr));
  EXPECT_EQ(std::string(text, read), "sample\r\n");
  // Opened for reading only.
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(log.h, "x", 1, &written, nullptr));
}

// ---------------------------------------------------------------------------
// Battery log traces, read back from the log file that the trace output
// writes when pointed at a file of this test's own.

class BatteryTrace : public DataFolders {
 protected:
  void TearDown() override {
    StopLog();
    DataFolders::TearDown();
  }

  // Sends the lines that pass `level` to a fresh log file.
  void StartLog(DWORD level) {
    StopLog();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    logPath_ = std::string(temp) + "drvsettings_test_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(logPath_.c_str());
    level_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel");
    flags_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags");
    file_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile");
    ts_ = std::make_unique<RegValueGuard>(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph");
    ASSERT_TRUE(level_->SetDword(level));
    ASSERT_TRUE(flags_->SetDword(2));
    ASSERT_TRUE(file_->SetString(zephtest::Widen(logPath_)));
    ASSERT_TRUE(ts_->SetDword(0x6));
    DbgInitialize("DRVSETT", DBG_MASK_DEFAULT);
  }

  // Everything logged so far; the trace output goes back to its settings.
  std::string StopLog() {
    if (!level_) return {};
    level_.reset();
    flags_.reset();
    file_.reset();
    ts_.reset();
    DbgInitialize("DRVSETT", DBG_MASK_DEFAULT);  // closes the log file
    std::string log = ReadFileBytes(zephtest::Widen(logPath_));
    DeleteFileA(logPath_.c_str());
    // The file ends its lines with CR LF.
    std::string lines;
    for (char ch : log)
      if (ch != '\r') lines.push_back(ch);
    return lines;
  }


  std::string logPath_;
  std::unique_ptr<RegValueGuard> level_, flags_, file_, ts_;
};

TEST_F(BatteryTrace, OpeningIsTracedUnderTheBatteryMaskOnly) {
  const tDevice device = MakeDevice(0x0100001E, "A/B:C");
  const std::string file = battery_ + "\\0100001E-A#B#C.log";

  StartLog(DBG_MASK_BATTERY);
  BOOL newFile = FALSE;
  CloseHandle(WndOpenBatteryLogFile(&device, &security_, &newFile));
  std::string log = StopLog();
  EXPECT_NE(log.find("WndOpenBatteryLogFile - Model:0x0100001E - sName:'A/B:C'.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("WndOpenBatteryLogFile - FilePath:'" + file + "'.\n"), std::string::npos) << log;
  // The first attempt fails for want of the folder, the second creates the file.
  EXPECT_EQ(zephtest::Occurrences(log, "WndOpenBatteryLogFile - hFile:FFFFFFFF (GetLastError:3).\n"), 1u) << log;
  EXPECT_EQ(zephtest::Occurrences(log, "WndOpenBatteryLogFile - hFile:"), 2u) << log;
  EXPECT_NE(log.find("WndCreateBatteryLogFolder - Directory '" + battery_ + "' was created.\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("WndOpenBatteryLogFile - pbNewFile:1.\n"), std::string::npos) << log;

  StartLog(0xFFFFFFFF & ~DBG_MASK_BATTERY);
  CloseHandle(WndOpenBatteryLogFile(&device, &security_, &newFile));
  log = StopLog();
  EXPECT_EQ(log.find("WndOpenBatteryLogFile"), std::string::npos) << log;
}

TEST_F(BatteryTrace, FileThatCannotBeCreatedInAnExistingFolderIsNotTriedAgain) {
  const tDevice device = MakeDevice(0x0100001E, "A/B:C");
  ASSERT_TRUE(WndCreateBatteryLogFolder(&security_));
  // A folder in the log file's place: the file can be neither opened nor made.
  ASSERT_TRUE(CreateDirectoryA((battery_ + "\\0100001E-A#B#C.log").c_str(), nullptr));

  StartLog(0xFFFFFFFF);
  BOOL newFile = TRUE;
  FileHandle log(WndOpenBatteryLogFile(&device, &security_, &newFile));
  const std::string trace = StopLog();
  EXPECT_EQ(log.h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(newFile);
  EXPECT_EQ(zephtest::Occurrences(trace, "WndOpenBatteryLogFile - hFile:"), 1u) << trace;
  EXPECT_NE(trace.find("WndCreateBatteryLogFolder - CreateDirectory '" + battery_ + "' Failed or Exists.\n"),
            std::string::npos)
      << trace;
  // An existing folder is not a failure worth an assertion.
  EXPECT_EQ(trace.find("assert"), std::string::npos) << trace;
}

}  // namespace
