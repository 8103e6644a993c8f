// Protocol 2.0 requests and events: the feature call (one request report,
// one answer), the table of what the module knows of each feature, the
// dispatch of a feature's event reports (battery, reprogrammable controls)
// and the feature settings written back after a reconnection.
#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "SynchMgr.h"
#include "XppCommand.h"
#include "XppEvents.h"
#include "XppModule.h"
#include "XppXrp20.h"

const tXpp20Handler XPP20FeatureTable[XPP20_HANDLER_COUNT] = {
    {XPP20_FID_ROOT, "root", nullptr, nullptr, nullptr, nullptr},
    {XPP20_FID_FEATURE_SET, "iFeatureSet", nullptr, nullptr, nullptr, nullptr},
    {XPP20_FID_FEATURE_INFO, "iFeatureInfo", nullptr, nullptr, nullptr, nullptr},
    {XPP20_FID_FIRMWARE, "iFirmwareVersion", XPP20ScanIFirmwareVersion, nullptr, nullptr, nullptr},
    {XPP20_FID_NAME_AND_TYPE, "iDeviceNameAndType", XPP20ScanIDeviceNameAndType, nullptr, nullptr, nullptr},
    {XPP20_FID_BATTERY, "Battery", XPP20ScanIBatteryStatus, XPP20InitBatteryStatus, XPP20DispatchBatteryStatus,
     nullptr},
    {XPP20_FID_REPROG_CONTROLS, "ReprogControls", XPP20ScanIReprogControls, nullptr, XPP20DispatchReprogControls,
     nullptr},
    {XPP20_FID_VERTICAL_SCROLLING, "IVerticalScrolling", XPP20ScanIVerticalScrolling, nullptr, nullptr, nullptr},
    {XPP20_FID_HIRES_SCROLLING, "IHiResScrolling", XPP20ScanIHiResScrolling, nullptr, nullptr,
     XPP20RestoreHiResScrolling},
    {XPP20_FID_MOUSE_POINTER, "IMousePointer", XPP20ScanIMousePointer, nullptr, nullptr, nullptr},
    {XPP20_FID_FN_INVERSION, "IFnInversion", XPP20ScanIFnInversion, nullptr, nullptr, XPP20RestoreIFnInversion},
    {XPP20_FID_ENCRYPTION, "IEncryption", XPP20ScanIEncryption, nullptr, nullptr, nullptr},
    {XPP20_FID_KEYBOARD_LAYOUT, "IKeyboardLayout", XPP20ScanIKeyboardLayout, nullptr, nullptr, nullptr},
    {XPP20_FID_ANY, "any other", XPP20ScanUnknownFeature, nullptr, nullptr, nullptr},
};

const tXpp20Handler* XPP20FindHandler(ULONG ulFeatureId) {
  for (const tXpp20Handler& entry : XPP20FeatureTable)
    if (entry.ulFeatureId == ulFeatureId || entry.ulFeatureId == XPP20_FID_ANY) return &entry;
  return &XPP20FeatureTable[XPP20_HANDLER_COUNT - 1];
}

namespace {

// The entry of the id before the catch-all one, or null: init and dispatch
// belong to known features only.
const tXpp20Handler* KnownHandler(ULONG ulFeatureId) {
  const tXpp20Handler* pEntry = XPP20FindHandler(ulFeatureId);
  return pEntry->ulFeatureId == XPP20_FID_ANY ? nullptr : pEntry;
}

bool HasSoftwareId(const BYTE* pReport) { return (pReport[3] & 0x0F) != 0; }
ULONG EventNumber(const BYTE* pReport) { return pReport[3] >> 4; }

USHORT* LastControlIds(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pDevice->DeviceType == QD_DEVICETYPE_MOUSE ? pInfo->kind.mse.LastControlIds : pInfo->kind.kbd.LastControlIds;
}

void SendControl(tDevice* pDevice, USHORT usId, bool bPressed) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD) {
    if (pInfo->kind.kbd.pKeyEvent)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->kind.kbd.pKeyEvent,
                                        (bPressed ? 0x01F00000u : 0x02F00000u) + usId, nullptr, 0);
  } else if (pInfo->kind.mse.pButtonEvent) {
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->kind.mse.pButtonEvent,
                                      (bPressed ? 0xF0010000u : 0xF0020000u) + usId, nullptr, 0);
  }
}

