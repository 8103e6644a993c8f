/*
 * Shows one HTML page from the program's folder in a modeless, browser-based dialog and reports
 * back to a host. Open builds the page's path and creates the window; initialisation then starts
 * the navigation, and the completed load gives the window the page's title and size. From there
 * the page's own elements drive it: a press drags the window, a marked link sends its number to
 * the host, and the close button destroys the window. The path is kept in lower case, since the
 * load handler compares it with lower-cased addresses.
 */
#include "HtmlPopup.h"

#include <cstdlib>
#include <cwctype>

#include "Shared.h"
#include "resource.h"

namespace btwiz {

namespace {

// The one dialog object of the process, handed out by Instance. It outlives its window, so Open
// can create a new window on it after the last one was destroyed.
CDHtmlPopupDlg g_popup;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// 0x1 (dialog: no text selection) + 0x8 (no scroll bars) + 0x40000 (themed controls) = 0x40009.
constexpr DWORD kHostFlags = DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_THEME;  // 0x40009

}  // namespace

CDHtmlPopupDlg& CDHtmlPopupDlg::Instance() { return g_popup; }

// WM_DESTROY is routed here so that the host hears of the closing whichever way the window goes,
// not just through the page's button.
BEGIN_MESSAGE_MAP(CDHtmlPopupDlg, CDHtmlDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

constexpr DISPID kDown = DISPID_HTMLELEMENTEVENTS_ONMOUSEDOWN_AFX;
constexpr DISPID kClick = DISPID_HTMLELEMENTEVENTS_ONCLICK_AFX;

// A press on any element drags the window; "buttonX" closes it; links,
// pictures and inputs may carry a "WizLink".
BEGIN_DHTML_EVENT_MAP(CDHtmlPopupDlg)
DHTML_EVENT_ONCLICK(L"buttonX", OnButtonX)
DHTML_EVENT_TAG(kDown, L"a", OnPress) DHTML_EVENT_TAG(kDown, L"abbr", OnPress)
DHTML_EVENT_TAG(kDown, L"acronym", OnPress) DHTML_EVENT_TAG(kDown, L"address", OnPress)
DHTML_EVENT_TAG(kDown, L"applet", OnPress) DHTML_EVENT_TAG(kDown, L"area", OnPress)
DHTML_EVENT_TAG(kDown, L"b", OnPress) DHTML_EVENT_TAG(kDown, L"base", OnPress)
DHTML_EVENT_TAG(kDown, L"basefont", OnPress) DHTML_EVENT_TAG(kDown, L"bdo", OnPress)
DHTML_EVENT_TAG(kDown, L"big", OnPress) DHTML_EVENT_TAG(kDown, L"blockquote", OnPress)
DHTML_EVENT_TAG(kDown, L"body", OnPress) DHTML_EVENT_TAG(kDown, L"br", OnPress)
DHTML_EVENT_TAG(kDown, L"button", OnPress) DHTML_EVENT_TAG(kDown, L"caption", OnPress)
DHTML_EVENT_TAG(kDown, L"center", OnPress) DHTML_EVENT_TAG(kDown, L"cite", OnPress)
DHTML_EVENT_TAG(kDown, L"code", OnPress) DHTML_EVENT_TAG(kDown, L"col", OnPress)
DHTML_EVENT_TAG(kDown, L"colgroup", OnPress) DHTML_EVENT_TAG(kDown, L"dd", OnPress)
DHTML_EVENT_TAG(kDown, L"del", OnPress) DHTML_EVENT_TAG(kDown, L"dir", OnPress)
DHTML_EVENT_TAG(kDown, L"div", OnPress) DHTML_EVENT_TAG(kDown, L"dfn", OnPress)
DHTML_EVENT_TAG(kDown, L"dl", OnPress) DHTML_EVENT_TAG(kDown, L"dt", OnPress)
DHTML_EVENT_TAG(kDown, L"em", OnPress) DHTML_EVENT_TAG(kDown, L"fieldset", OnPress)
DHTML_EVENT_TAG(kDown, L"font", OnPress) DHTML_EVENT_TAG(kDown, L"form", OnPress)
DHTML_EVENT_TAG(kDown, L"frame", OnPress) DHTML_EVENT_TAG(kDown, L"frameset", OnPress)
DHTML_EVENT_TAG(kDown, L"h1", OnPress) DHTML_EVENT_TAG(kDown, L"h2", OnPress)
DHTML_EVENT_TAG(kDown, L"h3", OnPress) DHTML_EVENT_TAG(kDown, L"h4", OnPress)
DHTML_EVENT_TAG(kDown, L"head", OnPress) DHTML_EVENT_TAG(kDown, L"hr", OnPress)
DHTML_EVENT_TAG(kDown, L"html", OnPress) DHTML_EVENT_TAG(kDown, L"i", OnPress)
DHTML_EVENT_TAG(kDown, L"iframe", OnPress) DHTML_EVENT_TAG(kDown, L"img", OnPress)
DHTML_EVENT_TAG(kDown, L"input", OnPress) DHTML_EVENT_TAG(kDown, L"ins", OnPress)
DHTML_EVENT_TAG(kDown, L"isindex", OnPress) DHTML_EVENT_TAG(kDown, L"kbd", OnPress)
DHTML_EVENT_TAG(kDown, L"label", OnPress) DHTML_EVENT_TAG(kDown, L"legend", OnPress)
DHTML_EVENT_TAG(kDown, L"li", OnPress) DHTML_EVENT_TAG(kDown, L"link", OnPress)
DHTML_EVENT_TAG(kDown, L"map", OnPress) DHTML_EVENT_TAG(kDown, L"menu", OnPress)
DHTML_EVENT_TAG(kDown, L"meta", OnPress) DHTML_EVENT_TAG(kDown, L"noframes", OnPress)
DHTML_EVENT_TAG(kDown, L"noscript", OnPress) DHTML_EVENT_TAG(kDown, L"object", OnPress)
DHTML_EVENT_TAG(kDown, L"ol", OnPress) DHTML_EVENT_TAG(kDown, L"optgroup", OnPress)
DHTML_EVENT_TAG(kDown, L"option", OnPress) DHTML_EVENT_TAG(kDown, L"param", OnPress)
DHTML_EVENT_TAG(kDown, L"pre", OnPress) DHTML_EVENT_TAG(kDown, L"q", OnPress)
DHTML_EVENT_TAG(kDown, L"s", OnPress) DHTML_EVENT_TAG(kDown, L"samp", OnPress)
DHTML_EVENT_TAG(kDown, L"script", OnPress) DHTML_EVENT_TAG(kDown, L"select", OnPress)
DHTML_EVENT_TAG(kDown, L"small", OnPress) DHTML_EVENT_TAG(kDown, L"span", OnPress)
DHTML_EVENT_TAG(kDown, L"strike", OnPress) DHTML_EVENT_TAG(kDown, L"strong", OnPress)
DHTML_EVENT_TAG(kDown, L"style", OnPress) DHTML_EVENT_TAG(kDown, L"sub", OnPress)
DHTML_EVENT_TAG(kDown, L"sup", OnPress) DHTML_EVENT_TAG(kDown, L"table", OnPress)
DHTML_EVENT_TAG(kDown, L"tbody", OnPress) DHTML_EVENT_TAG(kDown, L"td", OnPress)
DHTML_EVENT_TAG(kDown, L"textarea", OnPress) DHTML_EVENT_TAG(kDown, L"tfoot", OnPress)
DHTML_EVENT_TAG(kDown, L"th", OnPress) DHTML_EVENT_TAG(kDown, L"thead", OnPress)
DHTML_EVENT_TAG(kDown, L"title", OnPress) DHTML_EVENT_TAG(kDown, L"tr", OnPress)
DHTML_EVENT_TAG(kDown, L"tt", OnPress) DHTML_EVENT_TAG(kDown, L"u", OnPress)
DHTML_EVENT_TAG(kDown, L"ul", OnPress) DHTML_EVENT_TAG(kDown, L"var", OnPress)
DHTML_EVENT_TAG(kDown, L"xmp", OnPress)
DHTML_EVENT_TAG(kClick, L"a", OnLink) DHTML_EVENT_TAG(kClick, L"img", OnLink)
DHTML_EVENT_TAG(kClick, L"input", OnLink)
END_DHTML_EVENT_MAP()

CDHtmlPopupDlg::CDHtmlPopupDlg() : CDHtmlDialog(IDD_POPUP, IDR_POPUP_START, nullptr) {}

CDHtmlPopupDlg::~CDHtmlPopupDlg() = default;

// The path and icon must be set before Create, because OnInitDialog runs inside that call and uses
// both. A null page name counts as an empty one.
void CDHtmlPopupDlg::Open(const wchar_t* pageName, CWnd* owner) {
  m_pageName = pageName ? pageName : L"";
  m_pagePath = Lower(ModuleFolder() + L"BTWizard\\Popup\\" + m_pageName);
  m_icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_WIZARD), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  if (!Create(IDD_POPUP, owner)) return;
  ShowWindow(SW_SHOWNORMAL);
}

BOOL CDHtmlPopupDlg::OnInitDialog() {
  // The browser asks for the flags as it comes up.
  m_dwHostFlags |= kHostFlags;
  CDHtmlDialog::OnInitDialog();
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  // With the browser no drop target, a file dropped on the window cannot replace the page.
  if (m_pBrowserApp) m_pBrowserApp->put_RegisterAsDropTarget(VARIANT_FALSE);
  Navigate(m_pagePath.c_str());
  return TRUE;
}

void CDHtmlPopupDlg::OnBeforeNavigate2(IDispatch* browser, const wchar_t* url, BOOL* cancel) {
  const std::wstring address = Lower(url ? url : L"");
  if (address.rfind(L"res://", 0) == 0 || address.find(L"app:unused") != std::wstring::npos) {
    *cancel = TRUE;
    return;
  }
  CDHtmlDialog::OnBeforeNavigate2(browser, url, cancel);
}

void CDHtmlPopupDlg::OnDocumentComplete(IDispatch*, const wchar_t* url) {
  // The event also comes for frames and other documents; only an address that contains the popup's
  // own path may set the title and size.
  if (Lower(url ? url : L"").find(m_pagePath) == std::wstring::npos) return;
  // This size stands if the document, its body or the body's style cannot be reached. Once the
  // style is reached, each dimension comes from the page, and one that is not a VT_I4 becomes 0.
  LONG width = 320, height = 240;
  IDispatch* document = nullptr;
  if (SUCCEEDED(GetDHtmlDocument(&document))) {
    VARIANT title, body;
    if (SUCCEEDED(GetDispProperty(document, L"title", &title)) && V_VT(&title) == VT_BSTR)
      SetWindowText(V_BSTR(&title) ? V_BSTR(&title) : L"");
    VariantClear(&title);
    if (SUCCEEDED(GetDispProperty(document, L"body", &body)) && V_VT(&body) == VT_DISPATCH && V_DISPATCH(&body)) {
      VARIANT style;
      if (SUCCEEDED(GetDispProperty(V_DISPATCH(&body), L"style", &style)) && V_VT(&style) == VT_DISPATCH &&
          V_DISPATCH(&style)) {
        VARIANT w, h;
        // The pixel properties give plain numbers: a body styled "width:400px" yields 400.
        width = SUCCEEDED(GetDispProperty(V_DISPATCH(&style), L"pixelWidth", &w)) && V_VT(&w) == VT_I4 ? V_I4(&w) : 0;
        height = SUCCEEDED(GetDispProperty(V_DISPATCH(&style), L"pixelHeight", &h)) && V_VT(&h) == VT_I4 ? V_I4(&h) : 0;
        VariantClear(&w);
        VariantClear(&h);
      }
      VariantClear(&style);
    }
    VariantClear(&body);
    document->Release();
  }
  RECT rect{};
  GetWindowRect(&rect);
  // The size is that of the whole window, frame included. The position is relative to the present
  // one, so each completed load of the page moves the window 2 pixels right and down.
  MoveWindow(rect.left + 2, rect.top + 2, width, height);
}

// S_OK tells the browser that the key has been dealt with, so it does nothing more with F5. Other
// keys go to the base class.
HRESULT CDHtmlPopupDlg::TranslateAccelerator(MSG* msg, const GUID* group, DWORD command) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F5) return S_OK;  // no reload
  return CDHtmlDialog::TranslateAccelerator(msg, group, command);
}

