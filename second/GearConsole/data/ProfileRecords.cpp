// The settings program's profile readers over the data library: the model's
// templates and defaults, the default map's programs, a copy of the
// profile-independent settings and one button slot.
#include "DataServices.h"
#include "PathUtil.h"

namespace datalib {

bool CDataServices::GetGeneralProfile(CProfileXml& profile) { return GetProfile(L"General", &profile, 0) != 0; }

// Programs are added after those already in the list. True means that the default map has the
// profile, even if it names no programs.
bool CDataServices::GetDefaultProfileApplications(const std::wstring& name, StringList& applications) {
  if (m_defaultClassFolder.empty() || m_model.empty() || m_userClassFolder.empty()) return false;
  const std::wstring map = JoinPath(DefaultModelFolder(), L"profilemap.xml");
  if (!FileExists(map)) return false;
  try {
    ComRef<IXMLDOMDocument2> doc;
    if (!JoinCom() || CreateDomDocument(doc) != S_OK) return false;
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), map)) return false;
    ComRef<IXMLDOMNode> profile = xml::FindElementByAttribute(doc.get(), L"profile", L"Name", name);
    if (!profile) return false;
    // The applications are the profile's first element: an indented map
    // has white space before it.
    if (ComRef<IXMLDOMNode> list = xml::FirstElementChild(profile.get())) {
      // The query is relative to the list, so only its direct application children are taken.
      ComRef<IXMLDOMNodeList> apps = xml::Select(list.get(), L"application");
      for (long i = 0, n = xml::Length(apps.get()); i < n; ++i)
        applications.push_back(xml::Text(xml::Item(apps.get(), i).get()));
    }
    return true;
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    return false;
  }
}

// Puts the shipped profile in place of the user's file, then loads it and gives it the default
// map's programs.
int CDataServices::GetDefaultProfile(const std::wstring& name, CProfileXml& profile) {
  const std::wstring fileName = name + L".xml";
  const std::wstring shipped = JoinPath(JoinPath(DefaultModelFolder(), L"profiles"), fileName);
  // Checked before anything is deleted, or the user's file would be lost with nothing to replace
  // it.
  if (!FileExists(shipped)) return 0;
  const std::wstring user = JoinPath(JoinPath(UserDeviceFolder(), L"profiles"), fileName);
  if (FileExists(user)) {
    const DWORD attributes = GetFileAttributesW(user.c_str());
    // DeleteFileW refuses a read-only file. Only that bit is cleared: 0x21 becomes 0x20.
    if (attributes != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesW(user.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    DeleteFileW(user.c_str());
  }
  // Looks again because the deletion can fail, for instance while the file is in use; the user's
  // file then stays.
  if (!FileExists(user)) {
    CreateProfilesFolder();
    CopyFileW(shipped.c_str(), user.c_str(), TRUE);
  }
  StringList applications;
  // The result is not needed: a profile that the default map lacks simply gets an empty list.
  GetDefaultProfileApplications(name, applications);
  if (!GetProfile(name, &profile, 1)) return 0;
  profile.SetDeleted(1);
  // Done after loading, so that the default programs are the ones the profile ends up with.
  profile.SetApplications(applications);
  return 1;
}

CProfileIndependent CDataServices::CopyProfileIndependent() const { return CProfileIndependent(m_profileIndependent); }

// Goes through all slots without stopping, so if two share a number the later one is returned.
// When none matches, slot is left untouched.
bool CProfileXml::GetButtonSlot(int number, ButtonSlot& slot) const {
  std::vector<ButtonSlot> slots;
  GetButtonSlots(slots);
  bool found = false;
  for (const ButtonSlot& each : slots) {
    if (each.GetNumber() != number) continue;
    slot = each;
    found = true;
  }
  return found;
}

}  // namespace datalib
