/*
 * Shows one text, or a list of lines, on the library's display window, using settings held as
 * handler parameters. The setters and AddLine only store values; Go reads them, refreshes the
 * library-wide switch, checks the device and passes the message on. ShowWithHost is the way in
 * without a trigger. The optional configuration panel has a life of its own and plays no part in
 * showing a message.
 */
#include "OnScreenDisplay.h"

#include <cwchar>
#include <new>

#include "GlobalOsd.h"

namespace orn {

namespace {
bool Is(const CStdStr<wchar_t>& value, const wchar_t* text) { return _wcsicmp(value.c_str(), text) == 0; }
}  // namespace

CHandlerOnScreenDisplay::CHandlerOnScreenDisplay() {
  DefineParam(L"OSDText", L"");
  DefineParam(L"OSDLinkText", L"");
  DefineParam(L"FontName", L"Arial");
  DefineParamInt(L"FontSize", 40);
  DefineParam(L"FontColor", L"RGB(255,255,255)");
  DefineParam(L"ImageFile", L"");
  DefineParamBool(L"ShowUIDlg", false);
  DefineParamInt(L"AutoOffMS", 800);
  DefineParam(L"FadeOutEnable", L"TRUE");
  DefineParam(L"OsdModel", L"FALSE");
}

CHandlerOnScreenDisplay::~CHandlerOnScreenDisplay() {
  // The window has to go before the object that wraps it; the handler owns both.
  if (m_panel && m_panel->GetSafeHwnd()) m_panel->DestroyWindow();
  delete m_panel;
}

IMacro* CHandlerOnScreenDisplay::Create() { return new (std::nothrow) CHandlerOnScreenDisplay; }

int CHandlerOnScreenDisplay::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"OnScreenDisplay\"  ";
  return 1;
}

int CHandlerOnScreenDisplay::Go(const wchar_t*, ITrigger* trigger) {
  // The first host found is kept, so later triggers do not replace it; ShowWithHost does.
  if (!m_host && trigger) m_host = trigger->GetHost();
  CStdStr<wchar_t> show, position;
  if (m_host) {
    m_host->GetOptionText(L"ShowKeyboardSettings", show, false);
    m_host->GetOptionText(L"OSDWindowPosition", position, false);
  }
  // Set before the device is asked, so the switch follows the option even when this message is
  // refused. Only "0" turns it off; an empty option or a missing host leaves it on.
  SetOnScreenSwitch(!Is(show, L"0"));
  if (trigger) {
    IDevice* device = trigger->GetDevice();
    // The device's slot answers true while messages are allowed.
    if (device && !device->HasNoOSD()) return 0;
  }
  if (!OnScreenSwitch()) return 1;

  bool lines = false;
  CStdStr<wchar_t> model;
  GetParam(L"OsdModel", model);
  // SetOsdModel stores 1 or 0, hence the numbers beside the words. Any other value keeps the model
  // last set in the library and shows the text, not the lines.
  if (Is(model, L"True") || Is(model, L"1")) {
    // The model applies to windows made from now on, so it is set before GetGlobalOsd may make
    // one.
    SetGlobalOsdModel(true);
    lines = true;
  } else if (Is(model, L"False") || Is(model, L"0")) {
    SetGlobalOsdModel(false);
  }
  CTarvOSDModalEx* osd = GetGlobalOsd();
  if (!osd) return 1;
  CStdStr<wchar_t> fade;
  GetParam(L"FadeOutEnable", fade);
  if (Is(fade, L"True"))
    osd->SetFade(true, 125, 10);
  else if (Is(fade, L"False"))
    osd->SetFade(false, 125, 10);
  const int where = position.empty() ? 0 : _wtoi(position.c_str());

  CStdStr<wchar_t> text, link;
  GetParam(L"OSDText", text);
  GetParam(L"OSDLinkText", link);
  // With nothing to show the call still succeeds, though the switch, model and fade settings above
  // have already taken effect.
  if (text.empty() && m_lines.empty()) return 1;
  int autoOff = 800, fontSize = 60;
  CStdStr<wchar_t> colour, face, image;
  GetParamInt(L"AutoOffMS", autoOff);
  GetParam(L"FontColor", colour);
  GetParam(L"FontName", face);
  GetParamInt(L"FontSize", fontSize);
  GetParam(L"ImageFile", image);
  osd->SetDisplayTime(static_cast<DWORD>(autoOff));
  if (lines)
    osd->DisplayLines(m_lines, m_kinds, link.c_str(), image.c_str(), face.c_str(), fontSize, colour.c_str(), where,
                      m_host);
  else
    osd->DisplayText(text.c_str(), link.c_str(), image.c_str(), face.c_str(), fontSize, colour.c_str(), where,
                     m_host);
  return 1;
}

