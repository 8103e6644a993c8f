/*
 * Loads an XML document from disk and searches it. SetFile chooses the path, ReloadIfChanged
 * compares the last-write time with m_lastWrite to decide whether to parse, and FindElement walks
 * the resulting tree. Callers of GetAppCmdParser share one object, so a SetFile with another path
 * replaces the document for all of them.
 */
#include "AppCmdParser.h"

#include <cwchar>

#include "OrnXML.h"

namespace orn {

CAppCmdParser::CAppCmdParser() = default;
CAppCmdParser::~CAppCmdParser() = default;

int CAppCmdParser::SetFile(const wchar_t* path, const wchar_t* name) {
  m_name = name;
  // Another file: nothing of the one before stays.
  if (m_path != path) {
    Clear();
    // Otherwise a new file with the same write time as the old one would be taken for unchanged.
    m_lastWrite = 0;
    m_path = path;
  }
  return ReloadIfChanged();
}

int CAppCmdParser::ReloadIfChanged() {
  HANDLE file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written{};
  const bool known = GetFileTime(file, nullptr, nullptr, &written) != FALSE;
  CloseHandle(file);
  const ULONGLONG time = known ? (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime : 0;
  // An unreadable time never counts as unchanged, so the file is parsed.
  if (known && time == m_lastWrite) return 1;
  m_lastWrite = time;
  return ParseFile(m_path.c_str()) ? 1 : 0;
}

COXParserElement* CAppCmdParser::FindElement(const wchar_t* name, int identifier, COXParserElement* start) {
  COXParserElement* element = start ? start : Root();
  if (!element || !name) return nullptr;
  if (_wcsicmp(element->GetName(), name) == 0) {
    if (identifier == -1) return element;
    const COXAttribute* id = ornxml::FindAttributeNoCase(element, L"ID");
    // _wtoi reads leading digits only, so an "ID" of "12a" matches 12.
    if (id && _wtoi(id->GetStringValue()) == identifier) return element;
  }
  for (int i = 0; i < element->NumObjects(); ++i) {
    COXParserObject* child = element->Object(i);
    // The cast below is valid only for elements, so other nodes are skipped.
    if (child->GetType() != COXParserObject::ELEMENT) continue;
    if (COXParserElement* found = FindElement(name, identifier, static_cast<COXParserElement*>(child)))
      return found;
  }
  return nullptr;
}

CAppCmdParser& GetAppCmdParser() {
  static CAppCmdParser parser;
  return parser;
}

}  // namespace orn
