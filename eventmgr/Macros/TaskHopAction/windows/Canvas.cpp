/*
 * Runs the switcher's tile view from opening to closing. Open gathers the windows into tiles, lays
 * them out and starts the animation; the timer advances m_progress, and Paint draws the tiles
 * between their start and target places into m_frame, then copies that to the window. Mouse moves
 * select a tile, while a click or key calls BeginClosing, which sends the tiles back to their
 * windows' places. When that animation ends, OnTimer hands over to the owner's CloseSwitcher. Hide
 * brings the selected window to the front and deletes the tiles.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "AppSwitchHandler.h"
#include "CaptureWindows.h"
#include "Module.h"
#include "OverlayWindow.h"
#include "ProcessFinder.h"
#include "Settings.h"
#include "Spans.h"
#include "SwitchableWindow.h"
#include "TileLayout.h"
#include "WindowTile.h"

namespace taskhop {

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The right and bottom edges count as inside, unlike with PtInRect: for a rectangle from 0 to 100,
// x = 100 is a hit.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

}  // namespace

Canvas::Canvas(CHandlerAppSwitch* owner) : BaseWindow(nullptr, std::wstring(), 30, 30, true), m_owner(owner) {
  m_x = -320;
  m_y = -320;
  m_style = WS_POPUP | WS_VISIBLE;
  m_exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

Canvas::~Canvas() {
  CloseTitleBand();
  m_windowSet.clear();
  DestroyTiles();
  m_frame.Release();
}

// m_tiles owns the tiles; m_savedOrder and m_selected point to the same objects, so they are
// cleared here too and never deleted through.
void Canvas::DestroyTiles() {
  for (WindowTile* tile : m_tiles) delete tile;
  m_tiles.clear();
  m_savedOrder.clear();
  m_selected = nullptr;
}

void Canvas::CloseTitleBand() {
  if (!m_titleBand) return;
  m_titleBand->SendClose();
  delete m_titleBand;
  m_titleBand = nullptr;
}

void Canvas::Create() {
  Settings* settings = Settings::Instance();
  // Noted before the base class shows this window, since afterwards the canvas itself could be in
  // front.
  const HWND front = GetForegroundWindow();
  settings->SetFrontWindow(front);
  RecordFrontProcess(front);
  BaseWindow::Create();
  GetVirtualScreenRect(CanvasRect());
}

void Canvas::StartAnimation() {
  // After a rest the clock starts anew, or the idle time would count as progress: 2000 ms would
  // add 5 and end the animation at once. In a running animation the last tick stays valid.
  if (!IsAnimating()) m_lastTick = Now();
  SetAnimating(true);
  m_progress = 0;
}

// A quarter of a sine wave, fast at first and slow at the end: 1.57 is about half of pi, so
// progress 0.5 gives about 0.71.
double Canvas::Easing() const { return m_progress >= 1 ? 1.0 : std::sin(1.57 * m_progress); }

// While opening from 0 to 8, progress 0.5 gives 8 * 0.71, cut down to 5.
int Canvas::AnimatedFrameWidth() const {
  if (m_progress >= 1) return m_frameWidthEnd;
  const double x = Easing();
  return static_cast<int>(m_frameWidthStart * (1 - x) + m_frameWidthEnd * x);
}

void Canvas::CollectWindows() {
  m_screenDepth = ScreenBitsPerPixel();
  m_windowSet.clear();
  EnumWindows(
      [](HWND window, LPARAM self) -> BOOL {
        reinterpret_cast<Canvas*>(self)->m_windowSet.insert(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(this));
  // Tiles are made only after the enumeration has ended. AddWindow puts each at the front, so the
  // list runs opposite to the set.
  for (HWND window : m_windowSet) AddWindow(window);
}

// The caller owns the tile. Class name and title are cut at 1000 characters.
WindowTile* Canvas::MakeTile(HWND window) {
  wchar_t className[1001] = {}, title[1001] = {};
  GetClassNameW(window, className, 1001);
  GetWindowTextW(window, title, 1001);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  return new WindowTile(this, window, placement, title, className, m_screenDepth);
}

void Canvas::AddWindow(HWND window) {
  if (!IsSwitchableWindow(window, false)) return;
  Settings* settings = Settings::Instance();
  if (settings->windowsVersion6) {
    // A window the service reports as elevated gets no tile unless this process is elevated too.
    // With no service running, the window is kept.
    bool elevated = false;
    Settings::IsProcessElevated(GetCurrentProcess(), elevated);
    CaptureWindows* service = CaptureWindows::Existing();
    if (!elevated && service && service->IsElevatedWindow(window)) return;
  }
  m_tiles.push_front(MakeTile(window));
}

void Canvas::Show() {
  if (!m_shown) Open();
}

// Shows the canvas only if there is at least one window to show, the session is not locked and the
// frame could be made; otherwise it asks the owner to close the switcher.
void Canvas::Open() {
  CaptureWindows* service = CaptureWindows::Existing();
  if (service) service->SetCollecting(true);
  CollectWindows();
  if (service) service->SetCollecting(false);
  m_savedOrder = m_tiles;
  m_shownCount = static_cast<int>(std::count_if(m_tiles.begin(), m_tiles.end(), [](WindowTile* t) { return t->shown; }));
  Settings* settings = Settings::Instance();
  HWND settingsWindow = nullptr;
  if (!settings->IsFrontApplicationOnly()) {
    settingsWindow = FindWindowW(L"ORNUIMainWndClass", nullptr);
    // Counted before its tile exists, so that this window alone is enough to open the switcher.
    if (settingsWindow) ++m_shownCount;
  }
  if (m_shownCount >= 1 && !settings->sessionLocked) {
    HideSidebar();
    RECT& rect = CanvasRect();
    GetVirtualScreenRect(rect);
    m_frame.Resize(rect.right - rect.left, rect.bottom - rect.top, -1);
    // A failed frame is released and made afresh up to three more times.
    for (int retry = 0; retry < 3 && !m_frame.created; ++retry) {
      m_frame.Release();
      m_frame.width = -1;  // so that the resize makes it afresh
      m_frame.Resize(rect.right - rect.left, rect.bottom - rect.top, -1);
    }
    if (m_frame.created) {
      // HitTest searches from the back of the list, so the desktop at the front is found last and
      // the settings window first. The order is saved again so that BeginClosing restores these
      // two tiles as well.
      if (HWND desktop = FindWindowW(L"Progman", nullptr)) m_tiles.push_front(MakeTile(desktop));
      if (settingsWindow) m_tiles.push_back(MakeTile(settingsWindow));
      m_savedOrder = m_tiles;
      LayOutTiles();
      m_openTick = m_lastTick = Now();
      m_progress = 0;
      m_frameWidthStart = 0;
      m_frameWidthEnd = 8;
      SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
      SetActiveWindow(m_window);
      m_shown = true;
      SetAnimating(true);
      m_closing = false;
      m_selected = nullptr;
      SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
      return;
    }
  }
  // The handler may delete this canvas in the call, so nothing may follow it, here or in Show.
  m_owner->CloseSwitcher(true);
}

// Groups the tiles by equal work area and lays out each group by itself, so windows on monitors
// with different work areas do not share a layout.
void Canvas::LayOutTiles() {
  std::vector<std::pair<RECT, std::list<WindowTile*>>> groups;
  for (WindowTile* tile : m_tiles) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return SameRect(g.first, tile->workArea); });
    if (it == groups.end()) {
      groups.push_back({tile->workArea, {}});
      it = std::prev(groups.end());
    }
    it->second.push_back(tile);
  }
  for (auto& group : groups) {
    TileLayout layout(group.first.right - group.first.left, group.first.bottom - group.first.top);
    layout.Run(group.second);
    for (WindowTile* tile : group.second) {
      tile->targetRect = tile->homeRect;
      tile->PrepareScaledPictures();
    }
  }
}

// Puts the selected tile at the back of the list but before the fixed tiles that end it: A, S, B,
// F with F fixed becomes A, B, S, F. With no selection in the list nothing changes.
void Canvas::MoveSelectedUp() {
  auto at = std::find(m_tiles.begin(), m_tiles.end(), m_selected);
  if (at == m_tiles.end()) return;
  m_tiles.erase(at);
  auto it = m_tiles.end();
  while (it != m_tiles.begin() && (*std::prev(it))->fixed) --it;
  m_tiles.insert(it, m_selected);
}

void Canvas::Select(WindowTile* tile) {
  WindowTile* previous = m_selected;
  m_selected = tile;
  // Moving on within the same tile must not restart its animation.
  if (tile == previous) return;
  m_frameWidthStart = AnimatedFrameWidth();
  // Every tile starts from where it is now, so a change in the middle of an animation causes no
  // jump.
  for (WindowTile* t : m_tiles) {
    t->startRect = t->currentRect;
    t->startHighlight = t->highlight;
  }
  // Only a tile of kind 3 stays selected; any other clears the selection.
  if (m_selected && m_selected->kind != 3) m_selected = nullptr;
  if (previous) {
    previous->targetHighlight = 1.0;
    previous->targetRect = previous->homeRect;
  }
  if (m_selected) {
    m_selected->SetZoomTarget(CanvasRect());
    m_selected->targetHighlight = 0.5;
  } else if (m_titleBand) {
    m_titleBand->SendClose();
  }
  if (m_shownCount > 1 && m_selected) MoveSelectedUp();
  StartAnimation();
}

// Goes from the topmost tile down and uses the places at rest, so a tile that is zooming does not
// change what the pointer hits.
WindowTile* Canvas::HitTest(int x, int y) const {
  if (!Contains(CanvasRect(), x, y)) return nullptr;
  for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it)
    if (Contains((*it)->homeRect, x, y)) return *it;
  return nullptr;
}

void Canvas::OnMouseMove(int x, int y) {
  // Moves in the first 500 ms after opening are ignored, so a pointer that happens to lie over a
  // tile does not select it at once.
  if (!m_shown || m_closing || Now() - m_openTick <= 500) return;
  // Client to screen coordinates: with a monitor on the left the canvas may begin at -1920, and
  // client x 100 is then screen x -1820.
  Select(HitTest(x + CanvasRect().left, y + CanvasRect().top));
}

void Canvas::OnClick(int x, int y) {
  // m_busy turns away a click that arrives while another is being handled, and m_closing one that
  // comes after the choice is made.
  if (!m_shown || m_closing || m_busy) return;
  m_busy = true;
  if (x == 10000 && y == 10000)
    BeginClosing(nullptr);
  else
    BeginClosing(HitTest(x + CanvasRect().left, y + CanvasRect().top));
  m_busy = false;
}

// Passes the double click on to the windows of kind 1 tiles, provided it hit some tile. m_closing
// is not tested, as the first press of the pair has normally set it already.
void Canvas::OnDoubleClick(int x, int y) {
  if (!m_shown || m_busy) return;
  m_busy = true;
  if (HitTest(x + CanvasRect().left, y + CanvasRect().top)) {
    for (WindowTile* tile : m_tiles)
      if (tile->kind == 1) PostMessageW(tile->window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  }
  m_busy = false;
}

// Starts the way back to the windows' own places; a null tile closes without a choice.
void Canvas::BeginClosing(WindowTile* tile) {
  m_tiles = m_savedOrder;
  if (m_selected) MoveSelectedUp();
  for (WindowTile* t : m_tiles) {
    t->startRect = t->currentRect;
    t->startHighlight = t->highlight;
  }
  RestartAnimation();
  Select(tile);
  if (m_selected && m_titleBand) m_titleBand->SendClose();
  // Must follow Select, which sets home and zoom targets that would otherwise replace these.
  for (WindowTile* t : m_tiles) {
    t->targetRect = t->windowRect;
    t->targetHighlight = 1.0;
  }
  m_frameWidthStart = AnimatedFrameWidth();
  m_frameWidthEnd = 0;
  m_closing = true;
}

void Canvas::OnTimer() {
  const DWORD now = Now();
  // An animation lasts 400 ms whatever the tick rate: a tick after 10 ms adds 0.025.
  m_progress += static_cast<double>(now - m_lastTick) / 400.0;
  m_lastTick = now;
  if (m_progress >= 1) {
    if (m_selected) {
      // The title band is made only when the zoom has ended, at the tile's final place, and
      // replaces any earlier one.
      CloseTitleBand();
      if (!m_closing && Settings::Instance()->IsOverlayWindowShown()) {
        m_titleBand = new OverlayWindow(this, m_selected->targetRect, m_selected->title);
        m_titleBand->Create();
        m_titleBand->RaiseTopmost();
      }
    }
    // From 1 upwards the easing is exactly 1, so the paint below draws the end state before the
    // ticks cease.
    m_progress = 1.1;
    SetAnimating(false);
    if (m_closing) {
      StopTimer();
      // Restored while m_selected still exists, as the tiles do not outlive the closing.
      if (m_selected && (m_selected->minimised || IsIconic(m_selected->window)))
        ShowWindow(m_selected->window, SW_RESTORE);
      OutputDebugStringW(L"Closing untimely");
      // The handler deletes this canvas: nothing of it is touched after.
      m_owner->CloseSwitcher(true);
      return;
    }
  }
  if (HDC dc = GetDC(m_window)) {
    Paint(dc);
    ReleaseDC(m_window, dc);
  }
  if (!m_positioned) {
    RECT& rect = CanvasRect();
    GetVirtualScreenRect(rect);
    SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);
    m_positioned = true;
  }
}

void Canvas::Paint(HDC dc) {
  if (!m_frame.created) return;
  // Without a tile of kind 1 or 2 the frame is wiped first, so that nothing of the previous step
  // remains.
  if (std::none_of(m_tiles.begin(), m_tiles.end(), [](WindowTile* t) { return t->kind == 1 || t->kind == 2; }))
    m_frame.FillDarkGray();
  const double x = Easing();
  const int width = AnimatedFrameWidth();
  const RECT& rect = CanvasRect();
  ZBufferList zbuffer(rect.right - rect.left + 1, rect.bottom - rect.top + 1);
  if (m_frame.bitsPerPixel == 16 || m_frame.bitsPerPixel == 32) {
    PaintedMask mask(rect.right - rect.left, rect.bottom - rect.top);
    PaintedMask::SetActive(&mask);
    // Depth falls by one per tile from the back of the list: 0, -1, -2. The shadow loop counts
    // tiles that are not shown too, so each keeps the depth it was drawn with.
    int depth = 0;
    for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it, --depth) {
      (*it)->Interpolate(std::fabs(x));
      (*it)->Draw(zbuffer, depth, m_frame);
    }
    // The mask lives on the stack, so the active pointer is cleared before it goes.
    PaintedMask::SetActive(nullptr);
    // No shadows when a monitor lies left of or above the primary one, as the origin is then
    // negative.
    if (rect.left >= 0 && rect.top >= 0) {
      depth = 0;
      for (auto it = m_tiles.rbegin(); it != m_tiles.rend(); ++it, --depth)
        if ((*it)->shown) (*it)->DrawShadow(zbuffer, depth, m_frame, width);
    }
  } else {
    for (WindowTile* tile : m_tiles) {
      tile->Interpolate(std::fabs(x));
      tile->Draw(zbuffer, 0, m_frame);
    }
  }
  m_frame.DrawTo(dc, 0, 0);
}

void Canvas::HideSidebar() {
  HWND sidebar = FindWindowW(L"SideBar_AppBarWindow", nullptr);
  if (!sidebar) return;
  CProcessFinder* finder = CProcessFinder::Instance(false);
  const CStdStr<wchar_t> name = finder ? finder->GetForegroundProcessName(reinterpret_cast<unsigned long long>(sidebar))
                                       : CStdStr<wchar_t>();
  // The process name is checked as well as the window class. Without a finder the name is empty
  // and nothing is posted.
  if (IsWindowVisible(sidebar) && EqualNoCase(name.c_str(), L"sidebar.exe")) {
    PostMessageW(sidebar, 0xC0EC, 0, 0);
    m_sidebarHidden = true;
  }
}

void Canvas::RestoreSidebar() {
  // Acts only if HideSidebar posted its message; the flag stays set while the window cannot be
  // found.
  if (!m_sidebarHidden) return;
  if (HWND sidebar = FindWindowW(L"SideBar_AppBarWindow", nullptr)) {
    m_sidebarHidden = false;
    PostMessageW(sidebar, 0xC0EA, 0, 0);
  }
}

void Canvas::Hide() {
  SetWindowPos(m_window, HWND_BOTTOM, 3200, 3200, 100, 20, 0);
  // Has to come before DestroyTiles, which clears m_selected.
  if (m_selected) {
    SetWindowPos(m_selected->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(m_selected->window);
    // SetActiveWindow acts only on this thread's windows: another program's
    // window must also become the foreground window to take the keys.
    SetForegroundWindow(m_selected->window);
  }
  DestroyTiles();
  RestoreSidebar();
  m_shown = false;
  SetAnimating(false);
  m_closing = false;
}

// Immediately means no animation, and a selected window still comes to the front; otherwise the
// tiles travel back with nothing chosen, unless they are already closing.
void Canvas::Dismiss(bool immediately) {
  if (immediately) {
    Hide();
    m_shown = false;
    m_closing = false;
  } else if (m_shown && !m_closing) {
    BeginClosing(nullptr);
  }
}

}  // namespace taskhop
