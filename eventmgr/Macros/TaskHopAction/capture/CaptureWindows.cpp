#include "CaptureWindows.h"

#include "AnimationOff.h"
#include "BandText.h"
#include "BaseWindow.h"
#include "Module.h"
#include "PlaceHolderWindow.h"
#include "Settings.h"
#include "SwitchableWindow.h"
#include "WindowPicture.h"
#include "Wait.h"

namespace taskhop {

namespace {

std::atomic<CaptureWindows*> g_service{nullptr};
int g_sweepCountdown = 100;
// How long the window thread waits for a pass to end when the service
// goes.
constexpr int kStopLimitMs = 3000;

int Scaled(int milliseconds) { return static_cast<int>(ScaledWait(static_cast<UINT>(milliseconds))); }

bool EqualRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CaptureWindows* CaptureWindows::Instance() {
  if (!g_service) new CaptureWindows();
  return g_service;
}

CaptureWindows* CaptureWindows::Existing() { return g_service; }

void CaptureWindows::Destroy() {
  CaptureWindows* service = g_service;
  if (!service) return;
  if (service->Stop(static_cast<DWORD>(Scaled(kStopLimitMs)))) {
    delete service;
    return;
  }
  // A pass stuck in a hung program: the window thread goes on, the worker
  // ends the service when the program answers (or ends).
  g_service = nullptr;
  if (Settings::Instance()->GetPlaceholderWindow() == service->m_placeholder)
    Settings::Instance()->SetPlaceholderWindow(nullptr);
  std::shared_ptr<AnimationOff> animation;
  {
    std::lock_guard<std::mutex> guard(service->m_lock);
    animation = service->m_animation;
  }
  if (animation) animation->End();
  service->m_abandoned = true;
  service->Abandon();
}

CaptureWindows::CaptureWindows() {
  g_service = this;
  m_placeholder = new PlaceHolderWindow(nullptr);
  m_placeholder->Create();
  m_placeholder->Park();
  Settings::Instance()->SetPlaceholderWindow(m_placeholder);
  m_screenDepth = ScreenBitsPerPixel();
  WindowPicture::DeleteTempFiles();
  m_interval = Scaled(100);
  QueryPerformanceCounter(&m_startedAt);
  Start();
}

CaptureWindows::~CaptureWindows() {
  Stop();
  if (m_placeholder) {
    if (m_abandoned) {
      // Ended by an abandoned worker: the object belongs to the window
      // thread's registry of windows, so that thread closes and deletes it.
      if (m_placeholder->Handle()) SendMessageW(m_placeholder->Handle(), kDeleteWindowMessage, 0, 0);
    } else {
      if (m_placeholder->Handle()) SendMessageW(m_placeholder->Handle(), WM_CLOSE, 0, 0);
      if (Settings::Instance()->GetPlaceholderWindow() == m_placeholder)
        Settings::Instance()->SetPlaceholderWindow(nullptr);
      delete m_placeholder;
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& entry : m_captures)
      if (entry.second.picture) DeleteObject(entry.second.picture);
    m_captures.clear();
    m_failed.clear();
  }
  m_windows.clear();
  if (g_service == this) g_service = nullptr;
}

bool CaptureWindows::HasCapture(HWND window) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_captures.find(window);
  return it != m_captures.end() && it->second.picture;
}

bool CaptureWindows::HasFailed(HWND window) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_failed.find(window);
  return it != m_failed.end() && it->second != 0;
}

bool CaptureWindows::IsElevatedWindow(HWND window) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_captures.find(window);
    if (it != m_captures.end()) return it->second.elevated == 1;
  }
  return Settings::Instance()->windowsVersion6 && IsWindowProcessElevated(window);
}

CaptureWindows::Record CaptureWindows::GetCapture(HWND window) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_captures.find(window);
  if (it == m_captures.end() || !IsWindow(window)) return {};
  return it->second;
}

bool CaptureWindows::CopyCapture(HWND window, WindowPicture& picture, RECT& rect) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_captures.find(window);
  if (it == m_captures.end() || !it->second.picture || !IsWindow(window)) return false;
  const Record& record = it->second;
  rect = record.normal;
  rect.right = rect.left + record.width;
  rect.bottom = rect.top + record.height;
  picture.width = record.width;
  picture.height = record.height;
  if (picture.bitsPerPixel == -1) picture.bitsPerPixel = ScreenBitsPerPixel();
  picture.Create();
  if (!picture.created) return true;
  HDC to = picture.BeginDraw();
  HDC from = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(from, record.picture);
  BitBlt(to, 0, 0, record.width, record.height, from, 0, 0, SRCCOPY);
  SelectObject(from, old);
  DeleteDC(from);
  picture.EndDraw(to);
  return true;
}

void CaptureWindows::MarkFailed(HWND window) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_failed[window] = 1;
}

void CaptureWindows::StoreCapture(HWND window, int width, int height, HBITMAP picture, const CStdStr<wchar_t>& title,
                                  const RECT& normal, int elevated, bool replace) {
  if (!picture) return;
  Record record{window, picture, width, height, title, normal, elevated};
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_captures.find(window);
  if (it == m_captures.end()) {
    m_captures.emplace(window, record);
  } else if (replace && !IsIconic(window)) {
    if (it->second.picture) DeleteObject(it->second.picture);
    it->second = record;
  } else {
    DeleteObject(picture);
  }
}

