// How the legacy mouse module finds its devices: the hidden window's
// messages, the enumeration work item, the full rescan that marks, walks the
// driver's device numbers and sweeps, the scan of one number into receiver,
// mouse and display records, and the look-ups over the module's devices.
#include "ZephZw.h"

#include <dbt.h>

#include <cctype>
#include <cstring>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "ModelCompare.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "QdGuids.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"
#include "WndEnum.h"

namespace {

constexpr ULONG GLIDEMARK_DEVICE_TREE_SIZE = 4;
constexpr ULONG GLIDEMARK_MODEL_GENERIC_MOUSE = 0x1000000;
constexpr ULONG GLIDEMARK_MODEL_DISPLAY_TYPE = 0x4000000;
constexpr ULONG GLIDEMARK_UNKNOWN_KIND = 1;  // a legacy-driver model id
constexpr ULONG GLIDEMARK_REGISTRATION_FLAGS = 0x20005;  // enabled, non-maskable, callback delivery

BOOL Walk(BOOL (*pVisit)(tDevice*, void*), void* pContext) {
  const BOOL bOk = UmdWalkModuleDevices(g_pDevMgrApi, UMD_GLIDEMARK, pVisit, pContext);
  QD_ASSERT(bOk);
  return bOk;
}

DWORD WINAPI GlidemarkEnumeratorThread(PVOID) {
  if (g_pMain != nullptr && (g_pMain->dwSessionState & SESSION_DISCONNECTED)) {
    QD_TRACE("GlidemarkEnumeratorThread - Session is not connected %08X.\n",
             static_cast<unsigned>(g_pMain->dwSessionState));
    return 0;
  }
  GlidemarkOnDeviceChange();
  g_pDevMgrApi->DevMgrSignalRefreshComplete();
  QD_TRACE("GlidemarkEnumeratorThread - Refresh complete.\n");
  return 0;
}

void OnRemoval(const DEV_BROADCAST_HDR* pHeader) {
  if (pHeader == nullptr) return;
  if (pHeader->dbch_devicetype == DBT_DEVTYP_HANDLE) {
    if (reinterpret_cast<const DEV_BROADCAST_HANDLE*>(pHeader)->dbch_handle != g_pZWMain->hDriver) return;
    QD_TRACE("GlidemarkWindowProc - Glidemark Controlling DO is being removed.\n");
    g_pDevMgrApi->DeviceParseListRemoveUmd(nullptr, 0, nullptr, UMD_GLIDEMARK, 0);
    MouseIoCloseDriver();
  } else if (pHeader->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    if (IsEqualGUID(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader)->dbcc_classguid,
                    GUID_CLASS_TARVELLO_LEGACY_MOUSE))
      GlidemarkQueueEnumeration();
  } else if (pHeader->dbch_devicetype > DBT_DEVTYP_HANDLE) {
    QD_TRACE("GlidemarkWindowProc - Unexpected DEVTYPE %08X.\n", static_cast<unsigned>(pHeader->dbch_devicetype));
  }
}

// The device node that a slave's HID path names, that many levels up; 0
// when it cannot be located.
DEVINST SlaveAncestor(ULONG ulDevice, ULONG ulLevelsUp) {
  char sPath[GLIDEMARK_PATH_CHARS + 1];
  if (!MouseEnumGetDevicePath(ulDevice, sPath) || sPath[0] == '\0') return 0;
  for (ULONG i = 0; i < GLIDEMARK_PATH_CHARS && sPath[i] != '\0'; ++i)
    sPath[i] = static_cast<char>(tolower(static_cast<unsigned char>(sPath[i])));
  if (strcmp(sPath, "\\??\\hid") == 0) return 0;
  // Without the interface class part, as an instance id.
  char* pClass = nullptr;
  for (char* p = strchr(sPath, '#'); p != nullptr; p = strchr(p + 1, '#'))
    if (p[1] == '{') pClass = p;
  if (pClass != nullptr) *pClass = '\0';
  for (char* p = sPath; *p != '\0'; ++p)
    if (*p == '#') *p = '\\';
  char* pId = strstr(sPath, "hid\\");
  if (pId == nullptr || g_pDevMgrApi->pCM_Locate_DevNode == nullptr) return 0;
  DEVINST node = 0;
  if (g_pDevMgrApi->pCM_Locate_DevNode(&node, pId, 0) != CR_SUCCESS) return 0;
  DEVINST tree[GLIDEMARK_DEVICE_TREE_SIZE] = {};
  const ULONG ulDepth = WndBuildDeviceTree(g_pDevMgrApi, node, tree, GLIDEMARK_DEVICE_TREE_SIZE);
  return ulLevelsUp < ulDepth ? tree[ulLevelsUp] : 0;
}

