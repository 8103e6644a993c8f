#include "ZoomRules.h"

#include <exdisp.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Afx.h"
#include "AfxDisp.h"
#include "Automation.h"
#include "EarthSlots.h"
#include "Flip3D.h"
#include "KeyPress.h"
#include "MediaInterfaces.h"
#include "ProcessFinder.h"
#include "SendKeys.h"
#include "VelmarisCOM.h"
#include "WindowsHelper.h"
#include "ZoomSupport.h"

namespace orn {

namespace {

HWND g_target = nullptr;
std::atomic<bool> g_stepBusy{false};
std::atomic<bool> g_resetBusy{false};
LONG g_marker = 0;
FlipViewQuery g_flipQuery = &CHandler3DFlip::FlipActive;
ViewControlSource g_viewControls = nullptr;

// One view call in flight per program: steps that come while a program's
// call waits (a new zoom-keys handler lets them through) leave their
// notches here, and the call in flight applies them. Two calls that each
// read the value and then put value + 1 would lose a step.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};
std::mutex g_viewStepsLock;
std::map<std::wstring, long, NoCase> g_viewStepsPending;  // by process name

// Adds the notches to the program's call in flight: true. Without one,
// false; with `begin` this step's call is then the one in flight.
bool JoinViewStep(const std::wstring& key, long notches, bool begin) {
  std::lock_guard<std::mutex> hold(g_viewStepsLock);
  auto it = g_viewStepsPending.find(key);
  if (it != g_viewStepsPending.end()) {
    it->second += notches;
    return true;
  }
  if (begin) g_viewStepsPending.emplace(key, 0);
  return false;
}

// The call in flight: reads the value and puts it with its own notches and
// all that came meanwhile, and again while more came during its put.
void RunViewSteps(IVelmarisViewControl* view, const std::wstring& key, long notches) {
  for (;;) {
    long value = 0;
    const bool read = SUCCEEDED(view->get_ViewValue(&value));
    {
      std::lock_guard<std::mutex> hold(g_viewStepsLock);
      notches += std::exchange(g_viewStepsPending.find(key)->second, 0);
    }
    if (read) view->put_ViewValue(value + notches);
    std::lock_guard<std::mutex> hold(g_viewStepsLock);
    auto it = g_viewStepsPending.find(key);
    // A program that does not answer its read gets no later steps either.
    if (!read || it->second == 0) {
      g_viewStepsPending.erase(it);
      return;
    }
    notches = 0;
  }
}

// Clears a busy flag on every way out.
class BusyScope {
 public:
  explicit BusyScope(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
  ~BusyScope() {
    if (taken_) flag_ = false;
  }
  bool Taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

bool Is(const CStdStr<wchar_t>& name, std::initializer_list<const wchar_t*> names) { return NameIsOneOf(name, names); }

void Key(BYTE vk, bool up) { keybd_event(vk, 0, up ? KEYEVENTF_KEYUP : 0, 0); }
void Tap(BYTE vk) { TapWithModifiers({}, vk); }
void Ctrl(BYTE vk) { TapWithModifiers({VK_CONTROL}, vk); }
void CtrlAlt(BYTE vk) { TapWithModifiers({VK_CONTROL, VK_MENU}, vk); }

void Nudge() {
  mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
}

void Press(BYTE vk, bool up) {
  CKtPressKey presser;
  presser.PressKey(vk, up ? KEYEVENTF_KEYUP : 0);
}
void ShiftTap() {
  CKtPressKey presser;
  presser.PressKey(VK_SHIFT, 0);
  presser.PressKey(VK_SHIFT, KEYEVENTF_KEYUP);
}

void CtrlWheelSequence(int delta, bool shiftBeforeNudge = false) {
  Press(VK_CONTROL, false);
  SendZoomWheel(delta);
  Press(VK_CONTROL, true);
  if (shiftBeforeNudge) ShiftTap();
  Nudge();
  if (!shiftBeforeNudge) ShiftTap();
}

std::wstring ClassOf(HWND window) { return WindowClassOf(window); }

HWND TopOfForeground() {
  HWND foreground = GetForegroundWindow();
  return foreground ? GetAncestor(foreground, GA_ROOT) : nullptr;
}

// The office programs' running object, or null.
IDispatch* RunningOffice(OfficeProgram program) {
  CLSID clsid{};
  if (!ZoomOfficeClassId(program, clsid)) {
    StartZoomSupport();
    if (!ZoomOfficeClassId(program, clsid)) return nullptr;
  }
  return RunningDispatch(clsid);
}

// Follows property gets from the object; null on any failure.
COleDispatchDriver Walk(COleDispatchDriver from, std::initializer_list<DISPID> path) {
  for (DISPID id : path) {
    LPDISPATCH next = nullptr;
    from.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_DISPATCH, &next, nullptr);
    if (!next) AfxThrowOleException(E_POINTER);
    from.AttachDispatch(next);
  }
  return from;
}

// Word's zoom object's value: put when set, else read.
bool WordZoom(LONG* set, LONG& read) {
  IDispatch* app = RunningOffice(OfficeProgram::kWord);
  if (!app) return false;
  try {
    COleDispatchDriver zoom = Walk(COleDispatchDriver(app), {4, 14, 10});
    static const BYTE kLong[] = {VT_I4, 0};
    if (set)
      zoom.InvokeHelper(DISPID_VALUE, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kLong, *set);
    else
      zoom.InvokeHelper(DISPID_VALUE, DISPATCH_PROPERTYGET, VT_I4, &read, nullptr);
    return true;
  } catch (COleException* e) {
    e->Delete();
    return false;
  }
}

bool PowerPointZoom(LONG* set, LONG& read) {
  IDispatch* app = RunningOffice(OfficeProgram::kPowerPoint);
  if (!app) return false;
  try {
    COleDispatchDriver view = Walk(COleDispatchDriver(app), {2004, 2004});
    static const BYTE kLong[] = {VT_I4, 0};
    if (!set) {
      view.InvokeHelper(2004, DISPATCH_PROPERTYGET, VT_I4, &read, nullptr);
      return true;
    }
    try {
      view.InvokeHelper(2004, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kLong, *set);
    } catch (COleException* e) {
      e->Delete();
      view.InvokeHelper(2009, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kLong, 1L);
    }
    return true;
  } catch (COleException* e) {
    e->Delete();
    return false;
  }
}

void ExcelZoom100() {
  IDispatch* app = RunningOffice(OfficeProgram::kExcel);
  if (!app) return;
  try {
    COleDispatchDriver window = Walk(COleDispatchDriver(app), {759});
    static const BYTE kInt[] = {VT_INT, 0};
    window.InvokeHelper(663, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kInt, 100);
  } catch (COleException* e) {
    e->Delete();
  }
}

void ScriptedCall(const wchar_t* progId, std::initializer_list<DISPID> calls, bool firstTakes100) {
  try {
    COleDispatchDriver object;
    if (!object.CreateDispatch(progId)) return;
    static const BYTE kShort[] = {VT_I2, 0};
    bool first = true;
    for (DISPID id : calls) {
      if (first && firstTakes100)
        object.InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, kShort, 100);
      else
        object.InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
      first = false;
    }
  } catch (COleException* e) {
    e->Delete();
  }
}

void EarthReset() {
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(earth::kApplicationClass, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown))))
    return;
  OleRun(unknown);
  IUnknown* app = nullptr;
  unknown->QueryInterface(earth::kApplication, reinterpret_cast<void**>(&app));
  unknown->Release();
  if (!app) return;
  IUnknown* camera = nullptr;
  if (SUCCEEDED(earth::GetCamera(app, &camera)) && camera) {
    if (SUCCEEDED(earth::PutRange(camera, 6371000.0))) earth::SetCamera(app, camera);
    camera->Release();
  }
  app->Release();
}

