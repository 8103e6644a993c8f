// The title band: a borderless, click-through, topmost strip 50 pixels high
// with the title of the window under the mouse.
#pragma once

#include "BaseWindow.h"

namespace taskhop {

class OverlayWindow : public BaseWindow {
 public:
  OverlayWindow(BaseWindow* parent, const RECT& band, const std::wstring& text);

  void Paint(HDC dc) override;
  void OnClick(int x, int y) override;
  void OnCreated() override;
  void OnTimer() override {}

  void RaiseTopmost();
  void ShowAt(const RECT& rect, const std::wstring& text);
  void HideBand();
  void SendClose();

  const RECT& Band() const { return m_band; }
  const std::wstring& Text() const { return m_text; }

 private:
  RECT m_band;
  std::wstring m_text;
};

}  // namespace taskhop
