// Setup-API walks and the device tree over a fake device port, the wait for
// pending installations over a fake configuration-manager entry, and the
// folder-path helper. Warnings are checked in the log file that the trace
// output writes, which this program points at a file of its own.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DbgTrace.h"
#include "DevMgrApi.h"
#include "DevPort.h"
#include "TestSupport.h"
#include "TraceLog.h"
#include "WndEnum.h"
#include "WndPaths.h"

using zephtest::LogWatch;
using zephtest::ReadFileBytes;
using zephtest::RegValueGuard;

namespace {


::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("WNDENUMT"));

constexpr GUID kClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
const HDEVINFO kFakeSet = reinterpret_cast<HDEVINFO>(0x5E7);

// ---------------------------------------------------------------------------
// A fake setup interface: a list of interfaces (or devices), some of whose
// details cannot be fetched.

struct FakeSetup {
  int count = 0;                  // interfaces or devices in the set
  std::vector<int> noDetail;      // interface indexes whose detail fetch fails
  std::vector<int> noDetailSize;  // interface indexes whose size query reports nothing
  bool invalidSet = false;

  GUID classAsked = {};
  DWORD flagsAsked = 0;
  int getClassDevsCalls = 0;
  std::vector<DWORD> enumerated;  // member indexes asked for
  std::vector<HDEVINFO> destroyed;
  bool sizesRight = true;         // every record arrived with the expected size field
};
FakeSetup g_setup;

bool Contains(const std::vector<int>& v, int x) {
  for (int i : v)
    if (i == x) return true;
  return false;
}

std::string PathOf(int index) { return "\\\\?\\hid#vid_1234&pid_" + std::to_string(1000 + index) + "#{path}"; }

HDEVINFO WINAPI FakeGetClassDevs(const GUID* pClass, PCSTR, HWND, DWORD dwFlags) {
  ++g_setup.getClassDevsCalls;
  g_setup.classAsked = *pClass;
  g_setup.flagsAsked = dwFlags;
  return g_setup.invalidSet ? INVALID_HANDLE_VALUE : kFakeSet;
}

BOOL WINAPI FakeEnumInterfaces(HDEVINFO hSet, PSP_DEVINFO_DATA, const GUID* pClass, DWORD dwIndex,
                               PSP_DEVICE_INTERFACE_DATA pData) {
  g_setup.enumerated.push_back(dwIndex);
  if (hSet != kFakeSet || pClass == nullptr || memcmp(pClass, &kClass, sizeof(GUID)) != 0) return FALSE;
  if (pData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) g_setup.sizesRight = false;
  if (static_cast<int>(dwIndex) >= g_setup.count) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  pData->Reserved = dwIndex;  // lets the detail call know which interface it is
  return TRUE;
}

