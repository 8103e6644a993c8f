// The older line's device and event-manager interfaces. Action plug-ins
// reach device objects and the event manager through their virtual tables,
// so the order of the operations below is part of the plug-in interface.
#pragma once

#include <windows.h>

#include <string>

#include "QdApi.h"

namespace datalib {
class cStringsXML;
class IProfileXml;
}

namespace velmarisii {

class CEventMgr;
class CMacroDLL;
class IMacro;
class ITriggerState;
using datalib::IProfileXml;

using text = std::wstring;

// The id of a link that has not been seen.
inline constexpr QD_DUID kNoLinkDuid = 0xFFFFFFFF80000006ull;

class IInterface {
 public:
  virtual ~IInterface() = default;
};

class IDevice : public virtual IInterface {
 public:
  virtual bool SetDeviceType(int type) = 0;
  virtual int GetDeviceType() = 0;
  virtual bool SetDuid(QD_DUID duid) = 0;
  virtual QD_DUID GetDuid() = 0;
  virtual bool SetModel(int model) = 0;
  virtual int GetModel() = 0;
  virtual const wchar_t* GetModelText() = 0;
  virtual int Start() = 0;
  virtual bool Initialize() = 0;
  virtual bool Refresh(int how) = 0;
  virtual bool Activate() = 0;
  virtual bool Deactivate() = 0;
  virtual text& SetProfileName(const text& name) = 0;
  virtual text& GetProfileName(text& out) = 0;
  virtual IProfileXml* GetProfileXml() = 0;
  virtual QD_HANDLE RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback, ULONGLONG value) = 0;
  virtual QD_HANDLE RegisterButtonEvent(int button, int state, HWND window, UINT message, ULONG flags,
                                        ULONGLONG value) = 0;
  virtual QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK callback, ULONGLONG value) = 0;
  virtual QD_HANDLE RegisterMoveEvent(ULONGLONG value, ULONGLONG ignored, ULONG flags) = 0;
  virtual bool UnregisterEvent(QD_HANDLE handle) = 0;
  virtual CEventMgr* GetEventMgr() = 0;
  virtual unsigned GetBusType() = 0;
  virtual unsigned SetBusType(unsigned bus) = 0;
  virtual bool BindHandler(int button, const text& handlerClass, CMacroDLL* holder) = 0;
  virtual CMacroDLL* TakeHandler(int button, const text& handlerClass) = 0;
  virtual bool ReleaseHandlers() = 0;
  virtual HWND GetWindow() = 0;
  virtual bool OnButton(int button, int state) = 0;
  virtual void SetSerial(text serial) = 0;
  virtual text& GetSerial(text& out) = 0;
  virtual QD_STATUS GetFirmwareVersion(text& out) = 0;
};

class IPointingDevice : public virtual IDevice {
 public:
  virtual bool SetSpeed(int x, int y) = 0;
  virtual int GetSpeed(int* x, int* y) = 0;
  virtual int GetAcceleration() = 0;
  virtual bool SetAcceleration(int value) = 0;
  virtual bool ClearProfile() = 0;
  virtual bool SetUseOsDrivers(bool useOs) = 0;
  virtual IProfileXml* GetPointingProfileXml() = 0;
  virtual int GetWheelSpeed() = 0;
  virtual bool SetWheelSpeed(unsigned speed) = 0;
  virtual bool ActivateProgramProfile(const text& program) = 0;
  virtual bool SetButtonMapping(int button, int target) = 0;
  virtual bool SelectSlot(int slot) = 0;
  virtual bool ShowSlot(int slot) = 0;
  virtual int GetActiveSlot() = 0;
  virtual bool SetWirelessDuid(QD_DUID duid) = 0;
  virtual QD_DUID GetWirelessDuid() = 0;
  virtual bool SetCordedDuid(QD_DUID duid) = 0;
  virtual QD_DUID GetCordedDuid() = 0;
  virtual bool SwitchDuid(QD_DUID duid) = 0;
  virtual bool Resynchronize(bool warn, bool takeOwnership, bool synchronize) = 0;
  virtual bool UsesSoftwareProfiles() = 0;
  virtual QD_STATUS LockedRefresh() = 0;
  virtual bool IsOwnershipSettled() = 0;
  virtual bool SetOwnershipSettled(bool settled) = 0;
  virtual bool EnsureOwnership() = 0;
  virtual bool IsValidSlot(int slot) = 0;
  virtual bool IsPreviewShown() = 0;
  virtual bool SetPreviewShown(bool shown) = 0;
  virtual bool RestartTimer(int ms) = 0;
  virtual bool ClearLeds() = 0;
  virtual QD_STATUS SynchronizeOnboard() = 0;
};

// The foreground callback: (image name of the foreground program, context).
typedef void (*ForegroundCallback)(const wchar_t* program, INT_PTR context);

class IEventMgr : public IInterface {
 public:
  virtual void Dispatch(ITriggerState* state, bool pressed) = 0;
  virtual IMacro* CreateSharedHandler(const text& className) = 0;
  virtual bool Initialize(HWND window, struct tDeviceFolders* folders) = 0;
  virtual bool OnDeviceRemoval(QD_DUID duid) = 0;
  virtual IDevice* OnDeviceArrival(QD_DUID duid) = 0;
  virtual bool CreateHandler(const text& className, IMacro** object, CMacroDLL** holder) = 0;
  virtual bool AddForegroundCallback(ForegroundCallback callback, ULONGLONG context) = 0;
  virtual bool RemoveForegroundCallback(ForegroundCallback callback, ULONGLONG context) = 0;
  virtual bool GetXmlFilePath(text& out) = 0;
  virtual text GetMacrosFilePath() = 0;
  virtual datalib::cStringsXML* GetStrings() = 0;
  virtual IDevice* FindDevice(QD_DUID duid) = 0;
  virtual bool GetDeviceSerial(const QD_DUID* duid, text& out) = 0;
};

// The installation's device-description folder and the per-user devices
// folder, filled once at start-up.
struct tDeviceFolders {
  text devicesFolder;
  text userDevicesFolder;
};

}  // namespace velmarisii
