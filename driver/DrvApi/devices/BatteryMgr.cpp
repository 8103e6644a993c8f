// The battery and power manager. The queries run in the calling process and
// write the cached fit into the shared device record without a lock (last
// writer wins); the log is appended to in the main process only.
#include "BatteryMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbgTrace.h"
#include "DeviceLookup.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DeviceTypes.h"
#include "DrvGlobals.h"
#include "DrvSettings.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

namespace {

// Answers battery and power queries from the device record and estimates the remaining run time
// from a text log of charge levels. On the writing side an event handler locks the device and
// appends one sample line. On the reading side PowerGetMileage has the log reloaded, filtered and
// fitted with a straight line, divides the charge by the slope and subtracts the time since the
// last level change. Rate, last change time and file stamp are kept in the device record, so an
// unchanged log is not parsed again. When the fit gives no usable slope, the nominal mileage takes
// its place.
constexpr ULONG kLockIdBatteryEvent = 116;
constexpr ULONG kMaxLineLength = 255;
// A FILETIME counts steps of 100 nanoseconds, so a difference of two values divided by this is in
// seconds.
constexpr LONGLONG kTicksPerSecond = 10000000;
constexpr ULONG kSecondsPerDay = 86400;
constexpr ULONG kDefaultThreshold = 10;
// Serves both as the level or range reported as unknown and as the capability value that stops the
// table walk in DeviceGetLegacyPowerStatus.
constexpr ULONG kUnknown = 0xFFFFFFFF;
// The slowest discharge taken for real: 100 % in 2^31 - 1 seconds.
constexpr double kSlowestRate = -100.0 / 2147483647.0;
// ParseLine reads the numbers by position, so the order here and the order of the fields in
// tLogLine must change together. A line looks like "03/09/2021-07:05:00-85". The hyphens are plain
// separators, so a minus sign would be lost on reading.
constexpr char kLineFormat[] = "%02d/%02d/%04d-%02d:%02d:%02d-%d\r\n";

ULONG Battery(const tDevice* pDevice) { return DeviceGetCapability(pDevice, QD_CAP_BAT, QD_CAP_OWN); }

LONGLONG FileTimeValue(const FILETIME& ft) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // The unsigned type keeps its top bit from being sign-extended.
  return static_cast<LONGLONG>(static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}

LONGLONG NowFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// One line of the log, read field by field: every run of digits is a number,
// anything else separates them; a number missing reads as -1.
struct tLogLine {
  int month, day, year, hour, minute, second, charge;
};

// Fills the seven fields in the order month to charge. "03/09/2021-07:05:00" has six runs of
// digits, so its charge becomes -1 and the loader counts the line as bad. Runs after the seventh
// are ignored.
tLogLine ParseLine(const char* pLine, size_t length) {
  int values[7];
  size_t next = 0;
  for (int& value : values) {
    while (next < length && (pLine[next] < '0' || pLine[next] > '9')) ++next;
    // Once the text is used up, next stays at length, so the remaining fields end up here too.
    if (next == length) {
      value = -1;
      continue;
    }
    long long number = 0;
    while (next < length && pLine[next] >= '0' && pLine[next] <= '9') {
      if (number < 1000000000) number = number * 10 + (pLine[next] - '0');
      ++next;
    }
    value = static_cast<int>(number);
  }
  return {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

// The line's time as a FILETIME value; false when it is no valid time.
bool LineTime(const tLogLine& line, LONGLONG* pTime) {
  // These checks come before the narrowing to WORD, which could turn a wrong number into a
  // plausible one. A missing month, day or year fails here; a missing hour, minute or second
  // passes as -1 and fails in the conversion below.
  if (line.month < 1 || line.month > 12 || line.day < 1 || line.day > 31 || line.year < 1900 || line.hour > 23 ||
      line.minute > 59 || line.second > 59) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File Error - Invalid Date.");
    return false;
  }
  SYSTEMTIME st = {};
  // 30827 is the last year a SYSTEMTIME may hold, so 30828 makes the conversion refuse the line.
  // Without this, year 67557 would wrap to 2021 in a WORD.
  st.wYear = static_cast<WORD>(line.year > 30827 ? 30828 : line.year);
  st.wMonth = static_cast<WORD>(line.month);
  st.wDay = static_cast<WORD>(line.day);
  st.wHour = static_cast<WORD>(line.hour);  // -1 (missing) is refused by the conversion
  st.wMinute = static_cast<WORD>(line.minute);
  st.wSecond = static_cast<WORD>(line.second);
  FILETIME ft;
  // Also refuses days that the month does not have, such as 31 April, which the range check above
  // lets through.
  if (!SystemTimeToFileTime(&st, &ft)) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File Error - Invalid Date.");
    return false;
  }
  *pTime = FileTimeValue(ft);
  return true;
}

// Appends one sample line; false when it was not written whole.
bool WriteLogLine(HANDLE hFile, LONGLONG time, int charge) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(time) >> 32);
  SYSTEMTIME st;
  // The log holds UTC in both directions, as LineTime converts back without a time zone. A
  // daylight-saving change therefore puts no backward step into the log.
  if (!FileTimeToSystemTime(&ft, &st)) return false;
  char sLine[64];
  const int length = snprintf(sLine, sizeof sLine, kLineFormat, st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
                              st.wSecond, charge);
  DWORD dwWritten = 0;
  return length > 0 && WriteFile(hFile, sLine, static_cast<DWORD>(length), &dwWritten, nullptr) &&
         dwWritten == static_cast<DWORD>(length);
}

