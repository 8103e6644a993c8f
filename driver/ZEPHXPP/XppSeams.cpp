// Operations that the module's keyboard, receiver and display parts fill
// in. Until they do, they do nothing: their
// reports are dropped after the trace.
#include "DbgTrace.h"
#include "XppReceiver.h"

namespace {
ULONG NotProcessed(const char* sWhat, tDevice* pDevice) {
  QD_TRACE("%s - device %08X: not processed.\n", sWhat, DbgLo32(pDevice->DUID));
  return 1;
}
}  // namespace

ULONG XPPDisplayDispatchEvent(tDevice* pDevice, BYTE*, ULONG, tColInfo*) {
  return NotProcessed("XPPDisplayDispatchEvent", pDevice);
}
// Receiver modes: the embedded start-up only records the mode and the radio
// families; HCI mode only records the receiver; a mode change reported or
// detected changes nothing; the information change is dropped.
ULONG XPPRcvInitEmbedded(tDevice* pReceiver, ULONG ulMode) {
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  pInfo->ulDeviceMode = ulMode;
  if (g_pXPPMain) g_pXPPMain->HciReceiver = QD_INVALID_DUID_VALUE;
  if (ulMode == XPP_MODE_FULL_EMBEDDED && !(XppDriverFlags() & XPP_FLG_ENABLE_FULLEMBEDDED)) return 1;
  if (XppCap(pReceiver, QD_CAP_BT)) pInfo->kind.rcv.dwProtocol |= XPP_RCV_PROTOCOL_BT;
  if (XppCap(pReceiver, QD_CAP_WEAVE)) pInfo->kind.rcv.dwProtocol |= XPP_RCV_PROTOCOL_WEAVE;
  return 1;
}
ULONG XPPRcvInitHCI(tDevice* pReceiver) {
  XppInfo(pReceiver)->ulDeviceMode = XPP_MODE_HCI;
  if (g_pXPPMain) g_pXPPMain->HciReceiver = pReceiver->DUID;
  return 1;
}
ULONG XPPRcvDetectModeChange(tDevice* /*pReceiver*/) { return 1; }
ULONG XPPRcvProcessModeChange(tDevice* pReceiver, BYTE*, ULONG) { return NotProcessed("XPPRcvProcessModeChange", pReceiver); }
ULONG XPPRcvProcessInfoChange(tDevice* pReceiver, ULONG, ULONG) { return NotProcessed("XPPRcvProcessInfoChange", pReceiver); }
// Reconfiguration's search for sleeping children of a receiver.
BOOL XPPFindSleepingChilds(tDevice* /*pDevice*/, ULONG_PTR /*ulValue*/, void* /*pContext*/) { return TRUE; }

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

// Reading the mode: a receiver without Bluetooth is full embedded; another
// gives byte 0 of its mode register. Setting it is not there yet.
QD_STATUS XPPRcvGetSetMode(tDevice* d, void* p, ULONG* size, ULONG a) {
  if (a) return g_pfnXppPendingHandler("XPPRcvGetSetMode", d, p, size, a, 0);
  ULONG* pBlock = static_cast<ULONG*>(p);
  if (!XppCap(d, QD_CAP_BT)) {
    pBlock[1] = XPP_MODE_FULL_EMBEDDED;
    *size = 8;
    return QD_SUCCESS;
  }
  BYTE value[3] = {};
  const QD_STATUS status = XPPGetRegister(d, 0x80, value);
  if (status == QD_SUCCESS) {
    pBlock[1] = value[0];
    *size = 8;
  }
  return status;
}
QD_STATUS XPPSetReceiverLockState(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPSetReceiverLockState", d, p, size, 0, 0);
}
QD_STATUS XPPRcvSetSoftwarePresent(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPRcvSetSoftwarePresent", d, p, size, 0, 0);
}
QD_STATUS XPPDisplaySetMode(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetMode", d, p, size, a, 0);
}
QD_STATUS XPPDisplaySetLines(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetLines", d, p, size, a, 0);
}
QD_STATUS XPPDisplaySetControls(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetControls", d, p, size, a, 0);
}
QD_STATUS XPPDisplaySetLocalMessages(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPDisplaySetLocalMessages", d, p, size, 0, 0);
}
QD_STATUS XPPDisplaySetTime(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPDisplaySetTime", d, p, size, 0, 0);
}
QD_STATUS XPPDisplaySetTimeFormat(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetTimeFormat", d, p, size, a, 0);
}
QD_STATUS XPPDisplayGetLocalMessages(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPDisplayGetLocalMessages", d, p, size, 0, 0);
}
QD_STATUS XPPDisplayGetMode(tDevice* d, void* p, ULONG* size) {
  return g_pfnXppPendingHandler("XPPDisplayGetMode", d, p, size, 0, 0);
}
QD_STATUS XPPDisplaySetCalcFormat(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetCalcFormat", d, p, size, a, 0);
}
QD_STATUS XPPDisplaySetTempFormat(tDevice* d, void* p, ULONG* size, ULONG a) {
  return g_pfnXppPendingHandler("XPPDisplaySetTempFormat", d, p, size, a, 0);
}
