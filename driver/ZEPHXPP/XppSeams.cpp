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
