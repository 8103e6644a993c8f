// The camera launcher as a button starts it: the 64-bit build of its units
// over the registry's 32-bit view, the marker program as every camera
// program and as the web browser, the fake camera object of zephfakecom.dll;
// and the product's program, which must be 32-bit.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CameraObject.h"
#include "FakeServer.h"
#include "FakeServerConfig.h"
#include "Marker.h"
#include "RegTree.h"
#include "TestSupport.h"

namespace {

using namespace zephtest;

// Where the 32-bit program's machine-wide keys are.
const std::wstring kSoftware32 = L"SOFTWARE\\Wow6432Node\\";
const std::wstring kAppPaths32 = kSoftware32 + L"Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::wstring kAddress = L"" SNAP_PURCHASE_HOST L"/buycamera";

bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}
bool SetDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  return RegSetKeyValueW(root, key.c_str(), name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(text);
}
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

class SnapLauncher : public ::testing::Test {
 protected:
  static std::wstring Program() { return TestDir() + L"SnapLauncher64.exe"; }

  void SetUp() override {
    // Nothing is installed unless the case says so.
    for (const auto& [root, key] : keys_) RegDeleteTreeW(root, key.c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override { CoUninitialize(); }

  // The launcher with this text after its name; its exit code.
  std::optional<DWORD> Launch(const std::wstring& tail = L"") {
    ChildProcess launcher;
    if (!launcher.Start(Program(), Quoted(Program()) + tail)) return std::nullopt;
    return launcher.Wait(kLongWaitMs);
  }
  // The launcher ended with 0 and started the marker with this command line.
  void ExpectStarted(MarkerRun& marker, const std::wstring& commandLine, const std::wstring& tail = L"") {
    EXPECT_EQ(Launch(tail), std::optional<DWORD>(0));
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), commandLine);
  }
  bool MarkerRuns() const { return !ProcessesNamed(L"zephmarker.exe").empty(); }

  // Every key a case writes, put back as it was at the end.
  const std::vector<std::pair<HKEY, std::wstring>> keys_ = {
      {HKEY_LOCAL_MACHINE, kSoftware32 + L"Tarvello\\Video"},
      {HKEY_CURRENT_USER, L"Software\\Tarvello\\Camera Software.1"},
      {HKEY_CURRENT_USER, L"Software\\Tarvello\\Video"},
      {HKEY_LOCAL_MACHINE, kAppPaths32 + L"TarvTray.exe"},
      {HKEY_LOCAL_MACHINE, kAppPaths32 + L"picwork.exe"},
      {HKEY_LOCAL_MACHINE, kAppPaths32 + L"Vidrana.exe"},
      {HKEY_LOCAL_MACHINE, kAppPaths32 + L"SnapLauncher.exe"},
      {HKEY_CLASSES_ROOT, L"http"},
      {HKEY_CLASSES_ROOT, L".htm"},
      {HKEY_CLASSES_ROOT, L"zephsnappage"},
  };
  std::vector<std::unique_ptr<RegKeyTreeGuard>> guards_ = [this] {
    std::vector<std::unique_ptr<RegKeyTreeGuard>> out;
    for (const auto& [root, key] : keys_) out.push_back(std::make_unique<RegKeyTreeGuard>(root, key));
    return out;
  }();
  TempDir folder_;
};

