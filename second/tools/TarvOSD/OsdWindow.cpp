#include "OsdWindow.h"

#include <new>

// GDI+'s headers expect min and max from the Windows headers' macros.
#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <gdiplus.h>

#include "PathUtil.h"
#include "Settings.h"

namespace tarvosd {

LRESULT CALLBACK OsdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK FadeTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

namespace {

// Process-wide display state; one thread uses it.
CTarvOSDModalEx* g_display = nullptr;
bool g_exists = false;
HWND g_window = nullptr;
UINT_PTR g_fadeTimer = 0;
ULONG_PTR g_gdiplusToken = 0;
Gdiplus::Status g_gdiplusStatus = Gdiplus::GdiplusNotInitialized;
RECT g_workArea{};
DWORD g_startTick = 0;
int g_fadeStep = 3;
int g_opacity = 125;
TickSource g_ticks = nullptr;

DWORD Now() { return g_ticks ? g_ticks() : GetTickCount(); }

void KillFadeTimer() {
  if (g_fadeTimer && g_window) KillTimer(g_window, g_fadeTimer);
  g_fadeTimer = 0;
}

void MakeTopMost(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

std::unique_ptr<COsdImage> LoadPicture(const std::wstring& name) {
  auto image = std::make_unique<COsdImage>();
  image->Load(JoinPath(GetImagesFolder(), name));
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------
COsdImage::~COsdImage() { delete m_bitmap; }

void COsdImage::Load(const std::wstring& path) {
  delete m_bitmap;
  m_bitmap = new Gdiplus::Bitmap(path.c_str(), m_useColourManagement ? TRUE : FALSE);
  m_loaded = m_bitmap && m_bitmap->GetLastStatus() == Gdiplus::Ok;
}

SIZE COsdImage::GetSize() const {
  if (!m_bitmap) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(m_bitmap->GetWidth()), static_cast<LONG>(m_bitmap->GetHeight())};
}

void COsdImage::Draw(HDC dc, const RECT& rect) const {
  SetBkMode(dc, TRANSPARENT);
  Gdiplus::Graphics graphics(dc);
  graphics.SetCompositingMode(m_blend ? Gdiplus::CompositingModeSourceOver : Gdiplus::CompositingModeSourceCopy);
  if (!m_bitmap) return;
  if (!rect.left && !rect.top && !rect.right && !rect.bottom) {
    const SIZE size = GetSize();
    graphics.DrawImage(m_bitmap, 0, 0, size.cx, size.cy);
  } else {
    graphics.DrawImage(m_bitmap, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
  }
}

std::wstring GetImagesFolder() {
  const std::wstring configured = datalib::GetPathSetting(L"ImagesFilePath");
  if (!configured.empty()) return configured;
  return datalib::GetModuleRelativePath(nullptr, nullptr, nullptr) + L"Images\\";
}

void SetTickSourceForTesting(TickSource source) { g_ticks = source; }

// ---------------------------------------------------------------------------
CTarvOSDModalEx::CTarvOSDModalEx() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread
  g_gdiplusStatus = Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);

  const HINSTANCE program = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OsdWndProc;
  wc.hInstance = program;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(115, 115, 115));
  wc.lpszClassName = kOsdClass;
  RegisterClassExW(&wc);
  g_window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, kOsdClass,
                             kOsdClass, WS_POPUP, 0, 0, 1000, 1000, nullptr, nullptr, program, nullptr);
  if (g_window) {
    g_fadeTimer = 0;
    g_workArea = ReadWorkArea();
  }
  g_fadeStep = 3;
  g_startTick = 0;
}

CTarvOSDModalEx::~CTarvOSDModalEx() {
  // The pictures go before GDI+ is shut down.
  m_picture.reset();
  m_meterBackground.reset();
  for (auto& segment : m_segmentPictures) segment.reset();
  m_segments.clear();
  KillFadeTimer();
  if (g_gdiplusStatus == Gdiplus::Ok) Gdiplus::GdiplusShutdown(g_gdiplusToken);
  g_gdiplusStatus = Gdiplus::GdiplusNotInitialized;
  if (g_window && IsWindow(g_window)) SendMessageW(g_window, WM_CLOSE, 0, 0);
  g_window = nullptr;
  UnregisterClassW(kOsdClass, GetModuleHandleW(nullptr));
  g_exists = false;
  if (g_display == this) g_display = nullptr;
}

