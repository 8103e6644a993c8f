// Why a maker device is not available to the driver layer's clients: the
// Windows devices are matched with the driver-layer devices whose modules
// use their interfaces, and each of those is followed along the layer's own
// start-up until the step where it stopped.
#include <cstring>

#include "GearProbe.h"
#include "GpZeph.h"

namespace {

// Ties a module's short name in the report to the beginning of its entry names in the dump and to
// its bit in a module set.
struct tModuleTag {
  const char* name;
  const char* prefix;
  ULONG bit;
};
const tModuleTag kModuleTags[] = {
    {"ZW", "pZW", 0x2},       {"KTC", "pKTID", 0x4},     {"XPP", "pXPP", 0x10},   {"USB", "pUSB", 0x20},
    {"HIDM", "pHIDM", 0x40},  {"HIDC", "pHIDC", 0x80},   {"HIDN", "pHIDN", 0x100}, {"MOU", "pMOU", 0x200},
    {"HIDP", "pHIDP", 0x400}, {"HIDK", "pHIDK", 0x800}, {"HIDO", "pHIDO", 0x1000},
};

// One driver-layer device with the union of the modules found on a Windows device's interfaces.
struct tModules {
  QD_DUID duid;
  ULONG bits;
};

}  // namespace

// The names of the tagged bits of a set, "NONE" when there is none.
std::string ModuleNames(ULONG bits) {
  std::string text;
  bool bAny = false;
  // Names come in table order, so 0x50 gives "XPP*HIDM". Bits without a row are left out, and a
  // set made of such bits alone gives "NONE".
  for (const tModuleTag& tag : kModuleTags) {
    if (!(bits & tag.bit)) continue;
    // The length is tested before a name is added, so the text can pass 32 characters. With every
    // tag set it reaches 33 after MOU and ends there as "ZW*KTC*XPP*USB*HIDM*HIDC*HIDN*MOU+".
    if (text.size() >= 32) {
      text += "+";
      return text;
    }
    if (bAny) text += "*";
    text += tag.name;
    bAny = true;
  }
  return bAny ? text : "NONE";
}

