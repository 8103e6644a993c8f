// The filter-module manager's path from a found interface to a device
// record: the open, the identity in the device instance identifier, the
// model, the device's type, ancestor and index, and the kind's set-up.
#include "UmdMgr.h"

#include <cctype>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvSettings.h"
#include "IniDb.h"
#include "ModelCompare.h"
#include "QdDevice.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "WndEnum.h"
#include "WndWindow.h"

namespace {

constexpr BYTE UMD_NO_QJ_ID = 255;
constexpr ULONG UMD_UNKNOWN_USB_DEVICE = 3;

const char* DbgDeviceTypeName(ULONG ulType) {
  static const char* const names[] = {"QD_DEVICETYPE_GLOBAL",  "QD_DEVICETYPE_MOUSE",   "QD_DEVICETYPE_KEYBOARD",
                                      "QD_DEVICETYPE_RECEIVER", "QD_DEVICETYPE_DISPLAY", "QD_DEVICETYPE_AUDIO"};
  return ulType < sizeof names / sizeof names[0] ? names[ulType] : "QD_DEVICETYPE_UNKNOWN";
}

// The `digits` characters after the first `marker`, as hexadecimal; false
// when the marker is absent or they are not all hexadecimal digits.
bool HexAfter(const char* sId, const char* sMarker, int digits, ULONG* pValue, const char** ppFound = NULL) {
  const char* p = strstr(sId, sMarker);
  if (p == NULL) return false;
  p += strlen(sMarker);
  ULONG v = 0;
  for (int i = 0; i < digits; ++i) {
    if (!isxdigit(static_cast<unsigned char>(p[i]))) return false;
    v = v * 16 + (isdigit(static_cast<unsigned char>(p[i])) ? p[i] - '0' : (toupper(p[i]) - 'A' + 10));
  }
  *pValue = v;
  if (ppFound) *ppFound = p;
  return true;
}

BOOL InteractWithOpenedDevice(UmdGlobal* pUmdGlobal, HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData,
                              PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail, HANDLE hHandle, HDEVNOTIFY hNotification) {
  DevMgrApi* pApi = pUmdGlobal->pDevMgrApi;
  ULONG ulVendor = 0, ulProduct = 0, ulRevision = 0;
  BYTE ucInterface = 0, ucCollection = 0, ucQjId = UMD_NO_QJ_ID;
  BOOL bSingleInterface = TRUE;
  if (!UmdGetVidAndPidAndRev(hDevInfo, pDevInfoData, &ulVendor, &ulProduct, &ulRevision, &ucInterface, &ucCollection,
                             &bSingleInterface, &ucQjId)) {
    QD_TRACE("Exit (GetVidAndPid failed)\n");
    return FALSE;
  }
  QD_TRACE("VID:0x%04X - PID:0x%04X - Rev:0x%04X - Intf#:%d - Col#:%d SingleInterface: %d  QjId: %d\n",
           static_cast<unsigned>(ulVendor), static_cast<unsigned>(ulProduct), static_cast<unsigned>(ulRevision),
           ucInterface, ucCollection, bSingleInterface, ucQjId);
  if (ulVendor == 0 || ulProduct == 0) {
    QD_TRACE("Exit (VID or PID was 0)\n");
    return FALSE;
  }
  HIDD_ATTRIBUTES identity = {};
  identity.VendorID = static_cast<USHORT>(ulVendor);
  identity.ProductID = static_cast<USHORT>(ulProduct);
  identity.VersionNumber = static_cast<USHORT>(ulRevision);
  tModelInfo* pModel = pApi->DeviceFindModelInfo(NULL, WndCompareModelUsbIdentity, MODEL_IDENTITY_USB_SIZE, &identity);
  if (pModel == NULL) {
    if (ulVendor == MakerVendorId) {
      QD_TRACE("THIS TARVELLO DEVICE IS NOT SUPPORTED\n");
      pApi->DeviceReportUnknown(UMD_UNKNOWN_USB_DEVICE, ulProduct, NULL);
    }
    QD_TRACE("Exit (unsupported device)\n");
    return FALSE;
  }

  DEVINST tree[UMD_DEVICE_TREE_SIZE] = {};
  const ULONG ulTreeSize = WndBuildDeviceTree(pApi, pDevInfoData->DevInst, tree, UMD_DEVICE_TREE_SIZE);
  if (ucQjId != UMD_NO_QJ_ID) QD_TRACE("QJ Device index %d detected.", ucQjId);
  const ULONG ulDepth = pModel->sDepth ? IniParseIntValue(pModel->sDepth, pUmdGlobal->sTag) : 0;
  UmdPlacement place = UmdPlaceDevice(ulDepth, ulTreeSize, ucInterface, ucCollection, ucQjId);
  if (place.ulDeviceType == QD_DEVICETYPE_GLOBAL) {
    if (UmdIsOwnDevicePath(pUmdGlobal, pModel->sMinterm)) {
      place.ulDeviceType = pModel->Model >> 24;
      QD_TRACE("UMD %d '%s' is in minterm (%s). Creating %s.", static_cast<int>(pUmdGlobal->DeviceUMD),
               pUmdGlobal->sTag, pModel->sMinterm, DbgDeviceTypeName(place.ulDeviceType));
    } else {
      place.ulDeviceType = pUmdGlobal->DefaultDeviceType;
      QD_TRACE("UMD %d is not in minterm (%s). Creating %s", static_cast<int>(pUmdGlobal->DeviceUMD),
               pModel->sMinterm ? pModel->sMinterm : "", DbgDeviceTypeName(place.ulDeviceType));
    }
  }
  if (place.ulDeviceType == QD_DEVICETYPE_RECEIVER) place.ulDeviceIndex = ucInterface + 1u;

  tDevice* pDevice = pApi->DeviceCreate(LOCK_UmdCreateDevice, place.ulDeviceType, pUmdGlobal->DeviceUMD,
                                        tree[place.ulAncestorDepth], place.ulDeviceIndex, QD_USB,
                                        pUmdGlobal->ulDevInfoSize);
  if (pDevice == NULL) {
    QD_TRACE("FoundDevice - failed to create a new device\n");
    QD_ASSERT(pDevice != NULL);
    return FALSE;
  }
  UmdDevInfo* pInfo = pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  if (pInfo == NULL) {
    // Nowhere to keep the handle: the device's clean-up could never close
    // it, so the caller closes it and its notification now.
    QD_TRACE("FoundDevice - no device information block\n");
    ReleaseRemoveLock(pUmdGlobal->DeviceUMD, LOCK_UmdCreateDevice, pDevice);
    return FALSE;
  }
  {
    pInfo->hHandleNotification = hNotification;
    pInfo->hHandle = hHandle;
    lstrcpynA(pInfo->sPath, pDetail->DevicePath, sizeof pInfo->sPath);
    pInfo->ulVendorID = ulVendor;
    pInfo->ulProductID = ulProduct;
    pInfo->ulVersion = ulRevision;
    pInfo->ucInterface = ucInterface;
    pInfo->bSingleInterface = bSingleInterface;
    pInfo->diDeviceNode = tree[0];
  }
  if (pUmdGlobal->pUmdCallbackDeviceInit(pDevice, NULL, pModel)) {
    UmdStartEventThread(pUmdGlobal, pDevice, pInfo);
    if (pUmdGlobal->pUmdCallbackDeviceStart(pDevice)) pDevice->UMDPresent[pUmdGlobal->DeviceUMD] = 1;
  }
  ReleaseRemoveLock(pUmdGlobal->DeviceUMD, LOCK_UmdCreateDevice, pDevice);
  return TRUE;
}

}  // namespace

