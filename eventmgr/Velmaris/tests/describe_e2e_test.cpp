// A mouse of the feature protocol that no description knows, through the
// running program over ZEPHSIM: the description Velmaris writes for it
// (byte for byte), the ".sid" marker, a press through the written file, the
// next start leaving the file alone, and the new-feature notice with the
// cases that give none.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <shlobj.h>

#include "VelmarisStage.h"

namespace {

using namespace zephtest;
using namespace zephtest::velmaris;

// The probed model: the first probed mouse.
constexpr ULONG kMouse = 0x01001001;
constexpr ULONG kHotKey = 0xF00045;
constexpr wchar_t kVelmarisKey[] = L"Software\\Tarvello\\Velmaris";

std::wstring Hex(ULONG model) {
  wchar_t text[16];
  swprintf(text, 16, L"%x", static_cast<unsigned>(model));
  return text;
}

bool ValueExists(const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  const bool exists = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return exists;
}

FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

size_t FilesLike(const std::wstring& pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do ++count;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

std::string Names(const std::wstring& pattern) {
  std::string names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names += Narrow(found.cFileName) + " ";
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

class WrittenDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    ASSERT_TRUE(stage_.ok());
    DeleteFileW(VelmarisLog().c_str());
    // The recording plug-in is loaded as one of the program's own; the
    // set that the trackball's hot key's task names records.
    ASSERT_TRUE(stage_.PutAs(TestDir() + L"Macros\\hubtest_plugin.dll", L"Macros\\TaskHopAction.dll"));
    ASSERT_TRUE(stage_.PutAs(TestDir() + L"Macros\\hubtest_plugin.xml", L"Macros\\hubtest_plugin.xml"));
    ASSERT_TRUE(stage_.AddToConfiguration("<Handler Class=\"FileLauncher\"/>", "<Handler Class=\"Recorder\"/>"));
    ASSERT_TRUE(stage_.PutSettingsLibrary());
    for (RegValueGuard* guard : {&newFeature_, &seen_}) ASSERT_TRUE(guard->Delete());
    ASSERT_TRUE(stage_.World().Load("velfeat20.sim"));
  }
  static std::string Log() { return ReadFileBytes(VelmarisLog()); }
  std::string UiLog() const { return logs_.UiLog(); }
  std::wstring Description(const wchar_t* classFolder, ULONG model) const {
    return stage_.ProgramDir() + L"DeviceXML\\Devices\\" + classFolder + L"\\" + Hex(model) + L"\\" + Hex(model) +
           L".xml";
  }
  static std::wstring Folder(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }
  bool WaitForFile(const std::wstring& path) const {
    return WaitFor([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; });
  }
  // The settle after the last arrival has run: the model is entered as an
  // attached device just before the notices.
  bool WaitForSettle() const { return WaitFor([&] { return ValueExists(attachedKey_, std::to_wstring(kMouse)); }); }
  // The program started again after the last one closed; `between` runs
  // while none runs. The settle's mark comes just before the notices, so
  // the last program may still be recording a new feature until it ends.
  void Restart(const std::function<void()>& between = [] {}) {
    if (run_) {
      velmaris::Run shutdown(stage_);
      ASSERT_TRUE(shutdown.Start(L"/shutdown"));
      ASSERT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
    }
    between();
    ASSERT_TRUE(seen_.Delete());
    DeleteFileW(logs_.UiFile().c_str());
    run_ = std::make_unique<velmaris::Run>(stage_);
    ASSERT_TRUE(run_->Start(L"/log"));
    ASSERT_TRUE(run_->WaitForWindow());
  }

  Stage stage_;
  FakeLogs logs_;
  std::unique_ptr<velmaris::Run> run_;
  const std::wstring newFeatureKey_ = std::wstring(kVelmarisKey) + L"\\NewFeature";
  const std::wstring attachedKey_ = std::wstring(kVelmarisKey) + L"\\AttachedDevices";
  RegValueGuard newFeature_{HKEY_CURRENT_USER, newFeatureKey_.c_str(), std::to_wstring(kMouse).c_str()};
  RegValueGuard seen_{HKEY_CURRENT_USER, attachedKey_.c_str(), std::to_wstring(kMouse).c_str()};
  RegValueGuard channel_{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel"};
};

TEST_F(WrittenDescriptions, IsWrittenOnceReadAtOnceAndTellsOfANewFeature) {
  ASSERT_TRUE(channel_.Delete());
  Restart();
  const std::wstring file = Description(L"PointingDevice", kMouse);
  const std::string fixture = ReadFileBytes(TestDir() + L"velmaris\\written_velfeat20.xml");
  ASSERT_FALSE(fixture.empty());
  ASSERT_TRUE(stage_.World().Ask("plug velfeat20").ok);
  // Written where the device-file library looks, its folders made, byte
  // for byte; the marker of the identifier the driver gives the device
  // beside it.
  ASSERT_TRUE(WaitForFile(file)) << Log() << stage_.Driver().Trace();
  EXPECT_EQ(ReadFileBytes(file), fixture);
  EXPECT_TRUE(WaitForFile(Folder(file) + L"H2F1D_C0A5_03.sid")) << Names(Folder(file) + L"*.sid");
  EXPECT_EQ(FilesLike(Folder(file) + L"*.sid"), 1u);

  // The object was built from the file at once: the hot key runs the set
  // its task names.
  ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "DONE Registering button " + std::to_string(kHotKey)) >= 1; }))
      << Log();
  ASSERT_TRUE(stage_.World().Ask("controls velfeat20 0x45").ok);
  EXPECT_TRUE(WaitFor([&] { return Occurrences(logs_.Recorded(), "Go ButtonState=ButtonDown") >= 1; }))
      << logs_.Recorded();
  ASSERT_TRUE(stage_.World().Ask("controls velfeat20").ok);

  // Feature 0x1E22 is new: after the settle the model is recorded and the
  // settings library opens the notice, once.
  ASSERT_TRUE(WaitForSettle()) << Log();
  EXPECT_TRUE(WaitFor([&] { return Occurrences(UiLog(), "ShowDeviceTopic 11 none") == 1; })) << UiLog();
  EXPECT_TRUE(ValueExists(newFeatureKey_, std::to_wstring(kMouse)));

  // The next start: the file stays as it is, one marker; the model was
  // told of already (a second device of the model), so no notice.
  const FILETIME written = WriteTime(file);
  Restart();
  ASSERT_TRUE(WaitForSettle()) << Log();
  const FILETIME now = WriteTime(file);
  EXPECT_EQ(CompareFileTime(&written, &now), 0);
  EXPECT_EQ(ReadFileBytes(file), fixture);
  EXPECT_EQ(FilesLike(Folder(file) + L"*.sid"), 1u);
  EXPECT_EQ(Occurrences(UiLog(), "ShowDeviceTopic"), 0u) << UiLog();

  // A feature file for 0x1E22 beside the description, or the "oem"
  // channel: no new feature, no notice.
  const std::wstring fid = Folder(file) + L"1e22.fid";
  Restart([&] {
    EXPECT_TRUE(newFeature_.Delete());
    EXPECT_TRUE(WriteFileBytes(fid, ""));
  });
  ASSERT_TRUE(WaitForSettle()) << Log();
  EXPECT_EQ(Occurrences(UiLog(), "ShowDeviceTopic"), 0u) << UiLog();
  EXPECT_FALSE(ValueExists(newFeatureKey_, std::to_wstring(kMouse)));
  Restart([&] {
    EXPECT_TRUE(DeleteFileW(fid.c_str()));
    EXPECT_TRUE(channel_.SetString(L"oem"));
  });
  ASSERT_TRUE(WaitForSettle()) << Log();
  EXPECT_EQ(Occurrences(UiLog(), "ShowDeviceTopic"), 0u) << UiLog();
  EXPECT_FALSE(ValueExists(newFeatureKey_, std::to_wstring(kMouse)));

  velmaris::Run shutdown(stage_);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(run_->WaitExit(), std::optional<DWORD>(0));
}

}  // namespace