// A corrupted log is set aside as "<name>.bad", or deleted when that fails.
void SetAsideCorruptedLog(const tDevice* pDevice) {
  QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - Log File is corrupted - Saving a copy.\n");
  char sPath[MAX_PATH];
  if (!WndGetBatteryLogFileName(pDevice, sPath, sizeof sPath)) return;
  // The extra eight bytes leave room for the suffix even when the path fills its buffer.
  char sBad[MAX_PATH + 8];
  snprintf(sBad, sizeof sBad, "%s.bad", sPath);
  // An earlier ".bad" file is replaced, so there is one set-aside copy per log at most.
  if (MoveFileExA(sPath, sBad, MOVEFILE_REPLACE_EXISTING)) return;
  QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - Backup failed. Deleting File.\n");
  DeleteFileA(sPath);
}

// Reads the log again when it changed since the last fit and refits the
// discharge rate into the device record; otherwise the known rate stays.
void RefitDischargeRate(tDevice* pDevice) {
  HANDLE hFile = WndOpenBatteryLogFile(pDevice, nullptr, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - LogFile not Open.\n");
    return;
  }
  FILETIME modified;
  if (!GetFileTime(hFile, nullptr, nullptr, &modified)) {
    CloseHandle(hFile);
    return;
  }
  // The test is for equality, not for "newer": a log replaced by one with an older stamp is read
  // again as well.
  if (CompareFileTime(&modified, &pDevice->LogFileLastModifiedTime) == 0) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - LogFile NOT modified. Discharge Rate is:%.8f.\n",
                  pDevice->CurrentDischargeRate);
    CloseHandle(hFile);
    return;
  }
  // Stored before the log is read, so a log that yields no samples is not parsed again until its
  // stamp changes.
  pDevice->LogFileLastModifiedTime = modified;

  LARGE_INTEGER size = {};
  GetFileSizeEx(hFile, &size);
  ULONG ulBytes = static_cast<ULONG>(size.QuadPart);
  BOOL bSkipFirst = FALSE;
  // Only the tail of a long log is read. With 200000 bytes the reading starts at offset 68928 and
  // covers the last 131072, most likely in the middle of a line, hence bSkipFirst.
  if (size.QuadPart > BATTERY_LOG_VIEW_BYTES) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File is too Large - %d Bytes are ignored.\n",
                  static_cast<int>(size.QuadPart - BATTERY_LOG_VIEW_BYTES));
    LARGE_INTEGER offset;
    offset.QuadPart = size.QuadPart - BATTERY_LOG_VIEW_BYTES;
    SetFilePointerEx(hFile, offset, nullptr, FILE_BEGIN);
    ulBytes = BATTERY_LOG_VIEW_BYTES;
    bSkipFirst = TRUE;
  }
  const SIZE_T room = BATTERY_LOG_MAX_SAMPLES * sizeof(tPowerSample);
  // One block holds two arrays of BATTERY_LOG_MAX_SAMPLES: the loaded samples in the first half,
  // the filtered ones in the second. The filter writes at most one sample for each it reads, so
  // equal halves suffice.
  auto* pSamples = static_cast<tPowerSample*>(HeapAlloc(GetProcessHeap(), 0, room * 2));
  bool bCorrupted = false;
  if (!pSamples) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - Failed to allocate %d bytes for storing samples.\n",
                  static_cast<int>(room));
  } else {
    // Passed in with the known value because the loader writes it only when it sees the charge
    // change; otherwise the old time stays.
    LONGLONG lastChange = pDevice->LastChangeTime;
    const LONG lCount = PowerLoadLogFile(hFile, ulBytes, pSamples, BATTERY_LOG_MAX_SAMPLES, bSkipFirst, &lastChange);
    pDevice->LastChangeTime = lastChange;
    bCorrupted = lCount < 0;
    // Covers a corrupted log (-1), a failed read (0) and a single sample. None has a slope, and a
    // rate of 0 sends PowerGetMileage to the nominal mileage.
    if (lCount < 2) {
      pDevice->CurrentDischargeRate = 0;
    } else {
      tPowerSample* pFiltered = pSamples + BATTERY_LOG_MAX_SAMPLES;
      const ULONG ulFiltered = PowerFilterSamples(pSamples, static_cast<ULONG>(lCount), pFiltered,
                                                  pDevice->ulNominalBatteryMileage);
      pDevice->CurrentDischargeRate = LeastSquareMethod(pFiltered, ulFiltered);
    }
    HeapFree(GetProcessHeap(), 0, pSamples);
  }
  CloseHandle(hFile);
  // The rename or delete waits until this function's own handle is closed, as an open handle can
  // block both.
  if (bCorrupted) SetAsideCorruptedLog(pDevice);
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries of the pre hooks.