bool CTarvOSDModalEx::HasWindow() const { return g_window != nullptr; }

void CTarvOSDModalEx::Reset() {
  m_baseWidth = 276;
  m_baseHeight = 212;
  m_text.clear();
  m_subText.clear();
  m_face = L"Arial";
  m_fontHeight = 30;
  m_red = m_green = m_blue = 255;
  m_meterValue = m_meterMaximum = m_meterX = m_meterY = 0;
  m_textRect = RECT{};
  m_pictureRect = RECT{};
  m_meterBackground.reset();
  m_segments.clear();
  for (auto& segment : m_segmentPictures) segment.reset();
  KillFadeTimer();
  g_opacity = m_startOpacity;
  m_meterNames = MeterPictures();
}

void CTarvOSDModalEx::SetContent(const MessageText& message) {
  m_eventManager = message.eventManager;
  m_text = message.text;
  m_subText = message.subText;
  // The same name in any case keeps the picture already loaded.
  if (_wcsicmp(message.picture.c_str(), m_pictureName.c_str()) != 0) {
    m_picture.reset();
    if (!message.picture.empty()) m_picture = LoadPicture(message.picture);
  }
  m_pictureName = message.picture;
  const COLORREF colour = MessageColour(message.colour);
  m_face = message.face.empty() ? L"Arial" : message.face;
  m_fontHeight = MessageFontHeight(message.height);
  m_red = GetRValue(colour);
  m_green = GetGValue(colour);
  m_blue = GetBValue(colour);
}

void CTarvOSDModalEx::ShowText(const MessageText& message) {
  Reset();
  SetContent(message);
  Arrange(message.position);
}

void CTarvOSDModalEx::ShowMeter(int value, int maximum, const MessageText& message) {
  ShowCustomMeter(value, maximum, MeterPictures(), message);
}

void CTarvOSDModalEx::ShowCustomMeter(int value, int maximum, const MeterPictures& pictures,
                                      const MessageText& message) {
  Reset();
  // After the reset: it would put the default names back.
  m_meterNames = pictures;
  ClampMeter(value, maximum);
  m_meterValue = value;
  m_meterMaximum = maximum;
  SetContent(message);
  Arrange(message.position);
}

void CTarvOSDModalEx::LoadSegmentImages() {
  const std::wstring* names[4] = {&m_meterNames.left, &m_meterNames.middle, &m_meterNames.fullEnd,
                                  &m_meterNames.notFullEnd};
  for (int i = 0; i < 4; ++i)
    if (!m_segmentPictures[i]) m_segmentPictures[i] = LoadPicture(*names[i]);
}

void CTarvOSDModalEx::Arrange(int position) {
  LoadSegmentImages();
  m_textRect = RECT{};
  LayoutInput in{};
  in.hasPicture = !m_pictureName.empty();
  if (in.hasPicture) {
    if (!m_picture) m_picture = LoadPicture(m_pictureName);
    in.picture = m_picture->GetSize();
  }
  HDC dc = GetDC(g_window);
  HFONT font = CreateFontW(m_fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, m_face.c_str());
  HGDIOBJ oldFont = SelectObject(dc, font);
  in.hasText = !m_text.empty();
  if (in.hasText) {
    RECT measured{};
    DrawTextW(dc, m_text.c_str(), -1, &measured, DT_SINGLELINE | DT_NOCLIP | DT_CALCRECT | DT_NOPREFIX);
    in.text = SIZE{measured.right - measured.left, measured.bottom - measured.top};
  }
  in.meter = m_meterMaximum > 0;
  if (in.meter) {
    if (!m_meterBackground) m_meterBackground = LoadPicture(m_meterNames.empty);
    in.meterBackground = m_meterBackground->GetSize();
    m_segments.clear();
    for (Segment s : MeterSegments(m_meterValue, m_meterMaximum)) m_segments.push_back(m_segmentPictures[s].get());
  }
  g_workArea = ReadWorkArea();
  in.workArea = g_workArea;
  in.fontHeight = m_fontHeight;
  in.smallScreen = m_smallScreen;
  const Layout layout = tarvosd::Arrange(in);
  m_windowWidth = layout.width;
  m_windowHeight = layout.height;
  m_fontHeight = layout.fontHeight;
  m_smallScreen = layout.smallScreen;
  m_textRect = layout.text;
  m_pictureRect = layout.picture;
  m_meterX = layout.meterX;
  m_meterY = layout.meterY;
  m_meterWidth = layout.meterWidth;

  const POINT at = PlaceWindow(position, m_windowWidth, m_windowHeight, g_workArea,
                               Placement{m_horizontalPosition, m_verticalMargin});
  MoveWindow(g_window, at.x, at.y, m_windowWidth, m_windowHeight, TRUE);
  const int corner = (m_windowWidth + m_windowHeight) / 16;
  SetWindowRgn(g_window, CreateRoundRectRgn(0, 0, m_windowWidth, m_windowHeight, corner, corner), TRUE);
  SetLayeredWindowAttributes(g_window, 0, static_cast<BYTE>(g_opacity), LWA_ALPHA);
  UpdateWindow(g_window);

  KillFadeTimer();
  ShowWindow(g_window, SW_SHOWNOACTIVATE);
  InvalidateRect(g_window, nullptr, TRUE);
  RedrawWindow(g_window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_INTERNALPAINT | RDW_UPDATENOW |
                   RDW_ERASENOW);

  SelectObject(dc, oldFont);
  DeleteObject(font);
  ReleaseDC(g_window, dc);
  if (m_fadeOn && !g_fadeTimer) {
    g_fadeTimer = SetTimer(g_window, kFadeTimer, 1, FadeTimerProc);
    g_startTick = Now();
  }
}

