// Driver event registrations by notification kind and device class, and the
// capability questions of the device base.
#include "Device.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr int kNoEventClass = 0x6000001;  // QD_EVENT_NO_EVENT: by device class
constexpr ULONG kPostMessage = 0x10000;
constexpr ULONG kCallback = 0x20000;
constexpr int kHorizontalScrollKind = 10;

}  // namespace

ULONG CDevice::ButtonParam(int button, int state) {
  const auto b = static_cast<ULONG>(button);
  return (b & 0xFFFF) | ((static_cast<ULONG>(state) << 16) | ((b >> 16 & 0xFF) << 24));
}
ULONG CDevice::KeyParam(int key, int state) { return (static_cast<ULONG>(key) & 0xFFFFFF) | static_cast<ULONG>(state) << 24; }

RegistrationHandle CDevice::RegisterEventRecord(ULONG event, ULONG param, ULONGLONG caller, ULONG flags, HWND window,
                                                UINT message, DeviceEventCallback callback, bool registerFlag) {
  QD_EVENT_REGISTRATION record = {};
  record.EventType = static_cast<QD_EVENT>(event);
  record.Param = param;
  record.UserData = caller;
  record.Flags = flags;
  record.hWnd = window;
  record.Message = message;
  record.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(callback);
  return Register(record, registerFlag);
}

bool CDevice::TranslateKind(int kind, int button, int state, int eventClass, QD_EVENT& event, ULONG& param) {
  param = 0;
  const LONG c = m_class;
  const bool pointing = c == kPointingDevice, keyboard = c == kKeyboardDevice, display = c == kDisplayDevice;
  switch (kind) {
    case 0:
      if (eventClass != kNoEventClass) {
        event = static_cast<QD_EVENT>(eventClass);
        if (eventClass == 0x1000000) param = ButtonParam(button, state);
        if (eventClass == 0x2000000) param = KeyParam(button, state);
        return true;
      }
      if (pointing) {
        event = static_cast<QD_EVENT>(0x1000000);
        param = ButtonParam(button, state);
        return true;
      }
      if (keyboard) {
        event = static_cast<QD_EVENT>(0x2000000);
        param = KeyParam(button, state);
        return true;
      }
      return false;
    case 1:
      if (!pointing && !keyboard) return false;
      event = static_cast<QD_EVENT>(pointing ? 0x1000002 : 0x2000002);
      return true;
    case 3:
    case 4:
    case 7:
      if (!display) return false;
      event = static_cast<QD_EVENT>(kind == 3 ? 0x4000000 : kind == 4 ? 0x4000001 : 0x4000002);
      param = kind == 7 ? 3 : 0;
      return true;
    case 5:
    case 12:
      if (!keyboard) return false;
      event = static_cast<QD_EVENT>(0x2000001);
      param = kind == 5 ? 0x201 : 7;
      return true;
    case 6:
      if (!pointing && !keyboard) return false;
      event = static_cast<QD_EVENT>(pointing ? 0x1000003 : 0x2000001);
      param = 1;
      return true;
    case 8:
      event = static_cast<QD_EVENT>(1);
      return true;
    case 9:
    case kHorizontalScrollKind:
      if (!pointing) return false;
      event = static_cast<QD_EVENT>(kind == 9 ? 0x1000003 : 0x1000005);
      param = kind == 9 ? 0x100 : 0;
      return true;
    case 11:
      if (c != kAudioDevice) return false;
      event = static_cast<QD_EVENT>(0x5000000);
      return true;
    default:
      return false;
  }
}

RegistrationHandle CDevice::Register(QD_EVENT_REGISTRATION& record, bool registerFlag) {
  record.Size = QD_EVENT_REGISTRATION_SIZE;
  record.DUID = m_handle;
  const QD_HANDLE handle = PQD_RegisterEvent(&record, registerFlag);
  return record.Status == QD_SUCCESS ? static_cast<RegistrationHandle>(handle) : 0;
}

RegistrationHandle CDevice::RegisterNotificationMessage(int button, int state, HWND window, UINT message, ULONG flags,
                                                        int kind, bool registerNow, int eventClass) {
  if (m_eventMgr && m_eventMgr->IsNotificationSuspended()) return 0;
  QD_EVENT_REGISTRATION record = {};
  ULONG param = 0;
  if (!TranslateKind(kind, button, state, eventClass, record.EventType, param)) return 0;
  record.Param = param;
  record.UserData = m_handle;
  record.Flags = flags;
  record.hWnd = window;
  record.Message = message;
  const RegistrationHandle handle = Register(record, registerNow);
  if (handle && kind == kHorizontalScrollKind) m_hscrollRegistered = true;
  return handle;
}

