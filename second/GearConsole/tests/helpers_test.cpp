// The settings program's small helpers and its device folders.
#include <gtest/gtest.h>

#include "CommonHelpers.h"
#include "DataLibTestUtil.h"
#include "DevicePaths.h"
#include "Settings.h"

namespace {

using gearconsole::BuildFilePath;
using gearconsole::CFileVersionInfo;
using zephtest::TestDir;

TEST(Helpers, Paths) {
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* result;
  } cases[] = {
      {L"C:\\Dir\\file.exe", L"ZEZudoz.exe", nullptr, L"C:\\Dir\\file.exe"},
      {L"C:\\Dir\\", L"ZEZudoz.exe", nullptr, L"C:\\Dir\\ZEZudoz.exe"},
      {L"C:\\Dir", L"ZEZudoz", L"exe", L"C:\\Dir\\ZEZudoz.exe"},
      {L"\\", L"ZEZudoz.exe", nullptr, L"\\"},
      {L"C:\\D", L"ZEZudoz.exe", nullptr, L"C:\\D"},
  };
  for (const auto& c : cases) {
    CStdStr<wchar_t> out = L"old";
    EXPECT_EQ(BuildFilePath(out, c.folder, c.name, c.extension), c.result) << zephtest::Narrow(c.folder);
  }
  CStdStr<wchar_t> path = L"C:\\Dir";
  gearconsole::AppendFileName(path, L"a.txt");
  EXPECT_EQ(path, L"C:\\Dir\\a.txt");
  const std::wstring dir = TestDir();
  EXPECT_TRUE(gearconsole::FileExists(dir.substr(0, dir.size() - 1))) << "a folder";
  EXPECT_TRUE(gearconsole::FileExists(dir + L"gearconsole_*.exe")) << "a pattern";
  EXPECT_FALSE(gearconsole::FileExists(dir + L"no such file"));
  EXPECT_TRUE(CStdStr<wchar_t>(dir + L"vmtest_version.dll").FileExists());
}

TEST(Helpers, VersionStrings) {
  const std::wstring withResource = TestDir() + L"vmtest_version.dll";
  const std::wstring without = TestDir() + L"gearconsole_data_test.exe";
  const struct {
    const std::wstring* file;
    int index;
    bool ok;
    const wchar_t* text;
  } cases[] = {
      {&withResource, -1, false, L""}, {&withResource, 0, true, L"1.2.3.4"}, {&withResource, 1, true, L"5.6.7.8"},
      {&withResource, 12, true, L"5.6.7.8"}, {&withResource, 15, false, L""}, {&without, 0, false, L""},
      {&without, 1, false, L""}, {&without, 12, false, L""},
  };
  for (const auto& c : cases) {
    CFileVersionInfo info(*c.file);
    std::wstring out = L"old";
    EXPECT_EQ(info.GetString(c.index, out), c.ok) << c.index;
    EXPECT_EQ(out, c.text) << c.index;
  }
  CFileVersionInfo info(withResource);
  std::wstring out = L"old";
  EXPECT_TRUE(info.GetStringValue(L"\\CompanyName", out));
  EXPECT_EQ(out, L"Example");
  EXPECT_FALSE(info.GetStringValue(L"\\NoSuchValue", out));
  EXPECT_EQ(out, L"");
}

TEST(Helpers, KeyNameParameter) {
  gearconsole::KeyLParam key;
  key.Init();
  EXPECT_EQ(static_cast<DWORD>(key.Build(0x1D)), 0x021D0001u);
  key.keyDown = 0;
  EXPECT_EQ(static_cast<DWORD>(key.Build(0x1D)), 0xC21D0001u);
}

TEST(Helpers, CompositionIsOnlyAskedOnceLoadFoundIt) {
  gearconsole::CDwmHelper dwm;
  EXPECT_FALSE(dwm.IsCompositionEnabled()) << "before Load";
  dwm.Load();
  if (!dwm.IsAvailable()) {
    EXPECT_FALSE(dwm.IsCompositionEnabled());
  }
  dwm.Unload();
}

TEST(Helpers, DesktopSearchValue) {
  zephtest::RegValueGuard value(HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop\\API", L"search_url");
  ASSERT_TRUE(value.Delete());
  EXPECT_FALSE(gearconsole::IsDesktopSearchInstalled());
  ASSERT_TRUE(value.SetString(L"http://127.0.0.1:4664/search?q="));
  EXPECT_TRUE(gearconsole::IsDesktopSearchInstalled());
  ASSERT_TRUE(value.SetString(std::wstring(512, L'x')));  // 1026 bytes with its terminator
  EXPECT_FALSE(gearconsole::IsDesktopSearchInstalled());
}

TEST(DevicePaths, WithAndWithoutTheSettingsFile) {
  datatest::Installation install;
  gearconsole::DevicePaths paths;
  EXPECT_TRUE(paths.sharedFolder.empty());
  EXPECT_TRUE(paths.userFolder.empty());
  paths.Load();
  EXPECT_EQ(paths.sharedFolder, install.Root() + L"Devices");
  EXPECT_EQ(paths.userFolder, datalib::GetUserDevicesFolder());
  EXPECT_FALSE(paths.userFolder.empty());
  DeleteFileW(datatest::SettingsPath().c_str());
  gearconsole::DevicePaths without;
  without.Load();
  EXPECT_TRUE(without.sharedFolder.empty());
  EXPECT_EQ(without.userFolder, datalib::GetUserDevicesFolder());
}

}  // namespace
