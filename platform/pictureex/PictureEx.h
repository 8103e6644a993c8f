// A static control that shows an animated GIF from the resources: loaded
// once, started and stopped on request. GDI+ must be running (the owner
// starts it); user-interface thread only.
#pragma once

#include "Afx.h"

#include <vector>

namespace Gdiplus {
class Bitmap;
}

class CPictureEx : public CStatic {
 public:
  CPictureEx() = default;
  ~CPictureEx() override;
  CPictureEx(const CPictureEx&) = delete;
  CPictureEx& operator=(const CPictureEx&) = delete;

  // The GIF resource of that name and type in the module; the control takes
  // the picture's size. FALSE for a missing or unreadable resource.
  BOOL Load(HINSTANCE instance, const wchar_t* name, const wchar_t* type);
  // Starts the animation from the first frame (a picture of one frame is
  // just shown). FALSE when nothing is loaded.
  BOOL Draw();
  void Stop();
  void UnLoad();

  SIZE GetSize() const { return size_; }
  int FrameCount() const { return static_cast<int>(delays_.size()); }
  int CurrentFrame() const { return frame_; }
  bool IsPlaying() const { return playing_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowFrame(int frame);
  void Paint(HDC dc);

  Gdiplus::Bitmap* image_ = nullptr;
  HGLOBAL block_ = nullptr;
  SIZE size_{0, 0};
  // Each frame's time on screen, in milliseconds.
  std::vector<UINT> delays_;
  int frame_ = 0;
  bool playing_ = false;
};