int CHandlerOnScreenDisplay::CreateConfigWindow(CWnd* parent, int x, int y) {
  bool show = false;
  GetParamBool(L"ShowUIDlg", show);
  if (!show) return 0;
  // The panel object is made once and reused; only its window is made again after
  // DestroyConfigWindow.
  if (!m_panel) m_panel = new CTestDialog(parent, nullptr, this);
  if (!m_panel->GetSafeHwnd() && !m_panel->Create(CTestDialog::IDD, parent)) return 0;
  RECT rect{};
  m_panel->GetWindowRect(&rect);
  m_panel->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_panel->ShowWindow(SW_SHOW);
  // The result is the panel's height, unaffected by the move because SWP_NOSIZE keeps the size; 0
  // means no panel.
  return rect.bottom - rect.top;
}

int CHandlerOnScreenDisplay::DestroyConfigWindow() {
  bool show = false;
  GetParamBool(L"ShowUIDlg", show);
  if (m_panel && show && m_panel->GetSafeHwnd()) m_panel->DestroyWindow();
  return 1;
}

void CHandlerOnScreenDisplay::AddLine(const CStdStr<wchar_t>& text, int kind) {
  // Text and kind are added in pairs because DisplayLines throws when there are fewer kinds than
  // lines. The lines stay after a message, so another Go shows them again.
  m_lines.emplace_back(text.c_str());
  m_kinds.push_back(kind);
}

void CHandlerOnScreenDisplay::SetText(const CStdStr<wchar_t>& text, const CStdStr<wchar_t>& linkText) {
  SetParam(L"OSDText", text);
  // An empty link text keeps the earlier one, whereas an empty text does replace the old text.
  if (!linkText.empty()) SetParam(L"OSDLinkText", linkText);
}

void CHandlerOnScreenDisplay::SetImageFile(const CStdStr<wchar_t>& name) { SetParam(L"ImageFile", name); }
void CHandlerOnScreenDisplay::SetAutoOffMS(int& milliseconds) { SetParamInt(L"AutoOffMS", milliseconds); }

int CHandlerOnScreenDisplay::ShowWithHost(const wchar_t* argument, IEventMgr* host) {
  m_host = host;
  // Without a trigger there is no device to ask, so only the switch can hold the message back.
  return Go(argument, nullptr);
}

void CHandlerOnScreenDisplay::SetFontName(const CStdStr<wchar_t>& name) { SetParam(L"FontName", name); }
void CHandlerOnScreenDisplay::SetFontSize(int& size) { SetParamInt(L"FontSize", size); }
void CHandlerOnScreenDisplay::SetFontColor(const CStdStr<wchar_t>& colour) { SetParam(L"FontColor", colour); }
void CHandlerOnScreenDisplay::SetFadeOutEnable(const CStdStr<wchar_t>& value) { SetParam(L"FadeOutEnable", value); }
void CHandlerOnScreenDisplay::SetOsdModel(int value) { SetParamInt(L"OsdModel", value ? 1 : 0); }

}  // namespace orn
