// What the hook-trigger tests share: ActionHub.dll loaded by a fake event
// manager with the test plug-in, its exclusive-input exports, handlers that
// record their calls, the host's pointing devices with wheel-mode and
// special buttons, and a notification manager that records what it gets.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ActionHost.h"
#include "Handler.h"
#include "ProcAddress.h"
#include "Trigger.h"

namespace hooktest {

using SetExclusiveHookFn = void (*)(orn::IHandler*, int);
using RemoveExclusiveHookFn = int (*)();

// Dispatches every message waiting for this thread.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Call {
  std::wstring what;  // "Go" or "Stop"
  std::wstring argument;
  orn::ITrigger* trigger;
  int code;
  bool operator==(const Call& o) const {
    return what == o.what && argument == o.argument && trigger == o.trigger && code == o.code;
  }
};

// A handler that records Go and Stop; one that removes its exclusive
// registration when stopped, as the modal handlers do.
class RecordingHandler : public orn::CHandler {
 public:
  explicit RecordingHandler(RemoveExclusiveHookFn removeOnStop = nullptr) : removeOnStop_(removeOnStop) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"RecordingHandler\" ";
    return 1;
  }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    calls.push_back({L"Go", argument ? argument : L"<null>", trigger, 0});
    return 1;
  }
  int Stop(const wchar_t* argument, orn::ITrigger* trigger, int code) override {
    calls.push_back({L"Stop", argument ? argument : L"<null>", trigger, code});
    if (removeOnStop_) removeOnStop_();
    return 1;
  }
  std::vector<Call> calls;

 private:
  RemoveExclusiveHookFn removeOnStop_;
};

// A trigger that only stands where a button's trigger does.
class ButtonTrigger : public orn::CTrigger {
 public:
  void Release() override {}
  int GetClassString(CStdStr<wchar_t>&) override { return 0; }
  bool SupportsEvents(const wchar_t*) override { return true; }
  int OnInitComplete() override { return 1; }
};

// A pointing device whose wheel-mode and special buttons are what the test
// says.
class PointingDevice : public zephhost::FakeDevice {
 public:
  explicit PointingDevice(orn::DeviceHandle handle) : FakeDevice(handle) {}
  LONG GetDeviceClass() override { return orn::kPointingDevice; }
  orn::IButton* FindShiftwellButton(bool& flag, orn::ITriggerState*& state) override {
    flag = shiftwell != nullptr;
    state = nullptr;
    return shiftwell;
  }
  orn::IButton* FindSpecialButton(bool& flag, orn::ITriggerState*& state) override {
    flag = special != nullptr;
    state = nullptr;
    return special;
  }
  orn::IButton* shiftwell = nullptr;
  orn::IButton* special = nullptr;
};

struct Notified {
  LONG kind;
  std::wstring text;
  LONG countDuringCall;
};

// Records each notification; keeps a reference to every one when told to.
class RecordingNotifications : public orn::cNotificationManager {
 public:
  ~RecordingNotifications() override {
    for (orn::cEventNotificationHolder*& holder : kept) orn::ReleaseNotificationHolder(holder);
  }
  void Notify(orn::cEventNotificationHolder** holder) override {
    got.push_back({(*holder)->notification->m_kind, std::wstring((*holder)->notification->m_text),
                   (*holder)->count});
    if (keep) {
      ++(*holder)->count;
      kept.push_back(*holder);
    }
  }
  void Subscribe(orn::cEventStubBase*) override {}
  void Unsubscribe(orn::cEventStubBase*) override {}
  std::vector<Notified> got;
  std::vector<orn::cEventNotificationHolder*> kept;
  bool keep = false;
};

struct HandlerQuery {
  orn::ITrigger* trigger;
  std::wstring event;
  bool wheel;
};

// The fake event manager with pointing devices, the handlers it would run
// for a trigger (by trigger and wheel flag) and its notification manager.
class Host : public zephhost::FakeEventMgr {
 public:
  using FakeEventMgr::FakeEventMgr;
  orn::IDevice* GetDeviceOfClass(LONG deviceClass, int index) override {
    if (deviceClass != orn::kPointingDevice || index < 0 || index >= static_cast<int>(pointing.size()))
      return nullptr;
    return pointing[static_cast<size_t>(index)];
  }
  orn::IHandler* FindTriggerHandler(orn::ITrigger* trigger, const wchar_t* event, bool wheel) override {
    queries.push_back({trigger, event, wheel});
    for (const auto& entry : handlers)
      if (entry.trigger == trigger && entry.wheel == wheel) return entry.handler;
    return nullptr;
  }
  orn::cNotificationManager* GetNotificationManager() override { return &notifications; }

  struct Assigned {
    orn::ITrigger* trigger;
    bool wheel;
    orn::IHandler* handler;
  };
  std::vector<orn::IDevice*> pointing;
  std::vector<Assigned> handlers;
  std::vector<HandlerQuery> queries;
  RecordingNotifications notifications;
};

// The exclusive-input exports of a loaded ActionHub.dll.
struct ExclusiveExports {
  explicit ExclusiveExports(HMODULE hub)
      : set(BindExport<SetExclusiveHookFn>(hub, "SetExclusiveHook")),
        remove(BindExport<RemoveExclusiveHookFn>(hub, "RemoveExclusiveHook")),
        handler(BindExport<orn::IHandler**>(hub, "s_pHandler")) {}
  SetExclusiveHookFn set;
  RemoveExclusiveHookFn remove;
  orn::IHandler** handler;
};

inline std::wstring WindowProcessText(HWND window, DWORD pid) {
  return std::to_wstring(static_cast<int>(reinterpret_cast<LONG_PTR>(window))) + L"," + std::to_wstring(pid);
}

}  // namespace hooktest
