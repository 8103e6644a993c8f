// Services that the device manager calls but that belong to the device dump
// and the mouse class. Until those are in this process they do the least
// that keeps the callers sound.
#include "DeviceMgr.h"

#include "DbgTrace.h"
#include "DrvSettings.h"
#include "MainData.h"
#include "QdFunctions.h"

namespace {

// The 12-byte record of the driver-type functions.
struct tDriverTypeRecord {
  ULONG ulSize;
  ULONG ulDriverType;
  ULONG ulReserved;
};
static_assert(sizeof(tDriverTypeRecord) == 12);

}  // namespace

void DeviceMgrDump(tDevice* /*pGlobalDevice*/, tHWEvent* /*pDumpEvent*/, ULONGLONG ulEventParam) {
  QD_TRACE("DeviceMgrDump - No device dump in this process (client 0x%X).\n", static_cast<unsigned>(ulEventParam));
}

QD_STATUS MouseGetDriverType(void* pData, ULONG* pulSize) {
  if (pData == nullptr || pulSize == nullptr || g_pMainShare == nullptr) return QD_INVALID_PARAMETER;
  *pulSize = sizeof(tDriverTypeRecord);
  static_cast<tDriverTypeRecord*>(pData)->ulDriverType = g_pMainShare->ulDriverType;
  return QD_SUCCESS;
}

// Without the cohabitation monitor and the mouse speed handling: the value
// is stored and handed to the mouse modules.
QD_STATUS MouseSetDriverType(void* pData, ULONG* /*pulSize*/) {
  if (pData == nullptr) {
    QD_ERROR("DrvType pointer is NULL");
    return QD_INVALID_PARAMETER;
  }
  auto* pRecord = static_cast<tDriverTypeRecord*>(pData);
  if (!WndSetDriverType(static_cast<LONG>(pRecord->ulDriverType))) {
    QD_ERROR("Failed to set the registry key for DriverType");
    return QD_REGISTRY_ERROR;
  }
  if (g_pMain != nullptr) {
    const ULONG mouseModules[] = {UMD_GLIDEMARK, UMD_MOUFILT};
    for (ULONG umd : mouseModules) {
      if (g_pMain->HwApi[umd].DeviceControl == nullptr) continue;
      ULONG ulSize = sizeof(tDriverTypeRecord);
      g_pMain->HwApi[umd].DeviceControl(nullptr, QD_SET_MOUSE_DRIVER_TYPE, pRecord, &ulSize, 0, nullptr);
    }
  }
  if (g_pMainShare != nullptr) g_pMainShare->ulDriverType = pRecord->ulDriverType;
  return QD_SUCCESS;
}
