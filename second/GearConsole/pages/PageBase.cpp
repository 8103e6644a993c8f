#include "PageBase.h"

#include <shellapi.h>

#include "DeviceDescription.h"
#include "MainFrame.h"
#include "PageFunctions.h"
#include "PathUtil.h"
#include "SectionHyperlink.h"
#include "Settings.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CPageBaseFormView, CXMLFormView)

BEGIN_MESSAGE_MAP(CPageBaseFormView, CXMLFormView)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

IPointingDeviceUI* PointingDevice() {
  CMainFrame* frame = Frame();
  return frame ? dynamic_cast<IPointingDeviceUI*>(frame->GetCurrentDevice()) : nullptr;
}

// The current device's data services, null without a frame or device.
datalib::CDataServices* DataServices() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  return device ? device->GetDataServices() : nullptr;
}

const wchar_t kButtonDownUp[] = L"ButtonDownUp";

}  // namespace

CPageBaseFormView::CPageBaseFormView(int templateId)
    : CXMLFormView(templateId),
      m_titleFont(CreateFontSimple(L"Microsoft Sans Serif", 16, FW_BOLD, false)),
      m_textFont1(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)),
      m_textFont2(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)),
      m_textFont3(CreateFontSimple(L"Microsoft Sans Serif", 14, FW_NORMAL, false)) {
  m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

CPageBaseFormView::~CPageBaseFormView() {
  for (HFONT font : {m_titleFont, m_textFont1, m_textFont2, m_textFont3})
    if (font) DeleteObject(font);
}

void CPageBaseFormView::OnInitialUpdate() {
  if (m_initialised) return;
  m_xmlFolder = datalib::GetPathSetting(L"XmlFilePath");
  SetPageTitle(std::wstring());
  CXMLFormView::OnInitialUpdate();
  m_initialised = true;
}

bool CPageBaseFormView::CancelChanges() {
  if (IsModified()) {
    LoadSettings();
    SetModified(false);
  }
  if (CMainFrame* frame = Frame()) frame->UpdateCommandButtons();
  return true;
}

void CPageBaseFormView::SetPageTitle(const std::wstring& defaultTitle) {
  CString own;
  if (m_hWnd) GetWindowText(own);
  m_title = own.IsEmpty() ? defaultTitle : own.str();
}

void CPageBaseFormView::DrawHeader(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  const RECT band{client.left, client.top, 2000, 40};
  HBRUSH header = CreateSolidBrush(m_headerColor);
  FillRect(dc, &band, header);
  DeleteObject(header);
  if (m_title.empty()) return;
  int x = m_titleLeft;
  if (m_icon && m_icon->isLoaded()) {
    m_icon->render(dc, x, 15);
    x = m_titleLeft + m_icon->GetWidth() + 10;
  }
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, m_titleColor);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT);
  HGDIOBJ oldFont = SelectObject(dc, m_titleFont);
  TextOutW(dc, x, 15, m_title.c_str(), static_cast<int>(m_title.size()));
  SelectObject(dc, oldFont);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void CPageBaseFormView::OnDraw(CDC* dc) { DrawHeader(dc->GetSafeHdc()); }

BOOL CPageBaseFormView::OnEraseBkgnd(CDC* dc) {
  RECT client{};
  GetClientRect(&client);
  FillRect(dc->GetSafeHdc(), &client, static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle()));
  return TRUE;
}

// Ten units further than the wheel's own scroll, in the wheel's direction.
BOOL CPageBaseFormView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  SCROLLINFO info{sizeof info, SIF_TRACKPOS | SIF_POS};
  if (::GetScrollInfo(m_hWnd, SB_VERT, &info)) {
    const int to = delta < 0 ? info.nTrackPos + 10 : info.nTrackPos - 10;
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), 0);
  }
  return CXMLFormView::OnMouseWheel(flags, delta, point);
}

// A growing page repaints the strip at its old edge, which the form's
// background may have left half drawn.
void CPageBaseFormView::OnSize(UINT type, int width, int height) {
  CXMLFormView::OnSize(type, width, height);
  if (m_hWnd) {
    RECT client;
    GetClientRect(&client);
    if (width > m_lastWidth) {
      const RECT strip{m_lastWidth - 2, 0, width + 2, client.bottom};
      InvalidateRect(&strip, FALSE);
    }
    if (height > m_lastHeight) {
      const RECT strip{0, m_lastHeight - 2, client.right, height + 2};
      InvalidateRect(&strip, FALSE);
    }
  }
  m_lastWidth = width;
  m_lastHeight = height;
}