RegistrationHandle CDevice::RegisterNotificationCallback(int button, int state, DeviceEventCallback callback,
                                                         ULONGLONG context, ULONG flags, int kind) {
  if (m_eventMgr && m_eventMgr->IsNotificationSuspended()) return 0;
  QD_EVENT_REGISTRATION record = {};
  ULONG param = 0;
  if (!TranslateKind(kind, button, state, kNoEventClass, record.EventType, param)) return 0;
  record.Param = param;
  record.UserData = context;
  record.Flags = flags;
  record.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(callback);
  return Register(record, true);
}

RegistrationHandle CDevice::RegisterStatusCallback(int, int, DeviceEventCallback callback, ULONGLONG context,
                                                   ULONG flags) {
  QD_EVENT_REGISTRATION record = {};
  record.EventType = static_cast<QD_EVENT>(0x1000003);
  record.UserData = context;
  record.Flags = flags;
  record.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(callback);
  return Register(record, true);
}

RegistrationHandle CDevice::RegisterSessionCallback(DeviceEventCallback callback, ULONGLONG context) {
  QD_EVENT_REGISTRATION record = {};
  record.EventType = static_cast<QD_EVENT>(5);
  record.UserData = context;
  record.Flags = kCallback;
  record.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(callback);
  const RegistrationHandle handle = Register(record, true);
  return handle ? handle : kNoParent;
}

ULONG CDevice::UnregisterEvent(RegistrationHandle handle) { return PQD_UnregisterEvent(handle) != QD_SUCCESS ? 1 : 0; }

QD_STATUS CDevice::QueryCapability(const char* name, ULONG& answer) {
  struct {
    ULONG size, pad;
    const char* name;
    ULONG answer, pad2;
  } record = {24, 0, name, 0, 0};
  static_assert(sizeof record == 24 && offsetof(decltype(record), answer) == 16, "driver record");
  answer = 0;
  const QD_STATUS status = PQD_DeviceControl(m_handle, 8, &record);
  if (status == QD_SUCCESS) answer = record.answer;
  return status;
}

namespace {
bool Nonzero(CDevice& d, const char* name) {
  ULONG answer = 0;
  return d.QueryCapability(name, answer) == QD_SUCCESS && answer != 0;
}
}  // namespace

BOOL CDevice::IsSecure() {
  ULONG answer = 0;
  return QueryCapability("SECURE", answer) == QD_SUCCESS && answer == 1;
}
BOOL CDevice::HasBattery() { return Nonzero(*this, "BATTERY"); }
BOOL CDevice::IsWeave() {
  ULONG answer = 0;
  return QueryCapability("WEAVE", answer) == QD_SUCCESS && answer >= 3;
}
BOOL CDevice::IsWeaveLevel4() {
  if (m_weaveLevel4Cached) return TRUE;
  ULONG answer = 0;
  if (QueryCapability("WEAVE", answer) != QD_SUCCESS || answer != 4) return FALSE;
  m_weaveLevel4 = answer;
  m_weaveLevel4Cached = true;
  return TRUE;
}
BOOL CDevice::IsDontMessWithMe() { return Nonzero(*this, "DONTMESSWITHME"); }
BOOL CDevice::IsRechargeable() { return Nonzero(*this, "RECHARGEABLE"); }
BOOL CDevice::HasProgrammablePowerLevel() { return Nonzero(*this, "PGM_POWER_LEVEL"); }
BOOL CDevice::HasHighResWheel() { return Nonzero(*this, "HIGH_RES_WHEEL"); }
BOOL CDevice::HasBatteryMileage() {
  ULONG answer = 0;
  return QueryCapability("BATTERY_MILEAGE", answer) == QD_SUCCESS && answer == 0x80000000u;
}

BOOL CDevice::HasPcConsoleSwitch() {
  ULONG record[2] = {8, 0};
  return PQD_DeviceControl(m_handle, 0x2000008, record) == QD_SUCCESS && record[1] == 2;
}

}  // namespace velmaris