// The search's order: the entry point (an empty one does not count), the
// older image program, the older camera program, else the purchase page in
// the browser the shell names. A found command starts shown at (0, 0).
TEST_F(SnapLauncher, TheFirstRegisteredProgramStartsElseThePurchasePage) {
  const std::wstring marker = Quoted(MarkerRun::Program());
  struct Case {
    const wchar_t* name;
    std::optional<std::wstring> entry, picwork, vidrana;
    std::wstring started;
  } cases[] = {
      {L"entry point", marker + L" -ui", marker + L" -pic", marker + L" -vid", marker + L" -ui"},
      {L"empty entry point", L"", marker + L" -pic", marker + L" -vid", marker + L" -pic"},
      {L"camera program", std::nullopt, std::nullopt, marker + L" -vid", marker + L" -vid"},
      {L"nothing", std::nullopt, std::nullopt, std::nullopt, marker + L" \"" + kAddress + L"\""},
  };
  MarkerUrlScheme browser(L"http");
  ASSERT_TRUE(browser.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const std::pair<std::wstring, const wchar_t*> places[] = {{kSoftware32 + L"Tarvello\\Video", L"UIEntryPoint"},
                                                              {kAppPaths32 + L"picwork.exe", nullptr},
                                                              {kAppPaths32 + L"Vidrana.exe", nullptr}};
    const std::optional<std::wstring>* values[] = {&c.entry, &c.picwork, &c.vidrana};
    for (size_t i = 0; i < 3; ++i) {
      if (*values[i]) {
        ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, places[i].first, places[i].second, **values[i]));
      }
    }
    MarkerRun run;
    ExpectStarted(run, c.started);
    if (c.entry || c.picwork || c.vidrana) {
      EXPECT_EQ(run.Get("show"), std::to_string(SW_SHOW));
      EXPECT_EQ(run.Get("position"), "0,0");
    }
    for (const auto& [root, key] : keys_)
      if (root != HKEY_CLASSES_ROOT) RegDeleteTreeW(root, key.c_str());
  }
}

// A command that is one existing file with blanks in its path starts that
// file, not the first part of its path that also exists.
TEST_F(SnapLauncher, AnUnquotedPathWithBlanksStartsTheWholePath) {
  const std::wstring programs = folder_.Path() + L"Program Files\\";
  ASSERT_TRUE(CreateDirectoryW(programs.c_str(), nullptr));
  for (const std::wstring& copy : {programs + L"picwork.exe", folder_.Path() + L"Program.exe"})
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), copy.c_str(), FALSE));
  ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, kAppPaths32 + L"picwork.exe", nullptr, programs + L"picwork.exe"));
  MarkerRun marker;
  ExpectStarted(marker, Quoted(programs + L"picwork.exe"));
}

// The newer software for this user: its launcher when the categories have
// bit 0x100 and the tray program's folder holds it; else its camera object
// is asked to show its window, and no page opens, even when the object
// cannot be made.
TEST_F(SnapLauncher, TheNewerSoftwareStartsItsLauncherOrItsCameraObject) {
  const std::wstring tray = folder_.Path() + L"Tray\\";
  ASSERT_TRUE(CreateDirectoryW(tray.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (tray + L"Launcher.exe").c_str(), FALSE));
  ASSERT_TRUE(SetText(HKEY_CURRENT_USER, L"Software\\Tarvello\\Camera Software.1", nullptr, L""));
  ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, kAppPaths32 + L"TarvTray.exe", L"Path", tray));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, L"Software\\Tarvello\\Video", L"ACCategories", 0x101));
  MarkerUrlScheme browser(L"http");
  ASSERT_TRUE(browser.Ok());
  {
    MarkerRun marker;
    ExpectStarted(marker, Quoted(tray + L"Launcher.exe"));
  }

  FakeServerLog log;
  FakeServerSpec spec;
  spec.classId = GuidText(kCameraObjectClass);
  spec.name = L"camera";
  spec.kind = zephfake::kCameraKind;
  spec.applicationsKey = spec.objectsKey = spec.inCategory = false;
  struct Case {
    const wchar_t* name;
    DWORD categories;
    std::wstring trayPath;
    bool creationFails;
    std::vector<std::string> calls;
  } cases[] = {
      {L"without bit 0x100", 0x0FF, tray, false, {"camera create", "camera show 0 buffer 0", "camera release"}},
      {L"a folder without its backslash", 0x100, tray.substr(0, tray.size() - 1), false,
       {"camera create", "camera show 0 buffer 0", "camera release"}},
      {L"creation fails", 0x000, tray, true, {"camera #0 creation refused 80004005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    spec.createResult = c.creationFails ? std::optional<HRESULT>(E_FAIL) : std::nullopt;
    FakeServer camera(spec, log);
    log.Clear();
    ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, L"Software\\Tarvello\\Video", L"ACCategories", c.categories));
    ASSERT_TRUE(SetText(HKEY_LOCAL_MACHINE, kAppPaths32 + L"TarvTray.exe", L"Path", c.trayPath));
    EXPECT_EQ(Launch(), std::optional<DWORD>(0));
    EXPECT_EQ(log.Lines(), c.calls);
    // A page or the launcher would have been started before the launcher ended.
    EXPECT_FALSE(MarkerRuns());
    EXPECT_TRUE(ProcessesNamed(L"Launcher.exe").empty());
  }
}