void StepRow(CZoomedApp& record, int delta) {
  const CStdStr<wchar_t>& name = record.m_processName;
  const bool in = delta > 0;
  if (Is(name, {L"photoshopalbum.exe", L"photoshop album starter edition.exe", L"photoshopelementsorganizer.exe",
                L"ComponentLauncher.exe"})) {
    if (ZoomEnglishLayout()) {
      SendKeys(in ? L"^=" : L"^-");
    } else {
      record.m_zoomLevel = DriveZoomSlider(record.m_window, record.m_zoomLevel, delta);
      WriteBackZoomedApp(record);
    }
  } else if (Is(name, {L"medivane.exe"})) {
    Ctrl(in ? 'I' : 'O');
  } else if (Is(name, {L"bridge.exe"})) {
    Tap(in ? VK_RIGHT : VK_LEFT);
  } else if (Is(name, {L"iexplore.exe"})) {
    POINT origin{};
    HWND browser = GetBrowserTargetOrigin(origin);
    CStdStr<wchar_t> version;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      wchar_t text[64] = {};
      DWORD size = sizeof(text) - sizeof(wchar_t);
      DWORD type = 0;
      if (RegQueryValueExW(key, L"Version", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
          type == REG_SZ)
        version = text;
      RegCloseKey(key);
    }
    if (version.size() >= 2 && version[0] == L'6' && version[1] == L'.') {
      POINT cursor{};
      GetCursorPos(&cursor);
      const bool moved = g_target && WindowFromPoint(cursor) != browser;
      if (moved) {
        SetCursorPos(origin.x, origin.y);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 1, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 1, 0);
      }
      Press(VK_CONTROL, false);
      mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-delta), 8);
      Press(VK_CONTROL, true);
      Nudge();
      ShiftTap();
      g_marker = -1;
      if (moved) SetCursorPos(cursor.x, cursor.y);
    } else {
      Ctrl(in ? VK_OEM_PLUS : VK_OEM_MINUS);
    }
  } else if (Is(name, {L"firefox.exe", L"mozilla.exe", L"indesign.exe", L"netscp.exe", L"netscape.exe",
                       L"acrord32.exe", L"netscp6.exe", L"safari.exe", L"illustrator.exe", L"photoshop.exe",
                       L"imageready.exe"})) {
    Ctrl(in ? VK_OEM_PLUS : VK_OEM_MINUS);
  } else if (Is(name, {L"picasa2.exe"})) {
    Tap(in ? VK_UP : VK_DOWN);
  } else if (Is(name, {L"explorer.exe"})) {
    const std::wstring cls = ClassOf(TopOfForeground());
    if (!cls.empty()) CtrlWheelSequence(delta, cls != L"ShImgVw:CPreviewWnd");
  } else if (Is(name, {L"wpwin12.exe", L"wpwin13.exe", L"excel.exe", L"winword.exe", L"powerpnt.exe"})) {
    CtrlWheelSequence(delta);
  } else if (Is(name, {L"velmaris.exe"})) {
    SendZoomWheel(delta);
    Nudge();
  } else if (Is(name, {L"opera.exe", L"hpqimzone.exe"})) {
    Tap(in ? VK_ADD : VK_SUBTRACT);
  } else if (Is(name, {L"pi.exe", L"photogallery.exe", L"googleearth.exe"})) {
    SendZoomWheel(delta);
    Nudge();
    g_marker = -1;
  } else {
    CtrlWheelSequence(delta);
    g_marker = -1;
  }
}

