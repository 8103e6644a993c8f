/*
 * Turns the host's commands into page changes and pop-ups, and draws a caption whose characters
 * can be raised or lowered. The constructor puts the host's window, message and command block into
 * shared globals; OnCreate and OnUser then read the page and pop-up numbers from that block at the
 * moment they run. The host must therefore fill the block before it sends a command. Caption text
 * is split into runs by SplitMarked, then measured and drawn by DrawMarkedText. On destruction the
 * pages are closed before the host is notified.
 */
#include "ChildView.h"

#include <cwchar>
#include <string>

#include "HtmlPopup.h"
#include "Pages.h"
#include "Registry.h"
#include "Shared.h"
#include "Wizard.h"
#include "resource.h"

namespace btwiz {

BEGIN_MESSAGE_MAP(CChildView, wizard::CWizardView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_USER, OnUser)
ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

CChildView::CChildView(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block)
    : wizard::CWizardView(&Parser(), EnterOrder::BeforeShow) {
  // These are shared globals, not members: a second view would replace the values of the first.
  // The frame's OnCreate reads g_viewBlock too.
  g_viewHost = hostWindow;
  g_viewMessage = hostMessage;
  g_viewBlock = block;
  m_titleColour = RGB(0, 0, 0);
  for (auto& page : MakePages()) AddPage(std::move(page));
}

CChildView::~CChildView() = default;

// The first match wins: the registry's "oem" channel, then the customised text, then the standard
// logo. Both comparisons ignore case.
WORD CChildView::ChooseLogo() {
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (registry.KeyExists(L"Software\\Tarvello\\ZarAru6", HKEY_LOCAL_MACHINE) &&
      registry.SetKey(L"Software\\Tarvello\\ZarAru6", 0)) {
    // A value that is not a string is treated as empty, so it falls through to the next choice.
    const DWORD type = registry.GetDataType(L"Channel");
    const CString channel =
        type == REG_SZ || type == REG_EXPAND_SZ ? registry.ReadString(L"Channel", L"") : CString();
    if (_wcsicmp(channel, L"oem") == 0) return IDB_LOGO_OEM;
  }
  if (_wcsicmp(Text(L"USE_JAPANESE_LOGO").c_str(), L"1") == 0) return IDB_LOGO_JAPANESE;
  return IDB_LOGO;
}

int CChildView::OnCreate(CREATESTRUCTW*) {
  if (Default() == -1) return -1;
  SetImagesDirFromKey(ModuleFolder().c_str());
  LoadPictures(IDB_BACKGROUND, ChooseLogo());
  CreateFonts();
  CreateCloseButton(IDB_CLOSE, IDB_CLOSE_PRESSED);
  // The block counts pages from 1 and uses 0 for "no page", while ShowPage counts from 0: page 1
  // shows index 0.
  if (g_viewBlock && g_viewBlock->page != 0) ShowPage(g_viewBlock->page - 1);
  return 0;
}

void CChildView::OnDestroy() {
  // SendMessage returns only after a page has handled its WM_CLOSE, so the host hears of the
  // closing when that is done. Pages that have no window are skipped.
  for (int i = 0; i < GetPageCount(); ++i)
    if (GetPage(i)->GetSafeHwnd()) GetPage(i)->SendMessage(WM_CLOSE);
  NotifyHost(guicmd::kClosed);
  wizard::CWizardView::OnDestroy();
}

LRESULT CChildView::OnApp(WPARAM, LPARAM) { return 0; }

// The answer is 1 for unknown commands too, so it does not tell whether anything was done.
LRESULT CChildView::OnUser(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case 1:
      // The handle is cleared before the close is posted, so it is already null when OnDestroy
      // runs. Posting lets this handler return before the frame starts to close.
      g_viewHost = nullptr;
      if (CWnd* frame = GetParent()) frame->PostMessage(WM_COMMAND, wizard::ID_WIZARD_CLOSE, 0);
      break;
    case 2:
      if (g_viewBlock && g_viewBlock->page != 0) ShowPage(g_viewBlock->page - 1);
      break;
    case 3:
      if (wizard::CPageBase* page = GetCurrentPage(); page && page->GetSafeHwnd())
        page->SendMessage(WM_USER, 3, lParam);
      break;
    case 5: {
      if (!g_viewBlock) break;
      CDHtmlPopupDlg& popup = CDHtmlPopupDlg::Instance();
      if (g_viewBlock->popup == 0 && popup.GetSafeHwnd()) {
        popup.DestroyWindow();
        break;
      }
      // An open pop-up stays as it is, even when the block now names another number; it has to be
      // closed first.
      if (popup.GetSafeHwnd()) break;
      // The longest name, with an 11-character number, takes 26 characters and the terminator, so
      // it fits.
      wchar_t name[32];
      swprintf(name, 32, L"WizardPopup%d.htm", g_viewBlock->popup);
      popup.Open(name, GetParent());
      break;
    }
    default:
      break;
  }
  return 1;
}

