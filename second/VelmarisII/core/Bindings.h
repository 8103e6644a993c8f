// A device's profile as live objects: a button binding table holds, for
// every button of a profile, a device button with its trigger and the
// trigger's states, and for every soft trigger a trigger with one state.
// The application profile chooser decides, from the device's profile map,
// which profile belongs to the program in front.
#pragma once

#include <vector>

#include "DataServices.h"
#include "Trigger.h"

namespace velmarisii {

class ButtonBindingTable {
 public:
  ButtonBindingTable(IDevice* device, IEventMgr* host) : m_device(device), m_host(host) {}
  // The owner empties the table first.
  ~ButtonBindingTable() = default;
  ButtonBindingTable(const ButtonBindingTable&) = delete;
  ButtonBindingTable& operator=(const ButtonBindingTable&) = delete;

  // Appends the profile's buttons, then its soft triggers.
  bool Build(const datalib::CProfileXml& profile);
  // False when a button slot without trigger record, or whose trigger cannot
  // be made, stopped it; the buttons built before it stay, not started.
  bool BuildButtonTriggers(const datalib::CProfileXml& profile);
  bool BuildSoftTriggers(const datalib::CProfileXml& profile);
  // The trigger of the first button with this number, or null.
  ITrigger* FindButtonTrigger(int button) const;
  bool ReleaseAll();

 private:
  ITrigger* CreateTrigger(const std::wstring& className) const;

  IDevice* m_device;
  IEventMgr* m_host;
  std::vector<IButton*> m_buttons;
  std::vector<ITrigger*> m_softTriggers;
};

inline constexpr wchar_t kGeneralProfile[] = L"General";

class AppProfileChooser {
 public:
  explicit AppProfileChooser(tDeviceFolders* folders) : m_folders(folders) {}

  void Clear();
  // Reads the device's "profilemap.xml", copied for the user from the
  // installation's default first when the user has none.
  bool LoadProfileMap(unsigned model, int deviceClass, const std::wstring& deviceFolder);
  // True when the profile to use changes; `program` comes back in lower
  // case. Program names match ignoring case.
  bool ChooseProfile(std::wstring& program, std::wstring& profile);

  const std::wstring& CurrentProfile() const { return m_currentProfile; }

 private:
  std::wstring m_currentProgram;
  tDeviceFolders* m_folders;
  unsigned m_model = 0;
  datalib::ProfileMap m_profileMap;
  // By lower-cased program name.
  datalib::StringMap m_programMap;
  std::wstring m_currentProfile;
};

}  // namespace velmarisii
