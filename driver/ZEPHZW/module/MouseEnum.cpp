// The legacy driver's enumeration queries: its device count and, per device
// number, the models, the unique id, the connection and the device path.
#include "ZephZw.h"

#include "DbgTrace.h"

namespace {

#pragma pack(push, 4)
struct CountRecord {
  LONG lStatus;
  ULONG ulReserved;
  ULONGLONG ullCount;
};
static_assert(sizeof(CountRecord) == 16);
struct ModelRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONG ulModel;
};
static_assert(sizeof(ModelRecord) == 12);
struct SpeedRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONG ulSpeedX;
  ULONG ulSpeedY;
};
static_assert(sizeof(SpeedRecord) == 16);
struct ConnectionRecord {
  LONG lStatus;
  ULONG ulDevice;
  USHORT usKind;
  USHORT usNodeLow;
  USHORT usVendorId;
  USHORT usNodeHigh;
  USHORT usProductId;
  USHORT usReserved;
};
static_assert(sizeof(ConnectionRecord) == 20);
struct PathRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONG ulReserved;
  WCHAR sPath[GLIDEMARK_PATH_CHARS];
};
static_assert(sizeof(PathRecord) == 532);
#pragma pack(pop)

constexpr USHORT GLIDEMARK_CONNECTION_PS2 = 4;
constexpr USHORT GLIDEMARK_CONNECTION_USB = 10;

BOOL Model(ULONG n, ULONG ulDevice, ULONG* pModel) {
  ModelRecord r = {0, ulDevice, 0};
  if (!MouseIoDeviceControl(n, &r, sizeof r) || r.lStatus != 0) return FALSE;
  *pModel = r.ulModel;
  return TRUE;
}

}  // namespace

BOOL MouseEnumGetDeviceCount(ULONGLONG* pCount) {
  CountRecord r = {};
  if (!MouseIoDeviceControl(264, &r, sizeof r) || r.lStatus != 0) return FALSE;
  *pCount = r.ullCount;
  return TRUE;
}

BOOL MouseEnumGetDeviceModel(ULONG ulDevice, ULONG* pModel) { return Model(513, ulDevice, pModel); }
BOOL MouseEnumGetPluggedModel(ULONG ulDevice, ULONG* pModel) { return Model(587, ulDevice, pModel); }

BOOL GetMouseUniqueId(ULONG ulDevice, ULONG* pId) { return MouseIoGetParam(ulDevice, 8, pId) == QD_SUCCESS; }

BOOL MouseEnumProbeSpeed(ULONG ulDevice) {
  SpeedRecord r = {0, ulDevice, 0, 0};
  return MouseIoDeviceControl(516, &r, sizeof r) && r.lStatus == 0;
}

BOOL MouseEnumGetDeviceConnection(ULONG ulDevice, GlidemarkConnection* pConnection) {
  *pConnection = {};
  ConnectionRecord r = {};
  r.ulDevice = ulDevice;
  if (!MouseIoDeviceControl(512, &r, sizeof r) || r.lStatus != 0) return FALSE;
  if (r.usKind == GLIDEMARK_CONNECTION_PS2) {
    QD_TRACE("MouseEnumGetDeviceConnection - %d : PS2.\n", static_cast<int>(ulDevice));
    pConnection->BusType = QD_PS2;
    return TRUE;
  }
  if (r.usKind == GLIDEMARK_CONNECTION_USB) {
    pConnection->BusType = QD_USB;
    pConnection->usVendorId = r.usVendorId;
    pConnection->usProductId = r.usProductId;
    pConnection->DevNode = static_cast<DEVINST>(r.usNodeHigh) << 16 | r.usNodeLow;
    return TRUE;
  }
  QD_ASSERT(!"unknown connection kind");
  return FALSE;
}

BOOL MouseEnumGetDevicePath(ULONG ulDevice, char* pPath) {
  pPath[0] = '\0';
  auto* r = static_cast<PathRecord*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(PathRecord)));
  if (r == nullptr) {
    QD_TRACE("MouseEnumGetDevicePath - IOCTL Failed.\n");
    return FALSE;
  }
  r->ulDevice = ulDevice;
  BOOL bOk = MouseIoDeviceControl(561, r, sizeof *r) && r->lStatus == 0;
  if (bOk) {
    ULONG i = 0;
    for (; i < GLIDEMARK_PATH_CHARS && r->sPath[i] != 0; ++i) pPath[i] = static_cast<char>(r->sPath[i] & 0xFF);
    pPath[i] = '\0';
    QD_TRACE("MouseEnumGetDevicePath - Path:'%s'.\n", pPath);
  } else {
    QD_TRACE("MouseEnumGetDevicePath - IOCTL Failed.\n");
  }
  HeapFree(g_hHeap, 0, r);
  return bOk;
}
