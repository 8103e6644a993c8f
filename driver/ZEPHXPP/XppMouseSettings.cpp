// The mouse settings that clients read and change; answered as not there
// yet until their unit is written.
#include "DbgTrace.h"
#include "XppModule.h"

namespace {
QD_STATUS NotYet(const char* sWhat, tDevice* pDevice) {
  QD_TRACE("%s - mouse %08X: not implemented.\n", sWhat, DbgLo32(pDevice->DUID));
  return QD_NOT_IMPLEMENTED;
}
}  // namespace

QD_STATUS XPPMseSetKeenscroll(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetKeenscroll", d); }
QD_STATUS XPPMseSetResChangeBtn(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetResChangeBtn", d); }
QD_STATUS XPPMseGetSensorResolution(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetSensorResolution", d); }
QD_STATUS XPPMseSetSensorResolution(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetSensorResolution", d); }
QD_STATUS XPPMseGetSensorToggle(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetSensorToggle", d); }
QD_STATUS XPPMseSetSensorToggle(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetSensorToggle", d); }
QD_STATUS XPPMseGetReportRate(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetReportRate", d); }
QD_STATUS XPPMseSetReportRate(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetReportRate", d); }
QD_STATUS XPPMseGetSleepSettings(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetSleepSettings", d); }
QD_STATUS XPPMseSetSleepSettings(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetSleepSettings", d); }
QD_STATUS XPPMseGetHScrollAcceleration(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetHScrollAcceleration", d); }
QD_STATUS XPPMseSetHScrollAcceleration(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetHScrollAcceleration", d); }
QD_STATUS XPPMseGetHScrollSpeed(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetHScrollSpeed", d); }
QD_STATUS XPPMseSetHScrollSpeed(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetHScrollSpeed", d); }
QD_STATUS XPPMseGetAirFeature(tDevice* d, void*, ULONG*) { return NotYet("XPPMseGetAirFeature", d); }
QD_STATUS XPPMseSetAirFeature(tDevice* d, void*, ULONG*) { return NotYet("XPPMseSetAirFeature", d); }
