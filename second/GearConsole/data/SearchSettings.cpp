/*
 * Reads a catalogue of search applications from XML and merges it into the applications named by
 * comma-separated settings. The reader walks SEARCHTYPE, then APP, then PREFERENCE nodes, and
 * files each application under its name on the list of its kind. The settings object splits its
 * two name lists into entries it owns, then looks each name up in the reader and copies texts and
 * locations over. The split has to come first, because the lookup fills just the entries present
 * at that moment.
 */
#include "SearchSettings.h"

#include <cwctype>

#include "PageFunctions.h"
#include "XmlDom.h"

namespace gearconsole {

using datalib::ComError;
using datalib::ComRef;
namespace xml = datalib::xml;

std::wstring SearchAppXml::GetAttribute(std::wstring name) const {
  const auto it = m_attributes.find(name);
  return it == m_attributes.end() ? std::wstring() : it->second;
}

bool SearchAppXml::GetLocations(std::list<SearchPreferenceXml>& out) const {
  // The map orders its keys as text, so "1033" comes before "9".
  for (const auto& [lcid, preference] : m_locations) out.push_back(preference);
  return !m_locations.empty();
}

// The first application of that name in file order wins; a later duplicate stays on the list but
// is not reached. Without a match, out is left untouched.
bool SearchXml::Find(const AppList& list, const std::wstring& name, SearchAppXml& out) {
  for (const auto& entry : list) {
    const auto it = entry.find(name);
    if (it != entry.end()) {
      out = it->second;
      return true;
    }
  }
  return false;
}

namespace {

// The element's attributes; false without any (or when they cannot be
// read, which is printed and passed over).
bool ReadAttributes(IXMLDOMNode* node, StringMap& map) {
  // Catching here lets the caller skip one unreadable node; left to the handler in Load, the error
  // would end the whole walk.
  try {
    return xml::ReadAttributes(xml::Attributes(node).get(), map) && !map.empty();
  } catch (const ComError& e) {
    datalib::PrintComError("Error DataService: %s\n", e);
    return false;
  }
}

// The pointer leads into the map itself, so it is good only while that map lives and the item is
// not erased.
const std::wstring* Value(const StringMap& map, const wchar_t* name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void SearchXml::ReadApps(IXMLDOMNode* type, AppList& list) {
  if (!xml::HasChildNodes(type)) return;
  ComRef<IXMLDOMNodeList> apps = xml::Select(type, L"APP[@Name]");
  for (long i = 0, n = xml::Length(apps.get()); i < n; ++i) {
    ComRef<IXMLDOMNode> app = xml::Item(apps.get(), i);
    SearchAppXml record;
    std::wstring name;
    StringMap attributes;
    if (ReadAttributes(app.get(), attributes)) {
      if (const std::wstring* v = Value(attributes, L"Name")) name = *v;
      record.SetAttributes(attributes);
      if (xml::HasChildNodes(app.get())) {
        ComRef<IXMLDOMNodeList> preferences = xml::Select(app.get(), L"PREFERENCE");
        for (long j = 0, m = xml::Length(preferences.get()); j < m; ++j) {
          StringMap values;
          // The temporary reference holds the node until the whole condition is evaluated, so the
          // raw pointer stays valid during the call.
          if (!ReadAttributes(xml::Item(preferences.get(), j).get(), values)) continue;
          const std::wstring* prefName = Value(values, L"Name");
          if (!prefName) continue;
          SearchPreferenceXml preference;
          preference.Name = *prefName;
          if (const std::wstring* v = Value(values, L"URL")) preference.URL = *v;
          if (const std::wstring* v = Value(values, L"DefaultCGIParamPrefix")) preference.DefaultCGIParamPrefix = *v;
          if (const std::wstring* v = Value(values, L"DefaultCGIParamSuffix")) preference.DefaultCGIParamSuffix = *v;
          // Locations are keyed by LCID, so a preference without that attribute is dropped, while
          // one with an empty value is kept under the empty key.
          if (const std::wstring* v = Value(values, L"LCID")) {
            preference.LCID = *v;
            record.AddLocation(preference);
          }
        }
      }
    }
    // Each application gets a map of its own, which keeps file order and lets two applications
    // share a name.
    list.push_back({{name, record}});
  }
}

// The lists are not cleared, so reading the same file again would append its applications a second
// time; CSearchSettings::Load avoids that by testing m_engineFileRead.
bool SearchXml::Load(std::wstring path) {
  if (!datalib::InitCom()) return false;
  ComRef<IXMLDOMDocument2> doc;
  if (FAILED(datalib::CreateDomDocument(doc)) || !doc) return false;
  try {
    // Has to precede the load, since MSXML applies this setting while it parses.
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), path)) return false;
    ComRef<IXMLDOMNodeList> types = xml::ElementsByTag(doc.get(), L"SEARCHTYPE");
    for (long i = 0, n = xml::Length(types.get()); i < n; ++i) {
      ComRef<IXMLDOMNode> type = xml::Item(types.get(), i);
      StringMap attributes;
      if (!ReadAttributes(type.get(), attributes)) continue;
      const std::wstring* kind = Value(attributes, L"Type");
      if (!kind) continue;
      if (_wcsicmp(kind->c_str(), L"INTERNET") == 0)
        ReadApps(type.get(), m_internet);
      else if (_wcsicmp(kind->c_str(), L"DESKTOP") == 0)
        ReadApps(type.get(), m_desktop);
      // Set by any SEARCHTYPE that has a Type attribute, even one of neither kind.
      m_loaded = 1;
    }
    return true;
  } catch (const ComError& e) {
    datalib::PrintComError("Error DataService: %s\n", e);
    return false;
  }
}