QD_STATUS RestoreSavedByte(tDevice* pDevice, ULONG ulIndex, LONG lSaved) {
  if (lSaved == -1) return QD_SUCCESS;
  const BYTE ucValue = static_cast<BYTE>(lSaved);
  return XPP20FeatureFunctionCall(pDevice, ulIndex, 1, &ucValue, 1, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The feature call.

tXpp20Calls g_Xpp20Calls = {XppCachedFeatureIndex, XppFeatureCallOverEngine};

QD_STATUS XPP20GetCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex) {
  return g_Xpp20Calls.GetCachedFeatureIndex(pDevice, ulFeatureId, pulIndex);
}

QD_STATUS XPP20FeatureFunctionCall(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pAnswer, ULONG* pulAnswerLength) {
  return g_Xpp20Calls.FeatureFunctionCall(pDevice, ulFeatureIndex, ulFunction, pParameters, ulParameterLength,
                                          pAnswer, pulAnswerLength);
}

QD_STATUS XppFeatureCallOverEngine(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pAnswer, ULONG* pulAnswerLength) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (ulParameterLength > XPP20_LONG_PARAMETERS || (ulParameterLength && !pParameters)) {
    QD_ERROR("%d parameter bytes do not fit a request.", static_cast<int>(ulParameterLength));
    return QD_INVALID_PARAMETER;
  }
  if (!CriticalRegionEnter(pInfo->hCommandMutex, pInfo->hStopDeviceEvent)) {
    QD_ERROR("GetMutex(0x%08X) failed. - Device 0x%08X '%s'.", DbgLo32(pInfo->hCommandMutex),
             DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
    return QD_MUTEX_ERROR;
  }
  tColInfo* pCol = nullptr;
  if (ulParameterLength <= XPP20_SHORT_PARAMETERS && pInfo->pCol[XPP_COL_SHORT])
    pCol = pInfo->pCol[XPP_COL_SHORT];
  else if (pInfo->pCol[XPP_COL_LONG])
    pCol = pInfo->pCol[XPP_COL_LONG];
  if (!pCol) {
    QD_ERROR("Found no valid XRP collection to send the command.");
    CriticalRegionLeave(pInfo->hCommandMutex);
    return QD_INTERNAL_ERROR;
  }
  XrppReport report = {};
  report[0] = pCol->ucReportId;
  report[1] = *pInfo->pucDeviceIndex;
  report[2] = static_cast<BYTE>(ulFeatureIndex);
  report[3] = static_cast<BYTE>((ulFunction << 4) | XPP20_SOFTWARE_ID);
  if (ulParameterLength) memcpy(report + 4, pParameters, ulParameterLength);
  QD_STATUS status = XPPSendCommand(pDevice, pCol, report, 2000, 2);
  if (pulAnswerLength) {
    // An error answer leaves the request in the buffer: nothing to give.
    const LONG lLength = status == QD_SUCCESS ? static_cast<LONG>(pInfo->dwResponseSize) - 4 : 0;
    if (pAnswer && lLength > 0) {
      if (static_cast<ULONG>(lLength) <= *pulAnswerLength) {
        memcpy(pAnswer, report + 4, lLength);
      } else {
        QD_ERROR("Output buffer too small (Got %d, needed %d).", static_cast<int>(*pulAnswerLength),
                 static_cast<int>(lLength));
        status = QD_INTERNAL_ERROR;
      }
    }
    *pulAnswerLength = lLength > 0 ? static_cast<ULONG>(lLength) : 0;
  }
  CriticalRegionLeave(pInfo->hCommandMutex);
  return status;
}

// ---------------------------------------------------------------------------
// Events.

ULONG XPP20DispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG /*ulParam*/, tColInfo* /*pColInfo*/) {
  if (pReport[1] != *XppInfo(pDevice)->pucDeviceIndex) return 0;
  const tXpp20Handler* pEntry = KnownHandler(XPP20GetFeatureAtIndex(pDevice, pReport[2]));
  return pEntry && pEntry->Dispatch ? pEntry->Dispatch(pDevice, pReport) : 0;
}

void XPP20InitBatteryStatus(tDevice* pDevice, const tFeatureRecord* pRecord) {
  const ULONG* pWords = XppRecordWords(const_cast<tFeatureRecord*>(pRecord));
  if (pRecord->ulSize < sizeof *pRecord + 5 * sizeof(ULONG)) {
    QD_ERROR("Battery record of %d bytes is too short.", static_cast<int>(pRecord->ulSize));
    return;
  }
  pDevice->ulBatteryRange = pWords[0];
  pDevice->ulNominalBatteryMileage = pWords[4];
}

