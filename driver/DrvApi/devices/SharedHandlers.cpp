// Global device functions that every device type's pre and post hooks treat
// alike, run in the calling process.
#include "DeviceTypes.h"

#include <cstring>

#include "DbgTrace.h"
#include "DeviceModels.h"
#include "DrvClient.h"
#include "DrvRequest.h"
#include "MainThreads.h"

namespace {

constexpr DWORD kCapabilityTraceMask = 0x4;
constexpr ULONG kAllBits = 0xFFFFFFFF;
constexpr size_t kMaxCapabilityName = 32;

typedef ULONG (*PFN_CAPABILITY_STEP)(const tDevice* pDevice, ULONG ulValue, ULONG ulParameter);

struct tNamedCapability {
  const char* sName;
  ULONG ulCapability;
  ULONG ulCombine;
  PFN_CAPABILITY_STEP pfnStep;  // none: the value as read
  ULONG ulParameter;
};

const tNamedCapability NamedCapabilityTable[] = {
    {"SECURE", QD_CAP_SECL, QD_CAP_AND, nullptr, 0},
    {"BATTERY", QD_CAP_BAT, QD_CAP_OWN, CapabilityMask, 0xFF},
    {"BLUETOOTH", QD_CAP_BT, QD_CAP_OWN, nullptr, 0},
    {"CALCULATOR", QD_CAP_CALC, QD_CAP_OWN, nullptr, 0},
    {"CLOCK", QD_CAP_CLK, QD_CAP_OWN, nullptr, 0},
    {"CLEAR_KEY", QD_CAP_CLR, QD_CAP_OWN, nullptr, 0},
    {"TEXT_LINES", QD_CAP_LN, QD_CAP_OWN, nullptr, 0},
    {"TEXT_COLUMNS", QD_CAP_CL, QD_CAP_OWN, nullptr, 0},
    {"RECHARGEABLE", QD_CAP_BAT, QD_CAP_OWN, CapabilityMask, 0xFF00},
    {"ICONS", QD_CAP_ICON, QD_CAP_OWN, CapabilityMask, 0xFFFF},
    {"ICON_STATES", QD_CAP_ICONT, QD_CAP_OWN, nullptr, 0},
    {"LEDS", QD_CAP_LEDS, QD_CAP_OWN, CapabilityMask, 0xFF},
    {"LED_STATES", QD_CAP_LEDT, QD_CAP_OWN, nullptr, 0},
    {"LED_INTENSITY", QD_CAP_LEDI, QD_CAP_OWN, nullptr, 0},
    {"LED_COLOR", QD_CAP_LEDC, QD_CAP_OWN, nullptr, 0},
    {"RESOLUTION", QD_CAP_RES, QD_CAP_OWN, CapabilityHighestResolution, 0},
    {"REPORT_RATE", QD_CAP_RATE, QD_CAP_OWN, nullptr, 0},
    {"SLEEP_SETTING", QD_CAP_SLP, QD_CAP_OWN, nullptr, 0},
    {"SWHEEL_ACC", QD_CAP_KNAV, QD_CAP_AND, CapabilityMask, 0x2},
    {"PGM_POWER_LEVEL", QD_CAP_BAT, QD_CAP_OWN, CapabilityMask, 0xF0000},
    {"BATTERY_MILEAGE", QD_CAP_BAT, QD_CAP_OWN, CapabilityMask, 0x80000000},
    {"3G_WHEEL", QD_CAP_TGW, QD_CAP_OWN, CapabilityMask, 0xFF},
    {"HIGH_RES_WHEEL", QD_CAP_TGW, QD_CAP_OWN, CapabilityMask, 0xFF0000},
    {"SOUND_DISABLE", QD_CAP_SND, QD_CAP_OWN, CapabilityMask, 0x2},
    {"TOUCHPAD_DISABLE", QD_CAP_TCHPD, QD_CAP_OWN, CapabilityMask, 0x2},
    {"PGM_TEMPERATURE", QD_CAP_TEMP, QD_CAP_OWN, nullptr, 0},
    {"WEAVE", QD_CAP_WEAVE, QD_CAP_PARENT, CapabilityMask, 0xFF},
    {"DISPLAY_MENU", QD_CAP_MENU, QD_CAP_OWN, nullptr, 0},
    {"BACKLIGHT", QD_CAP_BKLT, QD_CAP_OWN, nullptr, 0},
    {"PRESENCE_DETECTION", QD_CAP_PSDET, QD_CAP_OWN, nullptr, 0},
    {"DFU", QD_CAP_DFU, QD_CAP_OWN, nullptr, 0},
    {"FNKEYINVERSE", QD_CAP_FKEY, QD_CAP_OWN, CapabilityMask, 0x2},
    {"HSCROLL", QD_CAP_MROL, QD_CAP_OWN, CapabilityMask, 0x2},
    {"ANLOG_HSCROLL", QD_CAP_MROL, QD_CAP_OWN, CapabilityMask, 0x4},
    {"DONTMESSWITHME", QD_CAP_WEAVE, QD_CAP_OWN, CapabilityMask, 0x40000000},
    {"HASACHILD", QD_CAP_CHLD, QD_CAP_OWN, nullptr, 0},
};
static_assert(sizeof NamedCapabilityTable / sizeof NamedCapabilityTable[0] == 36);

// Bit i of the RES capability stands for entry i; bits 27-31 have none.
const ULONG ResolutionTable[] = {100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100, 1200, 1300, 1400,
                                 1500, 1600, 1800, 2000, 2200, 2400, 2600, 2800, 3000, 3200, 3600, 4000, 5700};
static_assert(sizeof ResolutionTable / sizeof ResolutionTable[0] == 27);

struct tStatusCapability {
  ULONG ulStatusCode;
  ULONG ulCapability;
  ULONG ulCombine;
  ULONG ulMask;
};

const tStatusCapability StatusCapabilityTable[] = {
    {4, QD_CAP_SECL, QD_CAP_AND, kAllBits},   {4, QD_CAP_CH, QD_CAP_OWN, kAllBits},
    {1, QD_CAP_BAT, QD_CAP_OWN, kAllBits},    {5, QD_CAP_BAT, QD_CAP_OWN, 0x7000000},
    {7, QD_CAP_BKLT, QD_CAP_OWN, kAllBits},   {2, QD_CAP_BAT, QD_CAP_OWN, kAllBits},
    {0x201, QD_CAP_FKEY, QD_CAP_AND, 0x1},    {0x204, QD_CAP_SECL, QD_CAP_AND, kAllBits},
    {0x100, QD_CAP_TGW, QD_CAP_OWN, 0xFF},
};

bool StatusRowPasses(tDevice* pDevice, const tStatusCapability& row) {
  return (DeviceGetCapability(pDevice, row.ulCapability, row.ulCombine) & row.ulMask) != 0;
}

// Kept in front of the bytes that travel, where no answer can reach it: the
// answer is copied over the staged block, its header included, and must not
// decide where the results go nor how many bytes they are.
struct tStagedTrailer {
  tRegisterRequest* pCaller;
  void* pData;  // the caller's data, checked writable for the length
  ULONG ulDataLength;
};

}  // namespace

