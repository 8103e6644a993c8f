// The two edits of a device's own "profilemap.xml" that only the settings
// program makes: a renamed profile's old entry removed, a deleted one
// unlisted. Both replace the file whole: the event manager reads it from its
// own process.
#include "DataServices.h"
#include "PathUtil.h"

namespace datalib {

namespace {

// The map loaded for an edit, made writable first, with the "profiles"
// element and the profile's element; false when any of them is missing.
struct MapEdit {
  ComRef<IXMLDOMDocument2> doc;
  ComRef<IXMLDOMNode> profiles;
  ComRef<IXMLDOMNode> profile;

  bool Open(const std::wstring& map, const std::wstring& name) {
    if (CreateDomDocument(doc) != S_OK || !MakeWritable(map)) return false;
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), map)) return false;
    profiles = xml::SelectFirst(doc.get(), L"//profiles");
    // The name is compared as a value, never made part of a query.
    profile = xml::FindElementByAttribute(doc.get(), L"profile", L"Name", name);
    return profiles && profile;
  }
};

}  // namespace

int CDataServices::RemoveProfileFromMap(const std::wstring& name) {
  const std::wstring file = JoinPath(JoinPath(UserDeviceFolder(), L"profiles"), name + L".xml");
  // A profile never saved (the shipped copy only) has no file of its own:
  // its entry goes all the same, or the old name would come back beside the
  // new one. A file that stays (in use) keeps its entry too.
  if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return 0;
  const std::wstring map = JoinPath(UserDeviceFolder(), L"profilemap.xml");
  if (!JoinCom()) return 0;
  try {
    MapEdit edit;
    if (!edit.Open(map, name)) return 0;
    xml::RemoveChild(edit.profiles.get(), edit.profile.get());
    SaveReplacing(edit.doc.get(), map);
    return 1;
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    return 0;
  }
}

int CDataServices::ResetProfileInMap(const std::wstring& name) {
  const std::wstring map = JoinPath(UserDeviceFolder(), L"profilemap.xml");
  if (!JoinCom()) return 0;
  try {
    MapEdit edit;
    if (!edit.Open(map, name)) return 0;
    // Only attributes the element has are written; none is added.
    UpdateAttributes(xml::Attributes(edit.profile.get()).get(), {{L"Flag", L"FALSE"}, {L"Burn", L"-1"}});
    // The applications are the first element: in an indented map a text
    // node stands before it.
    if (ComRef<IXMLDOMNode> list = xml::FirstElementChild(edit.profile.get())) {
      xml::RemoveChild(edit.profile.get(), list.get());
      xml::AppendChild(edit.profile.get(), xml::CreateElement(edit.doc.get(), L"applications").get());
    }
    SaveReplacing(edit.doc.get(), map);
    return 1;
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    return 0;
  }
}

}  // namespace datalib