void RegisterReceiverStatus(tDevice* pReceiver, ULONG ulDevice) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pReceiver);
  if (pInfo == nullptr || pInfo->hDeviceStatusChangeEvent != QD_INVALID_HANDLE_VALUE) return;
  QD_TRACE("GlidemarkScanDeviceNumber %d - Receiver Status Registration..\n", static_cast<int>(ulDevice));
  QD_EVENT_REGISTRATION reg = {};
  reg.DUID = pReceiver->DUID;
  reg.EventType = QD_EVENT_RECEIVER_STATUS;
  reg.UserData = ulDevice;
  reg.Flags = GLIDEMARK_REGISTRATION_FLAGS;
  reg.Callback = GlidemarkReceiverStatusChangeCallback;
  ULONG ulSize = 0;
  const QD_STATUS status = g_pDevMgrApi->DeviceRegisterEvent(pReceiver, &reg, &ulSize, nullptr);
  if (status == QD_SUCCESS) {
    pInfo->hDeviceStatusChangeEvent = reg.hEventHandle;
    return;
  }
  QD_ASSERT(status == QD_CLIENT_UNLOADED);
  QD_TRACE("GlidemarkScanDeviceNumber %d - Receiver Event Failed %08X.\n", static_cast<int>(ulDevice),
           static_cast<unsigned>(status));
}

void ReRegisterEvents(tDevice* pReceiver, ULONG ulDevice) {
  QD_TRACE("GlidemarkScanDeviceNumber %d - Re-Registering Events.\n", static_cast<int>(ulDevice));
  UmdWalkModuleEvents(
      g_pDevMgrApi, UMD_GLIDEMARK, LOCK_GlidemarkScanDeviceReceiver,
      [](tDevice* pDevice, tHWEvent* pHWEvent, void* pReceiver) -> QD_STATUS {
        if (pDevice != pReceiver) return QD_SUCCESS;
        GlidemarkUnregisterHWEvent(pDevice, pHWEvent);
        return GlidemarkRegisterHWEvent(pDevice, pHWEvent);
      },
      pReceiver);
}

struct FindContext {
  ULONG type, number, model, id;
  tDevice* found;
};

tDevice* Find(FindContext ctx) {
  Walk(
      [](tDevice* pDevice, void* p) -> BOOL {
        auto* c = static_cast<FindContext*>(p);
        tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
        if (pInfo == nullptr || pDevice->DeviceType != static_cast<QD_DEVICETYPE>(c->type) ||
            pInfo->ulDeviceNumber != c->number || (c->model != 0 && pInfo->ulDeviceModel != c->model) ||
            (c->id != 0 && pInfo->ulDeviceUniqueId != c->id))
          return TRUE;
        c->found = pDevice;
        return FALSE;
      },
      &ctx);
  return ctx.found;
}

}  // namespace

LRESULT CALLBACK GlidemarkWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_DEVICECHANGE) {
    const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    switch (wParam) {
      case DBT_DEVICEARRIVAL:
      case DBT_DEVICEQUERYREMOVEFAILED:
        if (pHeader != nullptr) GlidemarkQueueEnumeration();
        break;
      case DBT_DEVICEQUERYREMOVE:
      case DBT_DEVICEREMOVEPENDING:
      case DBT_DEVICEREMOVECOMPLETE:
        OnRemoval(pHeader);
        break;
      default:
        QD_TRACE("GlidemarkWindowProc - WM_DEVICECHANGE 0x%X.\n", static_cast<unsigned>(wParam));
    }
    return TRUE;
  }
  if (uMsg == GLIDEMARK_WM_DEVICE_CHANGE) {
    GlidemarkQueueEnumeration();
    return 0;
  }
  if (uMsg >= GLIDEMARK_WM_NOTIFICATION && uMsg < GLIDEMARK_WM_NOTIFICATION + GLIDEMARK_SLOT_COUNT) {
    GlidemarkHandleMessage(uMsg, wParam, lParam);
    return 0;
  }
  // Never 0: WM_NULL must not start a rescan.
  if (g_pZWMain->ulBTConnectMsg != 0 && uMsg == g_pZWMain->ulBTConnectMsg) {
    GlidemarkQueueEnumeration();
    return 0;
  }
  if (uMsg == WM_CLOSE) QD_TRACE("GlidemarkWindowProc - WM_CLOSE.\n");
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void GlidemarkQueueEnumeration() { WndQueueWorkItem(&g_pZWMain->WorkItems.List, GlidemarkEnumeratorThread, nullptr); }

