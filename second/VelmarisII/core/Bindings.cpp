/*
 * Builds a profile's buttons and triggers as live objects and picks the profile for the program in
 * front. The table creates its triggers by class name through the host, attaches and fills them,
 * and starts them only once their whole group is built. It holds raw pointers, which ReleaseAll
 * deletes. The chooser is separate: LoadProfileMap turns the profile map into a lookup from
 * program to profile, and ChooseProfile compares the result with the program and profile it
 * remembers from the last call.
 */
#include "Bindings.h"

#include <cwctype>

#include "PluginHost.h"

namespace velmarisii {

ITrigger* ButtonBindingTable::CreateTrigger(const std::wstring& className) const {
  IMacro* object = nullptr;
  if (!m_host || !m_host->CreateHandler(className, &object, nullptr) || !object) return nullptr;
  // The host can make handlers that are no triggers. Such an object is deleted here, so the caller
  // gets either a trigger it must keep or delete, or null.
  if (ITrigger* trigger = dynamic_cast<ITrigger*>(object)) return trigger;
  delete static_cast<IInterface*>(object);
  return nullptr;
}

bool ButtonBindingTable::Build(const datalib::CProfileXml& profile) {
  // The result is dropped: soft triggers are built even when a button stopped the first step. Call
  // BuildButtonTriggers directly to learn of that.
  BuildButtonTriggers(profile);
  BuildSoftTriggers(profile);
  return true;
}

bool ButtonBindingTable::BuildButtonTriggers(const datalib::CProfileXml& profile) {
  std::vector<datalib::ButtonSlot> slots;
  profile.GetButtonSlots(slots);
  for (const datalib::ButtonSlot& slot : slots) {
    auto* button = new cDeviceButton;
    button->SetButtonNumber(slot.GetNumber());
    const datalib::TriggerRecord* record = slot.GetTriggerRecord();
    ITrigger* trigger = record ? CreateTrigger(record->GetClass()) : nullptr;
    if (!trigger) {
      // The button is not in the list yet, so ReleaseAll would not reach it.
      delete button;
      return false;
    }
    // The trigger learns its host, device and button first, then its record, and gets its states
    // last, all before Start.
    trigger->Attach(m_host, m_device, button);
    trigger->Configure(record);
    button->SetTrigger(trigger);
    for (const datalib::TriggerBinding& binding : record->GetBindings())
      trigger->AddTriggerState(new cTriggerState(binding, trigger, m_device, m_host));
    m_buttons.push_back(button);
  }
  // Runs over the whole member list, not just the new buttons. Call ReleaseAll before building
  // another profile, or the earlier triggers are started a second time.
  for (IButton* button : m_buttons) button->GetTrigger()->Start();
  return true;
}

bool ButtonBindingTable::BuildSoftTriggers(const datalib::CProfileXml& profile) {
  std::vector<datalib::SoftTriggerRecord> records;
  profile.GetSoftTriggers(records);
  for (const datalib::SoftTriggerRecord& record : records) {
    ITrigger* trigger = CreateTrigger(record.GetClass());
    // Unlike a button, a soft trigger that cannot be made is skipped and the rest are still built.
    if (!trigger) continue;
    trigger->Attach(m_host, m_device, nullptr);
    trigger->Initialize(&record);
    trigger->AddTriggerState(new cTriggerState(record.GetHandler(), L"SoftTrigger", trigger, m_device, m_host));
    m_softTriggers.push_back(trigger);
  }
  for (ITrigger* trigger : m_softTriggers) trigger->Start();
  return true;
}

ITrigger* ButtonBindingTable::FindButtonTrigger(int button) const {
  for (IButton* b : m_buttons)
    if (b->GetButtonNumber() == button) return b->GetTrigger();
  return nullptr;
}

bool ButtonBindingTable::ReleaseAll() {
  std::vector<IButton*> buttons;
  std::vector<ITrigger*> triggers;
  // The members are emptied before the first delete, so a lookup made while objects are being
  // destroyed finds nothing instead of a deleted trigger. A second call has nothing to do.
  buttons.swap(m_buttons);
  triggers.swap(m_softTriggers);
  for (IButton* button : buttons) delete static_cast<IInterface*>(button);
  for (ITrigger* trigger : triggers) delete static_cast<IInterface*>(trigger);
  return true;
}

// ---------------------------------------------------------------------------

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& ch : text) ch = static_cast<wchar_t>(std::towlower(ch));
  return text;
}

