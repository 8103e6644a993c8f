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
namespace {
QD_STATUS NoFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* /*pulIndex*/) {
  QD_TRACE("XPP20GetCachedFeatureIndex - device %08X: no feature cache for 0x%04X.\n", DbgLo32(pDevice->DUID),
           static_cast<unsigned>(ulFeatureId));
  return QD_DEVICE_NOT_CAPABLE;
}
QD_STATUS NoFeatureCall(tDevice*, ULONG, ULONG, const BYTE*, ULONG, BYTE*, ULONG) { return QD_DEVICE_NOT_CAPABLE; }
}  // namespace

tXpp20Calls g_Xpp20Calls = {NoFeatureIndex, NoFeatureCall};

QD_STATUS XPP20GetCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex) {
  return g_Xpp20Calls.GetCachedFeatureIndex(pDevice, ulFeatureId, pulIndex);
}
QD_STATUS XPP20FeatureFunctionCall(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pResponse, ULONG ulResponseLength) {
  return g_Xpp20Calls.FeatureFunctionCall(pDevice, ulFeatureIndex, ulFunction, pParameters, ulParameterLength,
                                          pResponse, ulResponseLength);
}

BOOL bProcessHOTNotification(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
BOOL bProcessHOTInput(tDevice* /*pDevice*/, tColInfo* /*pColInfo*/) { return TRUE; }
void vHOTCleanUp(tDevice* /*pDevice*/) {}
void HOTDeviceInit(tDevice* /*pDevice*/) {}
BOOL XPPSuspendCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPResumeCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPDisconnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
BOOL XPPConnectCallback(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }
