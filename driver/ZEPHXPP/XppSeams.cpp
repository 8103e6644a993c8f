// Operations that the module's battery, keyboard, receiver, display, audio,
// protocol 2.0 and framed-transfer parts fill in. Until they do, they do
// nothing: their reports are dropped after the trace.
#include "DbgTrace.h"
#include "XppModule.h"

namespace {
ULONG NotProcessed(const char* sWhat, tDevice* pDevice) {
  QD_TRACE("%s - device %08X: not processed.\n", sWhat, DbgLo32(pDevice->DUID));
  return 1;
}
}  // namespace

void XPPRefreshBatteryStatus(tDevice* /*pDevice*/) {}
void XPPGetBatteryStatusForRegistration(tDevice* /*pDevice*/) {}
void XPPRcvRemoveGhostChildren(tDevice* /*pReceiver*/) {}
ULONG XPPRcvDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) { return NotProcessed("XPPRcvDispatchEvent", pDevice); }
ULONG XPPKbdDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) { return NotProcessed("XPPKbdDispatchEvent", pDevice); }
ULONG XPPDisplayDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) {
  return NotProcessed("XPPDisplayDispatchEvent", pDevice);
}
ULONG XPPAudioDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) {
  return NotProcessed("XPPAudioDispatchEvent", pDevice);
}
ULONG XPP20DispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) { return NotProcessed("XPP20DispatchEvent", pDevice); }
ULONG XPPProcessBatteryStatus(tDevice* pDevice, BYTE*, ULONG) { return NotProcessed("XPPProcessBatteryStatus", pDevice); }
ULONG XPPProcessBatteryMileage(tDevice* pDevice, BYTE*, ULONG) { return NotProcessed("XPPProcessBatteryMileage", pDevice); }
ULONG XPPProcessBacklightStatus(tDevice* pDevice, BYTE*, ULONG) {
  return NotProcessed("XPPProcessBacklightStatus", pDevice);
}
ULONG XPPProcessRFLinkChange(tDevice* pDevice, BYTE*, ULONG) { return NotProcessed("XPPProcessRFLinkChange", pDevice); }
ULONG XPPProcessDeviceInfoChange(tDevice* pDevice, BYTE*, ULONG) {
  return NotProcessed("XPPProcessDeviceInfoChange", pDevice);
}
BOOL bProcessHOTNotification(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
BOOL bProcessHOTInput(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
void vHOTCleanUp(tDevice* /*pDevice*/) {}
void HOTDeviceInit(tDevice* /*pDevice*/) {}
BOOL XPPSuspendCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPResumeCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPDisconnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPConnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
