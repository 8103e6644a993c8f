// What the module does to its devices when the machine suspends or resumes
// and when the console session goes or comes back. Each callback walks one
// device under its remove lock and always lets the walk go on; a device this
// module only shares is left alone.
//
// While the console session is away the module keeps no reader on its
// devices: disconnect gives the devices their own settings back and then
// stops the readers; connect starts the readers before the devices are
// configured again, so that the answers of the configuration are read.
#include "DbgTrace.h"
#include "XppDevices.h"
#include "XppDisplay.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppModule.h"
#include "XppReader.h"
#include "XppReceiver.h"
#include "XppRegister.h"
#include "XppSession.h"

namespace {

// Register slots (XPP_NAMED_REGISTERS order).
constexpr ULONG kSlotReport = 0;    // 0x00
constexpr ULONG kSlotFeatures = 1;  // 0x01

// Capability 6, bits 0-1: how a Bluetooth child comes back from a suspend.
constexpr ULONG kBtRuleMask = 3;
constexpr ULONG kBtRuleForgetName = 2;

// The display's own face while the session is away: the clock, no lines,
// both controls back to their defaults.
struct tDisplayModeRecord {
  ULONG ulSize;
  ULONG ulMode;
  ULONG ulReserved;
};
struct tDisplayLinesRecord {
  ULONG ulSize;
  LONG lLine;  // -1: all lines
  ULONG ulAction;  // 1 clear
  ULONG ulTextSize;
  ULONGLONG Text;
  ULONGLONG Reserved;
};
struct tDisplayControlRecord {
  ULONG ulSize;
  ULONG ulControl;
  ULONG ulValue;
  ULONG ulReserved;
};
static_assert(sizeof(tDisplayModeRecord) == 12 && sizeof(tDisplayLinesRecord) == 32 &&
              sizeof(tDisplayControlRecord) == 16);
constexpr ULONG kDisplayClock = 2;
constexpr ULONG kInternalCall = 1;  // register-write flag of the module's own display writes

bool CreatedHere(const tDevice* pDevice) { return (pDevice->UMDcreated & (1u << UMD_XRPP)) && XppInfo(pDevice); }

void CheckRestore(QD_STATUS status) { QD_ASSERT((QD_SUCCESS == status) || (QD_DEVICE_NOT_CAPABLE == status)); }

void ResetDisplay(tDevice* pDevice) {
  ULONG ulSize = 0;
  tDisplayModeRecord mode = {12, kDisplayClock, 0};
  CheckRestore(XPPDisplaySetMode(pDevice, &mode, &ulSize, kInternalCall));
  tDisplayLinesRecord lines = {32, -1, 1, 0, 0, 0};
  CheckRestore(XPPDisplaySetLines(pDevice, &lines, &ulSize, kInternalCall));
  tDisplayControlRecord control = {16, 2, 0, 0};
  CheckRestore(XPPDisplaySetControls(pDevice, &control, &ulSize, kInternalCall));
  control = {16, 1, 0x1011, 0};
  CheckRestore(XPPDisplaySetControls(pDevice, &control, &ulSize, kInternalCall));
}

}  // namespace

BOOL XPPSuspendCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  QD_TRACE("XPPSuspendCallback - Entry - %08X (%s).\n", DbgLo32(pDevice->DUID), pDevice->sModelName);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if ((pInfo->dwFlags & XPP_FLAG_CHILD) && pDevice->DeviceType != QD_DEVICETYPE_RECEIVER &&
      pInfo->ulDeviceMode != XPP_MODE_HCI) {
    if ((XppCap(pDevice, QD_CAP_BT) & kBtRuleMask) == kBtRuleForgetName)
      pDevice->sPersitentName[0] = '\0';
    else
      XPPSetDisconnectedState(pDevice);
  }
  pInfo->lTraficInfo = 0;
  QD_TRACE("XPPSuspendCallback - Exit.\n");
  return TRUE;
}

BOOL XPPResumeCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  QD_TRACE("XPPResumeCallback - Entry - %08X (%s).\n", DbgLo32(pDevice->DUID), pDevice->sModelName);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER && pInfo->ulDeviceMode != XPP_MODE_HCI) {
    XPPRcvScanDevices(pDevice);
    g_pDevMgrApi->DeviceParseList(XPPFindSleepingChilds, 0, reinterpret_cast<void*>(pDevice->DUID), UMD_XRPP);
  }
  if (pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && pDevice->ParentDevice == QD_INVALID_DUID_VALUE)
    XPPReconfigureDevice(pDevice);
  QD_TRACE("XPPResumeCallback - Exit.\n");
  return TRUE;
}

BOOL XPPDisconnectCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  QD_TRACE("XPPDisconnectCallback - Entry - %08X (%s).\n", DbgLo32(pDevice->DUID), pDevice->sModelName);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo->XppVersion != 2) {
    QD_TRACE("XPPDisconnectCallback - DISCONNECTING.\n");
    CheckRestore(XPPRestoreRegister(pDevice, XppSlotRegister(pInfo, kSlotFeatures), 1));
    CheckRestore(XPPRestoreRegister(pDevice, XppSlotRegister(pInfo, kSlotReport), 1));
    if (pDevice->DeviceType == QD_DEVICETYPE_MOUSE) {
      CheckRestore(XPPRestoreRegister(pDevice, pInfo->kind.mse.ucSlot63 ? pInfo->kind.mse.ucSlot63 : 0x63, 1));
      CheckRestore(XPPRestoreRegister(pDevice, pInfo->kind.mse.ucSlot65 ? pInfo->kind.mse.ucSlot65 : 0x65, 1));
    }
    if (pDevice->DeviceType == QD_DEVICETYPE_DISPLAY) ResetDisplay(pDevice);
  }
  QD_TRACE("XPPDisconnectCallback - Exit - %08X.\n", DbgLo32(pDevice->DUID));
  return TRUE;
}

BOOL XPPStopReadThreadCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  QD_TRACE("XPPStopReadThreadCallback - Entry.\n");
  vHOTCleanUp(pDevice);
  XPPStopReadThread(pDevice, nullptr);
  QD_TRACE("XPPStopReadThreadCallback - Exit.\n");
  return TRUE;
}

BOOL XPPStartReadThreadCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  XPPStartReadThread(pDevice);
  HOTDeviceInit(pDevice);
  return TRUE;
}

BOOL XPPConnectCallback(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* /*pContext*/) {
  if (!CreatedHere(pDevice)) return TRUE;
  QD_TRACE("XPPConnectCallback - Entry - %08X.\n", DbgLo32(pDevice->DUID));
  QD_TRACE("XPPConnectCallback - RECONNECTING %08X '%s'.\n", DbgLo32(pDevice->DUID), pDevice->sModelName);
  XPPReconfigureDevice(pDevice);
  if (pDevice->DeviceType == QD_DEVICETYPE_RECEIVER) {
    XPPRcvDetectModeChange(pDevice);
    XPPRcvScanDevices(pDevice);
  }
  QD_TRACE("XPPConnectCallback - Exit - %08X.\n", DbgLo32(pDevice->DUID));
  return TRUE;
}
