// Device models in the main process: the model table, finding and remapping
// a device's model, attaching it to a device record with its name,
// capabilities and minterm list, capability queries with inheritance from
// the parent device, and the capability and minterm texts.
#pragma once

#include "DevMgrApi.h"
#include "IniDb.h"
#include "QdCapabilities.h"
#include "QdDevice.h"

// Text sizes, terminator included.
constexpr ULONG QD_MAX_MODEL_NAME     = 64;   // tDevice::sModelName
constexpr ULONG QD_CAPS_TEXT_SIZE     = 260;  // DeviceBuildCapabilityString
constexpr ULONG QD_MINTERM_TEXT_SIZE  = 64;   // DeviceBuildMintermString
constexpr ULONG QD_MODEL_TEXT_MAX     = 259;  // capability and remap texts read from a model

struct tCapabilityName {
  ULONG ulIndex;
  const char* sName;
};
constexpr ULONG QD_CAPABILITY_NAME_COUNT = 62;
// In table order; the first row of an index names it.
extern const tCapabilityName g_CapabilityNames[QD_CAPABILITY_NAME_COUNT];

// A minterm tag: one module (and, for the legacy mouse module, its flavour)
// in a model's minterm text.
struct tMintermTag {
  const char* sTag;
  DWORD dwMask;
};
constexpr ULONG QD_MINTERM_TAG_COUNT = 12;
// In table order: parsing and text building take the first tag that fits.
extern const tMintermTag g_MintermTags[QD_MINTERM_TAG_COUNT];

// ---------------------------------------------------------------------------
// The model table (g_pMain->ModelTable) and the unsupported list.
//
// The records stay where they are until the table is freed: the table is one
// block of INI_MAX_MODELS records, allocated with the first model and filled
// from the front, so a device record that survives a reload keeps a valid
// pModelInfo. A load publishes the count only after its records are in
// place, so readers (DeviceFindModelInfo) take no lock; loads are made one at
// a time.

// Frees the current table and unsupported list (every record through
// IniFreeModelInfo), then takes over a table of heap records as IniDb hands
// them out: the records are moved into the table's own block (beyond
// INI_MAX_MODELS they are freed) and the array is freed. (nullptr, 0) only
// frees. No device record may point at a model of the table it frees.
void DeviceModelTableSet(tModelInfo* pModels, ULONG ulCount);
// Adds the models of every "*.INI" file of the folder, and the first
// "[Unsupported]" section found to the unsupported list; a model already in
// the table keeps its first definition. Returns the number of models added.
ULONG DeviceModelTableLoadFolder(const char* sFolder, BOOL bWarnOverwrite);
// TRUE when the identity (kind << 24 | identifier & 0xFFFF) is in the
// unsupported list.
BOOL DeviceModelIsUnsupported(ULONG ulIdentity);

// ---------------------------------------------------------------------------
// Models of devices (DevMgrApi services).

// The last model of the table that the callback accepts, remapped through
// the parent device's remap text; none when no model matches.
tModelInfo* DeviceFindModelInfo(tDevice* pParentDevice, PFN_MODEL_COMPARE compareCallback, ULONG_PTR ulContext,
                                void* pContext);
// The model that the parent's remap text maps `pModel` to, or `pModel`.
tModelInfo* DeviceRemapModel(const tDevice* pParentDevice, tModelInfo* pModel);

// Makes the record the device's model: Model, name, capabilities, minterms.
BOOL DeviceSetModel(ULONG umd, tDevice* pDevice, tModelInfo* pModel);
BOOL DeviceLoadCapabilities(tDevice* pDevice, const tModelInfo* pModel);
// FALSE for a minterm text that does not parse (the device can then never
// start).
BOOL DeviceLoadMintermList(tDevice* pDevice, const tModelInfo* pModel);

// Capability value; `combine` (QD_CAP_COMBINE) folds in the parent chain's.
ULONG DeviceGetCapability(const tDevice* pDevice, ULONG capability, BOOL combine);

// Capability text of a QD_CAPS_COUNT-value array into `text`
// (QD_CAPS_TEXT_SIZE bytes).
void DeviceBuildCapabilityString(const ULONG* values, char* text);
// Appends the minterm tags of a module mask to `text` (QD_MINTERM_TEXT_SIZE
// bytes, zero-terminated on entry).
void DeviceBuildMintermString(ULONG mask, char* text);
// The tags of a mask for trace lines: "NONE" when empty, cut with "+" after
// 32 characters; one of ten rotating buffers, valid until ten more calls.
const char* DeviceMintermTraceText(ULONG mask);

// The main process's model repository: the table loaded at start-up from the
// "DeviceTable" folders and the devices folder, the watcher of the devices
// folder, and the devices that have no model.
ULONG DeviceLoadModelTable();  // the number of models loaded
void DeviceFreeModelTable();
void StartIniRepositoryWatcher();
void StopIniRepositoryWatcher();
BOOL ReloadIniFiles();
// The watcher's timings, for tests and tuning: how long after an on-demand
// reload a file change is taken as that reload's own (5000 ms), and how long
// a change settles before its reload (1000 ms).
constexpr DWORD QD_MODEL_ONDEMAND_QUIET_MS = 5000;
constexpr DWORD QD_MODEL_SETTLE_MS = 1000;
void DeviceModelSetWatcherTiming(DWORD onDemandQuietMs, DWORD settleMs);
// The identity unknownType << 24 | (ident & 0xFFFF) is reported once.
BOOL DeviceReportUnknown(ULONG unknownType, ULONG_PTR ident, void* reserved);
