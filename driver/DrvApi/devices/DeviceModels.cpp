// Device models in the main process. The table is read without a lock: its
// records never move, and a load adds records before it publishes the new
// count. Loads, installs and the free take the table's writer lock.
#include "DeviceModels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DeviceLookup.h"
#include "DrvGlobals.h"
#include "MainData.h"
#include "ModelCompare.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&DeviceFindModelInfo), PFN_DeviceFindModelInfo>);
static_assert(std::is_same_v<decltype(&DeviceSetModel), PFN_DeviceSetModel>);
static_assert(std::is_same_v<decltype(&DeviceGetCapability), PFN_DeviceGetCapability>);
static_assert(std::is_same_v<decltype(&DeviceBuildCapabilityString), PFN_DeviceBuildCapabilityString>);
static_assert(std::is_same_v<decltype(&DeviceBuildMintermString), PFN_DeviceBuildMintermString>);

const tCapabilityName g_CapabilityNames[QD_CAPABILITY_NAME_COUNT] = {
    {0, "\\BAT"},     {1, "\\CH"},      {2, "\\CHLD"},    {3, "\\CHLD1"},   {4, "\\CHLD2"},
    {5, "\\CHLD3"},   {8, "\\HIDE"},    {9, "\\SND"},     {10, "\\TCHPD"},  {11, "\\TGW"},
    {12, "\\COL"},    {6, "\\BT"},      {7, "\\WEAVE"},   {13, "\\INTVL"},  {14, "\\CWTM"},
    {15, "\\MRTY"},   {16, "\\CRTM"},   {17, "\\HATM"},   {18, "\\MBRY"},   {19, "\\BDLY"},
    {20, "\\HOT"},    {21, "\\MHDI"},   {22, "\\DEVIDX"}, {23, "\\PWRTM"},  {24, "\\DFU"},
    {25, "\\BUT"},    {26, "\\MROL"},   {27, "\\SMS"},    {32, "\\RCB"},    {35, "\\RVC"},
    {33, "\\CHRD"},   {34, "\\RFEAT"},  {28, "\\RES"},    {29, "\\ACE"},    {30, "\\RATE"},
    {31, "\\SLP"},    {36, "\\KNAV"},   {37, "\\SECL"},   {39, "\\TTBL"},   {40, "\\2DSCRL"},
    {38, "\\FKEY"},   {44, "\\LN"},     {45, "\\CL"},     {46, "\\BUF"},    {47, "\\MLTH"},
    {48, "\\LMSG"},   {49, "\\CALC"},   {50, "\\CLK"},    {51, "\\CLR"},    {52, "\\LEDS"},
    {54, "\\LEDT"},   {55, "\\LEDI"},   {56, "\\LEDC"},   {53, "\\ICON"},   {57, "\\ICONT"},
    {58, "\\TEMP"},   {59, "\\MENU"},   {60, "\\BKLT"},   {61, "\\PSDET"},  {41, "\\RX"},
    {42, "\\TX"},     {43, "\\USBCFG"},
};

const tMintermTag g_MintermTags[QD_MINTERM_TAG_COUNT] = {
    {"ZWR", 0x80000002}, {"ZWH", 0x40000002}, {"KTC", 0x4},    {"XPP", 0x10},
    {"MOU", 0x200},      {"HIDM", 0x40},      {"HIDC", 0x80},  {"HIDN", 0x100},
    {"USB", 0x20},       {"HIDP", 0x400},     {"HIDK", 0x800}, {"HIDO", 0x1000},
};