UmdPlacement UmdPlaceDevice(ULONG ulDepthValue, ULONG ulTreeSize, BYTE ucInterface, BYTE ucCollection, BYTE ucQjId) {
  UmdPlacement place = {0, QD_DEVICETYPE_GLOBAL, 0};
  if (ucQjId != UMD_NO_QJ_ID) place.ulDeviceIndex = 256u + ucQjId;
  if (ulDepthValue != 0) {
    place.ulAncestorDepth = ulDepthValue & 0xF;
    if (const ULONG ulType = (ulDepthValue >> 4) & 0xF) {
      place.ulDeviceType = ulType;
      QD_TRACE("Device Type Override to %s.", DbgDeviceTypeName(ulType));
    }
    for (int shift = 8; shift <= 24; shift += 8) {
      const ULONG ulByte = (ulDepthValue >> shift) & 0xFF;
      if (ulByte == 0) continue;
      QD_TRACE("Found Override byte %02X", static_cast<unsigned>(ulByte));
      if (ucCollection > 15 || ucInterface > 15) {
        QD_WARN("Device Collection (%d) or Interface (%d) is to large for Index Override.", ucCollection, ucInterface);
        continue;
      }
      const ULONG ulNumber = ulByte >> 4;
      if (ucCollection != 0) {
        if (ulNumber != ucCollection) continue;
        if (place.ulDeviceIndex != 0) QD_ERROR("Index override error %d (Collection)", static_cast<int>(place.ulDeviceIndex));
        place.ulDeviceIndex = ulByte & 0xF;
        QD_TRACE("Collection %d Device Index Override to %d.", ucCollection, static_cast<int>(place.ulDeviceIndex));
      } else {
        if (ulNumber != ucInterface) continue;
        if (place.ulDeviceIndex != 0) QD_ERROR("Index override error %d (Interface).", static_cast<int>(place.ulDeviceIndex));
        place.ulDeviceIndex = ulByte & 0xF;
        QD_TRACE("Interface %d Device Index Override to %d.", ucInterface, static_cast<int>(place.ulDeviceIndex));
      }
    }
    QD_ASSERT(place.ulAncestorDepth < ulTreeSize);
    if (place.ulAncestorDepth >= ulTreeSize) place.ulAncestorDepth = 0;
  }
  QD_TRACE("Ancestor Depth '%s' = %d. Device Index:%d.\n", "", static_cast<int>(place.ulAncestorDepth),
           static_cast<int>(place.ulDeviceIndex));
  return place;
}

