#include "AppOverrides.h"

#include <oleauto.h>

#include <cwchar>
#include <new>

#include "AfxDisp.h"
#include "Automation.h"
#include "SendKeys.h"

namespace orn {

namespace {

std::wstring ClassOfWindow(HWND window) {
  wchar_t name[101] = {};
  if (window) GetClassNameW(window, name, 101);
  return name;
}

bool ForegroundClassIs(std::initializer_list<const wchar_t*> names) {
  const std::wstring cls = ClassOfWindow(GetForegroundWindow());
  for (const wchar_t* name : names)
    if (_wcsicmp(cls.c_str(), name) == 0) return true;
  return false;
}

COleDispatchDriver Property(COleDispatchDriver& from, DISPID id) {
  LPDISPATCH next = nullptr;
  from.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_DISPATCH, &next, nullptr);
  if (!next) AfxThrowOleException(E_POINTER);
  return COleDispatchDriver(next);
}

void Keys(bool forward, const wchar_t* forwardKeys, const wchar_t* backKeys) {
  SendKeys(forward ? forwardKeys : backKeys);
}

HWND FindChild(HWND parent, const wchar_t* cls) {
  return parent ? FindWindowExW(parent, nullptr, cls, nullptr) : nullptr;
}

}  // namespace

IMacro* CHandlerAppOverrides::Create() {
  auto* made = new (std::nothrow) CHandlerAppOverrides;
  return made ? static_cast<IMacro*>(static_cast<IHandler*>(made)) : nullptr;
}

CHandlerAppOverrides::CHandlerAppOverrides() {
  DefineParamText(L"ActionName", L"");
  DefineParamText(L"ExeName", L"");
  m_haveOutlook = SUCCEEDED(CLSIDFromProgID(L"Outlook.Application", &m_outlook));
  m_havePowerPoint = SUCCEEDED(CLSIDFromProgID(L"PowerPoint.Application", &m_powerPoint));
  m_haveWord = SUCCEEDED(CLSIDFromProgID(L"Word.Application", &m_word));
}

int CHandlerAppOverrides::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"AppOverrides\"  ";
  return 1;
}

int CHandlerAppOverrides::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> exe, action;
  if (!GetParam(L"ExeName", exe) || !GetParam(L"ActionName", action)) return 0;
  const bool forward = _wcsicmp(action.c_str(), L"FORWARD") == 0;
  auto is = [&exe](const wchar_t* name) { return _wcsicmp(exe.c_str(), name) == 0; };
  try {
    if (is(L"outlook.exe")) {
      OutlookNavigate(forward);
      return 0;
    }
    if (is(L"msimn.exe"))
      PostOutlookExpressCommand(forward);
    else if (is(L"winword.exe"))
      WordNavigate(forward);
    else if (is(L"powerpnt.exe"))
      PowerPointNavigate(forward);
    else if (is(L"mm.exe"))
      Keys(forward, L"^{LEFT}", L"^{RIGHT}");
    else if (is(L"nlnotes.exe"))
      Keys(forward, L"+^{TAB}", L"^{TAB}");
    else if (is(L"excel.exe"))
      Keys(forward, L"^{PGUP}", L"^{PGDN}");
    else if (is(L"acrord32.exe") || is(L"acrobat.exe"))
      Keys(forward, L"{PGDN}", L"{PGUP}");
    else
      return 0;
  } catch (COleException* e) {
    e->Delete();
  } catch (...) {
  }
  return 1;
}

void CHandlerAppOverrides::PostOutlookExpressCommand(bool forward) {
  HWND foreground = GetForegroundWindow();
  if (ForegroundClassIs({L"Outlook Express Browser Class", L"ATH_Note"}))
    PostMessageW(foreground, WM_COMMAND, forward ? 40145 : 40146, 0);
}

