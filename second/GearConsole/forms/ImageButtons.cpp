#include "ImageButtons.h"

#include "AfxGdi.h"
#include "PageFunctions.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(COpaqueButton, CButton)
IMPLEMENT_DYNAMIC(CSquareButton, COpaqueButton)

BEGIN_MESSAGE_MAP(COpaqueButton, CButton)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

COpaqueButton::COpaqueButton(bool trackHover) : m_trackHover(trackHover) {
  cPicture::Initialize();
  m_dwm.Load();
}

COpaqueButton::~COpaqueButton() {
  for (auto& picture : m_pictures) picture.reset();
  cPicture::DeInitialize();
  m_dwm.Unload();
}

BOOL COpaqueButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  m_dwm.Load();
  return CButton::Create(caption, style, rect, parent, id);
}

std::unique_ptr<cPicture> COpaqueButton::LoadPicture(const std::wstring& path) {
  return std::make_unique<cPicture>(CStdStr<wchar_t>(path.c_str()));
}

void COpaqueButton::SetImages(const std::wstring& normal, const std::wstring& pressed, const std::wstring& over,
                              const std::wstring& disabled) {
  const std::wstring* paths[4] = {&normal, &pressed, &over, &disabled};
  for (int i = 0; i < 4; ++i) m_pictures[i] = LoadPicture(*paths[i]);
}

COpaqueButton::State COpaqueButton::CurrentState() const {
  if (!IsWindowEnabled()) return kDisabled;
  if (GetState() & BST_PUSHED) return kPressed;
  return m_hover ? kOver : kNormal;
}

void COpaqueButton::DrawButton(HDC dc) {
  if (cPicture* picture = m_pictures[CurrentState()].get()) picture->render(dc, 0, 0);
}

void COpaqueButton::DrawItem(DRAWITEMSTRUCT* item) { DrawButton(item->hDC); }

void COpaqueButton::OnPaint() {
  CPaintDC dc(this);
  DrawButton(dc);
}

void COpaqueButton::EndHover() {
  m_hover = false;
  KillTimer(kHoverTimer);
  Invalidate(FALSE);
}

void COpaqueButton::OnMouseMove(UINT, CPoint point) {
  if (m_trackHover && m_pictures[kNormal]) {
    RECT client;
    GetClientRect(&client);
    if (PtInRect(&client, point)) {
      if (!m_hover && !m_pressed) {
        m_hover = true;
        SetTimer(kHoverTimer, 10, nullptr);
        Invalidate(FALSE);
      }
    } else if (m_hover) {
      EndHover();
    }
  }
  Default();
}

void COpaqueButton::OnTimer(UINT_PTR id) {
  if (id != kHoverTimer) {
    Default();
    return;
  }
  // The cursor may leave fast enough that no further move arrives.
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  RECT client;
  GetClientRect(&client);
  if (!PtInRect(&client, cursor)) EndHover();
}

void COpaqueButton::OnLButtonDown(UINT, CPoint) {
  m_pressed = true;
  m_hover = false;
  KillTimer(kHoverTimer);
  Default();
}

void COpaqueButton::OnLButtonUp(UINT, CPoint) {
  m_pressed = m_hover = false;
  KillTimer(kHoverTimer);
  Default();
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CSquareButton, COpaqueButton)
  ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

CSquareButton::CSquareButton() : COpaqueButton(true) {}

LRESULT CSquareButton::OnGetFont(WPARAM, LPARAM) { return m_font ? reinterpret_cast<LRESULT>(m_font) : Default(); }

CSquareButton::~CSquareButton() {
  for (auto& picture : m_middle) picture.reset();
  for (auto& picture : m_right) picture.reset();
  if (m_font) DeleteObject(m_font);
}

CSquareButton& CSquareButton::LoadStandardImages() {
  std::wstring paths[12];
  const wchar_t* parts[3] = {L"left", L"mid", L"right"};
  const wchar_t* states[4] = {L"normal", L"pressed", L"over", L"disabled"};
  for (int part = 0; part < 3; ++part)
    for (int state = 0; state < 4; ++state)
      paths[part * 4 + state] =
          GetImageFilePath(std::wstring(L"btn_main_") + parts[part] + L"_" + states[state] + L".png");
  SetImages(paths);
  if (m_font) DeleteObject(m_font);
  m_font = CreateFontSimple(L"Arial", 14, 400, false);
  m_captionColor = 0xF0F0F0;
  return *this;
}

void CSquareButton::SetImages(const std::wstring (&paths)[12]) {
  COpaqueButton::SetImages(paths[0], paths[1], paths[2], paths[3]);
  for (int i = 0; i < 4; ++i) {
    m_middle[i] = LoadPicture(paths[4 + i]);
    m_right[i] = LoadPicture(paths[8 + i]);
  }
}

int CSquareButton::CaptionWidth() {
  RECT client;
  GetClientRect(&client);
  if (!m_firstWidth) m_firstWidth = client.right;
  CString caption;
  GetWindowText(caption);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  SIZE extent = {};
  GetTextExtentPoint32W(dc, caption.GetString(), caption.GetLength(), &extent);
  if (oldFont) SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);
  // The caption clear of the two ends' pictures, with a little air.
  int ends = 0;
  for (const auto* part : {m_pictures[kNormal].get(), m_right[kNormal].get()})
    if (part && part->GetWidth() > 0) ends += part->GetWidth();
  const int needed = extent.cx + ends + 12;
  return needed > m_firstWidth ? needed : m_firstWidth;
}

void CSquareButton::PreSubclassWindow() {
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() | BS_OWNERDRAW);
  COpaqueButton::PreSubclassWindow();
}

void CSquareButton::DrawItem(DRAWITEMSTRUCT* item) { DrawButton(item->hDC); }

void CSquareButton::DrawButton(HDC dc) {
  if (m_dwm.IsCompositionEnabled() && !m_default) {
    RECT client;
    GetClientRect(&client);
    DrawBuffered(dc, client, [this](HDC buffer) { DrawFace(buffer); });
    return;
  }
  DrawFace(dc);
}

void CSquareButton::DrawFace(HDC dc) {
  const State state = CurrentState();
  cPicture* left = m_pictures[state].get();
  cPicture* middle = m_middle[state].get();
  cPicture* right = m_right[state].get();
  // A file that could not be read gives an empty picture: missing too.
  for (cPicture* part : {left, middle, right})
    if (!part || part->GetWidth() <= 0) return;
  RECT client;
  GetClientRect(&client);
  const int width = client.right;
  const int rightX = width - right->GetWidth();
  left->render(dc, 0, 0);
  right->render(dc, rightX, 0);
  const int tile = middle->GetWidth();
  if (tile > 0)
    for (int x = left->GetWidth(); x + tile < rightX; x += tile) middle->render(dc, x, 0);
  // One more, so the last gap is covered when the tiles do not divide it.
  middle->render(dc, rightX - tile, 0);

  CString caption;
  GetWindowText(caption);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, m_captionColor);
  HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
  ::TextOutW(dc, width / 2, 5, caption.GetString(), caption.GetLength());
  SetTextAlign(dc, oldAlign);
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace gearconsole