void ResetRow(CZoomedApp& record) {
  const CStdStr<wchar_t>& name = record.m_processName;
  LONG hundred = 100, unused = 0;
  if (Is(name, {L"winword.exe"})) {
    WordZoom(&hundred, unused);
  } else if (Is(name, {L"powerpnt.exe"})) {
    PowerPointZoom(&hundred, unused);
  } else if (Is(name, {L"excel.exe"})) {
    ExcelZoom100();
    RepaintRichEditChildren();
  } else if (Is(name, {L"photoshopalbum.exe", L"photoshop album starter edition.exe",
                       L"photoshopelementsorganizer.exe"})) {
    record.m_zoomLevel = DriveZoomSlider(record.m_window, 100, 0);
    WriteBackZoomedApp(record);
  } else if (Is(name, {L"ComponentLauncher.exe"})) {
    Ctrl('0');
  } else if (Is(name, {L"paint shop pro x.exe"})) {
    if (HWND top = record.m_window ? GetAncestor(record.m_window, GA_ROOT) : nullptr)
      PostMessageW(top, WM_COMMAND, 32775, 0);
  } else if (Is(name, {L"medivane.exe"})) {
    Ctrl('F');
  } else if (Is(name, {L"acrord32.exe", L"acrobat.exe", L"illustrator.exe", L"quarkxpress.exe", L"indesign.exe"})) {
    Key(VK_CONTROL, false);
    Sleep(50);
    Key('1', false);
    Sleep(50);
    Key('1', true);
    Key(VK_CONTROL, true);
  } else if (Is(name, {L"iexplore.exe"})) {
    POINT origin{};
    const std::wstring cls = ClassOf(GetBrowserTargetOrigin(origin));
    if (cls == L"AVL_AVView") {
      Ctrl('1');
    } else if (cls == L"_WwG") {
      if (!WordZoom(&hundred, unused)) Ctrl('0');
    } else {
      Ctrl('0');
    }
  } else if (Is(name, {L"firefox.exe", L"mozilla.exe", L"netscp.exe", L"chrome.exe", L"safari.exe",
                       L"netscape.exe", L"windowsphotogallery.exe"})) {
    Ctrl('0');
  } else if (Is(name, {L"imageready.exe", L"pi.exe", L"photogallery.exe"})) {
    CtrlAlt('0');
  } else if (Is(name, {L"photoshop.exe", L"photoshopelements.exe"})) {
    SendKeys(L"^%0");
  } else if (Is(name, {L"photoshopelementseditor.exe"})) {
    SendKeys(L"^0");
  } else if (Is(name, {L"velmaris.exe"})) {
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    Nudge();
  } else if (Is(name, {L"ois.exe"})) {
    Ctrl('G');
  } else if (Is(name, {L"rundll32.exe"})) {
    if (ClassOf(TopOfForeground()) == L"ShImgVw:CPreviewWnd") Ctrl('B');
  } else if (Is(name, {L"explorer.exe"})) {
    HWND top = TopOfForeground();
    const std::wstring cls = ClassOf(top);
    if (cls == L"ShImgVw:CPreviewWnd")
      Ctrl('B');
    else if (cls == L"Photo_Lightweight_Viewer")
      CtrlAlt('0');
    else if (cls == L"ExploreWClass" || cls == L"ExplorerWClass" || cls == L"CabinetWClass")
      CycleExplorerViewMode(top, true);
  } else if (Is(name, {L"wpwin12.exe", L"wpwin13.exe"})) {
    ScriptedCall(L"WordPerfect.PerfectScript", {33287, 34501}, true);
  } else if (Is(name, {L"prwin12.exe", L"prwin13.exe"})) {
    ScriptedCall(L"Presentations.PerfectScript.12", {1230}, false);
  } else if (Is(name, {L"qpw.exe"})) {
    LockWindowUpdate(GetForegroundWindow());
    Press(VK_CONTROL, false);
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-120), 0);
    for (int i = 0; i < 5; ++i) {
      ShiftTap();
      mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-120), 0);
    }
    for (int i = 0; i < 3; ++i) {
      ShiftTap();
      mouse_event(MOUSEEVENTF_WHEEL, 0, 0, 120, 0);
    }
    Press(VK_CONTROL, true);
    ShiftTap();
    LockWindowUpdate(nullptr);
    Sleep(300);
  } else if (Is(name, {L"opera.exe"})) {
    Key(VK_F9, false);
    Key(VK_F9, true);
    Sleep(50);
    Press('6', false);
    Press('6', true);
  } else if (Is(name, {L"acdsee7.exe", L"acdsee8pro.exe", L"acdsee8.exe", L"acdseeqv.exe", L"acdsee9pro.exe",
                       L"acdsee9.exe"})) {
    Tap(VK_DIVIDE);
  } else if (Is(name, {L"googleearth.exe"})) {
    EarthReset();
  } else if (Is(name, {L"picasa2.exe", L"picasa3.exe"})) {
    Tap(VK_NEXT);
    Tap(VK_NEXT);
  }
}

