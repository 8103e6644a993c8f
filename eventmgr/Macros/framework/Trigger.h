// The trigger base: default behaviour of every ITrigger operation, and the
// host, device and trigger states a trigger keeps.
#pragma once

#include <vector>

#include "DeviceFamily.h"
#include "HostInterfaces.h"
#include "XMLSaved.h"

namespace orn {

class CTrigger : public ITrigger, public CMacro {
 public:
  void SetContext(IEventMgr* host, IDevice* device) override;
  // Reports the event to the host, when there is one.
  void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) override;
  IDevice* GetDevice() override;
  IEventMgr* GetHost() override;
  int SetDisabled(bool disabled) override;
  int IsDisabled() override;
  void AddState(ITriggerState* state) override;
  // Removes the first entry equal to the state; others stay.
  void RemoveState(ITriggerState* state) override;
  ITriggerState* GetState(int index) override;
  // The first of the device's buttons whose trigger is this one.
  IButton* GetButton() override;
  // Two more slots that nothing calls; both answer 0.
  virtual int UnusedA();
  virtual int UnusedB();

  int GetStateCount() const { return static_cast<int>(m_states.size()); }

 protected:
  CTrigger() = default;
  ~CTrigger() override = default;

  IEventMgr* m_host = nullptr;
  IDevice* m_device = nullptr;
  std::vector<ITriggerState*> m_states;  // the host's, not owned
};

}  // namespace orn