void CaptureWindows::Tick() {
  if (m_firstPassDelayMs < 0) {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    m_firstPassDelayMs = static_cast<double>(now.QuadPart - m_startedAt.QuadPart) * 1000.0 / frequency.QuadPart;
  }
  if (m_collecting || m_inPass) {
    ++m_skipped;
    return;
  }
  m_interval = Scaled(10000);
  m_inPass = true;
  m_windows.clear();
  EnumWindows(
      [](HWND window, LPARAM self) -> BOOL {
        reinterpret_cast<CaptureWindows*>(self)->m_windows.insert(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(this));
  for (HWND window : m_windows) {
    // A stopped service ends its pass at the next window: the plug-in's
    // unload waits for it on the window thread.
    if (IsStopped()) break;
    CaptureWindow(window);
  }
  if (g_sweepCountdown-- <= 1) {
    g_sweepCountdown = 100;
    Sweep();
  }
  m_inPass = false;
  ++m_passes;
}

void CaptureWindows::Sweep() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_captures.begin(); it != m_captures.end();) {
    if (m_collecting) break;
    if (!IsWindow(it->first)) {
      if (it->second.picture) DeleteObject(it->second.picture);
      it = m_captures.erase(it);
    } else if (it->second.picture) {
      ++it;
    } else {
      it = m_captures.erase(it);
    }
  }
}

void CaptureWindows::CaptureWindow(HWND window) {
  if (m_collecting || !IsSwitchableWindow(window, true)) return;
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  RECT rect{};
  GetWindowRect(window, &rect);
  wchar_t text[261] = {};
  GetWindowTextW(window, text, 261);
  const CStdStr<wchar_t> title = text;
  const bool minimised =
      placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE || IsIconic(window);
  const int elevated = Settings::Instance()->windowsVersion6 ? (IsWindowProcessElevated(window) ? 1 : 0) : 0;
  if (HasFailed(window)) return;
  const RECT& normal = placement.rcNormalPosition;

  if (minimised) {
    if (HasCapture(window)) return;
    // A normal position on no monitor is not the window's (another
    // process's placement under Wine names the icon's place): restoring
    // tells it.
    const bool placed = MonitorFromRect(&normal, MONITOR_DEFAULTTONULL) != nullptr;
    // A layered window's own attributes, put back after the invisible
    // restore; one whose attributes cannot be read (it draws itself with
    // UpdateLayeredWindow) is left alone and pictured by the placeholder.
    const bool layered = (exStyle & WS_EX_LAYERED) != 0;
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD layeredFlags = 0;
    const bool attributesKnown = !layered || GetLayeredWindowAttributes(window, &key, &alpha, &layeredFlags);
    if ((placed && (normal.right - normal.left < 200 || normal.bottom - normal.top < 100)) || !attributesKnown) {
      HBITMAP picture = nullptr;
      if (m_placeholder) {
        m_placeholder->SetUp(title, 400, 200, window);
        picture = CaptureBitmap(m_placeholder->Handle(), 400, 200, title);
        m_placeholder->Park();
      }
      if (picture)
        StoreCapture(window, 400, 200, picture, title, normal, elevated, true);
      else
        MarkFailed(window);
    } else {
      auto animation = std::make_shared<AnimationOff>();
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_animation = animation;
      }
      SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
      SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
      ShowWindow(window, SW_RESTORE);
      RECT restored{};
      GetWindowRect(window, &restored);
      const int w = restored.right - restored.left, h = restored.bottom - restored.top;
      HBITMAP picture = CaptureBitmap(window, w, h, title);
      RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
      // Restored, the window stands at its normal position: its rectangle
      // there is the place, where another process's placement may only
      // tell the icon's (Wine answers so).
      if (picture)
        StoreCapture(window, w, h, picture, title, restored, elevated, true);
      else
        MarkFailed(window);
      ShowWindow(window, SW_MINIMIZE);
      if (layered) SetLayeredWindowAttributes(window, key, alpha, layeredFlags);
      SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_animation = nullptr;
      }
      animation->End();
    }
    return;
  }

  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_captures.find(window);
    if (it != m_captures.end() && it->second.picture && EqualNoCase(it->second.title.c_str(), title.c_str()) &&
        EqualRect(it->second.normal, normal))
      return;
  }
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  HBITMAP picture = CaptureBitmap(window, w, h, title);
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  if (picture)
    StoreCapture(window, w, h, picture, title, normal, elevated, true);
  else
    MarkFailed(window);
}

HBITMAP CaptureWindows::CaptureBitmap(HWND window, int width, int height, const CStdStr<wchar_t>& title) {
  if (width <= 0 || height <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Settings::Instance()->PrintWindow(window, dc, 0);
  if (Settings::Instance()->IsWindowTextOverWindow()) {
    RECT band{0, 0, width, height};
    if (height > 20) {
      band.top = height / 2 - 20;
      band.bottom = height / 2 + 20;
    }
    DrawBandText(dc, band, title.c_str(), 36, true, true);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace taskhop