QD_STATUS DeviceGetBatteryStatus(tDevice* pDevice, void* pData, ULONG* /*pulSize*/) {
  // The two refusals differ: the first means the device declares no battery capability, the second
  // that no status is cached yet. The record is left untouched in both cases.
  if (Battery(pDevice) == 0) return QD_INVALID_FUNCTION;
  if ((pDevice->dwDataValidFlags & QD_DATA_VALID_BATTERY) == 0) return QD_MORE_PROCESSING_REQUIRED;
  const ULONG ulStatus = pDevice->ulBatteryStatus;
  QD_TRACE_MASK(DBG_MASK_BATTERY, "DeviceGetBatteryStatus - %08X - Cached value : %X.\n", DbgLo32(pDevice->DUID),
                static_cast<unsigned>(ulStatus));
  auto* pRecord = static_cast<tBatteryStatusRecord*>(pData);
  // A cached value of 0x0503 is returned as second byte 0x05 and status byte 0x03.
  pRecord->ulSecondByte = (ulStatus >> 8) & 0xFF;
  pRecord->ulStatusByte = ulStatus & 0xFF;
  return QD_SUCCESS;
}

// The capability word picks the path: any bit of the enhanced mask selects the level fields of the
// device record, any other non-zero word the status byte and its tables. A refusal sets *pulSize
// to 0.
QD_STATUS DeviceGetPowerStatus(tDevice* pDevice, void* pData, ULONG* pulSize) {
  const ULONG ulBattery = Battery(pDevice);
  auto* pRecord = static_cast<tPowerStatusRecord*>(pData);
  QD_STATUS status;
  if (ulBattery & QD_BATCAP_ENHANCED_MASK)
    status = DeviceGetEnhancedPowerStatus(pDevice, pRecord);
  else if (ulBattery != 0)
    status = DeviceGetLegacyPowerStatus(pDevice, pRecord);
  else
    status = QD_DEVICE_NOT_CAPABLE;
  *pulSize = status == QD_SUCCESS ? POWER_STATUS_SIZE : 0;
  return status;
}

QD_STATUS DeviceGetEnhancedPowerStatus(tDevice* pDevice, tPowerStatusRecord* pRecord) {
  // The size is input from the client and tells which layout its buffer has. ulMileage lies beyond
  // the end of a 24-byte record, so it may be written only when bNew holds.
  const ULONG ulSize = pRecord->ulSize;
  if (ulSize < POWER_STATUS_LEGACY_SIZE) {
    QD_ERROR("Power status size (%d) is too small even for legacy client", static_cast<int>(ulSize));
    return QD_INVALID_PARAMETER;
  }
  const bool bNew = ulSize >= POWER_STATUS_SIZE;
  pRecord->ulPowerState = pDevice->PowerState;
  pRecord->ulRange = pDevice->ulBatteryRange;
  pRecord->ulLevel = pDevice->ulBatteryLevel;
  pRecord->ulRawValue = pDevice->ulRawBatteryValue;
  pRecord->ulSixth = bNew ? kDefaultThreshold : 0;
  if (bNew) pRecord->ulMileage = 0;

  const ULONG ulRange = pDevice->ulBatteryRange;
  // The range is a divisor below, so it must not be 0. In any other power state the mileage stays
  // 0, and a 28-byte record keeps the default threshold.
  if (pDevice->PowerState == POWER_STATE_IN_USE && ulRange != 0) {
    const ULONG ulMileage = PowerGetMileage(pDevice, pDevice->ulBatteryLevel * 100 / ulRange);
    if (bNew) {
      QD_TRACE_MASK(DBG_MASK_BATTERY, "New power status client.");
      pRecord->ulMileage = ulMileage;
      const ULONG ulLow = (Battery(pDevice) & BATCAP_LOW_LEVEL_MASK) >> 20;
      // The field holds a level step, the client expects percent: step 1 of a range of 4 becomes
      // 25. A field of 0 means no threshold is declared.
      pRecord->ulSixth = ulLow ? ulLow * 100 / ulRange : kDefaultThreshold;
    } else {
      QD_TRACE_MASK(DBG_MASK_BATTERY, "Legacy power status client");
      pRecord->ulSixth = ulMileage;
    }
  }
  return QD_SUCCESS;
}

