// The driver layer's installation, the connection as a client, and what the
// layer announces and dumps.
#include "GpZeph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "GearProbe.h"
#include "GpDrvApi.h"

namespace {

// What CheckZephInstallation and ConnectToZeph find out, kept for ListZephInstallation to print
// later. A value counts when the flag before it is set; otherwise its line is left out of the
// report.
struct tInstallation {
  bool bHaveFlags = false;
  DWORD dwFlags = 0;
  bool bHaveFolder = false;
  char sFolder[MAX_PATH + 1] = "";
  bool bHaveFileVersion = false;
  std::string sFileVersion;
  bool bConnected = false;
  char sVersion[100] = "";
};
tInstallation g_Install;

// Shared with the callbacks, which run on the client interface's
// notification thread; the main thread reads the lists only after the
// registrations that fill them have ended.
std::mutex g_ListLock;
// Filled by ZephArrivalCallback, then completed with names and details at the end of
// ConnectToZeph.
std::vector<tGpArrival> g_Arrivals;
// The entries in the order they came. The order carries meaning: an entry belongs to the device of
// the last "DUID" entry before it.
std::vector<tGpDumpEntry> g_Dump;
bool g_bDumpRepeated = false;  // a second sending of the dump has begun
// Milliseconds of silence left before ConnectToZeph stops listening. The callbacks set it while
// the main thread counts it down, so it is accessed with interlocked calls.
volatile LONG g_lIdleCountdown = 0;
// The tick count at which the replay was requested; the times in the report count from here.
DWORD g_dwTimeBase = 0;
ULONG g_ulEnumCompleteTime = 0;  // 0 = not received
ULONG g_ulEndTime = 0;

constexpr LONG kDefaultIdleMs = 5000;
constexpr LONG kPollMs = 100;
// How long the listening goes on after the last event. A main process that
// this run starts sends nothing until its first enumeration ends, which on
// a loaded machine can take longer than the default; the environment
// variable GEARPROBE_LISTEN_MS (milliseconds, 100 to 600000) lengthens it.
const LONG g_lIdleMs = static_cast<LONG>(EnvMilliseconds("GEARPROBE_LISTEN_MS", kDefaultIdleMs, 100, 600000));
// Each context is the event type itself. It is handed over as UserData and comes back as the
// callback's context, which is how ZephArrivalCallback tells its three registrations apart.
constexpr ULONGLONG kContextArrival = QD_EVENT_DEVICE_ARRIVAL;
constexpr ULONGLONG kContextUnknown = QD_EVENT_UNKNOWN_DEVICE;
constexpr ULONGLONG kContextEnumComplete = QD_EVENT_ENUMERATION_COMPLETE;

// The unsigned subtraction stays right when the tick counter wraps: from a base of 0xFFFFFFF0 to a
// count of 0x10 it gives 32.
ULONG Now() { return GetTickCount() - g_dwTimeBase; }

void SetCountdown(LONG value) { InterlockedExchange(&g_lIdleCountdown, value); }

}  // namespace

ULONG ZephArrivalCallback(ULONGLONG context, QD_EVENT_DATA* pEvent) {
  if (context == kContextArrival || context == kContextUnknown) {
    tGpArrival arrival = {};
    arrival.ulTime = Now();
    // The event belongs to the global device; its value is the device's id.
    arrival.duid = pEvent->Param;
    arrival.bUnknown = context == kContextUnknown;
    // The lock covers both the search and the insertion, so the list cannot change between them.
    std::lock_guard<std::mutex> lock(g_ListLock);
    // A main process that is still in its first enumeration when the run
    // registers announces a device as it comes, and again in the replay
    // that the run asks for: one device, listed once.
    const bool bListed = std::any_of(g_Arrivals.begin(), g_Arrivals.end(), [&](const tGpArrival& listed) {
      return listed.duid == arrival.duid && listed.bUnknown == arrival.bUnknown;
    });
    if (!bListed) g_Arrivals.push_back(arrival);
    // A repeated announcement restarts the full waiting time too, since it shows that events are
    // still coming.
    SetCountdown(g_lIdleMs);
  } else if (context == kContextEnumComplete) {
    // The first completion time is kept; later ones leave it unchanged.
    if (g_ulEnumCompleteTime == 0) g_ulEnumCompleteTime = Now();
    // A count of 0 ends the wait the next time ConnectToZeph looks. If that thread subtracts its
    // 100 just after this, the count is -100, which ends the wait as well. Another event before
    // that look opens a full waiting time again.
    SetCountdown(0);
  } else {
    Out("Error: Got ZEPH callback with incorrect context value 0x%llx\n", context);
    SetCountdown(g_lIdleMs);
  }
  return 1;
}