// ---------------------------------------------------------------------------
CSearchSettings::~CSearchSettings() {
  // The lists own their entries through raw pointers, so clearing them alone would leak.
  for (SearchAppEntry* entry : m_internetApps) delete entry;
  for (SearchAppEntry* entry : m_desktopApps) delete entry;
  m_internetApps.clear();
  m_desktopApps.clear();
}

void CSearchSettings::Split(std::list<SearchAppEntry*>& list, const std::wstring& text) {
  for (SearchAppEntry* entry : list) delete entry;
  list.clear();
  size_t start = 0;
  // With "ab, c," (size 6) the passes cover 0 to 2, 3 to 5 and 6 to 6: "ab", "c" after trimming,
  // and an empty item that is dropped. start then becomes 7 and the loop ends. The test includes
  // equality, so empty text makes one harmless pass.
  while (start <= text.size()) {
    size_t comma = text.find(L',', start);
    if (comma == std::wstring::npos) comma = text.size();
    size_t first = start, last = comma;
    while (first < last && iswspace(text[first])) ++first;
    while (last > first && iswspace(text[last - 1])) --last;
    if (last > first) list.push_back(new SearchAppEntry{text.substr(first, last - first)});
    start = comma + 1;
  }
}

void CSearchSettings::SplitInternetApps(const std::wstring& text) { Split(m_internetApps, text); }
void CSearchSettings::SplitDesktopApps(const std::wstring& text) { Split(m_desktopApps, text); }

bool CSearchSettings::Load(const StringMap& parameters, const StringLookup& strings) {
  auto text = [&](const wchar_t* name) {
    const auto it = parameters.find(name);
    return it == parameters.end() ? std::wstring() : it->second;
  };
  m_isConfigured = text(L"IsConfigured");
  m_searchType = text(L"SearchType");
  m_searchApp = text(L"SearchApp");
  m_preference = text(L"Preference");
  // Cleared first, so that without a look-up no caption of an earlier load survives.
  m_internetCaption.clear();
  m_desktopCaption.clear();
  if (strings) {
    strings(L"IDS_INTERNET_SEARCH", m_internetCaption);
    strings(L"IDS_DESKTOP_SEARCH", m_desktopCaption);
  }
  SplitInternetApps(text(L"SupportedInternetSearchApps"));
  SplitDesktopApps(text(L"SupportedDesktopSearchApps"));
  return m_engineFileRead || LoadEngines();
}

bool CSearchSettings::LoadEngines() {
  // m_folder has to be set by the owner beforehand. On failure the flag stays false, so the next
  // Load tries the file again.
  if (!m_reader.Load(JoinPath(m_folder, L"search.xml"))) return false;
  for (SearchAppEntry* engine : m_internetApps) {
    SearchAppXml app;
    if (!m_reader.FindInternetApp(engine->name, app)) continue;
    engine->HelpString = app.GetAttribute(L"HelpString");
    engine->DefaultCGIParamPrefix = app.GetAttribute(L"DefaultCGIParamPrefix");
    engine->DefaultCGIParamSuffix = app.GetAttribute(L"DefaultCGIParamSuffix");
    engine->DefaultURL = app.GetAttribute(L"DefaultURL");
    engine->SearchEngineDescription = app.GetAttribute(L"SearchEngineDescription");
    app.GetLocations(engine->locations);
  }
  // Desktop entries take help text, description and locations only; their URL and CGI fields stay
  // empty.
  for (SearchAppEntry* engine : m_desktopApps) {
    SearchAppXml app;
    if (!m_reader.FindDesktopApp(engine->name, app)) continue;
    engine->HelpString = app.GetAttribute(L"HelpString");
    engine->SearchEngineDescription = app.GetAttribute(L"SearchEngineDescription");
    app.GetLocations(engine->locations);
  }
  // Marks the file as read even when none of the listed names was found in it.
  m_engineFileRead = true;
  return true;
}

// Other keys in the map stay as they are, the supported-application lists among them.
bool CSearchSettings::Save(StringMap& parameters) const {
  parameters[L"SearchApp"] = m_searchApp;
  parameters[L"Preference"] = m_preference;
  parameters[L"SearchType"] = m_searchType;
  parameters[L"IsConfigured"] = m_isConfigured;
  return true;
}

}  // namespace gearconsole
