#include "HScrollTrigger.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>

namespace orn {

namespace {

// Set by a device thread's callback, cleared on the window's thread: at
// most one tilt notification waits, for all triggers together.
std::atomic<bool> g_busy{false};

constexpr ULONG kWheelEvent = 0x1000002;

}  // namespace

BEGIN_MESSAGE_MAP(CHScrollNotifyWnd, CTimerWnd)
  ON_MESSAGE(CHScrollNotifyWnd::kEventMessage, OnHScrollEvent)
  ON_MESSAGE(CHScrollNotifyWnd::kStopMessage, OnHScrollStop)
END_MESSAGE_MAP()

LRESULT CHScrollNotifyWnd::OnHScrollEvent(WPARAM wParam, LPARAM lParam) {
  auto* trigger = reinterpret_cast<CTriggerHorizontalScroll*>(lParam);
  if (trigger)
    trigger->OnHScrollEvent(static_cast<int>(static_cast<signed char>(static_cast<BYTE>(wParam))));
  g_busy = false;
  return 1;
}

LRESULT CHScrollNotifyWnd::OnHScrollStop(WPARAM wParam, LPARAM lParam) {
  auto* trigger = lParam ? reinterpret_cast<CTriggerHorizontalScroll*>(lParam) : m_trigger;
  if (wParam && trigger) trigger->OnHScrollStop();
  return 1;
}

IMacro* CTriggerHorizontalScroll::Create() {
  auto* trigger = new (std::nothrow) CTriggerHorizontalScroll;
  return trigger ? static_cast<IMacro*>(static_cast<ITrigger*>(trigger)) : nullptr;
}

CTriggerHorizontalScroll::CTriggerHorizontalScroll() : m_window(this) {
  g_busy = false;
  m_window.Create(nullptr, nullptr);
}

CTriggerHorizontalScroll::~CTriggerHorizontalScroll() { m_window.Shutdown(); }

void CTriggerHorizontalScroll::Release() {
  if (m_registration && m_device) m_device->UnregisterEvent(m_registration);
  m_registration = 0;
  // A notification of this trigger still queued goes with its window.
  g_busy = false;
  delete this;
}

// Made by the device, never saved.
int CTriggerHorizontalScroll::GetClassString(CStdStr<wchar_t>&) { return 0; }

bool CTriggerHorizontalScroll::SupportsEvents(const wchar_t* events) {
  return events && _wcsicmp(events, L"SoftTrigger") == 0;
}

int CTriggerHorizontalScroll::OnInitComplete() {
  if (m_device && m_device->GetDeviceClass() == kPointingDevice)
    if (auto* pointing = dynamic_cast<IPointingDevice*>(m_device))
      m_registration = pointing->RegisterHScrollCallback(&Callback, reinterpret_cast<ULONGLONG>(this), 0x20002);
  return 1;
}

ULONG CTriggerHorizontalScroll::Callback(ULONGLONG context, DeviceEventRecord* record) {
  auto* trigger = reinterpret_cast<CTriggerHorizontalScroll*>(context);
  if (!trigger || !record || static_cast<ULONG>(record->EventType) == kWheelEvent) return 1;
  if (g_busy.exchange(true)) return 1;
  BYTE bytes[sizeof(DeviceEventRecord)];
  std::memcpy(bytes, record, sizeof(bytes));
  if (!PostMessageW(trigger->Window(), CHScrollNotifyWnd::kEventMessage, bytes[18],
                    reinterpret_cast<LPARAM>(trigger)))
    g_busy = false;
  return 1;
}

IHandler* CTriggerHorizontalScroll::Receiver() const {
  auto* pointing = dynamic_cast<IPointingDevice*>(m_device);
  return pointing ? static_cast<IHandler*>(pointing->GetHelperObject()) : nullptr;
}

void CTriggerHorizontalScroll::OnHScrollEvent(int amount) {
  IHandler* receiver = Receiver();
  if (!receiver || amount == 0) return;
  wchar_t text[16];
  swprintf(text, 16, L"*%d", std::clamp(amount, -127, 127));
  receiver->Go(text, nullptr);
}

void CTriggerHorizontalScroll::OnHScrollStop() {
  if (IHandler* receiver = Receiver()) receiver->Stop(nullptr, nullptr, 0);
}

}  // namespace orn
