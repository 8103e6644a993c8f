// Installation settings, the per-user devices folder, path functions and
// registry keys.
#include <gtest/gtest.h>

#include "DataLibTestUtil.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StdStr.h"

using namespace datalib;
using namespace datatest;

namespace {

std::wstring Helper() { return zephtest::TestDir() + L"datalib_helper.exe"; }

// Runs the helper to its end and answers its exit code.
DWORD RunHelper(const std::wstring& args) {
  zephtest::ChildProcess child;
  // 1000 means the helper did not start and 1001 that it did not end within a minute, so neither
  // is mistaken for the 0 that the tests expect.
  if (!child.Start(Helper(), L"datalib_helper.exe " + args)) return 1000;
  auto code = child.Wait(60000);
  return code ? *code : 1001;
}

std::wstring UniqueName(const wchar_t* tag) {
  static int n = 0;
  // The process id keeps parallel runs apart and the counter keeps calls apart, whatever the tag.
  // In process 4321, a second call with the tag go gives datalib_go4321_2.
  return std::wstring(L"datalib_") + tag + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++n);
}

}  // namespace

TEST(InstallationSettings, IniLocationAddedWhileTheProcessRunsIsFoundOnTheNextCall) {
  Installation install;
  zephtest::RegValueGuard ini(HKEY_LOCAL_MACHINE, kInstallKey, kIniLocationValue);
  ASSERT_TRUE(ini.Delete());
  std::wstring ready = UniqueName(L"ready"), go = UniqueName(L"go");
  // Both events exist before the helper starts, so it can open them by name. They are
  // manual-reset, so a signal stays set even if the other side begins to wait later.
  HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  HANDLE goEvent = CreateEventW(nullptr, TRUE, FALSE, go.c_str());
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(Helper(), L"datalib_helper.exe iniprobe " + ready + L" " + go + L" \"" + SettingsPath() + L"\""));
  // The child's handle is waited for as well: a helper that dies early ends the wait at once with
  // WAIT_OBJECT_0 + 1 instead of using up the minute.
  HANDLE both[] = {readyEvent, child.Handle()};
  ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 60000), WAIT_OBJECT_0) << "helper ended early: " << *child.Wait(0);
  // The order matters: the value is written only after the helper has reported ready without it,
  // and before the helper is told to go on.
  ASSERT_TRUE(ini.SetString(SettingsPath()));
  SetEvent(goEvent);
  EXPECT_EQ(child.Wait(60000), std::optional<DWORD>(0));
  CloseHandle(readyEvent);
  CloseHandle(goEvent);
}

TEST(InstallationSettings, IniLocationEndsAtTheValuesData) {
  zephtest::RegValueGuard ini(HKEY_LOCAL_MACHINE, kInstallKey, kIniLocationValue);
  const std::wstring path = L"C:\\install\\settings.ini";
  // Stored without its terminating NUL.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), 0);
  // The size given leaves out the terminator: 23 characters, 46 bytes. The registry stores just
  // these, so a reader must end the text at the data's length and not look for a NUL.
  ASSERT_EQ(RegSetValueExW(key, kIniLocationValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() * sizeof(wchar_t))), 0);
  RegCloseKey(key);
  EXPECT_EQ(RunHelper(L"inivalue \"" + path + L"\""), 0u);
  // Longer than the 1025-byte buffer: unreadable.
  ASSERT_TRUE(ini.SetString(std::wstring(600, L'x')));
  EXPECT_EQ(RunHelper(L"inivalue \"\""), 0u);
}

TEST(InstallationSettings, ValuesOfPathsAndGeneral) {
  ASSERT_EQ(GetIniLocation(), SettingsPath());
  std::string longValue(600, 'p');
  WriteBytes(SettingsPath(), "[Paths]\r\nXmlFilePath=C:\\xml\r\nDataFilePath=\r\nMacrosFilePath=" + longValue +
                                 "\r\n[General]\r\nLang=deu\r\n");
  EXPECT_EQ(GetPathSetting(L"XmlFilePath"), L"C:\\xml");
  // A key with no value and a key that is missing both give empty text, so a caller cannot tell
  // them apart.
  EXPECT_EQ(GetPathSetting(L"DataFilePath"), L"");
  EXPECT_EQ(GetPathSetting(L"ImagesFilePath"), L"");
  // Of the 600 characters the first 511 come back, which is what a buffer of 512 holds with its
  // terminator. The rest is cut without an error.
  EXPECT_EQ(GetPathSetting(L"MacrosFilePath"), std::wstring(511, L'p'));
  EXPECT_EQ(GetGeneralSetting(L"Lang"), L"deu");

  WriteBytes(SettingsPath(), "[Paths]\r\nXmlFilePath=C:\\xml\r\n");
  EXPECT_EQ(GetGeneralSetting(L"Lang"), L"") << "a settings file without General has no language";
  DeleteFileW(SettingsPath().c_str());
  EXPECT_EQ(GetPathSetting(L"XmlFilePath"), L"");
  EXPECT_EQ(GetGeneralSetting(L"Lang"), L"");
}

TEST(InstallationSettings, UserDevicesFolderIsMadeOnlyOnce) {
  std::wstring folder = GetUserDevicesFolder();
  ASSERT_FALSE(folder.empty());
  // Callers append the device's name directly, so the backslash at the end is part of the
  // contract.
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_NE(folder.find(L"\\TarvShrd\\Velmaris II\\Devices\\"), std::wstring::npos) << zephtest::Narrow(folder);
  EXPECT_EQ(RunHelper(L"folders"), 0u);
}