// Translates a status byte into a level by its bit position in a capability table. If the device's
// own table lacks that bit, the walk goes on with the table of the parent, then of the parent's
// parent, until one matches or none is left.
QD_STATUS DeviceGetLegacyPowerStatus(tDevice* pDevice, tPowerStatusRecord* pRecord) {
  const ULONG ulSize = pRecord->ulSize;
  if (ulSize < POWER_STATUS_LEGACY_SIZE) {
    QD_ERROR("Power status size (%d) is too small even for legacy client", static_cast<int>(ulSize));
    return QD_INVALID_PARAMETER;
  }
  pRecord->ulPowerState = pRecord->ulRange = pRecord->ulLevel = pRecord->ulRawValue = 0;
  if (ulSize >= POWER_STATUS_SIZE) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "New power status client");
    pRecord->ulSixth = kDefaultThreshold;
    pRecord->ulMileage = 0;
  } else {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Legacy power status client");
    pRecord->ulSixth = 0;
  }

  // Returned as it stands when the loop body never runs, that is when the word has no bit above
  // bit 0 or is unknown.
  QD_STATUS status = QD_DEVICE_NOT_CAPABLE;
  ULONG table = Battery(pDevice);
  QD_DUID parent = pDevice->ParentDevice;
  // Bit 0 alone describes no level above empty, so such a table ends the walk. If that happens at
  // a parent, status still holds the earlier success and the level stays unknown.
  while (table > 1 && table != kUnknown) {
    ULONG s, s2;
    // A cached status is preferred; without one the device is asked through QD_DeviceControl, and
    // a failure there ends the walk with that status.
    if (pDevice->dwDataValidFlags & QD_DATA_VALID_BATTERY) {
      s = pDevice->ulBatteryStatus & 0xFF;
      s2 = (pDevice->ulBatteryStatus >> 8) & 0xFF;
      status = QD_SUCCESS;
    } else {
      tBatteryStatusRecord request = {sizeof request, 0, 0};
      status = QD_DeviceControl(pDevice->DUID, QD_GET_BATTERY_STATUS, &request);
      if (status != QD_SUCCESS) break;
      s = request.ulStatusByte & 0xFF;
      s2 = request.ulSecondByte & 0xFF;
    }
    pRecord->ulRawValue = s;
    // Reset in each round, since the test after the bit loop relies on kUnknown meaning "no match
    // in this table".
    pRecord->ulLevel = kUnknown;
    pRecord->ulRange = kUnknown;
    const bool bCharging = (table & BATCAP_CHARGING_TABLE) != 0;
    // 1 to 7 are themselves bit positions in the level table. 129 counts as a level report only if
    // the device has a charging table; the position then comes from the second byte.
    if ((s >= 1 && s <= 7) || (s == 129 && bCharging)) {
      if (s == 129) {
        pRecord->ulPowerState = POWER_STATE_CHARGING;
        s = s2;
        // Moves the charging table down to bits 0 to 7, so the same loop serves both tables.
        table = (table & BATCAP_CHARGING_TABLE) >> 8;
      } else {
        pRecord->ulPowerState = POWER_STATE_IN_USE;
        table &= BATCAP_LEVEL_TABLE;
      }
      // Bit 0 stands for level 0 even when the table leaves it out, which makes ulRange the
      // highest level number instead of the number of levels.
      table |= 1;
      // The set bits of the table are the levels 0, 1, 2 ... from bit 0 up.
      ULONG ulNumber = 0;
      // With table 0x8A and s = 3, bits 0, 1, 3 and 7 are set after the line above. They are
      // levels 0, 1, 2 and 3, so ulLevel becomes 2 and ulRange 3.
      for (ULONG bit = 0; bit < 32; ++bit) {
        if ((table & (1u << bit)) == 0) continue;
        if (bit == s) pRecord->ulLevel = ulNumber;
        pRecord->ulRange = ulNumber;
        ++ulNumber;
      }
      if (pRecord->ulLevel != kUnknown) break;
      // Not a level of this device's table: its parent's may know it.
      pRecord->ulPowerState = POWER_STATE_NONE;
      // Looked up with LOCK_DoNotAcquireLock, so there is no matching release on the paths below.
      tDevice* pParent =
          parent != QD_INVALID_DUID_VALUE ? DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_DoNotAcquireLock, parent) : nullptr;
      if (!pParent) {
        QD_ERROR("Unexpected battery status");
        break;
      }
      table = Battery(pParent);
      parent = pParent->ParentDevice;
      continue;
    }
    if (bCharging) {
      // These status bytes carry a state but no level, so level and range stay unknown. They are
      // interpreted only for devices with a charging table.
      switch (s) {
        case 130:
        case 134: pRecord->ulPowerState = POWER_STATE_CHARGE_DONE; break;
        case 131: pRecord->ulPowerState = POWER_STATE_CHARGE_ERROR; break;
        case 132: pRecord->ulPowerState = POWER_STATE_CHARGING; break;
        case 133: pRecord->ulPowerState = POWER_STATE_LEGACY_OTHER; break;
        default: pRecord->ulPowerState = POWER_STATE_NONE; break;
      }
    } else {
      pRecord->ulPowerState = POWER_STATE_NONE;
    }
    break;
  }
  return status;
}

