// Installed programs as the registry names them: App Paths entries (also
// in the 32-bit view), the local server of a ProgID's current version, the
// receiver utility's host and the messenger clients, one of them started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstalledApps.h"
#include "Marker.h"
#include "TestKey.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A key that must not be there during a test; put back as it was after it.
class AbsentKey {
 public:
  AbsentKey(HKEY root, const std::wstring& path) : guard_(root, path.c_str(), L"") { guard_.Delete(); }

 private:
  RegValueGuard guard_;
};

TEST(InstalledAppsTest, AppPathsEntries) {
  TestKey entry(HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + L"zephtestapp.exe", L"C:\\Apps\\zeph test\\app.exe");
  TestKey wow(HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + L"zephwowapp.exe", L"C:\\Apps32\\wow.exe",
              KEY_WOW64_32KEY);
  ASSERT_TRUE(entry.ok() && wow.ok());
  Str path(L"stale");
  EXPECT_TRUE(FindApplicationPath(L"zephtestapp", path, L"exe"));
  EXPECT_EQ(path, L"C:\\Apps\\zeph test\\app.exe");
  EXPECT_TRUE(FindApplicationPath(L"zephwowapp", path, L"exe"));
  EXPECT_EQ(path, L"C:\\Apps32\\wow.exe");
  path = L"stale";
  EXPECT_FALSE(FindApplicationPath(L"zephtestapp", path, L"com"));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(FindApplicationPath(L"zephnosuchapp", path, L"exe"));
}

TEST(InstalledAppsTest, LocalServerOfTheCurrentVersion) {
  const std::wstring classId = L"{6B3C09E1-5A1F-4C5D-9E7A-2F4D1A8C0B11}";
  const std::wstring command = L"\"C:\\Apps\\zeph app\\server.exe\" /automation";
  TestKey server(HKEY_CLASSES_ROOT, L"CLSID\\" + classId + L"\\LocalServer32", command);
  TestKey curVer(HKEY_CLASSES_ROOT, L"Zeph.TestServer\\CurVer", L"Zeph.TestServer.3");
  ASSERT_TRUE(server.ok() && curVer.ok());
  Str path(L"stale");
  // The current version has no "CLSID" key yet.
  EXPECT_FALSE(FindMostRecentProgIdPath(L"Zeph.TestServer", path));
  EXPECT_TRUE(path.IsEmpty());
  {
    TestKey versioned(HKEY_CLASSES_ROOT, L"Zeph.TestServer.3\\CLSID", classId);
    ASSERT_TRUE(versioned.ok());
    EXPECT_TRUE(FindMostRecentProgIdPath(L"Zeph.TestServer", path));
    EXPECT_EQ(path, command);
    EXPECT_FALSE(FindMostRecentProgIdPath(L"Zeph.NoSuchServer", path));
    EXPECT_TRUE(path.IsEmpty());
  }
  TestKey otherClass(HKEY_CLASSES_ROOT, L"Zeph.TestServer.3\\CLSID", L"{00000000-0000-0000-0000-00000000ABCD}");
  EXPECT_FALSE(FindMostRecentProgIdPath(L"Zeph.TestServer", path));
}

TEST(InstalledAppsTest, ReceiverUtilityHost) {
  const std::wstring key = std::wstring(kAppPaths) + L"QJCUHost.exe";
  RegValueGuard saved(HKEY_LOCAL_MACHINE, key.c_str(), L"");
  Str path(L"untouched");
  ASSERT_TRUE(saved.Delete());
  EXPECT_EQ(IsQJAppInstalled(path), 0);
  ASSERT_TRUE(saved.SetString(TestDir() + L"no_such_host.exe /s"));
  EXPECT_EQ(IsQJAppInstalled(path), 0);
  EXPECT_EQ(path, L"untouched");
  const std::wstring registered = MarkerRun::Program() + L" /s";
  ASSERT_TRUE(saved.SetString(registered));
  EXPECT_EQ(IsQJAppInstalled(path), 1);
  EXPECT_EQ(std::wstring(path), registered);
}

// The three clients' keys, absent unless a test registers one.
class MessengerTest : public testing::Test {
 protected:
  static std::wstring Yahoo() { return L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command"; }
  static std::wstring Msn() { return std::wstring(kAppPaths) + L"msnmsgr.exe"; }
  static std::wstring Windows() { return std::wstring(kAppPaths) + L"msmsgs.exe"; }

  AbsentKey yahoo_{HKEY_LOCAL_MACHINE, Yahoo()};
  AbsentKey msn_{HKEY_LOCAL_MACHINE, Msn()};
  AbsentKey windows_{HKEY_LOCAL_MACHINE, Windows()};
};

TEST_F(MessengerTest, OnlyInstalledClientsAreListedInTheirOrder) {
  std::vector<Str> list;
  GetAvailableMessengers(list);
  EXPECT_TRUE(list.empty());

  const std::wstring marker = L"\"" + MarkerRun::Program() + L"\" -m";
  {
    TestKey msn(HKEY_LOCAL_MACHINE, Msn(), marker);
    list = {L"Kept"};
    GetAvailableMessengers(list);
    EXPECT_EQ(list, (std::vector<Str>{L"Kept", L"MSN Messenger"}));
  }
  TestKey windows(HKEY_LOCAL_MACHINE, Windows(), marker);
  TestKey msn(HKEY_LOCAL_MACHINE, Msn(), TestDir() + L"no_such_messenger.exe");
  TestKey yahoo(HKEY_LOCAL_MACHINE, Yahoo(), marker + L" \"%1\"");
  list.clear();
  GetAvailableMessengers(list);
  EXPECT_EQ(list, (std::vector<Str>{L"Yahoo! Messenger", L"Windows Messenger"}));
}

TEST_F(MessengerTest, LaunchStartsTheNamedClientsCommand) {
  MarkerRun run;
  EXPECT_EQ(LaunchMessenger(L"MSN Messenger"), 0);  // not installed
  TestKey msn(HKEY_LOCAL_MACHINE, Msn(), L"\"" + MarkerRun::Program() + L"\" -msn");
  TestKey empty(HKEY_LOCAL_MACHINE, Windows(), L"");
  ASSERT_TRUE(msn.ok() && empty.ok());
  EXPECT_EQ(LaunchMessenger(L"ICQ"), 0);
  EXPECT_EQ(LaunchMessenger(L"msn messenger"), 0);  // names are compared exactly
  EXPECT_EQ(LaunchMessenger(L"Windows Messenger"), 0);
  EXPECT_EQ(LaunchMessenger(L"MSN Messenger"), 1);
  ASSERT_TRUE(run.Wait());
  const std::string cmdline = run.Get("cmdline");
  EXPECT_NE(cmdline.find("-msn"), std::string::npos) << cmdline;
  EXPECT_EQ(run.Get("cmdshow"), std::to_string(SW_SHOWNORMAL));
}

}  // namespace
