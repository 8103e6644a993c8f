// Binding a device, reading and saving its profiles and its
// profile-independent settings.
#include "DataServices.h"

#include "PathUtil.h"
#include "Settings.h"

namespace datalib {

namespace {

// Holds "DATASERVICES" from construction to destruction; without a handle
// the save goes on unlocked.
class WriterLock {
 public:
  WriterLock() : mutex_(CreateMutexW(nullptr, FALSE, kDataServicesMutex)) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);  // an abandoned mutex is owned now too
  }
  ~WriterLock() {
    if (mutex_) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  HANDLE mutex_;
};

IXMLDOMNode* Attach(IXMLDOMNode* parent, const ComRef<IXMLDOMNode>& child) {
  xml::AppendChild(parent, child.get());
  return child.get();
}

}  // namespace

CDataServices::CDataServices()
    : m_classes{{0, L"PointingDevice"}, {1, L"Keyboard"}, {2, L"Receiver"}, {3, L"Display"}, {4, L"Audio"}} {}

// Undoes the one COM initialisation the object counts as its own, on the
// thread that made it; an object that never reached COM leaves the caller's
// COM alone.
CDataServices::~CDataServices() {
  if (m_comThread != 0 && m_comThread == GetCurrentThreadId()) CoUninitialize();
}

bool CDataServices::JoinCom() {
  if (!InitCom()) return false;
  if (m_comThread == 0) m_comThread = GetCurrentThreadId();
  return true;
}

int CDataServices::GetString(std::wstring alias, std::wstring& text) {
  return m_strings ? m_strings->GetString(std::move(alias), text) : 0;
}

std::wstring CDataServices::UserDeviceFolder() const {
  return JoinPath(JoinPath(m_userClassFolder, m_model), m_device);
}

std::wstring CDataServices::DefaultModelFolder() const { return JoinPath(m_defaultClassFolder, m_model); }

void CDataServices::CreateProfilesFolder() {
  for (const std::wstring& folder :
       {m_userClassFolder + L"\\", JoinPath(m_userClassFolder, m_model), UserDeviceFolder(),
        JoinPath(UserDeviceFolder(), L"profiles")})
    CreateDirectoryW(folder.c_str(), nullptr);
}

int CDataServices::ClearButtons(CProfileXml* profile) {
  profile->ClearButtonSlots();
  return 1;
}

int CDataServices::Initialize(const std::wstring& model, const std::wstring& device, int deviceClass,
                              cStringsXML* strings) {
  if (!JoinCom() || !strings) return 0;
  m_strings = strings;
  if (model.empty()) return 0;
  m_model = model;
  m_device = device;
  auto cls = m_classes.find(deviceClass);
  if (cls == m_classes.end()) return 0;
  m_className = cls->second;
  m_defaultClassFolder = GetPathSetting(L"DevicesFilePath");
  m_userClassFolder = GetUserDevicesFolder();
  if (m_defaultClassFolder.empty() || m_userClassFolder.empty()) return 0;
  m_defaultClassFolder = JoinPath(m_defaultClassFolder, m_className);
  m_userClassFolder = JoinPath(m_userClassFolder, m_className);
  GetHandlers(m_handlers);
  LoadProfileIndependent();
  CreateProfilesFolder();
  const std::wstring from = JoinPath(DefaultModelFolder(), L"profiles");
  const std::wstring to = JoinPath(UserDeviceFolder(), L"profiles");
  for (const wchar_t* shipped : {L"General.xml", L"Gaming.xml", L"Productivity.xml"})
    CopyFileW(JoinPath(from, shipped).c_str(), JoinPath(to, shipped).c_str(), TRUE);  // never over the user's
  return 1;
}

std::wstring CDataServices::FindProfileFile(const std::wstring& folder, const std::wstring& fileName) const {
  StringMap files;
  FindFiles(folder + L"\\", L"*.xml", true, false, files);
  for (const auto& [name, path] : files)
    if (EqualsNoCase(name, fileName)) return path;
  return std::wstring();
}

