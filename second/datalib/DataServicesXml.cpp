// The XML operations the data services' readers and writers share.
#include <cstdio>

#include "DataServices.h"

namespace datalib {

namespace {

void PrintError(const ComError& e) { PrintComError("Error DataService: %s\n", e); }

BSTR NewBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// The element's attribute of that name; null when it has none.
ComRef<IXMLDOMNode> NamedItem(IXMLDOMNamedNodeMap* attributes, const std::wstring& name) {
  BSTR bname = NewBstr(name);
  ComRef<IXMLDOMNode> attribute;
  HRESULT hr = attributes->getNamedItem(bname, attribute.put());
  SysFreeString(bname);
  Check(hr);
  return attribute;
}

}  // namespace

bool CDataServices::InitCom() { return datalib::InitCom(); }

bool CDataServices::ReadAttributeMap(IXMLDOMNamedNodeMap* attributes, StringMap& map) {
  return xml::ReadAttributes(attributes, map);
}

bool CDataServices::ReadIntAttributeMap(IXMLDOMNamedNodeMap* attributes, StringIntMap& map) {
  StringMap text;
  bool any = xml::ReadAttributes(attributes, text);
  for (const auto& [name, value] : text) map.emplace(name, TextToInt(value));
  return any;
}

bool CDataServices::ReadNodeAttributes(IXMLDOMNode* node, StringMap& map) {
  try {
    long count = 0;
    ComRef<IXMLDOMNamedNodeMap> attributes = xml::Attributes(node, &count);
    if (count < 1) return false;
    StringMap fresh;
    if (!xml::ReadAttributes(attributes.get(), fresh)) return false;
    map = std::move(fresh);
    return true;
  } catch (const ComError& e) {
    PrintError(e);
    return false;
  }
}

bool CDataServices::ReadListNodeAttributes(IXMLDOMNodeList* list, long index, StringMap& map) {
  try {
    if (index < 0 || index >= xml::Length(list)) return false;
    return ReadNodeAttributes(xml::Item(list, index).get(), map);
  } catch (const ComError& e) {
    PrintError(e);
    return false;
  }
}

void CDataServices::ReadFirstNodeIntAttributes(IXMLDOMNodeList* list, StringIntMap& map) {
  try {
    if (xml::Length(list) < 1) return;
    long count = 0;
    ComRef<IXMLDOMNamedNodeMap> attributes = xml::Attributes(xml::Item(list, 0).get(), &count);
    if (count < 1) return;
    StringIntMap fresh;
    if (ReadIntAttributeMap(attributes.get(), fresh)) map = std::move(fresh);
  } catch (const ComError& e) {
    PrintError(e);
  }
}

void CDataServices::AddAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const StringMap& map) {
  if (!doc || !attributes) return;
  try {
    for (const auto& [name, value] : map) xml::PutAttribute(doc, attributes, name, value);
  } catch (const ComError& e) {
    PrintError(e);
  }
}

bool CDataServices::UpdateAttributes(IXMLDOMNamedNodeMap* attributes, const StringMap& map) {
  if (!attributes) return false;
  bool any = false;
  try {
    for (const auto& [name, value] : map) {
      ComRef<IXMLDOMNode> attribute = NamedItem(attributes, name);
      if (!attribute) continue;  // never added here
      xml::SetNodeValue(attribute.get(), value);
      any = true;
    }
  } catch (const ComError& e) {
    PrintError(e);
  }
  return any;
}

bool CDataServices::UpdateIntAttributes(IXMLDOMNamedNodeMap* attributes, const StringIntMap& map) {
  StringMap text;
  for (const auto& [name, value] : map) text.emplace(name, IntToText(value));
  return UpdateAttributes(attributes, text);
}

void CDataServices::WriteAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const StringMap& map) {
  if (!doc || !attributes) return;
  StringMap missing;
  try {
    for (const auto& [name, value] : map) {
      ComRef<IXMLDOMNode> attribute = NamedItem(attributes, name);
      if (attribute) xml::SetNodeValue(attribute.get(), value);
      else missing.emplace(name, value);
    }
  } catch (const ComError& e) {
    PrintError(e);
    return;
  }
  AddAttributes(doc, attributes, missing);
}

void CDataServices::WriteIntAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes,
                                       const StringIntMap& map) {
  StringMap text;
  for (const auto& [name, value] : map) text.emplace(name, IntToText(value));
  WriteAttributes(doc, attributes, text);
}

void CDataServices::ShowXmlError(IXMLDOMDocument2* doc) {
  if (!doc) return;
  long code = 0, line = 0, position = 0;
  BSTR reason = nullptr;
  IXMLDOMParseError* error = nullptr;
  if (SUCCEEDED(doc->get_parseError(&error)) && error) {
    error->get_errorCode(&code);
    error->get_line(&line);
    error->get_linepos(&position);
    error->get_reason(&reason);
  }
  CStdStr<wchar_t> text;
  text.Format(L"Error 0x%.8X on line %d, position %d\r\nReason: %ls", static_cast<unsigned>(code),
              static_cast<int>(line), static_cast<int>(position), reason ? reason : L"");
  MessageBoxW(nullptr, text.c_str(), L"Error Loading XML", MB_OK | MB_ICONWARNING);
  SysFreeString(reason);
  if (error) error->Release();
  doc->Release();
}

bool CDataServices::FindFiles(const std::wstring& folder, const std::wstring& pattern, bool wantFiles,
                              bool wantFolders, StringMap& found) {
  try {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    do {
      bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isFolder ? wantFolders : wantFiles) found.emplace(data.cFileName, folder + data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace datalib
