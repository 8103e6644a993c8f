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

}  // namespace orn
