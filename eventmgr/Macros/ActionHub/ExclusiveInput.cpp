// The exclusive registration is kept per process: a handler pointer means
// nothing in another one.

#include "ExclusiveInput.h"

#include "TriggerHook.h"

namespace {

int g_count = 0;
int g_flag = 0;  // stored for the registering handler, never read
orn::CTriggerForExclusiveModeHelper* g_helper = nullptr;

}  // namespace

extern "C" {

orn::IHandler* s_pHandler = nullptr;

void SetExclusiveHook(orn::IHandler* handler, int flag) {
  if (orn::IHandler* previous = s_pHandler) {
    previous->Stop(nullptr, nullptr, 0);
    RemoveExclusiveHook();
  }
  if (!handler) return;
  s_pHandler = handler;
  g_flag = flag;
  if (g_count == 0) {
    orn::IMacro* macro = orn::CTriggerForExclusiveModeHelper::Create();
    g_helper = dynamic_cast<orn::CTriggerForExclusiveModeHelper*>(macro);
    if (!g_helper) {
      // Without its watch the handler is not registered: it runs as a
      // plain one, ended by its own release only.
      if (macro) macro->Release();
      s_pHandler = nullptr;
      g_flag = 0;
      return;
    }
    g_helper->OnInitComplete();
  }
  ++g_count;
}

int RemoveExclusiveHook() {
  if (g_count <= 0) return g_count;
  s_pHandler = nullptr;
  g_flag = 0;
  if (--g_count > 0) return g_count;
  orn::CTriggerForExclusiveModeHelper* helper = g_helper;
  g_helper = nullptr;
  if (helper) helper->Release();
  return 0;
}

}  // extern "C"
