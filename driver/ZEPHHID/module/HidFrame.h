// What the six kinds of the HID filter module share: the kind table row,
// the per-device blocks, the library-wide state and the frame that every
// kind's exports and manager callbacks go through.
#pragma once

#include <windows.h>

#include "HidNotify.h"
#include "QdGuids.h"
#include "UmdContract.h"
#include "UmdFrame.h"
#include "UmdMgr.h"

struct tDevice;
struct tHWEvent;
struct tModelInfo;
struct tMainShare;
struct tGlobalData;
struct tMainData;
struct QD_EVENT_REGISTRATION;

// Per-device blocks: the manager's header, then the kind's own part. The
// three key kinds keep one button record each.
struct HIDKEYDEVINFO {
  UmdDevInfo umd;
  HIDBUTTONDATA butdata;
};
using HIDCDEVINFO = HIDKEYDEVINFO;
using HIDKDEVINFO = HIDKEYDEVINFO;
using HIDODEVINFO = HIDKEYDEVINFO;
struct HIDNDEVINFO {
  UmdDevInfo umd;
  HIDWHEELDATA wheeldata;
};
struct HIDPDEVINFO {
  UmdDevInfo umd;
  tHWEvent* pEvent;  // the key event last registered; null once its last registration went
};
// The request record of the air-feature functions, as the module serving
// them lays it out: a get fills option and mode.
struct AIRFEATUREREC {
  ULONG ulSize;  // 32
  ULONG ulFeature;
  ULONG ulOption;
  ULONG ulMode;
  ULONG ulDirection;
  ULONG ulSensitivity;
  ULONG ulFeedback;
  ULONG ulReserved;
};
static_assert(sizeof(AIRFEATUREREC) == 32);
constexpr ULONG HID_AIR_FEATURES = 4;
struct HIDMDEVINFO {
  UmdDevInfo umd;
  QD_HANDLE hExtraButtonsEvent;  // own registrations on the device; QD_INVALID_HANDLE_VALUE when none
  QD_HANDLE hChordingEvent;
  ULONG RegisteredButtons;  // bit n-1: some registration asks for button n
  ULONG RemappedButtons;    // bit n-1: button n is remapped
  ULONG AirFeatureButtons;  // bit n-1: the air feature of button n is held off
  AIRFEATUREREC AirFeatures[HID_AIR_FEATURES];
  ULONG AirFeatureButton[HID_AIR_FEATURES];  // apart from the records: a get never moves a feature's button
  HANDLE hHidDataMutex;     // serialises the records below
  HIDMOVEDATA movedata;
  HIDWHEELDATA wheeldata;
  HIDACPANDATA acpandata;
  HIDBUTTONDATA butdata;
  HIDREMAPTABLE remap;
};
static_assert(offsetof(HIDCDEVINFO, umd) == 0 && offsetof(HIDKDEVINFO, umd) == 0 && offsetof(HIDODEVINFO, umd) == 0);
static_assert(offsetof(HIDNDEVINFO, umd) == 0 && offsetof(HIDPDEVINFO, umd) == 0 && offsetof(HIDMDEVINFO, umd) == 0);

// One kind: its row of the kind table (the module frame, with the
// manager instance it keeps) and its lists.
struct tHidKind {
  UmdModuleFrame frame;        // prefix "HidCc", module UMD_HIDFILT_CC, tag "HIDC", ...
  const ULONG* pEventList;     // ends with QD_LAST_FUNCTION
  const ULONG* pFunctionList;  // ends with QD_LAST_FUNCTION
};

extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tGlobalData* g_pGbl;
extern tMainData* g_pMain;
extern HANDLE g_hHeap;

BOOL HidProcessAttach();
BOOL HidProcessDetach();

// The frame behind every kind's exports.
BOOL HidMainInit(tHidKind* pKind, DevMgrApi* pDevMgrApi);
BOOL HidMainExit(tHidKind* pKind);
BOOL HidKindControl(tHidKind* pKind, ULONG code, void* pData, PFN_UMD_EVENT_CALLBACK pUnregister,
                    PFN_UMD_EVENT_CALLBACK pRegister);
QD_STATUS HidDeviceControl(tHidKind* pKind, tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize);
BOOL HidDeviceCleanup(tHidKind* pKind, tDevice* pDevice);

