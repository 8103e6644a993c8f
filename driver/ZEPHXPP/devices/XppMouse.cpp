// Mice of the report protocol: the start-up that installs the mouse's
// dispatcher, starts its reader and starts it in the driver layer with the
// module's served lists, and the mouse notifications that become client
// events.
#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppBattery.h"
#include "XppDevices.h"
#include "XppEvents.h"
#include "XppModule.h"
#include "XppMouse.h"
#include "XppRadio.h"
#include "XppReader.h"
#include "XppRegSettings.h"
#include "XppXrp20.h"

namespace {

constexpr ULONG kScaleOne = 0x01000100;

// The module's served lists, given to DeviceStart by every kind; each ends
// with QD_LAST_FUNCTION / QD_EVENT_LAST_EVENT.
constexpr ULONG kServedFunctions[] = {
    0x3,       0x12,      0x11,      0xF,       0x4000000, 0x4000007, 0x4000001, 0x4000002, 0x4000003, 0x4000006,
    0x4000005, 0x4000008, 0x4000009, 0x4000004, 0x3000001, 0x3000002, 0x2000001, 0x2000000, 0x3000003, 0x2000002,
    0x2000003, 0x2000004, 0x2000005, 0x4,       0x10,      0x100000A, 0x1000019, 0x100000B, 0x100001A, 0x1000016,
    0x1000017, 0x1000014, 0x1000015, 0x3000000, 0xC,       0x1000021, 0x1000022, 0x2000006, 0x2000007, 0x13,
    0x14,      0x15,      0x16,      0x1000032, 0x1000033, 0x1000029, 0x100002A, 0x100002B, 0x100002C, 0x100002D,
    0x100002E, 0x5000000, 0x18,      0x2000008, 0x1000034, 0x1000035, 0x2000009, 0x200000A, 0x3000005, 0x1A,
    0x1B,      0x1C,      0x6000000};
static_assert(sizeof kServedFunctions / sizeof kServedFunctions[0] == 63);
constexpr ULONG kServedEvents[] = {0x2000000, 0x2000001, 0x2000002, 0x1000003, 0x1000004, 0x1000005,
                                   0x1000006, 0x1000000, 0x3000000, 0x4000000, 0x4000001, 0x4000002,
                                   0x4000003, 0x5000000, 0x2,       0x4,       0x6000000};
static_assert(sizeof kServedEvents / sizeof kServedEvents[0] == 17);

bool IsMouse(const tDevice* pDevice) { return pDevice->DeviceType == QD_DEVICETYPE_MOUSE; }

void Send(tDevice* pDevice, tHWEvent* pEvent, ULONGLONG param) {
  if (pEvent) g_pDevMgrApi->DeviceDispatchEvent(pDevice, pEvent, param, nullptr, 0);
}

}  // namespace

const ULONG* XppServedFunctions() { return kServedFunctions; }
const ULONG* XppServedEvents() { return kServedEvents; }

