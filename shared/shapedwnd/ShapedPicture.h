// The shape and the painting of a marker window that shows a picture: the
// window's region is the picture's opaque pixels, one rectangle per run.
#pragma once

#include <windows.h>

namespace orn {

// The region of the bitmap's pixels whose colour lies outside
// [key, key + tolerance] in each channel; null for no bitmap or on failure.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance);

// The WM_PAINT work of such a window: the window takes the picture's shape
// (white transparent) and the picture is drawn; the halftone palette is made
// at the first paint into *palette. False without a paint context or picture.
bool PaintShapedPicture(HWND window, HBITMAP picture, HPALETTE* palette);

// The marker window whose class and title are `name`: the existing
// top-level one (with ownProcessOnly, only one of this process: another
// process's window cannot be driven from here), else a new topmost tool
// popup over the rectangle (one pixel wider and higher) with `object` as its
// creation parameter, the class registered for the module first when
// needed. Null on failure.
HWND CreateMarkerWindow(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, const RECT& rect, void* object,
                        bool ownProcessOnly = false);
// Moves the marker window over the rectangle (one pixel wider and higher),
// shows it without activating it and puts the cursor at (left + 20,
// top + 15).
void PlaceMarkerWindow(HWND window, const RECT& rect);
// The cursor position; (0, 0) when it cannot be read.
POINT CursorPositionOrOrigin();

}  // namespace orn