const wchar_t* ClassFolder(int deviceClass) {
  static const wchar_t* const names[] = {L"PointingDevice", L"Keyboard", L"Receiver", L"Display", L"Audio"};
  // Classes count from 1: 1 gives "PointingDevice", 5 gives "Audio", and 0 or 6 an empty name.
  return deviceClass >= 1 && deviceClass <= 5 ? names[deviceClass - 1] : L"";
}

std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  // Joining an empty name leaves a trailing backslash, which the next join reuses. "D:\x", "" and
  // "1a" thus become "D:\x\1a", so an unknown class just drops its folder level.
  return a.back() == L'\\' ? a + b : a + L"\\" + b;
}

}  // namespace

void AppProfileChooser::Clear() {
  m_profileMap.clear();
  m_programMap.clear();
}

bool AppProfileChooser::LoadProfileMap(unsigned model, int deviceClass, const std::wstring& deviceFolder) {
  Clear();
  // Forgetting the program makes the next ChooseProfile report a profile even if the same program
  // is still in front.
  m_currentProgram.clear();
  m_currentProfile.clear();
  m_model = model;
  wchar_t modelText[16];
  // Lower-case hexadecimal without prefix: model 26 has the folder "1a".
  swprintf(modelText, 16, L"%x", model);
  const std::wstring classFolder = ClassFolder(deviceClass);
  const std::wstring userDevices = m_folders ? m_folders->userDevicesFolder : std::wstring();
  const std::wstring devices = m_folders ? m_folders->devicesFolder : std::wstring();
  const std::wstring userModel = Join(Join(userDevices, classFolder), modelText);
  const std::wstring user = Join(Join(userModel, deviceFolder), L"profilemap.xml");
  const std::wstring fallback = Join(Join(Join(devices, classFolder), modelText), L"profilemap.xml");
  if (GetFileAttributesW(user.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // CreateDirectoryW makes only the last folder of a path, so the levels are created from the
    // top down. It fails without effect on those that exist.
    CreateDirectoryW(Join(userDevices, classFolder).c_str(), nullptr);
    CreateDirectoryW(userModel.c_str(), nullptr);
    // The device folder itself, so that the copy has a place to go.
    CreateDirectoryW(Join(userModel, deviceFolder).c_str(), nullptr);
    CopyFileW(fallback.c_str(), user.c_str(), TRUE);
  }
  // Checked again because the copy can fail. The maps then stay empty and every program gets the
  // general profile.
  if (GetFileAttributesW(user.c_str()) != INVALID_FILE_ATTRIBUTES) {
    datalib::CDataServices reader;
    reader.ReadProfileMap(user, m_profileMap);
  }
  // Turns the map round, from profile with its programs to program with its profile. Keys are
  // lowered because ChooseProfile lowers the name before its exact lookup.
  for (const auto& [name, entry] : m_profileMap)
    for (const std::wstring& application : entry.applications) m_programMap.emplace(Lower(application), name);
  return true;
}

// Suppose only "chrome.exe" is listed, under "Web", and "General" is current. Chrome gives true
// and "Web", an unlisted editor then gives true and "General", and a second unlisted program gives
// false. Two of the three paths returning false leave `profile` untouched, so read it only after
// true.
bool AppProfileChooser::ChooseProfile(std::wstring& program, std::wstring& profile) {
  program = Lower(program);
  auto listed = m_programMap.find(program);
  // No remembered program means the first choice since loading, which is reported whatever it is.
  if (m_currentProgram.empty()) {
    profile = listed != m_programMap.end() ? listed->second : kGeneralProfile;
  } else {
    if (datalib::EqualsNoCase(program, m_currentProgram)) {
      m_currentProgram = program;
      return false;
    }
    if (listed != m_programMap.end()) {
      profile = listed->second;
      if (datalib::EqualsNoCase(profile, m_currentProfile)) {
        m_currentProgram = program;
        return false;
      }
    } else {
      if (datalib::EqualsNoCase(m_currentProfile, kGeneralProfile)) {
        m_currentProgram = program;
        return false;
      }
      profile = kGeneralProfile;
    }
  }
  m_currentProgram = program;
  m_currentProfile = profile;
  return true;
}

}  // namespace velmarisii
