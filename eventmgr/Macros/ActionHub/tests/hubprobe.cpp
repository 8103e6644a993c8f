// A second process for the hook-trigger tests. It loads the ActionHub.dll it
// is given and answers by its exit code (0: as expected).
//   hubprobe exclusive DLL   no exclusive handler is registered here
//   hubprobe missing DLL     without OrnMon.dll the hook triggers and
//                            exclusive input answer and stay silent
//   hubprobe sync DLL        presses "SimpleSync" once, without a host
//   hubprobe flip DLL        presses "QuickSwitch" where the desktop is
//                            composed: it must hold exclusive input until
//                            a foreign key (as that input reports it) ends
//                            the flip
#include <windows.h>

#include <string>

#include "DesktopKit.h"
#include "HookTestKit.h"

namespace {

using CreateMacroFn = orn::IMacro* (*)(const wchar_t*);

enum Exit : int {
  kAsExpected = 0,
  kUsage = 1,
  kNotLoaded = 2,
  kRegisteredElsewhere = 3,
  kHookLibraryPresent = 4,
  kTriggerMissing = 5,
  kTriggerListens = 6,
  kNotRegistered = 7,
  kRegistrationLeft = 8,
};

int Exclusive(HMODULE hub) {
  hooktest::ExclusiveExports exclusive(hub);
  if (!exclusive.handler) return kNotLoaded;
  return *exclusive.handler == nullptr ? kAsExpected : kRegisteredElsewhere;
}

int Missing(HMODULE hub) {
  auto create = BindExport<CreateMacroFn>(hub, "CreateMacro");
  hooktest::ExclusiveExports exclusive(hub);
  if (!create || !exclusive.set) return kNotLoaded;
  for (const wchar_t* name : {L"ForegroundWindowNotifications", L"LockKeyNotifications"}) {
    auto* trigger = dynamic_cast<orn::ITrigger*>(create(name));
    if (!trigger) return kTriggerMissing;
    trigger->SetContext(nullptr, nullptr);
    const int started = trigger->OnInitComplete();
    trigger->Release();
    if (started != 0) return kTriggerListens;
  }
  auto* handler = new hooktest::RecordingHandler;
  exclusive.set(handler, 1);
  if (*exclusive.handler != handler) return kNotRegistered;
  zephtest::PumpMessages();
  if (exclusive.remove() != 0 || *exclusive.handler) return kRegistrationLeft;
  handler->Release();
  return GetModuleHandleW(L"OrnMon.dll") ? kHookLibraryPresent : kAsExpected;
}

int Sync(HMODULE hub) {
  auto create = BindExport<CreateMacroFn>(hub, "CreateMacro");
  auto* handler = create ? dynamic_cast<orn::IHandler*>(create(L"SimpleSync")) : nullptr;
  if (!handler) return kNotLoaded;
  const int answer = handler->Go(L"", nullptr);
  handler->Release();
  return answer == 1 ? kAsExpected : kUsage;
}

int Flip(HMODULE hub) {
  auto create = BindExport<CreateMacroFn>(hub, "CreateMacro");
  hooktest::ExclusiveExports exclusive(hub);
  auto* handler = create ? dynamic_cast<orn::IHandler*>(create(L"QuickSwitch")) : nullptr;
  if (!handler || !exclusive.handler) return kNotLoaded;
  handler->Go(L"", nullptr);
  const bool held = *exclusive.handler == handler;
  handler->Stop(nullptr, nullptr, 0);
  const bool given = *exclusive.handler == nullptr;
  handler->Release();
  if (!held) return kNotRegistered;
  return given ? kAsExpected : kRegistrationLeft;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return kUsage;
  const std::wstring role = argv[1];
  if (role == L"missing") {
    // Nothing but this folder and the system's may offer OrnMon.dll.
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    SetCurrentDirectoryW(self.substr(0, self.find_last_of(L'\\')).c_str());
    if (HMODULE present = LoadLibraryW(L"OrnMon.dll")) {
      FreeLibrary(present);
      return kHookLibraryPresent;
    }
  }
  HMODULE hub = LoadLibraryW(argv[2]);
  if (!hub) return kNotLoaded;
  if (role == L"exclusive") return Exclusive(hub);
  if (role == L"missing") return Missing(hub);
  if (role == L"sync") return Sync(hub);
  if (role == L"flip") return Flip(hub);
  return kUsage;
}