std::wstring CDataServices::ProfileFilePath(const std::wstring& name, int mode) const {
  if (m_defaultClassFolder.empty() || m_model.empty() || m_userClassFolder.empty()) return std::wstring();
  const std::wstring fileName = name + L".xml";
  if (mode == 2) return JoinPath(UserDeviceFolder(), fileName);
  const std::wstring defaults = JoinPath(DefaultModelFolder(), L"profiles");
  if (mode == 0) return JoinPath(defaults, fileName);
  std::wstring user = FindProfileFile(JoinPath(UserDeviceFolder(), L"profiles"), fileName);
  return !user.empty() ? user : FindProfileFile(defaults, fileName);
}

int CDataServices::GetProfile(std::wstring name, CProfileXml* target, int mode) {
  if (!JoinCom() || !target || m_defaultClassFolder.empty() || m_model.empty() || m_userClassFolder.empty())
    return 0;
  const std::wstring path = ProfileFilePath(name, mode);
  if (path.empty()) return 0;

  ComRef<IXMLDOMDocument2> doc;
  if (CreateDomDocument(doc) != S_OK) return 0;
  try {
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), path)) return 0;

    StringMap device;
    ReadNodeAttributes(xml::FirstElementByTag(doc.get(), L"Device").get(), device);
    auto model = device.find(L"Model");
    if (model != device.end()) {
      if (!EqualsNoCase(model->second, m_model)) return 0;  // another model's file
      target->SetDeviceAttributes(device);
    }
    target->SetName(name);

    if (ComRef<IXMLDOMNode> profile = xml::SelectFirst(doc.get(), L"//profile[@Delete]")) {
      std::wstring flag;
      xml::GetAttribute(profile.get(), L"Delete", flag);
      target->SetDeleted(EqualsNoCase(flag, L"TRUE") ? 1 : 0);
    }

    StringMap alias;
    std::wstring description;
    if (ReadNodeAttributes(xml::FirstElementByTag(doc.get(), L"AliasDescription").get(), alias)) {
      const std::wstring& key = alias.begin()->second;
      if (!GetString(key, description) || description.empty()) description = key;
    }
    target->SetDescription(description);

    ComRef<IXMLDOMNodeList> ints = xml::Select(doc.get(), L"//INT[@SpeedX]");
    if (xml::Length(ints.get()) > 0) {
      StringIntMap settings;
      ReadFirstNodeIntAttributes(ints.get(), settings);
      target->SetIntSettings(settings);
    }
    if (ComRef<IXMLDOMNode> strings = xml::FirstElementByTag(doc.get(), L"STRING")) {
      StringMap settings;
      ReadNodeAttributes(strings.get(), settings);
      target->SetSettings(settings);
    }

    ComRef<IXMLDOMNodeList> buttons = xml::ElementsByTag(doc.get(), L"Button");
    if (xml::Length(buttons.get()) > 0) target->SetButtonSlots(ReadButtons(buttons.get()));
    ComRef<IXMLDOMNodeList> soft = xml::ElementsByTag(doc.get(), L"SoftTriggers");
    if (xml::Length(soft.get()) > 0) target->SetSoftTriggers(ReadSoftTriggers(soft.get()));

    ProfileMap map;
    if (LoadProfileMap(map)) {
      auto entry = map.find(name);
      if (entry != map.end()) {
        target->SetApplications(entry->second.applications);
        target->SetBurn(entry->second.burn);
        target->SetSlotIndex(entry->second.slotIndex);
        target->SetDeleted(entry->second.listed ? 1 : 0);
      }
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return 1;
}

ComRef<IXMLDOMNode> CDataServices::BuildHandlerElement(IXMLDOMDocument* doc, const CHandlerXml& handler) {
  ComRef<IXMLDOMNode> element = xml::CreateElement(doc, L"Handler");
  AddAttributes(doc, xml::Attributes(element.get()).get(),
                {{L"Name", handler.Name()},
                 {L"HelpString", handler.HelpString()},
                 {L"Class", handler.Class()},
                 {L"TaskDesc", handler.TaskDesc()}});
  if (!handler.Params().empty()) {
    ComRef<IXMLDOMNode> param = xml::CreateElement(doc, L"Param");
    AddAttributes(doc, xml::Attributes(param.get()).get(), handler.Params());
    xml::AppendChild(element.get(), param.get());
  }
  return element;
}

