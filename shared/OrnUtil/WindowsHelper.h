// Whether desktop composition is in effect, and small window look-ups.
#pragma once

#include <windows.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

class ORNUTIL_API cVistaHelper {
 public:
  cVistaHelper();
  virtual ~cVistaHelper();
  // The object owns its module handle: a copy would free it twice.
  cVistaHelper(const cVistaHelper&) = delete;
  cVistaHelper& operator=(const cVistaHelper&) = delete;

  // The composition library is loaded.
  bool IsVista() const { return m_module != nullptr; }
  bool IsDWMCompositionEnabled();

 protected:
  virtual void Initialize();
  virtual void ShutDown();
  bool IsVistaHomeBasic();
  // Composition counts when the query succeeded and reported it on, except
  // on the Home Basic edition.
  static bool CompositionInEffect(HRESULT queryResult, BOOL enabled, bool homeBasic);

  static constexpr const wchar_t* kLibrary = L"dwmapi.dll";

 private:
  using IsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);

  HMODULE m_module = nullptr;
  IsCompositionEnabledFn m_isCompositionEnabled = nullptr;
};

class ORNUTIL_API cWindowsHelper {
 public:
  cWindowsHelper() = default;
  ~cWindowsHelper() = default;
  cWindowsHelper(const cWindowsHelper&) = default;
  cWindowsHelper& operator=(const cWindowsHelper&) = default;

  // The focus window of the thread that owns the window (its input joined
  // briefly); null when the input cannot be joined.
  static HWND GetFocusWindow(HWND window);
  // The descendant of parent whose class is className (without regard to
  // case) enumerated last, or null.
  HWND GetChildWindow(HWND parent, const CStdStr<wchar_t>& className);
  static CStdStr<wchar_t> HandleToString(HWND window);

 protected:
  static BOOL CALLBACK EnumChildProc(HWND window, LPARAM parameter);

 private:
  HWND m_found = nullptr;
  CStdStr<wchar_t> m_className;
};