// ---------------------------------------------------------------------------
CProfileEntryXml* CPageBaseFormView::CurrentProfile() const {
  CMainFrame* frame = Frame();
  return frame ? frame->GetCurrentProfile() : nullptr;
}

bool CPageBaseFormView::GetProfileIntOf(CProfileEntryXml* record, const std::wstring& name, int& value) {
  if (!record) return false;
  datalib::StringIntMap settings;
  record->GetIntSettings(settings);
  const auto found = settings.find(name);
  if (found == settings.end()) return false;
  value = found->second;
  return true;
}

void CPageBaseFormView::SetProfileIntOf(CProfileEntryXml* record, const std::wstring& name, int value) {
  if (!record) return;
  datalib::StringIntMap settings;
  record->GetIntSettings(settings);
  const auto found = settings.find(name);
  if (found == settings.end() || found->second != value) record->modified = true;
  settings[name] = value;
  record->SetIntSettings(settings);
}

bool CPageBaseFormView::GetProfileStringOf(CProfileEntryXml* record, const std::wstring& name, std::wstring& value) {
  if (!record) return false;
  datalib::StringMap settings;
  record->GetSettings(settings);
  const auto found = settings.find(name);
  if (found == settings.end()) return false;
  value = found->second;
  return true;
}

void CPageBaseFormView::SetProfileStringOf(CProfileEntryXml* record, const std::wstring& name,
                                           const std::wstring& value) {
  if (!record) return;
  datalib::StringMap settings;
  record->GetSettings(settings);
  const auto found = settings.find(name);
  if (found == settings.end() || found->second != value) record->modified = true;
  settings[name] = value;
  record->SetSettings(settings);
}

bool CPageBaseFormView::GetProfileInt(const std::wstring& name, int& value) {
  return GetProfileIntOf(CurrentProfile(), name, value);
}
void CPageBaseFormView::SetProfileInt(const std::wstring& name, int value) {
  SetProfileIntOf(CurrentProfile(), name, value);
}
bool CPageBaseFormView::GetProfileString(const std::wstring& name, std::wstring& value) {
  return GetProfileStringOf(CurrentProfile(), name, value);
}
void CPageBaseFormView::SetProfileString(const std::wstring& name, const std::wstring& value) {
  SetProfileStringOf(CurrentProfile(), name, value);
}

void CPageBaseFormView::SetVertScrollSpeed(int speed) {
  SetProfileInt(L"VertScrollSpeed", speed);
  if (IPointingDeviceUI* mouse = PointingDevice()) mouse->SetWheelSpeed(static_cast<unsigned>(speed));
}

void CPageBaseFormView::SetAcceleration(int acceleration) {
  SetProfileInt(L"ACCELERATION", acceleration);
  if (IPointingDeviceUI* mouse = PointingDevice()) mouse->SetAcceleration(acceleration);
}

void CPageBaseFormView::GetAcceleration(int& acceleration, bool useOsDrivers) {
  acceleration = 1;
  GetProfileInt(L"ACCELERATION", acceleration);
  if (IPointingDeviceUI* mouse = PointingDevice()) mouse->SetUseOSDrivers(useOsDrivers);
}

void CPageBaseFormView::SetSpeedXY(int x, int y) {
  SetProfileInt(L"SpeedX", x);
  SetProfileInt(L"SpeedY", y);
  if (IPointingDeviceUI* mouse = PointingDevice()) mouse->SetMouseSpeed(x, y);
}

void CPageBaseFormView::GetSpeedXY(int& x, int& y, bool useOsDrivers) {
  x = y = 25;
  GetProfileInt(L"SpeedX", x);
  GetProfileInt(L"SpeedY", y);
  if (IPointingDeviceUI* mouse = PointingDevice()) mouse->SetUseOSDrivers(useOsDrivers);
}