// ---------------------------------------------------------------------------
// The log.

BOOL SaveCurrentEnhancedBatteryLevel(tDevice* pDevice) {
  if (!pDevice) return FALSE;
  if (pDevice->PowerState != POWER_STATE_IN_USE) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "SaveCurrentEnhancedBatteryLevel - Device Power State not 'IN USE' (%d).\n",
                  static_cast<int>(pDevice->PowerState));
    return FALSE;
  }
  const ULONG ulLevel = pDevice->ulBatteryLevel;
  const ULONG ulRange = pDevice->ulBatteryRange;
  // Keeps the division below defined and the charge within 0 to 100; the loader counts anything
  // higher as a bad line.
  if (ulRange == 0 || ulRange < ulLevel) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "SaveCurrentEnhancedBatteryLevel - Battery level is out of range (%d/%d).\n",
                  static_cast<int>(ulLevel), static_cast<int>(ulRange));
    return FALSE;
  }
  // Without attributes of its own the log is still opened for writing.
  SECURITY_ATTRIBUTES defaultAttributes = {sizeof defaultAttributes, nullptr, FALSE};
  SECURITY_ATTRIBUTES* pAttributes =
      g_pGbl && g_pGbl->pSecurityAttributes ? g_pGbl->pSecurityAttributes : &defaultAttributes;
  BOOL bNewFile = FALSE;
  HANDLE hFile = WndOpenBatteryLogFile(pDevice, pAttributes, &bNewFile);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  SetFilePointer(hFile, 0, nullptr, FILE_END);
  const LONGLONG now = NowFileTime();

  bool bWritten = true;
  const ULONG ulNominal = pDevice->ulNominalBatteryMileage;
  // A new log is seeded with a full discharge at the nominal rate: 100 % one nominal mileage ago
  // and 0 % one second ago. The first fit thus has a slope at once. The jump from 0 to the real
  // charge looks like a recharge, which PowerFilterSamples takes out.
  if (bNewFile && ulNominal != 0) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "SaveCurrentEnhancedBatteryLevel - Nominal Battery Mileage %d Sec.\n",
                  static_cast<int>(ulNominal));
    bWritten = WriteLogLine(hFile, now - ulNominal * kTicksPerSecond, 100) &&
               WriteLogLine(hFile, now - kTicksPerSecond, 0);
  }
  const int charge = static_cast<int>(ulLevel * 100 / ulRange);
  QD_TRACE_MASK(DBG_MASK_BATTERY, "Saving current battery level %d %% (%d/%d)", charge, static_cast<int>(ulLevel),
                static_cast<int>(ulRange));
  // The write stands on the left of && so the current sample is still tried after a failed seed
  // line.
  bWritten = WriteLogLine(hFile, now, charge) && bWritten;
  QD_ASSERT(bWritten);
  CloseHandle(hFile);
  return bWritten ? TRUE : FALSE;
}

