// CEventMgr: the hub of the older event manager. It keeps the objects of
// the attached mice it serves, made and dropped from the driver's arrival
// and removal events, and treats the cable and the wireless link of one
// gaming mouse as one mouse.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "FrontProgram.h"
#include "Interfaces.h"
#include "PluginHost.h"

namespace datalib {
class CForeGroundMonitor;
}

namespace velmarisii {

class CEventMgr : public IEventMgr {
 public:
  CEventMgr();
  ~CEventMgr() override;

  void Dispatch(ITriggerState* state, bool pressed) override;
  IMacro* CreateSharedHandler(const text& className) override;
  bool Initialize(HWND window, tDeviceFolders* folders) override;
  bool OnDeviceRemoval(QD_DUID duid) override;
  IDevice* OnDeviceArrival(QD_DUID duid) override;
  bool CreateHandler(const text& className, IMacro** object, CMacroDLL** holder) override;
  bool AddForegroundCallback(ForegroundCallback callback, ULONGLONG context) override;
  bool RemoveForegroundCallback(ForegroundCallback callback, ULONGLONG context) override;
  bool GetXmlFilePath(text& out) override;
  text GetMacrosFilePath() override;
  datalib::cStringsXML* GetStrings() override;
  IDevice* FindDevice(QD_DUID duid) override;
  bool GetDeviceSerial(const QD_DUID* duid, text& out) override;

  virtual IMacro* CreateSharedMacro(const text& className);
  virtual void RemoveAllDevices();

  void Cleanup();

  // The low-battery check of every gaming mouse, in list order.
  void CheckLowBatteryAll();
  // At most three notices per model, one every three days, while the
  // device reports a low battery; the count starts again once it reports
  // a good one.
  void CheckLowBattery(QD_DUID duid);
  // What shows a notice's text (the program's on-screen display).
  void SetNoticeDisplay(void (*display)(const text& notice)) { m_noticeDisplay = display; }

  // The model texts of the device objects, in list order, for a thread
  // other than the main one: read under the lock that list changes take,
  // and an object leaves the list before it is deleted.
  std::vector<text> DeviceModelTexts();
  // The pointing devices, in list order (main thread).
  std::vector<IPointingDevice*> PointingDevices();
  const text& ProgramFolder() const { return m_programFolder; }
  const std::vector<text>& PluginFiles() const { return m_pluginFiles; }
  const text& DevicesFilePath() const { return m_devicesFilePath; }
  const text& UserDevicesFolder() const { return m_userDevicesFolder; }

 private:
  // A foreground callback: the monitor's thread posts each call to the
  // relay window, so that it runs on the main thread, where devices and
  // trigger states are made and released.
  struct tForegroundRegistration {
    ForegroundCallback callback;
    INT_PTR context;
    bool active;
  };
  static void OnMonitor(const wchar_t* program, INT_PTR registration);
  static LRESULT CALLBACK RelayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool Merge(QD_DUID duid, ULONG model);
  IDevice* CreateDevice(QD_DUID duid, const QD_DEVICEINFO& info);
  void RegisterStatusEvents(QD_DUID duid);
  void ForgetDuid(QD_DUID duid);
  void DeleteDevice(IDevice* device);

  std::vector<IDevice*> m_devices;
  std::vector<QD_DUID> m_knownDuids;
  std::map<text, CMacroDLL*> m_sharedPlugins;
  datalib::CForeGroundMonitor* m_foregroundMonitor = nullptr;
  HWND m_window = nullptr;
  tDeviceFolders* m_folders = nullptr;
  std::vector<text> m_pluginFiles;
  text m_programFolder;
  text m_devicesFilePath, m_userDevicesFolder, m_macrosFilePath, m_xmlFilePath;
  CBuiltinFactory m_builtins;
  std::unique_ptr<datalib::cStringsXML> m_strings;
  std::mutex m_listLock;
  void (*m_noticeDisplay)(const text&) = nullptr;
  // Never erased before Cleanup: a call the monitor posted may still name
  // a registration that was removed meanwhile.
  std::list<tForegroundRegistration> m_foregroundCallbacks;
  HWND m_relayWindow = nullptr;
  // The program in front at a press, looked up again only when another
  // window comes to the front.
  keyinput::CFrontProgram m_front;
};

// The file name of the image of the process, or of the process that owns
// the window; empty when the process cannot be opened.
std::wstring ProgramOfProcess(DWORD pid);
std::wstring ProgramOfWindow(HWND window);

// The models the event manager serves, and the per-user record of those it
// has seen.
bool IsAcceptedModel(ULONG model);
inline constexpr wchar_t kInfoKey[] = L"Software\\Tarvello\\Info";
inline constexpr wchar_t kSeenModelsValue[] = L"VM5Devices";

}  // namespace velmarisii
