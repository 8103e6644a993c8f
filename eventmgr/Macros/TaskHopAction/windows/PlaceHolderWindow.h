// The placeholder: an invisible window dressed with the title and icons of a
// small minimised window and printed in its place, so that the window gets
// a recognisable picture without being restored.
#pragma once

#include "BaseWindow.h"
#include "StdStr.h"

namespace taskhop {

class PlaceHolderWindow : public BaseWindow {
 public:
  explicit PlaceHolderWindow(BaseWindow* parent);
  ~PlaceHolderWindow() override;

  void Paint(HDC dc) override;
  void OnCreated() override;
  void OnTimer() override {}

  void Park();
  void SetUp(const CStdStr<wchar_t>& title, int width, int height, HWND window);

  HICON BigIcon() const { return m_bigIcon; }

  struct Icons {
    HICON big = nullptr, small = nullptr;
    HWND window = nullptr;
  };
  // The icons of the window and its owners (the farthest owner's win); the
  // program's first icon, else the system's, when no big one is found.
  static Icons LookUpIcons(HWND window);

 private:
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
};

}  // namespace taskhop