// S_OK means the host has shown its own menu, so the browser's context menu never appears.
HRESULT CDHtmlPopupDlg::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

// The length counts the terminating null, as -1 is passed for the source length; a failed
// conversion leaves a single null, read as 0. atoi stops at the first character that is no digit:
// "3x" gives 3, "x3" gives 0.
int CDHtmlPopupDlg::LinkNumber(const std::wstring& value) {
  const int length = WideCharToMultiByte(CP_ACP, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, value.c_str(), -1, narrow.data(), length, nullptr, nullptr);
  return std::atoi(narrow.c_str());
}

HRESULT CDHtmlPopupDlg::OnButtonX(IDispatch*) {
  // A dialog made with Create is modeless and has to be destroyed; EndDialog would merely hide it.
  DestroyWindow();
  return S_OK;
}

HRESULT CDHtmlPopupDlg::OnPress(IDispatch*) {
  const DWORD at = GetMessagePos();
  // Makes the press look like one on the title bar, so the system's own move loop drags the
  // window. GetMessagePos packs screen coordinates just as this message expects them. Posting lets
  // the browser's event handler return before the loop starts.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(at));
  return S_OK;
}

HRESULT CDHtmlPopupDlg::OnLink(IDispatch* element) {
  // Arguments stand in reverse order, as IDispatch::Invoke takes them: the attribute's name, first
  // in getAttribute, is in args[1], and the flags are in args[0].
  VARIANT args[2], value;
  V_VT(&args[0]) = VT_I4;  // flags: names without case
  V_I4(&args[0]) = 0;
  V_VT(&args[1]) = VT_BSTR;
  V_BSTR(&args[1]) = SysAllocString(L"WizLink");
  const HRESULT hr = CallDispMethod(element, L"getAttribute", &value, args, 2);
  SysFreeString(V_BSTR(&args[1]));
  if (SUCCEEDED(hr) && V_VT(&value) == VT_BSTR && V_BSTR(&value)) {
    const int number = LinkNumber(V_BSTR(&value));
    // Text without a leading number gives 0 and is dropped here, as is "9"; "3" sends
    // kPopupLinkBase + 3.
    if (number >= 1 && number <= 8) NotifyHost(guicmd::kPopupLinkBase + number);
  }
  VariantClear(&value);
  return S_OK;
}

void CDHtmlPopupDlg::OnDestroy() {
  // The base class takes the browser down first; the host is told after that.
  CDHtmlDialog::OnDestroy();
  NotifyHost(guicmd::kPopupClosed);
}

}  // namespace btwiz
