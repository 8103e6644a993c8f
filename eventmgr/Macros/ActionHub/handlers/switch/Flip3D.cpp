#include "Flip3D.h"

#include <cwchar>
#include <new>

#include "ExclusiveInput.h"
#include "WindowsHelper.h"

namespace orn {

namespace {

CHandler3DFlip* g_shared = nullptr;
int g_references = 0;
bool g_flipActive = false;

bool SystemComposition() {
  cVistaHelper vista;
  return vista.IsDWMCompositionEnabled();
}

CHandler3DFlip::CompositionFn g_composition = &SystemComposition;

void Key(BYTE vk, bool up) { keybd_event(vk, 0, up ? KEYEVENTF_KEYUP : 0, 0); }

}  // namespace

void SendFlipKeys() {
  Key(VK_CONTROL, false);
  Key(VK_RWIN, false);
  Key(VK_TAB, false);
  Key(VK_TAB, true);
  Key(VK_RWIN, true);
  Key(VK_CONTROL, true);
}

bool& FiveSwitchFlipActive() {
  static bool active = false;
  return active;
}

CHandler3DFlip::CompositionFn CHandler3DFlip::SetCompositionQuery(CompositionFn query) {
  const CompositionFn previous = g_composition;
  g_composition = query ? query : &SystemComposition;
  return previous;
}

IMacro* CHandler3DFlip::Create() {
  if (g_shared) {
    ++g_references;
    return static_cast<IMacro*>(static_cast<IHandler*>(g_shared));
  }
  g_shared = new (std::nothrow) CHandler3DFlip;
  if (!g_shared) return nullptr;
  g_references = 1;
  return static_cast<IMacro*>(static_cast<IHandler*>(g_shared));
}

void CHandler3DFlip::Release() {
  if (g_flipActive) EndFlip(nullptr);
  if (--g_references > 0) return;
  g_references = 0;
  if (g_shared == this) g_shared = nullptr;
  delete this;
}

bool CHandler3DFlip::FlipActive() { return g_flipActive; }

bool CHandler3DFlip::CompositionOn() { return g_composition(); }

int CHandler3DFlip::References() { return g_references; }

int CHandler3DFlip::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Handler3DFlip\"  ";
  return 1;
}

int CHandler3DFlip::Go(const wchar_t*, ITrigger*) {
  if (!g_composition()) return m_classic.Stop(L"", nullptr, 0);
  if (g_flipActive) {
    EndFlip(L"");
    return 1;
  }
  if (FiveSwitchFlipActive()) return 1;
  g_flipActive = true;
  SendFlipKeys();
  Sleep(250);
  SetExclusiveHook(this, 1);
  return 1;
}

int CHandler3DFlip::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (!trigger) EndFlip(argument);
  return 1;
}

void CHandler3DFlip::EndFlip(const wchar_t* argument) {
  if (!g_flipActive) return;
  RemoveExclusiveHook();
  if (argument && _wcsicmp(argument, L"Mouse") == 0) {
    // Absolute coordinates are 0 to 65535 over the primary screen.
    POINT at{};
    GetCursorPos(&at);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const DWORD x = cx > 1 ? static_cast<DWORD>(MulDiv(at.x, 65535, cx - 1)) : 0;
    const DWORD y = cy > 1 ? static_cast<DWORD>(MulDiv(at.y, 65535, cy - 1)) : 0;
    mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, x, y, 0, 0);
    mouse_event(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP, x, y, 0, 0);
  } else {
    Key(VK_RETURN, false);
    Sleep(50);
    Key(VK_RETURN, true);
    Sleep(500);
  }
  g_flipActive = false;
}

}  // namespace orn