void CDataServices::WriteButtons(IXMLDOMDocument2* doc, const CProfileXml& profile) {
  ComRef<IXMLDOMNode> buttons = xml::FirstElementByTag(doc, L"Buttons");
  if (buttons) {
    ComRef<IXMLDOMNodeList> old = xml::Select(buttons.get(), L"Button");
    for (long i = 0, n = xml::Length(old.get()); i < n; ++i) xml::RemoveChild(buttons.get(), xml::Item(old.get(), i).get());
  }
  for (const ButtonSlot& slot : profile.Slots()) {
    ComRef<IXMLDOMNode> button = xml::CreateElement(doc, L"Button");
    AddAttributes(doc, xml::Attributes(button.get()).get(), {{L"Number", IntToText(slot.GetNumber())}});
    if (const TriggerRecord* record = slot.GetTriggerRecord()) {
      ComRef<IXMLDOMNode> trigger = xml::CreateElement(doc, L"Trigger");
      AddAttributes(doc, xml::Attributes(trigger.get()).get(), {{L"Class", record->GetClass()}});
      if (!record->GetParams().empty()) {
        ComRef<IXMLDOMNode> param = xml::CreateElement(doc, L"PARAM");
        AddAttributes(doc, xml::Attributes(param.get()).get(), record->GetParams());
        xml::AppendChild(trigger.get(), param.get());
      }
      for (const TriggerBinding& binding : record->GetBindings()) {
        const std::wstring bound = binding.GetBoundHandlerName();
        ComRef<IXMLDOMNode> state = xml::CreateElement(doc, L"TriggerState");
        AddAttributes(doc, xml::Attributes(state.get()).get(),
                      {{L"Handler", bound.empty() ? binding.GetHandlerName() : bound}, {L"Name", binding.GetState()}});
        if (!bound.empty()) Attach(state.get(), BuildHandlerElement(doc, binding.Handler()));
        xml::AppendChild(trigger.get(), state.get());
      }
      xml::AppendChild(button.get(), trigger.get());
    }
    // Without a Buttons element this raises: such a template takes no buttons.
    xml::AppendChild(buttons.get(), button.get());
  }
}

void CDataServices::WriteSoftTriggers(IXMLDOMDocument2* doc, const CProfileXml& profile) {
  ComRef<IXMLDOMNode> container = xml::FirstElementByTag(doc, L"SoftTriggers");
  if (container) {
    ComRef<IXMLDOMNodeList> old = xml::Select(container.get(), L"Trigger");
    for (long i = 0, n = xml::Length(old.get()); i < n; ++i)
      xml::RemoveChild(container.get(), xml::Item(old.get(), i).get());
  } else if (!profile.SoftTriggers().empty()) {
    ComRef<IXMLDOMNode> made = xml::CreateElement(doc, L"SoftTriggers");
    ComRef<IXMLDOMNode> device = xml::FirstElementByTag(doc, L"Device");
    container = xml::AppendChild(device.get(), made.get());
  }
  for (const SoftTriggerRecord& soft : profile.SoftTriggers()) {
    ComRef<IXMLDOMNode> trigger = xml::CreateElement(doc, L"Trigger");
    AddAttributes(doc, xml::Attributes(trigger.get()).get(), {{L"Class", soft.GetClass()}});
    // The parameters go first, where the reader takes them from; without
    // them every save would drop a soft trigger's parameters.
    if (!soft.GetParams().empty()) {
      ComRef<IXMLDOMNode> param = xml::CreateElement(doc, L"PARAM");
      AddAttributes(doc, xml::Attributes(param.get()).get(), soft.GetParams());
      xml::AppendChild(trigger.get(), param.get());
    }
    if (!soft.GetStateAttributes().empty()) {
      ComRef<IXMLDOMNode> state = xml::CreateElement(doc, L"TriggerState");
      AddAttributes(doc, xml::Attributes(state.get()).get(), soft.GetStateAttributes());
      if (!soft.GetHandler().Name().empty()) Attach(state.get(), BuildHandlerElement(doc, soft.GetHandler()));
      xml::AppendChild(trigger.get(), state.get());
    }
    xml::AppendChild(container.get(), trigger.get());
  }
}

