// The action model of the newer line: the interfaces through which the event
// manager and its action plug-ins talk to triggers and handlers across
// library boundaries. Abstract classes only; the parameter store and the
// base classes that implement them live in the action library.
#pragma once

#include <windows.h>

#include "StdStr.h"

class CWnd;

namespace orn {

class IDevice;
class IButton;
class IEventMgr;
class ITrigger;
class ITriggerState;
class CHandlerSet;
class IPointingDevice;

// The driver's 64-bit device identifier; all ones stands for no device.
using DeviceHandle = ULONGLONG;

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

// An object that performs an action. Owned by the handler set that created
// it; the owner it is given is the device button the set belongs to.
class IHandler : public virtual IMacro {
 public:
  virtual bool Init() = 0;
  virtual bool CopyFrom(IHandler* other) = 0;
  virtual bool GetActionDetails(CStdStr<wchar_t>& out) = 0;
  virtual int Go(const wchar_t* argument, ITrigger* trigger) = 0;
  // code: the key or mouse code when exclusive input stops the handler.
  virtual int Stop(const wchar_t* argument, ITrigger* trigger, int code) = 0;
  virtual void SetContext(IEventMgr* host, IButton* owner) = 0;
  virtual IEventMgr* GetHost() = 0;
  virtual int CreateConfigWindowEx(CWnd* parent, int x, int y, IDevice* device) = 0;
  // The settings panel as a child of parent at (x, y); its height, 0 for none.
  virtual int CreateConfigWindow(CWnd* parent, int x, int y) = 0;
  virtual int DestroyConfigWindow() = 0;
  virtual CWnd* GetConfigWindow() = 0;
  virtual void ShowState(ITrigger* trigger) = 0;
  virtual void SetName(const CStdStr<wchar_t>& name) = 0;
  virtual void Cancel(ITrigger* trigger) = 0;
  virtual DeviceHandle GetOwnerDeviceHandle() = 0;
  virtual void Refresh() = 0;
  virtual void Unused() = 0;  // keeps the slots after it in place
  // 2 before Go, 3 before Stop; 0 after construction.
  virtual void SetState(int state) = 0;
  virtual int GetState() = 0;

 protected:
  ~IHandler() = default;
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

// A named, ordered list of handlers that run together for one trigger state.
class IHandlerSet : public IInterface {
 public:
  virtual const wchar_t* GetName() = 0;
  virtual int GetCount() = 0;
  virtual IHandler* GetHandler(int index) = 0;
  virtual const wchar_t* GetHelpString() = 0;
  virtual CHandlerSet* Clone() = 0;
  virtual void ClearOverride() = 0;
  virtual void SetOwnerName(const wchar_t* name) = 0;
  virtual bool CopyFrom(IHandlerSet* other) = 0;
  virtual ~IHandlerSet() = default;
  virtual void Load(IEventMgr* host, const wchar_t* name) = 0;
};

// What the context menu asks of the media plug-in's "Media" object: the
// media players installed. Indices are passed by reference, as the plug-in
// takes them.
// The player handler of the media plug-in ("MMPlayer", made by another
// action library): its text parameter "Action" names the command ("NEXT",
// "PREVIOUS"). Callers know it by this class alone.
class CHandlerMMPlayer {
 public:
  virtual ~CHandlerMMPlayer() = default;
};

// The action library's two speed handlers as the settings pages find them
// among a set's handlers, by a checked cast from IHandler: the horizontal
// scroll ("HorizontalScroll") and the cruise control ("CruiseControl").
// Their integer parameter "ElapseTime" is the repeat delay.
class IHorizontalScrollHandler {
 public:
  virtual ~IHorizontalScrollHandler() = default;
};
class ICruiseControlHandler {
 public:
  virtual ~ICruiseControlHandler() = default;
};

// The programmable key handler's own operations ("Keenkey").
class IHandlerKeenkey {
 public:
  // The key's action proper for a short or a long press.
  virtual bool HandleEvent(const wchar_t* argument, ITrigger* trigger) = 0;
  virtual CStdStr<wchar_t> GetActionDetailsText() = 0;
  virtual void SetActionDetailsText(const CStdStr<wchar_t>& text) = 0;

 protected:
  ~IHandlerKeenkey() = default;
};

// The air-cursor handler ("HandlerAloft", made by an action library outside
// the system): the pointer page hands it a pointing device's distinct air
// cursor setting, which it adopts at once, and then releases it.
class IHandlerAloft {
 public:
  virtual void ApplyDistinctAirCursor(IPointingDevice* device, bool on) = 0;

 protected:
  ~IHandlerAloft() = default;
};

class IHandlerMedia {
 public:
  virtual void Refresh() = 0;
  virtual int GetPlayerCount() = 0;
  virtual CStdStr<wchar_t> GetPlayerPath(int& index) = 0;
  virtual CStdStr<wchar_t> GetPlayerName(int& index) = 0;

 protected:
  ~IHandlerMedia() = default;
};

}  // namespace orn
