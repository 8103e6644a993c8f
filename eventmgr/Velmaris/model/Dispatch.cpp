// Trigger states by key, the dispatch of trigger events to their handlers,
// the handler-set groups, the settings edits of all states, and the release
// of a device's triggers and states.
#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "Device.h"
#include "FileName.h"
#include "EventMgr.h"
#include "MediaManager.h"
#include "UserXmlWriter.h"
#include "TarvLog.h"

namespace velmaris {

namespace {
using ornxml::ChildElementNoCase;
using ornxml::FindAttributeNoCase;
}  // namespace

Text CEventMgr::StateKey(ITrigger* trigger, const Text& eventName, bool assign) {
  auto it = m_triggerIds.find(trigger);
  if (it == m_triggerIds.end()) {
    if (!assign) return Text();
    it = m_triggerIds.emplace(trigger, m_nextTriggerId++).first;
  }
  wchar_t number[16];
  swprintf(number, 16, L"%d", it->second);
  return Text(number) + L":" + eventName;
}

void CEventMgr::RegisterState(CTriggerState* state, ITrigger* trigger) {
  m_states.push_back(state);
  MapState(state, trigger);
}

void CEventMgr::MapState(CTriggerState* state, ITrigger* trigger) {
  const Text name = state->GetName();
  size_t at = 0;
  while (at <= name.size()) {
    const size_t comma = name.find(L',', at);
    const Text token = name.substr(at, comma == Text::npos ? Text::npos : comma - at);
    if (!token.empty()) m_stateMap[StateKey(trigger, token, true)] = state;
    if (comma == Text::npos) break;
    at = comma + 1;
  }
}

ITriggerState* CEventMgr::FindTriggerState(ITrigger* trigger, const wchar_t* eventName) {
  const Text key = StateKey(trigger, eventName ? eventName : L"", false);
  if (key.empty()) return nullptr;
  auto it = m_stateMap.find(key);
  return it == m_stateMap.end() ? nullptr : it->second;
}

CHandlerSet* CEventMgr::ForegroundOverride(ITriggerState* state, bool passOverDwm) {
  // A state without overrides has none for whatever program is in front:
  // the look-up of the program (a snapshot of every process when another
  // window has come to the front) would only hold up the press.
  if (state->GetAppOverrideCount() <= 0) return nullptr;
  Text program;
  GetForegroundProgramName(program);
  if (passOverDwm && _wcsicmp(program.c_str(), L"dwm.exe") == 0) return nullptr;
  return state->FindAppOverride(program.c_str());
}

void CEventMgr::OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  struct Depth {
    CEventMgr& manager;
    explicit Depth(CEventMgr& m) : manager(m) { ++manager.m_dispatching; }
    ~Depth() {
      if (--manager.m_dispatching == 0) manager.FinishDeferredWork();
    }
  } depth(*this);
  try {
    ITriggerState* state = FindTriggerState(trigger, eventName);
    TARVLOG(logDEBUG, L"CEventMgr::OnTriggerEvent")
        << (eventName ? eventName : L"") << L" " << (argument ? argument : L"") << (state ? L"" : L" (no state)");
    if (!state) return;
    IDevice* device = trigger->GetDevice();
    CHandlerSet* set = nullptr;
    if (device) {
      if (pressed && !device->HasSettled()) return;
      if (device->IsAppSpecific(false)) set = ForegroundOverride(state, true);
    }
    if (!set) set = state->GetHandlerSet();
    if (!set) return;
    const bool soft = eventName && _wcsicmp(eventName, L"SoftTrigger") == 0;
    for (int i = 0; i < set->GetCount(); ++i) {
      IHandler* handler = set->GetHandler(i);
      if (!handler) continue;
      if (!pressed) {
        handler->SetState(3);
        handler->Stop(argument, trigger, 0);
        continue;
      }
      if (!soft && device)
        if (IHandler* running = device->GetActiveHandler()) {
          running->SetState(3);
          running->Stop(nullptr, nullptr, 0);
        }
      handler->SetState(2);
      handler->Go(argument, trigger);
    }
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
}

IHandler* CEventMgr::FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) {
  try {
    ITriggerState* state = FindTriggerState(trigger, eventName);
    if (!state) return nullptr;
    IDevice* device = trigger->GetDevice();
    CHandlerSet* set = nullptr;
    if (device && (wheel ? device->IsKeenwheelAppSpecific(false) : device->IsAppSpecific(false)))
      set = ForegroundOverride(state, false);
    if (!set) set = state->GetHandlerSet();
    for (int i = 0; set && i < set->GetCount(); ++i)
      if (IHandler* handler = set->GetHandler(i)) return handler;
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
  return nullptr;
}

bool CEventMgr::GetButtonActionDetails(IDevice* device, int button, Text& out) {
  for (int b = 0; device && device->GetButton(b); ++b) {
    IButton* candidate = device->GetButton(b);
    if (candidate->GetNumber() != button || !candidate->GetTrigger()) continue;
    ITriggerState* state = FindTriggerState(candidate->GetTrigger(), L"ButtonDownUp");
    CHandlerSet* set = state ? state->GetHandlerSet() : nullptr;
    IHandler* handler = set ? set->GetHandler(0) : nullptr;
    if (!handler) continue;
    handler->GetActionDetails(out);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
namespace {

// Appends a "HandlerSetNames" list; a group name stands for that group's
// own list, a group met again while it is expanded adds nothing.
void ExpandNames(ornxml::CXMLParser& config, COXParserElement* groups, const Text& list, CHandlerSetGroup& group,
                 const std::vector<Text>& groupNames, std::vector<Text>& open) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = list.find(L',', at);
    const Text piece = list.substr(at, comma == Text::npos ? Text::npos : comma - at);
    if (!piece.empty()) {
      if (std::find(groupNames.begin(), groupNames.end(), piece) != groupNames.end()) {
        if (std::find(open.begin(), open.end(), piece) == open.end()) {
          open.push_back(piece);
          if (COXParserElement* other = config.FindElement(L"HandlerSetGroup", L"Name", piece.c_str(), groups))
            if (const COXAttribute* names = FindAttributeNoCase(other, L"HandlerSetNames"))
              ExpandNames(config, groups, names->GetStringValue(), group, groupNames, open);
          open.pop_back();
        }
      } else {
        group.AddHandlerSetName(piece);
      }
    }
    if (comma == Text::npos) break;
    at = comma + 1;
  }
}

}  // namespace

IHandlerSetGroup* CEventMgr::GetHandlerSetGroup(const Text& name, const Text& addOn) {
  if (addOn.empty()) {
    if (auto it = m_groups.find(name); it != m_groups.end()) return it->second;
  } else {
    ReleaseGroups();
  }
  if (!m_groupsElement) m_groupsElement = m_config.FindElement(L"HandlerSetGroups", nullptr, nullptr, nullptr);
  if (!m_groupsElement) return nullptr;
  for (int i = 0; COXParserElement* element = ChildElementNoCase(m_groupsElement, L"HandlerSetGroup", i); ++i) {
    const COXAttribute* groupName = FindAttributeNoCase(element, L"Name");
    if (!groupName) {
      return nullptr;  // "<HandlerSetGroup> has no Name"
    }
    if (std::find(m_groupNames.begin(), m_groupNames.end(), Text(groupName->GetStringValue())) == m_groupNames.end())
      m_groupNames.push_back(groupName->GetStringValue());
  }
  const bool haveSets = m_config.FindElement(L"HandlerSets", nullptr, nullptr, nullptr) != nullptr;
  auto readInto = [&](const Text& wanted, CHandlerSetGroup& group) {
    COXParserElement* element = m_config.FindElement(L"HandlerSetGroup", L"Name", wanted.c_str(), m_groupsElement);
    if (!element) return false;
    if (const COXAttribute* names = FindAttributeNoCase(element, L"HandlerSetNames"); names && haveSets) {
      std::vector<Text> open = {wanted};
      ExpandNames(m_config, m_groupsElement, names->GetStringValue(), group, m_groupNames, open);
    }
    if (const COXAttribute* visible = FindAttributeNoCase(element, L"VisibleHandlerSetCount"))
      group.SetVisibleHandlerSetCount(visible->GetIntValue());
    for (int i = 0; COXParserElement* set = ChildElementNoCase(element, L"HandlerSet", i); ++i) {
      const COXAttribute* setName = FindAttributeNoCase(set, L"Name");
      if (!setName) return false;  // "<HandlerSet> has no Name"
      group.AddHandlerSetName(setName->GetStringValue());
    }
    return true;
  };
  auto* group = new CHandlerSetGroup(this);
  if (!readInto(name, *group) || (!addOn.empty() && !readInto(addOn, *group))) {
    group->Release();
    return nullptr;
  }
  m_groups[name] = group;
  return group;
}

void CEventMgr::ReleaseGroups() {
  for (auto& [name, group] : m_groups) group->Release();
  m_groups.clear();
  m_groupsElement = nullptr;
}

// ---------------------------------------------------------------------------
void CEventMgr::SnapshotTriggerStates() {
  if (!m_editOpen) {
    m_editOpen = true;
    for (CTriggerState* state : m_states) state->TakeSnapshot(false, true);
    m_programsCopy = m_programs;
  }
  for (CTriggerState* state : m_states) state->TakeSnapshot(true, false);
}

void CEventMgr::BackupDeviceTriggerStates(IDevice* device) {
  if (!device) {
    CommitOptions();
    return;
  }
  for (int b = 0; IButton* button = device->GetButton(b); ++b) {
    try {
      ITrigger* trigger = button->GetTrigger();
      for (int s = 0; trigger && trigger->GetState(s); ++s) trigger->GetState(s)->TakeSnapshot(false, false);
    } catch (const std::exception&) {
    } catch (CException* e) {
      e->Delete();
    }
  }
}

void CEventMgr::EndSettingsEdit(bool commit, bool closing) {
  for (CTriggerState* state : m_states) commit ? state->CommitEdit(closing) : state->RollbackEdit(false);
  if (!commit && m_editOpen) {
    const std::vector<Text> copy = m_programsCopy;
    for (const Text& program : copy) {
      if (std::none_of(m_programs.begin(), m_programs.end(),
                       [&](const Text& entry) { return IsSameProgram(entry.c_str(), program.c_str()); })) {
        Text ignored;
        ResolveProgramPath(program, ignored);
      }
    }
    const std::vector<Text> now = m_programs;
    for (const Text& entry : now)
      if (std::none_of(copy.begin(), copy.end(),
                       [&](const Text& program) { return IsSameProgram(entry.c_str(), program.c_str()); }))
        RemoveProgram(entry);
  }
  m_programsCopy.clear();
  m_editOpen = false;
  for (IDevice* device : m_devices) commit ? device->SaveSettings() : device->RestoreSettings();
  if (m_mediaManager) commit ? m_mediaManager->SaveAll() : m_mediaManager->RevertAll();
  commit ? CommitOptions() : RollbackOptions();
}

void CEventMgr::SaveUserSettings() {
  for (CTriggerState* state : m_states) state->PrepareForSaving();
  CUserXMLWriter writer(this);
  writer.Write();
}

// ---------------------------------------------------------------------------
namespace {

// Every trigger of a device: its buttons' and its own.
std::vector<ITrigger*> TriggersOf(IDevice* device) {
  std::vector<ITrigger*> triggers;
  for (int b = 0; IButton* button = device->GetButton(b); ++b)
    if (ITrigger* trigger = button->GetTrigger()) triggers.push_back(trigger);
  for (int t = 0; ITrigger* trigger = device->GetTrigger(t); ++t) triggers.push_back(trigger);
  return triggers;
}

}  // namespace

void CEventMgr::FinishDeferredWork() {
  try {
    while (!m_removedWhileDispatching.empty()) {
      IDevice* device = m_removedWhileDispatching.front();
      m_removedWhileDispatching.erase(m_removedWhileDispatching.begin());
      ReleaseDevice(device);
    }
    if (m_reloadWhileDispatching) {
      m_reloadWhileDispatching = false;
      ReloadSettings();
    }
    if (m_reinitializeWhileDispatching) {
      m_reinitializeWhileDispatching = false;
      if (m_mainWindow) PostMessageW(m_mainWindow, WM_APP + 0x88, 0, 0);
    }
  } catch (const std::exception&) {
  } catch (CException* e) {
    e->Delete();
  }
}

void CEventMgr::ReleaseDevice(IDevice* device) {
  for (ITrigger* trigger : TriggersOf(device)) {
    std::vector<ITriggerState*> aside;
    bool othersHoldIt = false;
    for (int s = 0; ITriggerState* state = trigger->GetState(s); ++s) {
      if (state->GetOwner() != device) {
        othersHoldIt = true;
        continue;
      }
      if (CHandlerSet* set = state->GetHandlerSet())
        for (int i = 0; i < set->GetCount(); ++i)
          if (IHandler* handler = set->GetHandler(i)) handler->Cancel(trigger);
      for (auto it = m_stateMap.begin(); it != m_stateMap.end();)
        it = it->second == state ? m_stateMap.erase(it) : std::next(it);
      m_states.erase(std::remove(m_states.begin(), m_states.end(), state), m_states.end());
      aside.push_back(state);
    }
    for (ITriggerState* state : aside) {
      trigger->RemoveState(state);
      delete state;
    }
    // A trigger that other devices hold too (one object for all its
    // holders, as the lock-key trigger) keeps their states reachable.
    const auto listed = std::find(m_triggers.begin(), m_triggers.end(), trigger);
    if (listed != m_triggers.end()) m_triggers.erase(listed);
    if (othersHoldIt)
      for (int s = 0; ITriggerState* state = trigger->GetState(s); ++s)
        MapState(static_cast<CTriggerState*>(state), trigger);
    else
      m_triggerIds.erase(trigger);
    trigger->Release();
  }
  ReleaseDeviceContents(device);
  device->Release();
}

void CEventMgr::ReleaseDeviceContents(IDevice* device) {
  std::vector<IButton*> buttons;
  for (int b = 0; IButton* button = device->GetButton(b); ++b) buttons.push_back(button);
  for (IButton* button : buttons) {
    device->RemoveButton(button);
    button->Release();
  }
  if (auto* own = dynamic_cast<CDevice*>(device)) own->ClearTriggers();
  if (device->GetAttachedObject()) device->SetAttachedObject(nullptr);
}

void CEventMgr::ReleaseTriggersAndStates() {
  for (ITrigger* trigger : m_triggers) {
    std::vector<ITriggerState*> held;
    for (int s = 0; ITriggerState* state = trigger->GetState(s); ++s) held.push_back(state);
    for (ITriggerState* state : held) trigger->RemoveState(state);
    trigger->Release();
  }
  m_triggers.clear();
  m_triggerIds.clear();
  for (CTriggerState* state : m_states) delete state;
  m_states.clear();
  m_stateMap.clear();
}

}  // namespace velmaris
