// What GearProbe learnt of the driver layer: its installation, the devices it
// announced and the entries of its device dump. Filled by the installation
// check and the connection, read by the listings and the dump analysis.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "QdApi.h"

// The details record of device function 12, as far as it is read.
struct tGpDeviceDetails {
  ULONG Size;  // 140
  ULONG Reserved;
  ULONG IdentityKind;  // 2: USB
  USHORT VendorId;
  USHORT ProductId;
  USHORT Revision;
  BYTE Rest[122];
};
static_assert(sizeof(tGpDeviceDetails) == 140);
constexpr ULONG GP_IDENTITY_USB = 2;

struct tGpArrival {
  ULONG ulTime;  // ms since the announcement was asked for
  QD_DUID duid;
  bool bUnknown;  // an unknown-device event: duid holds the identity
  QD_DEVICEINFO info;  // Size 0 when it could not be read
  tGpDeviceDetails details;  // Size 0 when it could not be read
  char sName[200];
};

struct tGpDumpEntry {
  ULONG ulTime;
  std::string sName;
  std::string sType;
  BYTE format;
  std::vector<BYTE> value;  // the value's bytes, then two zero bytes
  USHORT Length() const { return static_cast<USHORT>(value.size() - 2); }
};

constexpr USHORT GP_DUMP_VALUE_MAX = 1000;

// In arrival order; complete once the connection has ended.
const std::vector<tGpArrival>& ZephArrivals();
const std::vector<tGpDumpEntry>& ZephDump();

// The first entry named sName (case-sensitive) among the entries that follow
// a "DUID" entry of 8 bytes whose value is duid; null when there is none.
const tGpDumpEntry* FindDumpEntry(QD_DUID duid, const char* sName);

// The dump callback's work on one event's data.
void TakeDumpEntry(const BYTE* pData, ULONG ulSize);

// The connection's callbacks, called on the client interface's notification
// thread: arrivals, unknown devices and the enumeration's end (context: the
// event type), and the dump's entries.
ULONG ZephArrivalCallback(ULONGLONG context, QD_EVENT_DATA* pEvent);
ULONG ZephDumpCallback(ULONGLONG context, QD_EVENT_DATA* pEvent);

// For tests of the listings and the analysis: both lists emptied, and an
// arrival record added as the connection completes it.
void ClearZephLists();
void AddZephArrival(const tGpArrival& arrival);
