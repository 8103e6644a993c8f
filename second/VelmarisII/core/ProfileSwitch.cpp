#include "ProfileSwitch.h"

#include <shellapi.h>

#include "Names.h"
#include "Updater.h"

namespace velmarisii {

namespace {

// The launch timer, one for the process: a hold of 2 s opens the macro
// editor of the program folder.
UINT_PTR g_launchTimer = 0;
std::wstring g_launchFolder;

void KillLaunchTimer() {
  if (g_launchTimer) KillTimer(nullptr, g_launchTimer);
  g_launchTimer = 0;
}

void CALLBACK OnLaunchTimer(HWND, UINT, UINT_PTR, DWORD) {
  KillLaunchTimer();
  const std::wstring editor = g_launchFolder + L"TarvMacroEditor.exe";
  if (GetFileAttributesW(editor.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpFile = editor.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

IPointingDevice* PointingDeviceOf(const ActionContext* context) {
  return context ? dynamic_cast<IPointingDevice*>(context->device) : nullptr;
}

}  // namespace

cProfileSwitchHandler::~cProfileSwitchHandler() { KillLaunchTimer(); }

int cProfileSwitchHandler::Execute(ActionContext* context) {
  IPointingDevice* device = PointingDeviceOf(context);
  if (!device) return 0;
  if (device->UsesSoftwareProfiles()) return 1;
  KillLaunchTimer();
  m_device = device;
  if (device->IsPreviewShown()) {
    m_slot = device->GetActiveSlot() + 1;
    PostMessageW(context->mainWindow, kNextSlotMessage, static_cast<WPARAM>(context->duid), m_slot);
  } else {
    m_slot = device->GetActiveSlot();
    device->SetPreviewShown(true);
    if (device->IsValidSlot(m_slot)) {
      device->ShowSlot(m_slot);
    } else {
      m_slot = 1;
      device->ShowSlot(1);
    }
    g_launchFolder = context->programFolder;
    g_launchTimer = SetTimer(nullptr, 0, ScaledWait(2000), &OnLaunchTimer);
    m_held = 1;
  }
  device->RestartTimer(static_cast<int>(ScaledWait(7000)));
  return 1;
}

int cProfileSwitchHandler::Stop(ActionContext* context) {
  IPointingDevice* device = PointingDeviceOf(context);
  if (!device) return 0;
  if (device->UsesSoftwareProfiles()) return 1;
  if (g_launchTimer || m_held == 0) {
    m_held = 0;
    KillLaunchTimer();
  } else {
    device->SetPreviewShown(false);
    device->ClearLeds();
  }
  return 1;
}

cManualProfileSwitchHandler::~cManualProfileSwitchHandler() { Unregister(); }

int cManualProfileSwitchHandler::Execute(ActionContext* context) {
  IPointingDevice* device = PointingDeviceOf(context);
  if (!device) return 1;
  Unregister();  // a press without its release keeps no old registrations
  const QD_HANDLE next = device->RegisterButtonCallback(9, 1, &OnNext, reinterpret_cast<ULONGLONG>(this));
  const QD_HANDLE previous = device->RegisterButtonCallback(10, 1, &OnPrevious, reinterpret_cast<ULONGLONG>(this));
  const int slot = device->GetActiveSlot();
  if (Lock()) {
    m_next = next;
    m_previous = previous;
    m_slot = slot;
    m_device = device;
    Unlock();
  }
  device->ShowSlot(slot);
  return 1;
}

ULONG cManualProfileSwitchHandler::OnNext(ULONGLONG self, QD_EVENT_DATA*) {
  reinterpret_cast<cManualProfileSwitchHandler*>(self)->Step(1);
  return 1;
}

ULONG cManualProfileSwitchHandler::OnPrevious(ULONGLONG self, QD_EVENT_DATA*) {
  reinterpret_cast<cManualProfileSwitchHandler*>(self)->Step(-1);
  return 1;
}

void cManualProfileSwitchHandler::Step(int by) {
  if (!Lock()) return;
  if (m_device && m_device->ShowSlot(m_slot + by)) m_slot += by;
  Unlock();
}

void cManualProfileSwitchHandler::Unregister() {
  IPointingDevice* device = nullptr;
  QD_HANDLE next = 0, previous = 0;
  if (Lock()) {
    device = m_device;
    next = m_next;
    previous = m_previous;
    m_next = m_previous = 0;
    Unlock();
  }
  if (device && next) device->UnregisterEvent(next);
  if (device && previous) device->UnregisterEvent(previous);
}

int cManualProfileSwitchHandler::Stop(ActionContext* context) {
  IPointingDevice* device = PointingDeviceOf(context);
  if (device) {
    Unregister();
    int slot = -1;
    if (Lock()) {
      slot = m_slot;
      Unlock();
    }
    device->SelectSlot(slot);
  }
  if (Lock()) {
    m_next = m_previous = 0;
    m_slot = -1;
    m_device = nullptr;
    Unlock();
  }
  return 1;
}

}  // namespace velmarisii
