// The record of shared-memory pointers, main-process services and bound
// system functions that the main process hands to every device module's
// MainInit. Slot order is part of the module contract.
#pragma once

#include "DevPort.h"
#include <sddl.h>
#include "QdTypes.h"

struct tDevice;
struct tModelInfo;
struct tHWEvent;
struct tMainShare;
struct tGlobalData;
struct tMainData;
struct QD_EVENT_REGISTRATION;

// DeviceStart dwFlags.
constexpr DWORD DEVICE_START_HIDDEN      = 0x1;         // started, but not shown to clients
constexpr DWORD DEVICE_START_FLAVOR_MASK = 0xFF000000;  // ORed into UMDflavor

// DeviceRemove dwFlags, passed on to the Stop handler and the module entries.
constexpr DWORD DEVICE_REMOVE_UNREGISTER_EVENTS = 0x1;  // modules unregister their hardware events
constexpr DWORD DEVICE_REMOVE_NO_CLEANUP        = 0x2;  // the module's DeviceCleanup is not called

// DeviceSetRelationship relationships.
constexpr ULONG DEVICE_RELATION_PARENT = 1;
constexpr ULONG DEVICE_RELATION_MASTER = 2;

typedef BOOL (*PFN_DEVICE_LIST_CALLBACK)(tDevice* pDevice, ULONG_PTR ulContext, void* pContext);
typedef BOOL (*PFN_MODEL_COMPARE)(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

typedef tDevice* (*PFN_DeviceCreate)(ULONG lockId, ULONG deviceType, ULONG umd, DEVINST ancestorInstance,
                                     ULONG deviceIndex, ULONG busType, ULONG umdInfoSize);
typedef tDevice* (*PFN_DeviceGetAndLock)(ULONG umd, ULONG lockId, QD_DUID duid);
typedef tHWEvent* (*PFN_GetAndLockHardwareEventFromHandle)(ULONGLONG handle);
typedef BOOL (*PFN_DeviceSetModel)(ULONG umd, tDevice* pDevice, tModelInfo* pModel);
typedef BOOL (*PFN_DeviceSetRelationship)(ULONG umd, tDevice* pDevice, QD_DUID relativeDuid, ULONG relationship);
typedef ULONG (*PFN_DeviceStart)(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctionList,
                                 const ULONG* pEventList);
typedef BOOL (*PFN_DeviceRemove)(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD dwFlags);
typedef ULONG (*PFN_DeviceDispatchEvent)(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam,
                                         const void* pExtra, ULONG extraSize);
typedef QD_STATUS (*PFN_DeviceRegisterEvent)(tDevice* pDevice, void* pRegistration, ULONG* pOutSize,
                                             void* reserved);
typedef QD_STATUS (*PFN_DeviceUnregisterEvent)(tDevice* pDevice, void* pRequest, ULONG* pOutSize,
                                               void* reserved);
typedef ULONG (*PFN_DeviceGetCapability)(const tDevice* pDevice, ULONG capability, BOOL combine);
typedef tDevice* (*PFN_DeviceParseListQuick)(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext,
                                             void* pContext);
typedef tDevice* (*PFN_DeviceParseList)(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext,
                                        ULONG umd);
typedef void (*PFN_DeviceParseListRemoveUmd)(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext,
                                             void* pContext, ULONG umd, DWORD dwFlags);
typedef QD_STATUS (*PFN_QD_DeviceControl)(QD_DUID duid, ULONG function, void* pData);
typedef tModelInfo* (*PFN_DeviceFindModelInfo)(tDevice* pParentDevice, PFN_MODEL_COMPARE compareCallback,
                                               ULONG_PTR ulContext, void* pContext);
typedef BOOL (*PFN_DeviceReportUnknown)(ULONG unknownType, ULONG_PTR ident, void* reserved);
typedef void (*PFN_DevMgrSignalRefreshComplete)();
typedef BOOL (*PFN_DeviceIsChildOrSlaveOf)(const tDevice* pDevice, QD_DUID duid);
typedef void (*PFN_DeviceBuildMintermString)(ULONG mask, char* text);
typedef void (*PFN_DeviceBuildCapabilityString)(const ULONG* values, char* text);
typedef QD_STATUS (*PFN_LoadFeatureListFile)(const char* path, void** ppList, BOOL bVisibleOnly);
typedef BOOL (*PFN_ReloadIniFiles)();

// Bluetooth service entries, bound by name for the modules only.
typedef BOOL (*PFN_BTIsDeviceConnected)(const void* address);
typedef BOOL (*PFN_BTRegisterNotifications)(HWND hWnd);
typedef BOOL (*PFN_BTUnregisterNotifications)(HWND hWnd);
typedef BOOL (*PFN_BTGetDeviceConnectInfo)(const void* address, void* pInfo);

#define DEVMGR_FN(name) decltype(&::name) p##name
// The device port's entries that the modules get, made from the port's list.
#define DEVMGR_PORT_SLOT(library, name, slot) decltype(&::name) p##slot;

struct DevMgrApi {
  tMainShare* pMainShare;                                            //  0
  tGlobalData* pGbl;                                                   //  1
  tMainData* pMain;                                                  //  2
  PFN_DeviceCreate DeviceCreate;                                     //  3
  PFN_DeviceGetAndLock DeviceGetAndLock;                             //  4
  PFN_GetAndLockHardwareEventFromHandle GetAndLockHardwareEventFromHandle;  // 5
  PFN_DeviceSetModel DeviceSetModel;                                 //  6
  PFN_DeviceSetRelationship DeviceSetRelationship;                   //  7
  void* pReserved8;                                                  //  8, always empty
  PFN_DeviceStart DeviceStart;                                       //  9
  PFN_DeviceRemove DeviceRemove;                                     // 10
  PFN_DeviceDispatchEvent DeviceDispatchEvent;                       // 11
  PFN_DeviceRegisterEvent DeviceRegisterEvent;                       // 12
  PFN_DeviceUnregisterEvent DeviceUnregisterEvent;                   // 13
  PFN_DeviceGetCapability DeviceGetCapability;                       // 14
  PFN_DeviceParseListQuick DeviceParseListQuick;                     // 15
  PFN_DeviceParseList DeviceParseList;                               // 16
  PFN_DeviceParseListRemoveUmd DeviceParseListRemoveUmd;             // 17
  PFN_QD_DeviceControl QD_DeviceControl;                             // 18
  PFN_DeviceFindModelInfo DeviceFindModelInfo;                       // 19
  PFN_DeviceReportUnknown DeviceReportUnknown;                       // 20
  PFN_DevMgrSignalRefreshComplete DevMgrSignalRefreshComplete;       // 21
  PFN_DeviceIsChildOrSlaveOf DeviceIsChildOrSlaveOf;                 // 22
  PFN_DeviceBuildMintermString DeviceBuildMintermString;             // 23
  PFN_DeviceBuildCapabilityString DeviceBuildCapabilityString;       // 24
  PFN_LoadFeatureListFile LoadFeatureListFile;                       // 25
  PFN_ReloadIniFiles ReloadIniFiles;                                 // 26
  DEVPORT_HID_SLOT_ENTRIES(DEVMGR_PORT_SLOT)                         // 27 to 42
  void* pReserved43;                                                 // 43, always empty
  DEVPORT_CM_ENTRIES(DEVMGR_PORT_SLOT)                               // 44 to 48
  DEVMGR_FN(ConvertStringSecurityDescriptorToSecurityDescriptorA);   // 49
  PFN_BTIsDeviceConnected pBTIsDeviceConnected;                      // 50
  PFN_BTRegisterNotifications pBTRegisterNotifications;              // 51
  PFN_BTUnregisterNotifications pBTUnregisterNotifications;          // 52
  PFN_BTGetDeviceConnectInfo pBTGetDeviceConnectInfo;                // 53
};

#undef DEVMGR_FN
#undef DEVMGR_PORT_SLOT

static_assert(sizeof(DevMgrApi) == 54 * sizeof(void*));
static_assert(offsetof(DevMgrApi, DeviceCreate) == 3 * 8);
static_assert(offsetof(DevMgrApi, ReloadIniFiles) == 26 * 8);
static_assert(offsetof(DevMgrApi, pHidD_GetPreparsedData) == 27 * 8);
static_assert(offsetof(DevMgrApi, pHidP_TranslateUsagesToI8042ScanCodes) == 42 * 8);
static_assert(offsetof(DevMgrApi, pCM_Get_Parent) == 44 * 8);
static_assert(offsetof(DevMgrApi, pCM_Locate_DevNode) == 47 * 8);
static_assert(offsetof(DevMgrApi, pCMP_WaitNoPendingInstallEvents) == 48 * 8);
static_assert(offsetof(DevMgrApi, pConvertStringSecurityDescriptorToSecurityDescriptorA) == 49 * 8);
static_assert(offsetof(DevMgrApi, pBTGetDeviceConnectInfo) == 53 * 8);

// The port slots by name, in slot order, for binding and for naming a slot
// that stayed empty.
struct tDevMgrPortSlot {
  size_t offset;         // in DevMgrApi
  size_t portOffset;     // in tDevPort
  const char* name;      // the system function's name
};
#define DEVMGR_PORT_SLOT_ROW(library, name, slot) \
  {offsetof(DevMgrApi, p##slot), offsetof(tDevPort, p##name), #name},
inline constexpr tDevMgrPortSlot kDevMgrHidSlots[] = {DEVPORT_HID_SLOT_ENTRIES(DEVMGR_PORT_SLOT_ROW)};
inline constexpr tDevMgrPortSlot kDevMgrCmSlots[] = {DEVPORT_CM_ENTRIES(DEVMGR_PORT_SLOT_ROW)};
#undef DEVMGR_PORT_SLOT_ROW
static_assert(sizeof kDevMgrHidSlots / sizeof kDevMgrHidSlots[0] == 16);
static_assert(sizeof kDevMgrCmSlots / sizeof kDevMgrCmSlots[0] == 5);
