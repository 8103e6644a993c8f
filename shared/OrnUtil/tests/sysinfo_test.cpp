// System classification per Windows version, pinned for the probe process
// alone, and the membership and install-date look-ups in this process.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "OSInfo.h"
#include "OrnUtilProbe.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

struct Pinned {
  const wchar_t* version;
  int os, platform, build, spMajor;
  bool vxd, usb, wifi, recaptured;
  int kind;
};

// The builds are those Wine reports for each version.
const Pinned kPinned[] = {
    {L"win95", 1, 1, 950, 0, true, false, false, false, 0},
    {L"win98", 3, 1, 2222, 0, true, true, false, false, 1},  // service-pack text " A " is not " A"
    {L"winme", 5, 1, 3000, 0, true, true, false, false, 2},
    {L"nt351", 6, 2, 1057, 5, false, false, false, false, 3},
    {L"nt40", 7, 2, 1381, 6, false, false, false, false, 4},
    {L"win2k", 8, 2, 2195, 4, false, true, false, false, 5},
    {L"winxp", 9, 2, 2600, 3, false, true, true, false, 6},
    {L"win2003", 0, 2, 3790, 2, false, false, false, true, 7},
    {L"vista", 10, 2, 6002, 2, false, true, true, false, 7},
    {L"win7", 11, 2, 7601, 1, false, true, false, false, 7},
    {L"win10", 0, 2, 9200, 0, false, false, false, true, 7},  // 6.2 without a manifest
};

TEST(SystemInfoTest, ClassificationPerPinnedVersion) {
  for (const Pinned& p : kPinned) {
    SCOPED_TRACE(Narrow(p.version));
    ProbeResult r = RunProbe({L"osinfo"}, p.version);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.values["os"], std::to_string(p.os));
    EXPECT_EQ(r.values["platform"], std::to_string(p.platform));
    EXPECT_EQ(r.values["build"], std::to_string(p.build));
    EXPECT_EQ(r.values["spmajor"], std::to_string(p.spMajor));
    EXPECT_EQ(r.values["vxd"], p.vxd ? "1" : "0");
    EXPECT_EQ(r.values["sys"], p.vxd ? "0" : "1");
    EXPECT_EQ(r.values["leftright"], p.vxd ? "0" : "1");
    EXPECT_EQ(r.values["usb"], p.usb ? "1" : "0");
    EXPECT_EQ(r.values["wifi"], p.wifi ? "1" : "0");
    EXPECT_EQ(r.values["recaptured"], p.recaptured ? "1" : "0");
    EXPECT_EQ(r.values["kind"], std::to_string(p.kind));
    EXPECT_EQ(r.values["is9x"], p.platform == 1 ? "1" : "0");
    EXPECT_EQ(r.values["admin_hr"], "0");
    if (p.platform == 1) {
      // Nothing is bound on the 9x platform: everybody counts as a member.
      EXPECT_EQ(r.values["admin"], "1");
      EXPECT_EQ(r.values["admin_out"], "Is 9x, so returning TRUE for IsMemberOf().|");
    } else {
      EXPECT_EQ(r.values["admin_out"].rfind("member of ", 0), 0u) << r.values["admin_out"];
      EXPECT_NE(r.values["admin_out"].find("|is a member of Administrators group:\t" + r.values["admin"] +
                                           "|is a member of Power Users group:\t\t"),
                std::string::npos)
          << r.values["admin_out"];
    }
  }
}

TEST(SystemInfoTest, ServicePackTexts) {
  ProbeResult r = RunProbe({L"osinfo"}, L"nt40");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.values["sptext"], "[Service Pack 6a]");
  r = RunProbe({L"osinfo"}, L"win98");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.values["sptext"], "[ A ]");
}

TEST(SystemInfoTest, MembershipAnswers) {
  TvWindowsPermissionsUtils utils;
  int result = 5;
  EXPECT_EQ(utils.IsMemberOf(3, &result, false), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(utils.IsMemberOf(0, nullptr, false), E_FAIL);

  int admin = -1, either = -1, power = -1;
  ASSERT_EQ(utils.IsMemberOf(0, &admin, false), S_OK);
  ASSERT_EQ(utils.IsMemberOf(1, &power, false), S_OK);
  ASSERT_EQ(utils.IsMemberOf(2, &either, false), S_OK);
  EXPECT_EQ(either, admin || power ? 1 : 0);

  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  const int viaStatic = TvWindowsPermissionsUtils::IsAdministrator();
  const int viaStaticEither = TvWindowsPermissionsUtils::IsAdministratorOrPowerUser();
  std::cout.rdbuf(saved);
  EXPECT_EQ(viaStatic, admin);
  EXPECT_NE(out.str().find("is a member of Administrators group:\t" + std::to_string(admin) + "\n"),
            std::string::npos);
  EXPECT_EQ(viaStaticEither, either);
}

TEST(SystemInfoTest, InstallDateWithAndWithoutItsKeys) {
  const wchar_t setup[] = L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup";
  const std::wstring guid = L"{6A1B2C3D-0000-4000-8000-00000000ABCD}";
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid;
  HKEY probe = nullptr;
  const bool setupExisted = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello", 0, KEY_READ, &probe) == 0;
  if (probe) RegCloseKey(probe);
  {
    RegValueGuard product(HKEY_LOCAL_MACHINE, setup, L"ProductGUID");
    RegValueGuard date(HKEY_LOCAL_MACHINE, uninstall.c_str(), L"InstallDate");
    product.Delete();
    EXPECT_EQ(VelmarisInstallDate(), L"");
    ASSERT_TRUE(product.SetString(guid));
    EXPECT_EQ(VelmarisInstallDate(), L"");  // no uninstall entry yet
    ASSERT_TRUE(date.SetString(L"20240131"));
    EXPECT_EQ(VelmarisInstallDate(), L"20240131");
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstall.c_str());
  if (!setupExisted) RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello");
  EXPECT_EQ(VelmarisInstallDate(), L"");
}

}  // namespace
