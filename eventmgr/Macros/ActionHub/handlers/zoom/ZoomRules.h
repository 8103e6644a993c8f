// Zooming the program in front the way it understands: a key stroke, the
// wheel with Ctrl held, a click on its zoom slider, a window message or its
// automation interface, chosen by the executable name of the foreground
// program. Every zoom handler of the library goes through these.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "StdStr.h"

struct IVelmarisViewControl;

namespace orn {

// One step in (delta > 0) or out, in wheel units; target: the window the
// browser rules send the wheel to (null: none). A step while another runs
// is dropped; one let through while a program's view call waits adds its
// notches to that call.
void ZoomStep(int delta, HWND target);
// Lets the next step run even while one is taken as running (a new zoom
// key handler does this first).
void ClearZoomStepBusy();
// Back to normal size.
void ZoomReset();
// The level to show after a zoom: the marker, unless a step asked the
// program (-1): then Word's or PowerPoint's zoom, 0 when unknown.
LONG QueryZoomPercent();
// The marker (0 at a step's start, -1: ask the program).
LONG& ZoomLevelMarker();

void SendZoomWheel(int delta);
HWND GetBrowserTargetOrigin(POINT& point);
HWND GetBrowserTargetCentre(POINT& point);
LONG DriveZoomSlider(HWND window, LONG level, int delta);
bool CycleExplorerViewMode(HWND window, bool forward);
void RepaintRichEditChildren();

// Seams: whether the window flip is open (default: the flip handler's
// flag), and where a program's view control comes from (default, and with
// null: the automation server directory of VelmarisCOM.dll).
using FlipViewQuery = bool (*)();
FlipViewQuery SetFlipViewQuery(FlipViewQuery query);
using ViewControlSource = IVelmarisViewControl* (*)(const CStdStr<wchar_t>& processName);
ViewControlSource SetViewControlSource(ViewControlSource source);

// The view control the program (its executable name) offers, or none; held
// while the object lives: released at its end, with the directory's
// reference (and the apartment that joined) taken for it.
class ViewControl {
 public:
  explicit ViewControl(const CStdStr<wchar_t>& processName);
  ~ViewControl();
  ViewControl(const ViewControl&) = delete;
  ViewControl& operator=(const ViewControl&) = delete;
  explicit operator bool() const { return m_view != nullptr; }
  IVelmarisViewControl* operator->() const { return m_view; }

 private:
  IVelmarisViewControl* m_view = nullptr;
  bool m_directory = false;
};

// Whether the name is one of the names, without regard to case.
bool NameIsOneOf(const CStdStr<wchar_t>& name, std::initializer_list<const wchar_t*> names);
// The window's class name (up to 256 characters); empty without one.
std::wstring WindowClassOf(HWND window);

// Key strokes the rules and the rotate keys share: modifiers down in
// order, the key down, 20 ms, all up in reverse.
void TapWithModifiers(std::initializer_list<BYTE> modifiers, BYTE key);

}  // namespace orn