// The staged copies of this process that still wait for their answer. The
// post hook unstages a block only when it is one of them, whatever the answer
// wrote over its header.
constexpr ULONG kMaxStaged = 64;
static SRWLOCK g_StagedLock = SRWLOCK_INIT;
static BYTE* g_Staged[kMaxStaged] = {};

bool RememberStaged(BYTE* pCopy) {
  AcquireSRWLockExclusive(&g_StagedLock);
  bool bKept = false;
  for (BYTE*& p : g_Staged) {
    if (p == nullptr) {
      p = pCopy;
      bKept = true;
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_StagedLock);
  return bKept;
}

bool ForgetStaged(BYTE* pCopy) {
  AcquireSRWLockExclusive(&g_StagedLock);
  bool bFound = false;
  for (BYTE*& p : g_Staged) {
    if (p == pCopy) {
      p = nullptr;
      bFound = true;
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_StagedLock);
  return bFound;
}

// ---------------------------------------------------------------------------
// Named capabilities.

ULONG CapabilityMask(const tDevice* /*pDevice*/, ULONG ulValue, ULONG ulMask) { return ulValue & ulMask; }

ULONG CapabilityHighestResolution(const tDevice* /*pDevice*/, ULONG ulValue, ULONG /*ulIgnored*/) {
  ULONG ulResolution = 0;
  for (ULONG i = 0; i < sizeof ResolutionTable / sizeof ResolutionTable[0]; ++i)
    if (ulValue & (1u << i)) ulResolution = ResolutionTable[i];
  return ulResolution;
}

QD_STATUS DeviceGetNamedCapability(tDevice* pDevice, void* pBlock, ULONG* pulSize) {
  *pulSize = 0;
  auto* pRequest = static_cast<tCapabilityRequest*>(pBlock);
  // The name is in the caller's own memory: only a readable text can name a
  // row, and none is longer than kMaxCapabilityName.
  const char* sName = pRequest->sName;
  for (size_t length = 0;; ++length) {
    if (length > kMaxCapabilityName) return QD_INVALID_PARAMETER;
    if (AssertParamIsValid(sName + length, 1, QD_PARAM_READABLE) != QD_SUCCESS) return QD_INVALID_POINTER;
    if (sName[length] == '\0') break;
  }
  const tNamedCapability* pRow = nullptr;
  for (const tNamedCapability& row : NamedCapabilityTable) {
    if (_stricmp(row.sName, sName) == 0) {
      pRow = &row;
      break;
    }
  }
  if (!pRow) return QD_INVALID_PARAMETER;

  ULONG ulValue = DeviceGetCapability(pDevice, pRow->ulCapability, pRow->ulCombine);
  QD_TRACE_MASK(kCapabilityTraceMask, "DeviceGetCapability - raw value = %d (0x%x)\n", static_cast<int>(ulValue),
                static_cast<unsigned>(ulValue));
  if (pRow->pfnStep) {
    ulValue = pRow->pfnStep(pDevice, ulValue, pRow->ulParameter);
    QD_TRACE_MASK(kCapabilityTraceMask, "DeviceGetCapability - processed value = %d (0x%x)\n",
                  static_cast<int>(ulValue), static_cast<unsigned>(ulValue));
  }
  pRequest->ulValue = ulValue;
  *pulSize = sizeof(tCapabilityRequest);
  return QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// Channel and features.

QD_STATUS DeviceGetChannelStatus(tDevice* pDevice, void* pBlock, ULONG* /*pulSize*/) {
  if (DeviceGetCapability(pDevice, QD_CAP_CH, QD_CAP_OWN) == 0) return QD_INVALID_FUNCTION;
  if ((pDevice->dwDataValidFlags & QD_DATA_VALID_CHANNEL) == 0) return QD_MORE_PROCESSING_REQUIRED;
  static_cast<tChannelStatusRequest*>(pBlock)->ulChannel = pDevice->ulChannel;
  return QD_SUCCESS;
}

QD_STATUS DeviceGetSetFeature(tDevice* pDevice, void* pBlock, ULONG* /*pulSize*/) {
  const auto* pRequest = static_cast<const tDeviceFeatureRequest*>(pBlock);
  ULONG ulGate = 0;
  QD_STATUS status = QD_SUCCESS;
  switch (pRequest->ulFeatureId) {
    case QD_FEATURE_TOUCHPAD_DISABLE: ulGate = QD_CAP_TCHPD; break;
    case QD_FEATURE_SOUND_DISABLE: ulGate = QD_CAP_SND; break;
    case QD_FEATURE_BACKLIGHT: ulGate = QD_CAP_BKLT; break;
    case QD_FEATURE_DISABLE_PSDET: ulGate = QD_CAP_PSDET; break;
    default: status = QD_INVALID_PARAMETER; break;
  }
  if (status == QD_SUCCESS)
    status = DeviceGetCapability(pDevice, ulGate, QD_CAP_OWN) != 0 ? QD_MORE_PROCESSING_REQUIRED : QD_DEVICE_NOT_CAPABLE;
  QD_TRACE_MASK(kCapabilityTraceMask, "DeviceGetSetFeature - (%d-%d) Exit %08X.\n",
                static_cast<int>(pRequest->ulFeatureId), static_cast<int>(pRequest->ulValue),
                static_cast<unsigned>(status));
  return status;
}

// ---------------------------------------------------------------------------
// Register staging.

ULONG RegisterStagedSize(ULONG ulDataLength, BOOL bTwice) {
  const ULONGLONG ullSize = QD_REGISTER_HEADER_SIZE + static_cast<ULONGLONG>(ulDataLength) * (bTwice ? 2 : 1);
  return ullSize <= QD_MAX_REQUEST_DATA_SIZE ? static_cast<ULONG>(ullSize) : 0;
}

QD_STATUS StageRegisterRequest(tDevice* /*pDevice*/, void** ppBlock, ULONG* pulSize) {
  auto* pCaller = static_cast<tRegisterRequest*>(*ppBlock);
  // The header is only checked readable for a write, and is written here.
  if (AssertParamIsValid(pCaller, QD_REGISTER_HEADER_SIZE, QD_PARAM_WRITABLE) != QD_SUCCESS) return QD_INVALID_POINTER;
  pCaller->CallerRequest = 0;
  const ULONG ulLength = pCaller->ulDataLength;
  void* pData = reinterpret_cast<void*>(static_cast<ULONG_PTR>(pCaller->Data));
  void* pSecond = reinterpret_cast<void*>(static_cast<ULONG_PTR>(pCaller->SecondData));
  QD_STATUS status = AssertParamIsValid(pData, ulLength, QD_PARAM_WRITABLE);
  // A length of 0 passes every check: there is still no data to copy from none.
  if (status == QD_SUCCESS && ulLength != 0 && pData == nullptr) status = QD_INVALID_POINTER;
  if (status == QD_SUCCESS && pSecond) status = AssertParamIsValid(pSecond, ulLength, QD_PARAM_READABLE);
  if (status != QD_SUCCESS) return status;

  const ULONG ulStaged = RegisterStagedSize(ulLength, pSecond != nullptr);
  if (ulStaged == 0) return QD_INVALID_SIZE;
  auto* pAllocation =
      static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tStagedTrailer) + ulStaged));
  if (!pAllocation) return QD_LOW_RESOURCES;
  const tStagedTrailer trailer = {pCaller, pData, ulLength};
  memcpy(pAllocation, &trailer, sizeof trailer);
  BYTE* pCopy = pAllocation + sizeof(tStagedTrailer);
  memcpy(pCopy, pCaller, QD_REGISTER_HEADER_SIZE);
  if (ulLength) memcpy(pCopy + QD_REGISTER_HEADER_SIZE, pData, ulLength);
  if (pSecond && ulLength) memcpy(pCopy + QD_REGISTER_HEADER_SIZE + ulLength, pSecond, ulLength);

  *pulSize += ulStaged - QD_REGISTER_HEADER_SIZE;
  auto* pHeader = reinterpret_cast<tRegisterRequest*>(pCopy);
  pHeader->CallerRequest = reinterpret_cast<ULONG_PTR>(pCaller);
  pHeader->Data = QD_REGISTER_HEADER_SIZE;
  pHeader->SecondData = pSecond ? QD_REGISTER_HEADER_SIZE + ulLength : 0;
  if (!RememberStaged(pCopy)) {
    HeapFree(GetProcessHeap(), 0, pAllocation);
    return QD_LOW_RESOURCES;
  }
  *ppBlock = pCopy;
  return QD_MORE_PROCESSING_REQUIRED;
}

