// What the hook-trigger tests share beside the test host: ActionHub.dll's
// exclusive-input exports, handlers that record their calls and the text a
// foreground report gives.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Handler.h"
#include "ProcAddress.h"

namespace hooktest {

using SetExclusiveHookFn = void (*)(orn::IHandler*, int);
using RemoveExclusiveHookFn = int (*)();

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