BOOL WINAPI FakeGetDetail(HDEVINFO hSet, PSP_DEVICE_INTERFACE_DATA pData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                          DWORD dwSize, PDWORD pRequired, PSP_DEVINFO_DATA pDevInfo) {
  const int index = static_cast<int>(pData->Reserved);
  const std::string path = PathOf(index);
  const DWORD required = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1;
  if (pDetail == nullptr) {
    if (pRequired && !Contains(g_setup.noDetailSize, index)) *pRequired = required;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (pDetail->cbSize != 8 || pDevInfo == nullptr || pDevInfo->cbSize != 32 || dwSize < required)
    g_setup.sizesRight = false;
  if (Contains(g_setup.noDetail, index)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  memcpy(pDetail->DevicePath, path.c_str(), path.size() + 1);
  pDevInfo->DevInst = 0x100 + index;
  return TRUE;
}

BOOL WINAPI FakeEnumDeviceInfo(HDEVINFO hSet, DWORD dwIndex, PSP_DEVINFO_DATA pDevInfo) {
  g_setup.enumerated.push_back(dwIndex);
  // Each index gets a cleared, sized record.
  if (pDevInfo->cbSize != 32 || pDevInfo->DevInst != 0) g_setup.sizesRight = false;
  if (hSet != kFakeSet || static_cast<int>(dwIndex) >= g_setup.count) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  pDevInfo->DevInst = 0x200 + dwIndex;
  return TRUE;
}

BOOL WINAPI FakeDestroy(HDEVINFO hSet) {
  g_setup.destroyed.push_back(hSet);
  return TRUE;
}

// What the callbacks saw.
struct Visit {
  DEVINST devInst;
  std::string path;
};
struct CallbackLog {
  std::vector<Visit> visits;
  int stopAfter = -1;  // the callback returns 0 on this call (1-based); -1 never
  bool argsRight = true;
};

BOOL InterfaceCallback(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                       PVOID pContext) {
  auto* log = static_cast<CallbackLog*>(pContext);
  if (hSet != kFakeSet || pDevInfo == nullptr || pDetail == nullptr) log->argsRight = false;
  log->visits.push_back({pDevInfo->DevInst, pDetail->DevicePath});
  return static_cast<int>(log->visits.size()) != log->stopAfter;
}

BOOL DeviceCallback(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, ULONG_PTR ulValue) {
  auto* log = reinterpret_cast<CallbackLog*>(ulValue);
  if (hSet != kFakeSet || pDevInfo == nullptr) log->argsRight = false;
  log->visits.push_back({pDevInfo->DevInst, {}});
  return static_cast<int>(log->visits.size()) != log->stopAfter;
}

class FakeSetupApi : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setup = FakeSetup{};
    port_ = *DevPortSystem();
    port_.pSetupDiGetClassDevsA = FakeGetClassDevs;
    port_.pSetupDiEnumDeviceInterfaces = FakeEnumInterfaces;
    port_.pSetupDiGetDeviceInterfaceDetailA = FakeGetDetail;
    port_.pSetupDiEnumDeviceInfo = FakeEnumDeviceInfo;
    port_.pSetupDiDestroyDeviceInfoList = FakeDestroy;
    DevPortBind(&port_);
  }
  void TearDown() override { DevPortBind(nullptr); }
  tDevPort port_;
};

