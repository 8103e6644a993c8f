// Desktop composition as the older plug-ins see it: "dwmapi.dll" loaded for
// as long as a cVistaHelper lives (its loading is the test for a system with
// composition), and DwmIsCompositionEnabled asked through it. Tests replace
// both answers through the call table. Beside it the parameter reads the
// handlers share.
#pragma once

#include <windows.h>

#include "DataTypes.h"

namespace pluggins {

// A handler parameter read as a decimal integer; not a number: 0; absent:
// the fallback (ParamInt: 0).
int ParamIntOr(const datalib::StringMap& parameters, const wchar_t* name, int fallback);
inline int ParamInt(const datalib::StringMap& parameters, const wchar_t* name) {
  return ParamIntOr(parameters, name, 0);
}

struct CompositionCalls {
  // Loads "dwmapi.dll"; null when it does not load.
  HMODULE (*load)();
  // DwmIsCompositionEnabled of the loaded library; E_NOTIMPL without it.
  HRESULT (*isEnabled)(HMODULE library, BOOL* enabled);
  void (*unload)(HMODULE library);
};

// The calls in use (the system's at start); returns the previous ones.
CompositionCalls SetCompositionCalls(const CompositionCalls& calls);
CompositionCalls SystemCompositionCalls();

class cVistaHelper {
 public:
  cVistaHelper() { Load(); }
  virtual ~cVistaHelper() { Unload(); }
  cVistaHelper(const cVistaHelper&) = delete;
  cVistaHelper& operator=(const cVistaHelper&) = delete;

  virtual void Load();
  virtual void Unload();
  bool IsLoaded() const { return m_module != nullptr; }
  // Only a call that succeeded and reported composition on counts; the
  // answer starts false, since a library may succeed without writing it.
  bool IsCompositionEnabled() const;

 private:
  HMODULE m_module = nullptr;
};

}  // namespace pluggins
