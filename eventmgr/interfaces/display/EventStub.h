// One subscription of a display-state manager: a notification number and
// the owner's OnEvent, called through the virtual table.
#pragma once

#include "HostInterfaces.h"

namespace orn {

template <class Owner>
class cEventStub : public cEventStubBase {
 public:
  using Function = void (Owner::*)(cEventNotificationHolder*);
  cEventStub(LONG kind, Owner* owner, Function function) : m_kind(kind), m_owner(owner), m_function(function) {}
  virtual ~cEventStub() = default;
  void Call(cEventNotificationHolder** holder) override {
    if (holder) (m_owner->*m_function)(*holder);
  }
  LONG Kind() const override { return m_kind; }

 private:
  LONG m_kind;
  Owner* m_owner;
  Function m_function;
};

}  // namespace orn