ULONG XPPMseInit(tDevice* pMouse, tModelInfo* /*pModel*/) {
  QD_ASSERT(pMouse->DeviceType == QD_DEVICETYPE_MOUSE);
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pMouse));
  XPPDEVINFO* pInfo = XppInfo(pMouse);
  tXppMouse& mse = pInfo->kind.mse;
  mse.dwExtraButtons = 0;
  mse.HScroll.bAccelerate = 0;
  mse.HScroll.SpeedFactor = kScaleOne;
  pInfo->ProcessEvent = pInfo->XppVersion == 2 ? XPP20DispatchEvent : XPPMseDispatchEvent;
  XPPStartReadThread(pMouse);
  const ULONG status = g_pDevMgrApi->DeviceStart(pMouse, 0, UMD_XRPP, kServedFunctions, kServedEvents);
  XPPCreateChildDevice(pMouse);
  QD_TRACE("XPPMseInit - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

ULONG XPPProcessMouseExtraButtons(tDevice* pMouse, BYTE* pReport, ULONG /*ulLength*/) {
  if (!IsMouse(pMouse)) {
    QD_TRACE("XPPProcessMouseExtraButtons - Device %08X %s is not a mouse.\n", DbgLo32(pMouse->DUID),
             DbgDeviceName(pMouse));
    return 1;
  }
  tXppMouse& mse = XppInfo(pMouse)->kind.mse;
  const DWORD state = pReport[3] | (static_cast<DWORD>(pReport[4]) << 8);
  if (mse.pExtraButtons) {
    DWORD changes = state ^ mse.dwExtraButtons;
    for (ULONG n = 1; n <= 16 && changes; ++n) {
      const DWORD bit = 1u << (n - 1);
      if (!(changes & bit)) continue;
      Send(pMouse, mse.pExtraButtons, n | (static_cast<ULONG>((state & bit) ? 1 : 2) << 16));
      changes &= ~bit;
    }
  }
  mse.dwExtraButtons = state;
  return 1;
}

ULONG XPPProcessProfileEvent(tDevice* pMouse, BYTE* pReport, ULONG /*ulLength*/) {
  if (!IsMouse(pMouse)) {
    QD_TRACE("Device DUID:0x%08X ('%s') is not a Mouse", DbgLo32(pMouse->DUID), DbgDeviceName(pMouse));
    return 1;
  }
  if (pReport[3] == 0 && pReport[4] == 0 && pReport[5] == 0 && pReport[6] == 0)
    Send(pMouse, XppInfo(pMouse)->pStatusEvent, 0x101);
  return 1;
}

ULONG XPPProcessGestureEvent(tDevice* pMouse, BYTE* pParameters, ULONG /*ulLength*/) {
  if (!IsMouse(pMouse)) {
    QD_TRACE("XPPProcessGestureEvent - Device DUID:0x%08X ('%s') is not a Mouse.\n", DbgLo32(pMouse->DUID),
             DbgDeviceName(pMouse));
    return 1;
  }
  ULONG param = pParameters[0];
  if (pParameters[0] == 3)
    param = (0x100u + (pParameters[1] & 0x0F)) | ((static_cast<ULONG>(pParameters[2]) | (pParameters[3] << 8)) << 16);
  Send(pMouse, XppInfo(pMouse)->kind.mse.pGesture, param);
  return 1;
}

ULONG XPPMseDispatchEvent(tDevice* pMouse, BYTE* pReport, ULONG ulLength, tColInfo* /*pColInfo*/) {
  XPPDEVINFO* pInfo = XppInfo(pMouse);
  if (pReport[1] != 0 && pInfo->pucDeviceIndex && pReport[1] != *pInfo->pucDeviceIndex) return 1;
  switch (pReport[2]) {
    case 0x05: XPPProcessWheel(pMouse, pReport, ulLength); break;
    case 0x06: XPPProcessMouseExtraButtons(pMouse, pReport, ulLength); break;
    case 0x07: XPPProcessBatteryStatus(pMouse, pReport, ulLength); break;
    case 0x08: XPPProcessUserEvent(pMouse, pReport, ulLength); break;
    case 0x0D: XPPProcessBatteryMileage(pMouse, pReport + 3, ulLength); break;
    case 0x17: XPPProcessBacklightStatus(pMouse, pReport, ulLength); break;
    case 0x46: XPPProcessRFLinkChange(pMouse, pReport, ulLength); break;
    case 0x4B: XPPProcessDeviceInfoChange(pMouse, pReport, ulLength); break;
    case 0x60: XPPProcessProfileEvent(pMouse, pReport, ulLength); break;
    case 0x65: XPPProcessGestureEvent(pMouse, pReport + 3, ulLength); break;
    default:
      QD_TRACE("XPPMseDispatchEvent - SubID:0x%X(d%d) NOT PROCESSED.\n", static_cast<unsigned>(pReport[2]),
               static_cast<int>(pReport[2]));
      break;
  }
  return 1;
}