namespace {

// Labels the remove lock taken on a parent while its capability is read
// (not in the trace name table, so it prints in decimal).
constexpr ULONG kLockIdGetCapability = 112;

// A parent chain cannot be longer than the device list; a cycle made by a
// faulty module stops here instead of recursing for ever.
constexpr ULONG kMaxParentDepth = QD_MAX_DEVICES;

// The auxiliary-model mark that lets a model match together with others.
constexpr char kAuxiliaryModelCap[] = "\\HIDE#0x03";

bool IsGenericModel(ULONG model) { return (model & 0x00FFFFFF) == 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies at most QD_MODEL_TEXT_MAX characters of a model text.
void CopyModelText(char (&buffer)[QD_MODEL_TEXT_MAX + 1], const char* text) {
  strncpy(buffer, text, QD_MODEL_TEXT_MAX);
  buffer[QD_MODEL_TEXT_MAX] = '\0';
}

// Reads hexadecimal digits (upper case) at `p`: the value and the position
// after them; none for no digit or more than 8.
const char* ReadHex(const char* p, ULONG* pValue) {
  ULONG value = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (*p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    value = value << 4 | static_cast<ULONG>(d);
  }
  if (digits == 0 || digits > 8) return nullptr;
  *pValue = value;
  return p;
}

bool MintermTextsOverlap(const tModelInfo* pA, const tModelInfo* pB) {
  const char* a = pA->sMinterm ? pA->sMinterm : "";
  const char* b = pB->sMinterm ? pB->sMinterm : "";
  return strstr(a, b) != nullptr || strstr(b, a) != nullptr;
}

bool HasCachePath(const tModelInfo* pModel) {
  return pModel->sFeatureCachePath != nullptr && pModel->sFeatureCachePath[0] != '\0';
}

// The model a protocol 2.0 device meets before its probe has described it.
bool IsPlaceholder(const tModelInfo* pModel) {
  return pModel->sCapabilities != nullptr &&
         (IniParseIntValue(pModel->sCapabilities, "\\HIDE") & QD_HIDECAP_PROBE) != 0;
}

bool MayMatchWithOthers(const tModelInfo* pModel) {
  return pModel->sFeatureCachePath != nullptr || IsPlaceholder(pModel) ||
         (pModel->sCapabilities != nullptr && strstr(pModel->sCapabilities, kAuxiliaryModelCap) != nullptr);
}

// Appends `text` when all of it fits the buffer (terminator included): a
// text cut in the middle of a name would read as another name.
void Append(char* buffer, size_t size, const char* text) {
  const size_t used = strlen(buffer);
  if (used + strlen(text) + 1 > size) return;
  memcpy(buffer + used, text, strlen(text) + 1);
}

ULONG Combine(ULONG own, ULONG parent, ULONG combine) {
  switch (combine) {
    case QD_CAP_AND: return own & parent;
    case QD_CAP_OR: return own | parent;
    case QD_CAP_XOR: return own ^ parent;
    case QD_CAP_BOTH: return own != 0 && parent != 0 ? 1 : 0;
    case QD_CAP_EITHER: return own != 0 || parent != 0 ? 1 : 0;
    case QD_CAP_MAX: return own > parent ? own : parent;
    case QD_CAP_MIN: return own < parent ? own : parent;
    case QD_CAP_SUM: return own + parent;
    case QD_CAP_PARENT: return parent;
    default:
      DbgAssertFailed(__func__, __FILE__, __LINE__, "combine <= QD_CAP_PARENT");
      return own;
  }
}

ULONG GetCapability(const tDevice* pDevice, ULONG capability, ULONG combine, ULONG depth) {
  if (pDevice == nullptr) return QD_CAP_NOT_LOADED;
  if (capability >= QD_CAPS_COUNT) {
    QD_ASSERT(capability < QD_CAPS_COUNT);
    return 0;
  }
  if (!pDevice->bCapsLoaded) {
    QD_TRACE("DeviceGetCapability - NOT LOADED %08X '%s'.", static_cast<unsigned>(pDevice->DUID),
             DbgDeviceName(pDevice));
    return QD_CAP_NOT_LOADED;
  }
  const ULONG own = pDevice->CapsList[capability];
  if (combine == QD_CAP_OWN || pDevice->ParentDevice == QD_INVALID_DUID_VALUE) return own;
  if (depth >= kMaxParentDepth) {
    QD_ERROR("DeviceGetCapability - Parent chain of %08X is too long.", static_cast<unsigned>(pDevice->DUID));
    return own;
  }
  tDevice* pParent = DeviceGetAndLock(UMD_DEVICE_MGR, kLockIdGetCapability, pDevice->ParentDevice);
  if (pParent == nullptr) return own;
  const ULONG parent = GetCapability(pParent, capability, combine, depth + 1);
  ReleaseRemoveLock(UMD_DEVICE_MGR, kLockIdGetCapability, pParent);
  return Combine(own, parent, combine);
}

// The table's writers: loads, installs and the free. Readers of the records
// need none (see the header); readers of the unsupported list take it
// shared, since a load may install the list.
SRWLOCK g_TableLock = SRWLOCK_INIT;
ULONG* g_pUnsupportedList;
ULONG g_ulUnsupportedCount;

constexpr SIZE_T kTableBytes = static_cast<SIZE_T>(INI_MAX_MODELS) * sizeof(tModelInfo);

class TableWriter {
 public:
  TableWriter() { AcquireSRWLockExclusive(&g_TableLock); }
  ~TableWriter() { ReleaseSRWLockExclusive(&g_TableLock); }
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;
};

void FreeUnsupportedList() {
  if (g_pUnsupportedList != nullptr) HeapFree(GetProcessHeap(), 0, g_pUnsupportedList);
  g_pUnsupportedList = nullptr;
  g_ulUnsupportedCount = 0;
}

// The table's block, allocated once; none when out of memory. A new table
// starts a new repository: an unsupported list left from an earlier one
// goes with it.
tModelInfo* TableStorage() {
  if (g_pMain->ModelTable == nullptr) {
    FreeUnsupportedList();
    g_pMain->ModelTable = static_cast<tModelInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kTableBytes));
    g_pMain->ulModelCount = 0;
    if (g_pMain->ModelTable == nullptr)
      QD_ERROR("Failed to allocate the model table (%d bytes).", static_cast<int>(kTableBytes));
  }
  return g_pMain->ModelTable;
}

