// The device's profile map: profiles, their programs and onboard slots.
#include "DataServices.h"
#include "PathUtil.h"

namespace datalib {

namespace {

StringMap EntryAttributes(const std::wstring& name, const std::wstring& description, bool burn, int slotIndex) {
  return {{L"Name", name},
          {L"Description", description},
          {L"Flag", L"TRUE"},
          {L"Burn", burn ? L"1" : L"0"},
          {L"Index", IntToText(slotIndex)}};
}

}  // namespace

int CDataServices::LoadProfileMap(ProfileMap& map) {
  if (!JoinCom()) return 0;
  std::wstring user = JoinPath(UserDeviceFolder(), L"profilemap.xml");
  if (!FileExists(user)) {
    CreateProfilesFolder();
    CopyFileW(JoinPath(DefaultModelFolder(), L"profilemap.xml").c_str(), user.c_str(), TRUE);
  }
  if (!FileExists(user)) return 0;
  return ReadProfileMap(user, map);
}

int CDataServices::ReadProfileMap(const std::wstring& path, ProfileMap& map) {
  if (!JoinCom()) return 0;
  ComRef<IXMLDOMDocument2> doc;
  if (path.empty() || CreateDomDocument(doc) != S_OK) return 0;
  int inserted = 0;
  try {
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), path)) {
      ShowXmlError(doc.detach());
      return 0;
    }
    ComRef<IXMLDOMNodeList> profiles = xml::ElementsByTag(doc.get(), L"profile");
    for (long i = 0, n = xml::Length(profiles.get()); i < n; ++i) {
      ComRef<IXMLDOMNode> element = xml::Item(profiles.get(), i);
      StringMap attributes;
      if (!ReadNodeAttributes(element.get(), attributes)) continue;
      ProfileMapEntry entry;
      // The application list is the entry's first element; white space kept
      // from an indented file stands before it.
      if (ComRef<IXMLDOMNode> list = xml::FirstElementChild(element.get())) {
        ComRef<IXMLDOMNodeList> apps = xml::Select(list.get(), L"application");
        for (long a = 0, an = xml::Length(apps.get()); a < an; ++a)
          entry.applications.push_back(xml::Text(xml::Item(apps.get(), a).get()));
      }
      StringMap values = {{L"Burn", L"0"}, {L"Index", L"-1"}, {L"Flag", std::wstring()}, {L"Description", std::wstring()}};
      for (const auto& [key, value] : attributes) values[key] = value;
      auto name = attributes.find(L"Name");
      if (name == attributes.end() || !EqualsNoCase(values[L"Flag"], L"TRUE")) continue;
      entry.name = name->second;
      entry.description = values[L"Description"];
      entry.burn = values[L"Burn"] == L"1";
      entry.slotIndex = TextToInt(values[L"Index"]);
      entry.listed = true;
      if (map.emplace(entry.name, entry).second) ++inserted;
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return inserted > 0 ? 1 : 0;
}

void CDataServices::UpdateProfileMap(const std::wstring& name, const std::wstring& description,
                                     const StringList& applications, bool burn, int slotIndex) {
  std::wstring path = JoinPath(UserDeviceFolder(), L"profilemap.xml");
  if (!JoinCom()) return;
  ComRef<IXMLDOMDocument2> doc;
  if (CreateDomDocument(doc) != S_OK) return;
  if (!MakeWritable(path)) return;  // a missing user copy is never made here
  try {
    if (!xml::Load(doc.get(), path)) return;
    StringMap attributes = EntryAttributes(name, description, burn, slotIndex);
    // The name is compared here: an apostrophe in it would end a quoted
    // selection expression.
    ComRef<IXMLDOMNode> entry = xml::FindElementByAttribute(doc.get(), L"profile", L"Name", name);
    if (entry) {
      // An entry without a slot index or a burn flag gets them: without
      // them the slot saved would be lost.
      WriteAttributes(doc.get(), xml::Attributes(entry.get()).get(), attributes);
      // The application list is the entry's first element; an entry without
      // one gets an empty list.
      ComRef<IXMLDOMNode> list = xml::FirstElementChild(entry.get());
      if (!list) {
        ComRef<IXMLDOMNode> made = xml::CreateElement(doc.get(), L"applications");
        xml::SetText(made.get(), std::wstring());
        list = xml::AppendChild(entry.get(), made.get());
      }
      ComRef<IXMLDOMNodeList> old = xml::Select(list.get(), L"application");
      for (long i = 0, n = xml::Length(old.get()); i < n; ++i) xml::RemoveChild(list.get(), xml::Item(old.get(), i).get());
      for (const std::wstring& app : applications) {
        ComRef<IXMLDOMNode> element = xml::CreateElement(doc.get(), L"application");
        xml::SetText(element.get(), CStdStr<wchar_t>(app).ToLower());
        xml::AppendChild(list.get(), element.get());
      }
    } else {
      ComRef<IXMLDOMNode> profiles = xml::SelectFirst(doc.get(), L"//profiles");
      if (!profiles) throw ComError(E_POINTER);
      ComRef<IXMLDOMNode> element = xml::CreateElement(doc.get(), L"profile");
      AddAttributes(doc.get(), xml::Attributes(element.get()).get(), attributes);
      ComRef<IXMLDOMNode> list = xml::CreateElement(doc.get(), L"applications");
      xml::AppendChild(element.get(), list.get());
      for (const std::wstring& app : applications) {
        ComRef<IXMLDOMNode> item = xml::CreateElement(doc.get(), L"application");
        xml::SetText(item.get(), app);
        xml::AppendChild(list.get(), item.get());
      }
      xml::AppendChild(profiles.get(), element.get());
    }
    SaveReplacing(doc.get(), path);
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
}

int CDataServices::GetSlotProfileNames(StringList& names) {
  names.assign(6, std::wstring());
  ProfileMap map;
  LoadProfileMap(map);
  for (const auto& [name, entry] : map)
    if (entry.slotIndex >= 1 && entry.slotIndex <= 5) names[static_cast<size_t>(entry.slotIndex)] = name;
  return 1;
}

}  // namespace datalib