int CPageBaseFormView::GetSpeedLevel(bool useOsDrivers) {
  static constexpr int kSpeeds[11] = {9, 13, 18, 25, 35, 50, 71, 100, 119, 141, 168};
  int x = 0, y = 0;
  GetSpeedXY(x, y, useOsDrivers);
  for (int i = 0; i < 10; ++i)
    if (x <= (kSpeeds[i] + kSpeeds[i + 1]) / 2) return i;
  return 10;
}

void CPageBaseFormView::LoadResolutionPresets() {
  if (GetProfileString(L"GameModeResolutionPresetsX", m_presetsTextX)) m_presetsX = SplitCommaList(m_presetsTextX);
  if (GetProfileString(L"GameModeResolutionPresetsY", m_presetsTextY)) m_presetsY = SplitCommaList(m_presetsTextY);
}

std::vector<std::wstring> CPageBaseFormView::SplitCommaList(const std::wstring& text) {
  std::vector<std::wstring> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(L',', start);
    if (comma == std::wstring::npos) comma = text.size();
    if (comma > start) items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

std::wstring CPageBaseFormView::JoinList(const std::vector<std::wstring>& list, int count) {
  std::wstring joined;
  for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
    if (i) joined += L",";
    joined += list[static_cast<size_t>(i)];
  }
  return joined;
}

COLORREF CPageBaseFormView::GetProfileColor(const datalib::CProfileXml& profile) {
  std::wstring text;
  if (!profile.GetDeviceParam(L"ProfileColor", text) || text.empty()) return 0;
  int parts[3] = {100, 100, 100};
  const size_t open = text.find(L'('), close = text.find(L')');
  if (open != std::wstring::npos && close != std::wstring::npos && close > open) {
    const std::wstring inside = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (int i = 0; i < 3 && start <= inside.size(); ++i) {
      size_t comma = inside.find(L',', start);
      if (comma == std::wstring::npos) comma = inside.size();
      const int value = datalib::TextToInt(inside.substr(start, comma - start));
      if (value >= 0 && value <= 255) parts[i] = value;
      start = comma + 1;
    }
  }
  return RGB(parts[0], parts[1], parts[2]);
}

COLORREF CPageBaseFormView::GetCurrentProfileColor() {
  CProfileEntryXml* profile = CurrentProfile();
  return profile ? GetProfileColor(*profile) : 0;
}

void CPageBaseFormView::SetProfileColor(COLORREF colour) {
  std::wstring stored;
  if (!GetProfileString(L"ProfileColor", stored)) return;
  SetProfileString(L"ProfileColor", CMainFrame::FormatColor(colour));
}

std::wstring CPageBaseFormView::FormatApplicationsText(const datalib::CProfileXml& profile) {
  CMainFrame* frame = Frame();
  std::wstring text;
  const datalib::StringList& applications = profile.Applications();
  if (applications.empty()) {
    if (frame) frame->GetString(L"IDS_APPS_NOT_ASSIGNED", text);
    return text;
  }
  bool all = false;
  for (size_t i = 0; i < applications.size(); ++i) {
    if (HasWildcard(applications[i])) {
      all = true;
      break;
    }
    text += applications[i];
    if (i + 1 < applications.size()) text += L", ";
  }
  if (!all) return text;
  bool othersAssigned = false;
  if (IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr)
    for (const CProfileEntryXml& other : device->profiles)
      if (other.GetName() != L"General" && !other.Applications().empty()) othersAssigned = true;
  text.clear();
  if (frame) frame->GetString(othersAssigned ? L"IDS_ALL_APPLICATIONS_NOT_ASSIGNED" : L"IDS_ALL_APPLICATIONS", text);
  return text;
}

std::wstring CPageBaseFormView::GetCurrentApplicationsText() {
  CProfileEntryXml* profile = CurrentProfile();
  return profile ? FormatApplicationsText(*profile) : std::wstring();
}

std::wstring CPageBaseFormView::GetProfileApplicationsText(const std::wstring& profileName) {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (profileName.empty() || !device) return {};
  CProfileEntryXml* profile = device->FindProfile(profileName);
  return profile ? FormatApplicationsText(*profile) : std::wstring();
}

