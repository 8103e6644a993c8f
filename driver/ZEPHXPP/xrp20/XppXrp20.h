// Protocol 2.0 of the report protocol: numbered features, the feature cache
// file that a probe leaves (header and records), the probe model built from
// a device's features, and the operations of the feature call, the feature
// index, the probe, the scanners and the two files the probe writes.
#pragma once

#include <windows.h>

#include "FeatureCache.h"
#include "QdDevice.h"
#include "QdTypes.h"
#include "XppTypes.h"

struct tDevice;

constexpr char XPP20_MODEL_FILE[] = "XPP20Device.ini";

// Feature ids with a meaning of their own here.
constexpr ULONG XPP20_FID_ROOT = 0x0000;
constexpr ULONG XPP20_FID_FEATURE_SET = 0x0001;
constexpr ULONG XPP20_FID_FEATURE_INFO = 0x0002;
constexpr ULONG XPP20_FID_FIRMWARE = 0x0003;
constexpr ULONG XPP20_FID_NAME_AND_TYPE = 0x0005;
constexpr ULONG XPP20_FID_BATTERY = 0x1000;
constexpr ULONG XPP20_FID_REPROG_CONTROLS = 0x1B00;
constexpr ULONG XPP20_FID_VERTICAL_SCROLLING = 0x2100;
constexpr ULONG XPP20_FID_HIRES_SCROLLING = 0x2120;
constexpr ULONG XPP20_FID_MOUSE_POINTER = 0x2200;
constexpr ULONG XPP20_FID_FN_INVERSION = 0x40A0;
constexpr ULONG XPP20_FID_ENCRYPTION = 0x4100;
constexpr ULONG XPP20_FID_KEYBOARD_LAYOUT = 0x4520;
constexpr ULONG XPP20_FID_ANY = 0xFFFF;  // ends the table; no feature known at an index

// Request and answer sizes of a feature call.
constexpr ULONG XPP20_SHORT_PARAMETERS = 3;
constexpr ULONG XPP20_LONG_PARAMETERS = 16;
constexpr ULONG XPP20_ANSWER_SIZE = 16;
constexpr BYTE XPP20_SOFTWARE_ID = 2;

// ---------------------------------------------------------------------------
// The feature cache file and the reader's list: FeatureCache.h.
inline BYTE* XppRecordPayload(tFeatureRecord* pRecord) { return reinterpret_cast<BYTE*>(pRecord + 1); }
inline ULONG* XppRecordWords(tFeatureRecord* pRecord) { return reinterpret_cast<ULONG*>(pRecord + 1); }

// One firmware entity of feature 0x0003's payload.
struct tFirmwareEntity {
  ULONG ulType;  // 0 main application
  char sPrefix[4];
  USHORT usNumber;
  USHORT usBuild;
  BYTE ucByte8;
  BYTE Rest[7];  // answer bytes 9 to 15
  BYTE Zero[4];
};
static_assert(sizeof(tFirmwareEntity) == 24);
constexpr ULONG XPP20_FW_MAIN_APPLICATION = 0;

// The 0x0005 payload: the device type, then the name.
constexpr ULONG XPP20_NAME_SIZE = 200;
struct tNameAndType {
  ULONG ulDeviceType;
  char sName[XPP20_NAME_SIZE];
};

// ---------------------------------------------------------------------------
// The probe model: one per model a probe builds, from the module's heap,
// zero-filled.
constexpr ULONG XPP20_CHILD_SLOTS = 4;
struct tKeySequenceNode {
  tKeySequenceNode* pNext;
  char sText[256];
};
struct tProbeModel {
  ULONG ulDeviceType;  // 1 mouse, 2 keyboard, 3 receiver
  ULONG ulModel;
  tProbeModel* pChildren[XPP20_CHILD_SLOTS];
  char sName[256];
  char sCapabilities[260];  // what the capability text builder writes at most
  ULONG CapsList[QD_CAPS_COUNT];
  char sDepth[64];
  ULONG ulMinterm;
  char sMinterm[68];
  tKeySequenceNode* pKeySequences;  // newest first
  USHORT usVendorId;                // corded; not written
  USHORT usProductId;               // corded
  USHORT usBcdDevice;               // corded
  USHORT usCollection;              // corded
  USHORT usWirelessId;              // behind a receiver
  char sCachePath[MAX_PATH];
};
constexpr ULONG XPP20_MINTERM_SELF = 1u << UMD_XRPP;