TEST(PathFunctions, FileExistsForFilesFoldersAndPatterns) {
  zephtest::TempDir dir;
  WriteBytes(dir.Path() + L"log.txt", "x");
  CreateDirectoryW((dir.Path() + L"sub").c_str(), nullptr);
  EXPECT_TRUE(FileExists(dir.Path() + L"log.txt"));
  EXPECT_TRUE(FileExists(dir.Path() + L"sub"));
  // The name may be a pattern, and one match is enough. True therefore does not prove that a file
  // of exactly this name exists.
  EXPECT_TRUE(FileExists(dir.Path() + L"*.txt"));
  EXPECT_FALSE(FileExists(dir.Path() + L"*.xml"));
  EXPECT_FALSE(FileExists(dir.Path() + L"missing.txt"));
  EXPECT_TRUE(CStdStr<wchar_t>(dir.Path() + L"l?g.txt").FileExists());
}

TEST(PathFunctions, SplittingAndMakingPaths) {
  // The last dot divides title and extension, so run.2.txt gives run.2 and .txt. The folder keeps
  // its backslash and the extension its dot, so the three parts joined give the path again.
  CStdStr<wchar_t> path(L"C:\\Data\\logs\\run.2.txt");
  EXPECT_EQ(path.GetFolder(), L"C:\\Data\\logs\\");
  EXPECT_EQ(path.GetFileTitle(), L"run.2");
  EXPECT_EQ(path.GetExtension(), L".txt");
  EXPECT_EQ(CStdStr<wchar_t>(L"file").GetFolder(), L"");
  EXPECT_EQ(CStdStr<wchar_t>(L"file").GetExtension(), L"");

  EXPECT_EQ(MakeFileName(L"C:\\Data\\log.txt", L"other", L"dat"), L"C:\\Data\\log.txt");
  // Only a path that ends in a backslash gets the name added; one that names a file comes back as
  // it is. The dot is put in here, so the extension is passed without it, unlike what GetExtension
  // returns.
  EXPECT_EQ(MakeFileName(L"C:\\Data\\", L"log", L"txt"), L"C:\\Data\\log.txt");
  EXPECT_EQ(MakeFileName(L"C:\\", L"log", L"txt"), L"C:\\") << "shorter than 5 characters";

  // A null module stands for the running program, and without a name and extension the answer is
  // just its folder.
  EXPECT_EQ(GetModuleRelativePath(nullptr, nullptr, nullptr), zephtest::TestDir());
  EXPECT_EQ(GetModuleRelativePath(nullptr, L"datalib_helper", L"exe"), Helper());
}

TEST(RegistryKeys, StringsWrittenAndReadBack) {
  const std::wstring keyPath = L"Software\\Tarvello\\" + UniqueName(L"key");
  {
    CRegKey key;
    EXPECT_EQ(key.Close(), ERROR_INVALID_HANDLE);
    // With false as the last argument the open must also create the key, since the unique name
    // cannot exist yet.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, keyPath.c_str(), false), ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(L"Text", L"hello world"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(L"Empty", L""), ERROR_SUCCESS);
    DWORD number = 7;
    // This value and the next two are written through the Windows API, to get types and sizes for
    // the reading checks below.
    RegSetValueExW(key.Handle(), L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    const wchar_t expand[] = L"%TEMP%\\x";
    RegSetValueExW(key.Handle(), L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
    const wchar_t bare[] = {L'a', L'b', L'c'};  // no terminator
    RegSetValueExW(key.Handle(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare);
  }
  const bool readOnly = true;
  CRegKey key(HKEY_CURRENT_USER, keyPath.c_str(), readOnly);
  // The preset text shows whether a call touches its output: a failed read must clear it, not
  // leave the old text behind.
  std::wstring text = L"preset";
  EXPECT_EQ(key.GetString(L"Text", text), 0);
  EXPECT_EQ(text, L"hello world");
  EXPECT_EQ(key.GetString(L"Empty", text), 0);
  EXPECT_EQ(text, L"");
  text = L"preset";
  EXPECT_EQ(key.GetString(L"Number", text), 1);
  EXPECT_EQ(text, L"");
  EXPECT_EQ(key.GetString(L"Missing", text), 1);
  EXPECT_EQ(key.GetString(L"Expand", text), 0);
  // An expandable string is returned as stored, so replacing %TEMP% is left to the caller.
  EXPECT_EQ(text, L"%TEMP%\\x");
  EXPECT_EQ(key.GetString(L"Bare", text), 0);
  EXPECT_EQ(text, L"abc");
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  RegDeleteKeyW(HKEY_CURRENT_USER, keyPath.c_str());
}

TEST(RegistryKeys, ReadOnlyOpenFallsBackToThe32BitView) {
  const std::wstring keyPath = L"SOFTWARE\\" + UniqueName(L"wow");
  HKEY made = nullptr;
  // Creates the key in the 32-bit view alone, so that a 64-bit process looking in its own view
  // does not find it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, &made, nullptr), ERROR_SUCCESS);
  RegSetValueExW(made, L"View", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"32"), 6);
  RegCloseKey(made);
  HKEY native = nullptr;
  // Looks in the process's own view first, to know whether the open below really needs the
  // fallback.
  bool onlyIn32 = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &native) != ERROR_SUCCESS;
  if (native) RegCloseKey(native);
  {
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), true), ERROR_SUCCESS);
    std::wstring text;
    EXPECT_EQ(key.GetString(L"View", text), 0);
    EXPECT_EQ(text, L"32");
  }
  // The deletion must name the 32-bit view as well, or it would look for the key in the native one
  // and leave it behind.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WOW64_32KEY, 0);
  // Checked last so that the key is removed in any case. If the native view had it too, the reads
  // above would have worked without the fallback and proved nothing.
  EXPECT_TRUE(onlyIn32) << "the key was visible in the native view too";
}
