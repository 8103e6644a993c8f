#include "Keenkey.h"

#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "BrowserBridge.h"
#include "BrowserCommands.h"
#include "EventNotifications.h"
#include "ForegroundApp.h"
#include "Launch.h"
#include "NewFolder.h"
#include "PersonalFolders.h"
#include "StdStrUtil.h"
#include "WindowsHelper.h"

namespace orn {

namespace {

// One key action at a time, across all keys: a message box of one runs its
// own message loop, where another key's press would arrive.
bool g_running = false;

constexpr wchar_t kSearchFolder[] = L"::{1f4de370-d627-11d1-ba4f-00a0c91eedba}";

bool Contains(const wchar_t* text, const wchar_t* part) { return text && wcsstr(text, part); }
bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

CStdStr<wchar_t> Doubled(CStdStr<wchar_t> path) {
  StdStrReplace(path, L"\\", L"\\\\");
  return path;
}
CStdStr<wchar_t> Halved(CStdStr<wchar_t> path) {
  StdStrReplace(path, L"\\\\", L"\\");
  return path;
}

void ErrorBox(const wchar_t* id, const wchar_t* fallback) {
  MessageBoxW(nullptr, LibraryText(id, fallback).c_str(), LibraryText(L"IDS_VELMARIS_CAPTION", L"Error").c_str(),
              MB_ICONERROR | MB_OK);
}
void NotAFolderBox() {
  ErrorBox(L"IDS_KEENKEY_ITEMNOTAFOLDER", L"Unable to preset selected item. Selected item is not a folder.");
}

// The last non-empty part of the caption split at backslashes, trimmed.
CStdStr<wchar_t> LastCaptionPart(const CStdStr<wchar_t>& caption) {
  const std::wstring text = caption.c_str();
  for (size_t end = text.size(); end > 0;) {
    const size_t slash = text.rfind(L'\\', end - 1);
    const size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
    const CStdStr<wchar_t> piece = StdStrTrimmed(text.substr(begin, end - begin).c_str());
    if (!piece.empty() || slash == std::wstring::npos) return piece;
    end = slash;
  }
  return CStdStr<wchar_t>();
}

}  // namespace

CHandlerKeenkey::CHandlerKeenkey() {
  DefineParamText(L"ActionDetails", L"");
  DefineParamBool(L"LongPressCheck", true);
  DefineParamBool(L"save", true);
  HideParam(L"save");
}

CHandlerKeenkey::~CHandlerKeenkey() {
  if (m_media) m_media->Release();
}

IMacro* CHandlerKeenkey::Create() { return new (std::nothrow) CHandlerKeenkey; }

int CHandlerKeenkey::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Keenkey\"  ";
  return 1;
}

CStdStr<wchar_t> CHandlerKeenkey::GetActionDetailsText() {
  CStdStr<wchar_t> text;
  GetParam(L"ActionDetails", text);
  return text;
}

void CHandlerKeenkey::SetActionDetailsText(const CStdStr<wchar_t>& text) { SetParam(L"ActionDetails", text); }

bool CHandlerKeenkey::GetActionDetails(CStdStr<wchar_t>& out) {
  ReadActionDetails();
  out = m_name;
  return true;
}

void CHandlerKeenkey::ReadActionDetails() {
  std::vector<CStdStr<wchar_t>> tokens;
  for (const CStdStr<wchar_t>& field : SplitEscapedFields(GetActionDetailsText()))
    tokens.push_back(StdStrTrimmed(field));
  CStdStr<wchar_t>* fields[] = {&m_path, &m_name, &m_webCommand};
  size_t next = 0;
  // A record: its type, then up to three fields; an empty token ends the
  // record and the reading.
  while (next < tokens.size() && !tokens[next].empty()) {
    m_type = _wtoi(tokens[next++].c_str());
    for (CStdStr<wchar_t>* field : fields) {
      if (next >= tokens.size() || tokens[next].empty()) return;
      *field = tokens[next++];
    }
  }
}

bool CHandlerKeenkey::FitsDisplayCodePage(const CStdStr<wchar_t>& text) {
  if (!m_host) return true;
  const UINT codePage = m_host->GetLcdCodePage();
  if (text.find(L'?') != CStdStr<wchar_t>::npos) return true;
  std::string narrow;
  StdStrToMultiByte(narrow, text, codePage);
  return narrow.find('?') == std::string::npos;
}

void CHandlerKeenkey::StoreActionDetails() {
  if (m_path.empty()) return;
  const CStdStr<wchar_t> details = std::to_wstring(m_type).c_str() + CStdStr<wchar_t>(L" | ") +
                                   EscapeField(Doubled(m_path)) + L" | " + EscapeField(m_name) + L" | " +
                                   EscapeField(m_webCommand) + L" | ";
  SetParam(L"ActionDetails", details);
  bool save = true;
  GetParamBool(L"save", save);
  if (m_host && save) m_host->SaveUserSettings();
  if (!m_host || !m_owner) return;
  SendEventNotification(m_host,
                        std::make_unique<cKeenkeyUpdateNotification>(m_owner->GetNumber(), m_path, m_name));
}

int CHandlerKeenkey::Go(const wchar_t* argument, ITrigger* trigger) {
  bool check = true;
  GetParamBool(L"LongPressCheck", check);
  if (g_running) return 0;
  g_running = true;
  if (Contains(argument, L"ButtonDown")) {
    g_running = false;
    CHandlerLongPress::Go(argument, trigger);
    return 1;
  }
  const bool done = HandleEvent(argument, trigger);
  g_running = false;
  return done ? 1 : 0;
}