struct SliderSearch {
  HWND slider = nullptr;
  HWND zoomIn = nullptr;
  HWND zoomOut = nullptr;
  int kind = 0;
};

BOOL CALLBACK FindSliderParts(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<SliderSearch*>(param);
  wchar_t text[51] = {};
  GetWindowTextW(child, text, 51);
  if (_wcsicmp(text, L"desktop.thumbnail.size.slider") == 0) {
    s->slider = child;
    s->kind = 0;
    return FALSE;
  }
  if (_wcsicmp(text, L"fixPhoto.mpZoomSlider") == 0) {
    s->slider = child;
    s->kind = 1;
    return !(s->zoomIn && s->zoomOut);
  }
  if (_wcsicmp(text, L"fitPhoto.zoomOut") == 0 || _wcsicmp(text, L"fixPhoto.zoomOut") == 0) {
    s->zoomOut = child;
    return !(s->kind == 1 && s->slider && s->zoomIn);
  }
  if (_wcsicmp(text, L"fitPhoto.zoomIn") == 0 || _wcsicmp(text, L"fixPhoto.zoomIn") == 0) {
    s->zoomIn = child;
    return !(s->kind == 1 && s->slider && s->zoomOut);
  }
  return TRUE;
}

BOOL CALLBACK RepaintRichEdit(HWND child, LPARAM) {
  wchar_t name[257] = {};
  GetClassNameW(child, name, 257);
  if (std::wcsstr(name, L"RichEdit")) {
    InvalidateRect(child, nullptr, TRUE);
    PostMessageW(child, WM_MOUSEMOVE, 0, 0);
  }
  return TRUE;
}

}  // namespace

