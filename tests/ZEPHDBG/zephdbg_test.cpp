// The debugging module in this process as the main role runs it: loaded by
// MainLoadUMD from a staged folder, started with the real DevMgrApi, steered
// over its control pipe, and told the Control codes that the main process of
// the end-to-end tests never sends (code 5 comes only with a reload of the
// device-model files).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DbgControl.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DeviceLookup.h"
#include "MainProcess.h"
#include "MainRole.h"
#include "ShareList.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "TraceLog.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("ZEPHDBGTEST"));

// A request that is its header alone.
struct tHeaderOnly {
  tDbgHeader Header;
};

// One exchange with the module's control pipe of this process.
template <typename Request, typename Reply>
bool Exchange(Request* pRequest, ULONG command, Reply* pReply) {
  pRequest->Header = {static_cast<ULONG>(sizeof(Request)), command};
  const std::wstring name = DBG_CONTROL_PIPE_PREFIX + std::to_wstring(GetCurrentProcessId());
  DWORD read = 0;
  return CallNamedPipeW(name.c_str(), pRequest, sizeof(Request), pReply, sizeof(Reply), &read, 5000) &&
         read == sizeof(Reply);
}

class DebugModuleInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install(MainRole::kNoMainData);
    if (HasFatalFailure()) return;
    gbl_ = role_.Gbl();
    share_ = role_.Share();
    share_->dwMainProcessId = GetCurrentProcessId();
    ASSERT_TRUE(MainInit());
    g_pMain->hGlobalSessionMutex = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));

    ASSERT_TRUE(CopyFileW((TestDir() + L"ZEPHDBG.dll").c_str(), (stage_.Path() + L"ZEPHDBG.DLL").c_str(), FALSE));
    strcpy(gbl_->sModulePath, Narrow(stage_.Path()).c_str());
    ASSERT_TRUE(MainLoadUMD(UMD_DEBUG, "ZEPHDBG.DLL", "Debug", 0, 0)) << "the module reports 0.0";
    row_ = &g_pMain->HwApi[UMD_DEBUG];
    ASSERT_NE(row_->DeviceStop, nullptr);
    ASSERT_NE(row_->DeviceCleanup, nullptr);
    ASSERT_TRUE(row_->MainInit(&g_pMain->DevMgrApi, 0, 0));
  }
  void TearDown() override {
    if (row_ && row_->MainExit) row_->MainExit(0, 0);
    MainFreeUMDDlls();
    MainDiscard();
    role_.Remove();
  }

  QD_DUID Create(ULONG ancestor, const char* name) {
    tDbgCreateRequest request = {};
    request.DeviceType = QD_DEVICETYPE_MOUSE;
    request.Model = 0x01000A01;
    request.AncestorInstance = ancestor;
    request.BusType = QD_USB;
    request.ulFunctionCount = 1;
    request.Functions[0] = QD_GET_MOUSE_SPEED;
    request.ParentDevice = QD_INVALID_DUID_VALUE;
    strcpy(request.sModelName, "Sim_Mouse_M1");
    strcpy(request.sPersistentName, name);
    tDbgCreateReply reply = {};
    return Exchange(&request, DBG_CMD_CREATE_DEVICE, &reply) && reply.Reply.Status == QD_SUCCESS ? reply.DUID
                                                                                               : QD_INVALID_DUID_VALUE;
  }
  QD_STATUS Start(QD_DUID duid) {
    tDbgDeviceRequest request = {};
    request.DUID = duid;
    tDbgReply reply = {};
    return Exchange(&request, DBG_CMD_START_DEVICE, &reply) ? reply.Status : QD_INTERNAL_ERROR;
  }
  tDbgListReply List() {
    tHeaderOnly header;
    auto reply = std::make_unique<tDbgListReply>();
    Exchange(&header, DBG_CMD_LIST_DEVICES, reply.get());
    return *reply;
  }
  std::vector<tDbgCall> Calls(ULONG entry) {
    tDbgReadCallsRequest request = {};
    request.ulFirstSequence = 1;
    std::vector<tDbgCall> out;
    for (;;) {
      auto reply = std::make_unique<tDbgReadCallsReply>();
      if (!Exchange(&request, DBG_CMD_READ_CALLS, reply.get())) break;
      for (ULONG i = 0; i < reply->ulCount; ++i)
        if (reply->Calls[i].ulEntry == entry) out.push_back(reply->Calls[i]);
      if (reply->ulCount < DBG_CALLS_PER_READ) break;
      request.ulFirstSequence = reply->ulNextSequence;
    }
    return out;
  }
  // The records of the device list other than the global device.
  std::vector<tDevice*> ModuleDevices() const {
    std::vector<tDevice*> out;
    QD_POSITION pos = QD_INVALID_POS;
    for (auto* p = static_cast<tDevice*>(ListGetFirst(share_, &share_->deviceList, &pos)); p;
         p = static_cast<tDevice*>(ListGetNext(share_, &share_->deviceList, &pos)))
      if (p->DUID != share_->GlobalDUID) out.push_back(p);
    return out;
  }

  MainRole role_;
  tGlobalData* gbl_ = nullptr;
  tMainShare* share_ = nullptr;
  TempDir stage_;
  tHwApi* row_ = nullptr;
};

