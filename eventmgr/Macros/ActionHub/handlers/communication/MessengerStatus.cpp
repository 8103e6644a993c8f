#include "MessengerStatus.h"

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "FileLauncher.h"
#include "HandlerMessenger.h"
#include "OrnXML.h"
#include "ProcessFinder.h"
#include "QCMWrapper.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

CStdStr<wchar_t> Upper(CStdStr<wchar_t> text) {
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(towupper(text[i]));
  return text;
}

CStdStr<wchar_t> WithoutAmpersands(CStdStr<wchar_t> text) {
  StdStrReplace(text, L"&", L"");
  return text;
}

const CStdStr<wchar_t>& SkypeVersionText() {
  static const CStdStr<wchar_t> text = GetXMLParser()->LoadStringW(L"IDS_SKYPE_VERSION");
  return text;
}

}  // namespace

CMessengerStatusApp::CMessengerStatusApp(const CStdStr<wchar_t>& process, IEventMgr* host) : processName(process) {
  if (Same(process, L"YPAGER.EXE") || Same(process, L"YAHOOMESSENGER.EXE")) actions = std::make_unique<CYMessengerActions>();
  else if (Same(process, L"MSNMSGR.EXE")) actions = std::make_unique<HandlerMsnMessenger>();
  else if (Same(process, L"MSMSGS.EXE")) actions = std::make_unique<HandlerWindowsMessenger>();
  else if (Same(process, L"SKYPE.EXE")) actions = std::make_unique<CSkypeMessengerActions>(host);
}

CHandlerMessengerStatus::CHandlerMessengerStatus() {
  DefineParamText(L"MessengerDetails", L"");
  DefineParamText(L"Action", L"");
  DefineParamBool(L"ShowUIDlg", false);
}

IMacro* CHandlerMessengerStatus::Create() { return new (std::nothrow) CHandlerMessengerStatus; }

int CHandlerMessengerStatus::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"MessengerStatus\"  ";
  return 1;
}

void CHandlerMessengerStatus::RefreshMessengerApps() {
  CHandlerMessengerDlg detector(nullptr);
  detector.DetectMessengerClients();
  std::vector<CMessengerClientData> detected = detector.m_clients;

  bool otherClient = false, skype = false;
  IVelmarisQCMWrapper* client = m_host ? m_host->GetQCMWrapper() : nullptr;
  if (client && client->m_communicationManager) {
    otherClient = client->IsApplicationInstalled(L"AIM Triton") || client->IsApplicationInstalled(L"Yahoo! Messenger");
    if (client->IsApplicationInstalled(L"Skype")) {
      skype = true;
      detected.push_back({SkypeVersionText(), L"SKYPE.EXE"});
    }
  }

  std::vector<CStdStr<wchar_t>> lines;
  for (const CMessengerClientData& entry : detected) lines.push_back(Upper(entry.commandLine));
  for (const CStdStr<wchar_t>& line : lines) {
    bool known = false;
    for (const auto& app : m_apps) known = known || line.find(app->processName) != CStdStr<wchar_t>::npos;
    if (known) continue;
    if (line.find(L"SKYPE.EXE") != CStdStr<wchar_t>::npos) {
      m_apps.push_back(std::make_unique<CMessengerStatusApp>(L"SKYPE.EXE", m_host));
      continue;
    }
    if (!otherClient && skype) continue;
    for (const wchar_t* process : {L"YPAGER.EXE", L"YAHOOMESSENGER.EXE", L"MSNMSGR.EXE", L"MSMSGS.EXE"})
      if (line.find(process) != CStdStr<wchar_t>::npos) {
        m_apps.push_back(std::make_unique<CMessengerStatusApp>(process, m_host));
        break;
      }
  }
  std::erase_if(m_apps, [&](const std::unique_ptr<CMessengerStatusApp>& app) {
    for (const CStdStr<wchar_t>& line : lines)
      if (line.find(app->processName) != CStdStr<wchar_t>::npos) return false;
    return true;
  });
}

int CHandlerMessengerStatus::OnParamsLoaded() {
  CStdStr<wchar_t> details;
  GetParam(L"MessengerDetails", details);
  RefreshMessengerApps();
  std::vector<CStdStr<wchar_t>> tokens;
  for (const CStdStr<wchar_t>& field : SplitEscapedFields(details)) {
    const CStdStr<wchar_t> token = StdStrTrimmed(field);
    if (token.empty()) break;
    tokens.push_back(token);
  }
  for (size_t i = 0; i + 2 < tokens.size(); i += 3) {
    const CStdStr<wchar_t> first = WithoutAmpersands(tokens[i]), second = WithoutAmpersands(tokens[i + 1]);
    for (const auto& app : m_apps) {
      if (!app->actions || !Same(app->processName, tokens[i + 2].c_str())) continue;
      app->actions->SetFirstStatus(first.c_str());
      app->actions->SetSecondStatus(second.c_str());
    }
  }
  return 1;
}

int CHandlerMessengerStatus::OnParamsSaving() {
  CStdStr<wchar_t> action;
  GetParam(L"Action", action);
  if (!Same(action, L"ToggleStatus")) return 1;
  CStdStr<wchar_t> details;
  for (const auto& app : m_apps) {
    if (!app->actions) continue;
    details += EscapeField(app->actions->GetFirstStatusName()) + L" | " +
               EscapeField(app->actions->GetSecondStatusName()) + L" | " + app->processName + L" | ";
  }
  SetParam(L"MessengerDetails", details);
  return 1;
}

int CHandlerMessengerStatus::Go(const wchar_t*, ITrigger* trigger) {
  CStdStr<wchar_t> action;
  GetParam(L"Action", action);
  RefreshMessengerApps();
  if (Same(action, L"ToggleStatus")) Toggle(trigger);
  else if (Same(action, L"StartWebcam")) StartWebcam(trigger);
  return 1;
}

void CHandlerMessengerStatus::Toggle(ITrigger* trigger) {
  for (const auto& app : m_apps) {
    bool inFirst = false;
    if (!app->actions || !app->actions->IsInFirstStatus(inFirst)) continue;
    for (const auto& each : m_apps)
      if (each->actions) each->actions->SetStatus(!inFirst);
    return;
  }
  bool toggled = false;
  for (const auto& app : m_apps)
    if (app->actions) toggled = app->actions->ToggleStatus() || toggled;
  if (toggled || !trigger) return;
  if (IEventMgr* host = trigger->GetHost())
    host->ShowNotification(GetXMLParser()->LoadStringW(L"IDS_NO_ACTIVE_MESSENGER_TOAST"));
}

void CHandlerMessengerStatus::StartWebcam(ITrigger* trigger) {
  DWORD process = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &process);
  CStdStr<wchar_t> name;
  if (CProcessFinder* finder = CProcessFinder::Instance(false)) finder->GetProcessName(process, name);
  if (!name.empty())
    for (const auto& app : m_apps)
      if (app->actions && Same(app->processName, name.c_str())) {
        app->actions->StartWebcam();
        return;
      }
  CHandlerFileLauncher launcher;
  launcher.SetParamText(L"FileName", L"snaplauncher.exe");
  launcher.Go(nullptr, trigger);
}

}  // namespace orn
