#include "StringsXml.h"

#include "PathUtil.h"
#include "Settings.h"

namespace datalib {

cStringsXML::cStringsXML() {
  std::wstring path = GetPathSetting(L"XmlFilePath") + L"\\Strings.xml";
  if (!FileExists(path)) return;
  // A thread of another apartment (RPC_E_CHANGED_MODE) is served as it
  // is; its COM stays the caller's.
  m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
  try {
    ComRef<IXMLDOMDocument2> doc;
    Check(CreateDomDocument(doc));
    m_document = doc.detach();
    Check(m_document->put_async(VARIANT_FALSE));
    // A file that does not load leaves an empty document: lookups fail.
    xml::Load(m_document, path);
  } catch (const ComError& e) {
    PrintComError("Error loading XML files : %s\n", e);
    Release();
  }
}

cStringsXML::~cStringsXML() { Release(); }

void cStringsXML::Release() {
  if (m_document) m_document->Release();
  m_document = nullptr;
  if (m_comInitialised) CoUninitialize();
  m_comInitialised = false;
}

IXMLDOMDocument2* cStringsXML::GetDocument() { return m_document; }

int cStringsXML::GetString(std::wstring alias, std::wstring& text) {
  if (alias.empty() || !m_document) return 0;
  try {
    ComRef<IXMLDOMNode> node = xml::FindElementByAttribute(m_document, L"String", L"ALIAS", alias);
    if (!node) return 0;
    text = xml::Text(node.get());
    return 1;
  } catch (const ComError& e) {
    PrintComError("Error GetUnicode : %s\n", e);
    return 0;
  }
}

int OptionsXml::ReadOptionsXml() {
  std::wstring defaults = GetPathSetting(L"DataFilePath") + L"\\Options.xml";
  m_path = GetUserDevicesFolder() + L"\\Options.xml";
  if (!FileExists(defaults)) return 0;
  CopyFileW(defaults.c_str(), m_path.c_str(), TRUE);  // never over the user's copy
  CXmlWrap wrap;
  if (wrap.CreateDocument() && wrap.Load(m_path)) {
    ComRef<IXMLDOMNodeList> nodes;
    if (wrap.SelectNodes(L"//options", nodes)) {
      try {
        for (long i = 0, n = xml::Length(nodes.get()); i < n; ++i) {
          ComRef<IXMLDOMNode> node = xml::Item(nodes.get(), i);
          ComRef<IXMLDOMNamedNodeMap> attributes;
          if (wrap.GetAttributes(node.get(), attributes)) wrap.ReadAttributes(attributes.get(), m_options);
        }
      } catch (const ComError& e) {
        PrintComError("Error DataService: %s\n", e);
      }
    }
    wrap.Reset();
  }
  return m_options.empty() ? 0 : 1;
}

int OptionsXml::GetInt(const std::wstring& name, int& value) const {
  auto it = m_options.find(name);
  if (it == m_options.end()) return 0;
  value = TextToInt(it->second);
  return 1;
}

}  // namespace datalib