namespace {

ULONG TagBitsOfEntryName(const std::string& sName) {
  ULONG bits = 0;
  for (const tModuleTag& tag : kModuleTags)
    if (sName.compare(0, strlen(tag.prefix), tag.prefix) == 0) bits |= tag.bit;
  return bits;
}

bool EndsWith(const std::string& text, const char* sEnd) {
  const size_t length = strlen(sEnd);
  return text.size() >= length && text.compare(text.size() - length, length, sEnd) == 0;
}

// The length is bounded by the entry, so a value stored without a terminator is still read
// correctly.
std::string ValueText(const tGpDumpEntry& entry) {
  const char* p = reinterpret_cast<const char*>(entry.value.data());
  return std::string(p, strnlen(p, entry.Length()));
}

// The driver-layer devices whose modules opened this interface path.
void AddModulesOfPath(const std::string& sPath, std::vector<tModules>* pModules) {
  // The dump is a flat list in which a DUID entry opens a device's section. The entries after it
  // belong to that device until the next one, so the order of the dump matters.
  QD_DUID current = QD_INVALID_DUID_VALUE;
  for (const tGpDumpEntry& entry : ZephDump()) {
    if (entry.sName == "DUID" && entry.Length() == sizeof(QD_DUID)) {
      memcpy(&current, entry.value.data(), sizeof current);
      continue;
    }
    if (!EndsWith(entry.sName, "sPath")) continue;
    const std::string sValue = ValueText(entry);
    // Paths are compared without regard to case, as the dump and the setup functions may spell the
    // same path differently.
    if (sValue.empty() || _stricmp(sValue.c_str(), sPath.c_str()) != 0) continue;
    const ULONG bits = TagBitsOfEntryName(entry.sName);
    bool bFound = false;
    // Several modules can open the same path. Their bits are merged, so a device has one element
    // in the list, whichever interfaces it was found through.
    for (tModules& modules : *pModules)
      if (modules.duid == current) {
        modules.bits |= bits;
        bFound = true;
      }
    if (!bFound) pModules->insert(pModules->begin(), {current, bits});
  }
}

// The record, then its descendants depth first.
void CollectModules(const tGpDevice* pDevice, std::vector<tModules>* pModules) {
  // The interfaces of child nodes count for the root as well. The tree links and interface paths
  // must therefore be in place before the analysis.
  if (pDevice->bHaveInterfacePath) AddModulesOfPath(pDevice->sInterfacePath, pModules);
  for (const tGpDevice* pChild = pDevice->pFirstChild; pChild; pChild = pChild->pNextSibling)
    CollectModules(pChild, pModules);
}

bool FlagSet(const tGpDumpEntry* pEntry) { return pEntry && pEntry->Length() > 0 && pEntry->value[0] != 0; }

// Copied bytewise, because a position inside a dump value need not be aligned for a ULONG.
ULONG Dword(const BYTE* p) {
  ULONG value;
  memcpy(&value, p, sizeof value);
  return value;
}

// One step of the start-up that the device did not pass: its line, then
// block 1110.
void NotStarted(ULONG id, const char* sModel, const char* sWhat) {
  Out("Device %08lx '%s'%s\n", id, sModel, sWhat);
  ReportProblem(ProblemDeviceNotStarted);
}

// Works backwards from the last step of the start-up: announced, visible, started, then the
// user-mode parts and the minterm list. The first step that decides the matter ends the check, so
// a device gets at most one problem block.
void CheckDevice(const tModules& modules, const char* sModel, const tGpDevice& device) {
  const QD_DUID duid = modules.duid;
  const ULONG id = static_cast<ULONG>(duid);
  for (const tGpArrival& arrival : ZephArrivals()) {
    if (arrival.duid != duid || arrival.bUnknown) continue;
    // An announced device reached this program, so nothing is wrong unless the caller passed the
    // ids it sees. In that case a mouse or keyboard absent from those ids is reported.
    if (!g_Options.bDeviceIdsGiven) return;
    // Without device information the type becomes ~0u, which matches neither kind and ends the
    // check.
    const ULONG type = arrival.info.Size ? static_cast<ULONG>(arrival.info.DeviceType) : ~0u;
    if (type != QD_DEVICETYPE_MOUSE && type != QD_DEVICETYPE_KEYBOARD) return;
    for (ULONGLONG given : g_Options.deviceIds)
      if (given == duid) return;
    Out("Error ProblemNotSeenByClient on duid %08lx '%s' of device %s\n\n", id, sModel, device.sInstanceId.c_str());
    ReportProblem(ProblemNotSeenByClient);
    return;
  }

  if (FlagSet(FindDumpEntry(duid, "bVisible"))) {
    Out("Device %08lx '%s'\n", id, sModel);
    ReportProblem(ProblemNotEnumeratable);
    return;
  }
  if (FlagSet(FindDumpEntry(duid, "bStarted"))) {
    Out("Device %08lx '%s'\n", id, sModel);
    ReportProblem(ProblemDeviceNotVisible);
    return;
  }
  for (const char* sName : {"UMDstarted", "UMDcreated"}) {
    const tGpDumpEntry* pEntry = FindDumpEntry(duid, sName);
    if (!pEntry || pEntry->Length() != 4) {
      NotStarted(id, sModel, (std::string(" ") + sName + " value missing").c_str());
      return;
    }
  }
  const tGpDumpEntry* pLoaded = FindDumpEntry(duid, "MintermListLoaded");
  if (!pLoaded || pLoaded->Length() == 0) return NotStarted(id, sModel, " MintermListLoaded value missing");
  if (!FlagSet(pLoaded)) return NotStarted(id, sModel, " minterm list not loaded");
  const tGpDumpEntry* pCount = FindDumpEntry(duid, "MintermListCount");
  if (!pCount || pCount->Length() == 0) return NotStarted(id, sModel, " MintermListCount value missing");
  // The count is taken from the first byte, so it is at most 255 and 4 * count cannot overflow.
  const ULONG count = pCount->value[0];
  if (count == 0) return NotStarted(id, sModel, "");
  const tGpDumpEntry* pList = FindDumpEntry(duid, "MintermList");
  if (!pList) return NotStarted(id, sModel, " MintermList value missing");
  // Keeps the reads of the two loops below inside the value.
  if (pList->Length() < 4 * count) return NotStarted(id, sModel, " MintermList too short");

  const ULONG bits = modules.bits;
  bool bCovered = false;
  for (ULONG i = 0; i < count; ++i) {
    const ULONG minterm = Dword(pList->value.data() + 4 * i);
    // A minterm is covered when all its bits are in the set. With modules 0x70, minterm 0x50
    // (XPP*HIDM) is covered and exceeded by USB; with modules 0x10 it is missing HIDM.
    if ((minterm & bits) != minterm) continue;
    bCovered = true;
    if (minterm != bits)
      Out("Device %08lx '%s' minterm %s exceeded by %s\n\n", id, sModel, ModuleNames(minterm).c_str(),
          ModuleNames(bits & ~minterm).c_str());
  }
  // The modules suffice for at least one minterm, so a missing module is not the cause and the
  // device counts as not started.
  if (bCovered) return NotStarted(id, sModel, "");
  for (ULONG i = 0; i < count; ++i) {
    const ULONG minterm = Dword(pList->value.data() + 4 * i);
    Out("Device %08lx '%s' minterm %s missing %s (excess umds: %s)\n", id, sModel, ModuleNames(minterm).c_str(),
        ModuleNames(minterm & ~bits).c_str(), ModuleNames(bits & ~minterm).c_str());
  }
  ReportProblem(ProblemMissingUmdDevice);
}

}  // namespace

void AnalyseZephDump() {
  // Without a dump every device would seem to have no modules, so one block about the layer
  // replaces the analysis.
  if (ZephDump().empty()) {
    Out("Installed version of ZEPH does not support diagnostic dump.  Skipping ZEPH problem analysis.\n\n");
    ReportProblem(ProblemZephOld);
    return;
  }
  for (const tGpDevice* pDevice = g_pDeviceList; pDevice; pDevice = pDevice->pNext) {
    if (pDevice->usProductId == 0) continue;
    // An absent device is still examined when a bus names it as its child.
    if (pDevice->lPresentCount == 0 && !pDevice->pBusParent) continue;
    const tGpDevice* pParent = pDevice->pParent;
    // A node under a present parent of the same product is already covered by CollectModules on
    // that parent and would be reported twice.
    if (pParent && pParent->lPresentCount > 0 && pParent->usProductId == pDevice->usProductId) continue;
    std::vector<tModules> modules;
    CollectModules(pDevice, &modules);
    if (modules.empty()) {
      Out("No UMDs talking to device %s\n\n", pDevice->sInstanceId.c_str());
      ReportProblem(ProblemNoUmdsTalkingToDevice);
    }
    for (const tModules& element : modules) {
      const tGpDumpEntry* pName = FindDumpEntry(element.duid, "sModelName");
      const std::string sModel = pName ? ValueText(*pName) : "Model Unknown";
      CheckDevice(element, sModel.c_str(), *pDevice);
    }
  }
  Out("\n");
}
