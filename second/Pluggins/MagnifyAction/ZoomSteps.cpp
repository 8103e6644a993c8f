/*
 * Turns a zoom amount into injected keyboard and mouse input, so it reaches whatever program
 * currently has the input focus or lies under the pointer. StepFor picks a function from a table
 * by program file name, and the caller then runs that function with the amount. Some steps decide
 * further at run time, from window classes, the Windows version or the browser version. The two
 * atomics at the top are the state kept between calls: the English-layout flag that
 * KeystrokeString obeys, and the source of the layout name.
 */
#include "ZoomSteps.h"

#include <atomic>
#include <cwchar>

#include "KeyStrokes.h"
#include "LibraryLock.h"

namespace pluggins {
namespace zoom {

namespace {

// Starts false, so KeystrokeString sends nothing until SetEnglishLayout(true) has been called.
std::atomic<bool> g_english{false};
std::atomic<LayoutNameSource> g_layoutName{&GetKeyboardLayoutNameW};

void Key(BYTE vk, bool up) { keybd_event(vk, 0, up ? KEYEVENTF_KEYUP : 0, 0); }

// Blocks the calling thread for the pause while the key is held down.
void Tap(BYTE vk, DWORD pause) {
  Key(vk, false);
  Sleep(pause);
  Key(vk, true);
}

// The signed amount travels in an unsigned parameter: -120 is passed as its two's complement and
// read back as a backward turn.
void Wheel(int d, ULONG_PTR extra = 0) { mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(d), extra); }

// A relative movement there and back, after which programs look at the
// modifier state again.
void Jiggle() {
  mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
}

bool In(int d) { return d > 0; }

// The machine's browser version text; empty when it is not a string value.
std::wstring BrowserVersion() {
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  // The size is in bytes, 128 here. A longer text makes the call fail and so also gives an empty
  // result.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version", RRF_RT_REG_SZ, nullptr,
                   text, &size) != ERROR_SUCCESS)
    return {};
  return text;
}

bool WindowsSixOnNt() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
}

}  // namespace

// Ctrl has to be down before the notch and stay down until after it, since the receiver reads the
// modifier together with the wheel event. The sleeps keep the injected events apart in time, so
// one call takes at least 40 ms.
void Generic(int d) {
  Key(VK_CONTROL, false);
  Sleep(10);
  Wheel(d);
  Sleep(10);
  Key(VK_CONTROL, true);
  Sleep(10);
  Jiggle();
  Key(VK_SHIFT, false);
  Sleep(10);
  Key(VK_SHIFT, true);
}

void PlainWheel(int d) {
  Wheel(d);
  Jiggle();
}

void KeypadPlusMinus(int d) { Tap(In(d) ? VK_ADD : VK_SUBTRACT, 30); }

void CtrlKeypadPlusMinus(int d) {
  const BYTE key = In(d) ? VK_ADD : VK_SUBTRACT;
  Key(VK_CONTROL, false);
  Key(key, false);
  Sleep(20);
  Key(key, true);
  Key(VK_CONTROL, true);
  Jiggle();
  Tap(VK_SHIFT, 20);
}

void CtrlPlusMinus(int d) {
  const BYTE key = In(d) ? VK_OEM_PLUS : VK_OEM_MINUS;
  Key(VK_CONTROL, false);
  Key(key, false);
  Sleep(30);
  Key(key, true);
  Key(VK_CONTROL, true);
}

void LeftRightArrows(int d) { Tap(In(d) ? VK_RIGHT : VK_LEFT, 30); }

void UpDownArrows(int d) { Tap(In(d) ? VK_UP : VK_DOWN, 30); }

void KeystrokeString(int d) {
  if (g_english) datalib::SendKeys(In(d) ? L"^=" : L"^-");
}

void PictureViewer(int d) {
  HWND top = GetForegroundWindow();
  // Climbs until GetParent gives null, which leaves the last window found in top. GetParent also
  // returns the owner of a popup, so a dialog leads to its owner.
  for (HWND parent = top; parent; parent = GetParent(parent)) top = parent;
  if (!top) return;
  wchar_t name[257] = {};
  if (!GetClassNameW(top, name, 257)) return;
  if (SameNoCase(name, L"ShImgVw:CPreviewWnd") || WindowsSixOnNt())
    Generic(d);
  else
    PlainWheel(d);
}

