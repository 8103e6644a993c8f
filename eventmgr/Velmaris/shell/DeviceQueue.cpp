/*
 * Moves driver events off the driver's callback thread. Arrivals and removals become records in
 * g_queue, and a worker posts them in order, pausing after each until SignalDeviceProcessed, the
 * stop event or a timeout. Refresh-complete and cursor-settings events skip the queue: they act or
 * post at once. The queue's mutex guards only the records, while the window, manager and handles
 * beside them are set by StartDeviceNotificationThread before the worker is created.
 */
#include "DeviceQueue.h"

#include <deque>

#include "Coexistence.h"
#include "DeviceClasses.h"
#include "Dialogs.h"
#include "EventMgr.h"
#include "MainWnd.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

struct Record {
  DeviceHandle device;
  ULONGLONG value;
  LONG kind;  // 0 arrival, 1 removal
};

struct Queue {
  std::deque<Record> records;
  HANDLE mutex = nullptr;
  HANDLE stop = nullptr, notification = nullptr, started = nullptr, completed = nullptr;
  HANDLE thread = nullptr;
  HWND window = nullptr;
  CEventMgr* eventManager = nullptr;
};
Queue g_queue;

// An abandoned mutex still passes to the waiting thread, so it counts as taken and must be
// released. On false the caller owns nothing and must not release.
bool Take(HANDLE mutex, DWORD timeout) {
  const DWORD result = WaitForSingleObject(mutex, timeout);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// Posting keeps the worker from blocking on a busy dialog; the short sleep gives the dialog's
// thread a chance to act before the caller's next step.
void PostCancel(HWND window) {
  if (!window || !IsWindow(window)) return;
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  Sleep(35);
}

DWORD WINAPI DeviceNotificationThread(LPVOID) {
  SetEvent(g_queue.started);
  for (;;) {
    // Stays true when the mutex cannot be had in time, so the worker goes to the event wait
    // instead of reading the records unlocked.
    bool empty = true;
    if (Take(g_queue.mutex, 4000)) {
      empty = g_queue.records.empty();
      ReleaseMutex(g_queue.mutex);
    }
    // The deque is looked at before every wait because the event is auto-reset: two appends during
    // one slow delivery leave a single signal, yet both records are found here. Stop is first in
    // the array, so it wins when both are signalled.
    if (empty) {
      HANDLE waits[] = {g_queue.stop, g_queue.notification};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return 0;
      continue;
    }
    if (!Take(g_queue.mutex, 4000)) continue;
    // Only this thread removes records, so the front seen above is still there. The copy lets the
    // mutex go before the long wait below, and callbacks can append meanwhile.
    Record record = g_queue.records.front();
    g_queue.records.pop_front();
    ReleaseMutex(g_queue.mutex);
    UINT message = 0;
    if (record.kind == 0) {
      message = WM_APP + 2;
    } else if (record.kind == 1) {
      // Dialogs are cancelled before the removal is posted, the child before its parent, so that
      // they can close before the main window drops the device.
      CEventMgr* manager = g_queue.eventManager;
      PostCancel(manager->GetMessageWindow());
      if (manager->GetDialogWindow()) {
        PostCancel(manager->GetChildDialogWindow());
        PostCancel(manager->GetDialogWindow());
      }
      if (manager->GetTrayMenu())
        if (HWND settings = FindWindowW(L"ORNUIMainWndClass", nullptr)) {
          PostMessageW(settings, 0x8D3C, 0, 0);
          Sleep(50);
          PostMessageW(settings, WM_NULL, 0, 0);
          Sleep(50);
        }
      message = WM_APP + 3;
    } else {
      continue;
    }
    PostMessageW(g_queue.window, message, static_cast<WPARAM>(record.device), static_cast<LPARAM>(record.value));
    // The main window signals completion after its handler returns. After 30 seconds without the
    // signal the worker moves on, so a stuck handler delays the next record but does not hold the
    // queue for good.
    HANDLE waits[] = {g_queue.stop, g_queue.completed};
    if (WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0) return 0;
  }
}

// The record goes in before the event is set, so a woken worker finds it. Nothing is queued before
// the mutex exists or when it stays taken for 4 seconds.
void Append(DeviceHandle device, LONG kind) {
  if (!g_queue.mutex || !Take(g_queue.mutex, 4000)) return;
  g_queue.records.push_back({device, 0, kind});
  ReleaseMutex(g_queue.mutex);
  SetEvent(g_queue.notification);
}

LONG ModelOf(DeviceHandle device) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_FULL;
  info.DUID = device;
  return PQD_GetDeviceInfo(static_cast<QD_POSITION>(-1), &info) == QD_SUCCESS ? static_cast<LONG>(info.Model) : 0;
}

}  // namespace

bool StartDeviceNotificationThread(CEventMgr* eventManager, HWND mainWindow) {
  g_queue.eventManager = eventManager;
  g_queue.window = mainWindow;
  g_queue.mutex = CreateMutexW(nullptr, FALSE, L"VelmarisQueueListMutex");
  g_queue.stop = CreateEventW(nullptr, FALSE, FALSE, L"Velmaris Queue Stop");
  g_queue.notification = CreateEventW(nullptr, FALSE, FALSE, L"Velmaris Device Notification");
  g_queue.started = CreateEventW(nullptr, FALSE, FALSE, L"Velmaris Init Device Thread");
  g_queue.completed = CreateEventW(nullptr, FALSE, FALSE, L"Velmaris Completed Device Processing");
  g_queue.thread = CreateThread(nullptr, 0, &DeviceNotificationThread, eventManager, 0, nullptr);
  if (!g_queue.thread) return false;
  // Gives the worker up to 3 seconds to report that it runs; the result is true either way once
  // the thread exists.
  WaitForSingleObject(g_queue.started, 3000);
  return true;
}

