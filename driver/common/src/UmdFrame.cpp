// The frame of the device modules over the filter-module manager (UmdFrame.h).
#include "UmdFrame.h"

#include "DbgTrace.h"
#include "DeviceDump.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdApi.h"
#include "QdDevice.h"
#include "QdFunctions.h"

BOOL UmdFrameProcessAttach(const char* sModuleName, DWORD dwTraceMask, HANDLE* phHeap) {
  DbgInitialize(sModuleName, dwTraceMask);
  *phHeap = GetProcessHeap();
  QD_ASSERT(*phHeap);
  return *phHeap != nullptr;
}

BOOL UmdFrameMainInit(UmdModuleFrame* pFrame, DevMgrApi* pDevMgrApi) {
  if (pDevMgrApi == nullptr) {
    QD_TRACE("%sMainInit - Exit NULL pDevMgrApi\n", pFrame->sPrefix);
    QD_ASSERT(pDevMgrApi);
    return FALSE;
  }
  pFrame->pDevMgrApi = pDevMgrApi;
  pFrame->pMainShare = pDevMgrApi->pMainShare;
  pFrame->pGbl = pDevMgrApi->pGbl;
  pFrame->pMain = pDevMgrApi->pMain;
  if (pFrame->pMainShare == nullptr || pFrame->pGbl == nullptr || pFrame->pMain == nullptr) {
    QD_TRACE("%sMainInit - Exit NULL %s\n", pFrame->sPrefix,
             pFrame->pMainShare == nullptr ? "g_pMainShare" : pFrame->pGbl == nullptr ? "g_pGbl" : "g_pMain");
    QD_ASSERT(pFrame->pMainShare && pFrame->pGbl && pFrame->pMain);
    return FALSE;
  }
  if (!UmdMainInit(&pFrame->pUmdGlobal, pDevMgrApi, pFrame->DeviceUMD, pFrame->ulDevInfoSize, pFrame->sTag,
                   pFrame->pMain->hInstance, pFrame->sWindowClass, *pFrame->pInterfaceGuid,
                   pFrame->DefaultDeviceType, pFrame->pDeviceInit, pFrame->pDeviceStart, pFrame->pGetDevInfo,
                   pFrame->pProcessEvent)) {
    QD_TRACE("%sMainInit - UmdMainInit FAILED %d\n", pFrame->sPrefix, static_cast<int>(GetLastError()));
    QD_ASSERT(!"UmdMainInit");
    return FALSE;
  }
  return TRUE;
}

BOOL UmdFrameMainExit(UmdModuleFrame* pFrame) {
  UmdMainExit(pFrame->pUmdGlobal);
  pFrame->pUmdGlobal = nullptr;
  return TRUE;
}

BOOL UmdFrameControl(UmdModuleFrame* pFrame, ULONG code, void* pData, PFN_UMD_EVENT_CALLBACK pUnregister,
                     PFN_UMD_EVENT_CALLBACK pRegister, void (*pResume)(UmdModuleFrame* pFrame)) {
  switch (code) {
    case QD_API_GET_VERSION:
      return UmdAnswerVersion(pData);
    case QD_API_RESUME:
      if (pResume != nullptr)
        pResume(pFrame);
      else if (pFrame->pMain == nullptr || !(pFrame->pMain->dwSessionState & SESSION_LOCKED))
        UmdEnumerateDevices(pFrame->pUmdGlobal);
      return TRUE;
    case QD_API_SUSPEND:
      return TRUE;
    case QD_API_DISCONNECT:
      QD_TRACE("QD_API_DISCONNECT.\n");
      UmdParseEventList(pFrame->pUmdGlobal, pUnregister);
      return TRUE;
    case QD_API_CONNECT:
      QD_TRACE("QD_API_CONNECT.\n");
      UmdParseEventList(pFrame->pUmdGlobal, pRegister);
      return TRUE;
    case QD_API_REMOVE_ALL:
      UmdRemoveAllDevices(pFrame->pUmdGlobal);
      return TRUE;
    case QD_API_ENUMERATE:
      UmdEnumerateDevices(pFrame->pUmdGlobal);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL UmdFrameEventCompatible(const UmdModuleFrame* pFrame, tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                             tHWEvent* pHWEvent) {
  if (pDevice == nullptr || pRegistration == nullptr || pHWEvent == nullptr) return FALSE;
  return (pHWEvent->EventUMDFlag & (1u << pFrame->DeviceUMD)) != 0 && pHWEvent->DUID == pDevice->ThisPos &&
         pRegistration->EventType == pHWEvent->EventType;
}

BOOL UmdFrameCommonFunction(UmdModuleFrame* pFrame, tDevice* pDevice, ULONG function, void* pData,
                            QD_STATUS* pStatus) {
  if (function == QD_GET_TIME_STAMP) {
    *pStatus = UmdMgrGetTimeStamp(pFrame->pUmdGlobal, pDevice, pData);
    return TRUE;
  }
  if (function == QD_GET_DEVICE_DUMP) {
    *pStatus = UmdDeviceDump(pFrame->pUmdGlobal, pDevice, static_cast<const tDeviceDumpContext*>(pData));
    return TRUE;
  }
  return FALSE;
}
