// The filter driver's notification set: the records a kind builds from its
// clients' registrations, the call that sends a complete set to the kind's
// raw interface, and the merge of registrations into those records. The
// driver keeps the last set per interface, so a kind always sends the whole
// of what it wants, never a difference.
#pragma once

#include <windows.h>

#include "QdTypes.h"

struct tDevice;
struct tHWEvent;
struct tKeySequence;
struct UmdGlobal;

// Ids of the driver's lists, parameters and event packets.
constexpr ULONG ID_EVENT_HID_USAGES = 2000;
constexpr ULONG ID_EVENT_KEY_SEQUENCE = 2001;
constexpr ULONG ID_PARAMETER_USAGE_MAP = 2100;
constexpr ULONG ID_EVENT_POWER_BUTTON = 2310;

// Watch actions.
constexpr USHORT HID_WATCH_PRESS = 1;
constexpr USHORT HID_WATCH_RELEASE = 2;
constexpr USHORT HID_WATCH_VALUE = 4;
constexpr USHORT HID_WATCH_INITIAL = 8;
// Map actions.
constexpr USHORT HID_MAP_CONSUME_RANGE = 16;
constexpr USHORT HID_MAP_REMAP = 32;
constexpr USHORT HID_MAP_CONSUME_VALUE = 64;

constexpr ULONG HID_MAX_SET_ITEMS = 256;       // of each kind in one set
constexpr ULONG HID_BUTTON_ITEMS = 128;        // watch and map items of a button record
constexpr ULONG HID_SEQUENCE_BUFFER = 4000;    // count and sequences
constexpr ULONG HID_MAX_RANGES = 100;          // of one range list
constexpr ULONG HID_MAX_SEQUENCES = 100;       // sequence nodes a merge looks at
constexpr ULONG HID_REMAP_ITEMS = 16;
constexpr ULONG HID_PACKET_ITEM_SIZE = 12;

#pragma pack(push, 1)
struct HIDWATCHITEM {
  USHORT Action;
  USHORT Page;
  USHORT UsageFirst;
  USHORT UsageLast;
  ULONG EventType;
};
struct HIDMAPPERITEM {
  USHORT Action;
  USHORT Page;
  USHORT Usage;
  USHORT Target;
};
// One item of a 2000 event packet.
struct HIDPACKETITEM {
  USHORT Page;
  USHORT Usage;
  LONG Value;
  ULONG EventType;
};
#pragma pack(pop)
static_assert(sizeof(HIDWATCHITEM) == 12 && sizeof(HIDMAPPERITEM) == 8 && sizeof(HIDPACKETITEM) == 12);

struct HIDBUTTONDATA {
  tHWEvent* pEvent;
  HIDMAPPERITEM MapperItems[HID_BUTTON_ITEMS];
  LONG MapperCount;
  HIDWATCHITEM WatchItems[HID_BUTTON_ITEMS];
  LONG WatchCount;
  BYTE Sequences[HID_SEQUENCE_BUFFER];  // u32 count, then the sequences' steps
  ULONGLONG SequenceBytes;              // with the count; 4 when empty
};
struct HIDMOVEDATA {
  tHWEvent* pEvent;
  HIDMAPPERITEM MapperItems[4];
  LONG MapperCount;
  HIDWATCHITEM WatchItems[4];
  LONG WatchCount;
};
struct HIDWHEELDATA {
  tHWEvent* pEvent;
  HIDMAPPERITEM MapperItems[1];
  LONG MapperCount;
  HIDWATCHITEM WatchItems[1];
  LONG WatchCount;
};
struct HIDACPANDATA {
  tHWEvent* pEvent;        // horizontal scroll
  tHWEvent* pButtonEvent;  // mouse buttons (the pan buttons)
  HIDMAPPERITEM MapperItems[1];
  LONG MapperCount;
  HIDWATCHITEM WatchItems[1];
  LONG WatchCount;
};
// The mouse kind's button mapping.
struct HIDREMAPTABLE {
  USHORT TargetButtons[HID_REMAP_ITEMS];
  HIDMAPPERITEM RemapItems[HID_REMAP_ITEMS];
  LONG RemapCount;
};

struct USAGERANGE {
  USHORT Page;
  USHORT First;
  USHORT Last;
};
struct USAGERANGELIST {
  LONG Count;
  USAGERANGE Ranges[HID_MAX_RANGES];
};

// Sends the whole set to the device's interface of the kind's manager
// instance: watch list (2000), usage map (2100) and, when the model has key
// sequences, the sequences (2001). Any data record may be null.
QD_STATUS HidSetNotification(UmdGlobal* pUmdGlobal, tDevice* pDevice, const HIDMOVEDATA* pMove,
                             const HIDWHEELDATA* pWheel, const HIDACPANDATA* pPan, const HIDBUTTONDATA* pButtons,
                             const HIDREMAPTABLE* pRemap);

// Bit 31 of the page argument: append to what the button record holds.
constexpr ULONG HID_UPDATE_APPEND = 0x80000000u;
void UpdateEventDataButton(HIDBUTTONDATA* pData, tHWEvent* pHWEvent, ULONG* pMask, ULONG ulPage,
                           const tKeySequence* pSequences);
void UpdateEventDataMove(HIDMOVEDATA* pData, tHWEvent* pHWEvent);
void UpdateEventDataWheel(HIDWHEELDATA* pData, tHWEvent* pHWEvent);
void UpdateEventDataACPan(HIDACPANDATA* pData, ULONG ulEventType, tHWEvent* pHWEvent);
void AddToUsageRangeList(USHORT usPage, LONG lFirst, LONG lLast, USAGERANGELIST* pList, LONG lMax);
void AppendToWatchButtonList(HIDBUTTONDATA* pData, ULONG ulEventType, USHORT usAction, const USAGERANGELIST* pList);
void AppendToMapperButtonConsumeList(HIDBUTTONDATA* pData, USHORT usAction, const USAGERANGELIST* pList);
void AppendToSequenceList(HIDBUTTONDATA* pData, const tKeySequence* pSequences, const BOOL* pSelected, ULONG ulMax);