void CChildView::PaintCaption(CDC& dc) {
  dc.SelectObject(&m_captionFont);
  const RECT caption = {117, 35, 517, 85};
  DrawMarkedText(&dc, Text(L"WINDOW_CAPTION").c_str(), &caption, 0);
}

namespace {

struct Run {
  std::wstring text;
  int mark = 0;  // 0 plain, 1 raised, 2 lowered (one character)
};

// Cuts the text into runs to be drawn in order: "A^2B" gives "A" plain, "2" raised and "B" plain.
// A doubled mark joins the plain text, so "A^^B" stays one run, "A^B". Two different marks are no
// pair: "^_" raises an underscore. A mark at the very start puts an empty plain run first, which
// has no width and draws nothing.
std::vector<Run> SplitMarked(const std::wstring& text) {
  std::vector<Run> runs;
  std::wstring plain;
  size_t at = 0;
  for (;;) {
    const size_t marker = text.find_first_of(L"^_", at);
    if (marker == std::wstring::npos) {
      plain += text.substr(at);
      break;
    }
    plain += text.substr(at, marker - at);
    if (marker + 1 >= text.size()) break;  // a trailing mark is dropped
    if (text[marker + 1] == text[marker]) {
      plain += text[marker];
      at = marker + 2;
      continue;
    }
    runs.push_back({plain, 0});
    plain.clear();
    runs.push_back({std::wstring(1, text[marker + 1]), text[marker] == L'^' ? 1 : 2});
    at = marker + 2;
  }
  if (!plain.empty()) runs.push_back({plain, 0});
  return runs;
}

// Measures with the font currently selected into the DC, so a marked run needs its own font
// selected first.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

void CChildView::DrawMarkedText(CDC* dc, const wchar_t* text, const RECT* rect, int align) {
  HDC hdc = dc->m_hDC;
  LOGFONTW selected{};
  GetObjectW(GetCurrentObject(hdc, OBJ_FONT), sizeof selected, &selected);
  const LONG w = selected.lfWidth;
  const LONG h = selected.lfHeight;
  LOGFONTW raised = selected, lowered = selected;
  // The sizes follow the selected font: width 12 and height -24 give 8 by -18 for raised
  // characters and 6 by -16 for lowered ones.
  raised.lfWidth = w * 2 / 3;
  raised.lfHeight = h * 3 / 4;
  lowered.lfWidth = w / 2;
  lowered.lfHeight = (h / 3) * 2;
  HFONT raisedFont = CreateFontIndirectW(&raised);
  HFONT loweredFont = CreateFontIndirectW(&lowered);

  const UINT oldAlign = SetTextAlign(hdc, TA_BOTTOM | TA_LEFT);
  SIZE letter{};
  GetTextExtentPoint32W(hdc, L"A", 1, &letter);
  const int y = rect->top + letter.cy;

  const std::vector<Run> runs = SplitMarked(text ? text : L"");
  // The width is summed before drawing because centring and right alignment need it. Both loops
  // must add the same w / 2 gap before a marked character, or the aligned text shifts.
  int lineWidth = 0;
  for (const Run& run : runs) {
    if (run.mark == 0) {
      lineWidth += TextWidth(hdc, run.text);
      continue;
    }
    HGDIOBJ old = SelectObject(hdc, run.mark == 1 ? raisedFont : loweredFont);
    lineWidth += TextWidth(hdc, run.text) + w / 2;
    SelectObject(hdc, old);
  }
  int x = rect->left;
  // In a rectangle 400 wide, a line of 100 starts 150 from the left when centred and 300 when
  // right-aligned. Any other align value keeps the left edge.
  if (align == 1) x = rect->left + (rect->right - rect->left) / 2 - lineWidth / 2;
  if (align == 2) x = rect->right - lineWidth;

  for (const Run& run : runs) {
    if (run.mark == 0) {
      ExtTextOutW(hdc, x, y, ETO_CLIPPED, rect, run.text.c_str(), static_cast<UINT>(run.text.size()), nullptr);
      x += TextWidth(hdc, run.text);
      continue;
    }
    HGDIOBJ old = SelectObject(hdc, run.mark == 1 ? raisedFont : loweredFont);
    // The offsets rely on a negative lfHeight: -24 moves a raised character 8 pixels up and a
    // lowered one 4 pixels down.
    const int dy = run.mark == 1 ? h / 3 : -h / 6;
    ExtTextOutW(hdc, x + w / 2, y + dy, 0, nullptr, run.text.c_str(), static_cast<UINT>(run.text.size()), nullptr);
    x += w / 2 + TextWidth(hdc, run.text);
    SelectObject(hdc, old);
  }
  SetTextAlign(hdc, oldAlign);
  // Both fonts can be deleted here because each loop put the previous font back after using them.
  DeleteObject(raisedFont);
  DeleteObject(loweredFont);
}

}  // namespace btwiz
