/*
 * Runs the status strip: one shared window, created on demand, that paints a line of text or a bar
 * meter and hides itself by timer. GetStatusWnd makes the window and resets it; ShowText or
 * ShowMeter then stores the content, and Show restarts the timer and forces a paint. OnPaint draws
 * through a memory bitmap, where Draw chooses the mode from the stored flags. Font and position
 * belong together: whenever the font is made anew, the window is placed again. Reset has to run
 * before the first message, as it supplies the default face, size and display time.
 */
#include "StatusWnd.h"

#include <cwchar>
#include <new>
#include <vector>

#include "ActionHubModule.h"
#include "GlobalOsd.h"
#include "OSInfo.h"
#include "Picture.h"

namespace orn {

namespace {

CStatusWnd* g_status = nullptr;
HBRUSH g_magenta = nullptr;  // one background brush for the library

int DefaultSize(const wchar_t* text) {
  // A null, non-numeric or "0" text falls back to 48.
  const int size = text ? _wtoi(text) : 0;
  return size ? size : 48;
}

SIZE TextExtent(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

HFONT MakeStatusFont(HDC dc, int size, const std::wstring& face) {
  // Smoothed edges would mix the text colour with the transparent one, and such pixels would no
  // longer match the colour key and would show as a fringe. The caller must delete the font.
  return CreateFontW(size, 0, 0, 0, 0, FALSE, FALSE, FALSE, static_cast<BYTE>(GetTextCharset(dc)), 0, 0,
                     NONANTIALIASED_QUALITY, 0, face.c_str());
}

}  // namespace

BEGIN_MESSAGE_MAP(CStatusWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SYSKEYDOWN()
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

CStatusWnd* GetStatusWnd() {
  if (!g_status) {
    g_status = new (std::nothrow) CStatusWnd;
    if (!g_status) return nullptr;
    if (!g_status->CreateStatusWindow()) {
      // A half-made object is not kept, so the next call tries again from the start.
      delete g_status;
      g_status = nullptr;
      return nullptr;
    }
  }
  g_status->Reset();
  return g_status;
}

CStatusWnd::CStatusWnd() {
  // A manual-reset event stays signalled after a wait, so polling it does not use up the signal.
  // If the handle is null the wait fails, and messages are shown.
  m_gameDetected = CreateEventW(nullptr, TRUE, FALSE, kGameDetectedEvent);
  m_pictures = cPicture::Initialize();
}

CStatusWnd::~CStatusWnd() {
  if (GetSafeHwnd()) Hide();
  // The picture is freed before the picture library's reference is given back.
  m_picture.reset();
  if (m_pictures) cPicture::DeInitialize();
  if (m_gameDetected) CloseHandle(m_gameDetected);
  if (g_status == this) g_status = nullptr;
  if (GetSafeHwnd()) DestroyWindow();
  if (m_font) DeleteObject(m_font);
}

bool CStatusWnd::CreateStatusWindow() {
  // Major versions above 4: Windows 2000 and later.
  m_layered = OSInfo().version() >= OSInfo::OS_WIN2000;
  const HINSTANCE instance = GetModuleInstance() ? GetModuleInstance() : GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  // The class can be registered only once per module, so a window made later reuses it.
  if (!GetClassInfoW(instance, kStatusWindowClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    if (m_layered) {
      if (!g_magenta) g_magenta = CreateSolidBrush(kStatusTransparent);
      wc.hbrBackground = g_magenta;
    }
    wc.lpszClassName = kStatusWindowClass;
    if (!RegisterClassW(&wc)) return false;
  }
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (m_layered) exStyle |= WS_EX_LAYERED;
  // Created hidden and one pixel in size; Place gives it its real bounds once a font exists.
  if (!CreateEx(exStyle, kStatusWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr)) return false;
  // Pixels of exactly this colour become see-through, which leaves only text, picture and bars
  // visible.
  if (m_layered) SetLayeredWindowAttributes(GetSafeHwnd(), kStatusTransparent, 255, LWA_COLORKEY);
  return true;
}

void CStatusWnd::Reset() {
  m_textMode = true;
  m_meterMode = false;
  m_text.clear();
  m_displayTime = 2000;
  ornxml::CXMLParser* texts = GetXMLParser();
  m_face = m_defaultFace = texts->LoadStringW(L"IDS_FONT");
  m_fontSize = m_defaultFontSize = DefaultSize(texts->LoadStringW(L"IDS_FONT_SIZE"));
  // ParseColour changes only the parts it can read, so green is set first as the fallback.
  m_red = 0;
  m_green = 255;
  m_blue = 0;
  ParseColour(texts->LoadStringW(L"IDS_FONT_COLOR"));
  MakeFont();
}

void CStatusWnd::MakeFont() {
  if (m_font) DeleteObject(m_font);
  HDC dc = ::GetDC(GetSafeHwnd());
  m_font = MakeStatusFont(dc, m_fontSize, m_face);
  ::ReleaseDC(GetSafeHwnd(), dc);
  // The strip's height comes from the font, so a new font means a new position.
  Place();
}

void CStatusWnd::Place() {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HDC dc = ::GetDC(GetSafeHwnd());
  HGDIOBJ old = SelectObject(dc, m_font);
  const SIZE sample = TextExtent(dc, GetXMLParser()->LoadStringW(L"IDS_TRACK88"));
  SelectObject(dc, old);
  ::ReleaseDC(GetSafeHwnd(), dc);
  const int width = work.right - work.left;
  // Twice the sample's height leaves room for the meter under its caption. With a sample 40 high
  // and a work area ending at 1040, the strip is 80 high and starts at 945.
  const int height = 2 * sample.cy;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  SetWindowPos(nullptr, x, work.bottom - height - 15, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads up to three numbers between the brackets, in the order red, green, blue. A number outside
// 0 to 255 is skipped and an empty part ends the reading: "RGB(300,10)" keeps red and blue and
// sets green to 10.
void CStatusWnd::ParseColour(const wchar_t* text) {
  if (!text) return;
  const wchar_t* open = wcschr(text, L'(');
  const wchar_t* close = wcschr(text, L')');
  if (!open || !close || close < open) return;
  const std::wstring inside(open + 1, close);
  BYTE* parts[3] = {&m_red, &m_green, &m_blue};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = inside.find(L',', start);
    const std::wstring token = inside.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    if (token.empty()) break;
    const int value = _wtoi(token.c_str());
    if (value >= 0 && value <= 255) *parts[i] = static_cast<BYTE>(value);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
}

void CStatusWnd::ShowText(const wchar_t* text, const wchar_t* face, int size, const wchar_t* colour,
                          const wchar_t* imagePath) {
  if (!OnScreenSwitch() || WaitForSingleObject(m_gameDetected, 0) == WAIT_OBJECT_0) return;
  const std::wstring chosenFace = face ? face : m_defaultFace.c_str();
  const int chosenSize = size ? size : m_defaultFontSize;
  // The picture is replaced even when the text is unchanged.
  m_picture.reset();
  if (imagePath && *imagePath) m_picture.reset(new (std::nothrow) cPicture(CStdStr<wchar_t>(imagePath)));
  const std::wstring shown = text ? text : L"";
  // Repeating the text already set in text mode keeps the current font and colour; the strip is
  // just shown again for its full time.
  if (shown != m_text || m_meterMode) {
    m_text = shown;
    m_textMode = true;
    m_meterMode = false;
    if (_wcsicmp(chosenFace.c_str(), m_face.c_str()) != 0 || chosenSize != m_fontSize) {
      m_face = chosenFace;
      m_fontSize = chosenSize;
      MakeFont();
    }
    ParseColour(colour ? colour : L"RGB(0, 255, 0)");
    Invalidate();
  }
  Show();
}

void CStatusWnd::ShowMeter(int value, int maximum, const wchar_t* caption) {
  if (!OnScreenSwitch() || WaitForSingleObject(m_gameDetected, 0) == WAIT_OBJECT_0) return;
  m_meterValue = value;
  m_meterMaximum = maximum;
  m_text = caption ? caption : L"";
  m_meterMode = true;
  m_textMode = false;
  Invalidate();
  Show();
}

void CStatusWnd::Show() {
  // Restarting the timer gives each message its whole display time. A time of 0 sets no timer, so
  // the strip stays until it is hidden.
  if (m_timer) KillTimer(kHideTimer);
  m_timer = m_displayTime ? SetTimer(kHideTimer, m_displayTime, nullptr) : 0;
  SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::RedrawWindow(GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int CStatusWnd::Hide() {
  // Windows timers repeat, so the timer is stopped here on its first tick.
  if (m_timer) KillTimer(kHideTimer);
  m_timer = 0;
  m_picture.reset();
  ShowWindow(SW_HIDE);
  return 1;
}

void CStatusWnd::OnTimer(UINT_PTR id) {
  if (id == kHideTimer) Hide();
}

void CStatusWnd::OnSysKeyDown(UINT key, UINT, UINT) {
  // Alt+F4 would close the strip for good.
  if (key != VK_F4) Default();
}

LRESULT CStatusWnd::OnDisplayChange(WPARAM, LPARAM) {
  // A new resolution changes the work area that the strip's bounds are taken from.
  Place();
  return 0;
}

int CStatusWnd::LastFullBar(int value, int maximum) {
  // A maximum of 0 would divide by zero.
  if (maximum <= 0) return -1;
  // The cast cuts toward zero: 50 of 100 gives 15, so 16 bars are full; 0 gives -1 and no bar; 1
  // of 100 gives -0.68, cut to 0, so one bar is full.
  return static_cast<int>(32.0 / maximum * value - 1);
}

void CStatusWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(GetSafeHwnd(), &ps);
  RECT client{};
  GetClientRect(&client);
  // Drawing off screen and copying once keeps the cleared background from flickering.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP buffer = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ oldBitmap = SelectObject(dc, buffer);
  HBRUSH background = CreateSolidBrush(kStatusTransparent);
  FillRect(dc, &client, background);
  DeleteObject(background);
  Draw(dc, client);
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(dc, oldBitmap);
  DeleteObject(buffer);
  DeleteDC(dc);
  EndPaint(GetSafeHwnd(), &ps);
}

void CStatusWnd::Draw(HDC dc, const RECT& client) {
  const int cw = client.right, ch = client.bottom;
  const COLORREF colour = RGB(m_red, m_green, m_blue);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  HGDIOBJ oldFont = SelectObject(dc, m_font);
  m_drawnText.clear();
  m_fullBars = 0;
  if (m_textMode && !m_text.empty()) {
    const int blank = TextExtent(dc, L" ").cx;
    const bool picture = m_picture && m_layered;
    const int pictureWidth = picture ? m_picture->getWidth() : 0;
    // One blank's width is set aside between picture and text.
    const int space = picture ? cw - pictureWidth - blank : cw;
    std::wstring text = m_text;
    m_drawnFontSize = m_fontSize;
    HFONT smaller = nullptr;
    if (TextExtent(dc, text).cx > space) {
      // Text that is too wide is first drawn at three quarters of the size, 48 becoming 36; if
      // that is not enough, characters are dropped from the end and dots added.
      m_drawnFontSize = m_fontSize * 3 / 4;
      smaller = MakeStatusFont(dc, m_drawnFontSize, m_face);
      SelectObject(dc, smaller);
      std::wstring base = m_text;
      while (TextExtent(dc, text).cx > space && !base.empty()) {
        base.pop_back();
        text = base + L"...";
      }
    }
    const int width = TextExtent(dc, text).cx;
    int x = (cw - blank - width - pictureWidth) / 2;
    if (picture) {
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      // Lowering the picture by the font's internal leading lines its top up with the letters, not
      // with the space above them.
      m_picture->render(dc, x, metrics.tmInternalLeading, m_picture->getWidth(), m_picture->getHeight());
      x += pictureWidth;
    }
    TextOutW(dc, x + blank, 0, text.c_str(), static_cast<int>(text.size()));
    m_drawnText = text;
    // The smaller font must be out of the device context before it is deleted.
    SelectObject(dc, m_font);
    if (smaller) DeleteObject(smaller);
  } else if (m_meterMode) {
    RECT top = client;
    DrawTextW(dc, m_text.c_str(), -1, &top, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    m_drawnText = m_text;
    m_drawnFontSize = m_fontSize;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // The 32 bars fill the middle half of the strip: at a width of 1920 the step is 30, the first
    // bar starts at 480 and each is 15 wide.
    const int s = cw / 64, t = ch / 3;
    const int last = LastFullBar(m_meterValue, m_meterMaximum);
    for (int i = 0; i < kBars; ++i) {
      const int left = cw / 4 + i * s, width = s - s / 2;
      const bool full = i <= last;
      // An empty bar is a third as high as a full one and centred on it: in a strip 90 high, full
      // bars run from 60 to 90 and empty ones from 70 to 80.
      const int barTop = full ? 2 * t : t / 2 - (t / 3) / 2 + 2 * t;
      const int height = full ? t : t / 3;
      const POINT corners[4] = {
          {left, barTop}, {left + width, barTop}, {left + width, barTop + height}, {left, barTop + height}};
      Polygon(dc, corners, 4);
      if (full) ++m_fullBars;
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  SelectObject(dc, oldFont);
}

}  // namespace orn
