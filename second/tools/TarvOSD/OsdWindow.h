// The one on-screen display of the process: a layered, click-through,
// top-most window showing a picture, a meter and a line of text, which
// fades out after its display time. Everything runs on the thread that
// shows messages; its message loop delivers painting and the fade.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "OsdLayout.h"

namespace Gdiplus {
class Bitmap;
}

namespace velmarisii {
class IEventMgr;
}

namespace tarvosd {

inline constexpr wchar_t kOsdClass[] = L"TARVOSDMODELEX";
inline constexpr UINT_PTR kFadeTimer = 300;

// A picture loaded through GDI+.
class COsdImage {
 public:
  COsdImage() = default;
  ~COsdImage();
  COsdImage(const COsdImage&) = delete;
  COsdImage& operator=(const COsdImage&) = delete;

  void Load(const std::wstring& path);
  SIZE GetSize() const;
  // Stretched into the rectangle; all four values 0: natural size at the
  // origin.
  void Draw(HDC dc, const RECT& rect) const;
  bool Loaded() const { return m_loaded; }

 private:
  bool m_useColourManagement = false;
  Gdiplus::Bitmap* m_bitmap = nullptr;
  bool m_loaded = false;
  bool m_blend = false;
};

// The images folder as the installation names it: "ImagesFilePath" of the
// settings file, else "Images\" beside the running program.
std::wstring GetImagesFolder();

struct MessageText {
  std::wstring text, subText, picture, face, colour;
  int height = 0;
  int position = 0;
  velmarisii::IEventMgr* eventManager = nullptr;
};

struct MeterPictures {
  std::wstring empty = L"meter_empty.png", left = L"meter_bar_left.png", middle = L"meter_bar_middle.png",
               fullEnd = L"meter_bar_right.png", notFullEnd = L"meter_bar_right.png";
};

class CTarvOSDModalEx {
 public:
  CTarvOSDModalEx();
  virtual ~CTarvOSDModalEx();
  CTarvOSDModalEx(const CTarvOSDModalEx&) = delete;
  CTarvOSDModalEx& operator=(const CTarvOSDModalEx&) = delete;

  bool HasWindow() const;

  void ShowText(const MessageText& message);
  void ShowMeter(int value, int maximum, const MessageText& message);
  void ShowCustomMeter(int value, int maximum, const MeterPictures& pictures, const MessageText& message);

 private:
  friend LRESULT CALLBACK OsdWndProc(HWND, UINT, WPARAM, LPARAM);
  friend void CALLBACK FadeTimerProc(HWND, UINT, UINT_PTR, DWORD);

  void Reset();
  void SetContent(const MessageText& message);
  void Arrange(int position);
  void LoadSegmentImages();
  void Paint(HWND window);

  BYTE m_startOpacity = 125;
  BYTE m_finalOpacity = 10;
  DWORD m_displayTime = 3000;
  std::unique_ptr<COsdImage> m_segmentPictures[4];
  std::wstring m_face = L"Arial";
  BYTE m_red = 255, m_green = 255, m_blue = 255;
  int m_fontHeight = 30;
  std::wstring m_text;
  std::wstring m_subText;
  std::wstring m_pictureName;
  MeterPictures m_meterNames;
  std::unique_ptr<COsdImage> m_picture;
  std::unique_ptr<COsdImage> m_meterBackground;
  RECT m_textRect{};
  RECT m_pictureRect{};
  int m_baseWidth = 276, m_baseHeight = 212;
  std::vector<const COsdImage*> m_segments;
  int m_meterValue = 0, m_meterMaximum = 0;
  int m_meterX = 0, m_meterY = 0;
  bool m_fadeOn = true;
  float m_verticalMargin = 10.0f;
  float m_horizontalPosition = 50.0f;
  int m_windowWidth = 0, m_windowHeight = 0;
  bool m_smallScreen = false;
  velmarisii::IEventMgr* m_eventManager = nullptr;
  int m_meterWidth = 0;  // the background's drawn width
};

// The display, created first when there is none; null when its window
// cannot be created (nothing is kept: the next call tries again).
CTarvOSDModalEx* GetDisplay();

// The clock of the display time, for tests; null restores GetTickCount.
using TickSource = DWORD(WINAPI*)();
void SetTickSourceForTesting(TickSource source);

}  // namespace tarvosd
