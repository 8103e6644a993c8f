// A process where the player is found in version 8, where no caller named
// the active application, and whose Media Center command has no quotes:
// what the server keeps for the process is first set here.
#include <windows.h>

#include "Marker.h"
#include "ServerFixture.h"

using namespace wmp9test;

namespace {

class Version8Test : public ServerFixture {
 protected:
  Version8Test() : ServerFixture(L"zephmarker_v8.exe") {}
};

TEST_F(Version8Test, NeverNamedIsThePlayer) {
  auto app = Create<IVelmarisApp>(nullptr);
  CComBSTR name, active(L"x");
  active.Empty();
  ASSERT_EQ(S_OK, app->get_ActiveApp(&active));
  EXPECT_EQ(nullptr, active.m_str);
  ASSERT_EQ(S_OK, app->get_FriendlyName(&name));
  EXPECT_EQ(L"Windows Media Player", Text(name));
  zephtest::MarkerRun marker;
  ASSERT_EQ(S_OK, app->Launch());
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(std::wstring::npos, marker.GetW("cmdline").find(L"zephmarker_v8.exe"));
}

TEST_F(Version8Test, APlayerBeforeVersion9IsNoPlayer) {
  auto app = Create<IVelmarisApp>();
  CComBSTR path;
  EXPECT_EQ(E_FAIL, app->get_AppPath(&path));
  CComPtr<IVelmarisMediaMode> mode;
  ASSERT_EQ(S_OK, app.QueryInterface(&mode));
  LONG value = 1;
  EXPECT_EQ(E_FAIL, mode->get_PlayerMode(&value));
  EXPECT_EQ(0, value);
  CComPtr<IVelmarisMediaLibrary> library;
  ASSERT_EQ(S_OK, app.QueryInterface(&library));
  EXPECT_EQ(E_FAIL, library->put_Database(1));
  CComPtr<IVelmarisMediaInfo> info;
  ASSERT_EQ(S_OK, app.QueryInterface(&info));
  EXPECT_EQ(E_FAIL, info->put_MediaInfoConnected(1));
  CHAR connected = 1;
  ASSERT_EQ(S_OK, info->get_MediaInfoConnected(&connected));
  EXPECT_EQ(0, connected);
  CComPtr<IVelmarisMediaPresets> presets;
  ASSERT_EQ(S_OK, app.QueryInterface(&presets));
  CComBSTR a(L""), b(L"C:\\p");
  EXPECT_EQ(E_FAIL, presets->GetPlaylist(&a, &b));
  EXPECT_EQ(E_FAIL, presets->SetPlaylist(a, b));
  EXPECT_TRUE(fakeplayer::Calls().empty()) << "no control is made";
}

// A command without quotes: the folder keeps its first character.
TEST_F(Version8Test, TheMediaCenterFolderOfACommandWithoutQuotes) {
  zephtest::TempDir dir;
  std::wstring folder = dir.Path() + L"mc";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (folder + L"\\ehshell.exe").c_str(), FALSE));
  SetText(HKEY_LOCAL_MACHINE, kMediaCenterCommand, nullptr, folder + L"\\ehshell.exe /nostartupanimation");
  auto app = Create<IVelmarisApp>(L"ehshell.exe");
  zephtest::MarkerRun marker;
  ASSERT_EQ(S_OK, app->Launch());
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(0, _wcsicmp(folder.c_str(), marker.GetW("cwd").c_str())) << marker.Get("cwd");
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, marker.Pid());
  zephtest::KillProcessById(marker.Pid());
  if (process) {
    WaitForSingleObject(process, zephtest::kLongWaitMs);
    CloseHandle(process);
  }
}

}  // namespace
