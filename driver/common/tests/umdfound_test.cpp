// A found interface taken up by the filter-module manager over a fake device
// port and a fake main process: the opened handle and its change
// notification go into the kind's information block, and when the kind has
// no block for the device they are closed at once instead of kept nowhere.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DevMgrApi.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "IniDb.h"
#include "QdDevice.h"
#include "UmdMgr.h"

namespace {

constexpr ULONG kKind = 9;
const HDEVNOTIFY kNotification = reinterpret_cast<HDEVNOTIFY>(0x4E07);

struct World {
  HANDLE opened = nullptr;  // what the port's open gave, a real handle
  std::vector<HDEVNOTIFY> unregistered;
  tDevice device = {};
  tModelInfo model = {};
  bool hasBlock = false;
  UmdDevInfo block = {};
  int created = 0, initialised = 0;
};
World* g_world = nullptr;

HANDLE WINAPI FakeOpen(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return g_world->opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}
HDEVNOTIFY WINAPI FakeRegister(HANDLE, LPVOID, DWORD) { return kNotification; }
BOOL WINAPI FakeUnregister(HDEVNOTIFY notification) {
  g_world->unregistered.push_back(notification);
  return TRUE;
}
BOOL WINAPI FakeInstanceId(HDEVINFO, PSP_DEVINFO_DATA, PSTR text, DWORD size, PDWORD needed) {
  static const char kId[] = "HID\\VID_1234&PID_5678&REV_0100\\7&1&0&0000";
  if (needed) *needed = sizeof kId;
  if (text == nullptr || size < sizeof kId) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(text, kId, sizeof kId);
  return TRUE;
}

tDevice* NoDevices(PFN_DEVICE_LIST_CALLBACK, ULONG_PTR, void*, ULONG) { return nullptr; }
tModelInfo* TheModel(tDevice*, PFN_MODEL_COMPARE, ULONG_PTR, void*) { return &g_world->model; }
BOOL ReportNothing(ULONG, ULONG_PTR, void*) { return TRUE; }
tDevice* CreateTheDevice(ULONG, ULONG, ULONG umd, DEVINST, ULONG, ULONG, ULONG) {
  ++g_world->created;
  ++g_world->device.RemoveLock[umd].lLock;  // handed over locked, as the main process does
  return &g_world->device;
}
CONFIGRET NoParent(PDEVINST, DEVINST, ULONG) { return CR_NO_SUCH_DEVNODE; }
CONFIGRET DepthZero(PULONG depth, DEVINST, ULONG) {
  *depth = 0;
  return CR_SUCCESS;
}
CONFIGRET NoId(DEVINST, PSTR, ULONG, ULONG) { return CR_NO_SUCH_DEVNODE; }

UmdDevInfo* BlockOf(tDevice*) { return g_world->hasBlock ? &g_world->block : nullptr; }
// The kind's set-up declines, so that no reader thread starts on the fake handle.
BOOL DeclineInit(tDevice*, void*, tModelInfo*) {
  ++g_world->initialised;
  return FALSE;
}
BOOL StartNothing(tDevice*) { return TRUE; }

class FoundInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &world_;
    port_ = *DevPortSystem();
    port_.pCreateFileA = FakeOpen;
    port_.pRegisterDeviceNotificationA = FakeRegister;
    port_.pUnregisterDeviceNotification = FakeUnregister;
    port_.pSetupDiGetDeviceInstanceIdA = FakeInstanceId;
    DevPortBind(&port_);
    api_.pMain = &main_;
    api_.DeviceParseList = NoDevices;
    api_.DeviceFindModelInfo = TheModel;
    api_.DeviceReportUnknown = ReportNothing;
    api_.DeviceCreate = CreateTheDevice;
    api_.pCM_Get_Parent = NoParent;
    api_.pCM_Get_Depth = DepthZero;
    api_.pCM_Get_Device_ID = NoId;
    world_.model.Model = 0x01000001;
    global_.pDevMgrApi = &api_;
    global_.hWnd = reinterpret_cast<HWND>(0x1);
    global_.DeviceUMD = kKind;
    global_.DefaultDeviceType = 1;
    strcpy(global_.sTag, "TST");
    global_.ulDevInfoSize = sizeof(UmdDevInfo);
    global_.pUmdCallbackDeviceInit = DeclineInit;
    global_.pUmdCallbackDeviceStart = StartNothing;
    global_.pUmdCallbackGetDevInfo = BlockOf;
  }
  void TearDown() override {
    DevPortBind(nullptr);
    g_world = nullptr;
  }
  BOOL Find() {
    SP_DEVINFO_DATA node = {sizeof node};
    node.DevInst = 0x77;
    struct {
      DWORD cbSize;
      CHAR DevicePath[96];
    } detail = {sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), "\\\\?\\hid#vid_1234&pid_5678#7&1&0&0000#{class}"};
    UmdEnumContext context = {nullptr, &global_};
    return UmdFoundDevice(reinterpret_cast<HDEVINFO>(0x5E7), &node,
                          reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(&detail), &context);
  }
  static bool Open(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
  }

  World world_;
  tDevPort port_;
  tMainData main_ = {};
  DevMgrApi api_ = {};
  UmdGlobal global_ = {};
};

TEST_F(FoundInterface, TheHandleAndItsNotificationGoIntoTheKindsBlock) {
  world_.hasBlock = true;
  EXPECT_TRUE(Find());
  ASSERT_EQ(world_.created, 1);
  EXPECT_EQ(world_.block.hHandle, world_.opened);
  EXPECT_EQ(world_.block.hHandleNotification, kNotification);
  EXPECT_TRUE(Open(world_.opened)) << "the block keeps it for the device's clean-up";
  EXPECT_TRUE(world_.unregistered.empty());
  EXPECT_EQ(world_.initialised, 1);
  EXPECT_EQ(world_.device.RemoveLock[kKind].lLock, 0) << "the record's lock given back";
  CloseHandle(world_.opened);
}

TEST_F(FoundInterface, WithoutABlockTheHandleAndItsNotificationAreClosedAtOnce) {
  EXPECT_TRUE(Find()) << "the walk goes on";
  ASSERT_EQ(world_.created, 1);
  ASSERT_NE(world_.opened, nullptr);
  EXPECT_FALSE(Open(world_.opened)) << "no block could ever close it";
  EXPECT_EQ(world_.unregistered, std::vector<HDEVNOTIFY>{kNotification});
  EXPECT_EQ(world_.initialised, 0) << "no set-up without a block";
  EXPECT_EQ(world_.device.RemoveLock[kKind].lLock, 0) << "the record's lock given back";
}

}  // namespace