// When the shell cannot open the page, the browser command of web pages is
// cut at its placeholder and the address appended after a blank.
TEST_F(SnapLauncher, WithoutTheShellThePageOpensThroughTheBrowserCommand) {
  const std::wstring marker = Quoted(MarkerRun::Program());
  ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, L".htm", nullptr, L"zephsnappage"));
  struct Case {
    std::wstring command, started;
  } cases[] = {
      {marker + L" \"%1\"", marker + L"  " + kAddress},
      {marker + L" %1 -new", marker + L"  " + kAddress},
      {marker + L" -page", marker + L" -page " + kAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.command));
    ASSERT_TRUE(SetText(HKEY_CLASSES_ROOT, L"zephsnappage\\shell\\open\\command", nullptr, c.command));
    MarkerRun run;
    ExpectStarted(run, c.started);
  }
}

// The App Paths entry of its own, written and deleted by the two switches
// in any case; a switch with a further word starts the camera software.
TEST_F(SnapLauncher, TheSwitchesWriteAndDeleteItsAppPathsEntry) {
  const std::wstring entry = kAppPaths32 + L"SnapLauncher.exe";
  EXPECT_EQ(Launch(L" /RegServer"), std::optional<DWORD>(0));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, entry, nullptr), std::optional<std::wstring>(Program()));
  EXPECT_EQ(Launch(L" /unregserver"), std::optional<DWORD>(0));
  EXPECT_FALSE(ReadText(HKEY_LOCAL_MACHINE, entry, nullptr));
  EXPECT_EQ(Launch(L" /regserver"), std::optional<DWORD>(0));
  EXPECT_TRUE(ReadText(HKEY_LOCAL_MACHINE, entry, nullptr));

  MarkerUrlScheme browser(L"http");
  ASSERT_TRUE(browser.Ok());
  for (const wchar_t* tail : {L" /RegServer x", L" /UnRegServer "}) {
    SCOPED_TRACE(Narrow(tail));
    MarkerRun marker;
    ExpectStarted(marker, Quoted(MarkerRun::Program()) + L" \"" + kAddress + L"\"", tail);
  }
  EXPECT_TRUE(ReadText(HKEY_LOCAL_MACHINE, entry, nullptr));
}

// The product's program is a 32-bit Windows program.
TEST(SnapLauncherProgram, IsA32BitProgram) {
  const std::string image = ReadFileBytes(ProductDir() + L"SnapLauncher.exe");
  ASSERT_GT(image.size(), 0x200u);
  ASSERT_EQ(image.substr(0, 2), "MZ");
  const uint32_t header = *reinterpret_cast<const uint32_t*>(image.data() + 0x3C);
  ASSERT_LT(header + 6, image.size());
  EXPECT_EQ(image.substr(header, 4), std::string("PE\0\0", 4));
  EXPECT_EQ(*reinterpret_cast<const uint16_t*>(image.data() + header + 4), IMAGE_FILE_MACHINE_I386);
}

}  // namespace
