// The maker's devices as Windows sees them: one record per device instance
// from the setup functions, tied into a tree by the configuration manager's
// parents and the buses' relations, with each maker device's node state and
// the first interface of the driver layer's interface classes it has.
#include "GearProbe.h"

#include <cstring>

#include "DevPort.h"
#include "DrvSettings.h"
#include "QdGuids.h"

// DevicePass(false) creates the records, DevicePass(true) marks the present ones, and
// CollectBusRelations adds children that a bus names. ConfigManagerPass then links the tree and
// reads the node states, and InterfacePasses adds paths and kinds. The checks and listings further
// down rely on these fields and do not fill them in themselves.
tGpDevice* g_pDeviceList = nullptr;

namespace {

// Product list: sorted by product id, no duplicates, no product id 0.
struct tGpProduct {
  USHORT usProductId;
  // One present unit is enough for the whole product, so older absent units of the same product do
  // not make it count as missing.
  bool bSeenPresent;
};
std::vector<tGpProduct> g_Products;

void EnterProduct(USHORT usProductId, bool bPresent) {
  if (usProductId == 0) return;
  // The walk stops at the first id that is not smaller. That is either the product itself or the
  // place where it has to be inserted to keep the list sorted.
  auto it = g_Products.begin();
  while (it != g_Products.end() && it->usProductId < usProductId) ++it;
  if (it == g_Products.end() || it->usProductId != usProductId) it = g_Products.insert(it, {usProductId, false});
  // The flag is raised here but not lowered, so a call with bPresent false leaves an earlier
  // sighting intact.
  if (bPresent) it->bSeenPresent = true;
}

// The maker's product ranges: the high bytes of its product identifiers.
constexpr UCHAR kMakerProductHighBytes[] = {0xC0, 0xC3, 0xC4, 0xC5};

// "\VID_<MakerVendorId>&PID_" after the instance id's first backslash, then
// four hexadecimal digits of a maker range; 0 for any other device.
USHORT ProductIdOf(const std::string& sInstanceId) {
  // The enumerator before the backslash does not matter, so USB and HID nodes of one product give
  // the same id. Digits C31C give 0xC31C, because 0xC3 is among the maker's high bytes, while 1234
  // gives 0.
  const size_t slash = sInstanceId.find('\\');
  if (slash == std::string::npos) return 0;
  char sPrefix[16];
  snprintf(sPrefix, sizeof sPrefix, "\\VID_%04X&PID_", static_cast<unsigned>(MakerVendorId));
  const char* s = sInstanceId.c_str() + slash;
  // The prefix is 14 characters long and the four digits follow at 14 to 17. The length test keeps
  // the loop inside the string; text after the digits, such as an interface number, is ignored.
  if (strlen(s) < 18 || _strnicmp(s, sPrefix, 14) != 0) return 0;
  USHORT usValue = 0;
  for (int i = 14; i < 18; ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    usValue = static_cast<USHORT>(usValue * 16 + digit);
  }
  for (UCHAR high : kMakerProductHighBytes)
    if ((usValue >> 8) == high) return usValue;
  return 0;
}

// The port's entries of one system library are all null when the system
// lacks the library; one null entry alone is a missing entry point.
#define GP_ANY(library, name, slot) || pPort->p##name != nullptr
// The entry lists apply the macro to each of their entries, which yields "false || first !=
// nullptr || second != nullptr" and so on. An entry added to a list is thus included here without
// further change.
bool CfgMgrLoaded(const tDevPort* pPort) { return false DEVPORT_CM_ENTRIES(GP_ANY) DEVPORT_CM_TREE_ENTRIES(GP_ANY); }
bool HidLoaded(const tDevPort* pPort) { return false DEVPORT_HID_SLOT_ENTRIES(GP_ANY) DEVPORT_HID_ENTRIES(GP_ANY); }
#undef GP_ANY

// The message of a missing configuration-manager entry (or library).
bool CfgMgrEntry(const tDevPort* pPort, const void* pEntry, const char* sName) {
  // The error numbers in the messages are constants chosen from the null entries; GetLastError is
  // not asked.
  if (pEntry) return true;
  if (!CfgMgrLoaded(pPort))
    Out("Could not load library cfgmgr32.dll, err=0x%08x\n", static_cast<unsigned>(ERROR_MOD_NOT_FOUND));
  else
    Out("Could not find %s entry point to cfgmgr32.dll, err=0x%08x\n", sName, static_cast<unsigned>(ERROR_PROC_NOT_FOUND));
  return false;
}

// The record goes in at the head. A loop already walking the list therefore does not meet records
// added during its walk.
tGpDevice* NewRecord(ULONG ulDevInst, const std::string& sInstanceId) {
  auto* p = new tGpDevice;
  p->ulDevInst = ulDevInst;
  p->sInstanceId = sInstanceId;
  p->usProductId = ProductIdOf(sInstanceId);
  p->pNext = g_pDeviceList;
  g_pDeviceList = p;
  return p;
}

tGpDevice* FindByDevInst(ULONG ulDevInst) {
  for (tGpDevice* p = g_pDeviceList; p; p = p->pNext)
    if (p->ulDevInst == ulDevInst) return p;
  return nullptr;
}

// A device's instance id, size first; false (with its message) when it
// cannot be read.
bool ReadInstanceId(const tDevPort* pPort, HDEVINFO hSet, SP_DEVINFO_DATA* pInfo, std::string* pId) {
  // The first call has no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER while it
  // sets the size. After any other failure the size is reset to 0, which skips the second call and
  // leads to the message.
  DWORD dwSize = 0;
  if (!pPort->pSetupDiGetDeviceInstanceIdA(hSet, pInfo, nullptr, 0, &dwSize) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    dwSize = 0;
  std::vector<char> text(dwSize ? dwSize : 1, '\0');
  if (dwSize == 0 || !pPort->pSetupDiGetDeviceInstanceIdA(hSet, pInfo, text.data(), dwSize, nullptr)) {
    Out("error getting instance id for 0x%08x, err=0x%08x\n", static_cast<unsigned>(pInfo->DevInst),
        static_cast<unsigned>(GetLastError()));
    return false;
  }
  // The terminator has to be in place before the text is used as a C string. An id that lacks one
  // loses its last character.
  if (text[dwSize - 1] != '\0') {
    text[dwSize - 1] = '\0';
    Out("instance id was not null terminated: %s\n", text.data());
  }
  pId->assign(text.data());
  return true;
}

// A string or multi-string property, the strings of a multi-string joined
// with single blanks; an absent property leaves the field unset.
void ReadProperty(const tDevPort* pPort, HDEVINFO hSet, SP_DEVINFO_DATA* pInfo, DWORD dwProperty, bool* pbHave,
                  std::string* pText) {
  DWORD dwType = 0, dwSize = 0;
  if (!pPort->pSetupDiGetDeviceRegistryPropertyA(hSet, pInfo, dwProperty, &dwType, nullptr, 0, &dwSize)) {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_INVALID_DATA) return;  // the device has no such property
    if (dwError != ERROR_INSUFFICIENT_BUFFER) {
      Out("Error %d getting device property %d (size=%d)\n\n", static_cast<int>(dwError), static_cast<int>(dwProperty),
          static_cast<int>(dwSize));
      return;
    }
  }
  // The two extra zero bytes end both the last string and the list, even when the stored value
  // lacks its terminators.
  std::vector<char> buffer(dwSize + 2, '\0');
  if (!pPort->pSetupDiGetDeviceRegistryPropertyA(hSet, pInfo, dwProperty, &dwType, reinterpret_cast<PBYTE>(buffer.data()),
                                                 dwSize, &dwSize)) {
    Out("Error %d getting device property %d (size=%d)\n\n", static_cast<int>(GetLastError()),
        static_cast<int>(dwProperty), static_cast<int>(dwSize));
    return;
  }
  if (dwType != REG_SZ && dwType != REG_MULTI_SZ) {
    Out("Prop %d is not a string\n\n", static_cast<int>(dwProperty));
    return;
  }
  std::string sJoined;
  // A multi-string "a\0b\0\0" becomes "a b". The walk stops at an empty string or at the end of
  // the data, and a plain string ends after its first part.
  for (const char* s = buffer.data(); *s && s < buffer.data() + dwSize; s += strlen(s) + 1) {
    if (!sJoined.empty()) sJoined += ' ';
    sJoined += s;
    if (dwType == REG_SZ) break;
  }
  *pbHave = true;
  *pText = sJoined;
}

// One pass over the devices of every class: all the system knows, or only
// the present ones.
void DevicePass(bool bPresent) {
  const tDevPort* pPort = DevPort();
  const char* sLabel = "Class";
  const char* sName = "ALL";
  const std::string sClass = GuidText(nullptr);
  // When the entry is missing, the comma expression sets the last error and yields the invalid
  // handle. The branch below then reports it in the same way as a failed call.
  HDEVINFO hSet = pPort->pSetupDiGetClassDevsA
                      ? pPort->pSetupDiGetClassDevsA(nullptr, nullptr, nullptr,
                                                     DIGCF_ALLCLASSES | (bPresent ? DIGCF_PRESENT : 0))
                      : (SetLastError(ERROR_PROC_NOT_FOUND), INVALID_HANDLE_VALUE);
  if (hSet == INVALID_HANDLE_VALUE) {
    Out("M1 Interface %s %s SetupDiGetClassDevs failed, err=0x%08x\n", sName, sClass.c_str(),
        static_cast<unsigned>(GetLastError()));
    return;
  }
  DWORD dwIndex = 0;
  for (;; ++dwIndex) {
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof info;
    if (!pPort->pSetupDiEnumDeviceInfo(hSet, dwIndex, &info)) break;
    std::string sId;
    // An unreadable id costs this one device. The index still advances, so the pass goes on with
    // the next.
    if (!ReadInstanceId(pPort, hSet, &info, &sId)) continue;
    // The pass over all known devices creates the records, and the pass over the present ones
    // looks them up. The order of the two calls in EnumerateDevices depends on this.
    if (!bPresent) {
      EnterProduct(NewRecord(info.DevInst, sId)->usProductId, false);
      continue;
    }
    tGpDevice* pRecord = FindByDevInst(info.DevInst);
    // A present device without a record is reported but gets no record.
    if (pRecord)
      ++pRecord->lPresentCount;
    else
      Out("Device 0x%08x present but not phantom\n", static_cast<unsigned>(info.DevInst));
    // The product id comes from the instance id just read, so the product counts as present even
    // when the device has no record.
    EnterProduct(ProductIdOf(sId), true);
    // The service and filter names are read for the maker's devices alone; for others the fields
    // stay unset.
    if (pRecord && pRecord->usProductId) {
      ReadProperty(pPort, hSet, &info, SPDRP_SERVICE, &pRecord->bHaveService, &pRecord->sService);
      ReadProperty(pPort, hSet, &info, SPDRP_UPPERFILTERS, &pRecord->bHaveUpperFilters, &pRecord->sUpperFilters);
      ReadProperty(pPort, hSet, &info, SPDRP_LOWERFILTERS, &pRecord->bHaveLowerFilters, &pRecord->sLowerFilters);
    }
  }
  // Must be read before any other call can replace the last error. ERROR_NO_MORE_ITEMS is the
  // normal end of the enumeration.
  const DWORD dwError = GetLastError();
  if (dwError != ERROR_NO_MORE_ITEMS)
    Out("M1 %s %s %s SetupDiEnumDeviceInfo failed, err=0x%08x\n", sLabel, sName, sClass.c_str(),
        static_cast<unsigned>(dwError));
  if (!pPort->pSetupDiDestroyDeviceInfoList(hSet))
    Out("M1 %s %s %s SetupDiDestroyDeviceInfoList failed err=0x%08x\n", sLabel, sName, sClass.c_str(),
        static_cast<unsigned>(GetLastError()));
  // The index outlives the loop for this test: 0 means that the very first enumeration call
  // returned no device.
  if (dwIndex == 0) Out("M1 %s %s %s zero present\n", sLabel, sName, sClass.c_str());
}

// Instance ids of devices under Bluetooth's HID service (0x1124) begin with this text.
constexpr char kBluetoothHidPrefix[] = "{00001124-0000-1000-8000-00805f9b34fb}\\";
constexpr ULONG kBusRelationsBytes = 1000;

// Each present maker, USB or Bluetooth device's bus children: a child that
// no record names gets one of its own, with device instance 0.
void CollectBusRelations() {
  const tDevPort* pPort = DevPort();
  for (tGpDevice* p = g_pDeviceList; p; p = p->pNext) {
    // Depends on the counts from the present pass, so this function has to run after it.
    if (p->lPresentCount == 0) continue;
    if (p->usProductId == 0 && _strnicmp(p->sInstanceId.c_str(), "usb\\", 4) != 0 &&
        _strnicmp(p->sInstanceId.c_str(), kBluetoothHidPrefix, strlen(kBluetoothHidPrefix)) != 0)
      continue;
    // The entry would be missing for every further device too, so the whole pass ends after one
    // message.
    if (!CfgMgrEntry(pPort, reinterpret_cast<const void*>(pPort->pCM_Get_Device_ID_ListA), "CM_Get_Device_ID_ListA"))
      return;
    char sList[kBusRelationsBytes] = {};
    const CONFIGRET cr = pPort->pCM_Get_Device_ID_ListA(p->sInstanceId.c_str(), sList, kBusRelationsBytes,
                                                        CM_GETIDLIST_FILTER_BUSRELATIONS);
    // The device has no bus relations, which is normal and not worth a message.
    if (cr == CR_NO_SUCH_VALUE) continue;
    if (cr != CR_SUCCESS) {
      Out("    pCM_Get_Device_ID_List %s failed with error 0x%08x\n", p->sInstanceId.c_str(), static_cast<unsigned>(cr));
      continue;
    }
    // Two zero bytes at the end guarantee that the walk below finds both the end of a string and
    // the end of the list.
    sList[kBusRelationsBytes - 1] = sList[kBusRelationsBytes - 2] = '\0';
    for (const char* s = sList; *s; s += strlen(s) + 1) {
      tGpDevice* pChild = nullptr;
      for (tGpDevice* q = g_pDeviceList; q && !pChild; q = q->pNext)
        if (q->usProductId && _stricmp(q->sInstanceId.c_str(), s) == 0) pChild = q;
      if (!pChild) pChild = NewRecord(0, s);
      // The message is all that remains of the first parent, as the assignment below replaces it.
      if (pChild->pBusParent) Out("Error: device with 2 bus parents: %s\n", pChild->sInstanceId.c_str());
      pChild->pBusParent = p;
    }
  }
}

// ---------------------------------------------------------------------------
// Names of the configuration manager's results, node flags and problems.

struct tGpName {
  // A single bit in the table of node flags, a whole number in the table of problems.
  ULONG ulValue;
  const char* sName;
  const char* sDescription;
};

// The position is the key: result n is found at n - 1, so 13 gives CR_NO_SUCH_DEVNODE at index 12.
// A new name must go in at its numeric place. CR_SUCCESS is 0 and has no entry.
constexpr const char* kResultNames[] = {
    "CR_DEFAULT", "CR_OUT_OF_MEMORY", "CR_INVALID_POINTER", "CR_INVALID_FLAG", "CR_INVALID_DEVNODE",
    "CR_INVALID_RES_DES", "CR_INVALID_LOG_CONF", "CR_INVALID_ARBITRATOR", "CR_INVALID_NODELIST",
    "CR_DEVNODE_HAS_REQS", "CR_INVALID_RESOURCEID", "CR_DLVXD_NOT_FOUND", "CR_NO_SUCH_DEVNODE",
    "CR_NO_MORE_LOG_CONF", "CR_NO_MORE_RES_DES", "CR_ALREADY_SUCH_DEVNODE", "CR_INVALID_RANGE_LIST",
    "CR_INVALID_RANGE", "CR_FAILURE", "CR_NO_SUCH_LOGICAL_DEV", "CR_CREATE_BLOCKED", "CR_NOT_SYSTEM_VM",
    "CR_REMOVE_VETOED", "CR_APM_VETOED", "CR_INVALID_LOAD_TYPE", "CR_BUFFER_SMALL", "CR_NO_ARBITRATOR",
    "CR_NO_REGISTRY_HANDLE", "CR_REGISTRY_ERROR", "CR_INVALID_DEVICE_ID", "CR_INVALID_DATA", "CR_INVALID_API",
    "CR_DEVLOADER_NOT_READY", "CR_NEED_RESTART", "CR_NO_MORE_HW_PROFILES", "CR_DEVICE_NOT_THERE",
    "CR_NO_SUCH_VALUE", "CR_WRONG_TYPE", "CR_INVALID_PRIORITY", "CR_NOT_DISABLEABLE", "CR_FREE_RESOURCES",
    "CR_QUERY_VETOED", "CR_CANT_SHARE_IRQ", "CR_NO_DEPENDENT", "CR_SAME_RESOURCES", "CR_NO_SUCH_REGISTRY_KEY",
    "CR_INVALID_MACHINENAME", "CR_REMOTE_COMM_FAILURE", "CR_MACHINE_UNAVAILABLE", "CR_NO_CM_SERVICES",
    "CR_ACCESS_DENIED", "CR_CALL_NOT_IMPLEMENTED", "CR_INVALID_PROPERTY", "CR_DEVICE_INTERFACE_ACTIVE",
    "CR_NO_SUCH_DEVICE_INTERFACE", "CR_INVALID_REFERENCE_STRING", "CR_INVALID_CONFLICT_LIST", "CR_INVALID_INDEX",
    "CR_INVALID_STRUCTURE_SIZE"};
// Catches a name lost from or added to the table, though not two names that changed places.
static_assert(std::size(kResultNames) == 0x3B);

// One per bit, in bit order.
constexpr tGpName kFlagNames[] = {
    {0x1, "DN_ROOT_ENUMERATED", "Was enumerated by ROOT"},
    {0x2, "DN_DRIVER_LOADED", "Has Register_Device_Driver"},
    {0x4, "DN_ENUM_LOADED", "Has Register_Enumerator"},
    {0x8, "DN_STARTED", "Is currently configured"},
    {0x10, "DN_MANUAL", "Manually installed"},
    {0x20, "DN_NEED_TO_ENUM", "May need reenumeration"},
    {0x40, "DN_NOT_FIRST_TIME", "Has received a config"},
    {0x80, "DN_HARDWARE_ENUM", "Enum generates hardware ID"},
    {0x100, "DN_LIAR", "Lied about can reconfig once"},
    {0x200, "DN_HAS_MARK", "Not CM_Create_DevInst lately"},
    {0x400, "DN_HAS_PROBLEM", "Need device installer"},
    {0x800, "DN_FILTERED", "Is filtered"},
    {0x1000, "DN_MOVED", "Has been moved"},
    {0x2000, "DN_DISABLEABLE", "Can be disabled"},
    {0x4000, "DN_REMOVABLE", "Can be removed"},
    {0x8000, "DN_PRIVATE_PROBLEM", "Has a private problem"},
    {0x10000, "DN_MF_PARENT", "Multi function parent"},
    {0x20000, "DN_MF_CHILD", "Multi function child"},
    {0x40000, "DN_WILL_BE_REMOVED", "DevInst is being removed"},
    {0x80000, "DN_NOT_FIRST_TIMEE", "Has received a config enumerate"},
    {0x100000, "DN_STOP_FREE_RES", "When child is stopped, free resources"},
    {0x200000, "DN_REBAL_CANDIDATE", "Don't skip during rebalance"},
    {0x400000, "DN_BAD_PARTIAL", "This devnode's log_confs do not have same resources"},
    {0x800000, "DN_NT_ENUMERATOR", "This devnode's is an NT enumerator"},
    {0x1000000, "DN_NT_DRIVER", "This devnode's is an NT driver"},
    {0x2000000, "DN_NEEDS_LOCKING", "Devnode need lock resume processing"},
    {0x4000000, "DN_ARM_WAKEUP", "Devnode can be the wakeup device"},
    {0x8000000, "DN_APM_ENUMERATOR", "APM aware enumerator"},
    {0x10000000, "DN_APM_DRIVER", "APM aware driver"},
    {0x20000000, "DN_SILENT_INSTALL", "Silent install"},
    {0x40000000, "DN_NO_SHOW_IN_DM", "No show in device manager"},
    {0x80000000, "DN_BOOT_LOG_PROB ", "Had a problem during preassignment of boot log conf"},
};
static_assert(std::size(kFlagNames) == 32);

// Searched by value, not by position. Problem 0, meaning none, has no row, so a device without a
// problem number gets no line from this table.
constexpr tGpName kProblemNames[] = {
    {0x1, "CM_PROB_NOT_CONFIGURED", "no config for device"},
    {0x2, "CM_PROB_DEVLOADER_FAILED", "service load failed"},
    {0x3, "CM_PROB_OUT_OF_MEMORY", "out of memory"},
    {0x4, "CM_PROB_ENTRY_IS_WRONG_TYPE", ""},
    {0x5, "CM_PROB_LACKED_ARBITRATOR", ""},
    {0x6, "CM_PROB_BOOT_CONFIG_CONFLICT ", "boot config conflict"},
    {0x7, "CM_PROB_FAILED_FILTER", ""},
    {0x8, "CM_PROB_DEVLOADER_NOT_FOUND", "Devloader not found"},
    {0x9, "CM_PROB_INVALID_DATA", "Invalid ID"},
    {0xA, "CM_PROB_FAILED_START", ""},
    {0xB, "CM_PROB_LIAR", ""},
    {0xC, "CM_PROB_NORMAL_CONFLICT", "config conflict"},
    {0xD, "CM_PROB_NOT_VERIFIED", ""},
    {0xE, "CM_PROB_NEED_RESTART", "requires restart"},
    {0xF, "CM_PROB_REENUMERATION", ""},
    {0x10, "CM_PROB_PARTIAL_LOG_CONF", ""},
    {0x11, "CM_PROB_UNKNOWN_RESOURCE", "unknown res type"},
    {0x12, "CM_PROB_REINSTALL", ""},
    {0x13, "CM_PROB_REGISTRY", ""},
    {0x14, "CM_PROB_VXDLDR", "WINDOWS 95 ONLY"},
    {0x15, "CM_PROB_WILL_BE_REMOVED", "devinst will remove"},
    {0x16, "CM_PROB_DISABLED", "devinst is disabled"},
    {0x17, "CM_PROB_DEVLOADER_NOT_READY", "Devloader not ready"},
    {0x18, "CM_PROB_DEVICE_NOT_THERE", "device doesn't exist"},
    {0x19, "CM_PROB_MOVED", ""},
    {0x1A, "CM_PROB_TOO_EARLY", ""},
    {0x1B, "CM_PROB_NO_VALID_LOG_CONF", "no valid log config"},
    {0x1C, "CM_PROB_FAILED_INSTALL", "install failed"},
    {0x1D, "CM_PROB_HARDWARE_DISABLED", "device disabled"},
    {0x1E, "CM_PROB_CANT_SHARE_IRQ", "can't share IRQ"},
    {0x1F, "CM_PROB_FAILED_ADD", "driver failed add"},
    {0x20, "CM_PROB_DISABLED_SERVICE", "service's Start = 4"},
    {0x21, "CM_PROB_TRANSLATION_FAILED", "resource translation failed"},
    {0x22, "CM_PROB_NO_SOFTCONFIG", "no soft config"},
    {0x23, "CM_PROB_BIOS_TABLE", "device missing in BIOS table"},
    {0x24, "CM_PROB_IRQ_TRANSLATION_FAILED", "IRQ translator failed"},
    {0x25, "CM_PROB_FAILED_DRIVER_ENTRY", "DriverEntry() failed."},
    {0x26, "CM_PROB_DRIVER_FAILED_PRIOR_UNLOAD", "Driver should have unloaded."},
    {0x27, "CM_PROB_DRIVER_FAILED_LOAD", "Driver load unsuccessful."},
    {0x28, "CM_PROB_DRIVER_SERVICE_KEY_INVALID", "Error accessing driver's service key"},
    {0x29, "CM_PROB_LEGACY_SERVICE_NO_DEVICES", "Loaded legacy service created no devices"},
    {0x2A, "CM_PROB_DUPLICATE_DEVICE", "Two devices were discovered with the same name"},
    {0x2B, "CM_PROB_FAILED_POST_START", "The drivers set the device state to failed"},
    {0x2C, "CM_PROB_HALTED", "This device was failed post start via usermode"},
    {0x2D, "CM_PROB_PHANTOM", "The devinst currently exists only in the registry"},
    {0x2E, "CM_PROB_SYSTEM_SHUTDOWN", "The system is shutting down"},
    {0x2F, "CM_PROB_HELD_FOR_EJECT", "The device is offline awaiting removal"},
    {0x30, "CM_PROB_DRIVER_BLOCKED", "One or more drivers is blocked from loading"},
    {0x31, "CM_PROB_REGISTRY_TOO_LARGE", "System hive has grown too large"},
    {0x32, "CM_PROB_SETPROPERTIES_FAILED", "Failed to apply one or more registry properties"},
};
static_assert(std::size(kProblemNames) == 0x32);

// DN_NO_SHOW_IN_DM, DN_REMOVABLE and DN_DISABLEABLE say nothing of health.
constexpr ULONG kIgnoredFlags = 0x40000000 | 0x4000 | 0x2000;
// The flags a working node has to show: 0x2 + 0x8 + 0x800000 + 0x1000000 = 0x0180000A.
constexpr ULONG kHealthyFlags = DN_DRIVER_LOADED | DN_STARTED | DN_NT_ENUMERATOR | DN_NT_DRIVER;
static_assert(kHealthyFlags == 0x0180000A);

// Apart from the ignored bits the flags must match exactly, so an extra flag counts against the
// device just as a missing one does. 0x0180600A is healthy, since 0x6000 is masked out; 0x0180040A
// is not, because of DN_HAS_PROBLEM. The fields must have been filled by ConfigManagerPass.
bool Healthy(const tGpDevice* p) {
  return p->ulStatusResult == CR_SUCCESS && p->ulProblemNumber == 0 && (p->ulStatusFlags & ~kIgnoredFlags) == kHealthyFlags;
}

// ---------------------------------------------------------------------------
// Interfaces.

struct tGpInterfaceClass {
  const char* sLabel;
  const GUID* pGuid;
};

// The system's own classes beside the driver layer's.
constexpr GUID kKeyboardFilterInterface = {0x5FEBE600, 0xA502, 0x11D4, {0xA9, 0x1C, 0x00, 0xD0, 0xB7, 0x23, 0x8D, 0xD9}};
constexpr GUID kKeyboardInterface = {0x884B96C3, 0x56EF, 0x11D1, {0xBC, 0x8C, 0x00, 0xA0, 0xC9, 0x14, 0x05, 0xDD}};
constexpr GUID kMouseInterface = {0x378DE44C, 0x56EF, 0x11D1, {0xBC, 0x8C, 0x00, 0xA0, 0xC9, 0x14, 0x05, 0xDD}};
constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kUsbHubInterface = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

// The HID open check's result: "XPP" for the report protocol's collections,
// the collection's usage and lengths for any other.
std::string HidKind(const char* sPath) {
  const tDevPort* pPort = DevPort();
  // Sharing both ways lets the open succeed beside other programs that hold the device and share
  // it too.
  HANDLE h = pPort->pCreateFileA(sPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  char sKind[80];
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD dwError = GetLastError();
    // Windows keeps mouse and keyboard collections to itself, so a refusal is an ordinary result
    // here and gets its own wording.
    if (dwError == ERROR_ACCESS_DENIED) return "HID access denied";
    snprintf(sKind, sizeof sKind, "HID openerr=%d", static_cast<int>(dwError));
    return sKind;
  }
  bool bCaps = false;
  HIDP_CAPS caps = {};
  // All three entries are tested before the first is used. In particular, preparsed data is not
  // requested unless it can also be freed.
  if (!HidLoaded(pPort)) {
    Out("error loading library hid.dll\n");
  } else if (!pPort->pHidD_GetPreparsedData) {
    Out("error finding HidD_GetPreparsedData\n");
  } else if (!pPort->pHidP_GetCaps) {
    Out("error finding HidP_GetCaps\n");
  } else if (!pPort->pHidD_FreePreparsedData) {
    Out("error finding HidD_FreePreparsedData\n");
  } else {
    PHIDP_PREPARSED_DATA pData = nullptr;
    if (!pPort->pHidD_GetPreparsedData(h, &pData)) {
      Out("error getting hid preparsed data\n");
    } else {
      if (pPort->pHidP_GetCaps(pData, &caps) == HIDP_STATUS_SUCCESS)
        bCaps = true;
      else
        Out("error getting hid caps\n");
      pPort->pHidD_FreePreparsedData(pData);
    }
  }
  // The failing branches above write a message and fall through, so the handle is closed on each
  // path once the open has succeeded.
  CloseHandle(h);
  if (!bCaps) return "HID unknown";
  // The usage page forms the high half and the usage the low half. Page 0xFF00 with usage 1 gives
  // 0xFF000001 and so "XPP"; a keyboard, page 1 with usage 6, would read "HID usage=00010006".
  const ULONG ulUsage = (static_cast<ULONG>(caps.UsagePage) << 16) | caps.Usage;
  if (ulUsage >= 0xFF000001 && ulUsage <= 0xFF000003) return "XPP";
  snprintf(sKind, sizeof sKind, "HID usage=%08x in=%d out=%d", static_cast<unsigned>(ulUsage),
           caps.InputReportByteLength, caps.OutputReportByteLength);
  return sKind;
}

void AttachInterface(DWORD dwDevInst, const std::string& sId, const char* sPath, const std::string& sKind) {
  // The record is found by device instance. The id text from the interface serves merely as a
  // cross-check further down.
  tGpDevice* p = FindByDevInst(dwDevInst);
  if (!p) {
    Out("Interface (%s) %s present with no corresponding device\n", sKind.c_str(), sPath);
    return;
  }
  // This makes the order of the classes in InterfacePasses a ranking. The path kept here is the
  // one AnalyseZephDump compares with the paths in the dump.
  if (p->bHaveInterfaceKind) return;  // the first interface found stays
  p->bHaveInterfacePath = p->bHaveInterfaceKind = true;
  p->sInterfacePath = sPath;
  p->sInterfaceKind = sKind;
  // An empty id means that it could not be read, which is no difference worth reporting.
  if (!sId.empty() && !p->sInstanceId.empty() && _stricmp(sId.c_str(), p->sInstanceId.c_str()) != 0)
    Out("Device 0x%08x instid from interface differs: %s\n", static_cast<unsigned>(dwDevInst), sId.c_str());
}

void InterfacePass(const char* sLabel, const GUID* pGuid, bool bHid) {
  const tDevPort* pPort = DevPort();
  const std::string sClass = GuidText(pGuid);
  // DIGCF_DEVICEINTERFACE makes the call take the GUID as an interface class; without it the GUID
  // would be read as a setup class.
  HDEVINFO hSet = pPort->pSetupDiGetClassDevsA(pGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (hSet == INVALID_HANDLE_VALUE) {
    Out("M2 Interface %s %s SetupDiGetClassDevs failed, err=0x%08x\n", sLabel, sClass.c_str(),
        static_cast<unsigned>(GetLastError()));
    return;
  }
  for (DWORD dwIndex = 0;; ++dwIndex) {
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    if (!pPort->pSetupDiEnumDeviceInterfaces(hSet, nullptr, pGuid, dwIndex, &data)) break;
    DWORD dwSize = 0;
    // This call is made for the size alone and its failure is expected, so the result is not
    // examined.
    pPort->pSetupDiGetDeviceInterfaceDetailA(hSet, &data, nullptr, 0, &dwSize, nullptr);
    // If the size could not be learned it is still 0. Raising it to the structure's size keeps the
    // write to cbSize inside the buffer.
    if (dwSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) dwSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    std::vector<char> buffer(dwSize + 1, '\0');
    auto* pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    // The setup functions expect the size of the fixed structure here, not that of the buffer with
    // the path.
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof info;
    // Also fills in info, which names the device that owns the interface. Without it there is
    // nothing to attach to, so the interface is skipped.
    if (!pPort->pSetupDiGetDeviceInterfaceDetailA(hSet, &data, pDetail, dwSize, nullptr, &info)) continue;
    std::string sId;
    // The interface is still attached, since the device instance is known; clearing the id just
    // turns off the comparison of the two ids.
    if (!ReadInstanceId(pPort, hSet, &info, &sId)) sId.clear();
    // The label is enough for most classes. A HID interface is opened to learn what kind of
    // collection it is.
    const std::string sKind = bHid ? HidKind(pDetail->DevicePath) : sLabel;
    AttachInterface(info.DevInst, sId, pDetail->DevicePath, sKind);
  }
  const DWORD dwError = GetLastError();
  if (dwError != ERROR_NO_MORE_ITEMS)
    Out("M2 %s %s %s SetupDiEnumDeviceInfo failed, err=0x%08x\n", "Interface", sLabel, sClass.c_str(),
        static_cast<unsigned>(dwError));
  if (!pPort->pSetupDiDestroyDeviceInfoList(hSet))
    Out("M2 %s %s %s SetupDiDestroyDeviceInfoList failed err=0x%08x\n", "Interface", sLabel, sClass.c_str(),
        static_cast<unsigned>(GetLastError()));
}

// ---------------------------------------------------------------------------
// The tree listing.

void WriteSubtree(const tGpDevice* p, int depth) {
  // Writes one line for the record and then calls itself for the children one level deeper, so the
  // indentation shows the tree.
  Out("%08X %04X ", static_cast<unsigned>(p->ulDevInst), p->usProductId);
  for (int i = 0; i < depth; ++i) Out("    ");
  Out("%s", p->sInstanceId.c_str());
  if (p->lPresentCount) {
    // Result, flags and problem number in this order: a healthy node reads (0/0x180000A/0),
    // possibly with the ignored flags added.
    Out("  (%d/0x%X/%d)", static_cast<int>(p->ulStatusResult), static_cast<unsigned>(p->ulStatusFlags),
        static_cast<int>(p->ulProblemNumber));
    if (!Healthy(p)) Out("  ***ERROR***");
  }
  // At most one of these marks is written. MISSING is a child known from its bus alone, PHANTOM a
  // known device that is not present. EXTRA has a parent although no bus named the device, and
  // CROSSED has a parent other than the bus that named it.
  if (p->ulDevInst == 0)
    Out("  ***MISSING***");
  else if (!p->lPresentCount)
    Out("  ***PHANTOM***");
  else if (p->pParent && !p->pBusParent)
    Out("  ***EXTRA***");
  else if (p->pParent && p->pParent != p->pBusParent)
    Out("  ***CROSSED***");
  // Written from the lower filters through the service to the upper filters, with unset parts left
  // blank.
  if (p->bHaveService || p->bHaveUpperFilters || p->bHaveLowerFilters)
    Out(" (%s<%s>%s)", p->sLowerFilters.c_str(), p->sService.c_str(), p->sUpperFilters.c_str());
  if (p->bHaveInterfaceKind) Out("  {%s interface}", p->sInterfaceKind.c_str());
  Out("\n");
  // Relies on the child and sibling links that ConfigManagerPass set; without them the record
  // stands alone.
  for (const tGpDevice* c = p->pFirstChild; c; c = c->pNextSibling) WriteSubtree(c, depth + 1);
}

}  // namespace

// The braces, digits and hyphens come to 38 characters, so the 40-byte buffer holds them with the
// terminator. A null pointer is allowed and stands for "every class" in DevicePass.
std::string GuidText(const GUID* pGuid) {
  if (!pGuid) return "{NULL GUID}";
  char s[40];
  snprintf(s, sizeof s, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", pGuid->Data1, pGuid->Data2,
           pGuid->Data3, pGuid->Data4[0], pGuid->Data4[1], pGuid->Data4[2], pGuid->Data4[3], pGuid->Data4[4],
           pGuid->Data4[5], pGuid->Data4[6], pGuid->Data4[7]);
  return s;
}

// On false the message is already written and *pGuid is unchanged, so it must not be used.
bool ReadHidClassGuid(GUID* pGuid) {
  const tDevPort* pPort = DevPort();
  if (pPort->pHidD_GetHidGuid) {
    pPort->pHidD_GetHidGuid(pGuid);
    return true;
  }
  if (!HidLoaded(pPort))
    Out("Could not load library hid.dll, err=0x%08x\n", static_cast<unsigned>(ERROR_MOD_NOT_FOUND));
  else
    Out("Could not find HidD_GetHidGuid entry point to hid.dll, err=0x%08x\n", static_cast<unsigned>(ERROR_PROC_NOT_FOUND));
  return false;
}

void EnumerateDevices() {
  g_pDeviceList = nullptr;  // records are never freed: the analysis and the log scan read them to the end
  g_Products.clear();
  // The order is fixed. The second pass marks records made by the first, and the bus relations are
  // read for devices the second one marked.
  DevicePass(false);
  DevicePass(true);
  CollectBusRelations();
}

// Has to follow EnumerateDevices, whose records and bus parents it uses, and may run once per
// enumeration. A second run would put a record that is already first among its siblings in front
// of itself, and the sibling chain would no longer end.
void ConfigManagerPass() {
  const tDevPort* pPort = DevPort();
  const struct {
    const void* pEntry;
    const char* sName;
  } entries[] = {
      {reinterpret_cast<const void*>(pPort->pCM_Get_Parent), "CM_Get_Parent"},
      {reinterpret_cast<const void*>(pPort->pCM_Get_Child), "CM_Get_Child"},
      {reinterpret_cast<const void*>(pPort->pCM_Get_Sibling), "CM_Get_Sibling"},
      {reinterpret_cast<const void*>(pPort->pCM_Get_DevNode_Status), "CM_Get_DevNode_Status"},
      {reinterpret_cast<const void*>(pPort->pCM_Get_Device_IDA), "CM_Get_Device_IDA"},
  };
  // Everything is tested before the first link is made, so the tree is not left half built when an
  // entry is missing.
  for (const auto& e : entries)
    if (!CfgMgrEntry(pPort, e.pEntry, e.sName)) return;
  if (!pPort->pCMP_WaitNoPendingInstallEvents) {
    Out("CMP_WaitNoPendingInstallEvents not available in cfgmgr32.dll\n\n");
  } else {
    // Waits at most 10 milliseconds. The outcome is a note in the report, and the pass goes on in
    // each case.
    const DWORD dwWait = pPort->pCMP_WaitNoPendingInstallEvents(10);
    if (dwWait == WAIT_TIMEOUT)
      Out("CMP_WaitNoPendingInstallEvents says installation activities are pending (WAIT_TIMEOUT)\n\n");
    else if (dwWait == WAIT_FAILED)
      Out("CMP_WaitNoPendingInstallEvents failed (WAIT_FAILED)\n\n");
    else if (dwWait != WAIT_OBJECT_0)
      Out("CMP_WaitNoPendingInstallEvents returned unexpected value 0x%08x\n\n", static_cast<unsigned>(dwWait));
  }
  for (tGpDevice* p = g_pDeviceList; p; p = p->pNext) {
    DEVINST parent = 0;
    tGpDevice* pParent = nullptr;
    // A parent of 0 must not be looked up, because it would match a record that is known only as a
    // bus child and carries device instance 0.
    if (pPort->pCM_Get_Parent(&parent, p->ulDevInst, 0) == CR_SUCCESS && parent != 0) pParent = FindByDevInst(parent);
    // Without a recorded parent from the configuration manager the bus relation takes its place.
    // This is how a child known from its bus alone gets into the tree.
    if (!pParent) pParent = p->pBusParent;
    if (pParent) {
      p->pParent = pParent;
      // Each record is put in front of its siblings. As the list runs from newest to oldest, the
      // children end up in the order in which their records were made.
      p->pNextSibling = pParent->pFirstChild;
      pParent->pFirstChild = p;
    }
    // Other records keep zeros in the status fields, so these say something about present maker
    // devices alone.
    if (p->usProductId && p->lPresentCount) {
      ULONG ulStatus = 0, ulProblem = 0;
      p->ulStatusResult = pPort->pCM_Get_DevNode_Status(&ulStatus, &ulProblem, p->ulDevInst, 0);
      p->ulStatusFlags = ulStatus;
      p->ulProblemNumber = ulProblem;
    }
  }
}

void InterfacePasses(const GUID* pHidGuid) {
  // The rows are in order of preference, since the first interface found for a device stays. The
  // driver layer's filter classes come first and the general HID and USB classes later, so a
  // device that has both is listed under the former.
  const tGpInterfaceClass classes[] = {
      {"USB", &GUID_INTERFACE_RAWPDO_TUSBFILT},
      {"MOU", &GUID_INTERFACE_RAWPDO_TMOUFILT},
      {"HIDC", &GUID_INTERFACE_RAWPDO_THIDFILT_CC},
      {"HIDM", &GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE},
      {"HIDP", &GUID_INTERFACE_RAWPDO_THIDFILT_POWER},
      {"HIDO", &GUID_INTERFACE_RAWPDO_THIDFILT_OTHER},
      {"HIDK", &GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD},
      {"HIDN", &GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL},
      {"THIDUSB", &GUID_CLASS_TARVELLO_USB_KEYBOARD},
      {"TCCFLTR", &kKeyboardFilterInterface},
      {"KEYBOARD", &kKeyboardInterface},
      {"MOUSE", &kMouseInterface},
      {"HID", pHidGuid},
      {"USBDEV", &kUsbDeviceInterface},
      {"USBHUB", &kUsbHubInterface},
  };
  // A null HID identifier drops its row and the other classes still run. Comparing the pointers
  // picks out the HID row, the one whose devices are opened.
  for (const tGpInterfaceClass& c : classes)
    if (c.pGuid) InterfacePass(c.sLabel, c.pGuid, c.pGuid == pHidGuid);
}

// Reads the product list, so it gives an answer once the pass over the present devices has run.
bool MakerProductSeenPresent() {
  for (const tGpProduct& p : g_Products)
    if (p.bSeenPresent) return true;
  return false;
}

void CheckDeviceStates() {
  for (tGpDevice* p = g_pDeviceList; p; p = p->pNext) {
    // A device that is not present has no node state to judge; CheckPhantoms deals with products
    // that are gone.
    if (!p->usProductId || !p->lPresentCount || Healthy(p)) continue;
    Out("\nDevice %X has the following problems:\n", p->usProductId);
    Out("    Instance %s\n", p->sInstanceId.c_str());
    // Marks the device for the scan of the setup logs, so this check has to come before that scan.
    p->bLogsWanted = true;
    // The test leaves out CR_SUCCESS, which would index before the table, and results beyond the
    // last name.
    if (p->ulStatusResult >= 1 && p->ulStatusResult <= std::size(kResultNames))
      Out("        %s  (%s)\n", kResultNames[p->ulStatusResult - 1], "");
    for (const tGpName& f : kFlagNames) {
      if (f.ulValue & kIgnoredFlags) continue;
      const bool bSet = (p->ulStatusFlags & f.ulValue) != 0;
      // Deviations are written in both directions. Flags 0x01800402 give a line for
      // DN_HAS_PROBLEM, which should be clear, and one with NOT for DN_STARTED, which should be
      // set.
      const bool bExpected = (kHealthyFlags & f.ulValue) != 0;
      if (bSet && !bExpected) Out("        %s  (%s)\n", f.sName, f.sDescription);
      if (!bSet && bExpected) Out("        NOT %s  (%s = %s)\n", f.sName, f.sName, f.sDescription);
    }
    for (const tGpName& n : kProblemNames)
      if (n.ulValue == p->ulProblemNumber) Out("        %s  (%s)\n", n.sName, n.sDescription);
    Out("\n");
    // Reported inside the loop, so the block follows the details of each device concerned.
    ReportProblem(ProblemDeviceFlaggedWithError);
  }
}

void CheckPhantoms() {
  for (const tGpProduct& p : g_Products)
    if (!p.bSeenPresent) {
      // One block stands for all absent products; ListDeviceTree names them one by one.
      ReportProblem(ProblemDeviceNoLongerPresent);
      return;
    }
}

void ListDeviceTree() {
  Out("SetupAPI Tarvello devices present:\n");
  int roots = 0;
  for (const tGpDevice* p = g_pDeviceList; p; p = p->pNext) {
    // An absent maker device is shown if a bus still names it as a child, and is otherwise left to
    // the list of past products below.
    if (!p->usProductId || (!p->lPresentCount && !p->pBusParent)) continue;
    // Such a device is written as part of its parent's subtree. Any present maker parent will do
    // here, whereas AnalyseZephDump also asks for the same product id.
    if (p->pParent && p->pParent->lPresentCount && p->pParent->usProductId) continue;
    WriteSubtree(p, 0);
    ++roots;
  }
  // Counts the roots of the listed trees, so a device with several child nodes counts once.
  Out("Total of %d Tarvello devices\n\n", roots);
  bool bAny = false;
  for (const tGpProduct& p : g_Products) {
    if (p.bSeenPresent) continue;
    // The heading waits for the first absent product, so nothing is written when all of them are
    // present.
    if (!bAny) Out("The following devices are not present but were plugged in at some time in the past:\n");
    bAny = true;
    Out("  Device PID=0x%04X\n", p.usProductId);
  }
  if (bAny) Out("\n");
}
