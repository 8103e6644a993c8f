#include "ExternalApps.h"

#include <cwchar>

#include "ActionHubModule.h"
#include "HelpLaunch.h"
#include "Launch.h"
#include "OrnXML.h"
#include "Registry.h"
#include "StdStrUtil.h"

namespace orn {

namespace {

bool Same(const CStdStr<wchar_t>& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Attribute names in this file are exact.
bool Attr(const COXParserElement* element, const wchar_t* name, CStdStr<wchar_t>& out) {
  const COXAttribute* attribute = element->FindAttribute(name);
  if (!attribute) return false;
  out = attribute->GetStringValue();
  return true;
}

HKEY HiveOf(const CStdStr<wchar_t>& lookIn, ExternalAppsReader reader) {
  if (Same(lookIn, L"REGISTRY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
  if (Same(lookIn, L"REGISTRY_CURRENT_USER")) return HKEY_CURRENT_USER;
  if (reader == ExternalAppsReader::VoIP && Same(lookIn, L"REGISTRY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
  return nullptr;
}

}  // namespace

bool ReadExternalApps(const CStdStr<wchar_t>& listTag, const CStdStr<wchar_t>& entryTag, ExternalAppsReader reader,
                      std::vector<CPictureClientData>& entries, const CStdStr<wchar_t>& path) {
  ornxml::CXMLParser file;
  const wchar_t* bound = file.GetCustomizationFile();
  if (!bound || !*bound)
    file.SetCustomizationFile(path.empty() ? (ProgramFolder() + L"externalapps.xml").c_str() : path.c_str(), nullptr);
  COXParserElement* list = file.FindElement(listTag.c_str(), nullptr, nullptr, nullptr);
  if (!list) return false;
  for (int i = 0; i < list->NumObjects(); ++i) {
    COXParserObject* object = list->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    const auto* element = static_cast<const COXParserElement*>(object);
    if (_wcsicmp(element->GetName(), entryTag.c_str()) != 0) continue;
    CPictureClientData entry;
    if (!Attr(element, L"Name", entry.Name) || !Attr(element, L"LookIn", entry.LookIn) ||
        !Attr(element, L"key", entry.key))
      continue;
    Attr(element, L"path", entry.path);
    CStdStr<wchar_t> id;
    if (Attr(element, L"HELP_STRING", id)) entry.text = GetXMLParser()->LoadStringW(id.c_str());
    if (reader != ExternalAppsReader::VoIP) {
      Attr(element, L"EXE_NAME", entry.exeName);
      Attr(element, L"COMMANDLINE_ARGS", entry.commandLineArgs);
    }
    entries.push_back(entry);
  }
  return true;
}

bool SplitRegisteredCommand(const CStdStr<wchar_t>& value, CStdStr<wchar_t>& program, CStdStr<wchar_t>& arguments) {
  if (value.empty()) return false;
  const DWORD attributes = GetFileAttributesW(value.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    program = value;
    arguments.clear();
    return true;
  }
  return ExtractProgram(value, program, arguments);
}

bool ResolveExternalApp(const CPictureClientData& entry, ExternalAppsReader reader, CStdStr<wchar_t>& program,
                        CStdStr<wchar_t>& arguments) {
  program.clear();
  arguments.clear();
  if (Same(entry.LookIn, L"FILE")) {
    CStdStr<wchar_t> line = entry.path;
    if (reader == ExternalAppsReader::Picture) ExpandPathMacros(line);
    const bool split = reader == ExternalAppsReader::Applications ? ExtractProgram(line, program, arguments)
                                                                   : SplitRegisteredCommand(line, program, arguments);
    return split && isValidFile(program, true);
  }
  const HKEY hive = HiveOf(entry.LookIn, reader);
  if (!hive) return false;
  CRegistry registry;
  if (registry.OpenKey(hive, entry.path, true) != ERROR_SUCCESS) return false;
  CStdStr<wchar_t> value;
  registry.ReadStringValue(entry.key, value);
  if (reader != ExternalAppsReader::VoIP) {
    program = value + entry.exeName;
    return isValidFile(program, true);
  }
  if (!isValidFile(value, true)) return false;
  if (!SplitRegisteredCommand(value, program, arguments)) program = value;
  return true;
}

int ChooseExternalApp(const std::vector<CPictureClientData>& available, const CStdStr<wchar_t>& choice,
                      const CStdStr<wchar_t>& preferences, bool commaRuns) {
  for (size_t i = 0; i < available.size(); ++i)
    if (available[i].IsSet() && Same(available[i].Name, choice.c_str())) return static_cast<int>(i);
  if (preferences.size() > 1)
    for (const CStdStr<wchar_t>& name : CommaNames(preferences, commaRuns))
      for (size_t i = 0; i < available.size(); ++i)
        if (available[i].IsSet() && Same(available[i].Name, name.c_str())) return static_cast<int>(i);
  return available.empty() ? -1 : 0;
}

void ExternalAppsList::BuildAvailable(const CStdStr<wchar_t>& listTag, const CStdStr<wchar_t>& entryTag,
                                      ExternalAppsReader reader,
                                      const std::function<bool(const CPictureClientData&)>& allowed,
                                      const CStdStr<wchar_t>& choice, const CStdStr<wchar_t>& preferences,
                                      bool commaRuns) {
  m_available.clear();
  if (m_notRead) {
    if (!ReadExternalApps(listTag, entryTag, reader, m_entries)) return;
    m_notRead = false;
  }
  for (const CPictureClientData& entry : m_entries) {
    CStdStr<wchar_t> program, arguments;
    if (allowed(entry) && ResolveExternalApp(entry, reader, program, arguments)) m_available.push_back(entry);
  }
  const int chosen = ChooseExternalApp(m_available, choice, preferences, commaRuns);
  if (chosen >= 0) m_chosen = m_available[chosen];
  RegFlushKey(HKEY_CURRENT_USER);
}

bool ExternalAppsList::ChooseSelected(HWND list) {
  const LRESULT item = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return false;
  const size_t index = static_cast<size_t>(::SendMessageW(list, CB_GETITEMDATA, item, 0));
  if (index >= m_available.size()) return false;
  m_chosen = m_available[index];
  return true;
}

}  // namespace orn
