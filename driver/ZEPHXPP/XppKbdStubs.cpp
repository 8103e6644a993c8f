// The keyboard functions of the device-control dispatch, until the
// keyboards' unit serves them: each answers QD_NOT_IMPLEMENTED, so the
// functions stay routed to this module.
#include "DbgTrace.h"
#include "XppModule.h"

namespace {
QD_STATUS NotYet(const char* sWhat, tDevice* pDevice) {
  QD_TRACE("%s - keyboard %08X: not implemented.\n", sWhat, DbgLo32(pDevice->DUID));
  return QD_NOT_IMPLEMENTED;
}
}  // namespace

QD_STATUS XPPKbdGetCryptoKey(tDevice* pDevice, void*, ULONG*) { return NotYet("XPPKbdGetCryptoKey", pDevice); }
QD_STATUS XPPKbdGetSetTouchpadConfig(tDevice* pDevice, void*, ULONG*, ULONG) {
  return NotYet("XPPKbdGetSetTouchpadConfig", pDevice);
}
QD_STATUS XPPKbdGetKeyboardPlatformMode(tDevice* pDevice, void*, ULONG*) {
  return NotYet("XPPKbdGetKeyboardPlatformMode", pDevice);
}
QD_STATUS XPPKeyGetSetFnKeyState(tDevice* pDevice, void*, ULONG*, ULONG) {
  return NotYet("XPPKeyGetSetFnKeyState", pDevice);
}
