#include "LabelFit.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"

namespace zephtest {
namespace {

// The hook module's path: beside the test program.
std::wstring HookModulePath() {
  const std::wstring self = SelfPath();
  return self.substr(0, self.rfind(L'\\') + 1) + L"zephlabelfit.dll";
}

bool MeasureElsewhere(HWND window, DWORD thread, FitResults& results, std::string& error) {
  static LONG requests = 0;
  const std::wstring path = HookModulePath();
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return error = "cannot load " + Narrow(path), false;
  auto* proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "LabelFitHook")));
  const LPARAM request = InterlockedIncrement(&requests);
  wchar_t name[64];
  FitMappingName(GetCurrentProcessId(), request, name);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FitResults), name);
  auto* shared = mapping ? static_cast<FitResults*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
  HHOOK hook = proc && shared ? SetWindowsHookExW(WH_CALLWNDPROC, proc, module, thread) : nullptr;
  if (hook) {
    shared->count = -1;
    DWORD_PTR answer = 0;
    // The hook has measured when the window's owner has taken the message.
    if (!SendMessageTimeoutW(window, RegisterWindowMessageW(kFitMessage), GetCurrentProcessId(), request,
                             SMTO_NORMAL, kLongWaitMs, &answer))
      error = "the window's owner did not take the measuring message";
    else if (shared->count < 0)
      error = "the hook module did not measure in the window's process";
    else
      results = *shared;
    UnhookWindowsHookEx(hook);
  } else {
    error = "cannot hook the window's thread (" + std::to_string(GetLastError()) + ")";
  }
  if (shared) UnmapViewOfFile(shared);
  if (mapping) CloseHandle(mapping);
  FreeLibrary(module);
  return error.empty();
}

std::string Describe(const FitRecord& r) {
  return "\"" + Narrow(r.text) + "\" (" + Narrow(r.cls) + " " + std::to_string(r.id) + ")";
}

}  // namespace

bool MeasureControls(HWND window, std::vector<FitRecord>& out, std::string& error) {
  out.clear();
  error.clear();
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &pid);
  if (!thread) return error = "no window", false;
  auto results = std::make_unique<FitResults>();
  if (pid == GetCurrentProcessId())
    MeasureChildren(window, *results);
  else if (!MeasureElsewhere(window, thread, *results, error))
    return false;
  out.assign(results->records, results->records + results->count);
  if (results->visible > results->count)
    return error = std::to_string(results->visible) + " visible controls, of which only " +
                   std::to_string(results->count) + " could be measured",
           false;
  return true;
}

std::vector<FitProblem> FitProblems(const std::vector<FitRecord>& controls, const FitOptions& options) {
  std::vector<FitProblem> problems;
  for (size_t i = 0; i < controls.size(); ++i) {
    FitRecord r = controls[i];
    bool excepted = false;
    for (const FitException& e : options.except) excepted = excepted || e.id == r.id;
    if (r.kind == FitKind::drawn) {
      bool declared = false;
      for (int id : options.drawn.ids) declared = declared || id == r.id;
      if (declared) {
        r.room.cx -= 2 * options.drawn.side;
        r.room.cy -= options.drawn.top;
      }
    }
    if (r.kind != FitKind::none && !excepted) {
      if (r.need.cx > r.room.cx)
        problems.push_back({r.id, Describe(r) + " is cut at the right: it needs " + std::to_string(r.need.cx) +
                                      " px of " + std::to_string(r.room.cx)});
      // (A pixel of the descent may go.)
      if (r.need.cy > r.room.cy + 1)
        problems.push_back({r.id, Describe(r) + " is cut below: it needs " + std::to_string(r.need.cy) + " px of " +
                                      std::to_string(r.room.cy)});
    }
    if (!options.overlap) continue;
    for (size_t k = i + 1; k < controls.size(); ++k) {
      RECT both{};
      if (IntersectRect(&both, &r.window, &controls[k].window))
        problems.push_back({r.id, Describe(r) + " overlaps " + Describe(controls[k])});
    }
  }
  return problems;
}

namespace {

// `nested`: a window inside the one the test named. One that goes while it is
// measured (a panel the page replaces) is no longer what a user reads; the
// window the test named must stay.
void CheckLabelFitOf(HWND window, const std::string& what, const FitOptions& options, bool nested) {
  std::vector<FitRecord> controls;
  std::string error;
  if (!MeasureControls(window, controls, error)) {
    if (nested && !IsWindow(window)) return;
    ADD_FAILURE() << what << ": " << (IsWindow(window) ? error : "the window went before it was measured");
    return;
  }
  for (const FitProblem& problem : FitProblems(controls, options)) ADD_FAILURE() << what << ": " << problem.message;
  if (!options.nested) return;
  // Taken first: a child that goes meanwhile would end a walk by its
  // siblings before the rest were measured.
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child) && GetWindow(child, GW_CHILD)) children.push_back(child);
  for (HWND child : children)
    CheckLabelFitOf(child, what + " > " + std::to_string(GetDlgCtrlID(child)), options, true);
}

}  // namespace

void CheckLabelFit(HWND window, const std::string& what, const FitOptions& options) {
  CheckLabelFitOf(window, what, options, false);
}

}  // namespace zephtest