BOOL UmdIsOwnDevicePath(const UmdGlobal* pUmdGlobal, const char* sText) {
  return pUmdGlobal != NULL && sText != NULL && *sText != '\0' && pUmdGlobal->sTag[0] != '\0' &&
         strstr(sText, pUmdGlobal->sTag) != NULL;
}

BOOL UmdParseInstanceId(const char* sInstanceId, ULONG* pVendor, ULONG* pProduct, ULONG* pRevision, BYTE* pInterface,
                        BYTE* pCollection, BOOL* pSingleInterface, BYTE* pQjId) {
  char sId[512];
  lstrcpynA(sId, sInstanceId ? sInstanceId : "", sizeof sId);
  CharUpperA(sId);
  ULONG v = 0;
  bool bVendor = false, bProduct = false;
  if (HexAfter(sId, "VID_", 4, &v) || HexAfter(sId, "VID&0002", 4, &v)) {
    *pVendor = v;
    bVendor = true;
    QD_TRACE("Found VID:'%04X'\n", static_cast<unsigned>(v));
  }
  if (HexAfter(sId, "PID_", 4, &v) || HexAfter(sId, "PID&", 4, &v)) {
    *pProduct = v;
    bProduct = true;
    QD_TRACE("Found PID:'%04X'.", static_cast<unsigned>(v));
  }
  *pRevision = 0;
  if (HexAfter(sId, "REV_", 4, &v)) {
    *pRevision = v;
    QD_TRACE("Found REV:'%04X'.", static_cast<unsigned>(v));
  }
  *pInterface = 0;
  *pSingleInterface = strstr(sId, "MI_") == NULL;
  if (!*pSingleInterface) {
    if (HexAfter(sId, "MI_", 2, &v)) *pInterface = static_cast<BYTE>(v);
    QD_TRACE("Found INTERFACE:'%02X'", *pInterface);
  } else {
    QD_TRACE("Found only one INTERFACE.");
  }
  *pQjId = UMD_NO_QJ_ID;
  if (HexAfter(sId, "WI_", 2, &v)) {
    *pQjId = static_cast<BYTE>(v);
    QD_TRACE("Found WI:'%02X'", *pQjId);
  }
  *pCollection = 0;
  if (HexAfter(sId, "COL", 2, &v)) {
    *pCollection = static_cast<BYTE>(v);
    QD_TRACE("Found COLLECTION:'%02X'", *pCollection);
  }
  return bVendor && bProduct;
}