ULONG ZephDumpCallback(ULONGLONG, QD_EVENT_DATA* pEvent) {
  // The wait is extended before the entry is examined, so a bad entry also counts as a sign of
  // life.
  SetCountdown(g_lIdleMs);
  if (!pEvent->ExtraData) {
    Out("Error: ZEPH dump has NULL entry\n");
    return 1;
  }
  // TakeDumpEntry copies the bytes it keeps, so nothing points into the event's data after this
  // callback returns.
  TakeDumpEntry(static_cast<const BYTE*>(pEvent->ExtraData), pEvent->ExtraDataSize);
  return 1;
}

namespace {

// Milliseconds as seconds with three decimals: 12345 gives 12.345 and 7 gives 0.007.
void WriteTime(ULONG ms) { Out("%lu.%03lu", ms / 1000, ms % 1000); }

void WriteClosingTimes() {
  // Without the event the line is left out, which shows that the listening ended by silence or
  // never began.
  if (g_ulEnumCompleteTime) {
    WriteTime(g_ulEnumCompleteTime);
    Out(" Enum Complete\n");
  }
  WriteTime(g_ulEndTime);
  Out(" Done\n\n");
}

const char* IdentityKindText(QD_DUID identity) {
  // The top byte of the low 32 bits names the kind, so 0x03001234 gives 3.
  switch ((identity >> 24) & 0xFF) {
    case 1: return " GlideMark Id";
    case 2: return " PS2 SubId";
    case 3: return " HID/USB PID";
    case 4: return " 27Mhz SubDeviceType";
    case 5: return " QID";
    default: return "";
  }
}

const char* BusText(ULONG bus) {
  // The names are padded to one width to keep the report's columns aligned; a number beyond the
  // table gives an empty text.
  static const char* const names[] = {"-UNKNOWN  ", "-PS2      ", "-USB      ", "-BLUETOOTH"};
  return bus < std::size(names) ? names[bus] : "";
}

const char* TypeText(ULONG type) {
  static const char* const names[] = {"-GLOBAL   ", "-MOUSE    ", "-KEYBOARD ",
                                      "-RECEIVER ", "-DISPLAY  ", "-AUDIO    "};
  return type < std::size(names) ? names[type] : "";
}

// " = 0x" and the bytes from the last to the first, at most 32.
void WriteHex(const tGpDumpEntry& entry) {
  Out(" = 0x");
  const USHORT length = entry.Length();
  // Counting down from the last byte turns a little-endian value into the usual reading order: the
  // bytes 34 12 00 00 print as 0x00001234.
  for (USHORT i = 0; i < length; ++i) {
    // A longer value loses its low end, because the high bytes were written first.
    if (i == 32) {
      Out("...");
      break;
    }
    Out("%02X", entry.value[length - 1 - i]);
  }
}

// " =" and the value's items of `width` bytes from the first, at most `limit`.
void WriteItems(const tGpDumpEntry& entry, size_t width, size_t limit) {
  Out(" =");
  // Bytes left over after the last whole item are ignored: 7 bytes of width 2 give 3 items.
  const size_t count = entry.Length() / width;
  for (size_t i = 0; i < count; ++i) {
    // Reached just when there are more items than the limit; a value of exactly that many gets no
    // dots.
    if (i == limit) {
      Out("...");
      break;
    }
    const BYTE* p = entry.value.data() + i * width;
    if (width == 1) Out(" %02X", p[0]);
    if (width == 2) Out(" %04X", static_cast<unsigned>(p[0] | p[1] << 8));
    // The items are little-endian, the bytes 78 56 34 12 giving 12345678. The top byte is widened
    // to ULONG first, so that shifting it by 24 does not run into an int's sign bit.
    if (width == 4) Out(" %08lX", static_cast<ULONG>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<ULONG>(p[3]) << 24));
  }
}

