// What every zoom-capable handler shares: one record per foreground window
// that was zoomed (its program, and the slider level of the photo
// organizers zoomed by clicking), and the support state those handlers
// start with their construction and end with their destruction: the
// process finder, a hidden window, the keyboard-layout flag and the class
// ids of the three office programs.
#pragma once

#include <windows.h>

#include "HiddenWnd.h"
#include "StdStr.h"

class CProcessFinder;

namespace orn {

struct CZoomedApp {
  CStdStr<wchar_t> m_processName;  // with its extension, e.g. "winword.exe"
  HWND m_window = nullptr;         // the list key
  LONG m_zoomLevel = 0;            // slider rules: 80..120, 0 when not known yet
  LONG m_known = 0;                // 1 for a program the zoom rules name
};

class CZoomBtnsWnd : public CHiddenWnd {
 public:
  static constexpr UINT kAdjustZoomLevel = WM_USER + 17;

 protected:
  // Adds lParam to the foreground record's level.
  LRESULT OnAdjustZoomLevel(WPARAM, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

enum class OfficeProgram { kWord, kExcel, kPowerPoint };

// Both answer 1. A start while started only retries the unresolved class ids.
int StartZoomSupport();
int EndZoomSupport();

// The entry of the foreground window (made at the head when new, after the
// entries of closed windows went), its fields copied into the record; false
// without a process finder. No pointer into the list leaves the lock.
bool LookupZoomedApp(CZoomedApp& record);
// Copies a changed record into the entry of its window, found again under
// the lock; nothing when that entry went meanwhile.
void WriteBackZoomedApp(const CZoomedApp& record);

bool ZoomSupportStarted();
CProcessFinder* ZoomProcessFinder();
bool ZoomEnglishLayout();
// False while the program id does not resolve.
bool ZoomOfficeClassId(OfficeProgram program, CLSID& out);
bool IsKnownZoomProgram(const wchar_t* processName);

// Test seams: where the layout name comes from, and what the list holds.
using KeyboardLayoutNameSource = BOOL(WINAPI*)(LPWSTR name);
KeyboardLayoutNameSource SetKeyboardLayoutNameSource(KeyboardLayoutNameSource source);
size_t ZoomedAppCount();
CZoomBtnsWnd* ZoomSupportWindow();

}  // namespace orn
