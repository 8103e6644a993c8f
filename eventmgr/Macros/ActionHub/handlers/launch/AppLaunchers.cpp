#include "AppLaunchers.h"

#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "ExternalApps.h"
#include "FileLauncher.h"
#include "Launch.h"
#include "StandInHandlers.h"

namespace orn {

namespace {

// Character by character, each lower-cased by the standard library's
// default locale.
bool SameName(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The fields of a comma list, empty ones left out.
std::vector<CStdStr<wchar_t>> CommaFields(const CStdStr<wchar_t>& text) {
  std::vector<CStdStr<wchar_t>> fields;
  const std::wstring s = text.c_str();
  for (size_t start = 0; start <= s.size();) {
    size_t end = s.find(L',', start);
    if (end == std::wstring::npos) end = s.size();
    if (end > start) fields.push_back(s.substr(start, end - start).c_str());
    start = end + 1;
  }
  return fields;
}

}  // namespace

CHandlerAppLauncher::CHandlerAppLauncher() { DefineParamText(L"AppName", L""); }

IMacro* CHandlerAppLauncher::Create() { return new (std::nothrow) CHandlerAppLauncher; }

int CHandlerAppLauncher::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerAppLauncher\"  ";
  return 1;
}

int CHandlerAppLauncher::Go(const wchar_t*, ITrigger* trigger) {
  m_caller = trigger;
  CStdStr<wchar_t> name;
  GetParam(L"AppName", name);
  if (!name.empty()) Launch(name);
  return 1;
}

void CHandlerAppLauncher::Launch(const CStdStr<wchar_t>& appName) {
  IDevice* device = m_caller ? m_caller->GetDevice() : nullptr;
  if (!device) return;
  wchar_t model[16] = {};
  swprintf(model, 16, L"%lx", static_cast<unsigned long>(device->GetModelId()));
  CStdStr<wchar_t> folder;
  if (!device->GetDeviceXMLPath(device->GetDeviceClass(), model, folder)) return;
  if (!folder.empty() && folder.back() != L'\\') folder += L"\\";
  std::vector<CPictureClientData> entries;
  if (!ReadExternalApps(L"LaunchApplications", L"LaunchApp", ExternalAppsReader::Applications, entries,
                        folder + L"otherapps.xml"))
    return;
  for (const CPictureClientData& entry : entries) {
    if (!SameName(entry.Name, appName)) continue;
    CStdStr<wchar_t> program, arguments;
    if (ResolveExternalApp(entry, ExternalAppsReader::Applications, program, arguments)) {
      CHandlerFileLauncher launcher(program.c_str(),
                                    entry.commandLineArgs.empty() ? arguments.c_str() : entry.commandLineArgs.c_str());
      launcher.Go(nullptr, nullptr);
    }
    return;  // only the first entry of the name is tried
  }
}

// ---------------------------------------------------------------------------
HandlerOpenFileAction::HandlerOpenFileAction() {
  DefineParamText(L"OSDText", L"");
  DefineParam(L"All", L"*");
}

IMacro* HandlerOpenFileAction::Create() { return new (std::nothrow) HandlerOpenFileAction; }

int HandlerOpenFileAction::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"OpenFileAction\"  ";
  return 1;
}

void HandlerOpenFileAction::RebuildList() {
  CStdStr<wchar_t> name, value;
  for (int position = 0; GetNextParam(name, value, position);) {
    if (name == L"OSDText") continue;
    // The index follows "Program"; a name without a number there is 0.
    const long index = name.size() > 7 ? std::wcstol(name.c_str() + 7, nullptr, 10) : 0;
    if (index < 0 || index > kMaxIndex) continue;
    if (static_cast<size_t>(index) >= m_programs.size()) m_programs.resize(static_cast<size_t>(index) + 1);
    m_programs[static_cast<size_t>(index)] = value;
  }
}

int HandlerOpenFileAction::Go(const wchar_t* argument, ITrigger* trigger) {
  RebuildList();
  for (const CStdStr<wchar_t>& entry : m_programs) {
    const std::vector<CStdStr<wchar_t>> fields = CommaFields(entry);
    if (fields.size() < 2) continue;  // the flag and the command line
    CStdStr<wchar_t> program, arguments;
    if (!ExtractProgram(fields[1], program, arguments)) continue;
    CHandlerFileLauncher launcher(program.c_str(), arguments.c_str(), false);
    if (launcher.Go(argument, trigger)) return 1;
  }
  CHandlerBlank blank;
  blank.SetParamText(L"PromptToAssign", L"1");
  return blank.Go(argument, trigger);
}

}  // namespace orn
