// The library's one on-screen display: a borderless, semi-transparent,
// top-most window showing a text, lines with small pictures, a picture and
// a meter, fading out by itself after its display time. The object is made
// on first use and deleted when its message has faded, when the window is
// told to end the message and at the library's shutdown; callers only fetch
// it. Everything runs on the thread that shows messages.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OsdLayout.h"

class cPicture;

namespace orn {

class IEventMgr;

inline constexpr wchar_t kOsdWindowClass[] = L"TARVOSDMODELEX";
inline constexpr UINT_PTR kOsdFadeTimer = 200;
// Ends the message from the window's own queue: WM_NULL, which anybody may
// send as a liveness probe, only posts it.
inline constexpr UINT kOsdEndMessage = WM_APP + 0x145;

// The window's measures of a message, a pure function of the text extents.
struct OsdLayoutInput {
  RECT workArea{};
  bool large = false;           // the large model
  bool hasText = false;         // a message text
  SIZE text{};                  // the message text's extent at the font size
  int lineCount = 0;
  SIZE widestLine{};            // the widest line's extent at the font size
  bool linePictures = false;    // line kinds gave at least one picture
  int firstLinePictureWidth = 0;
  int fontSize = 30;
  bool hasImage = false;
  SIZE image{};
  bool meter = false;
  SIZE meterBackground{};
  bool smallScreen = false;
  // The extent of a text at another font size (the large model measures
  // again after shrinking the font).
  std::function<SIZE(bool line, int fontSize)> measure;
};

struct OsdLayoutResult {
  int width = 0, height = 0, fontSize = 30;
  RECT text{}, image{};
  int meterLeft = 0, meterTop = 0, meterWidth = 0;
  bool smallScreen = false;
};

OsdLayoutResult ArrangeOsd(const OsdLayoutInput& in);

// What a message looks like to the tests.
struct OsdState {
  std::wstring text, linkText, imageFile, fontName;
  std::vector<std::wstring> lines;
  std::vector<int> kinds;
  int fontSize = 0;
  COLORREF colour = 0;
  RECT textRect{}, imageRect{};
  int width = 0, height = 0;
  int meterValue = 0, meterMaximum = 0, meterLeft = 0, meterTop = 0;
  std::vector<tarvosd::Segment> segments;
  int linePictures = 0;
  bool imageLoaded = false;
  bool smallScreen = false;
  bool fading = true;
  DWORD displayTime = 0;
  BYTE maximumOpacity = 0, minimumOpacity = 0;
  IEventMgr* host = nullptr;
};

class CTarvOSDModalEx {
 public:
  CTarvOSDModalEx();
  virtual ~CTarvOSDModalEx();
  CTarvOSDModalEx(const CTarvOSDModalEx&) = delete;
  CTarvOSDModalEx& operator=(const CTarvOSDModalEx&) = delete;

  void SetDisplayTime(DWORD milliseconds) { m_displayTime = milliseconds; }
  void SetFade(bool enabled, BYTE maximum, BYTE minimum);

  void DisplayText(std::wstring text, std::wstring linkText, std::wstring imageFile, std::wstring fontName,
                   int fontSize, std::wstring colour, int position, IEventMgr* host);
  // Throws std::invalid_argument when kinds is shorter than lines.
  void DisplayLines(const std::vector<std::wstring>& lines, const std::vector<int>& kinds, std::wstring linkText,
                    std::wstring imageFile, std::wstring fontName, int fontSize, std::wstring colour, int position,
                    IEventMgr* host);
  void DisplayMeter(int value, int maximum, std::wstring text, std::wstring linkText, std::wstring imageFile,
                    std::wstring fontName, int fontSize, std::wstring colour, int position, IEventMgr* host);
  void DisplayMeterEx(int value, int maximum, std::wstring imageFile, std::wstring background, std::wstring left,
                      std::wstring middle, std::wstring right, std::wstring partialRight, std::wstring text,
                      std::wstring linkText, std::wstring fontName, int fontSize, std::wstring colour,
                      int position, IEventMgr* host);

  OsdState State() const;
  HWND Window() const;

 private:
  friend LRESULT CALLBACK OsdWndProc(HWND, UINT, WPARAM, LPARAM);
  friend void CALLBACK OsdFadeProc(HWND, UINT, UINT_PTR, DWORD);

  void Reset();
  void StoreImage(const std::wstring& name);
  void StoreFont(std::wstring face, int size);
  void ArrangeAndShow(int position);
  void Paint(HWND window);

  BYTE m_maxOpacity = 125;
  BYTE m_minOpacity = 10;
  DWORD m_displayTime = 800;
  std::unique_ptr<cPicture> m_meterParts[4];  // left, middle, full right, partial right
  std::wstring m_face = L"Arial";
  BYTE m_red = 255, m_green = 255, m_blue = 255;
  int m_fontSize = 30;
  int m_lineCount = 0;
  std::vector<std::wstring> m_lines;
  std::vector<int> m_kinds;
  std::vector<std::unique_ptr<cPicture>> m_linePictures;
  std::wstring m_text, m_linkText, m_imageFile;
  std::wstring m_meterNames[5];  // background, left, middle, full right, partial right
  std::unique_ptr<cPicture> m_image, m_meterBackground;
  RECT m_textRect{}, m_imageRect{};
  int m_baseWidth = 276, m_baseHeight = 212;
  std::vector<tarvosd::Segment> m_segments;
  int m_meterValue = 0, m_meterMaximum = 0, m_meterLeft = 0, m_meterTop = 0, m_meterWidth = 0;
  bool m_fading = true;
  int m_width = 0, m_height = 0;
  bool m_smallScreen = false;
  int m_widestLine = 0;
  IEventMgr* m_host = nullptr;
};

// The global object, made when there is none; null when it cannot be made.
CTarvOSDModalEx* GetGlobalOsd();
void DestroyGlobalOsd();
// Whether windows made from now on take clicks, and the large model.
void SetGlobalOsdModel(bool model);
// For the next message: 1 the large model, 2 overlapping meter segments.
void SetOsdLayout(int mode);
// The opacity the window was last given.
int GlobalOsdOpacity();

// The library-wide on-screen switch: on at load, set by the on-screen
// handler from "ShowKeyboardSettings".
bool OnScreenSwitch();
void SetOnScreenSwitch(bool on);

}  // namespace orn
