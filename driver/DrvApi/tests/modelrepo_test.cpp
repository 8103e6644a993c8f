// The model repository of the main process, run in this process as the main
// role: the model table from the "DeviceTable" folders and the devices
// folder, unknown devices reported once, the on-demand reload between
// Control 5 and 6, model records that stay valid across reloads, and the
// watcher of the devices folder. The common application-data folder is a
// temporary one; modules are recording Control entries.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "CommonAppDataRedirect.h"
#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "DrvSettings.h"
#include "FakeHWEvent.h"
#include "MainData.h"
#include "MainRole.h"
#include "ModelCompare.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "TraceLog.h"
#include "WndWorkItem.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("MODELREP"));

constexpr ULONG kLock = LOCK_Unknown7;  // any label


// ---------------------------------------------------------------------------
// What the modules and the dispatcher were told.
struct ControlCall {
  ULONG umd;
  ULONG code;
  ULONG models;  // the table's count when the call came
};
std::mutex g_lock;
std::vector<ControlCall> g_controls;
std::vector<ULONGLONG> g_unknownEvents;

std::atomic<bool> g_slowDrop{false};  // a module that takes its time to drop its devices

template <ULONG kUmd>
BOOL RecordingControl(ULONG code, void*, ULONG_PTR, ULONG_PTR) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_controls.push_back({kUmd, code, g_pMain->ulModelCount});
  }
  if (code == QD_API_REMOVE_ALL && g_slowDrop) Sleep(30);
  return TRUE;
}

ULONG RecordingDispatch(tDevice*, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void*, ULONG) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (pHWEvent->EventType == QD_EVENT_UNKNOWN_DEVICE) g_unknownEvents.push_back(ulEventParam);
  return 1;
}

std::vector<ControlCall> Controls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_controls;
}
std::vector<ULONG> ControlCodes(ULONG umd) {
  std::vector<ULONG> codes;
  for (const ControlCall& c : Controls())
    if (c.umd == umd) codes.push_back(c.code);
  return codes;
}
std::vector<ULONGLONG> UnknownEvents() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_unknownEvents;
}

tModelInfo* Model(ULONG id) { return DeviceFindModelInfo(nullptr, WndCompareDeviceModel, id, nullptr); }
std::string NameOf(ULONG id) {
  const tModelInfo* pModel = Model(id);
  return pModel == nullptr ? "<none>" : pModel->sName ? pModel->sName : "";
}

