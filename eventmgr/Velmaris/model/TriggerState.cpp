#include "TriggerState.h"

#include <cwchar>

#include "EventMgr.h"
#include "FileName.h"

namespace velmaris {

CStdStr<wchar_t> ProgramKey(const CStdStr<wchar_t>& program) { return ProgramFileKey(program.c_str()); }

CTriggerState::CTriggerState(CEventMgr* host, const Text& name, const Text& addOnGroup, const Text& group,
                             const Text& handlerSet, const Text& defaultHandlerSet, COXParserElement* inForce,
                             IButton* button, COXParserElement* description)
    : m_host(host),
      m_name(name),
      m_setName(handlerSet),
      m_group(group),
      m_addOnGroup(addOnGroup),
      m_defaultSet(defaultHandlerSet),
      m_button(button),
      m_description(description) {
  m_set = new CHandlerSet(host, handlerSet.c_str(), button, inForce);
}

CTriggerState::~CTriggerState() {
  if (m_set) m_set->Release();
  if (m_backup) m_backup->Release();
  for (OverrideMap* map : {&m_live, &m_configured, &m_cancel, &m_opening}) ReleaseMap(*map);
}

void CTriggerState::ReleaseMap(OverrideMap& map) {
  for (auto& [key, set] : map) set->Release();
  map.clear();
}

void CTriggerState::CreateHandlers() {
  if (!m_set) return;
  for (int i = 0; m_set->GetHandler(i); ++i) {
  }
}

void CTriggerState::PrepareForSaving() {
  CreateHandlers();
  for (auto& [key, set] : m_live) {
    for (int i = 0; i < set->GetCount(); ++i) set->GetHandler(i);
    set->ClearOverride();
  }
}

CStdStr<wchar_t> CTriggerState::FinalKey(const Text& program) {
  const Text key = ProgramKey(program);
  const bool shown = m_button && (!m_button->IsHidden() || m_button->IsForceShow());
  if (shown) {
    Text lower = program;
    lower.ToLower();
    Text resolved;
    m_host->ResolveProgramPath(lower, resolved);
    return resolved;
  }
  if (key == L"nlnotes.exe") {
    Text notes = m_host->GetAppPath(L"notes.exe");
    const size_t slash = notes.find_last_of(L'\\');
    return ProgramKey(slash == Text::npos ? Text(L"nlnotes.exe") : notes.substr(0, slash + 1) + L"nlnotes.exe");
  }
  return ProgramKey(m_host->GetAppPath(key));
}

CHandlerSet* CTriggerState::AddAppOverride(const wchar_t* program, const wchar_t* handlerSet, void* element,
                                           bool configured) {
  if (!program || !*program) return nullptr;
  OverrideMap& map = configured ? m_configured : m_live;
  const Text key = ProgramKey(program);
  if (auto it = map.find(key); it != map.end()) {
    it->second->Release();
    map.erase(it);
  }
  auto* set = new CHandlerSet(m_host, handlerSet, m_button, static_cast<COXParserElement*>(element));
  const Text finalKey = FinalKey(program);
  if (auto it = map.find(finalKey); it != map.end()) {
    it->second->Release();
    map.erase(it);
  }
  set->SetOwnerName(finalKey.c_str());
  map[finalKey] = set;
  return set;
}

CHandlerSet* CTriggerState::FindAppOverride(const wchar_t* program) {
  if (!program || !*program) return nullptr;
  auto it = m_live.find(ProgramKey(program));
  return it == m_live.end() ? nullptr : it->second;
}

CHandlerSet* CTriggerState::GetAppOverrideSet(int index) {
  if (index < 0 || index >= static_cast<int>(m_live.size())) return nullptr;
  auto it = m_live.begin();
  std::advance(it, index);
  return it->second;
}

const wchar_t* CTriggerState::GetAppOverrideProgram(int index) {
  m_scratch.clear();
  if (index >= 0 && index < static_cast<int>(m_live.size())) {
    auto it = m_live.begin();
    std::advance(it, index);
    m_scratch = it->first;
  }
  return m_scratch.c_str();
}

CHandlerSet* CTriggerState::FindAppOverrideByPath(const wchar_t* path) {
  if (!path) return nullptr;
  const Text key = ProgramKey(path);
  for (auto& [program, set] : m_live)
    if (program == key) return set;
  return nullptr;
}

void CTriggerState::RemoveAppOverride(const wchar_t* program) {
  if (!program) return;
  auto it = m_live.find(ProgramKey(program));
  if (it == m_live.end()) return;
  it->second->Release();
  m_live.erase(it);
}

CHandlerSet* CTriggerState::ResetAppOverrides() {
  ReleaseMap(m_live);
  CHandlerSet* last = nullptr;
  for (auto& [program, set] : m_configured) last = AddAppOverride(program.c_str(), set->GetName(), nullptr, false);
  return last;
}

void CTriggerState::CopyMap(const OverrideMap& from, OverrideMap& to) {
  ReleaseMap(to);
  for (const auto& [key, set] : from) {
    auto* copy = new CHandlerSet(m_host, set->GetName(), m_button, nullptr);
    const Text finalKey = FinalKey(key);
    copy->SetOwnerName(finalKey.c_str());
    if (auto it = to.find(finalKey); it != to.end()) it->second->Release();
    to[finalKey] = copy;
    copy->CopyFrom(set);
  }
}

void CTriggerState::KeepRollbackCopy() {
  if (!m_backup && m_set) m_backup = m_set->Clone();
  if (!m_openingTaken) {
    CopyMap(m_live, m_opening);
    m_openingTaken = true;
  }
}

void CTriggerState::LoadHandlerSet(const wchar_t* name, void* element) {
  if (!m_backup && !m_set) return;
  KeepRollbackCopy();
  IHandlerSetGroup* group = m_host->GetHandlerSetGroup(m_group, m_addOnGroup);
  const Text wanted = name ? name : L"";
  if ((!group || !wanted.empty()) && m_set) {
    m_set->Release();
    m_set = nullptr;
  }
  m_setName = wanted;
  if (m_set) m_set->Release();
  m_set = new CHandlerSet(m_host, m_setName.c_str(), m_button, static_cast<COXParserElement*>(element));
}

void CTriggerState::SelectHandlerSet(int index) {
  if (!m_backup && !m_set) return;
  KeepRollbackCopy();
  if (m_cancel.empty()) CopyMap(m_live, m_cancel);
  if (IHandlerSetGroup* group = m_host->GetHandlerSetGroup(m_group, m_addOnGroup)) {
    if (index > group->GetHandlerSetCount()) return;
    const Text name = group->GetHandlerSetName(index);
    if (!name.empty()) m_setName = name;
  }
  if (m_set) {
    m_set->Release();
    m_set = new CHandlerSet(m_host, m_setName.c_str(), m_button, nullptr);
  }
}

// The overrides of the session's start are taken once, at its first
// change or opening snapshot, whichever comes first: a later opening
// snapshot would miss the changes made before it.
void CTriggerState::TakeSnapshot(bool cancel, bool opening) {
  if (opening) {
    if (!m_openingTaken) {
      CopyMap(m_live, m_opening);
      m_openingTaken = true;
    }
    return;
  }
  KeepRollbackCopy();
  if (cancel) CopyMap(m_live, m_cancel);
}

int CTriggerState::CommitEdit(bool closing) {
  if (m_set) {
    for (int i = 0; i < m_set->GetCount(); ++i)
      if (IHandler* handler = m_set->GetHandler(i)) handler->Refresh();
    m_set->ClearOverride();
  }
  for (auto& [key, set] : m_live) {
    for (int i = 0; i < set->GetCount(); ++i) set->GetHandler(i);
    set->ClearOverride();
  }
  ReleaseMap(m_cancel);
  ReleaseMap(m_opening);
  m_openingTaken = false;
  if (m_backup) {
    m_backup->Release();
    m_backup = nullptr;
  }
  if (!closing) TakeSnapshot(false, false);
  return 1;
}

int CTriggerState::RollbackEdit(bool overridesOnly) {
  if (overridesOnly) {
    CopyMap(m_cancel, m_live);
    return 1;
  }
  if (m_backup) {
    if (m_set) m_set->Release();
    m_set = m_backup;
    m_backup = nullptr;
    if (m_openingTaken) CopyMap(m_opening, m_live);
  }
  ReleaseMap(m_opening);
  m_openingTaken = false;
  return 1;
}

// ---------------------------------------------------------------------------
void CHandlerSetGroup::SetEventMgr(IEventMgr* host) { m_host = dynamic_cast<CEventMgr*>(host); }

bool CHandlerSetGroup::AddHandlerSetName(const Text& name) {
  for (const Text& listed : m_names)
    if (listed == name) return false;
  m_names.push_back(name);
  return true;
}

CStdStr<wchar_t> CHandlerSetGroup::GetHandlerSetName(int index) {
  return index >= 0 && index < static_cast<int>(m_names.size()) ? m_names[index] : Text();
}

const wchar_t* CHandlerSetGroup::GetHandlerSetHelp(const Text& name) {
  Text plain;
  for (wchar_t c : name)
    if (c != L'*') plain += c;
  m_help.clear();
  if (m_host) {
    CHandlerSet set(m_host, plain.c_str(), nullptr, nullptr);
    m_help = set.GetHelpString();
  }
  return m_help.c_str();
}

}  // namespace velmaris