void WriteDumpValue(const tGpDumpEntry& entry) {
  const USHORT length = entry.Length();
  const BYTE* value = entry.value.data();
  switch (entry.format) {
    case 10: {
      // bSet tells whether any byte is non-zero, bMore whether the value is something other than a
      // plain 0 or 1. The bytes 01 00 00 00 give TRUE alone, 02 gives TRUE followed by its hex,
      // and all zeros give FALSE.
      bool bSet = false, bMore = false;
      for (USHORT i = 0; i < length; ++i) {
        if (value[i]) bSet = true;
        if (value[i] && (i > 0 || value[i] != 1)) bMore = true;
      }
      Out(" = %s", bSet ? "TRUE" : "FALSE");
      if (bMore) WriteHex(entry);
      break;
    }
    case 11:
    case 12: WriteHex(entry); break;
    case 13: {
      // A shorter value reads as its bytes followed by zeros.
      double d = 0;
      BYTE bytes[sizeof d] = {};
      // Of a value longer than a double just the first 8 bytes are used.
      memcpy(bytes, value, length < sizeof bytes ? length : sizeof bytes);
      memcpy(&d, bytes, sizeof d);
      Out(" = %f", d);
      break;
    }
    // The two zero bytes that TakeDumpEntry appends end the text, even if the layer sent it
    // without a terminator.
    case 30: Out(" = %s", reinterpret_cast<const char*>(value)); break;
    case 31: {
      // The value ends with two zero bytes; an odd length leaves one byte
      // before them, so the wide text is copied whole words at a time.
      std::wstring wide(length / 2, L'\0');
      memcpy(wide.data(), value, wide.size() * 2);
      // The text ends at the first zero word; anything after it is dropped.
      wide.resize(wcsnlen(wide.c_str(), wide.size()));
      std::string narrow(wide.size() * 4 + 1, '\0');
      // The length is passed without a terminator, so n counts just the text and nothing is taken
      // off it. Empty text makes the call return 0, which leaves narrow empty.
      const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), narrow.data(),
                                        static_cast<int>(narrow.size()), nullptr, nullptr);
      narrow.resize(n > 0 ? n : 0);
      Out(" = %s", narrow.c_str());
      break;
    }
    // The three limits come to the same amount of data: 32 items of 1 byte, 16 of 2 and 8 of 4 are
    // 32 bytes each.
    case 20: WriteItems(entry, 1, 32); break;
    case 22: WriteItems(entry, 2, 16); break;
    case 23: WriteItems(entry, 4, 8); break;
    // An unknown format leaves the line with the entry's type and name but no value.
    default: break;
  }
}