int CDataServices::SaveProfile(CProfileXml* profile, int mode) {
  if (!JoinCom() || !profile || m_defaultClassFolder.empty() || m_model.empty() || m_userClassFolder.empty() ||
      profile->GetName().empty())
    return 0;
  const std::wstring fileName = profile->GetName() + L".xml";
  std::wstring templ = JoinPath(JoinPath(DefaultModelFolder(), L"profiles"), L"General.xml");
  std::wstring target;
  if (mode == 2) {
    templ = target = JoinPath(UserDeviceFolder(), fileName);
  } else if (mode == 3) {
    target = std::move(m_pendingSavePath);
    m_pendingSavePath.clear();
  } else {
    target = JoinPath(JoinPath(UserDeviceFolder(), L"profiles"), fileName);
  }
  if (!FileExists(templ)) return 0;

  ComRef<IXMLDOMDocument2> doc;
  HRESULT created = CreateDomDocument(doc);
  WriterLock lock;
  if (created != S_OK || target.empty()) return 0;
  int result = 0;
  try {
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), templ)) return 0;

    if (ComRef<IXMLDOMNode> element = xml::SelectFirst(doc.get(), L"//profile[@Delete]"))
      UpdateAttributes(xml::Attributes(element.get()).get(), {{L"Delete", profile->IsDeleted() ? L"TRUE" : L"FALSE"}});
    if (ComRef<IXMLDOMNode> element = xml::FirstElementByTag(doc.get(), L"AliasDescription"))
      UpdateAttributes(xml::Attributes(element.get()).get(), {{L"Description", profile->GetDescription()}});
    if (ComRef<IXMLDOMNode> element = xml::FirstElementByTag(doc.get(), L"Device"))
      UpdateAttributes(xml::Attributes(element.get()).get(), profile->DeviceSettings());
    // A setting the template's element lacks is added: the pages insert
    // settings (a device's new name, the switching mode) that a shipped
    // file need not name.
    if (ComRef<IXMLDOMNode> element = xml::SelectFirst(doc.get(), L"//INT[@SpeedX]"))
      WriteIntAttributes(doc.get(), xml::Attributes(element.get()).get(), profile->IntSettings());
    if (ComRef<IXMLDOMNode> element = xml::FirstElementByTag(doc.get(), L"STRING"))
      WriteAttributes(doc.get(), xml::Attributes(element.get()).get(), profile->TextSettings());

    WriteButtons(doc.get(), *profile);
    WriteSoftTriggers(doc.get(), *profile);
    xml::EndRootOnItsOwnLine(doc.get());

    CreateProfilesFolder();
    if (FileExists(target) && !MakeWritable(target)) return 0;
    SaveReplacing(doc.get(), target);
    result = 1;
    doc.reset();
    UpdateProfileMap(profile->GetName(), profile->GetDescription(), profile->Applications(), profile->GetBurn(),
                     profile->GetSlotIndex());
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return result;
}

int CDataServices::LoadProfileIndependent() {
  const std::wstring defaults = JoinPath(DefaultModelFolder(), L"ProfileIndependent.xml");
  const std::wstring user = JoinPath(UserDeviceFolder(), L"ProfileIndependent.xml");
  if (!FileExists(defaults)) return 0;
  if (!FileExists(user)) {
    CreateProfilesFolder();
    MakeWritable(defaults);  // so that the user's copy is writable too
    CopyFileW(defaults.c_str(), user.c_str(), TRUE);
  }
  return GetProfile(L"ProfileIndependent", &m_profileIndependent, 2) ? 1 : 0;
}

CProfileIndependent CDataServices::GetProfileIndependent() {
  ClearButtons(&m_profileIndependent);
  LoadProfileIndependent();
  return CProfileIndependent(m_profileIndependent);
}

}  // namespace datalib