ULONG OnEnhancedBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  tDevice* pDevice =
      pEventData ? DeviceGetAndLock(QD_DEVICE_LOCK, kLockIdBatteryEvent, pEventData->DUID) : nullptr;
  if (!pDevice) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "OnEnhancedBatteryStatusChange - Invalid Event DUID.\n");
    return 1;
  }
  // The log grows only for devices that declare mileage; for the others PowerGetMileage would
  // return 0 without reading it.
  if (Battery(pDevice) & BATCAP_MILEAGE)
    SaveCurrentEnhancedBatteryLevel(pDevice);
  else
    QD_TRACE_MASK(DBG_MASK_BATTERY,
                  "XPPProcessBatteryMileage - Device 0x%X '%s' - Mileage not declared in INI file.\n",
                  DbgLo32(pDevice->DUID), pDevice->sModelName);
  // Must name the same lock id as the DeviceGetAndLock above; the lock is held while the sample is
  // written.
  ReleaseRemoveLock(QD_DEVICE_LOCK, kLockIdBatteryEvent, pDevice);
  return 1;
}

// Legacy devices keep no log.
ULONG OnLegacyBatteryStatusChange(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  tDevice* pDevice =
      pEventData ? DeviceGetAndLock(QD_DEVICE_LOCK, kLockIdBatteryEvent, pEventData->DUID) : nullptr;
  if (!pDevice) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "OnLegacyBatteryStatusChange - Invalid Event DUID.\n");
    return 1;
  }
  // No work is done under the lock; taking it merely shows that the DUID still resolves.
  ReleaseRemoveLock(QD_DEVICE_LOCK, kLockIdBatteryEvent, pDevice);
  return 1;
}

// ---------------------------------------------------------------------------
// The mileage.

ULONG PowerGetMileage(tDevice* pDevice, ULONG ulCharge) {
  // Tests BATCAP_MILEAGE, the top bit, through the sign of the word.
  if (static_cast<LONG>(Battery(pDevice)) >= 0) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - Device does NOT support battery Mileage'.\n");
    return 0;
  }
  RefitDischargeRate(pDevice);
  // A charge of 0 would give a mileage of 0 whatever the rate; the lowest level is treated as 1 %
  // left.
  if (ulCharge == 0) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Current battery charge modified from 0%% to 1%%");
    ulCharge = 1;
  }
  const double rate = pDevice->CurrentDischargeRate;
  // Both sides are negative, so this accepts only a real discharge and turns away 0, rising charge
  // and slopes too flat to use. At -0.00001 % per second, 50 % lasts 5,000,000 seconds.
  if (rate < kSlowestRate) {
    const double seconds = ulCharge / -rate;
    // Clamped first because converting a double beyond the range of ULONG is undefined.
    const ULONG ulMileage = seconds >= 4294967295.0 ? 0xFFFFFFFF : static_cast<ULONG>(seconds);
    return ExtrapolateMilageBetweenSamples(pDevice, ulMileage);
  }
  const ULONG ulNominal = pDevice->ulNominalBatteryMileage;
  QD_TRACE_MASK(DBG_MASK_BATTERY, "Dischage rate result is abnormal. Using nominal mileage (%d days) instead.",
                static_cast<int>(ulNominal / kSecondsPerDay));
  // The nominal mileage is for 100 %: 8,640,000 seconds at 50 % give 4,320,000. This estimate is
  // not shortened by the time since the last change.
  return static_cast<ULONG>(ulCharge * (ulNominal / 100.0));
}

