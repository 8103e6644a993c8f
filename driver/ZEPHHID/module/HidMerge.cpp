// Merging a hardware event's registrations into the records of its
// notification set. Every merge starts from the registrations present, so
// a withdrawal is a rebuild from the ones left.
#include <algorithm>
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "HidNotify.h"
#include "IniDb.h"
#include "SynchMgr.h"
#include "UmdMgr.h"

namespace {

constexpr ULONG kPassThrough = 0x10;
constexpr USHORT kButtonPage = 9;
constexpr ULONG kFlagPress = 1, kFlagRelease = 2, kFlagInitial = 4;
constexpr ULONG kEveryKeyOfPage = 0xFFFF;

// Every registration of the hardware event is pass-through.
bool AllPassThrough(tHWEvent* pHWEvent) { return SniffModeState(pHWEvent, nullptr) == 1; }

bool HasRegistrations(const tHWEvent* pHWEvent) {
  return pHWEvent != nullptr && pHWEvent->pSWEventList != nullptr && !pHWEvent->pSWEventList->IsEmpty();
}

BOOL IsPanButtonEvent(tSWEvent* pSWEvent) {
  const ULONG page = pSWEvent->Param >> 24, button = pSWEvent->Param & 0xFFFF;
  return page == 0xF0 && (button == 0x5B || button == 0x5D);
}

void AddWatch(HIDWATCHITEM* items, LONG* count, USHORT action, USHORT page, USHORT first, USHORT last,
              ULONG type) {
  items[(*count)++] = {action, page, first, last, type};
}
void AddMap(HIDMAPPERITEM* items, LONG* count, USHORT action, USHORT page, USHORT usage, USHORT target) {
  items[(*count)++] = {action, page, usage, target};
}

}  // namespace

void AddToUsageRangeList(USHORT usPage, LONG lFirst, LONG lLast, USAGERANGELIST* pList, LONG lMax) {
  for (LONG i = 0; i < pList->Count;) {
    const USAGERANGE& entry = pList->Ranges[i];
    const bool samePage = entry.Page == usPage || entry.Page == 0;
    if (samePage && lFirst <= entry.Last + 1 && lLast >= entry.First - 1) {
      lFirst = std::min<LONG>(lFirst, entry.First);
      lLast = std::max<LONG>(lLast, entry.Last);
      pList->Ranges[i] = pList->Ranges[--pList->Count];
      continue;  // the entry moved here is looked at too
    }
    ++i;
  }
  if (pList->Count < lMax) {
    pList->Ranges[pList->Count++] = {usPage, static_cast<USHORT>(lFirst), static_cast<USHORT>(lLast)};
  } else {
    QD_TRACE("AddToUsageRangeList exit, overflowed while adding new usage range to list\n");
  }
}

void AppendToWatchButtonList(HIDBUTTONDATA* pData, ULONG ulEventType, USHORT usAction, const USAGERANGELIST* pList) {
  for (LONG i = 0; i < pList->Count; ++i) {
    if (pData->WatchCount >= static_cast<LONG>(HID_BUTTON_ITEMS)) {
      QD_ASSERT(!"watch items full");
      QD_TRACE("UpdateEventDataButton WatchButton OVERFLOW\n");
      return;
    }
    const USAGERANGE& r = pList->Ranges[i];
    AddWatch(pData->WatchItems, &pData->WatchCount, usAction, r.Page, r.First, r.Last, ulEventType);
  }
}

void AppendToMapperButtonConsumeList(HIDBUTTONDATA* pData, USHORT usAction, const USAGERANGELIST* pList) {
  for (LONG i = 0; i < pList->Count; ++i) {
    if (pData->MapperCount >= static_cast<LONG>(HID_BUTTON_ITEMS)) {
      QD_ASSERT(!"map items full");
      QD_TRACE("UpdateEventDataButton MapperButtonConsume OVERFLOW\n");
      return;
    }
    const USAGERANGE& r = pList->Ranges[i];
    AddMap(pData->MapperItems, &pData->MapperCount, usAction, r.Page, r.First, r.Last);
  }
}