void GlidemarkOnDeviceChange() {
  Walk(
      [](tDevice* pDevice, void*) -> BOOL {
        tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
        if (pInfo != nullptr && !pInfo->bKeepOnRescan) pDevice->UMDPresent[UMD_GLIDEMARK] = 0;
        return TRUE;
      },
      nullptr);
  ULONGLONG ullCount = 0;
  if (MouseIoOpenDriver() && MouseEnumGetDeviceCount(&ullCount))
    for (ULONGLONG n = 0; n < ullCount; ++n) GlidemarkScanDeviceNumber(static_cast<ULONG>(n));

  UmdRemoveGoneDevices(
      g_pDevMgrApi, UMD_GLIDEMARK, LOCK_GlidemarkRescanRemoval,
      [](tDevice* pDevice, void*) -> BOOL {
        return GlidemarkInfo(pDevice) != nullptr && pDevice->UMDPresent[UMD_GLIDEMARK] == 0;
      },
      [](tDevice* pDevice, void*) -> ULONG {
        QD_TRACE("GlidemarkOnDeviceChange - Removing Device %08X.\n", static_cast<unsigned>(pDevice->DUID));
        return GlidemarkInfo(pDevice)->dwRemoveFlags;
      },
      nullptr);
}

void GlidemarkScanDeviceNumber(ULONG n) {
  ULONG M = 0, U = 0, P = 0;
  if (!MouseEnumGetDeviceModel(n, &M)) {
    QD_TRACE("GlidemarkScanDeviceNumber %d - MouseEnumGetDeviceModel Failed.\n", static_cast<int>(n));
    return;
  }
  if (!GetMouseUniqueId(n, &U)) {
    QD_TRACE("GlidemarkScanDeviceNumber %d - GetMouseUniqueId Failed.\n", static_cast<int>(n));
    return;
  }
  if (!MouseEnumGetPluggedModel(n, &P)) P = M;

  ULONG ulLevelsUp = 0;
  bool bSlave = false;
  if ((M == GLIDEMARK_MODEL_SLAVE && P == GLIDEMARK_MODEL_SLAVE) || P == GLIDEMARK_PLUGGED_SLAVE) {
    QD_TRACE("GlidemarkScanDeviceNumber %d - Device is a SLAVE !.\n", static_cast<int>(n));
    bSlave = true;
    ulLevelsUp = 1;
  } else if (M == GLIDEMARK_MODEL_SLAVE_INTERFACE && P == GLIDEMARK_MODEL_SLAVE_INTERFACE) {
    QD_TRACE("GlidemarkScanDeviceNumber %d - Device is a SLAVE, mouse on different USB interface.\n",
             static_cast<int>(n));
    bSlave = true;
    ulLevelsUp = 2;
  }
  GlidemarkConnection connection = {};
  MouseEnumGetDeviceConnection(n, &connection);
  const ULONG B = connection.BusType;
  const DEVINST A = bSlave ? SlaveAncestor(n, ulLevelsUp) : 0;

  bool bReceiver = false, bMouse = false;
  if (M != P) {
    bReceiver = bMouse = true;
  } else if (!MouseEnumProbeSpeed(n) && !bSlave) {
    QD_TRACE("GlidemarkScanDeviceNumber %d - Receiver with no device.\n", static_cast<int>(n));
    bReceiver = true;
  } else {
    QD_TRACE("GlidemarkScanDeviceNumber %d - Corded or Zombie.\n", static_cast<int>(n));
    bMouse = true;
  }
  const ULONG* pFunctions = bSlave ? g_GlidemarkReducedFunctionList : g_GlidemarkFunctionList;
  const ULONG* pEvents = bSlave ? g_GlidemarkReducedEventList : g_GlidemarkEventList;

  tDevice* R = nullptr;
  bool bReceiverLocked = false, bReRegister = false;
  if (bReceiver) {
    R = GlidemarkFindReceiver(n, P);
    if (R != nullptr) {
      bReceiverLocked = AcquireRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkScanDeviceReceiver, R) != FALSE;
      tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(R);
      if (bReceiverLocked && pInfo->ulDeviceUniqueId != U) {
        QD_TRACE("GlidemarkScanDeviceNumber - UniqueId changed from %d to %d.\n",
                 static_cast<int>(pInfo->ulDeviceUniqueId), static_cast<int>(U));
        pInfo->ulDeviceUniqueId = U;
        bReRegister = true;
      }
    } else {
      tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareModelZWID, P, nullptr);
      if (pModel == nullptr) {
        g_pDevMgrApi->DeviceReportUnknown(GLIDEMARK_UNKNOWN_KIND, P, nullptr);
        QD_TRACE("GlidemarkScanDeviceNumber %d - Receiver model is UNSUPPORTED.\n", static_cast<int>(n));
        bMouse = false;
      } else {
        R = g_pDevMgrApi->DeviceCreate(LOCK_GlidemarkScanDeviceReceiver, QD_DEVICETYPE_RECEIVER, UMD_GLIDEMARK, A, 0,
                                       B, sizeof(tGlidemarkDeviceInfo));
        if (R != nullptr) {
          bReceiverLocked = true;
          GlidemarkDeviceInit(R);
          g_pDevMgrApi->DeviceSetModel(UMD_GLIDEMARK, R, pModel);
          tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(R);
          pInfo->ulDeviceModel = P;
          pInfo->ulDeviceNumber = n;
          pInfo->ulDeviceUniqueId = U;
        }
      }
    }
    if (R != nullptr && bReceiverLocked) {
      R->UMDPresent[UMD_GLIDEMARK] = 1;
      g_pDevMgrApi->DeviceStart(R, GLIDEMARK_FLAVOR_ZWR, UMD_GLIDEMARK, pFunctions, pEvents);
    }
  }

  tDevice* D = nullptr;
  bool bMouseLocked = false;
  if (bMouse) {
    D = GlidemarkFindMouse(n, M, U);
    if (D != nullptr) {
      bMouseLocked = AcquireRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkScanDeviceMouse, D) != FALSE;
    } else {
      QD_TRACE("GlidemarkScanDeviceNumber %d - New Mouse.\n", static_cast<int>(n));
      tModelInfo* pModel = nullptr;
      if (bSlave) {
        pModel = g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareDeviceModel, GLIDEMARK_MODEL_GENERIC_MOUSE,
                                                   nullptr);
      } else if (M != 0) {
        pModel = g_pDevMgrApi->DeviceFindModelInfo(R, WndCompareModelZWID, M, nullptr);
        if (pModel == nullptr && M > GLIDEMARK_HIGHEST_SKIPPED_MODEL)
          g_pDevMgrApi->DeviceReportUnknown(GLIDEMARK_UNKNOWN_KIND, M, nullptr);
      }
      if (pModel != nullptr) {
        D = g_pDevMgrApi->DeviceCreate(LOCK_GlidemarkScanDeviceMouse, QD_DEVICETYPE_MOUSE, UMD_GLIDEMARK, A, 0, B,
                                       sizeof(tGlidemarkDeviceInfo));
        if (D != nullptr) {
          bMouseLocked = true;
          GlidemarkDeviceInit(D);
          tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(D);
          pInfo->ulDeviceNumber = n;
          pInfo->ulDeviceUniqueId = U;
          pInfo->ulDeviceModel = M;
          pInfo->ullButtonState = 0;
          g_pDevMgrApi->DeviceSetModel(UMD_GLIDEMARK, D, pModel);
          if (R != nullptr) g_pDevMgrApi->DeviceSetRelationship(UMD_GLIDEMARK, D, R->DUID, DEVICE_RELATION_PARENT);
          if (D->BusType == QD_PS2) {
            const ULONG ulChild = g_pDevMgrApi->DeviceGetCapability(D, QD_CAP_CHLD, FALSE);
            if (ulChild != 0xFFFFFFFF && (ulChild >> 24) == QD_DEVICETYPE_DISPLAY)
              GlidemarkDisplayCreate(D, ulChild & 0xFFFFFF);
          }
          pInfo->dwRemoveFlags = 0;
        }
      }
    }
    if (D != nullptr && bMouseLocked) {
      D->UMDPresent[UMD_GLIDEMARK] = 1;
      g_pDevMgrApi->DeviceStart(D, bSlave ? GLIDEMARK_FLAVOR_ZWH : GLIDEMARK_FLAVOR_ZWR, UMD_GLIDEMARK, pFunctions,
                                pEvents);
    }
  }

  if (R != nullptr && bReceiverLocked) RegisterReceiverStatus(R, n);
  if (R != nullptr && bReceiverLocked && bReRegister) ReRegisterEvents(R, n);
  if (D != nullptr && bMouseLocked) ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkScanDeviceMouse, D);
  if (R != nullptr && bReceiverLocked) ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkScanDeviceReceiver, R);
}

