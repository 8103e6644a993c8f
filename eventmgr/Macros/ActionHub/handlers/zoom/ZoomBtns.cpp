#include "ZoomBtns.h"

#include <cwchar>
#include <new>

#include "EventNotifications.h"
#include "ZoomRules.h"
#include "ZoomSupport.h"

namespace orn {

namespace {

cHandlerUtilTimer* g_stateTimer = nullptr;
// The device of the last stepping release, by handle and with its host: the
// trigger (and the device) may go within the 500 ms.
DeviceHandle g_stateDevice = 0;
IEventMgr* g_stateHost = nullptr;

}  // namespace

CHandlerZoomBtns::CHandlerZoomBtns() {
  DefineParamInt(L"ActionName", 1);
  // Kept as the rules have it: only a handler made while the support is
  // stopped gets the timer, and it calls that handler.
  if (!ZoomSupportStarted()) g_stateTimer = new (std::nothrow) cHandlerUtilTimer(this);
  StartZoomSupport();
}

CHandlerZoomBtns::~CHandlerZoomBtns() {
  delete g_stateTimer;  // stops it first
  g_stateTimer = nullptr;
  EndZoomSupport();
}

IMacro* CHandlerZoomBtns::Create() {
  // A step left taken as running (its program stuck) would drop every
  // press of the new keys.
  ClearZoomStepBusy();
  auto* handler = new (std::nothrow) CHandlerZoomBtns;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

bool CHandlerZoomBtns::HasStateTimer() { return g_stateTimer != nullptr; }

int CHandlerZoomBtns::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ZoomBtns\"  ";
  return 1;
}

int CHandlerZoomBtns::Steps() {
  int steps = 1;
  if (!GetParamInt(L"ActionName", steps)) steps = 1;
  return steps;
}

int CHandlerZoomBtns::Go(const wchar_t* argument, ITrigger*) {
  const HWND target = argument ? reinterpret_cast<HWND>(static_cast<INT_PTR>(_wtoi(argument))) : nullptr;
  const int steps = Steps();
  if (steps != 0)
    ZoomStep(steps * 120, target);
  else
    ZoomReset();
  return 1;
}

int CHandlerZoomBtns::Stop(const wchar_t*, ITrigger* trigger, int) {
  if (Steps() != 0 && trigger && g_stateTimer) {
    IDevice* device = trigger->GetDevice();
    g_stateDevice = device ? device->GetHandle() : 0;
    g_stateHost = device ? device->GetEventMgr() : nullptr;
    g_stateTimer->Start(500, trigger);
  }
  return 1;
}

void CHandlerZoomBtns::ShowState(ITrigger* trigger) {
  if (!trigger) return;
  ZoomLevelMarker() = QueryZoomPercent();
  // The trigger is not touched again: its device is looked up anew.
  IDevice* device = g_stateHost && g_stateDevice ? g_stateHost->FindDeviceByHandle(g_stateDevice) : nullptr;
  if (!device) return;
  SendEventNotification(device->GetEventMgr(), MakeInformation(kZoomLevelInformation, ZoomLevelMarker(), device->GetHandle()));
}

void CHandlerZoomBtns::SetActionName(int steps) { SetParamInt(L"ActionName", steps); }

}  // namespace orn