void AppendToSequenceList(HIDBUTTONDATA* pData, const tKeySequence* pSequences, const BOOL* pSelected, ULONG ulMax) {
  ULONG index = 0;
  for (const tKeySequence* node = pSequences; node != nullptr && index < ulMax; node = node->pNext, ++index) {
    if (!pSelected[index]) continue;
    if (pData->SequenceBytes + node->ulStepBytes >= HID_SEQUENCE_BUFFER) {
      QD_WARN("UpdateEventDataButton Sequence OVERFLOW\n");
      return;
    }
    memcpy(pData->Sequences + pData->SequenceBytes, node->Steps, static_cast<size_t>(node->ulStepBytes));
    pData->SequenceBytes += node->ulStepBytes;
    ULONG count;
    memcpy(&count, pData->Sequences, sizeof count);
    ++count;
    memcpy(pData->Sequences, &count, sizeof count);
  }
}

void UpdateEventDataButton(HIDBUTTONDATA* pData, tHWEvent* pHWEvent, ULONG* pMask, ULONG ulPage,
                           const tKeySequence* pSequences) {
  if (!(ulPage & HID_UPDATE_APPEND)) {
    pData->WatchCount = 0;
    pData->MapperCount = 0;
    pData->pEvent = pHWEvent;
    memset(pData->Sequences, 0, sizeof(ULONG));
    pData->SequenceBytes = sizeof(ULONG);
  }
  ulPage &= ~HID_UPDATE_APPEND;
  if (pMask != nullptr) *pMask = 0;
  if (pHWEvent == nullptr) {
    QD_TRACE("pHWEvent is NULL.");
    return;
  }
  if (pHWEvent->pSWEventList == nullptr) {
    QD_ERROR("pHWEvent->pSWEventList is NULL.");
    return;
  }
  // Working storage of one merge: too large for the request thread's stack.
  struct Lists {
    USAGERANGELIST press, pressConsumed, release, releaseConsumed, initial;
    BOOL selected[HID_MAX_SEQUENCES];
  };
  Lists* lists = static_cast<Lists*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Lists)));
  if (lists == nullptr) {
    QD_ASSERT(!"merge lists");
    return;
  }
  if (CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    for (tSWEvent* sw = CSWEventList::GetHead(pHWEvent->pSWEventList); sw != nullptr;
         sw = CSWEventList::GetNext(pHWEvent->pSWEventList, sw)) {
      ULONG flags, page;
      LONG first, last;
      if (pHWEvent->EventType == QD_EVENT_MOUSE_BUTTON) {
        flags = (sw->Param >> 16) & 0xFF;
        const ULONG button = sw->Param & 0xFFFF;
        page = sw->Param >> 24;
        if (page == 0) page = kButtonPage;
        if (page == kButtonPage && pMask != nullptr && (flags & (kFlagPress | kFlagRelease))) {
          if (button == 0)
            *pMask = 0xFFFFFFFF;
          else if (button <= 31)
            *pMask |= 1u << (button - 1);
        }
        first = button == 0 ? 1 : static_cast<LONG>(button);
        last = button == 0 ? 0xFFFF : static_cast<LONG>(button);
      } else if (pHWEvent->EventType == QD_EVENT_KEYBOARD_KEY) {
        flags = (sw->Param >> 24) & (kFlagPress | kFlagRelease);
        if ((sw->Param & 0xFFFFFF) == 0) {
          page = ulPage;
          first = 1, last = 0xFFFF;
        } else {
          page = (sw->Param >> 16) & 0xFF;
          if (page != ulPage) continue;
          // 0xFFFF is what the main process makes of a letter or digit
          // registration: every key of the page, as 0 is.
          const ULONG usage = sw->Param & 0xFFFF;
          const bool whole = usage == 0 || usage == kEveryKeyOfPage;
          first = whole ? 1 : static_cast<LONG>(usage);
          last = whole ? 0xFFFF : static_cast<LONG>(usage);
        }
      } else {
        QD_TRACE("UpdateEventDataButton unexpected event type %x\n", static_cast<unsigned>(pHWEvent->EventType));
        QD_ASSERT(!"unexpected event type");
        continue;
      }
      if (page == 0xBC) page = 0xFFBC;
      const USHORT usPage = static_cast<USHORT>(page);
      if (pSequences != nullptr && (flags & (kFlagPress | kFlagRelease))) {
        ULONG index = 0;
        for (const tKeySequence* node = pSequences; node != nullptr && index < HID_MAX_SEQUENCES;
             node = node->pNext, ++index) {
          const LONG usage = static_cast<LONG>(node->ulKey & 0xFFFF);
          if ((node->ulKey >> 16) == usPage && usage >= first && usage <= last) lists->selected[index] = TRUE;
        }
      }
      const bool consume = !(sw->Flags & kPassThrough);
      if (flags & kFlagPress) {
        AddToUsageRangeList(usPage, first, last, &lists->press, HID_MAX_RANGES);
        if (consume) AddToUsageRangeList(usPage, first, last, &lists->pressConsumed, HID_MAX_RANGES);
      }
      if (flags & kFlagRelease) {
        AddToUsageRangeList(usPage, first, last, &lists->release, HID_MAX_RANGES);
        if (consume) AddToUsageRangeList(usPage, first, last, &lists->releaseConsumed, HID_MAX_RANGES);
      }
      if ((flags & kFlagInitial) && pHWEvent->EventType == QD_EVENT_MOUSE_BUTTON)
        AddToUsageRangeList(usPage, first, last, &lists->initial, HID_MAX_RANGES);
    }
    CriticalRegionLeave(pHWEvent->hEventListMutex);
  } else {
    QD_TRACE("Could not get critical region! pHWEvent->hEventListMutex\n");
  }
  AppendToWatchButtonList(pData, pHWEvent->EventType, HID_WATCH_PRESS, &lists->press);
  AppendToWatchButtonList(pData, pHWEvent->EventType, HID_WATCH_RELEASE, &lists->release);
  AppendToWatchButtonList(pData, pHWEvent->EventType, HID_WATCH_INITIAL, &lists->initial);
  AppendToMapperButtonConsumeList(pData, HID_MAP_CONSUME_RANGE, &lists->pressConsumed);
  AppendToMapperButtonConsumeList(pData, HID_MAP_CONSUME_RANGE, &lists->releaseConsumed);
  AppendToSequenceList(pData, pSequences, lists->selected, HID_MAX_SEQUENCES);
  HeapFree(GetProcessHeap(), 0, lists);
}

