// One window on the software canvas: its picture, its real rectangle, the
// place the layout gave it and the place it moves to, its highlight frame
// and shadow, drawn into the canvas's frame picture in canvas coordinates.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "StdStr.h"

namespace taskhop {

class Canvas;
class WindowPicture;
class ZBufferList;

class WindowTile {
 public:
  struct Scaled {
    WindowPicture* source;
    WindowPicture* scaled;
    int width, height;
  };

  WindowTile(Canvas* canvas, HWND window, const WINDOWPLACEMENT& placement, const CStdStr<wchar_t>& title,
             const CStdStr<wchar_t>& className, int bitsPerPixel);
  ~WindowTile();
  WindowTile(const WindowTile&) = delete;
  WindowTile& operator=(const WindowTile&) = delete;

  void SetHomeRect(int left, int top, int right, int bottom);
  void Interpolate(double x);
  RECT ZoomRect(const RECT& bounds) const;
  void SetZoomTarget(const RECT& bounds);
  void PrepareScaledPictures();
  WindowPicture* PictureForWidth(int width);
  void Draw(ZBufferList& zbuffer, int depth, WindowPicture& frame);
  void DrawHighlight(ZBufferList& zbuffer, int depth, WindowPicture& frame);
  void DrawShadow(ZBufferList& zbuffer, int depth, WindowPicture& frame, int width);

  bool minimised = false;
  double highlight = 1.0, startHighlight = 1.0, targetHighlight = 1.0;
  Canvas* canvas;
  CStdStr<wchar_t> title;
  CStdStr<wchar_t> className;
  WindowPicture* picture = nullptr;
  std::list<Scaled> scaledPictures;
  HWND window;
  bool shown = false;
  bool fixed = false;
  RECT windowRect{}, homeRect{}, currentRect{}, startRect{}, targetRect{}, workArea{};
  int kind = 3;
  WINDOWPLACEMENT placement{};
};

// Where a tile's rectangle meets the canvas: the process-wide canvas
// rectangle, whose left and top are subtracted from screen coordinates.
RECT& CanvasRect();

}  // namespace taskhop