// A 32-bit registry value of the driver key; false (with its message) when
// it is missing or of another type.
void ReadFlags(HKEY hKey) {
  DWORD type = 0, value = 0, cb = sizeof value;
  const LONG result = RegQueryValueExA(hKey, "Flags", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
  if (result != ERROR_SUCCESS)
    Out("Registry value HKLM\\Software\\Tarvello\\ZEPH\\Flags not present, err=%ld\n", result);
  else if (type != REG_DWORD)
    Out("Registry value HKLM\\Software\\Tarvello\\ZEPH\\Flags of wrong type %lu\n", type);
  else {
    g_Install.dwFlags = value;
    g_Install.bHaveFlags = true;
  }
}

// "Path", read into the folder's buffer.
void ReadFolder(HKEY hKey) {
  DWORD type = 0;
  // Both failing branches empty the folder buffer, so that no partly read path remains. Any type
  // but REG_SZ is refused, REG_EXPAND_SZ included.
  const LONG result = ReadZephPathValue(hKey, g_Install.sFolder, &type);
  if (result != ERROR_SUCCESS) {
    g_Install.sFolder[0] = '\0';
    Out("Registry value HKLM\\Software\\Tarvello\\ZEPH\\Path not present, err=%ld\n", result);
  } else if (type != REG_SZ) {
    g_Install.sFolder[0] = '\0';
    Out("Registry value HKLM\\Software\\Tarvello\\ZEPH\\Path of wrong type %lu\n", type);
  } else {
    g_Install.bHaveFolder = true;
  }
}

void ReadFileVersion() {
  char sFile[MAX_PATH];
  if (!ZephLibraryFileName(g_Install.sFolder, sFile)) {
    // A name that does not fit is a file that cannot be read.
    Out("Error %d getting version info from file %s\\%s\n", static_cast<int>(ERROR_FILENAME_EXCED_RANGE), g_Install.sFolder,
        GP_ZEPH_LIBRARY);
    ReportProblem(ProblemNoZephApiFile);
    return;
  }
  DWORD dwHandle = 0;
  // A size of 0 means that the file is missing or has no readable version data, and this is
  // reported as a problem. The failures further down write a message but no problem code.
  const DWORD cbInfo = GetFileVersionInfoSizeA(sFile, &dwHandle);
  if (cbInfo == 0) {
    Out("Error %lu getting version info from file %s\n", GetLastError(), sFile);
    ReportProblem(ProblemNoZephApiFile);
    return;
  }
  std::vector<BYTE> info(cbInfo);
  if (!GetFileVersionInfoA(sFile, 0, cbInfo, info.data())) {
    Out("Error %lu getting version info size %lu from file %s\n", GetLastError(), cbInfo, sFile);
    return;
  }
  struct tTranslation {
    WORD language, codePage;
  };
  // This pointer and pText below point into info, so the vector must outlive them; the version
  // text is copied out for that reason.
  tTranslation* pTranslations = nullptr;
  UINT cbTranslations = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslations),
                      &cbTranslations) ||
      cbTranslations < sizeof(tTranslation)) {
    Out("No version info in file %sg\n", sFile);
    return;
  }
  for (UINT i = 0; i < cbTranslations / sizeof(tTranslation); ++i) {
    char sQuery[64];
    // Each language has its own block named by eight hex digits: language 0x0409 with code page
    // 0x04B0 is looked up under 040904B0.
    snprintf(sQuery, sizeof sQuery, "\\StringFileInfo\\%04X%04X\\FileVersion", pTranslations[i].language,
             pTranslations[i].codePage);
    char* pText = nullptr;
    UINT cchText = 0;
    if (VerQueryValueA(info.data(), sQuery, reinterpret_cast<void**>(&pText), &cchText) && pText) {
      // The count may include the terminator, so strnlen finds the real end. With several
      // languages, the last one that can be read replaces the earlier ones.
      g_Install.sFileVersion.assign(pText, strnlen(pText, cchText));
      g_Install.bHaveFileVersion = true;
    } else {
      Out("Error getting version info %s from file %s\n", sQuery, sFile);
    }
  }
}

// The four registrations, in their order: context value, event type, callback.
struct tRegistration {
  ULONGLONG context;
  QD_EVENT type;
  QD_EVENT_CALLBACK callback;
};
// ConnectToZeph relies on these positions: it tests handles[2] for the device arrivals and
// unregisters the first three by index. A new row or another order needs changes there too.
const tRegistration kRegistrations[] = {
    {kContextEnumComplete, QD_EVENT_ENUMERATION_COMPLETE, ZephArrivalCallback},
    {kContextUnknown, QD_EVENT_UNKNOWN_DEVICE, ZephArrivalCallback},
    {kContextArrival, QD_EVENT_DEVICE_ARRIVAL, ZephArrivalCallback},
    {0, QD_EVENT_DEVICE_DUMP, ZephDumpCallback},
};

}  // namespace

// ---------------------------------------------------------------------------

