// This process as the driver main process, for the in-process tests of the
// main process's units: the process globals with the mutexes the load makes
// and module 0's handler row, a reset shared memory and (unless MainInit is
// to make the real one) a zero-filled main-process block with the mutexes
// the units take, installed in g_pGbl, g_pMainShare and g_pMain between
// Install() and Remove(). A fixture adds its own rows and handles after
// Install() and takes them back before Remove().
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "DeviceMgr.h"
#include "DllProcess.h"
#include "DeviceLookup.h"
#include "DrvGlobals.h"
#include "MainData.h"
#include "SynchMgr.h"

namespace zephtest {

class MainRole {
 public:
  // kNoMainData leaves g_pMain empty for a fixture that runs MainInit.
  enum Block { kMainData, kNoMainData };

  // Call from the fixture's SetUp (it asserts).
  void Install(Block block = kMainData) {
    ASSERT_EQ(g_pGbl, nullptr);
    ASSERT_EQ(g_pMain, nullptr);
    gbl_ = std::make_unique<tGlobalData>();
    gbl_->ulProcessType = PROCESS_MAIN;
    gbl_->hDeviceListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    gbl_->hClientListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    gbl_->hIoFctMainFifoMutex = CreateMutexA(nullptr, FALSE, nullptr);
    gbl_->DeviceTypeHandlers[QD_DEVICETYPE_GLOBAL] = g_DeviceMgrTypeHandlers;
    share_.reset(static_cast<tMainShare*>(VirtualAlloc(nullptr, sizeof(tMainShare), MEM_COMMIT, PAGE_READWRITE)));
    ASSERT_NE(share_, nullptr);
    if (block == kMainData) {
      main_.reset(static_cast<tMainData*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tMainData))));
      ASSERT_NE(main_, nullptr);
      main_->ulSize = sizeof(tMainData);
      main_->hGlobalSessionMutex = CreateMutexA(nullptr, FALSE, nullptr);
      main_->hHWListMutex = CreateMutexA(nullptr, FALSE, nullptr);
      main_->hBroadcastMutex = CreateMutexA(nullptr, FALSE, nullptr);
      g_pMain = main_.get();
    }
    g_pGbl = gbl_.get();
    g_pMainShare = share_.get();
    DllResetMainShare();
    SynchSetDeviceListMutex(gbl_->hDeviceListMutex);
  }
  // Call from the fixture's TearDown, after the units have let go (and,
  // with kNoMainData, after MainDiscard).
  void Remove() {
    SynchSetDeviceListMutex(nullptr);
    if (main_)
      for (HANDLE h : {main_->hGlobalSessionMutex, main_->hHWListMutex, main_->hBroadcastMutex}) CloseHandle(h);
    if (gbl_)
      for (HANDLE h : {gbl_->hDeviceListMutex, gbl_->hClientListMutex, gbl_->hIoFctMainFifoMutex}) CloseHandle(h);
    if (main_) g_pMain = nullptr;
    g_pGbl = nullptr;
    g_pMainShare = nullptr;
    main_.reset();
    share_.reset();
    gbl_.reset();
  }

  // Module 0's row as the start-up fills it, for a fixture whose main block
  // is a test one.
  static void InstallDeviceManagerRow() {
    g_pMain->HwApi[UMD_DEVICE_MGR] = {nullptr,
                                      DeviceMgrMainInit,
                                      DeviceMgrMainExit,
                                      DeviceMgrControl,
                                      DeviceMgrEvaluateEventCompatibility,
                                      DeviceMgrRegisterEvent,
                                      DeviceMgrUnregisterEvent,
                                      DeviceMgrDeviceControl,
                                      nullptr,
                                      nullptr};
  }

  tGlobalData* Gbl() const { return gbl_.get(); }
  tMainShare* Share() const { return share_.get(); }
  tMainData* Main() const { return main_.get(); }

 private:
  struct VirtualFreer {
    void operator()(void* p) const { VirtualFree(p, 0, MEM_RELEASE); }
  };
  struct HeapFreer {
    void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
  };
  std::unique_ptr<tGlobalData> gbl_;
  std::unique_ptr<tMainShare, VirtualFreer> share_;
  std::unique_ptr<tMainData, HeapFreer> main_;
};

}  // namespace zephtest