BOOL UmdGetVidAndPidAndRev(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, ULONG* pVendor, ULONG* pProduct,
                           ULONG* pRevision, BYTE* pInterface, BYTE* pCollection, BOOL* pSingleInterface,
                           BYTE* pQjId) {
  const tDevPort* pPort = DevPort();
  DWORD dwSize = 0;
  if (!pPort->pSetupDiGetDeviceInstanceIdA(hDevInfo, pDevInfoData, NULL, 0, &dwSize)) {
    const DWORD dwError = GetLastError();
    if (dwError != ERROR_INSUFFICIENT_BUFFER) {
      QD_TRACE("GetLastError(bStatus:%d) 0x%X(d%d)", 0, static_cast<unsigned>(dwError), static_cast<int>(dwError));
      QD_ASSERT(dwError == ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
  }
  if (dwSize == 0) return FALSE;
  char* sId = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, dwSize));
  if (sId == NULL) return FALSE;
  BOOL bResult = FALSE;
  if (!pPort->pSetupDiGetDeviceInstanceIdA(hDevInfo, pDevInfoData, sId, dwSize, NULL)) {
    QD_TRACE("SetupDiGetDeviceInstanceId( ) returned Error:%d.", static_cast<int>(GetLastError()));
  } else {
    sId[dwSize - 1] = '\0';
    QD_TRACE("HardwareId:'%s'.", sId);
    bResult = UmdParseInstanceId(sId, pVendor, pProduct, pRevision, pInterface, pCollection, pSingleInterface, pQjId);
  }
  HeapFree(GetProcessHeap(), 0, sId);
  return bResult;
}

BOOL UmdFoundDevice(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                    PVOID pContext) {
  auto* pEnum = static_cast<UmdEnumContext*>(pContext);
  UmdGlobal* pUmdGlobal = pEnum->pUmdGlobal;
  if (pEnum->sPathFilter != NULL && _stricmp(pEnum->sPathFilter, pDetail->DevicePath) != 0) {
    QD_TRACE("exit, device filter mismatch");
    return TRUE;
  }
  if (tDevice* pDevice = UmdFindDeviceFromNode(pUmdGlobal, pDevInfoData->DevInst, LOCK_UmdFoundDevice)) {
    QD_TRACE("FoundDevice - Device %08X (Type %d) is using this path\n", static_cast<unsigned>(pDevice->DUID),
             static_cast<int>(pDevice->DeviceType));
    pDevice->UMDPresent[pUmdGlobal->DeviceUMD] = 1;
    ReleaseRemoveLock(pUmdGlobal->DeviceUMD, LOCK_UmdFoundDevice, pDevice);
    QD_TRACE("FoundDevice - Exit (already in list)\n");
    return TRUE;
  }
  HANDLE hHandle = DevPort()->pCreateFileA(pDetail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED, NULL);
  if (hHandle == INVALID_HANDLE_VALUE) {
    QD_TRACE("FoundDevice - Failed to open interface. Error: %d\n", static_cast<int>(GetLastError()));
    QD_TRACE("FoundDevice - Exit (failed to open handle)\n");
    return TRUE;
  }
  HDEVNOTIFY hNotification = NULL;
  const tMainData* pMain = pUmdGlobal->pDevMgrApi->pMain;
  if (!(pMain && pMain->bClosing)) {
    hNotification = WndRegisterHandleChangeNotifications(pUmdGlobal->hWnd, hHandle);
    if (hNotification == NULL) {
      QD_TRACE("WndRegisterHandleChangeNotifications failed, err=%d\n", static_cast<int>(GetLastError()));
      CloseHandle(hHandle);
      return TRUE;
    }
  }
  if (!InteractWithOpenedDevice(pUmdGlobal, hDevInfo, pDevInfoData, pDetail, hHandle, hNotification)) {
    QD_TRACE("FoundDevice - line: %d !bStatus\n", __LINE__);
    if (hNotification != NULL) WndUnregisterDeviceChangeNotifications(hNotification);
    const BOOL bStatus = CloseHandle(hHandle);
    QD_ASSERT(bStatus);
  }
  QD_TRACE("FoundDevice - Exit\n");
  return TRUE;
}
