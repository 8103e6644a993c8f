// Triggers connect an event source to handlers: a button trigger stands for
// one button of a device, a foreground-change trigger for a change of the
// program in front. Each keeps named states, and each state its handler
// description and, once made, the handler.
#pragma once

#include <vector>

#include "Handler.h"
#include "HandlerXml.h"
#include "ProfileXml.h"

namespace velmarisii {

class IButton;
class IMacroDLL;
class ITriggerState;

class ITrigger : public virtual IMacro {
 public:
  virtual int Reserved(void* argument) = 0;
  virtual void Attach(IEventMgr* host, IDevice* device, IButton* button) = 0;
  virtual bool Initialize(const datalib::SoftTriggerRecord* record) = 0;
  virtual bool Configure(const datalib::TriggerRecord* record) = 0;
  virtual int Start() = 0;
  virtual void Fire(const wchar_t* state, const wchar_t* argument, bool pressed) = 0;
  virtual IDevice* GetDevice() = 0;
  virtual IEventMgr* GetHost() = 0;
  virtual void AddTriggerState(ITriggerState* state) = 0;
  virtual void ClearTriggerStates() = 0;
  virtual ITriggerState* GetTriggerState(int index) = 0;
  virtual IButton* GetButton() = 0;
};

class ITriggerState : public IInterface {
 public:
  virtual const wchar_t* GetName() = 0;
  virtual IHandler* GetHandler() = 0;
  virtual void Reset() = 0;
  virtual IDevice* GetDevice() = 0;
  virtual ITrigger* GetTrigger() = 0;
  virtual datalib::IXmlHandlerElement* GetHandlerXml() = 0;
};

class IButton : public virtual IXMLSaved {
 public:
  virtual ITrigger* SetTrigger(ITrigger* trigger) = 0;
  virtual ITrigger* GetTrigger() = 0;
  virtual bool SetButtonNumber(int number) = 0;
  virtual int GetButtonNumber() = 0;
};

// One button of a device and the trigger it owns.
class cDeviceButton : public IButton {
 public:
  ~cDeviceButton() override;
  bool Save(void*) override;
  ITrigger* SetTrigger(ITrigger* trigger) override { return m_trigger = trigger; }
  ITrigger* GetTrigger() override { return m_trigger; }
  bool SetButtonNumber(int number) override {
    m_number = number;
    return true;
  }
  int GetButtonNumber() override { return m_number; }

 private:
  int m_number = 0;
  ITrigger* m_trigger = nullptr;
};

class cTriggerState : public ITriggerState {
 public:
  // A soft trigger's state ("SoftTrigger").
  cTriggerState(const datalib::CHandlerXml& handler, const std::wstring& name, ITrigger* trigger, IDevice* device,
                IEventMgr* host);
  // A button trigger's state, from its binding.
  cTriggerState(const datalib::TriggerBinding& binding, ITrigger* trigger, IDevice* device, IEventMgr* host);
  ~cTriggerState() override;

  const wchar_t* GetName() override { return m_name.c_str(); }
  IHandler* GetHandler() override;
  void Reset() override;
  IDevice* GetDevice() override { return m_device; }
  ITrigger* GetTrigger() override { return m_trigger; }
  datalib::IXmlHandlerElement* GetHandlerXml() override { return &m_handler; }

 private:
  IMacroDLL* m_holder = nullptr;
  ITrigger* m_trigger;
  IDevice* m_device;
  IEventMgr* m_host;
  IHandler* m_cached = nullptr;
  std::wstring m_name;
  datalib::CHandlerXml m_handler;
};

// A handler may release the very state that runs it: a slot switch on
// release applies a profile, which rebuilds the table holding the button.
// While a trigger fires, the states released on its thread are kept (with
// their handler and its library) until the outermost firing there returns.
class FiringScope {
 public:
  FiringScope();
  ~FiringScope();
  FiringScope(const FiringScope&) = delete;
  FiringScope& operator=(const FiringScope&) = delete;
  // Frees the state at once, or at the end of this thread's firing.
  static void Release(ITriggerState* state);
};

// The trigger states of both kinds of trigger.
class cTriggerStates {
 public:
  ~cTriggerStates() { Clear(); }
  void Add(ITriggerState* state) { m_states.push_back(state); }
  void Clear();
  ITriggerState* At(int index) const;
  // The first state whose name equals `name` ignoring case, or null.
  ITriggerState* Find(const wchar_t* name) const;
  // The event manager runs the found state's handler.
  void Fire(IEventMgr* host, const wchar_t* name, bool pressed) const;

 private:
  std::vector<ITriggerState*> m_states;
};

// What both kinds of trigger share: the device, the states and the event
// manager, and the firing of a state by name.
class cTriggerBase : public ITrigger, public virtual CMacro {
 public:
  int Reserved(void*) override { return 1; }
  void Fire(const wchar_t* state, const wchar_t*, bool pressed) override { m_states.Fire(m_host, state, pressed); }
  IDevice* GetDevice() override { return m_device; }
  IEventMgr* GetHost() override { return m_host; }
  void AddTriggerState(ITriggerState* state) override { m_states.Add(state); }
  void ClearTriggerStates() override { m_states.Clear(); }
  ITriggerState* GetTriggerState(int index) override { return m_states.At(index); }

 protected:
  IDevice* m_device = nullptr;
  cTriggerStates m_states;
  IEventMgr* m_host = nullptr;
};

class cButtonTrigger : public cTriggerBase {
 public:
  ~cButtonTrigger() override;
  void Attach(IEventMgr* host, IDevice* device, IButton* button) override;
  bool Initialize(const datalib::SoftTriggerRecord*) override { return false; }
  bool Configure(const datalib::TriggerRecord* record) override;
  int Start() override;
  IButton* GetButton() override { return m_button; }

 private:
  IButton* m_button = nullptr;
  int m_buttonNumber = 0;
  QD_HANDLE m_registration = 0;
  bool m_silent = false;
  int m_genericButton = -99;
};

class cForegroundChangeTrigger : public cTriggerBase {
 public:
  // The newest one is the process's current foreground-change trigger.
  cForegroundChangeTrigger();
  ~cForegroundChangeTrigger() override;
  void Attach(IEventMgr* host, IDevice* device, IButton*) override;
  bool Initialize(const datalib::SoftTriggerRecord*) override { return true; }
  bool Configure(const datalib::TriggerRecord*) override { return false; }
  int Start() override;
  IButton* GetButton() override { return nullptr; }

  static cForegroundChangeTrigger* Current();

 private:
  static void OnForeground(const wchar_t* program, INT_PTR context);
};

// The generic button names: the standard button a binding's handler name
// stands for (exact names), -99 for any other name.
namespace GenericButtonNames {
int Lookup(const std::wstring& name);
}

}  // namespace velmarisii