// This process as the main role: globals over test blocks, the global
// device of module 0 with a registered unknown-device event, two modules
// that record their Control calls, the devices folder in a temporary common
// folder and "DeviceTable" absent.
class Repository : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appData_.ok());
    ASSERT_TRUE(deviceTable_.Delete());
    // An on-demand reload of an earlier test must not hide this test's file
    // changes: only the test of that window has one.
    DeviceModelSetWatcherTiming(0, QD_MODEL_SETTLE_MS);
    role_.Install();
    if (HasFatalFailure()) return;
    snprintf(g_pGbl->sModulePath, sizeof g_pGbl->sModulePath, "%s", Narrow(libraryDir_.Path()).c_str());
    g_pMain->HwApi[UMD_DEVICE_MGR].MainInit = DeviceMgrMainInit;
    g_pMain->HwApi[UMD_DEVICE_MGR].RegisterEvent = DeviceMgrRegisterEvent;
    g_pMain->HwApi[UMD_XRPP].Control = RecordingControl<UMD_XRPP>;
    g_pMain->HwApi[UMD_DEBUG].Control = RecordingControl<UMD_DEBUG>;
    g_pMain->DevMgrApi.DeviceDispatchEvent = RecordingDispatch;
    WndInitWorkItemList(g_pMain, &g_pMain->WorkItemList.List);
    EventTablesReset();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_controls.clear();
      g_unknownEvents.clear();
    }
    ASSERT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));
    tDevice* pGlobal = DeviceAtPosition(g_pMainShare->GlobalDevicePos);
    ASSERT_NE(pGlobal, nullptr);
    unknown_.emplace(pGlobal, QD_EVENT_UNKNOWN_DEVICE);
    ASSERT_TRUE(unknown_->entered);
    ASSERT_NE(unknown_->Add(0x100A0), nullptr);
    ASSERT_EQ(DeviceMgrRegisterEvent(pGlobal, &unknown_->hw, 0), QD_SUCCESS);

    char folder[MAX_PATH];
    ASSERT_TRUE(WndGetDevicesFolder(folder, sizeof folder, FALSE, nullptr));
    ASSERT_EQ(Widen(folder), appData_.DevicesFolder()) << "the devices folder is the temporary one";
  }

  void TearDown() override {
    if (g_pMain == nullptr) return role_.Remove();
    StopIniRepositoryWatcher();
    DeviceModelSetWatcherTiming(QD_MODEL_ONDEMAND_QUIET_MS, QD_MODEL_SETTLE_MS);
    EXPECT_EQ(g_pMain->hIniRepositoryWatcherThread, nullptr);
    for (tDevice* d : devices_)
      if (AcquireRemoveLock(UMD_XRPP, kLock, d)) DeviceRemove(kLock, UMD_XRPP, d, 0);
    DeviceFreeModelTable();
    unknown_.reset();
    if (g_pMain) WndCleanupWorkItemList(&g_pMain->WorkItemList.List);
    role_.Remove();
  }

  // A model file in the devices folder, made with its parents.
  void WriteDevicesFile(const std::wstring& name, const std::string& text) {
    ASSERT_TRUE(WndCreateDirectory(Narrow(appData_.DevicesFolder()).c_str(), &security_));
    WriteText(appData_.DevicesFolder() + L"\\" + name, text);
  }
  void SetDeviceTable(DWORD type, const std::wstring& data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"DeviceTable", 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // A device of module XRPP with the table's model `id`.
  tDevice* DeviceWithModel(ULONG id) {
    tDevice* d = DeviceCreate(kLock, id >> 24, UMD_XRPP, 0x500 + static_cast<ULONG>(devices_.size()), 0, QD_USB, 0);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return nullptr;
    ReleaseRemoveLock(UMD_XRPP, kLock, d);
    devices_.push_back(d);
    EXPECT_TRUE(DeviceSetModel(UMD_XRPP, d, Model(id)));
    return d;
  }

  CommonAppDataRedirect appData_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\ZEPH", L"DeviceTable"};
  TempDir libraryDir_, folderA_, folderB_;
  SECURITY_ATTRIBUTES security_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  MainRole role_;
  std::optional<FakeHWEvent> unknown_;
  std::vector<tDevice*> devices_;
};

// ---------------------------------------------------------------------------
// Loading.

TEST_F(Repository, DeviceTableFoldersComeFirstAndOnlyTheyWarnOfOverwrites) {
  WriteText(folderA_.Path() + L"a.ini",
            ";ZEPH\n[0x01000010]\nNAME=first\n[Unsupported]\nPID=0x4711\n");
  WriteText(folderB_.Path() + L"b.ini", ";ZEPH\n[0x01000011]\nNAME=only in B\n[0x01000010]\nNAME=second\n");
  WriteDevicesFile(L"d.ini",
                   ";ZEPH\n[0x01000010]\nNAME=third\n[0x01000011]\nNAME=again\n[0x01000012]\nNAME=devices\n");
  WriteText(libraryDir_.Path() + L"lib.ini", ";ZEPH\n[0x01000013]\nNAME=beside the library\n");
  // Folder names as the value holds them: without a trailing backslash too.
  const std::wstring a = folderA_.Path().substr(0, folderA_.Path().size() - 1);
  SetDeviceTable(REG_MULTI_SZ, a + L'\0' + folderB_.Path() + L'\0');

  LogWatch log;
  EXPECT_EQ(DeviceLoadModelTable(), 3u);
  EXPECT_EQ(NameOf(0x01000010), "first");
  EXPECT_EQ(NameOf(0x01000011), "only in B");
  EXPECT_EQ(NameOf(0x01000012), "devices");
  EXPECT_EQ(Model(0x01000013), nullptr) << "the library's folder is read only without a folder list";
  EXPECT_TRUE(DeviceModelIsUnsupported(0x03004711));
  EXPECT_FALSE(DeviceModelIsUnsupported(0x03004712));

  const std::string tail = log.Tail();
  EXPECT_EQ(Occurrences(tail, "Model Overwrite ("), 1u) << tail;
  EXPECT_LOG(log, "Model Overwrite (01000010-0).");
  EXPECT_FALSE(log.Has("DeviceLoadModel - Use Default INI PATH"));
}