// ---------------------------------------------------------------------------
// Feature calls, the handler table, events and restore (XppFeatures.cpp).
typedef tFeatureRecord* (*PFN_XPP20_SCAN)(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                          QD_STATUS* pStatus);
typedef void (*PFN_XPP20_INIT)(tDevice* pDevice, const tFeatureRecord* pRecord);
typedef ULONG (*PFN_XPP20_DISPATCH)(tDevice* pDevice, const BYTE* pReport);
typedef QD_STATUS (*PFN_XPP20_RESTORE)(tDevice* pDevice, ULONG ulIndex);
struct tXpp20Handler {
  ULONG ulFeatureId;
  const char* sName;
  PFN_XPP20_SCAN Scan;
  PFN_XPP20_INIT Init;
  PFN_XPP20_DISPATCH Dispatch;
  PFN_XPP20_RESTORE Restore;
};
constexpr ULONG XPP20_HANDLER_COUNT = 14;
extern const tXpp20Handler XPP20FeatureTable[XPP20_HANDLER_COUNT];
// The first entry for the id, or the catch-all 0xFFFF entry.
const tXpp20Handler* XPP20FindHandler(ULONG ulFeatureId);

// The feature call itself, over the command engine; XPP20FeatureFunctionCall
// (below) reaches it through g_Xpp20Calls.
QD_STATUS XppFeatureCallOverEngine(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pAnswer, ULONG* pulAnswerLength);
void XPP20InitBatteryStatus(tDevice* pDevice, const tFeatureRecord* pRecord);
void XPP20UpdateBatteryStatus(tDevice* pDevice, const BYTE* pBytes);
ULONG XPP20DispatchBatteryStatus(tDevice* pDevice, const BYTE* pReport);
ULONG XPP20DispatchReprogControls(tDevice* pDevice, const BYTE* pReport);
QD_STATUS XPP20RestoreHiResScrolling(tDevice* pDevice, ULONG ulIndex);
QD_STATUS XPP20RestoreIFnInversion(tDevice* pDevice, ULONG ulIndex);
void XPP20RestoreFeatures(tDevice* pDevice);

// ---------------------------------------------------------------------------
// The feature index, the probe and the firmware check (XppProbe.cpp).
QD_STATUS XPP20QueryFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex);
QD_STATUS XppCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex);
ULONG XPP20GetFeatureAtIndex(tDevice* pDevice, ULONG ulIndex);
BOOL XPP20DeviceInitFeatures(tDevice* pDevice, const char* sCachePath);
BYTE* ProbeXrpp20Features(tDevice* pDevice, tProbeModel* pModel);
BOOL ProbeXrpp20FeaturesAndSave(tDevice* pDevice, tProbeModel* pModel);
ULONG Xrpp20ProbeDevice(QD_DUID duid, BOOL bCorded);
DWORD WINAPI ProbeCordedXrpp20Thread(LPVOID pContext);
DWORD WINAPI ProbeEweaveXrpp20Thread(LPVOID pContext);
tProbeModel* AllocProbeModel();
void DestroyModelInfoAfterXPP20Scan(tProbeModel* pModel);
tProbeModel* GetDeviceTypeSpecificProbeInfo(ULONG ulDeviceType, tProbeModel* pModel);
void MergePrimaryModelTypeIntoParent(tProbeModel* pModel);
ULONG PostProcessModel(tProbeModel* pModel);
BOOL XPP2ReadFwVersionHasMismatch(tDevice* pDevice);
// The module-wide counters of failed probes and of mismatches reported.
extern LONG g_lXpp20ProbeCount;
extern LONG g_lXpp20MismatchCount;
constexpr LONG XPP20_MAX_ATTEMPTS = 11;