// Moves records to the end of the table and then publishes the new count;
// records beyond the table's size are freed. The caller frees the array.
ULONG AppendRecords(tModelInfo* pRecords, ULONG ulCount) {
  tModelInfo* pTable = TableStorage();
  const ULONG ulOld = g_pMain->ulModelCount;
  ULONG ulTaken = 0;
  if (pTable != nullptr) {
    ulTaken = ulCount < INI_MAX_MODELS - ulOld ? ulCount : INI_MAX_MODELS - ulOld;
    memcpy(&pTable[ulOld], pRecords, ulTaken * sizeof(tModelInfo));
  }
  for (ULONG i = ulTaken; i < ulCount; ++i) IniFreeModelInfo(&pRecords[i]);
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_pMain->ulModelCount), static_cast<LONG>(ulOld + ulTaken));
  return ulTaken;
}

void FreeModelTable() {
  // Unpublished first: a lock-free reader sees an empty table, never a
  // freed record.
  tModelInfo* pTable = g_pMain->ModelTable;
  const ULONG ulCount = g_pMain->ulModelCount;
  InterlockedExchange(reinterpret_cast<volatile LONG*>(&g_pMain->ulModelCount), 0);
  g_pMain->ModelTable = nullptr;
  if (pTable != nullptr) {
    for (ULONG i = 0; i < ulCount; ++i) IniFreeModelInfo(&pTable[i]);
    HeapFree(GetProcessHeap(), 0, pTable);
  }
  FreeUnsupportedList();
}

}  // namespace

// ---------------------------------------------------------------------------
// The table.

void DeviceModelTableSet(tModelInfo* pModels, ULONG ulCount) {
  QD_ASSERT(g_pMain != NULL);
  if (g_pMain == nullptr) return;
  TableWriter writer;
  FreeModelTable();
  if (pModels != nullptr) {
    AppendRecords(pModels, ulCount);
    HeapFree(GetProcessHeap(), 0, pModels);
  }
  QD_TRACE("DeviceModelTableSet - %d models.", static_cast<int>(g_pMain->ulModelCount));
}

