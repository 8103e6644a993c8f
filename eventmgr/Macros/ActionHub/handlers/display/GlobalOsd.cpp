#include "GlobalOsd.h"

#include <cwchar>
#include <new>
#include <stdexcept>

#include "Dib.h"
#include "Picture.h"

namespace orn {

LRESULT CALLBACK OsdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK OsdFadeProc(HWND window, UINT message, UINT_PTR id, DWORD time);

namespace {

constexpr int kMargin = 20, kBottomMargin = 16, kGap = 20;
constexpr int kBaseWidth = 276, kBaseHeight = 212;
constexpr int kDefaultFontSize = 30;
constexpr wchar_t kDefaultMeterNames[5][24] = {L"meter_empty.png", L"meter_bar_left.png", L"meter_bar_middle.png",
                                               L"meter_bar_right.png", L"meter_bar_right.png"};

// Library-wide state of the window; one thread uses it.
CTarvOSDModalEx* g_osd = nullptr;
bool g_created = false;
HWND g_window = nullptr;
UINT_PTR g_fadeTimer = 0;
DWORD g_startTick = 0;
int g_fadeStep = 3;
int g_opacity = 125;
RECT g_workArea{};
bool g_model = false;
int g_layoutMode = 0;
bool g_pictures = false;  // a picture-library reference is held
bool g_onScreen = true;

void KillFadeTimer() {
  if (g_fadeTimer && g_window) KillTimer(g_window, g_fadeTimer);
  g_fadeTimer = 0;
}

void KeepTopMost(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

std::unique_ptr<cPicture> LoadPicture(const std::wstring& name) {
  const std::wstring path = tarvosd::JoinPath(TDib::GetImagesDir() ? TDib::GetImagesDir() : L"", name);
  return std::unique_ptr<cPicture>(new (std::nothrow) cPicture(CStdStr<wchar_t>(path.c_str())));
}

SIZE PictureSize(const cPicture* picture) {
  if (!picture) return SIZE{0, 0};
  return SIZE{picture->getWidth(), picture->getHeight()};
}

const wchar_t* LinePictureName(int kind) {
  switch (kind) {
    case 1: return L"meter_bar_left.png";
    case 2:
    case 3: return L"battery_good.png";
    default: return nullptr;
  }
}

SIZE Measure(HDC dc, const std::wstring& text) {
  RECT rect{0, 0, 5, 5};
  DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

HFONT MakeFont(int size, const std::wstring& face) {
  return CreateFontW(size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
}

// The large model's width for a text: narrowed to it, or widened when the
// font, one size smaller, still does not fit.
int FitLarge(int width, bool line, int& fontSize, const OsdLayoutInput& in, SIZE* measured) {
  SIZE first = in.measure(line, fontSize);
  if (width < first.cx) fontSize -= 1;
  width = std::min(width, static_cast<int>(first.cx) + 2 * kMargin) + 2 * kMargin;
  const SIZE again = in.measure(line, fontSize);
  if (width < again.cx) width = again.cx + 4 * kMargin;
  if (measured) *measured = first;
  return width;
}

}  // namespace

bool OnScreenSwitch() { return g_onScreen; }
void SetOnScreenSwitch(bool on) { g_onScreen = on; }
int GlobalOsdOpacity() { return g_opacity; }
void SetGlobalOsdModel(bool model) { g_model = model; }
void SetOsdLayout(int mode) { g_layoutMode = mode; }

OsdLayoutResult ArrangeOsd(const OsdLayoutInput& in) {
  // The normal model's measures are the older display's, step for step.
  tarvosd::LayoutInput normal{};
  normal.workArea = in.workArea;
  normal.hasText = in.lineCount == 0 && in.hasText;
  normal.text = in.lineCount ? in.widestLine : (in.hasText ? in.text : SIZE{0, 0});
  normal.fontHeight = in.fontSize;
  normal.hasPicture = in.hasImage;
  normal.picture = in.image;
  normal.meter = in.meter;
  normal.meterBackground = in.meterBackground;
  normal.smallScreen = in.smallScreen;
  const tarvosd::Layout laid = tarvosd::Arrange(normal);

  OsdLayoutResult out;
  out.width = laid.width;
  out.height = laid.height;
  out.fontSize = laid.fontHeight;
  out.text = laid.text;
  out.image = laid.picture;
  out.meterLeft = laid.meterX;
  out.meterTop = laid.meterY;
  out.meterWidth = laid.meterWidth;
  out.smallScreen = laid.smallScreen;
  if (!in.large) return out;

  const int ww = in.workArea.right - in.workArea.left;
  int w = static_cast<int>(0.8 * ww);
  const int firstHeight = static_cast<int>(0.65 * w);
  int h = firstHeight;
  int f = out.fontSize;
  out.text = RECT{kMargin, kMargin, w - kMargin, h / 2 - kMargin};
  out.image = RECT{};
  int bottom = kMargin;
  if (in.lineCount > 0) {
    h = static_cast<int>((in.lineCount - 1) * 0.65 * w);
    if (h < 1) h = firstHeight;
    w = FitLarge(w, true, f, in, nullptr);
    const int q = (firstHeight / 2 - 2 * kMargin) / 4;
    out.text = RECT{kMargin, 10, w - kMargin, 10 + (in.lineCount == 1 ? q : q * (in.lineCount - 1))};
    bottom = out.text.bottom;
  }
  if (in.linePictures) w += in.firstLinePictureWidth / 2;
  if (in.hasText) {
    SIZE measured{};
    w = FitLarge(w, false, f, in, &measured);
    out.text = RECT{kMargin, 10, w - kMargin, 10 + measured.cy};
    bottom = out.text.bottom;
  }
  if (in.hasImage) {
    int iw = in.image.cx, ih = in.image.cy;
    if (out.smallScreen) {
      iw = static_cast<int>(iw * 0.8);
      ih = static_cast<int>(ih * 0.8);
    }
    out.image.left = (w - iw) / 2;
    out.image.top = bottom + kGap;
    out.image.right = out.image.left + iw;
    out.image.bottom = out.image.top + ih;
    bottom += ih + kGap;
  }
  out.width = w;
  out.height = bottom + kMargin;
  out.fontSize = f;
  return out;
}

// ---------------------------------------------------------------------------
CTarvOSDModalEx* GetGlobalOsd() {
  if (!g_osd) {
    g_created = true;
    g_osd = new (std::nothrow) CTarvOSDModalEx;
    if (!g_osd) g_created = false;
  }
  return g_osd;
}

void DestroyGlobalOsd() {
  CTarvOSDModalEx* osd = g_osd;
  g_osd = nullptr;
  delete osd;
  g_created = false;
}

CTarvOSDModalEx::CTarvOSDModalEx() {
  for (int i = 0; i < 5; ++i) m_meterNames[i] = kDefaultMeterNames[i];
  g_pictures = cPicture::Initialize();

  // The host program's instance: the class outlives no library that could
  // be unloaded under it.
  const HINSTANCE program = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OsdWndProc;
  wc.hInstance = program;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(RGB(90, 90, 90));
  wc.lpszClassName = kOsdWindowClass;
  if (!RegisterClassExW(&wc)) DeleteObject(wc.hbrBackground);
  DWORD exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (!g_model) exStyle |= WS_EX_TRANSPARENT;
  g_window = CreateWindowExW(exStyle, kOsdWindowClass, kOsdWindowClass, WS_POPUP, 0, 0, 1000, 1000, nullptr,
                             nullptr, program, nullptr);
  g_fadeTimer = 0;
  g_workArea = tarvosd::ReadWorkArea();
  g_fadeStep = 3;
  g_startTick = 0;
}

CTarvOSDModalEx::~CTarvOSDModalEx() {
  // The pictures go before the picture library's reference.
  m_image.reset();
  m_meterBackground.reset();
  for (auto& part : m_meterParts) part.reset();
  m_linePictures.clear();
  KillFadeTimer();
  if (g_pictures) cPicture::DeInitialize();
  g_pictures = false;
  if (g_window && IsWindow(g_window)) SendMessageW(g_window, WM_CLOSE, 0, 0);
  g_window = nullptr;
  WNDCLASSEXW wc{sizeof wc};
  const HINSTANCE program = GetModuleHandleW(nullptr);
  HBRUSH brush = GetClassInfoExW(program, kOsdWindowClass, &wc) ? wc.hbrBackground : nullptr;
  if (UnregisterClassW(kOsdWindowClass, program) && brush) DeleteObject(brush);
  g_created = false;
  if (g_osd == this) g_osd = nullptr;
}

HWND CTarvOSDModalEx::Window() const { return g_window; }

void CTarvOSDModalEx::SetFade(bool enabled, BYTE maximum, BYTE minimum) {
  m_fading = enabled;
  if (maximum <= 10 || maximum > 254) maximum = 125;
  if (minimum < 2 || minimum > 254) minimum = 10;
  if (minimum >= maximum) minimum = static_cast<BYTE>(maximum - static_cast<BYTE>(minimum - maximum) / 2);
  m_maxOpacity = maximum;
  m_minOpacity = minimum;
}

void CTarvOSDModalEx::Reset() {
  m_baseWidth = kBaseWidth;
  m_baseHeight = kBaseHeight;
  m_text.clear();
  m_linkText.clear();
  m_lineCount = 0;
  m_lines.clear();
  m_kinds.clear();
  m_face = L"Arial";
  m_fontSize = kDefaultFontSize;
  m_red = m_green = m_blue = 255;
  m_meterValue = m_meterMaximum = m_meterLeft = m_meterTop = m_meterWidth = 0;
  m_textRect = RECT{};
  m_imageRect = RECT{};
  m_meterBackground.reset();
  m_segments.clear();
  m_linePictures.clear();
  for (auto& part : m_meterParts) part.reset();
  KillFadeTimer();
  g_opacity = m_maxOpacity;
  for (int i = 0; i < 5; ++i) m_meterNames[i] = kDefaultMeterNames[i];
}

void CTarvOSDModalEx::StoreImage(const std::wstring& name) {
  // The same name in any case keeps the picture already loaded.
  if (_wcsicmp(name.c_str(), m_imageFile.c_str()) != 0) {
    m_image.reset();
    if (!name.empty()) m_image = LoadPicture(name);
  }
  m_imageFile = name;
}

void CTarvOSDModalEx::StoreFont(std::wstring face, int size) {
  if (face.empty()) face = L"Arial";
  if (face != m_face) m_face = face;
  m_fontSize = tarvosd::MessageFontHeight(size);
}

namespace {
void StoreColour(const std::wstring& text, BYTE& red, BYTE& green, BYTE& blue) {
  const COLORREF colour = tarvosd::MessageColour(text);
  red = GetRValue(colour);
  green = GetGValue(colour);
  blue = GetBValue(colour);
}
}  // namespace

void CTarvOSDModalEx::DisplayText(std::wstring text, std::wstring linkText, std::wstring imageFile,
                                  std::wstring fontName, int fontSize, std::wstring colour, int position,
                                  IEventMgr* host) {
  Reset();
  m_host = host;
  m_text = std::move(text);
  m_linkText = std::move(linkText);
  StoreImage(imageFile);
  StoreFont(std::move(fontName), fontSize);
  StoreColour(colour, m_red, m_green, m_blue);
  ArrangeAndShow(position);
}

void CTarvOSDModalEx::DisplayLines(const std::vector<std::wstring>& lines, const std::vector<int>& kinds,
                                   std::wstring linkText, std::wstring imageFile, std::wstring fontName,
                                   int fontSize, std::wstring colour, int position, IEventMgr* host) {
  if (kinds.size() < lines.size()) throw std::invalid_argument("fewer line kinds than lines");
  Reset();
  m_host = host;
  m_lineCount = static_cast<int>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    m_lines.push_back(lines[i]);
    m_kinds.push_back(kinds[i]);
  }
  m_linkText = std::move(linkText);
  StoreImage(imageFile);
  StoreFont(std::move(fontName), fontSize);
  StoreColour(colour, m_red, m_green, m_blue);
  ArrangeAndShow(position);
}

void CTarvOSDModalEx::DisplayMeter(int value, int maximum, std::wstring text, std::wstring linkText,
                                   std::wstring imageFile, std::wstring fontName, int fontSize, std::wstring colour,
                                   int position, IEventMgr* host) {
  DisplayMeterEx(value, maximum, std::move(imageFile), kDefaultMeterNames[0], kDefaultMeterNames[1],
                 kDefaultMeterNames[2], kDefaultMeterNames[3], kDefaultMeterNames[4], std::move(text),
                 std::move(linkText), std::move(fontName), fontSize, std::move(colour), position, host);
}

void CTarvOSDModalEx::DisplayMeterEx(int value, int maximum, std::wstring imageFile, std::wstring background,
                                     std::wstring left, std::wstring middle, std::wstring right,
                                     std::wstring partialRight, std::wstring text, std::wstring linkText,
                                     std::wstring fontName, int fontSize, std::wstring colour, int position,
                                     IEventMgr* host) {
  Reset();
  m_host = host;
  // After the reset, which puts the default names back.
  m_meterNames[0] = std::move(background);
  m_meterNames[1] = std::move(left);
  m_meterNames[2] = std::move(middle);
  m_meterNames[3] = std::move(right);
  m_meterNames[4] = std::move(partialRight);
  StoreColour(colour, m_red, m_green, m_blue);
  tarvosd::ClampMeter(value, maximum);
  m_meterValue = value;
  m_meterMaximum = maximum;
  m_text = std::move(text);
  m_linkText = std::move(linkText);
  StoreImage(imageFile);
  StoreFont(std::move(fontName), fontSize);
  ArrangeAndShow(position);
}

void CTarvOSDModalEx::ArrangeAndShow(int position) {
  for (int i = 0; i < 4; ++i)
    if (!m_meterParts[i]) m_meterParts[i] = LoadPicture(m_meterNames[i + 1]);
  m_textRect = RECT{};
  if (!m_imageFile.empty() && !m_image) m_image = LoadPicture(m_imageFile);
  const SIZE image = PictureSize(m_image.get());

  HWND window = g_window;
  HDC dc = GetDC(window);
  HFONT font = MakeFont(m_fontSize, m_face);
  HGDIOBJ oldFont = SelectObject(dc, font);

  OsdLayoutInput in;
  m_widestLine = 0;
  if (m_lineCount == 0) {
    if (!m_text.empty()) {
      in.hasText = true;
      in.text = Measure(dc, m_text);
    }
  } else {
    LONG widest = -1;
    for (int i = 0; i < m_lineCount; ++i) {
      const SIZE extent = Measure(dc, m_lines[i]);
      if (extent.cx > widest) {
        widest = extent.cx;
        m_widestLine = i;
        in.widestLine = extent;
      }
    }
    m_linePictures.clear();
    for (int i = 0; i < m_lineCount; ++i)
      if (const wchar_t* name = LinePictureName(m_kinds[i])) m_linePictures.push_back(LoadPicture(name));
  }
  if (m_meterMaximum > 0) {
    if (!m_meterBackground) m_meterBackground = LoadPicture(m_meterNames[0]);
    m_segments = tarvosd::MeterSegments(m_meterValue, m_meterMaximum);
  }

  g_workArea = tarvosd::ReadWorkArea();
  in.workArea = g_workArea;
  in.large = g_model || g_layoutMode == 1;
  in.lineCount = m_lineCount;
  in.linePictures = !m_kinds.empty() && !m_linePictures.empty();
  in.firstLinePictureWidth = in.linePictures ? PictureSize(m_linePictures.front().get()).cx : 0;
  in.fontSize = m_fontSize;
  in.hasImage = !m_imageFile.empty();
  in.image = image;
  in.meter = m_meterMaximum > 0;
  in.meterBackground = PictureSize(m_meterBackground.get());
  in.smallScreen = m_smallScreen;
  in.measure = [&](bool line, int size) {
    HFONT sized = MakeFont(size, m_face);
    HGDIOBJ previous = SelectObject(dc, sized);
    const SIZE extent = Measure(dc, line ? m_lines[m_widestLine] : m_text);
    SelectObject(dc, previous);
    DeleteObject(sized);
    return extent;
  };
  const OsdLayoutResult laid = ArrangeOsd(in);
  m_width = laid.width;
  m_height = laid.height;
  m_fontSize = laid.fontSize;
  m_textRect = laid.text;
  m_imageRect = laid.image;
  m_meterLeft = laid.meterLeft;
  m_meterTop = laid.meterTop;
  m_meterWidth = laid.meterWidth;
  m_smallScreen = laid.smallScreen;

  if (window) {
    const POINT at = tarvosd::PlaceWindow(position, m_width, m_height, g_workArea);
    SetWindowPos(window, nullptr, at.x, at.y, m_width, m_height, SWP_NOZORDER | SWP_NOACTIVATE);
    const int corner = (m_width + m_height) / 16;
    SetWindowRgn(window, CreateRoundRectRgn(0, 0, m_width, m_height, corner, corner), FALSE);
    SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(g_opacity), LWA_ALPHA);
    UpdateWindow(window);
    KillFadeTimer();
    ShowWindow(window, SW_SHOWNOACTIVATE);
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW |
                     RDW_FRAME);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  ReleaseDC(window, dc);
  if (window && m_fading && !g_fadeTimer) {
    g_fadeTimer = SetTimer(window, kOsdFadeTimer, 1, OsdFadeProc);
    g_startTick = GetTickCount();
  }
}

void CTarvOSDModalEx::Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP buffer = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ oldBitmap = SelectObject(dc, buffer);
  HBRUSH background = CreateSolidBrush(RGB(90, 90, 90));
  FillRect(dc, &client, background);
  DeleteObject(background);

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(m_red, m_green, m_blue));
  if (!m_imageFile.empty() && m_image) {
    RECT rect = m_imageRect;
    if (m_lineCount > 0 && m_text.empty()) {
      rect.right -= m_image->getWidth() / 6;
      rect.bottom -= m_image->getHeight() / 6;
    }
    m_image->render(dc, rect, true, true);
  }
  HFONT font = MakeFont(m_fontSize, m_face);
  HGDIOBJ oldFont = SelectObject(dc, font);
  constexpr UINT kCentred = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (m_lineCount > 0) {
    RECT text = m_textRect;
    DrawTextW(dc, m_lines[0].c_str(), -1, &text, kCentred);
    RECT picture{};
    int step = 64;
    if (!m_linePictures.empty()) {
      const SIZE first = PictureSize(m_linePictures[0].get());
      const SIZE widest = Measure(dc, m_lines[m_widestLine]);
      picture = text;
      picture.left = text.left + static_cast<int>(1.2 * widest.cx);
      picture.right = picture.left + first.cx / 3;
      picture.bottom = text.bottom + first.cy / 3 - kMargin;
      m_linePictures[0]->render(dc, picture, true, true);
      step = 2 * (first.cy / 3);
    }
    for (int i = 1; i < m_lineCount; ++i) {
      text.bottom += step;
      DrawTextW(dc, m_lines[i].c_str(), -1, &text, kCentred);
      if (!m_linePictures.empty()) {
        picture.bottom += step;
        if (static_cast<size_t>(i) < m_linePictures.size()) m_linePictures[i]->render(dc, picture, true, true);
      }
    }
  }
  if (!m_text.empty()) {
    RECT text = m_textRect;
    DrawTextW(dc, m_text.c_str(), -1, &text, kCentred);
  }
  if (m_meterMaximum > 0) {
    if (m_meterBackground)
      m_meterBackground->render(dc, m_meterLeft, m_meterTop - 10, m_meterWidth, m_meterBackground->getHeight());
    const int spacing = g_layoutMode == 2 ? -5 : 0;
    int x = m_meterLeft;
    for (const tarvosd::Segment segment : m_segments) {
      cPicture* part = m_meterParts[segment].get();
      if (!part) continue;
      part->render(dc, x, m_meterTop - 10, part->getWidth(), part->getHeight());
      x += part->getWidth() + spacing;
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(buffer);
  DeleteDC(dc);
  EndPaint(window, &ps);
  g_layoutMode = 0;
}

OsdState CTarvOSDModalEx::State() const {
  OsdState s;
  s.text = m_text;
  s.linkText = m_linkText;
  s.imageFile = m_imageFile;
  s.fontName = m_face;
  s.lines = m_lines;
  s.kinds = m_kinds;
  s.fontSize = m_fontSize;
  s.colour = RGB(m_red, m_green, m_blue);
  s.textRect = m_textRect;
  s.imageRect = m_imageRect;
  s.width = m_width;
  s.height = m_height;
  s.meterValue = m_meterValue;
  s.meterMaximum = m_meterMaximum;
  s.meterLeft = m_meterLeft;
  s.meterTop = m_meterTop;
  if (m_meterMaximum > 0) s.segments = m_segments;
  s.linePictures = static_cast<int>(m_linePictures.size());
  s.imageLoaded = m_image && m_image->getWidth() > 0;
  s.smallScreen = m_smallScreen;
  s.fading = m_fading;
  s.displayTime = m_displayTime;
  s.maximumOpacity = m_maxOpacity;
  s.minimumOpacity = m_minOpacity;
  s.host = m_host;
  return s;
}

// ---------------------------------------------------------------------------
LRESULT CALLBACK OsdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (g_osd && window == g_window) {
        g_osd->Paint(window);
        return 0;
      }
      break;
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE:
    case WM_DESTROY:
      if (window == g_window) KillFadeTimer();
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == 10 && HIWORD(wParam) == 0) {
        SendMessageW(window, WM_NULL, 0, 0);
        return 0;
      }
      break;
    case WM_NULL:
      // Deleting the object and its class here would pull them out from
      // under whoever sent the message; the window's own queue ends it.
      PostMessageW(window, kOsdEndMessage, 0, 0);
      return 0;
    case kOsdEndMessage:
      if (window == g_window) DestroyGlobalOsd();
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void CALLBACK OsdFadeProc(HWND window, UINT, UINT_PTR, DWORD) {
  CTarvOSDModalEx* osd = g_osd;
  if (!osd) return;
  if (GetTickCount() - g_startTick < osd->m_displayTime) return;
  if (osd->m_fading) {
    g_opacity -= g_fadeStep;
    if (g_opacity > osd->m_minOpacity) {
      SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(g_opacity), LWA_ALPHA);
      KeepTopMost(window);
      return;
    }
    KillFadeTimer();
    KeepTopMost(window);
  }
  SendMessageW(window, WM_CLOSE, 0, 0);
  DestroyGlobalOsd();
}

}  // namespace orn