// A failed allocation or read returns 0 and not -1, so that the caller does not take it for
// corruption and set a good log aside.
LONG PowerLoadLogFile(HANDLE hFile, ULONG ulByteCount, tPowerSample* pSamples, ULONG ulMaxSamples,
                      BOOL bSkipFirstLine, LONGLONG* pLastChangeTime) {
  auto* pText = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(ulByteCount) + 1));
  if (!pText) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerLoadLogFile - Failed to Allocate %d bytes.\n",
                  static_cast<int>(ulByteCount + 1));
    return 0;
  }
  DWORD dwRead = 0;
  if (!ReadFile(hFile, pText, ulByteCount, &dwRead, nullptr)) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerLoadLogFile - Failed to Read from File. dwLastError:%d.\n",
                  static_cast<int>(GetLastError()));
    HeapFree(GetProcessHeap(), 0, pText);
    return 0;
  }
  pText[dwRead] = '\0';
  // ReadFile may deliver fewer bytes than asked for; the parsing is bounded by what arrived.
  const size_t end = dwRead;
  size_t pos = 0;
  if (bSkipFirstLine) {
    while (pos < end && !IsLineBreak(pText[pos])) ++pos;
  }

  ULONG ulLines = 0, ulErrors = 0, ulStored = 0;
  bool bStarted = false;
  LONGLONG start = 0, previous = 0;
  for (;;) {
    while (pos < end && IsLineBreak(pText[pos])) ++pos;
    if (pos >= end) break;
    size_t lineEnd = pos;
    while (lineEnd < end && !IsLineBreak(pText[lineEnd])) ++lineEnd;
    const size_t length = lineEnd - pos;
    ++ulLines;
    if (length > kMaxLineLength) {
      QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File Error - Invalid line size:%d.\n",
                    static_cast<int>(length));
      ++ulErrors;
      // The rest of the line is measured again as a line of its own. A line of 300 characters adds
      // 45 bad lines, until the remaining 255 are short enough to be parsed.
      ++pos;  // the reader moves on by one character only
      continue;
    }
    const char* pLine = pText + pos;
    pos = lineEnd;
    size_t rest = lineEnd;
    while (rest < end && IsLineBreak(pText[rest])) ++rest;
    // True when nothing but line breaks follows. The newest line is kept even if its charge
    // repeats, so that the samples reach up to the latest report.
    const bool bLast = rest >= end;

    const tLogLine line = ParseLine(pLine, length);
    LONGLONG time = 0;
    if (!LineTime(line, &time)) {
      ++ulErrors;
      continue;
    }
    if (line.charge < 0 || line.charge > 100) {
      QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File Error - Invalid Charge value (q:%d).\n", line.charge);
      ++ulErrors;
      continue;
    }
    // The first good line becomes time 0; the sample times are seconds from it.
    if (!bStarted) {
      bStarted = true;
      start = previous = time;
    } else if (time < start || time < previous) {
      QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - File Error - Backward Sample discarded.\n");
      ++ulErrors;
      continue;
    }
    const LONGLONG seconds = (time - start) / kTicksPerSecond;
    // The difference has to fit the ULONG in tPowerSample.
    if (seconds > 0xFFFFFFFFll) {
      ++ulErrors;
      continue;
    }
    if (ulStored > 0) {
      const tPowerSample& last = pSamples[ulStored - 1];
      // Of a run of equal charges the first is kept: 80 at 0 s, 80 at 3600 s and 79 at 7200 s
      // leave 80 at 0 and 79 at 7200, unless the repeat is the last line.
      if (line.charge == last.lCharge && !bLast) {
        QD_TRACE_MASK(DBG_MASK_BATTERY,
                      "PowerGetMileage - Sample[xxx] = %02d/%02d/%04d %02d:%02d.%02d %d - DROPPED (SAME VALUE).\n",
                      line.month, line.day, line.year, line.hour, line.minute, line.second, line.charge);
        continue;
      }
      if (line.charge != last.lCharge) *pLastChangeTime = time;
      // Two samples at one second would make a vertical step, so the later charge replaces the
      // earlier one.
      if (static_cast<ULONG>(seconds) == last.ulTime) {
        QD_TRACE_MASK(DBG_MASK_BATTERY, "- OVERWRITE (SAME TIME)");
        pSamples[ulStored - 1].lCharge = line.charge;
        previous = time;
        continue;
      }
    }
    previous = time;
    if (ulStored >= ulMaxSamples) {
      QD_ASSERT(ulStored < ulMaxSamples);
      continue;
    }
    pSamples[ulStored++] = {static_cast<ULONG>(seconds), line.charge};
  }
  HeapFree(GetProcessHeap(), 0, pText);

  // Exactly one bad line in ten is still accepted (10 > 10 is false), two in ten are not. An empty
  // log has no errors and returns 0.
  if (ulErrors * 10 > ulLines) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "PowerGetMileage - Too many lines with errors (%d/%d).\n",
                  static_cast<int>(ulErrors), static_cast<int>(ulLines));
    return -1;
  }
  return static_cast<LONG>(ulStored);
}

