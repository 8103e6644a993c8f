// Looking device records up in the shared device list. A DUID comes from
// another process and may be stale or made up, so it is checked to name a
// live item of the device list before anything in it is read.
#include "DeviceLookup.h"

#include "DbgTrace.h"
#include "DrvGlobals.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

namespace {

constexpr ULONGLONG kDeviceItemSize = sizeof(tListItem) + sizeof(tDevice);
constexpr ULONGLONG kDevicesStart = offsetof(tMainShare, devicesStorage);
constexpr ULONGLONG kDevicesEnd = kDevicesStart + sizeof(tMainShare::devicesStorage);
static_assert(kDeviceItemSize == sizeof(tListItem) + QD_DEVICE_RECORD_SIZE);

}  // namespace

tDevice* DeviceAtPosition(QD_POSITION pos) {
  if (!g_pMainShare || pos == QD_INVALID_POS || (pos >> 32) != 0) return nullptr;
  // Only the start of an item of the device storage: positions of other
  // lists, or of the inside of an item, are no device.
  const ULONGLONG offset = pos & POS_OFFSET_MASK;
  if (offset < kDevicesStart || offset >= kDevicesEnd || (offset - kDevicesStart) % kDeviceItemSize != 0)
    return nullptr;
  auto* pItem = reinterpret_cast<tListItem*>(reinterpret_cast<BYTE*>(g_pMainShare) + offset);
  if (pItem->This != pos) return nullptr;  // removed, or the slot holds a newer device
  return reinterpret_cast<tDevice*>(pItem + 1);
}

tDevice* DeviceGetAndLock(ULONG umd, ULONG lockId, QD_DUID duid) {
  if (!g_pGbl || !g_pMainShare) return nullptr;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    QD_ERROR("Couldn't acquire hDeviceListMutex");
    return nullptr;
  }
  tDevice* pDevice = DeviceAtPosition(duid);
  if (!pDevice) {
    QD_TRACE("DUID is not a valid position.");
  } else if (lockId != LOCK_DoNotAcquireLock) {
    if (!AcquireRemoveLock(umd, lockId, pDevice)) {
      QD_TRACE("Device being removed.");
      pDevice = nullptr;
    }
  } else if (IsRemovalPending(umd, pDevice)) {
    pDevice = nullptr;
  }
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return pDevice;
}
