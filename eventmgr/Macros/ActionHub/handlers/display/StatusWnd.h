// The status strip: a borderless, top-most window across the bottom of the
// work area showing one line of text (a picture in front of it) or a
// caption over a 32-bar level meter. It hides itself after its display
// time, never takes the focus, and shows nothing while a game is detected
// or on-screen messages are switched off. One per library, kept for its
// life.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Afx.h"

class cPicture;

namespace orn {

inline constexpr wchar_t kStatusWindowClass[] = L"ORNStatus";
inline constexpr wchar_t kGameDetectedEvent[] = L"VelmarisGameDetectedEvent";
inline constexpr COLORREF kStatusTransparent = RGB(255, 0, 255);

class CStatusWnd : public CWnd {
 public:
  static constexpr UINT_PTR kHideTimer = 1;
  static constexpr int kBars = 32;

  CStatusWnd();
  ~CStatusWnd() override;

  bool CreateStatusWindow();
  // Back to the customised defaults: text mode, no text, 2000 ms, the
  // face, size and colour of "IDS_FONT", "IDS_FONT_SIZE", "IDS_FONT_COLOR".
  void Reset();

  // Null face, size 0 and null colour take the defaults.
  void ShowText(const wchar_t* text, const wchar_t* face, int size, const wchar_t* colour,
                const wchar_t* imagePath);
  void ShowMeter(int value, int maximum, const wchar_t* caption);
  int Hide();

  // What the last paint drew, for tests.
  const std::wstring& DrawnText() const { return m_drawnText; }
  int DrawnFontSize() const { return m_drawnFontSize; }
  int FullBars() const { return m_fullBars; }
  COLORREF Colour() const { return RGB(m_red, m_green, m_blue); }
  DWORD DisplayTime() const { return m_displayTime; }

  // Bars 0 to the result are full: none for a maximum of 0 or below.
  static int LastFullBar(int value, int maximum);

 protected:
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  LRESULT OnDisplayChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void MakeFont();
  void Place();
  void ParseColour(const wchar_t* text);
  void Show();
  void Draw(HDC dc, const RECT& client);

  HFONT m_font = nullptr;
  std::wstring m_text;
  DWORD m_displayTime = 0;
  UINT_PTR m_timer = 0;
  bool m_textMode = true;
  bool m_meterMode = false;
  int m_meterValue = 0, m_meterMaximum = 1;
  HANDLE m_gameDetected = nullptr;
  std::wstring m_face, m_defaultFace;
  int m_fontSize = 0, m_defaultFontSize = 0;
  BYTE m_red = 0, m_green = 0, m_blue = 0;
  std::unique_ptr<cPicture> m_picture;
  bool m_layered = false;
  bool m_pictures = false;  // a picture-library reference is held

  std::wstring m_drawnText;
  int m_drawnFontSize = 0;
  int m_fullBars = 0;
};

// The library's status window, made on first use and reset to its defaults
// on every call; null when its window cannot be made.
CStatusWnd* GetStatusWnd();

}  // namespace orn
