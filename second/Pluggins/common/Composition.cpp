#include "Composition.h"

#include <cwchar>

#include "ProcAddress.h"

namespace pluggins {

int ParamIntOr(const datalib::StringMap& parameters, const wchar_t* name, int fallback) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? fallback : static_cast<int>(std::wcstol(it->second.c_str(), nullptr, 10));
}

namespace {

HMODULE SystemLoad() { return LoadLibraryW(L"dwmapi.dll"); }

HRESULT SystemIsEnabled(HMODULE library, BOOL* enabled) {
  using Fn = HRESULT(WINAPI*)(BOOL*);
  const Fn query = BindExport<Fn>(library, "DwmIsCompositionEnabled");
  return query ? query(enabled) : E_NOTIMPL;
}

void SystemUnload(HMODULE library) { FreeLibrary(library); }

CompositionCalls g_calls = SystemCompositionCalls();

}  // namespace

CompositionCalls SystemCompositionCalls() { return {&SystemLoad, &SystemIsEnabled, &SystemUnload}; }

CompositionCalls SetCompositionCalls(const CompositionCalls& calls) {
  const CompositionCalls previous = g_calls;
  g_calls = calls;
  return previous;
}

void cVistaHelper::Load() {
  if (!m_module) m_module = g_calls.load();
}

void cVistaHelper::Unload() {
  if (m_module) g_calls.unload(m_module);
  m_module = nullptr;
}

bool cVistaHelper::IsCompositionEnabled() const {
  if (!m_module) return false;
  BOOL enabled = FALSE;
  return SUCCEEDED(g_calls.isEnabled(m_module, &enabled)) && enabled;
}

}  // namespace pluggins