bool CHandlerKeenkey::HandleEvent(const wchar_t* argument, ITrigger* trigger) {
  m_caller = trigger;
  if (Contains(argument, L"ButtonLongPress")) {
    Preset();
    return true;
  }
  if (!Contains(argument, L"ButtonShortPress") || GetActionDetailsText().empty()) {
    ForegroundAttentionGrabber grabber;
    ornxml::CXMLParser* texts = GetXMLParser();
    const CStdStr<wchar_t> text = texts->LoadStringW(L"IDS_KEENKEY_NOT_SAVED");
    const CStdStr<wchar_t> caption = texts->LoadStringW(L"IDS_COMPANY");
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
    return true;
  }
  ReadActionDetails();
  switch (m_type) {
    case kWebPage: {
      CHandlerBrowserCommands browser;
      browser.SetParamText(L"ActionName", m_webCommand.c_str());
      browser.SetParam(L"URL", m_path);
      browser.Go(nullptr, m_caller);
      break;
    }
    case kProgram:
      ExecuteProgram(Halved(m_path), SW_SHOWNORMAL, false, nullptr);
      break;
    case kMediaPlayer:
      return OpenMediaPlayer();
    default:
      if (m_path == kSearchFolder) {
        keybd_event(VK_RWIN, 0, 0, 0);
        keybd_event('F', 0, 0, 0);
        keybd_event('F', 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_RWIN, 0, KEYEVENTF_KEYUP, 0);
      } else {
        // Quoted, so that a comma in the path does not end Explorer's
        // argument.
        const CStdStr<wchar_t> command =
            CStdStr<wchar_t>(CHandlerPersonalFolders::Explorer().c_str()) + L" /e," + QuotedArgument(Halved(m_path));
        ExecuteProgram(command, SW_SHOWNORMAL, false, nullptr);
      }
      break;
  }
  return true;
}

bool CHandlerKeenkey::OpenMediaPlayer() {
  if (!m_media) {
    IMacro* made = m_host ? m_host->CreateMacro(L"Media") : nullptr;
    m_media = dynamic_cast<IHandler*>(made);
    if (!m_media) {
      if (made) made->Release();
      return false;
    }
  }
  m_media->SetContext(m_host, nullptr);
  m_media->SetParam(L"MediaClient", L"Media Player,wmplayer.exe");
  m_media->SetParamBool(L"ShowRemote", true);
  m_media->SetParam(L"DefMediaPlayers", m_path);
  m_media->SetParam(L"Action", L"MEDIA");
  m_media->OnParamsLoaded();
  m_media->Go(L"", m_caller);
  return true;
}

void CHandlerKeenkey::Preset() {
  ForegroundApplicationInfo info;
  info.captureCurrentInformation();
  const HWND window = info.handleToWnd();
  if (!window) return;
  const CStdStr<wchar_t> exe = info.exeName(), fullPath = info.fullPathName(), caption = info.caption();
  if (cVistaHelper().IsVista() && Same(fullPath, exe.c_str())) return;
  CStdStr<wchar_t> lower = exe;
  StdStrMakeLower(lower);
  if (lower == L"rundll32.exe" || lower == L"dllhost.exe") return;
  if (lower == L"hh.exe") {
    NotAFolderBox();
    return;
  }
  if (lower == L"explorer.exe") {
    wchar_t cls[257] = {};
    if (GetClassNameW(window, cls, 257) && _wcsicmp(cls, L"ExploreWClass") != 0 &&
        _wcsicmp(cls, L"ExplorerWClass") != 0 && _wcsicmp(cls, L"CabinetWClass") != 0)
      return;
    m_type = kFolder;
    const CStdStr<wchar_t> shown = ExplorerWindowFolder(window);
    if (shown == kNotAFolder) {
      NotAFolderBox();
      m_path.clear();
      m_name.clear();
    } else if (FolderPathExists(shown)) {
      m_path = shown;
      m_name = LastCaptionPart(caption);
      if (!FitsDisplayCodePage(m_name)) m_name = L"FOLDER";
    } else {
      ErrorBox(L"IDS_KEENKEY_ITEMCANNOTBEPRESET",
               L"Unable to preset selected item. Selected item may not be a directory or Make sure that the folder "
               L"options are set to display full path in the address bar or title bar in order to use this "
               L"feature.");
      m_path.clear();
      m_name.clear();
    }
  } else if (IsForgroundWindowWebBrowser()) {
    m_type = kWebPage;
    BrowserUrlData page;
    GetLocationInfo(nullptr, page);
    m_path = page.address;
    const size_t hyphen = caption.find(L'-');
    m_name = hyphen == CStdStr<wchar_t>::npos ? caption : CStdStr<wchar_t>(caption.substr(0, hyphen).c_str());
    m_webCommand = L"GOTOWEBADDRESS";
    if (!FitsDisplayCodePage(caption)) m_name = L"WEBSITE";
  } else {
    m_type = kProgram;
    m_path = fullPath;
    const size_t dot = exe.rfind(L'.');
    m_name = dot == CStdStr<wchar_t>::npos ? exe : CStdStr<wchar_t>(exe.substr(0, dot).c_str());
    if (Same(m_name, L"velmaris")) m_path += L" /s";
    if (m_name.find(L'?') != CStdStr<wchar_t>::npos || !FitsDisplayCodePage(m_name)) m_name = L"APPLICATION";
  }
  if (!m_path.empty() && !m_name.empty() && m_host) StoreActionDetails();
}

}  // namespace orn