// ---------------------------------------------------------------------------
namespace {

std::wstring AttributeNoCase(const datalib::StringMap& attributes, const wchar_t* name) {
  for (const auto& [key, value] : attributes)
    if (datalib::EqualsNoCase(key, name)) return value;
  return {};
}

}  // namespace

void CPageBaseFormView::LoadButtonList() {
  m_buttons.clear();
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (!device || !DataServices() || !CurrentProfile()) return;
  for (const DeviceButtonDescription& button : device->GetDescription().buttons) {
    ButtonDescription entry;
    entry.number = datalib::TextToInt(AttributeNoCase(button.attributes, L"Number"));
    entry.name = AttributeNoCase(button.attributes, L"Name");
    entry.image = AttributeNoCase(button.childAttributes, L"image");
    entry.handler = GetButtonHandler(entry.number);
    m_buttons.push_back(entry);
  }
}

datalib::CHandlerXml CPageBaseFormView::GetButtonHandler(int number) {
  datalib::CHandlerXml handler;
  CProfileEntryXml* profile = CurrentProfile();
  datalib::ButtonSlot slot;
  if (!DataServices() || !profile || !profile->GetButtonSlot(number, slot) || !slot.GetTriggerRecord()) return handler;
  for (const datalib::TriggerBinding& binding : slot.GetTriggerRecord()->GetBindings())
    if (datalib::EqualsNoCase(binding.GetState(), kButtonDownUp)) handler = binding.GetHandler();
  return handler;
}

// The same entry as GetButtonHandler reads: the last one. (Replacing the
// first would leave a slot with two entries reading its old handler.)
bool CPageBaseFormView::SetButtonHandler(int number, const datalib::CHandlerXml& handler) {
  CProfileEntryXml* profile = CurrentProfile();
  datalib::ButtonSlot slot;
  if (!DataServices() || !profile || !profile->GetButtonSlot(number, slot) || !slot.GetTriggerRecord()) return true;
  datalib::TriggerRecord* trigger = slot.GetTriggerRecord();
  std::vector<datalib::TriggerBinding> bindings = trigger->GetBindings();
  datalib::TriggerBinding* last = nullptr;
  for (datalib::TriggerBinding& binding : bindings)
    if (datalib::EqualsNoCase(binding.GetState(), kButtonDownUp)) last = &binding;
  if (!last) return true;
  const datalib::CHandlerXml& old = last->Handler();
  if (old.Name() != handler.Name() || old.Params() != handler.Params()) profile->modified = true;
  last->SetHandler(handler);
  last->SetHandlerName(handler.Name());
  trigger->SetBindings(bindings);
  return true;
}

void CPageBaseFormView::ShowMoreInfo(int controlId) { ShowHelpFile(m_custom, m_xmlFolder, controlId); }

void ShowHelpFile(const CXMLCustom& custom, const std::wstring& xmlFolder, int controlId) {
  for (const TooltipEntry& entry : custom.Tooltips()) {
    if (entry.controlId != controlId || !entry.isFile) continue;
    const std::wstring path = xmlFolder + entry.text;
    if (path.empty()) return;
    const std::wstring program = datalib::GetModuleRelativePath(nullptr, L"TarvHelp", L".exe");
    const std::wstring parameters = L"\"" + path + L"\" \"Tarvello Help\"";
    ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWMAXIMIZED);
    return;
  }
}

void CPageBaseFormView::PlaceSectionHeaders(const std::vector<CSectionHyperlink*>& headers) {
  RECT client{};
  GetClientRect(&client);
  bool placed = false;
  for (CSectionHyperlink* header : headers) {
    if (!header || !header->GetSafeHwnd()) continue;
    RECT at{};
    header->GetWindowRect(&at);
    ScreenToClient(&at);
    header->MoveWindow(m_titleLeft, at.top, client.right, at.bottom - at.top, TRUE);
    header->SetLineLength(client.right - m_titleLeft);
    placed = true;
  }
  if (!placed) return;
  const RECT strip{client.right - m_titleLeft, 0, client.right, client.bottom};
  InvalidateRect(&strip, TRUE);
}

HBRUSH CPageBaseFormView::PageTextColor(CDC* dc, COLORREF colour) {
  dc->SetTextColor(colour);
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle());
}

}  // namespace gearconsole