ULONG DeviceModelTableLoadFolder(const char* sFolder, BOOL bWarnOverwrite) {
  QD_ASSERT(g_pMain != NULL);
  if (g_pMain == nullptr || sFolder == nullptr) return 0;
  const ULONG ulFlags = g_pGbl != nullptr ? g_pGbl->ulFlags : 0;
  TableWriter writer;
  if (TableStorage() == nullptr) return 0;

  // The loader hands back a new array on every file. It works on a copy of
  // the records (their texts stay shared: the loader only compares the old
  // ones), and only the records it adds are moved into the table.
  const ULONG ulOld = g_pMain->ulModelCount;
  tModelInfo* pWork = nullptr;
  if (ulOld != 0) {
    pWork = static_cast<tModelInfo*>(HeapAlloc(GetProcessHeap(), 0, ulOld * sizeof(tModelInfo)));
    if (pWork == nullptr) {
      QD_ERROR("Failed to allocate the work table for '%s'.", sFolder);
      return 0;
    }
    memcpy(pWork, g_pMain->ModelTable, ulOld * sizeof(tModelInfo));
  }
  ULONG ulWork = ulOld;
  ULONG* pUnsupported = g_pUnsupportedList;
  ULONG ulUnsupported = g_ulUnsupportedCount;
  IniLoadFolder(&pWork, &ulWork, &pUnsupported, &ulUnsupported, sFolder, ulFlags, bWarnOverwrite);
  g_pUnsupportedList = pUnsupported;
  g_ulUnsupportedCount = pUnsupported != nullptr ? ulUnsupported : 0;

  ULONG ulAdded = 0;
  if (pWork != nullptr) {
    if (ulWork > ulOld) ulAdded = AppendRecords(&pWork[ulOld], ulWork - ulOld);
    HeapFree(GetProcessHeap(), 0, pWork);
  }
  return ulAdded;
}

BOOL DeviceModelIsUnsupported(ULONG ulIdentity) {
  AcquireSRWLockShared(&g_TableLock);
  const BOOL bFound = g_pUnsupportedList != nullptr && g_ulUnsupportedCount != 0 &&
                      bsearch(&ulIdentity, g_pUnsupportedList, g_ulUnsupportedCount, sizeof(ULONG),
                              IniCompareUlong) != nullptr;
  ReleaseSRWLockShared(&g_TableLock);
  return bFound;
}

// ---------------------------------------------------------------------------
// Finding and remapping.

tModelInfo* DeviceFindModelInfo(tDevice* pParentDevice, PFN_MODEL_COMPARE compareCallback, ULONG_PTR ulContext,
                                void* pContext) {
  if (g_pGbl != nullptr) QD_ASSERT(g_pGbl->ulProcessType != PROCESS_CLIENT);
  if (g_pMain == nullptr || compareCallback == nullptr) return nullptr;

  tModelInfo* pResult = nullptr;
  const tModelInfo* pAccepted = nullptr;
  for (ULONG i = 0; i < g_pMain->ulModelCount; ++i) {
    tModelInfo* pModel = &g_pMain->ModelTable[i];
    if (!compareCallback(pModel, ulContext, pContext)) continue;
    // The files are read in no fixed order: a probed model stays the match
    // when its placeholder comes later, or the device would be probed again.
    if (pAccepted != nullptr && HasCachePath(pAccepted) && IsPlaceholder(pModel)) continue;
    // Several matches are normal only for probed models (with a feature
    // cache), their placeholders and auxiliary ones; the later match wins.
    if (pAccepted != nullptr && !MayMatchWithOthers(pAccepted))
      DbgAssertFailed(__func__, __FILE__, __LINE__, "pFound->sFeatureCachePath || IsAuxiliaryModel(pFound)");
    pAccepted = pModel;
    pResult = DeviceRemapModel(pParentDevice, pModel);
  }
  return pResult;
}

tModelInfo* DeviceRemapModel(const tDevice* pParentDevice, tModelInfo* pModel) {
  if (pParentDevice == nullptr || pModel == nullptr || pParentDevice->pModelInfo == nullptr ||
      pParentDevice->pModelInfo->sRemap == nullptr)
    return pModel;

  char text[QD_MODEL_TEXT_MAX + 1];
  CopyModelText(text, pParentDevice->pModelInfo->sRemap);
  CharUpperA(text);

  // Pairs "0X<source> ... 0X<destination>"; whatever lies around the numbers
  // is a separator. The last pair naming the model wins.
  tModelInfo* pResult = pModel;
  const char* p = text;
  for (;;) {
    const char* s = strstr(p, "0X");
    if (s == nullptr) break;
    ULONG source = 0;
    p = ReadHex(s + 2, &source);
    if (p == nullptr) {
      QD_ERROR("Source Format error %s", text);
      break;
    }
    const char* d = strstr(p, "0X");
    if (d == nullptr) break;
    ULONG destination = 0;
    p = ReadHex(d + 2, &destination);
    if (p == nullptr) {
      QD_ERROR("Destination Format error %s", text);
      break;
    }
    if (source != pModel->Model) continue;

    tModelInfo* pRemap = DeviceFindModelInfo(nullptr, WndCompareDeviceModel, destination, nullptr);
    if (pRemap == nullptr) {
      QD_WARN("Destination model [0x%08X] does not exist.", static_cast<unsigned>(destination));
      break;
    }
    QD_ASSERT((pRemap->Model >> 24) == (pModel->Model >> 24));
    QD_ASSERT(MintermTextsOverlap(pRemap, pModel));
    QD_TRACE("Model Remap from [0x%08X] '%s' to [0x%08X] '%s'", static_cast<unsigned>(pModel->Model),
             pModel->sName ? pModel->sName : "", static_cast<unsigned>(pRemap->Model),
             pRemap->sName ? pRemap->sName : "");
    pResult = pRemap;
  }
  return pResult;
}

