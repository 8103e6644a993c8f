// "FileLauncher" opening marker copies: working folder, App Paths, variables,
// shortcuts made with the shell's link object, and the foreground kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "Composition.h"
#include "DesktopKit.h"
#include "FileLauncherHandler.h"
#include "KeyHook.h"
#include "Marker.h"
#include "ProcAddress.h"
#include "RegTree.h"
#include "TestSupport.h"

namespace {

using pluggins::CFileLauncherHandler;
using zephtest::MarkerRun;

const wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zephfilelaunch.exe";

int Press(const datalib::StringMap& parameters, int state = 1) {
  CFileLauncherHandler* handler = static_cast<CFileLauncherHandler*>(
      dynamic_cast<velmarisii::IHandler*>(CFileLauncherHandler::Create()));
  velmarisii::ActionContext context;
  context.parameters = parameters;
  context.pressState = state;
  const int answer = handler->Execute(&context);
  EXPECT_EQ(handler->Stop(&context), 1);
  delete static_cast<velmarisii::IInterface*>(static_cast<velmarisii::IHandler*>(handler));
  return answer;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

bool SameFolder(std::wstring a, std::wstring b) {
  while (!a.empty() && a.back() == L'\\') a.pop_back();
  while (!b.empty() && b.back() == L'\\') b.pop_back();
  return Lower(a) == Lower(b);
}

bool MakeShortcut(const std::wstring& link, const std::wstring& target, const wchar_t* arguments) {
  IShellLinkW* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell))))
    return false;
  shell->SetPath(target.c_str());
  shell->SetArguments(arguments);
  IPersistFile* file = nullptr;
  bool saved = SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
               SUCCEEDED(file->Save(link.c_str(), TRUE));
  if (file) file->Release();
  shell->Release();
  return saved;
}

class FileLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    app_ = dir_.Path() + L"app folder\\app.exe";
    CreateDirectoryW((dir_.Path() + L"app folder").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), app_.c_str(), FALSE));
  }
  void TearDown() override { CoUninitialize(); }

  zephtest::TempDir dir_;
  std::wstring app_;
};

TEST_F(FileLauncherTest, OpensWithParametersAndTheFileFolder) {
  MarkerRun marker;
  EXPECT_EQ(Press({{L"FileName", app_}, {L"Params", L"-a \"b c\""}}), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), L"\"" + app_ + L"\" -a \"b c\"");
  EXPECT_TRUE(SameFolder(marker.GetW("cwd"), dir_.Path() + L"app folder")) << marker.Get("cwd");
  EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWNORMAL));
}

TEST_F(FileLauncherTest, AVariableInTheFileNameIsExpanded) {
  SetEnvironmentVariableW(L"ZEPH_FL_DIR", (dir_.Path() + L"app folder").c_str());
  MarkerRun marker;
  EXPECT_EQ(Press({{L"FileName", L"%ZEPH_FL_DIR%\\app.exe"}}), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), L"\"" + app_ + L"\"");
  SetEnvironmentVariableW(L"ZEPH_FL_DIR", nullptr);
}