void Browser(int d) {
  POINT pointer{};
  GetCursorPos(&pointer);
  if (SameNoCase(ClassOf(WindowFromPoint(pointer), 257).c_str(), L"AVL_AVView")) {
    Generic(d);
    return;
  }
  // "6.0.2900" matches and "7.0" does not; an empty version is no match either and falls through
  // to the keystrokes.
  if (BrowserVersion().compare(0, 2, L"6.") == 0) {
    Key(VK_CONTROL, false);
    // The sign is reversed for this version: an amount of 120 goes out as -120.
    Wheel(-d, 8);
    Key(VK_CONTROL, true);
    Jiggle();
    Key(VK_SHIFT, false);
    Key(VK_SHIFT, true);
    return;
  }
  datalib::SendKeys(In(d) ? L"^{+}" : L"^{-}");
}

Step StepFor(const std::wstring& program) {
  struct Row {
    const wchar_t* programs[6];  // to the first null
    Step step;
  };
  // Slots a row leaves out are null. A row may fill all six and then has no closing null, which is
  // why the search tests each slot instead of looking for an end mark. The first match wins.
  static const Row kTable[] = {
      {{L"photoshopalbum.exe", L"photoshop album starter edition.exe", L"ComponentLauncher.exe",
        L"photoshopelementsorganizer.exe"},
       &KeystrokeString},
      {{L"bridge.exe"}, &LeftRightArrows},
      {{L"acrord32.exe", L"acrobat.exe"}, &Generic},
      {{L"iexplore.exe"}, &Browser},
      {{L"firefox.exe"}, &Generic},
      {{L"mozilla.exe", L"indesign.exe", L"netscp.exe", L"netscape.exe", L"netscp6.exe", L"imageready.exe"},
       &CtrlPlusMinus},
      {{L"picasa2.exe"}, &UpDownArrows},
      {{L"photoshop.exe"}, &CtrlKeypadPlusMinus},
      {{L"illustrator.exe", L"photoshopelements.exe"}, &Generic},
      {{L"explorer.exe"}, &PictureViewer},
      {{L"wpwin12.exe", L"wpwin13.exe"}, &Generic},
      {{L"velmaris.exe"}, &PlainWheel},
      {{L"opera.exe"}, &KeypadPlusMinus},
      {{L"excel.exe", L"winword.exe", L"powerpnt.exe"}, &Generic},
      {{L"pi.exe", L"photogallery.exe", L"googleearth.exe"}, &PlainWheel},
      {{L"hpqimzone.exe"}, &KeypadPlusMinus},
  };
  for (const Row& row : kTable)
    for (const wchar_t* name : row.programs)
      if (name && SameNoCase(program.c_str(), name)) return row.step;
  return &Generic;
}

bool ReadEnglishLayout() {
  wchar_t name[KL_NAMELENGTH] = {};
  if (!g_layoutName.load()(name)) return false;
  wchar_t* end = nullptr;
  // The name is hexadecimal text: "00000409" gives 0x409, whose low ten bits are 0x009, the
  // primary language English. "00000809" gives the same 0x009, so regional variants count too,
  // while "00000407" gives 0x007 and does not.
  const unsigned long layout = std::wcstoul(name, &end, 16);
  // No digits at all, or characters left over after them, count as not English.
  if (end == name || *end) return false;
  return (layout & 0x3FF) == LANG_ENGLISH;
}

void SetEnglishLayout(bool english) { g_english = english; }
bool EnglishLayout() { return g_english; }

LayoutNameSource SetLayoutNameSource(LayoutNameSource source) {
  // Null puts the system function back, so the stored pointer is never null when ReadEnglishLayout
  // calls it.
  return g_layoutName.exchange(source ? source : &GetKeyboardLayoutNameW);
}

}  // namespace zoom
}  // namespace pluggins