void CHandlerAppOverrides::OutlookNavigate(bool forward) {
  if (!m_haveOutlook) return;
  // The message list of the main window, when it is in front.
  HWND top = GetForegroundWindow();
  while (top && GetParent(top)) top = GetParent(top);
  HWND frame = FindChild(top, L"rctrl_renwnd32");
  HWND afx = nullptr;
  for (const wchar_t* cls : {L"AfxWnd", L"AfxWnd32", L"AfxWndW", L"AfxWndA"})
    if ((afx = FindChild(frame, cls)) != nullptr) break;
  if (HWND list = FindChild(afx, L"SUPERGRID")) {
    SetForegroundWindow(list);
    SendKeys(forward ? L"{UP}" : L"{DOWN}");
  }
  // The mail item open in its own window.
  IDispatch* running = RunningDispatch(m_outlook);
  if (!running) return;
  try {
    COleDispatchDriver app(running);
    LPDISPATCH inspector = nullptr;
    app.InvokeHelper(274, DISPATCH_METHOD, VT_DISPATCH, &inspector, nullptr);
    if (!inspector) return;
    COleDispatchDriver window(inspector);
    COleDispatchDriver item = Property(window, 8450);
    long kind = 0;
    item.InvokeHelper(61450, DISPATCH_PROPERTYGET, VT_I4, &kind, nullptr);
    if (kind != 43) return;
    COleDispatchDriver bars = Property(window, 8448);
    LPDISPATCH menu = nullptr;
    bars.InvokeHelper(DISPID_VALUE, DISPATCH_PROPERTYGET, VT_DISPATCH, &menu, reinterpret_cast<const BYTE*>(VTS_BSTR),
                      L"Menu Bar");
    if (!menu) return;
    COleDispatchDriver bar(menu);
    VARIANT missing;
    VariantInit(&missing);
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    VARIANT id, recursive;
    VariantInit(&id);
    V_VT(&id) = VT_I4;
    V_I4(&id) = forward ? 359 : 360;
    VariantInit(&recursive);
    V_VT(&recursive) = VT_BOOL;
    V_BOOL(&recursive) = VARIANT_TRUE;
    static const BYTE kFive[] = {VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, 0};
    LPDISPATCH found = nullptr;
    bar.InvokeHelper(0x60040007, DISPATCH_METHOD, VT_DISPATCH, &found, kFive, &missing, &id, &missing, &missing,
                     &recursive);
    if (!found) return;
    COleDispatchDriver control(found);
    control.InvokeHelper(0x6004000C, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
  } catch (COleException* e) {
    e->Delete();
  }
}

void CHandlerAppOverrides::WordNavigate(bool forward) {
  if (!ForegroundClassIs({L"OpusApp"}) || !m_haveWord) return;
  IDispatch* running = RunningDispatch(m_word);
  if (!running) return;
  try {
    COleDispatchDriver app(running);
    COleDispatchDriver selection = Property(app, 5);
    selection.InvokeHelper(forward ? 174 : 175, DISPATCH_METHOD, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4), 1L);
  } catch (COleException* e) {
    e->Delete();
  }
}

void CHandlerAppOverrides::PowerPointNavigate(bool forward) {
  if (!m_havePowerPoint || !ForegroundClassIs({L"screenClass", L"PP"})) return;
  IDispatch* running = RunningDispatch(m_powerPoint);
  if (!running) return;
  COleDispatchDriver app(running);
  COleDispatchDriver window;
  try {
    window = Property(app, 2004);
  } catch (COleException* e) {
    // No active window: a slide show runs.
    e->Delete();
    Keys(forward, L"{LEFT}", L"{RIGHT}");
    return;
  }
  try {
    long view = 0;
    window.InvokeHelper(2006, DISPATCH_PROPERTYGET, VT_I4, &view, nullptr);
    if (view == 7) {
      Keys(forward, L"{LEFT}", L"{RIGHT}");
    } else if (view == 9) {
      COleDispatchDriver panes = Property(window, 2022);
      LPDISPATCH second = nullptr;
      panes.InvokeHelper(DISPID_VALUE, DISPATCH_METHOD, VT_DISPATCH, &second, reinterpret_cast<const BYTE*>(VTS_I4),
                         2L);
      if (!second) return;
      COleDispatchDriver pane(second);
      pane.InvokeHelper(2001, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
      Keys(forward, L"^{PGUP}", L"^{PGDN}");
    }
  } catch (COleException* e) {
    e->Delete();
  }
}

}  // namespace orn