TEST_F(FakeSetupApi, InterfaceWalkHandsEachPresentInterfaceToTheCallback) {
  g_setup.count = 2;
  CallbackLog log;
  LogWatch trace;
  WndEnumerateInterfaces(kClass, InterfaceCallback, &log);

  EXPECT_TRUE(trace.Has("WndEnumerateInterfaces - 0x00000101 '" + PathOf(1) + "'.")) << trace.Tail();
  EXPECT_TRUE(trace.Has("WndEnumerateInterfaces - End of List.")) << trace.Tail();
  EXPECT_EQ(memcmp(&g_setup.classAsked, &kClass, sizeof(GUID)), 0);
  EXPECT_EQ(g_setup.flagsAsked, static_cast<DWORD>(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  ASSERT_EQ(log.visits.size(), 2u);
  EXPECT_EQ(log.visits[0].devInst, 0x100u);
  EXPECT_EQ(log.visits[0].path, PathOf(0));
  EXPECT_EQ(log.visits[1].devInst, 0x101u);
  EXPECT_EQ(log.visits[1].path, PathOf(1));
  EXPECT_TRUE(log.argsRight);
  EXPECT_TRUE(g_setup.sizesRight);
  EXPECT_EQ(g_setup.destroyed, std::vector<HDEVINFO>{kFakeSet});
}

struct InterfaceWalkCase {
  const char* name;
  int count;
  std::vector<int> noDetail;
  std::vector<int> noDetailSize;
  int stopAfter;
  std::vector<DEVINST> visited;     // device nodes the callback saw
  std::vector<DWORD> enumerated;    // member indexes asked for
};

class InterfaceWalk : public FakeSetupApi, public ::testing::WithParamInterface<InterfaceWalkCase> {};

TEST_P(InterfaceWalk, VisitsAndStopsAsExpected) {
  const InterfaceWalkCase& c = GetParam();
  g_setup.count = c.count;
  g_setup.noDetail = c.noDetail;
  g_setup.noDetailSize = c.noDetailSize;
  CallbackLog log;
  log.stopAfter = c.stopAfter;

  WndEnumerateInterfaces(kClass, InterfaceCallback, &log);

  std::vector<DEVINST> visited;
  for (const Visit& v : log.visits) visited.push_back(v.devInst);
  EXPECT_EQ(visited, c.visited);
  EXPECT_EQ(g_setup.enumerated, c.enumerated);
  EXPECT_EQ(g_setup.destroyed, std::vector<HDEVINFO>{kFakeSet});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceWalk,
    ::testing::Values(
        InterfaceWalkCase{"Empty", 0, {}, {}, -1, {}, {0}},
        InterfaceWalkCase{"DetailFailsOnTheSecond", 3, {1}, {}, -1, {0x100, 0x102}, {0, 1, 2, 3}},
        InterfaceWalkCase{"NoDetailSizeForTheFirst", 2, {}, {0}, -1, {0x101}, {0, 1, 2}},
        InterfaceWalkCase{"CallbackStopsOnTheSecond", 4, {}, {}, 2, {0x100, 0x101}, {0, 1}},
        InterfaceWalkCase{"CallbackStopsOnTheFirst", 4, {}, {}, 1, {0x100}, {0}}),
    [](const ::testing::TestParamInfo<InterfaceWalkCase>& info) { return std::string(info.param.name); });

TEST_F(FakeSetupApi, InterfaceWalkWithoutASetEndsBeforeEnumerating) {
  g_setup.invalidSet = true;
  g_setup.count = 2;
  CallbackLog log;
  WndEnumerateInterfaces(kClass, InterfaceCallback, &log);
  EXPECT_EQ(g_setup.getClassDevsCalls, 1);
  EXPECT_TRUE(g_setup.enumerated.empty());
  EXPECT_TRUE(log.visits.empty());
  EXPECT_TRUE(g_setup.destroyed.empty());
}

TEST_F(FakeSetupApi, WalksWithoutACallbackDoNothing) {
  g_setup.count = 2;
  WndEnumerateInterfaces(kClass, nullptr, nullptr);
  WndEnumerateDevices(kClass, nullptr, 0);
  EXPECT_EQ(g_setup.getClassDevsCalls, 0);
}

TEST_F(FakeSetupApi, DeviceWalkVisitsPresentDevicesUntilTheCallbackStops) {
  g_setup.count = 3;
  CallbackLog all;
  WndEnumerateDevices(kClass, DeviceCallback, reinterpret_cast<ULONG_PTR>(&all));
  EXPECT_EQ(g_setup.flagsAsked, static_cast<DWORD>(DIGCF_PRESENT));
  ASSERT_EQ(all.visits.size(), 3u);
  EXPECT_EQ(all.visits[2].devInst, 0x202u);
  EXPECT_EQ(g_setup.enumerated, (std::vector<DWORD>{0, 1, 2, 3}));
  EXPECT_TRUE(all.argsRight);
  EXPECT_TRUE(g_setup.sizesRight);
  EXPECT_EQ(g_setup.destroyed, std::vector<HDEVINFO>{kFakeSet});

  g_setup = FakeSetup{};
  g_setup.count = 3;
  CallbackLog stopped;
  stopped.stopAfter = 2;
  WndEnumerateDevices(kClass, DeviceCallback, reinterpret_cast<ULONG_PTR>(&stopped));
  EXPECT_EQ(stopped.visits.size(), 2u);
  EXPECT_EQ(g_setup.enumerated, (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(g_setup.destroyed, std::vector<HDEVINFO>{kFakeSet});
}

// ---------------------------------------------------------------------------
// The device tree over a fake CM_Get_Parent.

std::map<DEVINST, DEVINST> g_parents;
std::vector<DEVINST> g_parentAsked;
bool g_parentFlagsZero = true;

CONFIGRET WINAPI FakeGetParent(PDEVINST pParent, DEVINST dnChild, ULONG ulFlags) {
  g_parentAsked.push_back(dnChild);
  if (ulFlags != 0) g_parentFlagsZero = false;
  auto it = g_parents.find(dnChild);
  if (it == g_parents.end()) return CR_NO_SUCH_DEVNODE;
  *pParent = it->second;
  return CR_SUCCESS;
}
CONFIGRET WINAPI FakeGetDepth(PULONG pDepth, DEVINST, ULONG) {
  *pDepth = 0;
  return CR_SUCCESS;
}
CONFIGRET WINAPI FakeGetDeviceId(DEVINST, PSTR, ULONG, ULONG) { return CR_FAILURE; }

DevMgrApi BoundApi() {
  DevMgrApi api = {};
  api.pCM_Get_Parent = FakeGetParent;
  api.pCM_Get_Depth = FakeGetDepth;
  api.pCM_Get_Device_ID = FakeGetDeviceId;
  return api;
}

struct TreeCase {
  const char* name;
  std::map<DEVINST, DEVINST> parents;
  ULONG treeSize;
  std::vector<DEVINST> tree;  // the filled entries; the count is its size
};

class DeviceTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DeviceTree, FillsTheAncestorsUpToTheTreeSize) {
  const TreeCase& c = GetParam();
  g_parents = c.parents;
  g_parentAsked.clear();
  g_parentFlagsZero = true;

  // One guard entry behind the caller's array.
  std::vector<DEVINST> tree(c.treeSize + 1, 0xDEADBEEF);
  const DevMgrApi api = BoundApi();
  const ULONG count = WndBuildDeviceTree(&api, 0x10, tree.data(), c.treeSize);

  EXPECT_EQ(count, c.tree.size());
  EXPECT_EQ(std::vector<DEVINST>(tree.begin(), tree.begin() + count), c.tree);
  EXPECT_EQ(tree[c.treeSize], 0xDEADBEEFu);
  EXPECT_LE(g_parentAsked.size(), c.treeSize - 1);
  EXPECT_TRUE(g_parentFlagsZero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTree,
    ::testing::Values(TreeCase{"NoParent", {}, 4, {0x10}},
                      TreeCase{"TwoAncestors", {{0x10, 0x20}, {0x20, 0x30}}, 4, {0x10, 0x20, 0x30}},
                      TreeCase{"DeeperThanTheTree",
                               {{0x10, 0x20}, {0x20, 0x30}, {0x30, 0x40}, {0x40, 0x50}, {0x50, 0x60}},
                               4,
                               {0x10, 0x20, 0x30, 0x40}},
                      TreeCase{"TreeOfTwo", {{0x10, 0x20}, {0x20, 0x30}}, 2, {0x10, 0x20}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(DeviceTreeBinding, AMissingEntryGivesNoTree) {
  g_parents = {{0x10, 0x20}};
  struct Missing {
    const char* entry;
    void (*clear)(DevMgrApi&);
  } cases[] = {
      {"CM_Get_Parent", [](DevMgrApi& a) { a.pCM_Get_Parent = nullptr; }},
      {"CM_Get_Depth", [](DevMgrApi& a) { a.pCM_Get_Depth = nullptr; }},
      {"CM_Get_Device_ID", [](DevMgrApi& a) { a.pCM_Get_Device_ID = nullptr; }},
  };
  for (const Missing& m : cases) {
    DevMgrApi api = BoundApi();
    m.clear(api);
    g_parentAsked.clear();
    DEVINST tree[4] = {};
    EXPECT_EQ(WndBuildDeviceTree(&api, 0x10, tree, 4), 0u) << m.entry;
    EXPECT_TRUE(g_parentAsked.empty()) << m.entry;
  }
  DEVINST tree[4] = {};
  EXPECT_EQ(WndBuildDeviceTree(nullptr, 0x10, tree, 4), 0u);
}

// ---------------------------------------------------------------------------
// The pending-install wait over a fake CMP_WaitNoPendingInstallEvents that
// answers at once.

constexpr char kTimeoutWarning[] = "Timeout while waiting for pending install.";
constexpr char kUnboundWarning[] =
    "CMP_WaitNoPendingInstallEvents is not available. You should only see this on XP Gold or below.";

struct PendingFake {
  int calls = 0;
  int pendingCalls = 0;      // calls that answer 258 before the answer 0
  int cancelOnCall = 0;      // sets hCancel during this call (1-based); 0 never
  DWORD failWith = 0;        // a result other than 0 and 258 on the first call
  DWORD lastTimeout = 0;
  HANDLE hCancel = nullptr;
};
PendingFake g_pending;

DWORD WINAPI FakeWaitNoPending(DWORD dwTimeout) {
  ++g_pending.calls;
  g_pending.lastTimeout = dwTimeout;
  if (g_pending.failWith != 0) return g_pending.failWith;
  if (g_pending.calls == g_pending.cancelOnCall) SetEvent(g_pending.hCancel);
  return g_pending.calls <= g_pending.pendingCalls ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}

class PendingInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pending = PendingFake{};
    g_pending.hCancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    api_.pCMP_WaitNoPendingInstallEvents = FakeWaitNoPending;
  }
  void TearDown() override { CloseHandle(g_pending.hCancel); }
  DevMgrApi api_ = {};
};

TEST_F(PendingInstall, NothingPendingIsTrueAfterOneCall) {
  LogWatch log;
  EXPECT_TRUE(WndWaitForPendingInstall(&api_, g_pending.hCancel, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 1);
  EXPECT_EQ(g_pending.lastTimeout, 5000u);
  EXPECT_FALSE(log.Has(kTimeoutWarning));
}

TEST_F(PendingInstall, PendingUntilTheEndIsFalseAfterTimeoutOverPollCalls) {
  g_pending.pendingCalls = 1000;
  LogWatch log;
  EXPECT_FALSE(WndWaitForPendingInstall(&api_, g_pending.hCancel, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 60);
  EXPECT_TRUE(log.Has(kTimeoutWarning)) << log.Tail();
}

TEST_F(PendingInstall, InstallsFinishingBeforeTheTimeoutGiveTrue) {
  g_pending.pendingCalls = 59;
  EXPECT_TRUE(WndWaitForPendingInstall(&api_, nullptr, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 60);
}

TEST_F(PendingInstall, TheCancelEventEndsTheWaitAfterTheCurrentPoll) {
  g_pending.pendingCalls = 1000;
  g_pending.cancelOnCall = 3;
  LogWatch log;
  EXPECT_FALSE(WndWaitForPendingInstall(&api_, g_pending.hCancel, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 3);
  EXPECT_FALSE(log.Has(kTimeoutWarning)) << log.Tail();
}

TEST_F(PendingInstall, AFailingCallEndsTheWaitWithFalse) {
  g_pending.failWith = ERROR_INVALID_PARAMETER;
  LogWatch log;
  EXPECT_FALSE(WndWaitForPendingInstall(&api_, nullptr, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 1);
  EXPECT_TRUE(log.Has("CMP_WaitNoPendingInstallEvents( ) Failed. Returned:87")) << log.Tail();
  EXPECT_FALSE(log.Has(kTimeoutWarning));
}

TEST_F(PendingInstall, AnUnboundEntryIsFalseWithAWarning) {
  api_.pCMP_WaitNoPendingInstallEvents = nullptr;
  LogWatch log;
  EXPECT_FALSE(WndWaitForPendingInstall(&api_, nullptr, 300000, 5000));
  EXPECT_EQ(g_pending.calls, 0);
  EXPECT_TRUE(log.Has(kUnboundWarning)) << log.Tail();
}

// ---------------------------------------------------------------------------
// Folder paths.

TEST(NormalizePath, AppendsABackslashOnlyWhereMissing) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\Program Files\\X", "C:\\Program Files\\X\\"},
      {"C:\\Program Files\\X\\", "C:\\Program Files\\X\\"},
      {"X", "X\\"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char path[MAX_PATH] = {};
    strcpy(path, c.in);
    WndNormalizePathString(path, sizeof(path));
    EXPECT_STREQ(path, c.out) << "input '" << c.in << "'";
  }
  WndNormalizePathString(nullptr, MAX_PATH);  // a soft assertion only
}

TEST(NormalizePath, APathWithoutRoomForTheBackslashIsLeftAlone) {
  char exact[4] = {'A', 'B', 'C', '\0'};
  WndNormalizePathString(exact, sizeof(exact));
  EXPECT_STREQ(exact, "ABC");

  char room[5] = {'A', 'B', 'C', '\0', 'Z'};
  WndNormalizePathString(room, sizeof(room));
  EXPECT_EQ(std::string(room, 5), std::string("ABC\\\0", 5));
}

}  // namespace