TEST_F(Repository, WithoutAFolderListTheLibrarysFolderIsRead) {
  WriteText(libraryDir_.Path() + L"lib.ini", ";ZEPH\n[0x01000013]\nNAME=beside the library\n");
  WriteText(folderA_.Path() + L"a.ini", ";ZEPH\n[0x01000010]\nNAME=first\n");
  WriteDevicesFile(L"d.ini", ";ZEPH\n[0x01000012]\nNAME=devices\n");
  struct Case {
    const char* what;
    DWORD type;  // REG_NONE: no value
    std::wstring data;
    bool library;
  } cases[] = {
      {"no value", REG_NONE, L"", true},
      {"a number", REG_DWORD, L"\x0001", true},
      {"one folder as a string", REG_SZ, folderA_.Path(), false},
      {"an empty multi-string", REG_MULTI_SZ, std::wstring(1, L'\0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.type == REG_NONE)
      ASSERT_TRUE(deviceTable_.Delete());
    else
      SetDeviceTable(c.type, c.data);
    LogWatch log;
    EXPECT_EQ(DeviceLoadModelTable(), 2u);
    EXPECT_EQ(NameOf(0x01000012), "devices");
    EXPECT_EQ(Model(0x01000013) != nullptr, c.library);
    EXPECT_EQ(Model(0x01000010) != nullptr, !c.library);
    EXPECT_EQ(log.Has("DeviceLoadModel - Use Default INI PATH : '" + Narrow(libraryDir_.Path()) + "'."), c.library);
  }

  // Nothing anywhere: an empty table is a soft assertion.
  DeleteFileW((libraryDir_.Path() + L"lib.ini").c_str());
  DeleteFileW((appData_.DevicesFolder() + L"\\d.ini").c_str());
  ASSERT_TRUE(deviceTable_.Delete());
  LogWatch log;
  EXPECT_EQ(DeviceLoadModelTable(), 0u);
  EXPECT_LOG(log, "assert g_pMain->ulModelCount > 0");
}

// ---------------------------------------------------------------------------
// Unknown devices.

TEST_F(Repository, AnUnknownIdentityIsReportedOnceAndAnUnsupportedOneNever) {
  WriteDevicesFile(L"d.ini", ";ZEPH\n[0x01000010]\nNAME=m\n[Unsupported]\nPID=0x1234\nZWID=0x55\n");
  ASSERT_EQ(DeviceLoadModelTable(), 1u);
  auto report = [](ULONG type, ULONG ident) {
    return DeviceReportUnknown(type, ident, nullptr);
  };

  LogWatch log;
  struct Case {
    ULONG type, ident;
    BOOL result;
  } cases[] = {
      {3, 0x4321, TRUE},     // new
      {3, 0x4321, FALSE},    // already reported
      {3, 0x14321, FALSE},   // only the low 16 bits count
      {4, 0x4321, TRUE},     // same number, another kind
      {3, 0x1234, TRUE},     // unsupported: reported to nobody
      {1, 0x55, TRUE},       // unsupported
      {3, 0x1234, TRUE},     // still unsupported, still nothing
  };
  for (const Case& c : cases) EXPECT_EQ(report(c.type, c.ident), c.result) << std::hex << c.type << ":" << c.ident;
  EXPECT_EQ(UnknownEvents(), (std::vector<ULONGLONG>{0x03004321, 0x04004321}));
  EXPECT_EQ(g_pMain->ulUnknownDeviceCount, 2u);
  EXPECT_EQ(g_pMain->UnknownDevices[0], 0x03004321u);
  EXPECT_EQ(g_pMain->UnknownDevices[1], 0x04004321u);
  EXPECT_LOG(log, "DeviceReportUnknown - Unsupported Device: 0x03001234");
  EXPECT_LOG(log, "DeviceReportUnknown - Unsupported Device: 0x01000055");

  // Past 128 remembered identities a new one is reported every time.
  for (ULONG i = 0; g_pMain->ulUnknownDeviceCount < QD_UNKNOWN_DEVICE_LIST_SIZE; ++i) ASSERT_TRUE(report(5, 0x100 + i));
  EXPECT_TRUE(report(5, 0x7777));
  EXPECT_TRUE(report(5, 0x7777));
  const auto events = UnknownEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), 0x05007777ull), 2);
  EXPECT_EQ(g_pMain->ulUnknownDeviceCount, QD_UNKNOWN_DEVICE_LIST_SIZE);

  // Zero arguments are soft assertions; the report still goes out.
  EXPECT_TRUE(report(0, 0x99));
  EXPECT_LOG(log, "assert UnknownType != 0");
  EXPECT_TRUE(report(6, 0));
  EXPECT_LOG(log, "assert ulIdent != 0");
}

