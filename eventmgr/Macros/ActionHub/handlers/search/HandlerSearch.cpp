#include "HandlerSearch.h"

#include <cwchar>
#include <cwctype>
#include <new>

#include "ActionHubModule.h"
#include "BrowserCommands.h"
#include "FileName.h"
#include "GDesktopApp.h"
#include "HelpLaunch.h"
#include "ProcAddress.h"
#include "SearchHelper.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

// The provider's home page, unless the customisation file names another.
constexpr wchar_t kYiqHomePageId[] = L"IDS_YIQ_HOME_PAGE";
constexpr wchar_t kYiqHomePage[] = L"http://www.yiq.com/";


bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }
bool Same(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// An attribute's text; false when the element lacks it.
bool Attr(const COXParserElement* element, const wchar_t* name, CStdStr<wchar_t>& out) {
  const COXAttribute* attribute = ornxml::FindAttributeNoCase(element, name);
  if (!attribute) return false;
  out = attribute->GetStringValue();
  return true;
}
CStdStr<wchar_t> AttrOrEmpty(const COXParserElement* element, const wchar_t* name) {
  CStdStr<wchar_t> out;
  Attr(element, name, out);
  return out;
}

CSearchApp* Find(std::vector<CSearchApp>& apps, const CStdStr<wchar_t>& name) {
  for (CSearchApp& app : apps)
    if (Same(app.Name, name)) return &app;
  return nullptr;
}
const CSearchApp* Find(const std::vector<CSearchApp>& apps, const CStdStr<wchar_t>& name) {
  for (const CSearchApp& app : apps)
    if (Same(app.Name, name)) return &app;
  return nullptr;
}

// Every child node of the APP counts for the position, not only elements.
void ReadPreferences(CSearchApp& app, const COXParserElement* element) {
  for (int position = 0; position < element->NumObjects(); ++position) {
    const COXParserObject* object = element->Object(position);
    if (!object || object->GetType() != COXParserObject::ELEMENT) continue;
    const auto* child = static_cast<const COXParserElement*>(object);
    if (_wcsicmp(child->GetName(), L"PREFERENCE") != 0) continue;
    CStdStr<wchar_t> name, url;
    if (!Attr(child, L"Name", name) || !Attr(child, L"URL", url)) return;
    if (position >= CSearchApp::kPreferences) continue;
    SearchPreference& entry = app.preferences[position];
    entry.Name = name;
    entry.URL = url;
    entry.LCID = AttrOrEmpty(child, L"LCID");
    Attr(child, L"CGIParamPrefix", entry.CGIParamPrefix);
    Attr(child, L"CGIParamSuffix", entry.CGIParamSuffix);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerSearchDlg, ornxml::CXMLDialog)
ON_CONTROL(BN_CLICKED, CHandlerSearchDlg::IDC_CONFIGURE, OnConfigure)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerSearchDlg::CHandlerSearchDlg(CHandlerSearch* handler) : CHandlerSearchDlg(handler, IDD) {}

CHandlerSearchDlg::CHandlerSearchDlg(CHandlerSearch* handler, UINT templateId)
    : CXMLDialog(GetXMLParser(), templateId, nullptr), m_handler(handler) {}

BOOL CHandlerSearchDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_SEARCH_CONFIGURE"));
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerSearchDlg::OnConfigure() {
  m_handler->ReloadDesktopApps();
  if (m_handler->m_desktopApps.empty() && Same(m_handler->m_searchType, L"DESKTOP") &&
      m_handler->m_internetApps.empty()) {
    m_handler->ShowHelp();
    return;
  }
  RunSearchSettingsDialog(GetParent(), m_handler);
}

// ---------------------------------------------------------------------------
std::wstring CHandlerSearch::SetProgramFolder(const std::wstring& folder) { return orn::SetProgramFolder(folder); }
CHandlerSearch::HtmlHelpFn CHandlerSearch::SetHtmlHelp(HtmlHelpFn help) { return orn::SetHtmlHelp(help); }
CStdStr<wchar_t> CHandlerSearch::ProgramFolder() { return orn::ProgramFolder(); }

CHandlerSearch::CHandlerSearch() : m_panel(this) {
  for (const wchar_t* name :
       {L"SupportedInternetSearchApps", L"SupportedDesktopSearchApps", L"SearchApp", L"Preference", L"Default",
        L"SearchType", L"SearchSettingsDesc", L"IsConfigured", L"SearchSettingsDescFirstTimeUse"})
    DefineParamText(name, L"");
}

CHandlerSearch::~CHandlerSearch() {
  if (m_settingsWindow && IsWindow(m_settingsWindow)) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(m_settingsWindow, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
  }
  m_internetApps.clear();
  m_desktopApps.clear();
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

IMacro* CHandlerSearch::Create() { return new (std::nothrow) CHandlerSearch; }

int CHandlerSearch::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"KeenSearch\"  ";
  return 1;
}

namespace {
// The parameters mirrored in fields, read on load and written on save.
struct MirroredParam {
  const wchar_t* name;
  CStdStr<wchar_t> CHandlerSearch::*field;
};
constexpr MirroredParam kMirrored[] = {
    {L"SearchApp", &CHandlerSearch::m_searchApp},        {L"Preference", &CHandlerSearch::m_preference},
    {L"Default", &CHandlerSearch::m_default},            {L"SearchType", &CHandlerSearch::m_searchType},
    {L"SearchSettingsDesc", &CHandlerSearch::m_settingsDesc}, {L"IsConfigured", &CHandlerSearch::m_configured},
};
}  // namespace

int CHandlerSearch::LoadParams() {
  CStdStr<wchar_t> list;
  GetParam(L"SupportedInternetSearchApps", list);
  SetInternetApps(list);
  list.clear();
  GetParam(L"SupportedDesktopSearchApps", list);
  SetDesktopApps(list);
  for (const MirroredParam& p : kMirrored) GetParam(p.name, this->*p.field);
  GetParam(L"SearchSettingsDescFirstTimeUse", m_firstUseDesc);  // read, never written
  return 1;
}

int CHandlerSearch::SaveParams() {
  CStdStr<wchar_t> list;
  for (const CSearchApp& app : m_internetApps) list += app.Name + L",";
  SetParam(L"SupportedInternetSearchApps", list);
  for (const MirroredParam& p : kMirrored) SetParam(p.name, this->*p.field);
  return 1;
}

void CHandlerSearch::SetInternetApps(const CStdStr<wchar_t>& list) {
  m_internetApps.clear();
  for (const CStdStr<wchar_t>& name : CommaNames(list)) {
    m_internetApps.emplace_back();
    m_internetApps.back().Name = name;
  }
}

void CHandlerSearch::SetDesktopApps(const CStdStr<wchar_t>& list) {
  m_desktopApps.clear();
  for (const CStdStr<wchar_t>& name : CommaNames(list)) {
    if (Same(name, L"GOOGLEDESKTOP") && !CGDesktopApp::IsInstalled()) continue;
    m_desktopApps.emplace_back();
    m_desktopApps.back().Name = name;
  }
}

void CHandlerSearch::LoadSearchXml() {
  // A file that was not taken whole is read from disk again.
  const wchar_t* file = m_searchFile.GetCustomizationFile();
  if (!file || !*file) m_searchFile.SetCustomizationFile((ProgramFolder() + L"search.xml").c_str(), nullptr);
  else m_searchFile.ParseCustomizations();
  COXParserElement* types = m_searchFile.FindElement(L"SEARCHTYPES", nullptr, nullptr, nullptr);
  if (!types) return;
  for (int i = 0; COXParserElement* type = ornxml::ChildElementNoCase(types, L"SEARCHTYPE", i); ++i) {
    CStdStr<wchar_t> name, kind;
    if (!Attr(type, L"Name", name) || !Attr(type, L"Type", kind)) return;  // read again next time
    ReadSearchType(type, kind);
  }
  m_loaded = true;
}

void CHandlerSearch::ReadSearchType(COXParserElement* element, const CStdStr<wchar_t>& type) {
  const bool internet = Same(type, L"INTERNET");
  if (!internet && !Same(type, L"DESKTOP")) return;
  for (int i = 0; COXParserElement* appElement = ornxml::ChildElementNoCase(element, L"APP", i); ++i) {
    CStdStr<wchar_t> name;
    if (!Attr(appElement, L"Name", name)) return;
    const CStdStr<wchar_t> help = m_searchFile.LoadStringW(AttrOrEmpty(appElement, L"HelpString").c_str());
    const CStdStr<wchar_t> typeName = m_searchFile.LoadStringW(AttrOrEmpty(element, L"Name").c_str());
    const CStdStr<wchar_t> typeDefault = m_searchFile.LoadStringW(AttrOrEmpty(element, L"Default").c_str());
    (internet ? m_internetTypeName : m_desktopTypeName) = typeName;
    (internet ? m_internetTypeDefault : m_desktopTypeDefault) = typeDefault;
    CSearchApp* app = Find(internet ? m_internetApps : m_desktopApps, name);
    if (!app) continue;  // not offered by this button
    app->HelpString = help;
    app->SearchEngineDescription = AttrOrEmpty(appElement, L"SearchEngineDescription");
    if (internet) {
      app->DefaultURL = AttrOrEmpty(appElement, L"DefaultURL");
      app->DefaultCGIParamPrefix = AttrOrEmpty(appElement, L"DefaultCGIParamPrefix");
      app->DefaultCGIParamSuffix = AttrOrEmpty(appElement, L"DefaultCGIParamSuffix");
    }
    ReadPreferences(*app, appElement);
  }
}

void CHandlerSearch::ReloadDesktopApps() {
  CStdStr<wchar_t> list;
  GetParam(L"SupportedDesktopSearchApps", list);
  if (!list.empty()) SetDesktopApps(list);
  LoadSearchXml();
  m_loaded = true;
}

bool CHandlerSearch::IsDesktopAppAvailable() const {
  if (!Same(m_searchType, L"DESKTOP")) return false;
  const CSearchApp* app = Find(m_desktopApps, m_searchApp);
  return app && Same(app->Name, L"GOOGLEDESKTOP") && CGDesktopApp::IsInstalled();
}

void CHandlerSearch::Capture() {
  TarvSearchHelper helper;
  helper.GetSearchText(m_searchText);
  helper.Clear();
}

int CHandlerSearch::Go(const wchar_t* argument, ITrigger* trigger) {
  const std::wstring text = argument ? argument : L"";
  if (!m_loaded) LoadSearchXml();
  if (text.find(L"ButtonDown") != std::wstring::npos) {
    CHandlerLongPress::Go(argument, trigger);
    return 1;
  }
  m_caller = trigger;
  Capture();
  const bool desktop = Same(m_searchType, L"DESKTOP");
  const bool somethingToSet =
      Same(m_searchType, L"INTERNET") || !m_internetApps.empty() || (m_desktopApps.size() > 1 && desktop);
  if (text.find(L"ButtonLongPress") != std::wstring::npos && somethingToSet) {
    ReloadDesktopApps();
    ShowSettingsDialog(false);
    return 1;
  }
  if (m_desktopApps.empty() && desktop) {
    ReloadDesktopApps();
    if (m_desktopApps.empty()) {
      ShowHelp();
      return 1;
    }
  }
  if (desktop && !IsDesktopAppAvailable()) {
    ShowHelp();
    return 1;
  }
  if (!Same(m_configured, L"YES") && (Same(m_searchType, L"INTERNET") || (m_desktopApps.size() > 1 && desktop))) {
    ShowSettingsDialog(true);
    return 1;
  }
  return RunSearch();
}

int CHandlerSearch::RunSearch() {
  if (m_searchText.empty()) {
    Sleep(500);
    Capture();
  }
  if (Same(m_searchType, L"INTERNET")) {
    if (const CSearchApp* app = Find(m_internetApps, m_searchApp)) {
      CStdStr<wchar_t> url, prefix, suffix;
      for (const SearchPreference& entry : app->preferences)
        if (!entry.Name.empty() && Same(entry.Name, m_preference)) {
          url = entry.URL;
          prefix = entry.CGIParamPrefix;
          suffix = entry.CGIParamSuffix;
          break;
        }
      if (url.empty()) url = app->DefaultURL;
      if (prefix.empty()) prefix = app->DefaultCGIParamPrefix;
      if (suffix.empty()) suffix = app->DefaultCGIParamSuffix;
      if (!url.empty()) {
        const bool yiq = Same(app->Name, L"YIQ");
        if (m_searchText.empty()) {
          CStdStr<wchar_t> address = url;
          if (yiq) {
            const wchar_t* page = GetXMLParser()->LoadStringW(kYiqHomePageId);
            address = page && *page && wcscmp(page, kYiqHomePageId) != 0 ? page : kYiqHomePage;
          }
          OpenAddress(address);
          return 1;
        }
        const CStdStr<wchar_t> address = url + prefix + m_searchText + suffix;
        if (yiq) RunCommandLine(address);
        else OpenAddress(address);
        return 1;
      }
    }
  }
  if (Same(m_searchType, L"DESKTOP")) {
    const CSearchApp* app = Find(m_desktopApps, m_searchApp);
    if (app && Same(app->Name, L"GOOGLEDESKTOP") && CGDesktopApp::IsInstalled()) {
      CGDesktopApp desktopApp;
      desktopApp.Search(m_searchText);
    }
  }
  return 1;
}

void CHandlerSearch::OpenAddress(const CStdStr<wchar_t>& address) {
  auto* browser = new (std::nothrow) CHandlerBrowserCommands;
  if (!browser) return;
  browser->SetParamText(L"ActionName", L"GOTOWEBADDRESS");
  browser->SetParamText(L"URL", address.c_str());
  browser->Go(L"", m_caller);
  browser->Release();
}

// "tsearch.exe" by its full path, the program folder first, then the system
// search path, so that no other program of that name is picked up.
int CHandlerSearch::RunCommandLine(const CStdStr<wchar_t>& address) {
  CStdStr<wchar_t> program = ProgramFolder() + L"tsearch.exe";
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
    wchar_t found[MAX_PATH] = {};
    if (!SearchPathW(nullptr, L"tsearch.exe", nullptr, MAX_PATH, found, nullptr)) return 1;
    program = found;
  }
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\" /" + std::wstring(address);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

void CHandlerSearch::ShowSettingsDialog(bool searchAfterwards) {
  const DeviceHandle device = GetOwnerDeviceHandle();
  IEventMgr* host = GetHost();
  if (RunSearchSettingsDialog(CWnd::FromHandle(GetDesktopWindow()), this) != IDOK) return;
  if (host && device && !host->FindDeviceByHandle(device)) return;  // a device known and gone
  if (searchAfterwards) {
    LoadSearchXml();
    RunSearch();
  }
  if (host) host->SaveUserSettings();
}

void CHandlerSearch::ShowHelp() {
  const CStdStr<wchar_t> path = ProgramFolder() + L"keyboard_tp.CHM" + L" ::/html/" + L"kbd_setting_up_search" + L".htm";
  ShowHtmlHelpTopic(FindWindowW(L"BrantorMainWndClass", nullptr), path);
}

int CHandlerSearch::CreateConfigWindow(CWnd* parent, int x, int y) {
  if (!m_panel.GetSafeHwnd() && !m_panel.Create(CHandlerSearchDlg::IDD, parent)) return 0;
  RECT rect{};
  m_panel.GetWindowRect(&rect);
  m_panel.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_panel.ShowWindow(SW_SHOWNORMAL);
  return rect.bottom - rect.top;
}

int CHandlerSearch::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

}  // namespace orn
