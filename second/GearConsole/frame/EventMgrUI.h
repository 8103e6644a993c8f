// The settings program's model of the attached devices: one object per
// mouse of the five known models, a two-identity mouse kept as one.
#pragma once

#include <memory>
#include <vector>

#include "DeviceInterfaces.h"

namespace gearconsole {

class CPointingDeviceUI;

class CEventMgrUI : public IEventMgrUI {
 public:
  CEventMgrUI() = default;
  virtual ~CEventMgrUI();
  CEventMgrUI(const CEventMgrUI&) = delete;
  CEventMgrUI& operator=(const CEventMgrUI&) = delete;

  // The frame owns the list: nothing happens.
  void Release() override {}
  // By its active id, or a mouse by either of its two identities.
  IDeviceUI* GetDevice(QD_DUID id) override;
  IDeviceUI* GetDeviceByType(int type, int index) override;
  int GetDeviceCount() override { return static_cast<int>(devices_.size()); }
  // Keeps both, reads [Paths] "XmlFilePath" and makes the strings table.
  bool Attach(CWnd* window, DevicePaths* owner) override;
  // One identity of a two-identity mouse leaves its object; the last one
  // releases it.
  bool RemoveDevice(QD_DUID id) override;
  // The new object, or null for a device not modelled, already known, or
  // joined to the object of its other identity.
  IDeviceUI* AddDevice(QD_DUID id) override;
  DevicePaths* GetOwner() override { return owner_; }
  datalib::cStringsXML* GetStrings() override { return strings_.get(); }
  virtual bool GetXmlFolder(text& out);

  // Starts "ZEZudoz.exe" from the folder of HKLM "SOFTWARE\Tarvello\VM6"
  // "QXInstallLocation" with the request, the [General] "Lang", the listed
  // devices' models after the hit value and the product configuration file
  // of "QXConfigPath"; false, nothing started, without that folder or the
  // launcher in it.
  bool LaunchUpdater(CStdStr<wchar_t> request, CStdStr<wchar_t> hit);

  // Releases every object and the strings table.
  void Shutdown();
  // The main window registered for the mouse's status events.
  void RegisterDeviceEvents(QD_DUID id);
  // The serial text of a device by id (the older line's one rule); false for
  // the id -1 or an unknown id.
  static bool ReadSerialNumber(QD_DUID id, text& serial);

 private:
  IDeviceUI* CreateDevice(const QD_DEVICEINFO& info);
  bool AttachIdentity(const QD_DEVICEINFO& info);
  bool DetachIdentity(IDeviceUI* device, QD_DUID id);
  IDeviceUI* FindBySerialNumber(const text& serial);
  HWND WindowHandle() const;

  std::vector<IDeviceUI*> devices_;
  std::unique_ptr<datalib::cStringsXML> strings_;
  CWnd* window_ = nullptr;
  DevicePaths* owner_ = nullptr;
  text xmlFolder_;
};

}  // namespace gearconsole
