/*
 * Fills the engine list from the handler's internet and desktop engines and writes the user's
 * choice back into that handler. OnInitDialog builds the rows and selects the current engine;
 * OnEngineChanged then updates the handler's engine and search type at once, before OK is pressed.
 * The regional preference is stored only by OnOK, and OnCancel goes back to the row selected at
 * the start. File-wide variables remember the open window and the device it was opened for, so a
 * second dialog closes itself and a change is ignored once the device has gone.
 */
#include "SearchSettingsDlg.h"

#include <cwchar>

#include "ActionHubModule.h"
#include "GDesktopApp.h"

namespace orn {

namespace {

// One per process, touched on the event manager's window thread only.
HWND g_openSettingsWindow = nullptr;
// Host and device handle of the dialog last set up, recorded by OnInitDialog and read by
// DeviceGone.
IEventMgr* g_configuredHost = nullptr;
DeviceHandle g_configuredDevice = 0;
CHandlerSearchSettingsDlg::LocaleFn g_locale = nullptr;

bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

INT_PTR RunSearchSettingsDialog(CWnd* parent, CHandlerSearch* handler) {
  CHandlerSearchSettingsDlg dialog(parent, handler);
  return dialog.DoModal();
}

CHandlerSearchSettingsDlg::LocaleFn CHandlerSearchSettingsDlg::SetSystemLocale(LocaleFn locale) {
  const LocaleFn previous = g_locale;
  g_locale = locale;
  return previous;
}

BEGIN_MESSAGE_MAP(CHandlerSearchSettingsDlg, ornxml::CXMLDialog)
ON_CONTROL(CBN_SELCHANGE, CHandlerSearchSettingsDlg::IDC_ENGINES, OnEngineChanged)
ON_CONTROL(CBN_SELCHANGE, CHandlerSearchSettingsDlg::IDC_PREFERENCES, OnPreferenceChanged)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CHandlerSearchSettingsDlg::CHandlerSearchSettingsDlg(CWnd* parent, CHandlerSearch* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

void CHandlerSearchSettingsDlg::DoDataExchange(CDataExchange* dx) { CXMLDialog::DoDataExchange(dx); }

// Without a host or with a zero handle there is nothing to look up, and the device counts as
// present.
bool CHandlerSearchSettingsDlg::DeviceGone() const {
  return g_configuredHost && g_configuredDevice && !g_configuredHost->FindDeviceByHandle(g_configuredDevice);
}

BOOL CHandlerSearchSettingsDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  EndMenu();
  // The stored handle is not cleared when a dialog closes, so IsWindow tells an open dialog from a
  // finished one. This second dialog ends through EndDialog and not OnCancel, which leaves the
  // handler's choice untouched.
  if (g_openSettingsWindow && ::IsWindow(g_openSettingsWindow)) {
    ::BringWindowToTop(g_openSettingsWindow);
    EndDialog(IDCANCEL);
    return 0;
  }
  m_engines.SubclassDlgItem(IDC_ENGINES, this);
  m_preferences.SubclassDlgItem(IDC_PREFERENCES, this);
  IEventMgr* host = m_handler->GetHost();
  if (host) host->SetDialogWindow(m_hWnd);
  m_engines.SetColumnCount(1);
  if (!m_handler->m_loaded) {
    m_handler->LoadSearchXml();
    m_handler->m_loaded = true;
  }
  // Must be set before the OnEngineChanged call further down, which asks DeviceGone about this
  // pair.
  g_configuredDevice = m_handler->GetOwnerDeviceHandle();
  g_configuredHost = host;

  auto setText = [&](int id, const wchar_t* textId) {
    const wchar_t* text = m_custom.LoadStringW(textId);
    if (text && *text) ::SetDlgItemTextW(m_hWnd, id, text);
  };
  setText(IDC_PREFERENCE_LABEL, L"IDS_STATIC_GEOGRAPHIC_PREFERENCE");
  setText(IDC_ENGINE_LABEL, L"IDS_STATIC_FAVORITE_SEARCH_ENGINE");
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_SEARCH_SETTINGS_SELECTION"));
  if (!m_handler->m_settingsDesc.empty())
    ::SetDlgItemTextW(m_hWnd, IDC_DESCRIPTION, m_custom.LoadStringW(m_handler->m_settingsDesc.c_str()));

  m_engines.ResetContent();
  // Row 0 stays selected when no row matches the saved engine. If that row is a heading,
  // OnEngineChanged finds no engine and leaves OK disabled.
  int select = 0;
  // Headings are added only when both groups have engines; a single group is listed without one.
  const bool both = !m_handler->m_desktopApps.empty() && !m_handler->m_internetApps.empty();
  auto add = [&](const CStdStr<wchar_t>& text, CSearchApp* app) {
    const int index = m_engines.AddString(text.c_str());
    if (index < 0) return;
    // The row holds a pointer into the handler's vector, so neither vector may grow or be refilled
    // while the list is in use. A null pointer marks a heading.
    m_engines.SetItemValue(index, reinterpret_cast<UINT_PTR>(app));
    if (!app) m_engines.SetItemBold(index, 1);
    else if (_wcsicmp(app->Name.c_str(), m_handler->m_searchApp.c_str()) == 0) select = index;
  };
  if (both) add(m_handler->m_internetTypeName, nullptr);
  for (CSearchApp& app : m_handler->m_internetApps)
    if (!app.HelpString.empty()) add(L"  " + app.HelpString, &app);
  if (both) add(m_handler->m_desktopTypeName, nullptr);
  // Last row that still counts as internet. With both groups and two internet engines the rows are
  // heading 0, engines 1 and 2, desktop heading 3; the value is 3 and desktop engines start at 4.
  // With internet engines alone it is the last engine's row.
  m_desktopHeading = m_engines.GetCount() > 0 ? m_engines.GetCount() - 1 : 0;
  for (CSearchApp& app : m_handler->m_desktopApps) {
    if (Same(app.Name, L"GOOGLEDESKTOP") && !CGDesktopApp::IsInstalled()) continue;
    add(L"  " + app.HelpString, &app);
  }

  ::SetDlgItemTextW(m_hWnd, IDC_ENGINE_TEXT, L"");
  m_firstSelection = select;
  // Selecting a row from code sends no CBN_SELCHANGE, so the handler for that message is called
  // directly.
  m_engines.SetCurSel(select);
  OnEngineChanged();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  m_handler->m_settingsWindow = m_hWnd;
  g_openSettingsWindow = m_hWnd;
  UpdateData(FALSE);
  return 1;
}

void CHandlerSearchSettingsDlg::OnEngineChanged() {
  ::SetDlgItemTextW(m_hWnd, IDC_ENGINE_TEXT, L"");
  if (DeviceGone()) return;
  m_preferences.ResetContent();
  const int selected = m_engines.GetCurSel();
  auto* app = selected >= 0 ? reinterpret_cast<CSearchApp*>(m_engines.GetItemValue(selected)) : nullptr;
  if (app) {
    m_handler->m_searchApp = app->Name;
    ::SetDlgItemTextW(m_hWnd, IDC_ENGINE_TEXT, app->SearchEngineDescription.c_str());
    // The second test covers a list of desktop engines alone, where row 0 would otherwise pass as
    // internet.
    if (selected <= m_desktopHeading && !m_handler->m_internetApps.empty()) {
      m_handler->m_searchType = L"INTERNET";
      m_preferences.ShowWindow(SW_SHOW);
      ::ShowWindow(GetDlgItem(IDC_PREFERENCE_LABEL), SW_SHOW);
      wchar_t locale[16] = {};
      // The locale is written in decimal because it is compared as text with the LCID of each
      // preference: 0x0409 becomes "1033".
      swprintf(locale, 16, L"%d", static_cast<int>(g_locale ? g_locale() : GetSystemDefaultLCID()));
      m_systemLocale = locale;
      m_localeMatch.clear();
      int current = -1, usEnglish = -1;
      for (const SearchPreference& entry : app->preferences) {
        if (!entry.Name.empty()) {
          const int index = m_preferences.AddString(entry.Name.c_str());
          if (_wcsicmp(entry.Name.c_str(), m_handler->m_preference.c_str()) == 0) current = index;
          if (entry.LCID == L"1033") usEnglish = index;
        }
        if (entry.LCID == m_systemLocale) m_localeMatch = entry.Name;
      }
      if (current >= 0) {
        m_preferences.SetCurSel(current);
      } else {
        // Without a saved preference in the list, the entry for 1033 is chosen, or else the first.
        // A handler not yet configured then prefers the system's locale: on a 1036 system with
        // entries for 1033 and 1036, the second call moves the selection to 1036.
        m_preferences.SetCurSel(usEnglish >= 0 ? usEnglish : 0);
        if (!Same(m_handler->m_configured, L"YES") && !m_localeMatch.empty()) {
          const int match = static_cast<int>(::SendMessageW(m_preferences.GetSafeHwnd(), CB_FINDSTRINGEXACT,
                                                            static_cast<WPARAM>(-1),
                                                            reinterpret_cast<LPARAM>(m_localeMatch.c_str())));
          if (match >= 0) m_preferences.SetCurSel(match);
        }
      }
    } else {
      m_handler->m_searchType = L"DESKTOP";
      m_preferences.ShowWindow(SW_HIDE);
      ::ShowWindow(GetDlgItem(IDC_PREFERENCE_LABEL), SW_HIDE);
    }
  }
  // An empty preference list disables OK. GOOGLEDESKTOP is the exception, as a desktop engine has
  // its list emptied and hidden.
  const bool enable = m_preferences.GetCount() > 0 || (app && Same(app->Name, L"GOOGLEDESKTOP"));
  ::EnableWindow(m_preferences.GetSafeHwnd(), enable);
  ::EnableWindow(GetDlgItem(IDOK), enable);
}

// Engine and search type are already in the handler by now. With no preference selected, as for a
// desktop engine, the earlier preference is kept.
void CHandlerSearchSettingsDlg::OnOK() {
  const int selected = m_preferences.GetCurSel();
  if (selected >= 0) {
    CString text;
    m_preferences.GetLBText(selected, text);
    m_handler->m_preference = static_cast<const wchar_t*>(text);
  }
  m_handler->m_configured = L"YES";
  m_handler->SetParamText(L"IsConfigured", L"YES");
  EndDialog(IDOK);
}

void CHandlerSearchSettingsDlg::OnCancel() {
  if (!DeviceGone()) {
    // Selecting the first row again lets OnEngineChanged write that row's engine and type back to
    // the handler. The preference needs no such step, since only OnOK changes it.
    m_engines.SetCurSel(m_firstSelection);
    OnEngineChanged();
    m_firstSelection = -1;
  }
  EndDialog(IDCANCEL);
}

}  // namespace orn