bool NameIsOneOf(const CStdStr<wchar_t>& name, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names)
    if (_wcsicmp(name.c_str(), n) == 0) return true;
  return false;
}

std::wstring WindowClassOf(HWND window) {
  wchar_t name[257] = {};
  return window && GetClassNameW(window, name, 257) > 0 ? name : L"";
}

void TapWithModifiers(std::initializer_list<BYTE> modifiers, BYTE key) {
  for (BYTE m : modifiers) Key(m, false);
  Key(key, false);
  Sleep(20);
  Key(key, true);
  for (auto it = modifiers.end(); it != modifiers.begin();) Key(*--it, true);
}

LONG& ZoomLevelMarker() { return g_marker; }

FlipViewQuery SetFlipViewQuery(FlipViewQuery query) {
  const FlipViewQuery previous = g_flipQuery;
  g_flipQuery = query ? query : &CHandler3DFlip::FlipActive;
  return previous;
}

ViewControlSource SetViewControlSource(ViewControlSource source) {
  const ViewControlSource previous = g_viewControls;
  g_viewControls = source;
  return previous;
}

ViewControl::ViewControl(const CStdStr<wchar_t>& processName) {
  if (g_viewControls) {
    m_view = g_viewControls(processName);
    return;
  }
  VelmarisCOMDir::CVelmarisCOM* directory = VelmarisCOMDir::CVelmarisCOM::Construct();
  m_directory = true;
  void* view = nullptr;
  if (directory && SUCCEEDED(directory->GetCOMInterface(processName, kMediaViewControl, &view)))
    m_view = static_cast<IVelmarisViewControl*>(view);
}

ViewControl::~ViewControl() {
  if (m_view) m_view->Release();
  if (m_directory) VelmarisCOMDir::CVelmarisCOM::Destroy();
}

void ZoomStep(int delta, HWND target) {
  g_target = target;
  if (g_flipQuery()) {
    SendZoomWheel(delta);
    return;
  }
  BusyScope busy(g_stepBusy);
  if (!busy.Taken()) return;
  g_marker = 0;
  CZoomedApp record;
  if (!LookupZoomedApp(record)) return;
  const std::wstring key = record.m_processName.c_str();
  // The directory is not asked again while the program's call waits: a
  // hung program would hold this step too.
  if (JoinViewStep(key, delta / 120, false)) return;
  if (ViewControl view{record.m_processName}) {
    if (!JoinViewStep(key, delta / 120, true)) RunViewSteps(view.operator->(), key, delta / 120);
    return;
  }
  if (!record.m_known) {
    CtrlWheelSequence(delta);
    return;
  }
  StepRow(record, delta);
}

void ClearZoomStepBusy() { g_stepBusy = false; }

void ZoomReset() {
  BusyScope busy(g_resetBusy);
  if (!busy.Taken()) return;
  if (!ZoomProcessFinder()) StartZoomSupport();
  if (!ZoomProcessFinder()) return;
  CZoomedApp record;
  if (!LookupZoomedApp(record)) return;
  if (ViewControl view{record.m_processName}) {
    view->ResetView();
    return;
  }
  if (!record.m_known) {
    record.m_zoomLevel = 0;
    WriteBackZoomedApp(record);
    return;
  }
  ResetRow(record);
}

LONG QueryZoomPercent() {
  if (g_marker != -1) return g_marker;
  CZoomedApp record;
  if (!LookupZoomedApp(record) || !record.m_known) return 0;
  LONG value = 0;
  if (_wcsicmp(record.m_processName.c_str(), L"winword.exe") == 0) return WordZoom(nullptr, value) ? value : 0;
  if (_wcsicmp(record.m_processName.c_str(), L"powerpnt.exe") == 0) return PowerPointZoom(nullptr, value) ? value : 0;
  return 0;
}

void SendZoomWheel(int delta) {
  if (g_target) {
    POINT centre{};
    if (HWND window = GetBrowserTargetCentre(centre))
      PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(delta)),
                   MAKELPARAM(static_cast<WORD>(centre.x), static_cast<WORD>(centre.y)));
    return;
  }
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(delta), 0);
}