void TakeDumpEntry(const BYTE* pData, ULONG ulSize) {
  tGpDumpEntry entry;
  entry.ulTime = Now();
  // The record is a length byte n, n name bytes, a length byte m, m type bytes, a format byte and
  // the value. With n = 4, m = 3 and a 4-byte value it is 14 bytes long: m is at offset 5, the
  // format at 9 and the value at 10.
  const ULONG n = ulSize ? pData[0] : 0;
  if (ulSize == 0 || ulSize < n + 1) {
    Out("Error: ZEPH dump entry malformed (missing name)\n");
    return;
  }
  const ULONG m = ulSize > n + 1 ? pData[n + 1] : 0;
  // The check above guarantees at least n + 1 bytes, so this unsigned subtraction cannot wrap; the
  // same holds for rest below.
  if (ulSize == n + 1 || ulSize - (n + 1) < m + 1) {
    Out("Error: ZEPH dump entry malformed (missing datatype)\n");
    return;
  }
  const ULONG rest = ulSize - (n + 1) - (m + 1);
  if (rest == 0) {
    Out("Error: ZEPH dump entry malformed (missing format)\n");
    return;
  }
  entry.format = pData[n + 1 + m + 1];
  // An entry with a format but no value bytes is rejected too, so a stored value has at least one
  // byte before its padding.
  if (rest == 1) {
    Out("Error: ZEPH dump entry malformed (missing value)\n");
    return;
  }
  // One byte of rest is the format. A value longer than GP_DUMP_VALUE_MAX is cut to that length
  // without a message.
  const ULONG length = rest <= GP_DUMP_VALUE_MAX + 1u ? rest - 1 : GP_DUMP_VALUE_MAX;
  entry.sName.assign(reinterpret_cast<const char*>(pData + 1), n);
  entry.sType.assign(reinterpret_cast<const char*>(pData + n + 2), m);
  const BYTE* pValue = pData + n + 1 + m + 1 + 1;
  entry.value.assign(pValue, pValue + length);
  // Two zeros end the value as narrow text and as wide text alike, so WriteDumpValue can print it
  // as a string.
  entry.value.push_back(0);
  entry.value.push_back(0);
  std::lock_guard<std::mutex> lock(g_ListLock);
  // The layer sends the whole dump to every registrant when its first
  // enumeration ends, and again to a client whose replay runs after that
  // end: a device record that starts again is the second sending, and the
  // first is kept whole.
  if (!g_bDumpRepeated && entry.sName == "DUID" && entry.Length() == sizeof(QD_DUID))
    g_bDumpRepeated = std::any_of(g_Dump.begin(), g_Dump.end(), [&](const tGpDumpEntry& taken) {
      return taken.sName == "DUID" && taken.value == entry.value;
    });
  // Once a repeated device record has been seen, everything after it is dropped: device records 1,
  // 2, 1 keep the entries up to the end of device 2.
  if (!g_bDumpRepeated) g_Dump.push_back(std::move(entry));
}

// The reference is to the live list and is handed out without the lock, so it is meant for use
// after ConnectToZeph has returned.
const std::vector<tGpArrival>& ZephArrivals() { return g_Arrivals; }

void ClearZephLists() {
  std::lock_guard<std::mutex> lock(g_ListLock);
  g_Arrivals.clear();
  g_Dump.clear();
  // If this stayed set, TakeDumpEntry would drop every entry of the next dump.
  g_bDumpRepeated = false;
  g_ulEnumCompleteTime = g_ulEndTime = 0;
}

void AddZephArrival(const tGpArrival& arrival) {
  std::lock_guard<std::mutex> lock(g_ListLock);
  // Added as it is, without the search for duplicates that the callback makes.
  g_Arrivals.push_back(arrival);
}
const std::vector<tGpDumpEntry>& ZephDump() { return g_Dump; }

const tGpDumpEntry* FindDumpEntry(QD_DUID duid, const char* sName) {
  QD_DUID current = QD_INVALID_DUID_VALUE;
  // Keeps entries before the first device record from matching, even if the caller asks for
  // QD_INVALID_DUID_VALUE.
  bool bHaveCurrent = false;
  for (const tGpDumpEntry& entry : g_Dump) {
    if (entry.sName == "DUID" && entry.Length() == sizeof(QD_DUID)) {
      memcpy(&current, entry.value.data(), sizeof current);
      bHaveCurrent = true;
    }
    // The first match wins, and the device record itself can be found under "DUID". The pointer
    // goes into g_Dump and becomes invalid when that list changes.
    if (bHaveCurrent && current == duid && entry.sName == sName) return &entry;
  }
  return nullptr;
}

