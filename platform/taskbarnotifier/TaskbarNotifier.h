// A skinned pop-up that slides out of the taskbar's edge with a short text,
// stays on top and never takes the focus.
#pragma once

#include <windows.h>

#include <string>

class CTaskbarNotifier {
 public:
  static constexpr COLORREF kNoTransparency = CLR_INVALID;
  enum Style { kNormal = 0, kBold = 1, kItalic = 2, kUnderline = 4 };

  CTaskbarNotifier() = default;
  ~CTaskbarNotifier();
  CTaskbarNotifier(const CTaskbarNotifier&) = delete;
  CTaskbarNotifier& operator=(const CTaskbarNotifier&) = delete;

  bool Create(HWND parent);
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool SetSkin(HINSTANCE module, UINT bitmapId, COLORREF transparent = kNoTransparency);
  void SetTextFont(int tenthsOfPoint, int normalStyle, int selectedStyle);
  void SetTextColor(COLORREF normal, COLORREF selected);
  void SetTextRect(const RECT& rect) { m_textRect = rect; }
  // Appearing, staying and disappearing times in milliseconds.
  void Show(const std::wstring& text, DWORD appear, DWORD stay, DWORD hide);
  void Hide();

  SIZE SkinSize() const { return m_skinSize; }

 private:
  enum class Phase { kIdle, kAppearing, kStaying, kHiding };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnTimer();
  void Place(int visibleHeight);
  void Paint(HDC dc);
  void FreeFonts();

  HWND m_hWnd = nullptr;
  HBITMAP m_skin = nullptr;
  SIZE m_skinSize = {0, 0};
  HRGN m_region = nullptr;
  HFONT m_normalFont = nullptr, m_selectedFont = nullptr;
  COLORREF m_normalColor = RGB(0, 0, 0), m_selectedColor = RGB(0, 0, 0);
  RECT m_textRect = {0, 0, 0, 0};
  std::wstring m_text;
  Phase m_phase = Phase::kIdle;
  DWORD m_appear = 0, m_stay = 0, m_hide = 0;
  DWORD m_phaseStart = 0;
  bool m_hover = false;
};