// A second call returns at once because the handle is nulled. The mutex and events stay open, so a
// late Append or SignalDeviceProcessed still has valid handles.
void StopDeviceNotificationThread() {
  if (!g_queue.thread) return;
  SetEvent(g_queue.stop);
  const DWORD result = WaitForSingleObject(g_queue.thread, 2000);
  if (result == WAIT_TIMEOUT) {
    TerminateThread(g_queue.thread, 0);
    Sleep(100);
  }
  CloseHandle(g_queue.thread);
  g_queue.thread = nullptr;
}

void SignalDeviceProcessed() {
  if (g_queue.completed) SetEvent(g_queue.completed);
}

// The device of an arrival, removal or refresh-complete event is the
// record's 64-bit value at +16.
ULONG OnDriverDeviceArrival(ULONGLONG, QD_EVENT_DATA* event) {
  if (!event || event->EventType != 0) return 1;
  const DeviceHandle device = event->Param;
  TARVLOG(logINFO, L"DeviceArrival") << L"Arrival DUID = " << device << L" Model=" << ModelOf(device);
  if (HWND monitor = GetMonitorWindow()) PostMessageW(monitor, WM_APP + 2, device, 0);
  Append(device, 0);
  return 1;
}

ULONG OnDriverDeviceRemoval(ULONGLONG, QD_EVENT_DATA* event) {
  if (!event || event->EventType != 1) return 1;
  const DeviceHandle device = event->Param;
  TARVLOG(logINFO, L"DeviceRemoval") << L"Removal  DUID = " << device << L" Model= " << ModelOf(device);
  Append(device, 1);
  return 1;
}

ULONG OnDriverRefreshComplete(ULONGLONG mainWindow, QD_EVENT_DATA* event) {
  if (!event || event->EventType != 6) return 1;
  if (HWND monitor = GetMonitorWindow()) PostMessageW(monitor, WM_APP + 11, event->Param, 0);
  // The flag is set before the dialog is closed, so a settings request that comes after the close
  // no longer waits for the driver.
  if (auto* window = reinterpret_cast<CMainWnd*>(mainWindow)) window->SetDevicesInitialised();
  if (HWND dialog = DeviceInitializingWindow()) PostMessageW(dialog, WM_CLOSE, 0, 0);
  return 1;
}

// The change record: +0 kind (2 a pointing device's settings, 3 the
// system's), +8 the device, +16 a speed change for both axes, +20 the
// acceleration, +32 the button swap.
ULONG OnDriverCursorSettingsChanged(ULONGLONG mainWindow, QD_EVENT_DATA* event) {
  // The last field read starts at +32 and takes 4 bytes, hence the minimum of 36.
  if (!event || event->EventType != 8 || !event->ExtraData || event->ExtraDataSize < 36) return 1;
  const auto* record = static_cast<const BYTE*>(event->ExtraData);
  auto field = [record](size_t offset) {
    LONG value = 0;
    memcpy(&value, record + offset, sizeof value);
    return value;
  };
  auto* window = reinterpret_cast<CMainWnd*>(mainWindow);
  if (!window || !window->m_hWnd) return 1;
  // The message box and the device calls belong to the main thread, which
  // also uses the device.
  auto* change = new CursorSettingsChange{field(0), 0, field(16), field(20), field(32)};
  memcpy(&change->device, record + 8, sizeof change->device);
  // A successful post hands the heap copy to the window procedure, which frees it; after a failed
  // post nobody else would.
  if (!::PostMessageW(window->m_hWnd, kCursorSettingsMessage, 0, reinterpret_cast<LPARAM>(change))) delete change;
  return 1;
}

ULONG ApplyCursorSettingsChange(CMainWnd& window, const CursorSettingsChange& change) {
  if (change.kind == 3) {
    ornxml::CXMLParser& texts = window.Customization();
    const Text text = texts.LoadStringW(L"IDS_CURSORSETTING_CHANGED");
    const Text caption = texts.LoadStringW(L"IDS_PRODUCT");
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONWARNING);
  } else if (change.kind == 2) {
    // The cast turns both an unknown device (null) and a device of another class into null.
    auto* pointing = dynamic_cast<IPointingDevice*>(window.EventMgr().FindDeviceByHandle(change.device));
    if (!pointing) return 0;
    int flag = 0;
    if (!pointing->GetMouseDriverType(flag)) return 1;
    pointing->GetAcceleration();
    int x = 0, y = 0;
    pointing->GetSpeed(x, y);
    // The speed is relative and the acceleration absolute: a change of 2 on speeds 5 and 6 sets 7
    // and 8.
    pointing->SetSpeed(x + change.change, y + change.change);
    pointing->SetAcceleration(change.acceleration);
    pointing->ApplyButtonSwap(change.swap != 0);
  }
  return 1;
}

}  // namespace velmaris
