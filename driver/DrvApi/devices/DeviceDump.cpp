// The device dump: every device record, field by field, as
// QD_EVENT_DEVICE_DUMP events of the global device, each followed by the
// records of the modules that created the device (DeviceDump.h).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DeviceDump.h"
#include "DeviceLookup.h"
#include "DeviceMgr.h"
#include "MainData.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "SynchMgr.h"

// Describes every listed device as a stream of small records, each carrying its own name, type,
// format and value, and dispatches them one by one as events. DeviceMgrDump first copies the DUIDs
// under the list mutex, then locks one device at a time and lets tDumper walk the field tables,
// which give name, offset and size of what to copy. Records pass through DeviceMgrDumpEntry, which
// builds the bytes and dispatches them. The same callback is handed to the modules in the dump
// context, so the assertion here holds its signature to the type they call.
static_assert(std::is_same_v<decltype(&DeviceMgrDumpEntry), PFN_DEVICE_DUMP_ENTRY>);

namespace {

// The lock owner of the dump.
constexpr ULONG LOCK_DeviceMgrDump = 17;

// One field of the device record.
struct tDumpField {
  // Text sent as the field's name. For members of a nested block it still holds the block's name,
  // which FieldName cuts off.
  const char* sName;
  const char* sType;
  // One of the QD_DUMP_ values; it is copied into the record unchanged and does not affect how
  // many bytes are sent.
  BYTE format;
  size_t offset;  // in tDevice
  // Number of bytes copied from the offset, whatever the type text says; it must not exceed what
  // the record holds there.
  USHORT usSize;
};

// The member's own spelling becomes the name in the stream, so renaming a member of tDevice also
// renames its record for the readers.
#define QD_FIELD(name, type, format, size) \
  { #name, type, format, offsetof(tDevice, name), size }
// For records whose name differs from the member that supplies the bytes.
#define QD_TYPED(member, name, type, format, size) \
  { name, type, format, offsetof(tDevice, member), size }

// The fields every device begins with, after its "DUID" record.
constexpr tDumpField kCommonFields[] = {
    QD_FIELD(ThisPos, "QD_POSITION", QD_DUMP_HEX, 8),
    QD_FIELD(bStarted, "LONG", QD_DUMP_BOOL, 4),
    QD_FIELD(bVisible, "LONG", QD_DUMP_BOOL, 4),
    QD_FIELD(Model, "QD_DEVICE_MODEL", QD_DUMP_HEX, 4),
    QD_FIELD(ModelSetByUMD, "QD_UMD_TYPE", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(ParentDevice, "QD_DUID", QD_DUMP_HEX, 8),
    QD_FIELD(MasterDevice, "QD_DUID", QD_DUMP_HEX, 8),
    QD_FIELD(BusType, "QD_BUS_TYPE", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(AncestorInstance, "DEVINST", QD_DUMP_HEX, 4),
    QD_FIELD(DeviceType, "QD_DEVICETYPE", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(DeviceIndex, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(sPersitentName, "CHAR[]", QD_DUMP_TEXT, 64),
    QD_FIELD(sModelName, "CHAR[]", QD_DUMP_TEXT, 64),
    QD_FIELD(CapsList, "DWORD[]", QD_DUMP_DWORDS, 248),
    QD_FIELD(bCapsLoaded, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(dwDataValidFlags, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(dwEventEnabledFlags, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(ulChannel, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(bChannelError, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(ulBatteryStatus, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(PowerState, "QD_POWER_STATE", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(ulBatteryLevel, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(ulBatteryRange, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(ulRawBatteryValue, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(ulNominalBatteryMileage, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(hEnhancedBatteryNotification, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(LogFileLastModifiedTime, "FILETIME", QD_DUMP_HEX, 8),
    QD_FIELD(CurrentDischargeRate, "double", QD_DUMP_DOUBLE, 8),
    QD_FIELD(LastChangeTime, "__int64", QD_DUMP_HEX, 8),
    // Readers take the stream as it has always been: the flag comes twice.
    QD_FIELD(bCapsLoaded, "BOOL", QD_DUMP_BOOL, 4),
};

// The module-state fields that follow the type-specific ones.
constexpr tDumpField kModuleFields[] = {
    QD_FIELD(UMDcreated, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(UMDstarted, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(UMDflavor, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(UMDrelationship, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(MintermList, "DWORD[]", QD_DUMP_DWORDS, 20),
    QD_FIELD(MintermListCount, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(MintermListLoaded, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(hDeviceUMDStateMutex, "HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(hFunctionAndEventListMutex, "HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(pFctList, "struct*", QD_DUMP_HEX, 8),
    QD_FIELD(ulFctCount, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(pEvtList, "struct*", QD_DUMP_HEX, 8),
    QD_FIELD(ulEvtCount, "ULONG", QD_DUMP_UNSIGNED, 4),
    // These three have always carried the four bytes of bCapsLoaded, and
    // readers take the stream as it stands: the lock counts, the model's
    // address and the client positions stay out of the dump.
    QD_TYPED(bCapsLoaded, "RemoveLock", "tRemoveLock[]", QD_DUMP_DWORDS, 4),
    QD_TYPED(bCapsLoaded, "pModelInfo", "tModelInfo*", QD_DUMP_HEX, 4),
    QD_TYPED(bCapsLoaded, "ClientChangedDeviceSetting", "QD_POSITION[]", QD_DUMP_DWORDS, 4),
};

// Mouse, with the acceleration curves apart (their sizes are their own).
constexpr tDumpField kMouseFields[] = {
    QD_FIELD(mse.dwDataValidFlags, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.dwSettingsFlags, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.ulSpeedX, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.ulSpeedY, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.ulAcceleration, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.bSMSEnabled, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(mse.SMSDisabledReasons, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.bRCBEnabled, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(mse.dwResolutionX, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.dwResolutionY, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.dwPrescaler, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(mse.mrlFlysettings.ulSize, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.mrlFlysettings.ulResolutionX, "ULONG[]", QD_DUMP_DWORDS, 64),
    QD_FIELD(mse.mrlFlysettings.ulResolutionY, "ULONG[]", QD_DUMP_DWORDS, 64),
    QD_FIELD(mse.mrlFlysettings.ulResolutionCount, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.mrlFlysettings.ulCurrentIndex, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.mrlFlysettingsNativeActive, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(mse.dwNativeToggleDpiValues, "DWORD[]", QD_DUMP_HEX, 8),
    QD_FIELD(mse.mrlFlysettingsButtons, "struct", QD_DUMP_DWORDS, 16),
    QD_FIELD(mse.dwReportRate, "DWORD", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.dwSleepSetting, "DWORD", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.ulLogicalButton, "ULONG[]", QD_DUMP_DWORDS, 128),
    QD_FIELD(mse.dwButtonSwappingFlag, "DWORD", QD_DUMP_HEX, 4),
};
// A separate table because the acceleration curves are sent between these fields and those of
// kMouseFields.
constexpr tDumpField kMouseTailFields[] = {
    QD_FIELD(mse.ulChordingDelay, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(mse.ulOrientation, "ULONG", QD_DUMP_UNSIGNED, 4),
};

// The link key itself never leaves the record.
constexpr tDumpField kKeyboardFields[] = {
    QD_FIELD(kdb.bCordless, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(kdb.dwDataValidFlags, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(kdb.bSecured, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(kdb.bSecureRequest, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(kdb.ulKeyLength, "ULONG", QD_DUMP_UNSIGNED, 4),
    QD_FIELD(kdb.hFLockNotification, "QD_HANDLE", QD_DUMP_HEX, 8),
};

constexpr tDumpField kReceiverFields[] = {
    QD_FIELD(rcv.bWaitLockOpen, "BOOL", QD_DUMP_BOOL, 4),
    QD_FIELD(rcv.bForceFLockON, "BOOL", QD_DUMP_BOOL, 4),
};

constexpr tDumpField kDisplayFields[] = {
    QD_FIELD(dsp.ulVisibleTextColumns, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulVisibleTextLines, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulMaxHorizontalScroll, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulMaxLineSwapping, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulBufferPerLine, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulMaxMonthLength, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.dwMessages, "DWORD", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.ulLEDs, "ULONG", QD_DUMP_HEX, 4),
    QD_FIELD(dsp.dwNewIcons, "DWORD", QD_DUMP_HEX, 4),
};

// The global device's hardware events, -1 while nobody registered.
constexpr tDumpField kDeviceMgrFields[] = {
    QD_FIELD(devMgr.DeviceEventArrival, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.DeviceEventRemoval, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.UnknownDeviceEvent, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.DeviceEventDump, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.UserSessionEvent, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.EnumerationCompleteEvent, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.CursorSettingsChangeEvent, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.ExclusiveClient, "QD_HANDLE", QD_DUMP_HEX, 8),
    QD_FIELD(devMgr.ExclusiveFilter, "QD_HANDLE", QD_DUMP_HEX, 4),
};

#undef QD_FIELD
#undef QD_TYPED

// The field name after the block's "mse." or "devMgr." (which the prefix
// replaces).
const char* FieldName(const char* sMember) {
  // Cuts at the first dot only: "mse.mrlFlysettings.ulSize" becomes "mrlFlysettings.ulSize", and a
  // name without a dot is returned whole. The result points into the argument.
  const char* sDot = strchr(sMember, '.');
  return sDot != nullptr ? sDot + 1 : sMember;
}

// Carries the dump context through the steps of one dump, so that the callback, global device,
// event and parameter need not be passed along each time. It stores the pointers it is given and
// releases none of them.
class tDumper {
 public:
  // The initialisers are matched by position and must follow the member order of
  // tDeviceDumpContext.
  tDumper(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam)
      : context_{DeviceMgrDumpEntry, pGlobalDevice, pDumpEvent, ulEventParam} {}

  const tDeviceDumpContext* Context() const { return &context_; }

  // Returns nothing: a record that cannot be built or dispatched is left out, and the dump goes on
  // with the next one.
  void Entry(const char* sPrefix, const char* sName, const char* sType, BYTE format, USHORT usSize,
             const void* pValue) const {
    DumpEntry(&context_, sPrefix, sName, sType, format, usSize, pValue);
  }

  // Taking the table as an array reference lets the compiler supply its length. An empty prefix
  // sends the names whole; otherwise the prefix replaces the block name, so
  // "devMgr.DeviceEventArrival" goes out as "devmgr.DeviceEventArrival".
  template <size_t N>
  void Fields(const tDevice* pDevice, const char* sPrefix, const tDumpField (&fields)[N]) const {
    // The offsets are in bytes, so they are added to a BYTE pointer.
    const BYTE* pBase = reinterpret_cast<const BYTE*>(pDevice);
    for (const tDumpField& f : fields)
      Entry(sPrefix, *sPrefix ? FieldName(f.sName) : f.sName, f.sType, f.format, f.usSize, pBase + f.offset);
  }

  // A curve's record holds its count of valid bytes and those bytes, at
  // most 792, and never reaches past the last of the six curves.
  void Curves(const tDevice* pDevice) const {
    const tAccelerationCurve* pCurves = pDevice->mse.AccelerationCurveX;
    const size_t cbAll = sizeof pDevice->mse.AccelerationCurveX;
    for (ULONG i = 0; i < QD_ACCEL_CURVES; ++i) {
      // Bytes from this curve to the end of the array. For the last curve that is the size of a
      // single one, which then is the tighter of the two limits.
      const size_t cbLeft = cbAll - i * sizeof(tAccelerationCurve);
      // Added in 64 bits so that a very large count cannot wrap round to a small size and slip
      // under the limits below. The extra ULONG is the count itself, which is sent in front of the
      // valid bytes.
      ULONGLONG cbValue = static_cast<ULONGLONG>(pCurves[i].ulValidBytes) + sizeof(ULONG);
      if (cbValue > cbAll) cbValue = cbAll;
      if (cbValue > cbLeft) cbValue = cbLeft;
      char sName[32];
      snprintf(sName, sizeof sName, "AccelerationCurveX[%d]", static_cast<int>(i));
      // The limits above also keep the size within a USHORT, so the cast loses nothing.
      Entry("mse.", sName, "struct", QD_DUMP_DWORDS, static_cast<USHORT>(cbValue), &pCurves[i]);
    }
  }

  // Sends just the block that belongs to the device's type. For a mouse the three calls fix the
  // order in the stream: main fields, curves, tail fields.
  void TypeFields(const tDevice* pDevice) const {
    switch (pDevice->DeviceType) {
      case QD_DEVICETYPE_GLOBAL: Fields(pDevice, "devmgr.", kDeviceMgrFields); break;
      case QD_DEVICETYPE_MOUSE:
        Fields(pDevice, "mse.", kMouseFields);
        Curves(pDevice);
        Fields(pDevice, "mse.", kMouseTailFields);
        break;
      case QD_DEVICETYPE_KEYBOARD: Fields(pDevice, "kdb.", kKeyboardFields); break;
      case QD_DEVICETYPE_RECEIVER: Fields(pDevice, "rcv.", kReceiverFields); break;
      case QD_DEVICETYPE_DISPLAY: Fields(pDevice, "dsp.", kDisplayFields); break;
      default: break;  // audio and other types have none
    }
  }

  // The records of each module that created the device, under its lock.
  void ModuleRecords(tDevice* pDevice) const {
    QD_TRACE("Dumping UMD info");
    for (ULONG umd = 0; umd < QD_UMD_COUNT; ++umd) {
      // Bit n of UMDcreated stands for module n; the same number selects the module's lock and its
      // entry in HwApi.
      if ((pDevice->UMDcreated & (1u << umd)) == 0) continue;
      // A module whose lock cannot be had is passed over; the remaining modules are still asked.
      // This lock comes on top of the device lock that DeviceMgrDump holds during the call.
      if (!AcquireRemoveLock(umd, LOCK_DeviceMgrDump, pDevice)) continue;
      if (PFN_UMD_DEVICE_CONTROL pfnControl = g_pMain->HwApi[umd].DeviceControl; pfnControl != nullptr) {
        ULONG ulReturned = 0;
        // The context travels as the control's data, so the module can send its own records
        // through the callback in it. The cast is needed because this method is const while the
        // control takes a writable pointer.
        pfnControl(pDevice, QD_GET_DEVICE_DUMP, const_cast<tDeviceDumpContext*>(&context_), &ulReturned, 0, nullptr);
      }
      // Stands outside the check for a control function, so the lock is also released when the
      // module has none.
      ReleaseRemoveLock(umd, LOCK_DeviceMgrDump, pDevice);
    }
  }

 private:
  tDeviceDumpContext context_;
};

// The DUIDs of all device records in list order; -1 with the system's error
// when the list could not be read.
LONG CopyDuids(QD_DUID (&duids)[QD_MAX_DEVICES], DWORD* pdwError) {
  // The mutex is reached through g_pGbl, so the pointer tests must come first. When they or the
  // mutex fail, the mutex is not held and must not be left.
  if (g_pGbl == nullptr || g_pMainShare == nullptr || !CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    *pdwError = GetLastError();
    return -1;
  }
  // DUIDs are copied instead of pointers because a record may go away once the mutex is left;
  // DeviceMgrDump looks each one up again. The count is also bounded by QD_MAX_DEVICES, the size
  // of the array.
  LONG lCount = 0;
  QD_POSITION pos = QD_INVALID_POS;
  tList* pList = &g_pMainShare->deviceList;
  for (auto* pDevice = static_cast<tDevice*>(ListGetFirst(g_pMainShare, pList, &pos));
       pDevice != nullptr && lCount < static_cast<LONG>(QD_MAX_DEVICES);
       pDevice = static_cast<tDevice*>(ListGetNext(g_pMainShare, pList, &pos))) {
    duids[lCount++] = pDevice->DUID;
    QD_TRACE("Device duid 0x%08x", DbgLo32(pDevice->DUID));
  }
  // Left before the first device's record goes out, so dispatching events and locking devices do
  // not happen under the list mutex.
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);
  return lCount;
}

}  // namespace

// Lays out a length byte with prefix and name, a length byte with the type, the format byte and
// the value, without terminators. Prefix "mse.", name "ulSpeedX", type "ULONG" and a 4-byte value
// give 1 + 12 + 1 + 5 + 1 + 4 = 24. Null texts count as empty.
ULONG DeviceMgrBuildDumpRecord(BYTE (&record)[QD_DUMP_RECORD_BUFFER], const char* sPrefix, const char* sName,
                               const char* sType, BYTE format, USHORT usSize, const void* pValue) {
  if (sPrefix == nullptr) sPrefix = "";
  if (sName == nullptr) sName = "";
  if (sType == nullptr) sType = "";
  const size_t cbPrefix = strlen(sPrefix);
  const size_t cbName = strlen(sName);
  const size_t cbType = strlen(sType);
  const size_t n = cbPrefix + cbName;
  // Checked before the first byte is written, so a refused record leaves the buffer untouched. The
  // two name limits keep the lengths within their single byte, the content limit keeps the whole
  // within the buffer. An accepted record has at least 3 bytes, so 0 can only mean refusal.
  if (n > QD_DUMP_MAX_NAME || cbType > QD_DUMP_MAX_NAME || n + cbType + usSize > QD_DUMP_MAX_CONTENT ||
      (usSize != 0 && pValue == nullptr))
    return 0;
  BYTE* p = record;
  *p++ = static_cast<BYTE>(n);
  memcpy(p, sPrefix, cbPrefix);
  p += cbPrefix;
  memcpy(p, sName, cbName);
  p += cbName;
  *p++ = static_cast<BYTE>(cbType);
  memcpy(p, sType, cbType);
  p += cbType;
  *p++ = format;
  // A value of size 0 may come with a null pointer, which must not be handed to memcpy.
  if (usSize != 0) memcpy(p, pValue, usSize);
  p += usSize;
  return static_cast<ULONG>(p - record);
}

// The one way out for records, used by the dump itself and, through the context, by the modules.
// Returns what the dispatcher returns, or 0 when the record does not fit or there is no
// dispatcher.
ULONG DeviceMgrDumpEntry(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam, const char* sPrefix,
                         const char* sName, const char* sType, BYTE format, USHORT usSize, const void* pValue) {
  // Lives on the stack, so the pointer given to the dispatcher is valid just until that call
  // returns.
  BYTE record[QD_DUMP_RECORD_BUFFER];
  const ULONG ulLength = DeviceMgrBuildDumpRecord(record, sPrefix, sName, sType, format, usSize, pValue);
  if (ulLength == 0) {
    // The texts are cut by precision because an overlong name may be the very reason for the
    // refusal.
    QD_ERROR("Record '%.64s%.64s' (type '%.32s', %d value bytes) does not fit a dump record; dropped.",
             sPrefix != nullptr ? sPrefix : "", sName != nullptr ? sName : "", sType != nullptr ? sType : "",
             static_cast<int>(usSize));
    return 0;
  }
  if (g_pMain == nullptr || g_pMain->DevMgrApi.DeviceDispatchEvent == nullptr) return 0;
  return g_pMain->DevMgrApi.DeviceDispatchEvent(pGlobalDevice, pDumpEvent, ulEventParam, record, ulLength);
}

void DeviceMgrDump(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam) {
  QD_TRACE("enter");
  const tDumper dumper(pGlobalDevice, pDumpEvent, ulEventParam);
  QD_DUID duids[QD_MAX_DEVICES];
  DWORD dwError = 0;
  LONG lCount = CopyDuids(duids, &dwError);
  // The failure is sent as a record of its own, so a reader can tell an unreadable list from an
  // empty one. The count then becomes 0 and the loop below does not run.
  if (lCount < 0) {
    QD_TRACE("CriticalRegionEnter failed");
    dumper.Entry("", "CriticalRegionEnter", "Error", QD_DUMP_HEX, sizeof dwError, &dwError);
    lCount = 0;
  }
  QD_TRACE("Devices to dump: %d", static_cast<int>(lCount));

  for (LONG i = 0; i < lCount; ++i) {
    // Sent before the lookup; it marks where the records of a new device begin.
    dumper.Entry("", "DUID", "QD_DUID", QD_DUMP_HEX, sizeof duids[i], &duids[i]);
    // Held until all records of this device are out, including those of its modules, so they
    // describe one and the same device record.
    tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DeviceMgrDump, duids[i]);
    if (pDevice == nullptr) continue;  // gone since the copy: its DUID alone
    // The order of the next four calls is the order in the stream: common fields, fields of the
    // type, module state, then the modules' own records.
    dumper.Fields(pDevice, "", kCommonFields);
    dumper.TypeFields(pDevice);
    dumper.Fields(pDevice, "", kModuleFields);
    dumper.ModuleRecords(pDevice);
    // Uses the lock and owner of the DeviceGetAndLock above; a device that was not found has
    // skipped this line, as there is no lock to give back.
    ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_DeviceMgrDump, pDevice);
  }
  QD_TRACE("exit");
}