void CheckZephInstallation() {
  HKEY hKey = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, GP_ZEPH_KEY, 0, KEY_READ, &hKey);
  if (result != ERROR_SUCCESS) {
    Out("Registry key not present (err %ld):  HKEY_LOCAL_MACHINE\\Software\\Tarvello\\ZEPH\n", result);
    ReportProblem(ProblemNoZephRegistryPath);
    return;
  }
  ReadFlags(hKey);
  ReadFolder(hKey);
  RegCloseKey(hKey);
  // The library is looked up in this folder, so its version is not read without one. Missing
  // flags, by contrast, are just noted in the report.
  if (!g_Install.bHaveFolder) {
    ReportProblem(ProblemNoZephRegistryPath);
    return;
  }
  ReadFileVersion();
}

void ConnectToZeph() {
  QD_STATUS status = PQD_Open();
  if (status != QD_SUCCESS) {
    Out("Error 0x%08lx connecting to ZEPH\n", status);
    ReportProblem(ProblemZephNotAvailable);
    return;
  }
  status = PQD_GetDriverVersionString(g_Install.sVersion, sizeof g_Install.sVersion);
  g_Install.sVersion[sizeof g_Install.sVersion - 1] = '\0';
  if (status != QD_SUCCESS) {
    Out("Error 0x%08lx getting ZEPH version\n", status);
    ReportProblem(ProblemZephNotAvailable);
    return;
  }
  // Set after both calls have succeeded. It stays set after PQD_Close, so it records that the
  // connection worked, not that it is still open.
  g_Install.bConnected = true;

  QD_HANDLE handles[std::size(kRegistrations)];
  for (size_t i = 0; i < std::size(kRegistrations); ++i) {
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = 0;
    reg.EventType = kRegistrations[i].type;
    reg.Param = 0;
    reg.UserData = kRegistrations[i].context;
    reg.Flags = QD_EVENT_FLAG_CALLBACK;
    reg.Callback = kRegistrations[i].callback;
    handles[i] = PQD_RegisterEvent(&reg);
  }
  // Without this registration there is nothing to wait for, so the replay is not requested and the
  // end time stays 0.
  if (handles[2] == QD_INVALID_HANDLE_VALUE) {
    Out("ZEPH error registering for device arrivals\n");
  } else {
    {
      std::lock_guard<std::mutex> lock(g_ListLock);
      // Devices announced before the time base was set are dropped; the replay announces them
      // again, with times that count from it.
      g_Arrivals.clear();
    }
    g_dwTimeBase = GetTickCount();
    status = PQD_DeviceControl(QD_GLOBAL_DUID, QD_FAKE_DEVICE_ARRIVAL, nullptr);
    // A refused request is noted, but the listening still takes place.
    if (status != QD_SUCCESS) Out("ZEPH error 0x%08lx on QD_FAKE_DEVICE_ARRIVAL request\n", status);
    // Ends the listening window after the last event, or at once with the enumeration's end.
    SetCountdown(g_lIdleMs);
    for (;;) {
      // Comparing with 0 and storing 0 changes nothing, so this is an atomic read.
      const LONG left = InterlockedCompareExchange(&g_lIdleCountdown, 0, 0);
      if (left >= kPollMs) {
        // Subtracting, instead of storing left - 100, keeps a new value that a callback has set
        // since the read. The default of 5000 lasts for 50 rounds, about five seconds of silence.
        InterlockedExchangeAdd(&g_lIdleCountdown, -kPollMs);
        Sleep(kPollMs);
      } else {
        SetCountdown(0);
        break;
      }
    }
    g_ulEndTime = Now();
  }
  for (size_t i = 0; i < 3; ++i)
    if (handles[i] != QD_INVALID_HANDLE_VALUE) PQD_UnregisterEvent(handles[i]);

  std::vector<tGpArrival> arrivals;
  {
    std::lock_guard<std::mutex> lock(g_ListLock);
    // The queries below work on a copy, so the lock is not held during calls into the layer.
    arrivals = g_Arrivals;
  }
  for (tGpArrival& arrival : arrivals) {
    // An unknown device keeps just its time and id; it is not asked for anything more.
    if (arrival.bUnknown) continue;
    arrival.info.Size = QD_DEVICEINFO_SIZE_FULL;
    status = PQD_GetDeviceInfo(arrival.duid, &arrival.info);
    if (status != QD_SUCCESS) {
      Out("ZEPH device 0x%08lx could not get info, err=0x%08lx\n", static_cast<ULONG>(arrival.duid), status);
      // A Size of 0 marks the information as missing, and ListZephDevices tests it before
      // printing. The details follow the same rule.
      arrival.info.Size = 0;
    }
    arrival.details.Size = sizeof arrival.details;
    if (PQD_DeviceControl(arrival.duid, QD_GET_DEVICE_DETAILS, &arrival.details) != QD_SUCCESS)
      arrival.details.Size = 0;
    status = PQD_GetDeviceName(arrival.duid, arrival.sName, sizeof arrival.sName);
    arrival.sName[sizeof arrival.sName - 1] = '\0';
    if (status != QD_SUCCESS) {
      Out("ZEPH device 0x%08lx could not get name, err=0x%08lx\n", static_cast<ULONG>(arrival.duid), status);
      arrival.sName[0] = '\0';
    }
  }
  // Closed after the last query, since the loop above still needs the connection.
  PQD_Close();
  std::lock_guard<std::mutex> lock(g_ListLock);
  g_Arrivals = std::move(arrivals);
}