// A bare name found by the search: no working folder is given, so the
// program starts in the caller's.
TEST_F(FileLauncherTest, LookupWithoutAnEntryOpensTheNameWithNoFolder) {
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  MarkerRun marker;
  EXPECT_EQ(Press({{L"FileName", L"zephmarker.exe"}, {L"LookupPath", L"1"}}), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_TRUE(SameFolder(marker.GetW("cwd"), current)) << marker.Get("cwd");
}

TEST_F(FileLauncherTest, AnAppPathsEntryWins) {
  zephtest::RegKeyTreeGuard guard(HKEY_LOCAL_MACHINE, kAppPathsKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(app_.c_str()),
                 static_cast<DWORD>((app_.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  EXPECT_EQ(CFileLauncherHandler::LookupAppPath(L"zephfilelaunch.exe"), app_);
  EXPECT_EQ(CFileLauncherHandler::LookupAppPath(L"zephnoentry.exe"), L"zephnoentry.exe");
  MarkerRun marker;
  EXPECT_EQ(Press({{L"FileName", L"zephfilelaunch.exe"}, {L"LookupPath", L"1"}, {L"Params", L"-p"}}), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(marker.GetW("cmdline"), L"\"" + app_ + L"\" -p");
}

// Shortcuts in any case of ".LNK", and a program in a folder whose name
// holds it, open without "Params"; one the search cannot find opens nothing.
TEST_F(FileLauncherTest, ShortcutsOpenWithoutParams) {
  const std::wstring links[] = {dir_.Path() + L"one.lnk", dir_.Path() + L"two.LnK"};
  for (const std::wstring& link : links) {
    SCOPED_TRACE(zephtest::Narrow(link));
    ASSERT_TRUE(MakeShortcut(link, app_, L"-fromlink"));
    MarkerRun marker;
    EXPECT_EQ(Press({{L"FileName", link}, {L"Params", L"-dropped"}}), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_NE(marker.Get("cmdline").find("-fromlink"), std::string::npos) << marker.Get("cmdline");
    EXPECT_EQ(marker.Get("cmdline").find("-dropped"), std::string::npos) << marker.Get("cmdline");
  }
  const std::wstring folder = dir_.Path() + L"old.Lnk.d";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring inside = folder + L"\\app.exe";
  ASSERT_TRUE(CopyFileW(app_.c_str(), inside.c_str(), FALSE));
  {
    MarkerRun marker;
    EXPECT_EQ(Press({{L"FileName", inside}, {L"Params", L"-dropped"}}), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline").find(L"-dropped"), std::wstring::npos) << marker.Get("cmdline");
  }
  EXPECT_EQ(Press({{L"FileName", dir_.Path() + L"missing.lnk"}}), 0);
  EXPECT_FALSE(CFileLauncherHandler::FileExistsOnPath(dir_.Path() + L"missing.lnk"));
  EXPECT_TRUE(CFileLauncherHandler::FileExistsOnPath(links[0] + L"\\\\"));
}

TEST_F(FileLauncherTest, NothingToOpenAndNotAPress) {
  EXPECT_EQ(Press({}), 1);
  EXPECT_EQ(Press({{L"FileName", L""}, {L"LookupPath", L"1"}}), 1);
  EXPECT_EQ(Press({{L"FileName", app_}}, 2), 0);
}

// The window in front at the press is in front again when the press
// returns, with "dwmapi.dll" loaded and, through the grabber, without.
TEST_F(FileLauncherTest, TheForegroundWindowComesBack) {
  zephtest::FocusWindow window;
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == window.Handle(); }));
  EXPECT_EQ(Press({{L"FileName", dir_.Path() + L"missing.lnk"}}), 0);
  EXPECT_EQ(GetForegroundWindow(), window.Handle());

  const pluggins::CompositionCalls previous = pluggins::SetCompositionCalls(
      {[]() -> HMODULE { return nullptr; }, [](HMODULE, BOOL*) -> HRESULT { return E_FAIL; }, [](HMODULE) {}});
  EXPECT_EQ(Press({{L"FileName", dir_.Path() + L"missing.lnk"}}), 0);
  pluggins::SetCompositionCalls(previous);
  EXPECT_EQ(GetForegroundWindow(), window.Handle());
  zephtest::ExpectNoModifierDown();
}

// Both libraries as the event manager meets them: loaded by name, one
// handler class each, kept in its cache (capability 1).
TEST(LaunchLibrariesTest, LoadByNameAndServeTheirClass) {
  for (auto [library, name] : {std::pair{L"OpenFileAction.dll", L"FileLauncher"},
                               std::pair{L"PageFlipAction.dll", L"DocumentFlip"}}) {
    SCOPED_TRACE(zephtest::Narrow(library));
    HMODULE module = LoadLibraryW((zephtest::ProductDir() + L"Pluggins\\" + library).c_str());
    ASSERT_TRUE(module);
    auto supported = BindExport<velmarisii::PluginIsMacroSupported>(module, "IsMacroSupported");
    auto capability = BindExport<velmarisii::PluginGetCapability>(module, "GetCapability");
    auto create = BindExport<velmarisii::PluginCreateMacro>(module, "CreateMacro");
    ASSERT_TRUE(supported && capability && create && BindExport<velmarisii::PluginInitialize>(module, "Initialize"));
    EXPECT_TRUE(supported(name));
    EXPECT_FALSE(supported(L"AutoScroll"));
    EXPECT_EQ(capability(name), 1);
    velmarisii::IMacro* macro = create(name);
    ASSERT_TRUE(macro);
    auto* handler = dynamic_cast<velmarisii::IHandler*>(macro);
    ASSERT_TRUE(handler);
    velmarisii::ActionContext release;
    release.pressState = 2;
    EXPECT_EQ(handler->Stop(&release), 1);
    delete macro;
    FreeLibrary(module);
  }
}

}  // namespace