void CTarvOSDModalEx::Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC paintDc = BeginPaint(window, &ps);
  RECT clip{};
  GetClipBox(paintDc, &clip);
  // Drawn in client coordinates off screen, copied over the clip box.
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = CreateCompatibleDC(paintDc);
  HBITMAP bitmap = CreateCompatibleBitmap(paintDc, client.right, client.bottom);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(m_red, m_green, m_blue));
  if (!m_pictureName.empty() && m_picture) m_picture->Draw(dc, m_pictureRect);
  if (!m_text.empty()) {
    HFONT font = CreateFontW(m_fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, m_face.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    DrawTextW(dc, m_text.c_str(), -1, &m_textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  if (m_meterMaximum > 0) {
    const int top = m_meterY - 10;
    if (m_meterBackground) {
      const SIZE size = m_meterBackground->GetSize();
      m_meterBackground->Draw(dc, RECT{m_meterX, top, m_meterX + m_meterWidth, top + size.cy});
    }
    int x = m_meterX;
    for (const COsdImage* segment : m_segments) {
      const SIZE size = segment->GetSize();
      segment->Draw(dc, RECT{x, top, x + size.cx, top + size.cy});
      x += size.cx;
    }
  }
  BitBlt(paintDc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, dc, clip.left, clip.top,
         SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EndPaint(window, &ps);
}

// ---------------------------------------------------------------------------
CTarvOSDModalEx* GetDisplay() {
  // A window closed from outside leaves a display that can show nothing.
  if (g_display && !IsWindow(g_window)) delete g_display;
  if (!g_display) {
    CTarvOSDModalEx* display = new (std::nothrow) CTarvOSDModalEx();
    if (!display) return nullptr;
    if (!display->HasWindow()) {
      delete display;
      return nullptr;
    }
    g_display = display;
    g_exists = true;
  }
  return g_display;
}

void CALLBACK FadeTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
  CTarvOSDModalEx* display = g_display;
  if (!display) return;
  if (Now() - g_startTick < display->m_displayTime) return;
  if (display->m_fadeOn) {
    g_opacity -= g_fadeStep;
    if (g_opacity > display->m_finalOpacity) {
      SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(g_opacity), LWA_ALPHA);
      MakeTopMost(window);
      return;
    }
  }
  KillFadeTimer();
  MakeTopMost(window);
  SendMessageW(window, WM_CLOSE, 0, 0);
  delete display;
}

LRESULT CALLBACK OsdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (g_display && window == g_window)
        g_display->Paint(window);
      else
        ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND: return 0;
    case WM_CLOSE:
    case WM_DESTROY:
      if (window == g_window) KillFadeTimer();
      DefWindowProcW(window, message, wParam, lParam);
      return 0;
    case 0:
      delete g_display;
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) != 10 || HIWORD(wParam) != 0) return DefWindowProcW(window, message, wParam, lParam);
      SendMessageW(window, 0, 0, 0);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace tarvosd