void XPP20UpdateBatteryStatus(tDevice* pDevice, const BYTE* pBytes) {
  const BYTE ucLevel = pBytes[0];
  const BYTE ucStatus = pBytes[2];
  static constexpr QD_POWER_STATE kPowerStates[8] = {1, 2, 3, 3, 6, 4, 4, 4};
  pDevice->PowerState = ucStatus < 8 ? kPowerStates[ucStatus] : 0;
  if (ucLevel == pDevice->ulRawBatteryValue) return;
  if (ucLevel > 100) {
    QD_WARN("Invalid battery value %d.", ucLevel);
    return;
  }
  pDevice->ulRawBatteryValue = ucLevel;
  const ULONG ulRange = pDevice->ulBatteryRange;
  if (ulRange >= 5) {
    pDevice->ulBatteryLevel = ucLevel * ulRange / 100;
  } else if (ulRange < 2) {
    QD_ERROR("Invalid battery range (%d).", static_cast<int>(ulRange));
  } else {
    static constexpr ULONG kThresholds[3][5] = {{0, 10, 100}, {0, 10, 30, 100}, {0, 10, 30, 80, 100}};
    const ULONG* pList = kThresholds[ulRange - 2];
    ULONG ulPosition = 0;
    while (ulPosition < ulRange && pList[ulPosition] < ucLevel) ++ulPosition;
    pDevice->ulBatteryLevel = ulPosition;
  }
}

ULONG XPP20DispatchBatteryStatus(tDevice* pDevice, const BYTE* pReport) {
  if (HasSoftwareId(pReport)) return 0;
  if (EventNumber(pReport) != 0) {
    QD_WARN("Unexpected battery event : %d.", static_cast<int>(EventNumber(pReport)));
    return 0;
  }
  DbgPrintData("Battery (0x1000) Level Event[0] : ", pReport + 4, 3);
  const QD_POWER_STATE oldState = pDevice->PowerState;
  const ULONG ulOldRaw = pDevice->ulRawBatteryValue;
  XPP20UpdateBatteryStatus(pDevice, pReport + 4);
  tHWEvent* pStatus = XppInfo(pDevice)->pStatusEvent;
  if (pStatus) {
    if (pDevice->PowerState != oldState)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pStatus, XppStatusParam(6, pDevice->PowerState), nullptr, 0);
    if (pDevice->ulRawBatteryValue != ulOldRaw)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pStatus, XppStatusParam(5, pDevice->ulRawBatteryValue), nullptr, 0);
  }
  return 1;
}

ULONG XPP20DispatchReprogControls(tDevice* pDevice, const BYTE* pReport) {
  if (HasSoftwareId(pReport)) return 0;
  if (EventNumber(pReport) != 0) {
    QD_WARN("Unexpected reprog conrol event : %d.", static_cast<int>(EventNumber(pReport)));
    return 0;
  }
  DbgPrintData("ReprogControls (0x1B00) ControlIDBroadcastEvent Event[0] : ", pReport + 4, 16);
  if (pDevice->DeviceType != QD_DEVICETYPE_KEYBOARD && pDevice->DeviceType != QD_DEVICETYPE_MOUSE) {
    QD_ERROR("unexpected device type %d", static_cast<int>(pDevice->DeviceType));
    return 0;
  }
  USHORT* pLast = LastControlIds(pDevice);
  USHORT held[4];
  for (ULONG i = 0; i < 4; ++i) held[i] = static_cast<USHORT>(pReport[4 + 2 * i] << 8 | pReport[5 + 2 * i]);
  for (USHORT usId : held) {
    if (usId == 0) continue;
    bool bStillHeld = false;
    for (ULONG j = 0; j < 4 && !bStillHeld; ++j) {
      if (pLast[j] == usId) {
        pLast[j] = 0;
        bStillHeld = true;
      }
    }
    if (!bStillHeld) SendControl(pDevice, usId, true);
  }
  for (ULONG j = 0; j < 4; ++j)
    if (pLast[j] != 0) SendControl(pDevice, pLast[j], false);
  memcpy(pLast, held, sizeof held);
  return 1;
}

// ---------------------------------------------------------------------------
// Restoring.

QD_STATUS XPP20RestoreHiResScrolling(tDevice* pDevice, ULONG ulIndex) {
  return RestoreSavedByte(pDevice, ulIndex, XppInfo(pDevice)->ucHiResScrollingState);
}

QD_STATUS XPP20RestoreIFnInversion(tDevice* pDevice, ULONG ulIndex) {
  return RestoreSavedByte(pDevice, ulIndex, XppInfo(pDevice)->ucFnInversionState);
}

void XPP20RestoreFeatures(tDevice* pDevice) {
  for (const tXpp20Handler& entry : XPP20FeatureTable) {
    if (!entry.Restore) continue;
    ULONG ulIndex = 0;
    if (XPP20GetCachedFeatureIndex(pDevice, entry.ulFeatureId, &ulIndex) != QD_SUCCESS) continue;
    const QD_STATUS status = entry.Restore(pDevice, ulIndex);
    QD_TRACE("%s at index %d restored: 0x%08X.", entry.sName, static_cast<int>(ulIndex), static_cast<unsigned>(status));
  }
}