// ---------------------------------------------------------------------------
// The scanners (XppScanners.cpp).
// One feature call into a zeroed answer of XPP20_ANSWER_SIZE bytes;
// *pulLength (when given) gets the answer's length, 0 on failure.
QD_STATUS XppCallFeature(tDevice* pDevice, ULONG ulIndex, ULONG ulFunction, const BYTE* pParameters, ULONG ulLength,
                         BYTE* pAnswer, ULONG* pulLength = nullptr);
tFeatureRecord* XPP20ScanFeature(tDevice* pDevice, ULONG ulIndex, ULONG ulFeatureId, tProbeModel* pModel,
                                 QD_STATUS* pStatus);
tFeatureRecord* NewFeatureRecord(ULONG ulIndex, ULONG ulFeatureId, ULONG ulPayloadSize);
void XppFreeRecord(tFeatureRecord* pRecord);
QD_STATUS XPP20GetFirmwareVersionCacheName(tDevice* pDevice, ULONG ulProductId, char* sPath, ULONG ulPathSize);
tFeatureRecord* XPP20ScanIFirmwareVersion(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIDeviceNameAndType(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIBatteryStatus(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIReprogControls(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIVerticalScrolling(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIHiResScrolling(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIMousePointer(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIFnInversion(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIEncryption(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanIKeyboardLayout(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
tFeatureRecord* XPP20ScanUnknownFeature(tDevice*, ULONG, ULONG, tProbeModel*, QD_STATUS*);
// Rows of equal values stand as one row over a range of ids.
struct tReprogControl {
  USHORT usFirstId;
  USHORT usLastId;
  ULONG ulDeviceType;
  ULONG ulMinterm;
  const char* sKeySequence;  // null when none
};
// The row of a control id (0x01 to 0x6F), or null.
const tReprogControl* XppReprogControl(ULONG ulControlId);

// ---------------------------------------------------------------------------
// The feature cache file and the model file (XppModelFile.cpp).
BYTE* AddFeatureToCache(BYTE* pCache, const tFeatureRecord* pRecord);
void XppFreeCache(BYTE* pCache);
// Appends "\%04X_%s_%04X_%04X_%d.ftc" to the folder the buffer holds; the
// buffer is left empty when the whole path does not fit.
BOOL XppAppendCacheFileName(char* sPath, ULONG ulSize, ULONG ulProductId, const tFirmwareEntity* pEntity);
void BuildFeatureCachePath(char* sPath, ULONG ulSize, ULONG ulProductId, const tFirmwareEntity* pEntity);
// Creates the file anew and writes the whole block; TRUE when written.
BOOL XppWriteCacheFile(const char* sPath, const BYTE* pCache);
// The model file's path; FALSE (traced) when the folder cannot be had or the
// path would not fit.
BOOL XppModelFilePath(char (&sPath)[MAX_PATH]);
BOOL WriteModelToIniFile(const tProbeModel* pModel);
// A device string as the NAME line may hold it: controls become blanks.
void XppSanitizeName(char* sText);

// Protocol 2.0 events (XppFeatures.cpp).
ULONG XPP20DispatchEvent(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);
// Protocol 2.0 feature look-up and call. They go through g_Xpp20Calls, which
// holds the real ones (XppFeatures.cpp, XppProbe.cpp); the module's tests
// put a scripted device there.
QD_STATUS XPP20GetCachedFeatureIndex(tDevice* pDevice, ULONG ulFeatureId, ULONG* pulIndex);
// The answer and its length may both be null; the length is in and out.
QD_STATUS XPP20FeatureFunctionCall(tDevice* pDevice, ULONG ulFeatureIndex, ULONG ulFunction, const BYTE* pParameters,
                                   ULONG ulParameterLength, BYTE* pAnswer, ULONG* pulAnswerLength);
struct tXpp20Calls {
  decltype(&XPP20GetCachedFeatureIndex) GetCachedFeatureIndex;
  decltype(&XPP20FeatureFunctionCall) FeatureFunctionCall;
};
extern tXpp20Calls g_Xpp20Calls;