// ---------------------------------------------------------------------------
// Attaching a model to a device.

BOOL DeviceSetModel(ULONG umd, tDevice* pDevice, tModelInfo* pModel) {
  if (g_pGbl == nullptr || g_pGbl->ulProcessType == PROCESS_CLIENT) {
    QD_ERROR("Invalid call from client context.");
    return FALSE;
  }
  if (pDevice == nullptr || pModel == nullptr) {
    QD_ERROR("pDevice and/or pIdent is NULL.");
    return FALSE;
  }
  if (IsGenericModel(pModel->Model)) {
    QD_ERROR("UMD %s is trying to set generic device model on device 0x%08X.", DbgUmdName(umd),
             static_cast<unsigned>(pDevice->DUID));
    return FALSE;
  }
  if (!CriticalRegionEnter(pDevice->hDeviceUMDStateMutex, nullptr)) {
    QD_ERROR("Can aquire hDeviceUMDStateMutex.");
    return TRUE;
  }

  if (!IsGenericModel(pDevice->Model) && pDevice->Model != pModel->Model)
    QD_WARN("Device '%s' (%08X) model was already set by %s. %s is trying to change it to '%s' (%08X).",
            DbgDeviceName(pDevice), static_cast<unsigned>(pDevice->Model), DbgUmdName(pDevice->ModelSetByUMD),
            DbgUmdName(umd), pModel->sName ? pModel->sName : "", static_cast<unsigned>(pModel->Model));
  const ULONG modelType = pModel->Model >> 24;
  if (modelType != pDevice->DeviceType) {
    QD_TRACE("Changing Device Type from %d to %d.", static_cast<int>(pDevice->DeviceType),
             static_cast<int>(modelType));
    pDevice->DeviceType = static_cast<QD_DEVICETYPE>(modelType);
  }
  pDevice->Model = pModel->Model;
  pDevice->ModelSetByUMD = static_cast<QD_UMD_TYPE>(umd);
  pDevice->pModelInfo = pModel;
  if (pModel->sName != nullptr) {
    if (strlen(pModel->sName) >= QD_MAX_MODEL_NAME)
      DbgAssertFailed(__func__, __FILE__, __LINE__, "Device name is too long!");
    strncpy(pDevice->sModelName, pModel->sName, QD_MAX_MODEL_NAME - 1);
    pDevice->sModelName[QD_MAX_MODEL_NAME - 1] = '\0';
  }
  pDevice->bCapsLoaded = DeviceLoadCapabilities(pDevice, pModel);
  pDevice->MintermListLoaded = DeviceLoadMintermList(pDevice, pModel);

  CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);
  return TRUE;
}

BOOL DeviceLoadCapabilities(tDevice* pDevice, const tModelInfo* pModel) {
  if (pDevice == nullptr || pModel == nullptr) return FALSE;
  if (pModel->sCapabilities == nullptr) return TRUE;
  char text[QD_MODEL_TEXT_MAX + 1];
  CopyModelText(text, pModel->sCapabilities);
  for (const tCapabilityName& row : g_CapabilityNames)
    pDevice->CapsList[row.ulIndex] = IniParseIntValue(text, row.sName);
  return TRUE;
}