// Walks from the newest sample back and cuts out implausible steps by adding their charge and time
// to an offset for all older samples. With a nominal mileage of 1000, (0, 100), (999, 0), (1000,
// 80) becomes (1000, 80), (1, 180): the recharge is gone and the slope of the discharge remains.
// Charges above 100 are therefore normal in the output.
ULONG PowerFilterSamples(const tPowerSample* pSamples, ULONG ulCount, tPowerSample* pFiltered,
                         ULONG ulNominalMileage) {
  if (ulCount == 0) return 0;
  const LONGLONG N = ulNominalMileage;
  const LONGLONG newest = pSamples[ulCount - 1].ulTime;
  LONGLONG dC = 0, dT = 0;
  ULONG k = 0;
  for (ULONG i = ulCount; i-- > 0;) {
    const LONGLONG time = pSamples[i].ulTime;
    // Looks back one nominal mileage, extended by the time already cut out, but goes further until
    // more than 10 samples are kept.
    if (newest - time > N + dT && k > 10) break;
    if (i > 0) {
      const LONGLONG dc = static_cast<LONGLONG>(pSamples[i].lCharge) - pSamples[i - 1].lCharge;
      const LONGLONG dt = time - pSamples[i - 1].ulTime;
      bool bMerge = dc > 0;  // a recharge or a battery change
      // Nominal is N / 100 seconds per percent, so this catches drops over 100 times faster. For N
      // = 8,640,000 the limit is 864 seconds per percent; losing 5 % in an hour (720) is cut out.
      // With N = 0 neither this rule nor the next applies.
      if (!bMerge && dc < 0 && dt / -dc < N / 10000) bMerge = true;  // far faster than nominal
      // A long stretch that lost charge at less than half the nominal rate.
      if (!bMerge && dt > 0 && N > 0 && dt > N / 5 && 50.0 / N > static_cast<double>(-dc) / dt) bMerge = true;
      if (bMerge) {
        // The step disappears, and the sample before it takes the place of this one, which is not
        // written.
        dC += dc;
        dT += dt;
        continue;
      }
    }
    pFiltered[k++] = {static_cast<ULONG>(time + dT), static_cast<LONG>(pSamples[i].lCharge + dC)};
  }
  return k;
}

// Times are shifted and scaled to run from -1 to 1 or thereabouts, which keeps the sums small and
// accurate; the last factor d turns the slope back into percent per second. For (200, 80), (0,
// 90), d is -0.01, the scaled slope 5 and the result -0.05. Because d carries the sign, samples
// may run forwards or backwards.
double LeastSquareMethod(const tPowerSample* pSamples, ULONG ulCount) {
  if (ulCount < 2) return 0;
  const LONGLONG t0 = pSamples[0].ulTime;
  const LONGLONG tn = pSamples[ulCount - 1].ulTime;
  // All at one time: no line through them has a slope.
  if (tn == t0) return 0;
  const double d = 2.0 / static_cast<double>(tn - t0);
  const LONGLONG m = -(t0 + tn) / 2;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (ULONG i = 0; i < ulCount; ++i) {
    const double x = static_cast<double>(pSamples[i].ulTime + m) * d;
    const double y = pSamples[i].lCharge;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = ulCount;
  const double denominator = n * sxx - sx * sx;
  if (denominator == 0) return 0;
  return (n * sxy - sx * sy) / denominator * d;
}

ULONG ExtrapolateMilageBetweenSamples(const tDevice* pDevice, ULONG ulMileage) {
  // A last change time of 0 means no change has been seen, so there is nothing to count from.
  if (!pDevice || ulMileage == 0 || pDevice->LastChangeTime == 0) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Error : Extrapolation not possible");
    return ulMileage;
  }
  const LONGLONG now = NowFileTime();
  // The clock may have been set back. Checked before the subtraction below, whose negative result
  // would become a huge unsigned number.
  if (pDevice->LastChangeTime > now) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "LastChangeTime:%d is greater than current time:%d. No Extrapolation.",
                  static_cast<int>(pDevice->LastChangeTime), static_cast<int>(now));
    QD_ASSERT(pDevice->LastChangeTime <= now);
    return ulMileage;
  }
  ULONGLONG A = 0xFFFFFFFF;
  const double rate = pDevice->CurrentDischargeRate;
  if (rate < 0 && pDevice->ulBatteryRange != 0) {
    // Seconds one level step should last: 100 / range percent divided by the rate. At -0.0001 %
    // per second and 4 steps that is 250,000.
    const double between = -100.0 / (rate * pDevice->ulBatteryRange);
    A = between >= 4294967295.0 ? 0xFFFFFFFF : static_cast<ULONGLONG>(between);
  } else {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Average Time between sample can not be computed. Use infinite.");
  }
  ULONGLONG E = static_cast<ULONGLONG>((now - pDevice->LastChangeTime) / kTicksPerSecond);
  if (E > A) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Next sample is overdue. Slow down extrapolation by half");
    // Beyond the expected step time, waiting counts half. With A = 250,000 and 350,000 seconds
    // elapsed, E becomes 300,000, and a mileage of 500,000 is reported as 200,000.
    E = A + (E - A) / 2;
  }
  // The subtraction below is unsigned and would wrap to a huge mileage.
  if (E > ulMileage) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "Mileage set to zero.");
    return 0;
  }
  QD_TRACE_MASK(DBG_MASK_BATTERY, "Mileage shortned by %d sec.", static_cast<int>(E));
  return ulMileage - static_cast<ULONG>(E);
}