void ListZephInstallation() {
  if (g_Install.bHaveFolder) Out("ZEPH path: %s\n", g_Install.sFolder);
  if (g_Install.bHaveFileVersion) Out("ZEPH file version: %s\n", g_Install.sFileVersion.c_str());
  if (g_Install.bHaveFlags) Out("ZEPH flags: 0x%08lx\n", g_Install.dwFlags);
  Out("\n");
  if (g_Install.bConnected) Out("ZEPH reports %s\n", g_Install.sVersion);
  Out("\n");
}

void ListZephDevices() {
  Out("ZEPH devices:\n");
  for (const tGpArrival& arrival : g_Arrivals) {
    WriteTime(arrival.ulTime);
    const ULONG id = static_cast<ULONG>(arrival.duid);
    if (arrival.bUnknown) {
      Out(" Device 0x%08lx Unknown%s\n", id, IdentityKindText(arrival.duid));
      continue;
    }
    Out(" Device 0x%08lx", id);
    const QD_DEVICEINFO& info = arrival.info;
    if (info.Size != 0) {
      // The name field may fill its array without a terminator. The copy is one byte longer and
      // starts out zeroed, so it always ends.
      char sSerial[sizeof info.sName + 1] = "";
      memcpy(sSerial, info.sName, sizeof info.sName);
      Out(" parent=0x%08lx model=0x%08lx bus=%lu%s type=%lu%s ser=%s", static_cast<ULONG>(info.ParentDevice),
          static_cast<ULONG>(info.Model), static_cast<ULONG>(info.BusType), BusText(info.BusType),
          static_cast<ULONG>(info.DeviceType), TypeText(info.DeviceType), sSerial);
    }
    // The three numbers are printed just for a USB identity; with another kind they are left out.
    if (arrival.details.Size != 0 && arrival.details.IdentityKind == GP_IDENTITY_USB)
      Out(" vid=%04X pid=%04X rev=%04X", arrival.details.VendorId, arrival.details.ProductId,
          arrival.details.Revision);
    if (arrival.sName[0]) Out(" name=%s", arrival.sName);
    Out("\n");
  }
  WriteClosingTimes();
}

void ListZephDump() {
  Out("ZEPH dumpfile:\n");
  bool bFirst = true;
  for (const tGpDumpEntry& entry : g_Dump) {
    // A rule separates the devices. The very first entry gets none, even when it is a device
    // record.
    if (!bFirst && entry.sName == "DUID") {
      WriteTime(entry.ulTime);
      Out(" ---------------------------------------------\n");
    }
    bFirst = false;
    WriteTime(entry.ulTime);
    Out(" %-16s %-25s", entry.sType.c_str(), entry.sName.c_str());
    WriteDumpValue(entry);
    Out("\n");
  }
  // The dump was collected in the same listening window as the arrivals, so both lists end with
  // the same times.
  WriteClosingTimes();
}
