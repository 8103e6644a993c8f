#include "RotateBtns.h"

#include <cwchar>
#include <new>
#include <string>

#include "EarthSlots.h"
#include "KeyPress.h"
#include "MediaInterfaces.h"
#include "ProcessFinder.h"
#include "ZoomRules.h"

namespace orn {

namespace {

CProcessFinder* g_finder = nullptr;
bool g_fetched = false;
int g_fetches = 0;
bool g_inGo = false;

// The Earth link: the application and its camera, kept between turns.
IUnknown* g_earth = nullptr;
IUnknown* g_camera = nullptr;
bool g_earthOpen = false;

struct ComError {
  HRESULT hr;
};
void Check(HRESULT hr) {
  if (FAILED(hr)) throw ComError{hr};
}

bool Is(const CStdStr<wchar_t>& name, std::initializer_list<const wchar_t*> names) { return NameIsOneOf(name, names); }
std::wstring ClassOf(HWND window) { return WindowClassOf(window); }

void ClickAt(int x, int y) {
  POINT cursor{};
  GetCursorPos(&cursor);
  SetCursorPos(x, y);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  Sleep(100);
  SetCursorPos(cursor.x, cursor.y);
}

void ClickCentre(HWND window) {
  RECT r{};
  if (window && GetWindowRect(window, &r)) ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Ctrl and the key through the presser.
void PresserCtrl(std::initializer_list<BYTE> held, BYTE key) {
  CKtPressKey presser;
  for (BYTE m : held) presser.PressKey(m, 0);
  presser.PressKey(key, 0);
  presser.PressKey(key, KEYEVENTF_KEYUP);
  for (auto it = held.end(); it != held.begin();) presser.PressKey(*--it, KEYEVENTF_KEYUP);
}

struct ChildSearch {
  const wchar_t* prefixes[2];
  const wchar_t* contains;
  HWND found = nullptr;
};

BOOL CALLBACK FindRotateChild(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<ChildSearch*>(param);
  wchar_t text[260] = {};
  GetWindowTextW(child, text, 260);
  const std::wstring t = text;
  for (const wchar_t* p : s->prefixes)
    if (t.rfind(p, 0) == 0) s->found = child;
  if (t.find(s->contains) != std::wstring::npos) s->found = child;
  return s->found ? FALSE : TRUE;
}

BOOL CALLBACK FindCommandBar(HWND child, LPARAM param) {
  const std::wstring cls = ClassOf(child);
  wchar_t text[260] = {};
  GetWindowTextW(child, text, 260);
  const std::wstring t = text;
  static const wchar_t kJapanese[] = {0x66F8, 0x5F0F, 0x8A2D, 0x5B9A, 0};
  if (cls.rfind(L"MsoCommandBar", 0) == 0 && (t.rfind(L"Formatting", 0) == 0 || t == kJapanese)) {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

struct RightmostButton {
  HWND parent;
  HWND found = nullptr;
  LONG left = 0;
};
BOOL CALLBACK FindRightmostButton(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<RightmostButton*>(param);
  if (GetParent(child) != s->parent || ClassOf(child) != L"Button") return TRUE;
  RECT r{};
  GetWindowRect(child, &r);
  if (!s->found || r.left > s->left) {
    s->found = child;
    s->left = r.left;
  }
  return TRUE;
}

}  // namespace

int EnsureProcessFinder() {
  if (!g_fetched) {
    g_fetched = true;
    g_finder = CProcessFinder::Instance(false);
    ++g_fetches;
  }
  return 1;
}

CProcessFinder* RotateProcessFinder() { return g_finder; }
int ProcessFinderFetches() { return g_fetches; }

CHandlerRotateBtns::CHandlerRotateBtns() {
  DefineParamInt(L"ActionName", 1);
  DefineParamBool(L"ShowUIDlg", true);
  EnsureProcessFinder();
}

CHandlerRotateBtns::~CHandlerRotateBtns() { g_fetched = false; }

IMacro* CHandlerRotateBtns::Create() {
  auto* handler = new (std::nothrow) CHandlerRotateBtns;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

int CHandlerRotateBtns::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"RotateBtns\"  ";
  return 1;
}

bool CHandlerRotateBtns::IsSettingsHidden() {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return !show;
}

bool CHandlerRotateBtns::EarthLinkOpen() { return g_earthOpen; }

int CHandlerRotateBtns::Go(const wchar_t*, ITrigger*) {
  if (g_inGo) return 1;
  g_inGo = true;
  try {
    int action = 1;
    if (!GetParamInt(L"ActionName", action)) action = 1;
    // Only the sign counts.
    int direction = action > 0 ? 1 : action < 0 ? -1 : 0;
    if (GetAsyncKeyState(VK_CONTROL) < 0) direction = -direction;
    RotateOnce(direction);
  } catch (...) {
  }
  g_inGo = false;
  return 1;
}

int CHandlerRotateBtns::Stop(const wchar_t*, ITrigger*, int) {
  if (g_earthOpen) {
    StopTimer();
    CloseEarthLink();
  }
  return 1;
}

void CHandlerRotateBtns::Cancel(ITrigger* trigger) {
  CHandlerRepeater::Cancel(trigger);
  SetParamInt(L"RepeatFirstDelay", 0);
  SetParamInt(L"RepeatDelay", 0);
}

void CHandlerRotateBtns::CloseEarthLink() {
  if (g_camera) g_camera->Release();
  if (g_earth) g_earth->Release();
  g_camera = g_earth = nullptr;
  g_earthOpen = false;
}

void CHandlerRotateBtns::RotateEarth(bool left) {
  try {
    if (!g_earthOpen) {
      IUnknown* app = nullptr;
      Check(CoCreateInstance(earth::kApplicationClass, nullptr, CLSCTX_ALL, earth::kApplication,
                             reinterpret_cast<void**>(&app)));
      g_earth = app;
      IUnknown* camera = nullptr;
      Check(earth::GetCamera(g_earth, &camera));
      if (!camera) throw ComError{E_POINTER};
      g_camera = camera;
    }
    double heading = 0;
    Check(earth::GetHeading(g_camera, &heading));
    Check(earth::PutHeading(g_camera, heading + (left ? 1.0 : -1.0)));
    Check(earth::GetHeading(g_camera, &heading));
    if (left && heading > 180.0) Check(earth::PutHeading(g_camera, -179.0));
    if (!left && heading < -180.0) Check(earth::PutHeading(g_camera, 179.0));
    Check(earth::SetCamera(g_earth, g_camera));
    g_earthOpen = true;
    CHandlerRepeater::Go(L"", nullptr);
  } catch (const ComError&) {
    if (!g_earthOpen) CloseEarthLink();
  }
}

void CHandlerRotateBtns::RotateOnce(int direction) {
  CProcessFinder::WaitForegroundWindow();
  const CStdStr<wchar_t> name = g_finder ? g_finder->GetForegroundProcessName(0) : CStdStr<wchar_t>();
  if (ViewControl view{name}) {
    long value = 0;
    if (SUCCEEDED(view->get_ViewValue(&value))) view->put_ViewValue(value + direction * 90);
    return;
  }
  const bool left = direction < 0;
  HWND foreground = GetForegroundWindow();
  HWND top = foreground ? GetAncestor(foreground, GA_ROOT) : nullptr;
  if (Is(name, {L"acrord32.exe", L"acrobat.exe"})) {
    TapWithModifiers({VK_CONTROL, VK_SHIFT}, direction < 1 ? VK_OEM_MINUS : VK_OEM_PLUS);
  } else if (Is(name, {L"ACDSee7.exe", L"ACDSee8Pro.exe", L"ACDSee8.exe", L"ACDSeeQV.exe", L"ACDSee9Pro.exe",
                       L"ACDSee9.exe"})) {
    wchar_t text[64] = {};
    if (foreground) GetWindowTextW(foreground, text, 64);
    if (std::wstring(text) == L"ACD Slideshow") return;
    if (ClassOf(top) == L"AfxFrameOrView70")
      PostMessageW(top, WM_COMMAND, left ? 2328 : 2329, 0);
    else
      TapWithModifiers({VK_CONTROL, VK_MENU}, left ? VK_LEFT : VK_RIGHT);
  } else if (Is(name, {L"rundll32.exe", L"explorer.exe"})) {
    const std::wstring cls = ClassOf(top);
    if (cls == L"ShImgVw:CPreviewWnd")
      TapWithModifiers({VK_CONTROL}, left ? 'L' : 'K');
    else if (cls == L"Photo_Lightweight_Viewer")
      PresserCtrl({VK_CONTROL}, left ? VK_OEM_COMMA : VK_OEM_PERIOD);
  } else if (Is(name, {L"ois.exe"})) {
    HWND bar = nullptr;
    if (top) EnumChildWindows(top, &FindCommandBar, reinterpret_cast<LPARAM>(&bar));
    RECT r{};
    if (bar && GetWindowRect(bar, &r)) {
      const LONG height = r.bottom - r.top;
      ClickAt(r.left + height * (left ? 99 : 215) / 122, (r.top + r.bottom) / 2);
    }
  } else if (Is(name, {L"photoshop.exe", L"photoshopelements.exe", L"photoshopelementseditor.exe"})) {
    if (top) PostMessageW(top, WM_COMMAND, left ? 2992 : 2991, 0);
  } else if (Is(name, {L"photoshopalbum.exe", L"photoshopelementsorganizer.exe",
                       L"photoshop album starter edition.exe", L"ComponentLauncher.exe"})) {
    ChildSearch search{{L"fixPhoto.rotateLeft", L"rotate_left_tb"}, L"rotate.left"};
    if (!left) search = {{L"fixPhoto.rotateRight", L"rotate_right_tb"}, L"rotate.right"};
    if (top) EnumChildWindows(top, &FindRotateChild, reinterpret_cast<LPARAM>(&search));
    ClickCentre(search.found);
  } else if (Is(name, {L"medivane.exe"})) {
    TapWithModifiers({VK_CONTROL}, left ? 'L' : 'R');
  } else if (Is(name, {L"wlxphotogallery.exe"})) {
    TapWithModifiers({VK_CONTROL}, left ? VK_OEM_COMMA : VK_OEM_PERIOD);
  } else if (Is(name, {L"dllhost.exe"})) {
    POINT cursor{};
    GetCursorPos(&cursor);
    if (ClassOf(WindowFromPoint(cursor)) == L"Photos_PhotoCanvas")
      TapWithModifiers({VK_CONTROL}, left ? VK_OEM_COMMA : VK_OEM_PERIOD);
  } else if (Is(name, {L"bridge.exe"})) {
    TapWithModifiers({VK_CONTROL}, left ? VK_OEM_4 : VK_OEM_6);
  } else if (Is(name, {L"picasa2.exe", L"picasa3.exe"})) {
    if (left)
      PresserCtrl({VK_CONTROL, VK_SHIFT}, 'R');
    else
      PresserCtrl({VK_CONTROL}, 'R');
  } else if (Is(name, {L"pi.exe", L"windowsphotogallery.exe", L"photogallery.exe"})) {
    PresserCtrl({VK_CONTROL}, left ? VK_OEM_COMMA : VK_OEM_PERIOD);
  } else if (Is(name, {L"photoed.exe"})) {
    HWND dock = top ? FindWindowExW(top, nullptr, L"DockWndClass", nullptr) : nullptr;
    HWND dialog = dock ? FindWindowExW(dock, nullptr, L"#32770", nullptr) : nullptr;
    RightmostButton search{dialog};
    if (dialog) EnumChildWindows(dialog, &FindRightmostButton, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    for (int i = 0; i < (left ? 3 : 1); ++i) {
      if (i) Sleep(200);
      ClickCentre(search.found);
    }
  } else if (Is(name, {L"googleearth.exe"})) {
    RotateEarth(left);
  } else if (Is(name, {L"quikview.exe"})) {
    if (top) PostMessageW(top, WM_COMMAND, 222, 0);
  }
}

}  // namespace orn
