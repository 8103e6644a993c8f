#include "Trigger.h"

#include <map>

#include "PluginHost.h"

namespace velmarisii {

namespace {

// The trigger whose "SoftTrigger" states foreground changes fire.
cForegroundChangeTrigger* g_currentForeground = nullptr;

// This thread's firings in progress and the states released meanwhile.
thread_local int t_firings = 0;
thread_local std::vector<ITriggerState*> t_released;

const std::map<std::wstring, int>& ButtonNameMap() {
  static const std::map<std::wstring, int> names = {
      {L"GenericMouseButton", 0},  {L"LeftClick", 1},           {L"RightClick", 2},
      {L"MiddleButton", 3},        {L"GenericMouseButton1", 1}, {L"GenericMouseButton2", 2},
      {L"GenericMouseButton3", 3}, {L"GenericMouseButton4", 4}, {L"GenericMouseButton5", 5}};
  return names;
}

}  // namespace

int GenericButtonNames::Lookup(const std::wstring& name) {
  auto it = ButtonNameMap().find(name);
  return it == ButtonNameMap().end() ? -99 : it->second;
}

cDeviceButton::~cDeviceButton() { Save(nullptr); }

bool cDeviceButton::Save(void*) {
  if (m_trigger) delete static_cast<IInterface*>(m_trigger);
  m_trigger = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Trigger states.

cTriggerState::cTriggerState(const datalib::CHandlerXml& handler, const std::wstring& name, ITrigger* trigger,
                             IDevice* device, IEventMgr* host)
    : m_trigger(trigger), m_device(device), m_host(host), m_name(name), m_handler(handler) {}

cTriggerState::cTriggerState(const datalib::TriggerBinding& binding, ITrigger* trigger, IDevice* device,
                             IEventMgr* host)
    : m_trigger(trigger),
      m_device(device),
      m_host(host),
      m_name(binding.GetState()),
      m_handler(binding.GetHandler()) {}

cTriggerState::~cTriggerState() {
  Reset();
  if (m_cached) delete static_cast<IInterface*>(m_cached);
}

IHandler* cTriggerState::GetHandler() {
  if (m_cached) return m_cached;
  if (!m_host) return nullptr;
  std::wstring className;
  m_handler.GetClass(className);
  IMacro* object = nullptr;
  CMacroDLL* holder = nullptr;
  m_host->CreateHandler(className, &object, &holder);
  if (!object) return nullptr;
  if (IHandler* handler = dynamic_cast<IHandler*>(object)) {
    handler->Attach(m_host, nullptr);
    m_cached = handler;
    m_holder = holder;
    return handler;
  }
  // Not a handler: the object goes before the library it came from.
  delete static_cast<IInterface*>(object);
  if (holder) delete static_cast<IInterface*>(holder);
  return nullptr;
}

void cTriggerState::Reset() {
  if (!m_holder) return;
  if (m_cached) delete static_cast<IInterface*>(m_cached);
  m_cached = nullptr;
  delete static_cast<IInterface*>(m_holder);
  m_holder = nullptr;
}

FiringScope::FiringScope() { ++t_firings; }

FiringScope::~FiringScope() {
  if (--t_firings > 0) return;
  // A state's handler may release more states on its way out.
  while (!t_released.empty()) {
    std::vector<ITriggerState*> states;
    states.swap(t_released);
    for (ITriggerState* state : states) delete static_cast<IInterface*>(state);
  }
}

void FiringScope::Release(ITriggerState* state) {
  if (t_firings > 0)
    t_released.push_back(state);
  else
    delete static_cast<IInterface*>(state);
}

void cTriggerStates::Clear() {
  std::vector<ITriggerState*> states;
  states.swap(m_states);
  for (ITriggerState* state : states) FiringScope::Release(state);
}

ITriggerState* cTriggerStates::At(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_states.size() ? m_states[index] : nullptr;
}

ITriggerState* cTriggerStates::Find(const wchar_t* name) const {
  for (ITriggerState* state : m_states)
    if (_wcsicmp(state->GetName(), name) == 0) return state;
  return nullptr;
}

void cTriggerStates::Fire(IEventMgr* host, const wchar_t* name, bool pressed) const {
  ITriggerState* found = Find(name);
  if (!found || !host) return;
  // The handler may release this trigger, and these states with it: nothing
  // of the trigger is touched after the dispatch.
  FiringScope firing;
  host->Dispatch(found, pressed);
}

// ---------------------------------------------------------------------------
// Button triggers.

void cButtonTrigger::Attach(IEventMgr* host, IDevice* device, IButton* button) {
  m_host = host;
  m_device = device;
  m_button = button;
}

bool cButtonTrigger::Configure(const datalib::TriggerRecord* record) {
  if (m_button) m_buttonNumber = m_button->GetButtonNumber();
  int silent = 0;
  m_silent = record && record->GetIntParam(L"Silent", silent) && silent != 0;
  m_genericButton = -99;
  if (record)
    for (const datalib::TriggerBinding& binding : record->GetBindings()) {
      const int generic = GenericButtonNames::Lookup(binding.GetBoundHandlerName());
      if (generic != -99) {
        m_genericButton = generic;
        break;
      }
    }
  return true;
}

int cButtonTrigger::Start() {
  if (m_silent) return 0;
  if (m_genericButton == 0) return 1;
  if (m_genericButton >= 1 && m_genericButton <= 5) {
    auto* pointing = dynamic_cast<IPointingDevice*>(m_device);
    return pointing ? pointing->SetButtonMapping(m_buttonNumber, m_genericButton) : 0;
  }
  if (!m_device) return 0;
  m_registration = m_device->RegisterButtonEvent(m_buttonNumber, 3, m_device->GetWindow(), WM_APP + 9,
                                                 QD_EVENT_FLAG_POST_MESSAGE, m_device->GetDuid());
  return 1;
}

cButtonTrigger::~cButtonTrigger() {
  if (m_registration && m_device) m_device->UnregisterEvent(m_registration);
  if (m_genericButton != -99)
    if (auto* pointing = dynamic_cast<IPointingDevice*>(m_device))
      pointing->SetButtonMapping(m_buttonNumber, m_buttonNumber);
  m_states.Clear();
  m_registration = 0;
  m_device = nullptr;
  m_genericButton = -99;
}

// ---------------------------------------------------------------------------
// Foreground-change triggers.

cForegroundChangeTrigger::cForegroundChangeTrigger() { g_currentForeground = this; }

cForegroundChangeTrigger* cForegroundChangeTrigger::Current() { return g_currentForeground; }

void cForegroundChangeTrigger::Attach(IEventMgr* host, IDevice* device, IButton*) {
  m_host = host;
  m_device = device;
}

int cForegroundChangeTrigger::Start() {
  if (m_host) m_host->AddForegroundCallback(&OnForeground, 0);
  return 1;
}

void cForegroundChangeTrigger::OnForeground(const wchar_t*, INT_PTR) {
  // The handler reads the program in front from its context.
  if (g_currentForeground) g_currentForeground->Fire(L"SoftTrigger", L"", true);
}

cForegroundChangeTrigger::~cForegroundChangeTrigger() {
  // One registration serves every foreground-change trigger.
  if (m_host) m_host->RemoveForegroundCallback(&OnForeground, 0);
  m_states.Clear();
  m_device = nullptr;
  if (g_currentForeground == this) g_currentForeground = nullptr;
}

}  // namespace velmarisii