tDevice* GlidemarkFindMouse(ULONG n, ULONG ulModel, ULONG ulId) {
  return Find({QD_DEVICETYPE_MOUSE, n, ulModel, ulId, nullptr});
}

tDevice* GlidemarkFindReceiver(ULONG n, ULONG ulModel) {
  // The receiver's model is never 0 here; a 0 would match any.
  return Find({QD_DEVICETYPE_RECEIVER, n, ulModel, 0, nullptr});
}

void GlidemarkDeviceInit(tDevice* pDevice) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
  if (pInfo == nullptr || !AcquireRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkDeviceInit, pDevice)) return;
  pInfo->ulDeviceModel = 0;
  pInfo->ulDeviceNumber = 0;
  pInfo->ulDeviceUniqueId = 0;
  pInfo->bKeepOnRescan = 0;
  pInfo->pStatusChange = nullptr;
  pInfo->ullButtonState = 0;
  pInfo->hDeviceStatusChangeEvent = QD_INVALID_HANDLE_VALUE;
  pInfo->hExtraButtonsEvent = QD_INVALID_HANDLE_VALUE;
  QD_ASSERT(pDevice->DeviceType == QD_DEVICETYPE_MOUSE || pDevice->DeviceType == QD_DEVICETYPE_RECEIVER ||
            pDevice->DeviceType == QD_DEVICETYPE_DISPLAY);
  ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkDeviceInit, pDevice);
}

