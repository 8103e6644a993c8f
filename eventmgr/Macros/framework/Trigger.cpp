#include "Trigger.h"

#include <algorithm>

namespace orn {

void CTrigger::SetContext(IEventMgr* host, IDevice* device) {
  m_host = host;
  m_device = device;
}

void CTrigger::Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  if (m_host) m_host->OnTriggerEvent(this, eventName, argument, pressed);
}

IDevice* CTrigger::GetDevice() { return m_device; }
IEventMgr* CTrigger::GetHost() { return m_host; }
int CTrigger::SetDisabled(bool) { return 0; }
int CTrigger::IsDisabled() { return 0; }

void CTrigger::AddState(ITriggerState* state) { m_states.push_back(state); }

void CTrigger::RemoveState(ITriggerState* state) {
  if (!state) return;
  auto it = std::find(m_states.begin(), m_states.end(), state);
  if (it != m_states.end()) m_states.erase(it);
}

ITriggerState* CTrigger::GetState(int index) {
  if (index < 0 || index >= GetStateCount()) return nullptr;
  return m_states[static_cast<size_t>(index)];
}

IButton* CTrigger::GetButton() {
  if (!m_device) return nullptr;
  const ITrigger* self = this;
  for (int i = 0;; ++i) {
    IButton* button = m_device->GetButton(i);
    if (!button) return nullptr;
    if (button->GetTrigger() == self) return button;
  }
}

int CTrigger::UnusedA() { return 0; }
int CTrigger::UnusedB() { return 0; }

}  // namespace orn