// ---------------------------------------------------------------------------
// Reloads.

TEST_F(Repository, OnDemandReloadTellsEveryModuleToDropThenToEnumerateAroundTheLoad) {
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=old\n");
  ASSERT_EQ(DeviceLoadModelTable(), 1u);

  // A new file, and a changed one whose model is in the table already.
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=changed\n");
  WriteDevicesFile(L"b.ini", ";ZEPH\n[0x01000020]\nNAME=new\n");
  LogWatch log;
  EXPECT_TRUE(ReloadIniFiles());
  EXPECT_LOG(log, "New devices information loaded.");
  EXPECT_EQ(NameOf(0x01000010), "old") << "the first definition stays";
  EXPECT_EQ(NameOf(0x01000020), "new");
  const std::vector<ControlCall> calls = Controls();
  ASSERT_EQ(calls.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].code, QD_API_REMOVE_ALL);
    EXPECT_EQ(calls[i].models, 1u) << "before the load";
    EXPECT_EQ(calls[i + 2].code, QD_API_ENUMERATE);
    EXPECT_EQ(calls[i + 2].models, 2u) << "after the load";
  }
  EXPECT_EQ(calls[0].umd, UMD_DEBUG) << "in module order";
  EXPECT_EQ(calls[1].umd, UMD_XRPP);

  // Nothing new: FALSE, and the modules still enumerate again.
  EXPECT_FALSE(ReloadIniFiles());
  EXPECT_EQ(ControlCodes(UMD_XRPP), (std::vector<ULONG>{5, 6, 5, 6}));
  EXPECT_EQ(g_pMain->ulModelCount, 2u);
}

// Reloads from several threads (the report-protocol module's and the
// watcher's) follow each other whole: no module is told to enumerate
// between another reload's drop and its load.
TEST_F(Repository, ConcurrentReloadsDoNotInterleave) {
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=a\n");
  ASSERT_EQ(DeviceLoadModelTable(), 1u);
  g_slowDrop = true;
  std::vector<std::thread> reloads;
  for (int i = 0; i < 4; ++i) reloads.emplace_back([] { ReloadIniFiles(); });
  for (auto& t : reloads) t.join();
  g_slowDrop = false;
  const std::vector<ULONG> codes = ControlCodes(UMD_XRPP);
  ASSERT_EQ(codes.size(), 8u);
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], i % 2 ? QD_API_ENUMERATE : QD_API_REMOVE_ALL) << i;
}

TEST_F(Repository, ADeviceKeepsAValidModelRecordAcrossReloads) {
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=kept mouse\nCAP=\\BAT#0x5\nMINTERM=XPP\n");
  ASSERT_EQ(DeviceLoadModelTable(), 1u);
  tDevice* d = DeviceWithModel(0x01000010);
  ASSERT_NE(d, nullptr);
  const tModelInfo* before = d->pModelInfo;
  ASSERT_NE(before, nullptr);
  const tModelInfo* table = g_pMain->ModelTable;

  // Enough models to make any table that grows by copying move, loaded while
  // the device stays (its module ignores Control 5).
  for (int round = 0; round < 3; ++round) {
    std::string text = ";ZEPH\n";
    for (int i = 0; i < 200; ++i) {
      char section[64];
      snprintf(section, sizeof section, "[0x0100%04X]\nNAME=filler %d\n", 0x1000 + round * 200 + i, i);
      text += section;
    }
    WriteDevicesFile(L"fill" + std::to_wstring(round) + L".ini", text);
    ASSERT_TRUE(ReloadIniFiles());
  }
  EXPECT_EQ(g_pMain->ulModelCount, 601u);
  EXPECT_EQ(g_pMain->ModelTable, table) << "the records never moved";
  EXPECT_EQ(d->pModelInfo, before);
  EXPECT_EQ(Model(0x01000010), before) << "the lookup still finds the device's record";
  EXPECT_EQ(d->pModelInfo->Model, 0x01000010u);
  EXPECT_STREQ(d->pModelInfo->sName, "kept mouse");
  EXPECT_STREQ(d->pModelInfo->sCapabilities, "\\BAT#0x5");
  EXPECT_STREQ(d->pModelInfo->sMinterm, "XPP");
  EXPECT_STREQ(NameOf(0x01001057).c_str(), "filler 87");

  // Setting the model again after the reloads reads the same record.
  ASSERT_TRUE(DeviceSetModel(UMD_XRPP, d, Model(0x01000010)));
  EXPECT_EQ(d->CapsList[QD_CAP_BAT], 5u);
}