void UnstageRegisterRequest(void** ppBlock) {
  auto* pStaged = static_cast<BYTE*>(*ppBlock);
  if (!pStaged || !ForgetStaged(pStaged)) return;
  // Where the results go and how many bytes they are come from the staging's
  // own record; the header in hand is what the main process answered.
  BYTE* pAllocation = pStaged - sizeof(tStagedTrailer);
  tStagedTrailer trailer;
  memcpy(&trailer, pAllocation, sizeof trailer);
  if (reinterpret_cast<ULONG_PTR>(trailer.pCaller) != reinterpret_cast<tRegisterRequest*>(pStaged)->CallerRequest)
    QD_WARN("UnstageRegisterRequest - The answer changed the staged header.");
  if (trailer.ulDataLength) memcpy(trailer.pData, pStaged + QD_REGISTER_HEADER_SIZE, trailer.ulDataLength);
  HeapFree(GetProcessHeap(), 0, pAllocation);
  *ppBlock = trailer.pCaller;
}

QD_STATUS RegisterCheckStagedRequest(const void* pBlock, ULONG ulBlockSize) {
  if (ulBlockSize < QD_REGISTER_HEADER_SIZE) return QD_INVALID_SIZE;
  const auto* pRequest = static_cast<const tRegisterRequest*>(pBlock);
  const ULONG ulLength = pRequest->ulDataLength;
  const BOOL bTwice = pRequest->SecondData != 0;
  const ULONG ulExpected = RegisterStagedSize(ulLength, bTwice);
  const ULONGLONG ullSecond = bTwice ? QD_REGISTER_HEADER_SIZE + static_cast<ULONGLONG>(ulLength) : 0;
  if (pRequest->ulSize != QD_REGISTER_HEADER_SIZE || ulExpected == 0 || ulExpected != ulBlockSize ||
      pRequest->Data != QD_REGISTER_HEADER_SIZE || pRequest->SecondData != ullSecond) {
    QD_ERROR("MainDeviceIoControlThread - Register request of %u bytes: header %u, length %u, offsets 0x%X 0x%X.\n",
             static_cast<unsigned>(ulBlockSize), static_cast<unsigned>(pRequest->ulSize),
             static_cast<unsigned>(ulLength), DbgLo32(pRequest->Data), DbgLo32(pRequest->SecondData));
    return QD_INVALID_PARAMETER;
  }
  return QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// Status events.

QD_STATUS IsStatusValid(tDevice* pDevice, ULONG ulStatusCode) {
  QD_TRACE("IsStatusValid - Entry.... Status: %08X\n", static_cast<unsigned>(ulStatusCode));
  QD_STATUS status;
  if (ulStatusCode == 0) {
    status = QD_DEVICE_NOT_CAPABLE;
    for (const tStatusCapability& row : StatusCapabilityTable) {
      if (StatusRowPasses(pDevice, row)) {
        status = QD_SUCCESS;
        break;
      }
    }
  } else {
    status = QD_DEVICE_INVALID_STATUS;
    for (const tStatusCapability& row : StatusCapabilityTable) {
      if (row.ulStatusCode != ulStatusCode) continue;
      if (StatusRowPasses(pDevice, row)) {
        status = QD_SUCCESS;
        break;
      }
      status = QD_DEVICE_NOT_CAPABLE;
    }
  }
  QD_TRACE("IsStatusValid - Exit.... Returning Status: %08X", static_cast<unsigned>(status));
  return status;
}

QD_STATUS DeviceTypeGlobalPreDeviceControl(tDevice* pDevice, ULONG ulFunction, void** ppData, ULONG* pulSize,
                                           BOOL bMouseGates) {
  switch (ulFunction) {
    case QD_GET_BATTERY_STATUS: return DeviceGetBatteryStatus(pDevice, *ppData, pulSize);
    case QD_GET_CHANNEL_STATUS: return DeviceGetChannelStatus(pDevice, *ppData, pulSize);
    case QD_GET_CAPABILITY: return DeviceGetNamedCapability(pDevice, *ppData, pulSize);
    case QD_GET_POWER_STATUS: return DeviceGetPowerStatus(pDevice, *ppData, pulSize);
    case QD_HOT_WRITE: return HOTMgrWritePreDeviceControl(pDevice, ppData, pulSize);
    case QD_SET_POWER_STATUS:
      if (!bMouseGates) return QD_MORE_PROCESSING_REQUIRED;
      return (DeviceGetCapability(pDevice, QD_CAP_BAT, QD_CAP_OWN) & 0xF0000) ? QD_MORE_PROCESSING_REQUIRED
                                                                               : QD_DEVICE_NOT_CAPABLE;
    case QD_GET_REGISTER:
    case QD_SET_REGISTER: return StageRegisterRequest(pDevice, ppData, pulSize);
    case QD_GET_DEVICE_FEATURE:
    case QD_SET_DEVICE_FEATURE: return DeviceGetSetFeature(pDevice, *ppData, pulSize);
    case QD_GET_3GWHEEL_STATE:
    case QD_SET_3GWHEEL_STATE:
      if (!bMouseGates) return QD_MORE_PROCESSING_REQUIRED;
      return (DeviceGetCapability(pDevice, QD_CAP_TGW, QD_CAP_OWN) & 0xFF) ? QD_MORE_PROCESSING_REQUIRED
                                                                           : QD_DEVICE_NOT_CAPABLE;
    default: return QD_MORE_PROCESSING_REQUIRED;
  }
}

BOOL DeviceTypeGlobalPostDeviceControl(ULONG ulFunction, void** ppData, QD_STATUS* pStatus) {
  // A staged copy is undone whatever the status, also one the main process
  // refused for its size: the caller's block must come back.
  if (ulFunction == QD_HOT_WRITE) {
    HOTMgrWritePostDeviceControl(ppData, pStatus);
    return TRUE;
  }
  if (ulFunction == QD_GET_REGISTER || ulFunction == QD_SET_REGISTER) {
    UnstageRegisterRequest(ppData);
    return TRUE;
  }
  return FALSE;
}
