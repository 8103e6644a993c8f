/*
 * Finds the handler set for a running program and runs it. SelectApplication builds a key from
 * executable, version, language and platform and looks it up in m_cache; on a miss FindSetName
 * walks the applications file from APPID through VERSION, LANGID and PLATFORM to HANDLERSET. The
 * new set is cached and becomes m_current, and RunCurrentSet hands its handlers the event text and
 * trigger stored at the start of the call. Cached sets live until the manager is destroyed.
 */
#include "ThirdPartyApps.h"

#include <cwchar>
#include <functional>

#include "FileName.h"
#include "VerInfo.h"

namespace orn {

namespace {

// These spellings serve both the comparison with the file's PLATFORM names and the cache key.
const wchar_t* PlatformName(int code) {
  switch (code) {
    case CThirdPartyAppsMgr::kWindows9x: return L"VER_PLATFORM_WIN32_WINDOWS";
    case CThirdPartyAppsMgr::kWindowsNT: return L"VER_PLATFORM_WIN32_NT";
    case CThirdPartyAppsMgr::kDefaultPlatform: return L"Default";
    default: return L"";
  }
}

int PlatformCodeOf(const wchar_t* name) {
  for (int code : {CThirdPartyAppsMgr::kWindows9x, CThirdPartyAppsMgr::kWindowsNT,
                   CThirdPartyAppsMgr::kDefaultPlatform})
    if (_wcsicmp(name, PlatformName(code)) == 0) return code;
  // 0 is none of the three codes, so an unknown name matches no platform.
  return 0;
}

bool NamedNoCase(const COXParserElement* element, const wchar_t* name) {
  return _wcsicmp(element->GetName(), name) == 0;
}

// The "Name" of the element; null when it has none.
const wchar_t* NameOf(const COXParserElement* element) {
  const COXAttribute* name = ornxml::FindAttributeNoCase(element, L"Name");
  return name ? name->GetStringValue() : nullptr;
}

// Calls visit with each child element of the given name below every child
// of the group name, in document order, until visit answers false.
template <class Visit>
void ForEachInGroups(const COXParserElement* parent, const wchar_t* group, const wchar_t* name, Visit visit) {
  // Several groups of the same name are walked as if they were one.
  for (int i = 0; i < parent->NumObjects(); ++i) {
    COXParserObject* g = parent->Object(i);
    if (g->GetType() != COXParserObject::ELEMENT || !NamedNoCase(static_cast<COXParserElement*>(g), group))
      continue;
    const auto* groupElement = static_cast<COXParserElement*>(g);
    for (int j = 0; j < groupElement->NumObjects(); ++j) {
      COXParserObject* e = groupElement->Object(j);
      if (e->GetType() != COXParserObject::ELEMENT || !NamedNoCase(static_cast<COXParserElement*>(e), name))
        continue;
      // Leaves both loops: a stop ends the whole walk, not just the current group.
      if (!visit(static_cast<COXParserElement*>(e))) return;
    }
  }
}

// The first child at a level whose "Name" is the value or "Default"; a
// child without "Name" ends the level without a match.
COXParserElement* FirstMatch(const COXParserElement* parent, const wchar_t* group, const wchar_t* name,
                             const std::function<bool(const wchar_t*)>& matches) {
  COXParserElement* found = nullptr;
  ForEachInGroups(parent, group, name, [&](COXParserElement* element) {
    const wchar_t* value = NameOf(element);
    if (!value) return false;
    // Document order decides, not the closeness of the match: with "Default" listed before "6.0",
    // version 6.0 gets the "Default" element. Specific entries therefore belong ahead of "Default"
    // in the file.
    if (_wcsicmp(value, L"Default") == 0 || matches(value)) {
      found = element;
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

CThirdPartyAppsMgr::CThirdPartyAppsMgr(const wchar_t* fileName) { Initialize(fileName); }

CThirdPartyAppsMgr::~CThirdPartyAppsMgr() {
  // Gives back the reference each set has had since its creation. m_current points to one of these
  // sets and needs no release of its own.
  for (auto& [key, set] : m_cache) set->Release();
  m_cache.clear();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int CThirdPartyAppsMgr::Initialize(const wchar_t* fileName) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // When the call fails, m_platform keeps its initial kDefaultPlatform.
  if (GetVersionExW(&info))
    m_platform = info.dwPlatformId <= VER_PLATFORM_WIN32_WINDOWS ? kWindows9x
                 : info.dwPlatformId == VER_PLATFORM_WIN32_NT   ? kWindowsNT
                                                                : kDefaultPlatform;
  // A parser that already has a file keeps it, so a repeated call with another name does not
  // switch files.
  if (!*m_parser.GetCustomizationFile())
    m_parser.SetCustomizationFile(CFileName(CFileName::ExeInstance, fileName, L".xml").c_str(), nullptr);
  return 1;
}
#pragma GCC diagnostic pop

CStdStr<wchar_t> CThirdPartyAppsMgr::CombinationKey() const {
  // For example, an m_appId of "app" with version 10.0 on the NT platform gives
  // "app:10.0:ENU:VER_PLATFORM_WIN32_NT".
  return m_appId + L":" + m_version + L":" + m_language + L":" + PlatformName(m_platform);
}

void CThirdPartyAppsMgr::RunCurrentSet() {
  if (!m_current) return;
  // The count is read again on each pass, and empty places in the set are skipped.
  for (int i = 0; i < m_current->GetCount(); ++i)
    if (IHandler* handler = m_current->GetHandler(i)) handler->Go(m_eventText, m_trigger);
}

bool CThirdPartyAppsMgr::FindSetName(COXParserElement* appIds, CStdStr<wchar_t>& setName, bool& missingAppName) {
  COXParserElement* app = nullptr;
  for (int i = 0; i < appIds->NumObjects() && !app; ++i) {
    COXParserObject* o = appIds->Object(i);
    if (o->GetType() != COXParserObject::ELEMENT || !NamedNoCase(static_cast<COXParserElement*>(o), L"APPID"))
      continue;
    const wchar_t* name = NameOf(static_cast<COXParserElement*>(o));
    if (!name) {
      // A nameless APPID ends the search even if a matching one follows. The flag lets the caller
      // tell this from a program that simply has no entry.
      missingAppName = true;
      return false;
    }
    if (_wcsicmp(name, m_appId.c_str()) == 0) app = static_cast<COXParserElement*>(o);
  }
  if (!app) return false;
  // Each level searches only below the element chosen above it. If the chosen VERSION has no
  // fitting LANGID, the walk fails and does not try a later VERSION.
  COXParserElement* version = FirstMatch(app, L"VERSIONS", L"VERSION",
                                         [&](const wchar_t* v) { return _wcsicmp(v, m_version.c_str()) == 0; });
  if (!version) return false;
  COXParserElement* language = FirstMatch(version, L"LANGIDS", L"LANGID",
                                          [&](const wchar_t* v) { return _wcsicmp(v, m_language.c_str()) == 0; });
  if (!language) return false;
  COXParserElement* platform = FirstMatch(language, L"PLATFORMS", L"PLATFORM",
                                          [&](const wchar_t* v) { return PlatformCodeOf(v) == m_platform; });
  if (!platform) return false;
  // A PLATFORM without a HANDLERSET still counts as found and leaves the name empty, while a first
  // HANDLERSET without "Name" makes the search fail.
  setName.clear();
  for (int i = 0; i < platform->NumObjects(); ++i) {
    COXParserObject* o = platform->Object(i);
    if (o->GetType() != COXParserObject::ELEMENT || !NamedNoCase(static_cast<COXParserElement*>(o), L"HANDLERSET"))
      continue;
    const wchar_t* name = NameOf(static_cast<COXParserElement*>(o));
    if (!name) return false;
    setName = name;
    break;
  }
  return true;
}

int CThirdPartyAppsMgr::SelectApplication(IRunningApplicationInfo* application, const wchar_t* eventText,
                                          ITrigger* trigger) {
  // Only the pointers are kept, so text and trigger must stay valid while the handlers run.
  m_eventText = eventText;
  m_trigger = trigger;
  if (!application) return 0;
  m_appId = application->exeName();
  const CVerNum* version = application->version();
  // Only major and minor count, so 6.1.1 and 6.1.2 share one set. A program without version
  // information is looked up as "0.0".
  m_version = std::to_wstring(version ? version->GetMajor() : 0) + L"." +
              std::to_wstring(version ? version->GetMinor() : 0);
  const std::wstring key = CombinationKey();

  // One run a press: a combination made before runs at once.
  if (auto cached = m_cache.find(key); cached != m_cache.end()) {
    m_current = cached->second;
    RunCurrentSet();
    return 1;
  }
  // Reached only on a cache miss. Failed searches are not remembered, so a program without an
  // entry goes through the file again at each call.
  m_parser.ParseCustomizations();
  COXParserElement* appIds = m_parser.FindElement(L"APPIDS", nullptr, nullptr, nullptr);
  if (!appIds) return 0;
  CStdStr<wchar_t> setName;
  bool missingAppName = false;
  // A program that is not listed is a normal outcome and gives 1.
  if (!FindSetName(appIds, setName, missingAppName)) return missingAppName ? 0 : 1;
  // A new set needs the trigger's host; a cached set has run above without this check.
  if (!trigger) return 1;
  m_current = new CHandlerSet(trigger->GetHost(), setName.c_str(), nullptr, nullptr);
  // The cache takes over the reference from new, which the destructor releases.
  m_cache[key] = m_current;
  RunCurrentSet();
  return 1;
}

}  // namespace orn
