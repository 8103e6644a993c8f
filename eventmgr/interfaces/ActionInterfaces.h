// The action model of the newer line: the interfaces through which the event
// manager and its action plug-ins talk to triggers and handlers across
// library boundaries. Abstract classes only; the parameter store and the
// base classes that implement them live in the action library.
#pragma once

#include <windows.h>

#include "StdStr.h"

namespace orn {

class IDevice;
class IButton;
class IEventMgr;
class ITriggerState;

// Every action object, device object and handler set is given back with
// Release, exactly once; nobody deletes one through an interface pointer.
class IInterface {
 public:
  virtual void Release() = 0;

 protected:
  ~IInterface() = default;
};

// The named text parameters every action and device object keeps. Results
// are 1 for success and 0 for failure.
class IXMLSaved : public IInterface {
 public:
  virtual int GetClassString(CStdStr<wchar_t>& out) = 0;
  virtual int SetParamLong(const CStdStr<wchar_t>& name, LONG value) = 0;
  virtual int SetParamText(const CStdStr<wchar_t>& name, const wchar_t* value) = 0;
  virtual int SetParamBool(const CStdStr<wchar_t>& name, bool value) = 0;
  virtual int SetParamUInt(const CStdStr<wchar_t>& name, DWORD value) = 0;
  virtual int SetParamInt(const CStdStr<wchar_t>& name, int value) = 0;
  virtual int SetParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) = 0;
  virtual int GetParamInt(const CStdStr<wchar_t>& name, int& out) = 0;
  virtual int GetParamInt(const CStdStr<wchar_t>& name, LONG& out) = 0;
  virtual int GetParamBool(const CStdStr<wchar_t>& name, bool& out) = 0;
  virtual int GetParamInt(const CStdStr<wchar_t>& name, DWORD& out) = 0;
  virtual int GetParam(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out) = 0;
  virtual int DefineParamInt(const CStdStr<wchar_t>& name, int value) = 0;
  virtual int DefineParamBool(const CStdStr<wchar_t>& name, bool value) = 0;
  virtual int DefineParamInt(const CStdStr<wchar_t>& name, DWORD value) = 0;
  virtual int DefineParamText(const CStdStr<wchar_t>& name, const wchar_t* value) = 0;
  virtual int DefineParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) = 0;
  virtual int GetNextParam(CStdStr<wchar_t>& name, CStdStr<wchar_t>& value, int& position) = 0;
  virtual int OnParamsLoaded() = 0;
  virtual int OnParamsSaving() = 0;
  virtual int HideParam(const CStdStr<wchar_t>& name) = 0;

 protected:
  ~IXMLSaved() = default;
};

// What CreateMacro returns: a trigger or a handler, told apart by a checked
// dynamic cast.
class IMacro : public virtual IXMLSaved {
 protected:
  ~IMacro() = default;
};

// An object that turns device or system events into trigger events.
class ITrigger : public virtual IMacro {
 public:
  virtual bool SupportsEvents(const wchar_t* events) = 0;
  virtual void SetContext(IEventMgr* host, IDevice* device) = 0;
  virtual int OnInitComplete() = 0;
  virtual void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) = 0;
  virtual IDevice* GetDevice() = 0;
  virtual IEventMgr* GetHost() = 0;
  virtual int SetDisabled(bool disabled) = 0;
  virtual int IsDisabled() = 0;
  virtual void AddState(ITriggerState* state) = 0;
  virtual void RemoveState(ITriggerState* state) = 0;
  virtual ITriggerState* GetState(int index) = 0;
  virtual IButton* GetButton() = 0;

 protected:
  ~ITrigger() = default;
};

}  // namespace orn