TEST_F(Repository, TheTableHoldsAtMostItsLimitAndStaysInPlaceWhenFull) {
  std::string text = ";ZEPH\n";
  for (ULONG i = 0; i < INI_MAX_MODELS + 5; ++i) {
    char section[48];
    snprintf(section, sizeof section, "[0x%08X]\nNAME=m\n", static_cast<unsigned>(0x01002000 + i));
    text += section;
  }
  WriteDevicesFile(L"many.ini", text);
  EXPECT_EQ(DeviceLoadModelTable(), INI_MAX_MODELS);
  const tModelInfo* table = g_pMain->ModelTable;
  WriteDevicesFile(L"more.ini", ";ZEPH\n[0x01000010]\nNAME=no room\n");
  EXPECT_FALSE(ReloadIniFiles());
  EXPECT_EQ(g_pMain->ulModelCount, INI_MAX_MODELS);
  EXPECT_EQ(g_pMain->ModelTable, table);
  EXPECT_EQ(Model(0x01000010), nullptr);
}

// ---------------------------------------------------------------------------
// The watcher.

TEST_F(Repository, TheWatcherReloadsOnAFileChangeExceptRightAfterAnOnDemandReload) {
  DeviceModelSetWatcherTiming(QD_MODEL_ONDEMAND_QUIET_MS, QD_MODEL_SETTLE_MS);
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=a\n");
  ASSERT_EQ(DeviceLoadModelTable(), 1u);
  LogWatch log;
  StartIniRepositoryWatcher();
  const std::string folder = Narrow(appData_.DevicesFolder());
  ASSERT_TRUE(WaitFor([&] { return log.Has("Watching for file change in '" + folder + "'."); })) << log.Tail();

  // The on-demand reload's own file, and one more within 5 s.
  WriteDevicesFile(L"probed.ini", ";ZEPH\n[0x01000020]\nNAME=probed\n");
  ASSERT_TRUE(ReloadIniFiles());
  WriteDevicesFile(L"b.ini", ";ZEPH\n[0x01000030]\nNAME=b\n");
  ASSERT_TRUE(WaitFor([&] { return log.Has("Skipping INI reloading because that was less than 5 seconds ago"); }))
      << log.Tail();
  EXPECT_LOG(log, "File change in Device repository detected.");
  EXPECT_LOG(log, "An on-demand reload was started ");
  EXPECT_EQ(ControlCodes(UMD_XRPP), (std::vector<ULONG>{5, 6})) << "only the on-demand reload";
  EXPECT_EQ(Model(0x01000030), nullptr);

  // Later, a change is reloaded: Control 5, the load, Control 6. "Later"
  // is a quiet time of zero rather than five seconds of waiting.
  DeviceModelSetWatcherTiming(0, QD_MODEL_SETTLE_MS);
  WriteDevicesFile(L"c.ini", ";ZEPH\n[0x01000040]\nNAME=c\n");
  ASSERT_TRUE(WaitFor([&] { return ControlCodes(UMD_XRPP).size() == 4; })) << log.Tail();
  EXPECT_EQ(ControlCodes(UMD_XRPP), (std::vector<ULONG>{5, 6, 5, 6}));
  EXPECT_LOG(log, "Reloading INI files due to detected file change in INI directory unrelated to XPP 2.0 probing");
  EXPECT_EQ(NameOf(0x01000030), "b");
  EXPECT_EQ(NameOf(0x01000040), "c");
  EXPECT_EQ(Controls().back().models, 4u);

  StopIniRepositoryWatcher();
  EXPECT_LOG(log, "Exit (FileChange)");
}

