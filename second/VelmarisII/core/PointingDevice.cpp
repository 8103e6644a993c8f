#include "PointingDevice.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "DeviceFacts.h"
#include "DrvApi.h"
#include "EventMgr.h"
#include "ProfileTranslator.h"
#include "QdFunctions.h"
#include "Registration.h"

namespace velmarisii {

namespace {

// Registrations of move callbacks by their handle. Move events arrive on the
// main window; plug-ins may register from threads of their own.
std::mutex g_moveLock;
std::map<QD_HANDLE, ULONGLONG> g_moveCallbacks;


}  // namespace

CEventMgr* g_pointingEventMgr = nullptr;

CPointingDevice::CPointingDevice(CEventMgr* eventMgr, tDeviceFolders* folders, HWND window)
    : CDevice(eventMgr, window),
      m_mutex(CreateMutexW(nullptr, FALSE, nullptr)),
      m_profileTable(this, eventMgr),
      m_independentTable(this, eventMgr),
      m_chooser(folders),
      m_folders(folders) {
  g_pointingEventMgr = eventMgr;
}

CPointingDevice::~CPointingDevice() {
  if (m_previewTimer) KillTimer(nullptr, m_previewTimer);
  m_previewTimer = 0;
  m_independentTable.ReleaseAll();
  Reset();
  // The last client of the mouse hands it back to its hardware profile.
  delete m_translator;
  m_translator = nullptr;
  if (m_mutex) CloseHandle(m_mutex);
}

bool CPointingDevice::Initialize() {
  ULONG record[3] = {12, 0, 0};
  Control(QD_GET_MOUSE_SPEED, record);
  ULONG again[3] = {12, 0, 0};
  return Control(QD_GET_MOUSE_SPEED, again) == QD_SUCCESS;
}

QD_STATUS CPointingDevice::Control(QD_DEVICE_FUNCTION function, void* data) {
  return PQD_DeviceControl(m_duid, function, data);
}

QD_HANDLE CPointingDevice::Register(QD_EVENT type, ULONG param, ULONGLONG value, ULONG flags, HWND window,
                                    UINT message, QD_EVENT_CALLBACK callback) {
  return RegisterDriverEvent({m_duid, type, param, value, flags, window, message, callback});
}

static ULONG ButtonParam(int button, int state) {
  return (static_cast<ULONG>(state & 0xFFFF) << 16) | static_cast<ULONG>(button & 0xFFFF);
}

QD_HANDLE CPointingDevice::RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback,
                                                  ULONGLONG value) {
  return Register(QD_EVENT_MOUSE_BUTTON, ButtonParam(button, state), value, QD_EVENT_FLAG_CALLBACK, nullptr, 0,
                  callback);
}

QD_HANDLE CPointingDevice::RegisterButtonEvent(int button, int state, HWND window, UINT message, ULONG flags,
                                               ULONGLONG value) {
  return Register(QD_EVENT_MOUSE_BUTTON, ButtonParam(button, state), value, flags, window, message, nullptr);
}

QD_HANDLE CPointingDevice::RegisterWheelCallback(QD_EVENT_CALLBACK callback, ULONGLONG value) {
  return Register(QD_EVENT_MOUSE_WHEEL, 0, value, QD_EVENT_FLAG_CALLBACK, nullptr, 0, callback);
}

QD_HANDLE CPointingDevice::RegisterMoveEvent(ULONGLONG value, ULONGLONG, ULONG flags) {
  const ULONG posted = (flags & ~QD_EVENT_FLAG_CALLBACK) | QD_EVENT_FLAG_POST_MESSAGE;
  const QD_HANDLE handle = Register(QD_EVENT_MOUSE_MOVE, 0, value, posted, GetWindow(), WM_APP + 10, nullptr);
  if (handle) {
    std::lock_guard<std::mutex> lock(g_moveLock);
    g_moveCallbacks[handle] = value;
  }
  return handle;
}

bool CPointingDevice::UnregisterEvent(QD_HANDLE handle) {
  const bool done = PQD_UnregisterEvent(handle) == QD_SUCCESS;
  std::lock_guard<std::mutex> lock(g_moveLock);
  g_moveCallbacks.erase(handle);
  return done;
}

bool CPointingDevice::IsMoveCallback(ULONGLONG value) {
  std::lock_guard<std::mutex> lock(g_moveLock);
  for (const auto& entry : g_moveCallbacks)
    if (entry.second == value) return true;
  return false;
}

QD_STATUS CPointingDevice::GetFirmwareVersion(text& out) { return ReadFirmwareVersion(m_duid, out); }

bool CPointingDevice::SetSpeed(int x, int y) {
  WriteMouseSpeed(m_duid, x, y);
  return true;
}

int CPointingDevice::GetSpeed(int* x, int* y) {
  ReadMouseSpeed(m_duid, *x, *y);
  return *x;
}

int CPointingDevice::GetAcceleration() {
  int value = -1;
  return ReadMouseAcceleration(m_duid, value) == QD_SUCCESS ? value : -1;
}

bool CPointingDevice::SetAcceleration(int value) { return WriteMouseAcceleration(m_duid, value) == QD_SUCCESS; }

bool CPointingDevice::SetUseOsDrivers(bool useOs) {
  ULONG record[3] = {12, useOs ? 0u : 1u, 0};
  PQD_DeviceControl(QD_GLOBAL_DUID, QD_SET_MOUSE_DRIVER_TYPE, record);
  return true;
}

namespace {
struct tWheelSpeed {
  ULONG Size;
  float Speed;
  float One;
};
}  // namespace

int CPointingDevice::GetWheelSpeed() {
  tWheelSpeed record = {12, 1.0f, 1.0f};
  return Control(QD_GET_MOUSE_WHEEL_SPEED, &record) == QD_SUCCESS ? static_cast<int>(record.Speed) : 0;
}

bool CPointingDevice::SetWheelSpeed(unsigned speed) { return WriteWheelSpeed(m_duid, speed) == QD_SUCCESS; }

bool CPointingDevice::SetButtonMapping(int button, int target) {
  ULONG record[3] = {12, static_cast<ULONG>(button), static_cast<ULONG>(target)};
  return Control(QD_SET_MOUSE_BUTTON_MAPPING, record) == QD_SUCCESS;
}

bool CPointingDevice::SetWirelessDuid(QD_DUID duid) {
  m_wirelessDuid = duid;
  return true;
}

bool CPointingDevice::SetCordedDuid(QD_DUID duid) {
  m_cordedDuid = duid;
  return true;
}

bool CPointingDevice::SetOwnershipSettled(bool settled) {
  m_ownershipSettled = settled;
  return settled;
}

bool CPointingDevice::SetPreviewShown(bool shown) {
  m_previewShown = shown;
  return shown;
}

}  // namespace velmarisii
