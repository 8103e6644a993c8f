// GearProbe's Windows checks over a device port that lacks entries (the
// system lacks a library or an entry point): each pass writes the message
// of what is missing and stops, and the pending-installation answers are
// named. The checks write into a report of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "DevPort.h"
#include "GearProbe.h"

namespace {

DWORD g_waitAnswer = WAIT_OBJECT_0;
DWORD WINAPI WaitInstall(DWORD) { return g_waitAnswer; }
CONFIGRET WINAPI NoParent(PDEVINST, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }

// What the checks wrote while `run` ran over `port`.
template <typename F>
std::string Written(const tDevPort& port, F run) {
  g_pReport = tmpfile();
  DevPortBind(&port);
  run();
  DevPortBind(nullptr);
  std::string text;
  rewind(g_pReport);
  for (int c; (c = fgetc(g_pReport)) != EOF;) text += static_cast<char>(c);
  fclose(g_pReport);
  g_pReport = nullptr;
  return text;
}

// The port of a system with the configuration manager's whole list.
tDevPort WithConfigManager() {
  tDevPort port = *DevPortNone();
#define GP_SET(library, name, slot) port.p##name = DevPortNone()->p##name;
  DEVPORT_CM_TREE_ENTRIES(GP_SET)
#undef GP_SET
  port.pCM_Get_Parent = NoParent;
  port.pCMP_WaitNoPendingInstallEvents = WaitInstall;
  return port;
}

TEST(ProbePort, AMissingConfigurationManagerEntryEndsThePassWithItsName) {
  const struct {
    void (*clear)(tDevPort&);
    const char* text;
  } cases[] = {
      {[](tDevPort& p) { p.pCM_Get_Parent = nullptr; }, "Could not find CM_Get_Parent entry point to cfgmgr32.dll, err=0x0000007f\n"},
      {[](tDevPort& p) { p.pCM_Get_Child = nullptr; }, "Could not find CM_Get_Child entry point to cfgmgr32.dll, err=0x0000007f\n"},
      {[](tDevPort& p) { p.pCM_Get_Sibling = nullptr; }, "Could not find CM_Get_Sibling entry point to cfgmgr32.dll, err=0x0000007f\n"},
      {[](tDevPort& p) { p.pCM_Get_DevNode_Status = nullptr; },
       "Could not find CM_Get_DevNode_Status entry point to cfgmgr32.dll, err=0x0000007f\n"},
      {[](tDevPort& p) { p.pCM_Get_Device_IDA = nullptr; },
       "Could not find CM_Get_Device_IDA entry point to cfgmgr32.dll, err=0x0000007f\n"},
      // The first missing one is named; the pending-install question is
      // asked only of a complete list.
      {[](tDevPort& p) { p.pCM_Get_Child = p.pCM_Get_Sibling = nullptr; },
       "Could not find CM_Get_Child entry point to cfgmgr32.dll, err=0x0000007f\n"},
      {[](tDevPort& p) {
#define GP_CLEAR(library, name, slot) p.p##name = nullptr;
         DEVPORT_CM_ENTRIES(GP_CLEAR) DEVPORT_CM_TREE_ENTRIES(GP_CLEAR)
#undef GP_CLEAR
       },
       "Could not load library cfgmgr32.dll, err=0x0000007e\n"},
      {[](tDevPort& p) { p.pCMP_WaitNoPendingInstallEvents = nullptr; },
       "CMP_WaitNoPendingInstallEvents not available in cfgmgr32.dll\n\n"},
  };
  for (const auto& c : cases) {
    tDevPort port = WithConfigManager();
    c.clear(port);
    EXPECT_EQ(Written(port, [] { ConfigManagerPass(); }), c.text);
  }
}

TEST(ProbePort, ThePendingInstallationAnswersAreNamed) {
  const struct {
    DWORD answer;
    const char* text;
  } cases[] = {
      {WAIT_OBJECT_0, ""},
      {WAIT_TIMEOUT, "CMP_WaitNoPendingInstallEvents says installation activities are pending (WAIT_TIMEOUT)\n\n"},
      {WAIT_FAILED, "CMP_WaitNoPendingInstallEvents failed (WAIT_FAILED)\n\n"},
      {0x80, "CMP_WaitNoPendingInstallEvents returned unexpected value 0x00000080\n\n"},
  };
  for (const auto& c : cases) {
    g_waitAnswer = c.answer;
    EXPECT_EQ(Written(WithConfigManager(), [] { ConfigManagerPass(); }), c.text) << c.answer;
  }
}

TEST(ProbePort, AMissingHidLibraryOrEntryLeavesTheHidClassUnknown) {
  tDevPort port = *DevPortNone();
  GUID guid = {};
  bool known = true;
  EXPECT_EQ(Written(port, [&] { known = ReadHidClassGuid(&guid); }), "Could not load library hid.dll, err=0x0000007e\n");
  EXPECT_FALSE(known);
  port.pHidD_GetAttributes = DevPortSystem()->pHidD_GetAttributes;
  EXPECT_EQ(Written(port, [&] { known = ReadHidClassGuid(&guid); }),
            "Could not find HidD_GetHidGuid entry point to hid.dll, err=0x0000007f\n");
  EXPECT_FALSE(known);
  port.pHidD_GetHidGuid = DevPortSystem()->pHidD_GetHidGuid;
  EXPECT_EQ(Written(port, [&] { known = ReadHidClassGuid(&guid); }), "");
  EXPECT_TRUE(known);
  EXPECT_EQ(GuidText(&guid), "{4D1E55B2-F16F-11CF-88CB-001111000030}");
  EXPECT_EQ(GuidText(nullptr), "{NULL GUID}");
}

}  // namespace