void UpdateEventDataMove(HIDMOVEDATA* pData, tHWEvent* pHWEvent) {
  pData->WatchCount = 0;
  pData->MapperCount = 0;
  pData->pEvent = pHWEvent;
  if (!HasRegistrations(pHWEvent)) return;
  for (USHORT usage : {USHORT(0x30), USHORT(0x31)})
    AddWatch(pData->WatchItems, &pData->WatchCount, HID_WATCH_VALUE, 1, usage, 0, QD_EVENT_MOUSE_MOVE);
  if (AllPassThrough(pHWEvent)) return;
  for (USHORT usage : {USHORT(0x30), USHORT(0x31)})
    AddMap(pData->MapperItems, &pData->MapperCount, HID_MAP_CONSUME_VALUE, 1, usage, 0);
}

void UpdateEventDataWheel(HIDWHEELDATA* pData, tHWEvent* pHWEvent) {
  pData->WatchCount = 0;
  pData->MapperCount = 0;
  pData->pEvent = pHWEvent;
  if (!HasRegistrations(pHWEvent)) return;
  AddWatch(pData->WatchItems, &pData->WatchCount, HID_WATCH_VALUE, 1, 0x38, 0, pHWEvent->EventType);
  if (!AllPassThrough(pHWEvent)) AddMap(pData->MapperItems, &pData->MapperCount, HID_MAP_CONSUME_VALUE, 1, 0x38, 0);
}

void UpdateEventDataACPan(HIDACPANDATA* pData, ULONG ulEventType, tHWEvent* pHWEvent) {
  pData->WatchCount = 0;
  pData->MapperCount = 0;
  if (ulEventType == QD_EVENT_MOUSE_H_SCROLL) pData->pEvent = pHWEvent;
  if (ulEventType == QD_EVENT_MOUSE_BUTTON) pData->pButtonEvent = pHWEvent;
  if (pData->pEvent == nullptr && pData->pButtonEvent == nullptr) return;
  if (HasRegistrations(pData->pEvent))
    AddWatch(pData->WatchItems, &pData->WatchCount, HID_WATCH_VALUE, 12, 0x238, 0, pData->pEvent->EventType);
  const bool consume = (SniffModeState(pData->pEvent, nullptr) & 2) != 0 ||
                       (SniffModeState(pData->pButtonEvent, IsPanButtonEvent) & 2) != 0;
  if (consume) AddMap(pData->MapperItems, &pData->MapperCount, HID_MAP_CONSUME_VALUE, 12, 0x238, 0);
}
