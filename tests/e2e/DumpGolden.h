// The device dump as the records of the shared memory give it: the stream a
// reader must receive, record by record, built from the device records the
// test reads (the table of every device, its type's records, and the
// debugging module's own records of its devices).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "DbgControl.h"
#include "QdDevice.h"
#include "DrvShared.h"
#include "ShareList.h"

namespace zephtest::e2e::dump {

using Bytes = std::vector<BYTE>;

// Lays a record out the way SplitDumpRecord (E2eHarness.h) takes it apart: a length byte and the
// name, a length byte and the type, the format byte, then the value up to the end. The value has
// no length of its own, so the size of the whole record must give it. "DUID" of type "QD_DUID"
// with 8 bytes of value makes 1 + 4 + 1 + 7 + 1 + 8 = 22 bytes.
inline Bytes RecordOf(const std::string& name, const std::string& type, BYTE format, const void* value, size_t size) {
  Bytes r;
  // One byte holds the length, so names of up to 255 characters fit; a longer one would lose the
  // high bits of its length and shift all that a reader finds after it. The same holds for the
  // type below.
  r.push_back(static_cast<BYTE>(name.size()));
  r.insert(r.end(), name.begin(), name.end());
  r.push_back(static_cast<BYTE>(type.size()));
  r.insert(r.end(), type.begin(), type.end());
  r.push_back(format);
  const BYTE* p = static_cast<const BYTE*>(value);
  r.insert(r.end(), p, p + size);
  return r;
}

// One line of a table: which bytes of a tDevice make up a record, and under what name, type and
// format. It holds an offset, not an address, so that the same table serves whichever device
// AddRows is given.
struct Row {
  const char* name;
  const char* type;
  BYTE format;
  size_t offset;
  // Bytes of value in the record, written out in the tables rather than taken with sizeof. A field
  // that changes its size in tDevice therefore does not change the expected record by itself.
  size_t size;
};
// The name is given apart from the field because the two can differ: "devmgr.DeviceEventArrival"
// reads devMgr.DeviceEventArrival, and the name goes into the record letter for letter. offsetof
// takes a nested member such as mse.ulSpeedX here, so the tables of the types need no base offset.
#define ROW(name, field, type, format, size) \
  { name, type, format, offsetof(tDevice, field), size }

// The table of every device, between its "DUID" record and its type's.
inline const Row kHead[] = {
    ROW("ThisPos", ThisPos, "QD_POSITION", 12, 8),
    ROW("bStarted", bStarted, "LONG", 10, 4),
    ROW("bVisible", bVisible, "LONG", 10, 4),
    ROW("Model", Model, "QD_DEVICE_MODEL", 12, 4),
    ROW("ModelSetByUMD", ModelSetByUMD, "QD_UMD_TYPE", 11, 4),
    ROW("ParentDevice", ParentDevice, "QD_DUID", 12, 8),
    ROW("MasterDevice", MasterDevice, "QD_DUID", 12, 8),
    ROW("BusType", BusType, "QD_BUS_TYPE", 11, 4),
    ROW("AncestorInstance", AncestorInstance, "DEVINST", 12, 4),
    ROW("DeviceType", DeviceType, "QD_DEVICETYPE", 11, 4),
    ROW("DeviceIndex", DeviceIndex, "ULONG", 12, 4),
    ROW("sPersitentName", sPersitentName, "CHAR[]", 30, 64),
    ROW("sModelName", sModelName, "CHAR[]", 30, 64),
    ROW("CapsList", CapsList, "DWORD[]", 23, 248),
    ROW("bCapsLoaded", bCapsLoaded, "BOOL", 10, 4),
    ROW("dwDataValidFlags", dwDataValidFlags, "DWORD", 12, 4),
    ROW("dwEventEnabledFlags", dwEventEnabledFlags, "DWORD", 12, 4),
    ROW("ulChannel", ulChannel, "ULONG", 11, 4),
    ROW("bChannelError", bChannelError, "BOOL", 10, 4),
    ROW("ulBatteryStatus", ulBatteryStatus, "ULONG", 12, 4),
    ROW("PowerState", PowerState, "QD_POWER_STATE", 11, 4),
    ROW("ulBatteryLevel", ulBatteryLevel, "ULONG", 11, 4),
    ROW("ulBatteryRange", ulBatteryRange, "ULONG", 12, 4),
    ROW("ulRawBatteryValue", ulRawBatteryValue, "ULONG", 12, 4),
    ROW("ulNominalBatteryMileage", ulNominalBatteryMileage, "ULONG", 12, 4),
    ROW("hEnhancedBatteryNotification", hEnhancedBatteryNotification, "QD_HANDLE", 12, 8),
    ROW("LogFileLastModifiedTime", LogFileLastModifiedTime, "FILETIME", 12, 8),
    ROW("CurrentDischargeRate", CurrentDischargeRate, "double", 13, 8),
    ROW("LastChangeTime", LastChangeTime, "__int64", 12, 8),
    ROW("bCapsLoaded", bCapsLoaded, "BOOL", 10, 4),
};
// Follows the records of the type, for every device. The last three rows borrow bCapsLoaded: their
// records have names and types of their own, but the 4 bytes of that field as value. Pointers and
// handles go in as their raw 8 bytes and are not followed.
inline const Row kTail[] = {
    ROW("UMDcreated", UMDcreated, "DWORD", 12, 4),
    ROW("UMDstarted", UMDstarted, "DWORD", 12, 4),
    ROW("UMDflavor", UMDflavor, "DWORD", 12, 4),
    ROW("UMDrelationship", UMDrelationship, "DWORD", 12, 4),
    ROW("MintermList", MintermList, "DWORD[]", 23, 20),
    ROW("MintermListCount", MintermListCount, "ULONG", 11, 4),
    ROW("MintermListLoaded", MintermListLoaded, "BOOL", 10, 4),
    ROW("hDeviceUMDStateMutex", hDeviceUMDStateMutex, "HANDLE", 12, 8),
    ROW("hFunctionAndEventListMutex", hFunctionAndEventListMutex, "HANDLE", 12, 8),
    ROW("pFctList", pFctList, "struct*", 12, 8),
    ROW("ulFctCount", ulFctCount, "ULONG", 11, 4),
    ROW("pEvtList", pEvtList, "struct*", 12, 8),
    ROW("ulEvtCount", ulEvtCount, "ULONG", 11, 4),
    ROW("RemoveLock", bCapsLoaded, "tRemoveLock[]", 23, 4),
    ROW("pModelInfo", bCapsLoaded, "tModelInfo*", 12, 4),
    ROW("ClientChangedDeviceSetting", bCapsLoaded, "QD_POSITION[]", 23, 4),
};
// Stops where the acceleration curves come in the stream. Their size depends on the data, which a
// fixed row cannot express, so AddDevice builds them itself and then goes on with kMouseTail.
inline const Row kMouseHead[] = {
    ROW("mse.dwDataValidFlags", mse.dwDataValidFlags, "DWORD", 12, 4),
    ROW("mse.dwSettingsFlags", mse.dwSettingsFlags, "DWORD", 12, 4),
    ROW("mse.ulSpeedX", mse.ulSpeedX, "ULONG", 11, 4),
    ROW("mse.ulSpeedY", mse.ulSpeedY, "ULONG", 11, 4),
    ROW("mse.ulAcceleration", mse.ulAcceleration, "ULONG", 11, 4),
    ROW("mse.bSMSEnabled", mse.bSMSEnabled, "BOOL", 10, 4),
    ROW("mse.SMSDisabledReasons", mse.SMSDisabledReasons, "DWORD", 12, 4),
    ROW("mse.bRCBEnabled", mse.bRCBEnabled, "BOOL", 10, 4),
    ROW("mse.dwResolutionX", mse.dwResolutionX, "DWORD", 12, 4),
    ROW("mse.dwResolutionY", mse.dwResolutionY, "DWORD", 12, 4),
    ROW("mse.dwPrescaler", mse.dwPrescaler, "DWORD", 12, 4),
    ROW("mse.mrlFlysettings.ulSize", mse.mrlFlysettings.ulSize, "ULONG", 11, 4),
    ROW("mse.mrlFlysettings.ulResolutionX", mse.mrlFlysettings.ulResolutionX, "ULONG[]", 23, 64),
    ROW("mse.mrlFlysettings.ulResolutionY", mse.mrlFlysettings.ulResolutionY, "ULONG[]", 23, 64),
    ROW("mse.mrlFlysettings.ulResolutionCount", mse.mrlFlysettings.ulResolutionCount, "ULONG", 11, 4),
    ROW("mse.mrlFlysettings.ulCurrentIndex", mse.mrlFlysettings.ulCurrentIndex, "ULONG", 11, 4),
    ROW("mse.mrlFlysettingsNativeActive", mse.mrlFlysettingsNativeActive, "BOOL", 10, 4),
    ROW("mse.dwNativeToggleDpiValues", mse.dwNativeToggleDpiValues, "DWORD[]", 12, 8),
    ROW("mse.mrlFlysettingsButtons", mse.mrlFlysettingsButtons, "struct", 23, 16),
    ROW("mse.dwReportRate", mse.dwReportRate, "DWORD", 11, 4),
    ROW("mse.dwSleepSetting", mse.dwSleepSetting, "DWORD", 11, 4),
    ROW("mse.ulLogicalButton", mse.ulLogicalButton, "ULONG[]", 23, 128),
    ROW("mse.dwButtonSwappingFlag", mse.dwButtonSwappingFlag, "DWORD", 12, 4),
};
inline const Row kMouseTail[] = {
    ROW("mse.ulChordingDelay", mse.ulChordingDelay, "ULONG", 11, 4),
    ROW("mse.ulOrientation", mse.ulOrientation, "ULONG", 11, 4),
};
// The link key is not among them.
inline const Row kKeyboard[] = {
    ROW("kdb.bCordless", kdb.bCordless, "BOOL", 10, 4),
    ROW("kdb.dwDataValidFlags", kdb.dwDataValidFlags, "DWORD", 12, 4),
    ROW("kdb.bSecured", kdb.bSecured, "BOOL", 10, 4),
    ROW("kdb.bSecureRequest", kdb.bSecureRequest, "BOOL", 10, 4),
    ROW("kdb.ulKeyLength", kdb.ulKeyLength, "ULONG", 11, 4),
    ROW("kdb.hFLockNotification", kdb.hFLockNotification, "QD_HANDLE", 12, 8),
};
inline const Row kReceiver[] = {
    ROW("rcv.bWaitLockOpen", rcv.bWaitLockOpen, "BOOL", 10, 4),
    ROW("rcv.bForceFLockON", rcv.bForceFLockON, "BOOL", 10, 4),
};
inline const Row kDisplay[] = {
    ROW("dsp.ulVisibleTextColumns", dsp.ulVisibleTextColumns, "ULONG", 12, 4),
    ROW("dsp.ulVisibleTextLines", dsp.ulVisibleTextLines, "ULONG", 12, 4),
    ROW("dsp.ulMaxHorizontalScroll", dsp.ulMaxHorizontalScroll, "ULONG", 12, 4),
    ROW("dsp.ulMaxLineSwapping", dsp.ulMaxLineSwapping, "ULONG", 12, 4),
    ROW("dsp.ulBufferPerLine", dsp.ulBufferPerLine, "ULONG", 12, 4),
    ROW("dsp.ulMaxMonthLength", dsp.ulMaxMonthLength, "ULONG", 12, 4),
    ROW("dsp.dwMessages", dsp.dwMessages, "DWORD", 12, 4),
    ROW("dsp.ulLEDs", dsp.ulLEDs, "ULONG", 12, 4),
    ROW("dsp.dwNewIcons", dsp.dwNewIcons, "DWORD", 12, 4),
};
inline const Row kGlobal[] = {
    ROW("devmgr.DeviceEventArrival", devMgr.DeviceEventArrival, "QD_HANDLE", 12, 8),
    ROW("devmgr.DeviceEventRemoval", devMgr.DeviceEventRemoval, "QD_HANDLE", 12, 8),
    ROW("devmgr.UnknownDeviceEvent", devMgr.UnknownDeviceEvent, "QD_HANDLE", 12, 8),
    ROW("devmgr.DeviceEventDump", devMgr.DeviceEventDump, "QD_HANDLE", 12, 8),
    ROW("devmgr.UserSessionEvent", devMgr.UserSessionEvent, "QD_HANDLE", 12, 8),
    ROW("devmgr.EnumerationCompleteEvent", devMgr.EnumerationCompleteEvent, "QD_HANDLE", 12, 8),
    ROW("devmgr.CursorSettingsChangeEvent", devMgr.CursorSettingsChangeEvent, "QD_HANDLE", 12, 8),
    ROW("devmgr.ExclusiveClient", devMgr.ExclusiveClient, "QD_HANDLE", 12, 8),
    ROW("devmgr.ExclusiveFilter", devMgr.ExclusiveFilter, "QD_HANDLE", 12, 4),
};
#undef ROW

// Appends one record per row, so the order of the rows is the order of the stream. N is deduced
// from the array: a table can gain or lose rows without a count to keep in step.
template <size_t N>
inline void AddRows(std::vector<Bytes>* pOut, const tDevice& d, const Row (&rows)[N]) {
  // The bytes are copied without conversion: a number keeps the byte order it has in memory, and a
  // text field goes in at its full length, with whatever stands after its terminator.
  for (const Row& row : rows)
    pOut->push_back(RecordOf(row.name, row.type, row.format, reinterpret_cast<const BYTE*>(&d) + row.offset, row.size));
}

// What the debugging module adds for one of its devices (DbgControl.h).
inline void AddDebugRecords(std::vector<Bytes>* pOut, ULONG ulDeviceId, const std::string& persistentName) {
  const std::string p = DBG_DUMP_PREFIX;
  pOut->push_back(RecordOf(p + "ulDeviceId", "ULONG", 11, &ulDeviceId, 4));
  // Length and content both come from DbgControl.h, so a change there reaches the expected record
  // without an edit here.
  Bytes pattern(DBG_DUMP_AT_LIMIT_BYTES);
  for (ULONG i = 0; i < pattern.size(); ++i) pattern[i] = DbgDumpPatternByte(i);
  pOut->push_back(RecordOf(p + "AtLimit", "BYTE[]", 20, pattern.data(), pattern.size()));
  // The record has 64 bytes of value whatever the length of the name. Zeroing them first gives
  // those past the terminator a known value: "ab" makes two letters and 62 zeros. A name of 64
  // characters or more is cut to 63.
  char name[64] = {};
  snprintf(name, sizeof name, "%s", persistentName.c_str());
  // Can differ from the sPersitentName record of kHead for the same device: that one carries the
  // field's raw bytes, this one the text up to its first null and then zeros.
  pOut->push_back(RecordOf(p + "sPersistentName", "CHAR[]", 30, name, sizeof name));
}

// The dump of one device as its record stands.
inline void AddDevice(std::vector<Bytes>* pOut, const tDevice& d, const std::map<QD_DUID, ULONG>& debugIds) {
  pOut->push_back(RecordOf("DUID", "QD_DUID", 12, &d.DUID, 8));
  AddRows(pOut, d, kHead);
  switch (d.DeviceType) {
    case QD_DEVICETYPE_GLOBAL: AddRows(pOut, d, kGlobal); break;
    case QD_DEVICETYPE_MOUSE: {
      AddRows(pOut, d, kMouseHead);
      // A curve: its count of valid bytes and those bytes, at most 792 and
      // never beyond the sixth curve.
      const size_t all = sizeof d.mse.AccelerationCurveX;
      // Every curve gets a record, also one with a count of 0, which then consists of its 4 count
      // bytes alone.
      for (size_t i = 0; i < QD_ACCEL_CURVES; ++i) {
        const tAccelerationCurve& c = d.mse.AccelerationCurveX[i];
        // The 4 bytes are the count itself. Written as 4ull they make the sum 64 bits wide: a
        // count of 0xFFFFFFFF gives 0x100000003 and is then capped, where a 32-bit sum would wrap
        // to 3. With 792 bytes in six curves of 132, a count of 200 gives 204 bytes for curve 0,
        // running on into curve 1, but 792 - 660 = 132 for curve 5.
        const size_t size = std::min<ULONGLONG>({c.ulValidBytes + 4ull, all, all - i * sizeof c});
        pOut->push_back(RecordOf("mse.AccelerationCurveX[" + std::to_string(i) + "]", "struct", 23, &c, size));
      }
      AddRows(pOut, d, kMouseTail);
      break;
    }
    case QD_DEVICETYPE_KEYBOARD: AddRows(pOut, d, kKeyboard); break;
    case QD_DEVICETYPE_RECEIVER: AddRows(pOut, d, kReceiver); break;
    case QD_DEVICETYPE_DISPLAY: AddRows(pOut, d, kDisplay); break;
    // A type without a table of its own still gets kHead before this point and kTail after it.
    default: break;
  }
  AddRows(pOut, d, kTail);
  // UMDcreated is a bit mask, and the extra records come last, for devices with the UMD_DEBUG bit
  // only. For those the map must hold the DUID, as at() throws std::out_of_range otherwise; a map
  // from DebugModule::Ids() has to be taken while the device is present.
  if (d.UMDcreated & (1u << UMD_DEBUG)) AddDebugRecords(pOut, debugIds.at(d.DUID), d.sPersitentName);
}

// The stream the device list gives now, in list order; `alone`, when not
// -1, a device gone from the list that gave its "DUID" record alone, right
// after the device `after`.
inline std::vector<Bytes> Expected(tMainShare* share, const std::map<QD_DUID, ULONG>& debugIds,
                                   QD_DUID alone = QD_INVALID_DUID_VALUE, QD_DUID after = QD_INVALID_DUID_VALUE) {
  // The values are read from the live shared memory, so they match a received dump only if the
  // devices did not change between that dump and this call.
  std::vector<Bytes> out;
  QD_POSITION pos = QD_INVALID_POS;
  for (auto* d = static_cast<const tDevice*>(ListGetFirst(share, &share->deviceList, &pos)); d;
       d = static_cast<const tDevice*>(ListGetNext(share, &share->deviceList, &pos))) {
    AddDevice(&out, *d, debugIds);
    // With the list A, B and `after` = A, `alone` = X, the stream is A's records, the single DUID
    // record of X, then B's records. When `after` is not in the list, X does not appear at all.
    if (d->DUID == after) out.push_back(RecordOf("DUID", "QD_DUID", 12, &alone, 8));
  }
  return out;
}

}  // namespace zephtest::e2e::dump