HWND GetBrowserTargetOrigin(POINT& point) {
  if (!g_target) {
    GetCursorPos(&point);
    return WindowFromPoint(point);
  }
  cWindowsHelper helper;
  if (HWND server = helper.GetChildWindow(g_target, L"Internet Explorer_Server")) g_target = server;
  RECT rect{};
  GetWindowRect(g_target, &rect);
  point = {rect.left, rect.top};
  return g_target;
}

HWND GetBrowserTargetCentre(POINT& point) {
  if (!g_target) {
    GetCursorPos(&point);
    return WindowFromPoint(point);
  }
  HWND target = GetBrowserTargetOrigin(point);
  RECT rect{};
  GetWindowRect(target, &rect);
  point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return target;
}

LONG DriveZoomSlider(HWND window, LONG level, int delta) {
  HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
  if (!top) return 0;
  SliderSearch s;
  EnumChildWindows(top, &FindSliderParts, reinterpret_cast<LPARAM>(&s));
  if (!s.slider) return 0;
  RECT rect{};
  GetWindowRect(s.slider, &rect);
  const LONG w = rect.right - rect.left;
  const bool reset = level == 100 && delta == 0;
  LONG span = w * 120 / 125 + 5;
  if (!reset && s.kind == 1 && s.zoomIn && s.zoomOut) {
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT button{};
    GetWindowRect(delta > 0 ? s.zoomIn : s.zoomOut, &button);
    SetCursorPos((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_MOVE, 0, 1, 0, 0);
    mouse_event(MOUSEEVENTF_MOVE, 0, static_cast<DWORD>(-1), 0, 0);
    Sleep(100);
    SetCursorPos(cursor.x, cursor.y);
    return 0;
  }
  if (reset) {
    if (s.kind != 0) {
      Ctrl('0');
      return 0;
    }
    span = w * 120 / 125 + 1;
  }
  LONG notches = delta / 120;
  if (level == 0) level = notches == 1 ? 119 : notches == -1 ? 81 : 100;
  if (level == 80 && notches == 1) notches = 3;
  if (level == 120 && notches == -1) notches = -3;
  const LONG next = level + notches;
  if (next < 80 || next > 120) return level;
  RECT client{};
  GetClientRect(s.slider, &client);
  const LONG x = client.left + span * (next - 80) / 40;
  const LONG y = client.top + (client.bottom - client.top) / 2;
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  PostMessageW(s.slider, WM_LBUTTONDOWN, 0, at);
  PostMessageW(s.slider, WM_LBUTTONUP, 0, at);
  return next;
}

bool CycleExplorerViewMode(HWND window, bool forward) {
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows))))
    return false;
  bool reached = false;
  for (LONG i = 0;; ++i) {
    VARIANT index;
    VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    IDispatch* item = nullptr;
    if (windows->Item(index, &item) != S_OK) break;
    if (!item) continue;
    IWebBrowserApp* app = nullptr;
    item->QueryInterface(IID_IWebBrowserApp, reinterpret_cast<void**>(&app));
    item->Release();
    if (!app) continue;
    SHANDLE_PTR handle = 0;
    app->get_HWND(&handle);
    if (reinterpret_cast<HWND>(handle) != window) {
      app->Release();
      continue;
    }
    IServiceProvider* provider = nullptr;
    IShellBrowser* browser = nullptr;
    IShellView* view = nullptr;
    IFolderView* folder = nullptr;
    app->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
    if (provider) provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, reinterpret_cast<void**>(&browser));
    if (browser) browser->QueryActiveShellView(&view);
    if (view) view->QueryInterface(IID_IFolderView, reinterpret_cast<void**>(&folder));
    if (folder) {
      reached = true;
      UINT mode = 0;
      folder->GetCurrentViewMode(&mode);
      for (int tries = 0; tries < 4; ++tries) {
        mode = forward ? mode % 7 + 1 : (mode + 5) % 7 + 1;
        if (mode == 2) mode = forward ? 3 : 1;
        folder->SetCurrentViewMode(mode);
        UINT now = 0;
        folder->GetCurrentViewMode(&now);
        if (now == mode) break;
      }
      folder->Release();
    }
    if (view) view->Release();
    if (browser) browser->Release();
    if (provider) provider->Release();
    app->Release();
    break;
  }
  windows->Release();
  return reached;
}

void RepaintRichEditChildren() {
  HWND top = TopOfForeground();
  if (!top) return;
  Sleep(10);
  EnumChildWindows(top, &RepaintRichEdit, 0);
  if (IsWindow(top)) InvalidateRect(top, nullptr, FALSE);
}

}  // namespace orn