void GlidemarkDisplayCreate(tDevice* pMouse, ULONG ulDisplayModel) {
  tModelInfo* pModel = g_pDevMgrApi->DeviceFindModelInfo(nullptr, WndCompareDeviceModel,
                                                         ulDisplayModel | GLIDEMARK_MODEL_DISPLAY_TYPE, nullptr);
  if (pModel == nullptr) return;
  tDevice* pDisplay = g_pDevMgrApi->DeviceCreate(LOCK_GlidemarkDisplayCreate, QD_DEVICETYPE_DISPLAY, UMD_GLIDEMARK,
                                                 pMouse->AncestorInstance, 0, QD_PS2, sizeof(tGlidemarkDeviceInfo));
  if (pDisplay == nullptr) {
    QD_ERROR("GlidemarkDisplayCreate - Failed to Create the display.\n");
    return;
  }
  GlidemarkDeviceInit(pDisplay);
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDisplay);
  const tGlidemarkDeviceInfo* pMouseInfo = GlidemarkInfo(pMouse);
  pInfo->bKeepOnRescan = 1;
  pInfo->ulDeviceNumber = pMouseInfo->ulDeviceNumber;
  pInfo->ulDeviceUniqueId = pMouseInfo->ulDeviceUniqueId;
  pInfo->ulDeviceModel = pMouseInfo->ulDeviceModel;
  pDisplay->AncestorInstance = pMouse->AncestorInstance;
  g_pDevMgrApi->DeviceSetModel(UMD_GLIDEMARK, pDisplay, pModel);
  g_pDevMgrApi->DeviceSetRelationship(UMD_GLIDEMARK, pDisplay, pMouse->DUID, DEVICE_RELATION_PARENT);
  pDisplay->dsp.ulLEDs = g_pDevMgrApi->DeviceGetCapability(pDisplay, QD_CAP_LEDS, FALSE) & 0xFF;
  pDisplay->dsp.dwNewIcons = g_pDevMgrApi->DeviceGetCapability(pDisplay, QD_CAP_ICON, FALSE);
  g_pDevMgrApi->DeviceStart(pDisplay, 0, UMD_GLIDEMARK, g_GlidemarkFunctionList, g_GlidemarkEventList);
  ReleaseRemoveLock(UMD_GLIDEMARK, LOCK_GlidemarkDisplayCreate, pDisplay);
}

BOOL GlidemarkDisconnect(BOOL bDisconnect) {
  BOOL bResult = TRUE;
  if (MouseIoOpenDriver()) {
    const QD_STATUS status = UmdWalkModuleEvents(
        g_pDevMgrApi, UMD_GLIDEMARK, LOCK_GlidemarkDisconnect,
        bDisconnect ? +[](tDevice* pDevice, tHWEvent* pHWEvent, void*) { return GlidemarkUnregisterHWEvent(pDevice, pHWEvent); }
                    : +[](tDevice* pDevice, tHWEvent* pHWEvent, void*) { return GlidemarkRegisterHWEvent(pDevice, pHWEvent); },
        nullptr);
    bResult = status == QD_SUCCESS;
  }
  if (bDisconnect) MouseIoCloseDriver();
  return bResult;
}
