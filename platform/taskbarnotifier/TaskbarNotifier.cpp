#include "TaskbarNotifier.h"

namespace {

constexpr wchar_t kClassName[] = L"TaskbarNotifierWnd";
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepMs = 20;

// The window slides out of the work area's bottom edge (the taskbar's
// edge when the taskbar sits there).
RECT WorkArea() {
  RECT area = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

HRGN RegionWithout(HBITMAP bitmap, SIZE size, COLORREF transparent) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < size.cy; ++y) {
    int x = 0;
    while (x < size.cx) {
      while (x < size.cx && GetPixel(dc, x, y) == transparent) ++x;
      const int start = x;
      while (x < size.cx && GetPixel(dc, x, y) != transparent) ++x;
      if (x > start) {
        HRGN run = CreateRectRgn(start, y, x, y + 1);
        CombineRgn(region, region, run, RGN_OR);
        DeleteObject(run);
      }
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return region;
}

}  // namespace

CTaskbarNotifier::~CTaskbarNotifier() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  if (m_skin) DeleteObject(m_skin);
  if (m_region) DeleteObject(m_region);
  FreeFonts();
}

bool CTaskbarNotifier::Create(HWND parent) {
  if (m_hWnd) return true;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &CTaskbarNotifier::WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  m_hWnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0, 0, 1, 1,
                           parent, nullptr, wc.hInstance, this);
  return m_hWnd != nullptr;
}

bool CTaskbarNotifier::SetSkin(HINSTANCE module, UINT bitmapId, COLORREF transparent) {
  HBITMAP skin = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0));
  if (!skin) return false;
  if (m_skin) DeleteObject(m_skin);
  if (m_region) DeleteObject(m_region);
  m_region = nullptr;
  m_skin = skin;
  BITMAP info = {};
  GetObjectW(skin, sizeof info, &info);
  m_skinSize = {info.bmWidth, info.bmHeight};
  if (transparent != kNoTransparency) m_region = RegionWithout(skin, m_skinSize, transparent);
  return true;
}

void CTaskbarNotifier::FreeFonts() {
  if (m_normalFont) DeleteObject(m_normalFont);
  if (m_selectedFont) DeleteObject(m_selectedFont);
  m_normalFont = m_selectedFont = nullptr;
}

void CTaskbarNotifier::SetTextFont(int tenthsOfPoint, int normalStyle, int selectedStyle) {
  FreeFonts();
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(tenthsOfPoint, GetDeviceCaps(screen, LOGPIXELSY), 720);
  ReleaseDC(nullptr, screen);
  auto make = [&](int style) {
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = height;
    font.lfWidth = 0;
    font.lfWeight = (style & kBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style & kItalic) ? TRUE : FALSE;
    font.lfUnderline = (style & kUnderline) ? TRUE : FALSE;
    return CreateFontIndirectW(&font);
  };
  m_normalFont = make(normalStyle);
  m_selectedFont = make(selectedStyle);
}

void CTaskbarNotifier::SetTextColor(COLORREF normal, COLORREF selected) {
  m_normalColor = normal;
  m_selectedColor = selected;
}

void CTaskbarNotifier::Show(const std::wstring& text, DWORD appear, DWORD stay, DWORD hide) {
  if (!m_hWnd) return;
  m_text = text;
  m_appear = appear;
  m_stay = stay;
  m_hide = hide;
  m_phase = Phase::kAppearing;
  m_phaseStart = GetTickCount();
  if (m_region) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, m_region, nullptr, RGN_COPY);
    SetWindowRgn(m_hWnd, copy, FALSE);  // the window owns the copy
  }
  Place(0);
  ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  SetTimer(m_hWnd, kStepTimer, kStepMs, nullptr);
  OnTimer();
}

void CTaskbarNotifier::Hide() {
  if (!m_hWnd) return;
  KillTimer(m_hWnd, kStepTimer);
  m_phase = Phase::kIdle;
  ShowWindow(m_hWnd, SW_HIDE);
}

void CTaskbarNotifier::Place(int visibleHeight) {
  const RECT area = WorkArea();
  const int height = visibleHeight < 1 ? 1 : visibleHeight;
  SetWindowPos(m_hWnd, HWND_TOPMOST, area.right - m_skinSize.cx, area.bottom - height, m_skinSize.cx, height,
               SWP_NOACTIVATE);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CTaskbarNotifier::OnTimer() {
  const DWORD elapsed = GetTickCount() - m_phaseStart;
  auto share = [&](DWORD total) { return total ? static_cast<int>(MulDiv(m_skinSize.cy, elapsed, total)) : m_skinSize.cy; };
  switch (m_phase) {
    case Phase::kAppearing:
      if (elapsed >= m_appear) {
        Place(m_skinSize.cy);
        m_phase = Phase::kStaying;
        m_phaseStart = GetTickCount();
      } else {
        Place(share(m_appear));
      }
      break;
    case Phase::kStaying:
      if (elapsed >= m_stay) {
        m_phase = Phase::kHiding;
        m_phaseStart = GetTickCount();
      }
      break;
    case Phase::kHiding:
      if (elapsed >= m_hide) Hide();
      else Place(m_skinSize.cy - share(m_hide));
      break;
    case Phase::kIdle:
      KillTimer(m_hWnd, kStepTimer);
      break;
  }
}

void CTaskbarNotifier::Paint(HDC dc) {
  RECT client = {};
  GetClientRect(m_hWnd, &client);
  if (m_skin) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_skin);
    BitBlt(dc, 0, 0, m_skinSize.cx, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  HGDIOBJ oldFont = SelectObject(dc, m_hover && m_selectedFont ? m_selectedFont : m_normalFont);
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_hover ? m_selectedColor : m_normalColor);
  RECT text = m_textRect;
  DrawTextW(dc, m_text.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);
}

LRESULT CALLBACK CTaskbarNotifier::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto* self = reinterpret_cast<CTaskbarNotifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (wParam == kStepTimer) self->OnTimer();
      return 0;
    case WM_MOUSEMOVE:
      if (!self->m_hover) {
        self->m_hover = true;
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      self->m_hover = false;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      self->Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(window, kStepTimer);
      self->m_hWnd = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