TEST_F(DebugModuleInProcess, ControlAnswersTheCodesOfTheContract) {
  struct Case {
    ULONG code;
    BOOL handled;
  } cases[] = {
      {QD_API_RESUME, TRUE},     {QD_API_SUSPEND, TRUE}, {QD_API_DISCONNECT, TRUE},
      {QD_API_CONNECT, TRUE},    {QD_API_DRIVER_VERSION, FALSE}, {8, FALSE}, {0x100, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char text[32] = "unchanged";
    struct {
      char* buffer;
      ULONG size;
    } version = {text, sizeof text};
    EXPECT_EQ(row_->Control(c.code, c.code == QD_API_DRIVER_VERSION ? &version : nullptr, 0, 0), c.handled);
    EXPECT_STREQ(text, "unchanged") << "no driver version of its own";
  }
  ULONG version[2] = {7, 7};
  EXPECT_TRUE(row_->Control(QD_API_GET_VERSION, version, 0, 0));
  EXPECT_EQ(version[0], 0u);
  EXPECT_EQ(version[1], 0u);
  EXPECT_FALSE(row_->Control(QD_API_GET_VERSION, nullptr, 0, 0));

  // Each enumeration reports its end once.
  g_pMain->lPendingRefresh = 2;
  EXPECT_TRUE(row_->Control(QD_API_ENUMERATE, nullptr, 0, 0));
  EXPECT_EQ(g_pMain->lPendingRefresh, 1);
  EXPECT_TRUE(row_->Control(QD_API_ENUMERATE, nullptr, 0, 0));
  EXPECT_EQ(g_pMain->lPendingRefresh, 0);
}

TEST_F(DebugModuleInProcess, RemovingAllLeavesItsDevicesAndTheNextEnumerationBringsThemBack) {
  const QD_DUID started = Create(0x100, "Started_mouse");
  const QD_DUID unstarted = Create(0x200, "Unstarted_mouse");
  ASSERT_NE(started, QD_INVALID_DUID_VALUE);
  ASSERT_NE(unstarted, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(Start(started), QD_SUCCESS);
  ASSERT_EQ(ModuleDevices().size(), 2u);

  EXPECT_TRUE(row_->Control(QD_API_REMOVE_ALL, nullptr, 0, 0));
  EXPECT_TRUE(ModuleDevices().empty()) << "only the global device is left";
  tDbgListReply list = List();
  ASSERT_EQ(list.ulCount, 2u);
  for (ULONG i = 0; i < 2; ++i) EXPECT_FALSE(list.Devices[i].bPresent);
  const auto stops = Calls(DBG_ENTRY_DEVICE_STOP);
  ASSERT_EQ(stops.size(), 1u) << "it had started on one of them";
  EXPECT_EQ(stops[0].DUID, started);
  EXPECT_EQ(stops[0].ulCode, DEVICE_REMOVE_UNREGISTER_EVENTS);
  EXPECT_EQ(Calls(DBG_ENTRY_DEVICE_CLEANUP).size(), 2u);

  EXPECT_TRUE(row_->Control(QD_API_ENUMERATE, nullptr, 0, 0));
  const std::vector<tDevice*> devices = ModuleDevices();
  ASSERT_EQ(devices.size(), 2u);
  list = List();
  ASSERT_EQ(list.ulCount, 2u);
  struct Expected {
    const char* name;
    LONG started;
  } expected[] = {{"Started_mouse", 1}, {"Unstarted_mouse", 0}};
  for (ULONG i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_TRUE(list.Devices[i].bPresent);
    EXPECT_STREQ(devices[i]->sPersitentName, expected[i].name);
    EXPECT_EQ(devices[i]->DUID, list.Devices[i].DUID);
    EXPECT_EQ(devices[i]->bStarted, expected[i].started);
    EXPECT_EQ(devices[i]->bVisible, expected[i].started);
    EXPECT_EQ(devices[i]->Model, 0x01000A01u);
    EXPECT_STREQ(devices[i]->sModelName, "Sim_Mouse_M1");
  }
  EXPECT_NE(list.Devices[0].DUID, started) << "new records";
}

TEST_F(DebugModuleInProcess, OnlyTheExecutePhaseAnswersAndTheShutDownTakesItOffItsDevices) {
  const QD_DUID duid = Create(0x300, "Desk_mouse");
  ASSERT_EQ(Start(duid), QD_SUCCESS);
  tDevice* pDevice = DeviceAtPosition(duid);
  ASSERT_NE(pDevice, nullptr);

  tDbgAnswerRequest answer = {};
  answer.DUID = QD_INVALID_DUID_VALUE;
  answer.Function = QD_GET_MOUSE_SPEED;
  answer.ulByteCount = 12;
  const ULONG speed[3] = {12, 4, 9};
  memcpy(answer.Bytes, speed, sizeof speed);
  answer.ulReturnedSize = 12;
  tDbgReply reply = {};
  ASSERT_TRUE(Exchange(&answer, DBG_CMD_SET_ANSWER, &reply));
  ASSERT_EQ(reply.Status, QD_SUCCESS);

  struct Case {
    ULONG function;
    ULONG phase;
    QD_STATUS status;
    ULONG returned;
    ULONG speedX;
  } cases[] = {
      {QD_GET_MOUSE_SPEED, QD_PHASE_PREPARE, QD_SUCCESS, 5, 0},
      {QD_GET_MOUSE_SPEED, QD_PHASE_UNDO, QD_SUCCESS, 5, 0},
      {QD_GET_MOUSE_SPEED, QD_PHASE_EXECUTE, QD_SUCCESS, 12, 4},
      {QD_SET_MOUSE_SPEED, QD_PHASE_EXECUTE, QD_INVALID_FUNCTION, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.function) + " phase " + std::to_string(c.phase));
    ULONG block[3] = {12, 0, 0};
    ULONG returned = 5;
    EXPECT_EQ(row_->DeviceControl(pDevice, c.function, block, &returned, c.phase, nullptr), c.status);
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(block[1], c.speedX);
  }

  // The shut-down leaves no device of the module and no control pipe.
  EXPECT_TRUE(row_->MainExit(0, 0));
  row_->MainExit = nullptr;
  EXPECT_TRUE(ModuleDevices().empty());
  const std::wstring name = DBG_CONTROL_PIPE_PREFIX + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(WaitNamedPipeW(name.c_str(), 100));
}

TEST_F(DebugModuleInProcess, ATableDeviceTakesTheMainProcessModelAndMeetsANewOneAfterAReload) {
  TempDir first, later;
  const struct {
    const TempDir& dir;
    const char* text;
  } files[] = {
      {first, ";ZEPH\n[0x01000A05]\nNAME=Probe_Mouse\nCAP=\\RES#0x2\nCACHE=C:\\probe.ftc\n"},
      {later, ";ZEPH\n[0x01000A05-1]\nNAME=Probed_Mouse\nCAP=\\RES#0x7\n"},
  };
  for (const auto& f : files) {
    ASSERT_NO_FATAL_FAILURE(WriteText(f.dir.Path() + L"m.ini", f.text));
  }
  ASSERT_EQ(DeviceModelTableLoadFolder(Narrow(first.Path()).c_str(), TRUE), 1u);

  auto createFromTable = [](QD_DEVICE_MODEL model, ULONG ancestor) {
    tDbgCreateRequest request = {};
    request.DeviceType = QD_DEVICETYPE_MOUSE;
    request.Model = model;
    request.AncestorInstance = ancestor;
    request.BusType = QD_USB;
    request.ParentDevice = QD_INVALID_DUID_VALUE;
    strcpy(request.sModelName, "not used");
    tDbgCreateReply reply = {};
    return Exchange(&request, DBG_CMD_CREATE_TABLE_DEVICE, &reply) && reply.Reply.Status == QD_SUCCESS
               ? reply.DUID
               : QD_INVALID_DUID_VALUE;
  };
  const QD_DUID known = createFromTable(0x01000A05, 0x300);
  const QD_DUID unknown = createFromTable(0x01000A77, 0x301);
  ASSERT_NE(known, QD_INVALID_DUID_VALUE);
  ASSERT_NE(unknown, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(Start(known), QD_SUCCESS);
  std::vector<tDevice*> devices = ModuleDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->pModelInfo, &g_pMain->ModelTable[0]);
  EXPECT_STREQ(devices[0]->sModelName, "Probe_Mouse");
  EXPECT_EQ(devices[0]->CapsList[QD_CAP_RES], 2u);
  EXPECT_EQ(devices[1]->Model, 0x01000000u) << "no model in the table: the generic one";
  EXPECT_EQ(devices[1]->pModelInfo, nullptr);

  // A reload as the main process makes it: the device looks its model up
  // again and takes the record added last.
  EXPECT_TRUE(row_->Control(QD_API_REMOVE_ALL, nullptr, 0, 0));
  ASSERT_EQ(DeviceModelTableLoadFolder(Narrow(later.Path()).c_str(), FALSE), 1u);
  EXPECT_TRUE(row_->Control(QD_API_ENUMERATE, nullptr, 0, 0));
  devices = ModuleDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0]->pModelInfo, &g_pMain->ModelTable[1]);
  EXPECT_EQ(devices[0]->Model, 0x01000A05u);
  EXPECT_STREQ(devices[0]->sModelName, "Probed_Mouse");
  EXPECT_EQ(devices[0]->CapsList[QD_CAP_RES], 7u);
  EXPECT_EQ(devices[0]->bStarted, 1) << "started again";
  // No record may point into the table when it goes.
  EXPECT_TRUE(row_->Control(QD_API_REMOVE_ALL, nullptr, 0, 0));
  DeviceModelTableSet(nullptr, 0);
}

}  // namespace