// What a key kind merges and decodes: its pages in merge order (0 for none),
// whether it selects the model's key sequences and takes 2001 packets.
struct tHidKeyKind {
  tHidKind* pKind;
  USHORT Pages[2];
  BOOL bSequences;
};
QD_STATUS HidKeyRegisterEvent(const tHidKeyKind* pKeys, tDevice* pDevice, tHWEvent* pHWEvent);
QD_STATUS HidKeyUnregisterEvent(const tHidKeyKind* pKeys, tDevice* pDevice, tHWEvent* pHWEvent);
void HidKeyProcessEvent(const tHidKeyKind* pKeys, tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

// The manager callbacks.
BOOL HidUmdCallbackDeviceInit(const tHidKind* pKind, tDevice* pDevice, tModelInfo* pModel);
BOOL HidUmdCallbackDeviceStart(const tHidKind* pKind, tDevice* pDevice);
UmdDevInfo* HidUmdCallbackGetDevInfo(const tHidKind* pKind, tDevice* pDevice);
void HidUmdCallbackProcessEvent(const tHidKind* pKind, tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);

// A kind's eight exports and four callbacks, named with its prefix, over
// its table row `kind`. The kind's RegisterEvent and UnregisterEvent are its
// own (`Register`, `Unregister`).
#define HID_EXPORT extern "C" __declspec(dllexport)
#define HID_KIND_CALLBACKS(prefix, kind)                                                                      \
  HID_KIND_KEY_CALLBACKS(prefix, kind)                                                                       \
  void prefix##UmdCallbackProcessEvent(tDevice* d, const BYTE* p, ULONG n) {                                 \
    HidUmdCallbackProcessEvent(&kind, d, p, n);                                                              \
  }
// All but ProcessEvent, for a kind that decodes its packets itself.
#define HID_KIND_KEY_CALLBACKS(prefix, kind)                                                                  \
  BOOL prefix##UmdCallbackDeviceInit(tDevice* d, void*, tModelInfo* m) {                                     \
    return HidUmdCallbackDeviceInit(&kind, d, m);                                                            \
  }                                                                                                          \
  HID_KIND_COMMON_CALLBACKS(prefix, kind)
// Device start and the block: a kind with its own DeviceInit and
// ProcessEvent takes only these.
#define HID_KIND_COMMON_CALLBACKS(prefix, kind)                                                               \
  BOOL prefix##UmdCallbackDeviceStart(tDevice* d) { return HidUmdCallbackDeviceStart(&kind, d); }             \
  UmdDevInfo* prefix##UmdCallbackGetDevInfo(tDevice* d) { return HidUmdCallbackGetDevInfo(&kind, d); }
#define HID_KIND_EXPORTS(prefix, kind)                                                                        \
  HID_KIND_COMMON_EXPORTS(prefix, kind)                                                                      \
  HID_EXPORT BOOL prefix##DeviceCleanup(tDevice* d, DWORD, ULONG_PTR) { return HidDeviceCleanup(&kind, d); }
// All but DeviceCleanup, for a kind that frees a part of its own first.
#define HID_KIND_COMMON_EXPORTS(prefix, kind)                                                                 \
  HID_EXPORT BOOL prefix##MainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) { return HidMainInit(&kind, pApi); } \
  HID_EXPORT BOOL prefix##MainExit(ULONG_PTR, ULONG_PTR) { return HidMainExit(&kind); }                     \
  HID_EXPORT QD_STATUS prefix##RegisterEvent(tDevice* d, tHWEvent* e, ULONG_PTR);                            \
  HID_EXPORT QD_STATUS prefix##UnregisterEvent(tDevice* d, tHWEvent* e, ULONG_PTR);                          \
  HID_EXPORT BOOL prefix##Control(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {                           \
    return HidKindControl(&kind, code, pData, prefix##UnregisterEvent, prefix##RegisterEvent);               \
  }                                                                                                          \
  HID_EXPORT BOOL prefix##EvaluateEventCompatibility(tDevice* d, QD_EVENT_REGISTRATION* r, tHWEvent* e,      \
                                                     ULONG_PTR) {                                            \
    return UmdFrameEventCompatible(&kind.frame, d, r, e);                                                    \
  }