TEST_F(Repository, TheWatcherWaitsForTheDevicesFolderToBeCreated) {
  ASSERT_EQ(GetFileAttributesW((appData_.Root() + L"\\Tarvello").c_str()), INVALID_FILE_ATTRIBUTES);
  LogWatch log;
  StartIniRepositoryWatcher();
  const std::string root = Narrow(appData_.Root());
  ASSERT_TRUE(WaitFor([&] { return log.Has("Watching for directory change in " + root); })) << log.Tail();
  EXPECT_LOG(log, Narrow(appData_.DevicesFolder()) + " does not exist.");

  // The levels appear one after the other, then a model file.
  StartIniRepositoryWatcher();
  EXPECT_LOG(log, "Thread is already running.");
  ASSERT_TRUE(CreateDirectoryW((appData_.Root() + L"\\Tarvello").c_str(), nullptr));
  ASSERT_TRUE(WaitFor([&] { return log.Has("Watching for directory change in " + root + "\\Tarvello"); }))
      << log.Tail();
  ASSERT_TRUE(WndCreateDirectory(Narrow(appData_.DevicesFolder()).c_str(), &security_));
  ASSERT_TRUE(WaitFor([&] {
    return log.Has("Watching for file change in '" + Narrow(appData_.DevicesFolder()) + "'.");
  })) << log.Tail();
  EXPECT_LOG(log, "Directory change detected.");
  WriteDevicesFile(L"late.ini", ";ZEPH\n[0x01000050]\nNAME=late\n");
  ASSERT_TRUE(WaitFor([&] { return ControlCodes(UMD_DEBUG).size() == 2; })) << log.Tail();
  EXPECT_EQ(ControlCodes(UMD_DEBUG), (std::vector<ULONG>{5, 6}));
  EXPECT_EQ(NameOf(0x01000050), "late");
}

TEST_F(Repository, StoppingTheWatcherEndsItWhileItWaitsOrSettles) {
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=a\n");
  // Waiting for a change of the folder, and waiting for the folder.
  for (bool folderExists : {true, false}) {
    SCOPED_TRACE(folderExists ? "watching the folder" : "waiting for the folder");
    if (!folderExists) {
      ASSERT_TRUE(DeleteFileW((appData_.DevicesFolder() + L"\\a.ini").c_str()));
      ASSERT_TRUE(RemoveDirectoryW(appData_.DevicesFolder().c_str()));
    }
    LogWatch log;
    StartIniRepositoryWatcher();
    ASSERT_TRUE(WaitFor([&] {
      return log.Has(folderExists ? "Watching for file change" : "Watching for directory change");
    })) << log.Tail();
    const DWORD start = GetTickCount();
    StopIniRepositoryWatcher();
    EXPECT_LT(GetTickCount() - start, 20000u);  // the stop wait is 60 s
    EXPECT_EQ(g_pMain->hIniRepositoryWatcherThread, nullptr);
    EXPECT_LOG(log, folderExists ? "Exit (FileChange)" : "Exit (DirChange).");
  }

  // A change while stopping is not reloaded. The change settles for longer
  // than this thread can be kept from stopping the watcher.
  DeviceModelSetWatcherTiming(0, 120000);
  WriteDevicesFile(L"a.ini", ";ZEPH\n[0x01000010]\nNAME=a\n");
  LogWatch log;
  StartIniRepositoryWatcher();
  ASSERT_TRUE(WaitFor([&] { return log.Has("Watching for file change"); })) << log.Tail();
  WriteDevicesFile(L"b.ini", ";ZEPH\n[0x01000020]\nNAME=b\n");
  ASSERT_TRUE(WaitFor([&] { return log.Has("File change in Device repository detected."); })) << log.Tail();
  StopIniRepositoryWatcher();
  EXPECT_LOG(log, "Stopping (normal).");
  EXPECT_TRUE(Controls().empty());
  EXPECT_EQ(Model(0x01000020), nullptr);
}

}  // namespace
