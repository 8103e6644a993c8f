// The measurements behind the label-fit check, taken inside the process that
// owns the window: a control's font handle means nothing elsewhere. Plain
// data only, so that the hook module (labelfit/) can write them into a file
// mapping that the test reads.
#pragma once

#include <windows.h>

namespace zephtest {

enum class FitKind : int {
  none = 0,   // not measured (an icon, a frame, an owner-drawn control, ...)
  label = 1,  // a Static with text: left, centred, right or simple
  box = 2,    // a check box or radio button: the box beside its text
  push = 3,   // a push button's caption
  drawn = 4,  // an owner-drawn button's caption: one line, '&' as it stands, in
              // its WM_GETFONT font, the whole client its room less the
              // margins the test declares
  group = 5,  // a group box's caption on its frame's top edge
  combo = 6,  // the text a combo box shows in its field (its selection)
};

struct FitRecord {
  int id;
  FitKind kind;
  LONG style;
  RECT window;  // on the screen
  SIZE client;
  SIZE room;    // what the control gives its text
  SIZE need;    // the whole text's extent in the control's own font, wrapped at room.cx where it wraps
  int length;   // the whole text's length; text holds its start, for messages
  wchar_t cls[32];
  wchar_t text[224];
};

constexpr int kMaxFitRecords = 512;

struct FitResults {
  int count;    // -1 until the owner has measured
  int visible;  // the visible children, more than count when they did not all fit
  FitRecord records[kMaxFitRecords];
};

// Measures every visible child of parent that lies at least partly in its
// client area, in z order; from the thread that owns it or another thread
// of its process. The count written.
int MeasureChildren(HWND parent, FitResults& out);

// The message that asks the hook to measure a window's children: wParam is
// the asking process, lParam its request number; the results go into the
// mapping FitMappingName(wParam, lParam) names.
constexpr wchar_t kFitMessage[] = L"ZephLabelFitMeasure";
void FitMappingName(DWORD pid, LPARAM request, wchar_t (&name)[64]);

}  // namespace zephtest