BOOL DeviceLoadMintermList(tDevice* pDevice, const tModelInfo* pModel) {
  if (pDevice == nullptr || pModel == nullptr) return FALSE;
  pDevice->MintermListCount = 0;
  const char* text = pModel->sMinterm;
  if (text == nullptr) return TRUE;

  // Tags joined by '*' form one minterm; blanks and tabs separate minterms.
  // A '*' that the text ends on leaves its minterm unfinished, so it is not
  // stored.
  DWORD current = 0;
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') break;
    const tMintermTag* pTag = nullptr;
    for (const tMintermTag& tag : g_MintermTags) {
      if (strncmp(p, tag.sTag, strlen(tag.sTag)) == 0) {
        pTag = &tag;
        break;
      }
    }
    if (pTag == nullptr) {
      QD_ERROR("DeviceLoadMintermList - parse error '%s'[%d]", text, static_cast<int>(p - text));
      return FALSE;
    }
    current |= pTag->dwMask;
    p += strlen(pTag->sTag);
    if (*p != '*') {
      if (pDevice->MintermListCount < QD_MINTERM_COUNT)
        pDevice->MintermList[pDevice->MintermListCount++] = current;
      else
        QD_WARN("Too many (>%d) minterms found in '%s'", static_cast<int>(QD_MINTERM_COUNT), text);
      current = 0;
    }
    if (*p == '*' || IsBlank(*p)) {
      ++p;
    } else if (*p != '\0') {
      QD_ERROR("DeviceLoadMintermList - parse error '%s'[%d]", text, static_cast<int>(p - text));
      return FALSE;
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Capabilities and texts.

ULONG DeviceGetCapability(const tDevice* pDevice, ULONG capability, BOOL combine) {
  return GetCapability(pDevice, capability, static_cast<ULONG>(combine), 0);
}

void DeviceBuildCapabilityString(const ULONG* values, char* text) {
  if (values == nullptr || text == nullptr) return;
  char buffer[QD_CAPS_TEXT_SIZE] = {};
  for (ULONG index = 0; index < QD_CAPS_COUNT; ++index) {
    if (values[index] == 0) continue;
    const char* name = nullptr;
    for (const tCapabilityName& row : g_CapabilityNames) {
      if (row.ulIndex == index) {
        name = row.sName;
        break;
      }
    }
    if (name == nullptr) {
      QD_ERROR("Capability %d nane not found", static_cast<int>(index));
      continue;
    }
    char entry[64];
    if (values[index] == 1)
      snprintf(entry, sizeof entry, "%s", name);
    else
      snprintf(entry, sizeof entry, "%s#0x%08X", name, static_cast<unsigned>(values[index]));
    Append(buffer, sizeof buffer, entry);
  }
  memcpy(text, buffer, sizeof buffer);
}

void DeviceBuildMintermString(ULONG mask, char* text) {
  if (text == nullptr) return;
  bool first = true;
  for (;;) {
    const tMintermTag* pTag = nullptr;
    for (const tMintermTag& tag : g_MintermTags) {
      if ((mask & tag.dwMask) == tag.dwMask) {
        pTag = &tag;
        break;
      }
    }
    if (pTag == nullptr) break;
    char piece[8];
    snprintf(piece, sizeof piece, "%s%s", first ? "" : "*", pTag->sTag);
    Append(text, QD_MINTERM_TEXT_SIZE, piece);
    first = false;
    mask &= ~pTag->dwMask;
  }
}

const char* DeviceMintermTraceText(ULONG mask) {
  constexpr ULONG kBuffers = 10;
  constexpr size_t kBufferSize = 40;
  constexpr size_t kCut = 32;
  static char s_buffers[kBuffers][kBufferSize];
  static LONG s_next;
  char* out = s_buffers[static_cast<ULONG>(InterlockedIncrement(&s_next)) % kBuffers];

  char full[QD_MINTERM_TEXT_SIZE] = {};
  DeviceBuildMintermString(mask, full);
  if (mask == 0) {
    snprintf(out, kBufferSize, "NONE");
  } else if (strlen(full) > kCut) {
    snprintf(out, kBufferSize, "%.*s+", static_cast<int>(kCut), full);
  } else {
    snprintf(out, kBufferSize, "%s", full);
  }
  return out;
}
