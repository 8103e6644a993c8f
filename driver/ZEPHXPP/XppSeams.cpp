// Operations that the module's battery, keyboard, receiver, display, audio
// and framed-transfer parts fill in. Until they do, they do nothing: their
// reports are dropped after the trace.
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
ULONG XPPAudioDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) {
  return NotProcessed("XPPAudioDispatchEvent", pDevice);
}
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

// Device-control handlers of later parts: the functions stay served (the
// main process keeps routing them here); until their parts come they all
// answer through one seam, which says that the work is not there yet.
namespace {
QD_STATUS NotYet(const char* sHandler, tDevice* pDevice, void*, ULONG*, ULONG, ULONG) {
  QD_TRACE("%s - device %08X: not implemented.\n", sHandler, DbgLo32(pDevice->DUID));
  return QD_NOT_IMPLEMENTED;
}
}  // namespace

PFN_XPP_PENDING_HANDLER g_pfnXppPendingHandler = NotYet;

QD_STATUS XPPDeviceWrite(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPDeviceWrite", d, p, size, 0, 0);
}
QD_STATUS XPPGetBatteryStatus(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPGetBatteryStatus", d, p, size, 0, 0);
}
QD_STATUS XPPGetDevicedDetails(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPGetDevicedDetails", d, p, size, 0, 0);
}
QD_STATUS HOTDeviceWrite(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("HOTDeviceWrite", d, p, size, 0, 0);
}
QD_STATUS XPPSetPowerStatus(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPSetPowerStatus", d, p, size, 0, 0);
}
QD_STATUS XPPGetSetFeature(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPGetSetFeature", d, p, size, a, 0);
}
QD_STATUS XPPGetSet3GWheelState(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPGetSet3GWheelState", d, p, size, a, 0);
}
QD_STATUS XPPGetRadioSignal(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPGetRadioSignal", d, p, size, 0, 0);
}
QD_STATUS XPPGetBacklightSettings(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPGetBacklightSettings", d, p, size, 0, 0);
}
QD_STATUS XPPSetBacklightTimeout(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPSetBacklightTimeout", d, p, size, 0, 0);
}
QD_STATUS XPPGetBacklightIntensity(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPGetBacklightIntensity", d, p, size, 0, 0);
}
QD_STATUS XPPGetSetWheelResolution(tDevice* d, void* p, ULONG* size, ULONG a, ULONG b) {
  return g_pfnXppPendingHandler("XPPGetSetWheelResolution", d, p, size, a, b);
}
QD_STATUS XPPGetSetFLockStatus(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPGetSetFLockStatus", d, p, size, a, 0);
}
QD_STATUS XPPGetSetSWheelAccStatus(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPGetSetSWheelAccStatus", d, p, size, a, 0);
}
QD_STATUS XPPRcvGetSetMode(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPRcvGetSetMode", d, p, size, a, 0);
}
QD_STATUS XPPSetReceiverLockState(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPSetReceiverLockState", d, p, size, 0, 0);
}
QD_STATUS XPPRcvSetSoftwarePresent(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPRcvSetSoftwarePresent", d, p, size, 0, 0);
}
QD_STATUS XPPAudioGetExtDeviceState(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPAudioGetExtDeviceState", d, p, size, 0, 0);
}
