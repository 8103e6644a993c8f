// The writer of "Options.xml" that the settings program adds to the data
// library: the event manager reads the file in its own process, so it is
// replaced whole.
#include <cstdio>

#include "PathUtil.h"
#include "StringsXml.h"
#include "XmlDom.h"

namespace datalib {

bool OptionsXml::GetOptions(StringMap& options) const {
  if (m_options.empty()) return false;
  options = m_options;
  return true;
}

void CXmlWrap::SetAttributes(IXMLDOMNamedNodeMap* attributes, const StringMap& map) {
  if (map.empty() || !attributes || !m_document) return;
  try {
    for (const auto& [name, value] : map) xml::PutAttribute(m_document, attributes, name, value);
  } catch (const ComError& e) {
    PrintComError("Error CXmlWrapper: %s\n", e);
  }
}

bool CXmlWrap::Save(std::wstring path) {
  if (!m_document) return false;
  try {
    SaveReplacing(m_document, path);
    return true;
  } catch (...) {
    return false;
  }
}

void OptionsXml::WriteOptionsXml() {
  if (!FileExists(m_path)) return;
  CXmlWrap wrap;
  if (!wrap.CreateDocument() || !wrap.Load(m_path)) return;
  ComRef<IXMLDOMNodeList> nodes;
  if (!wrap.SelectNodes(L"//options", nodes)) return;
  try {
    const long count = xml::Length(nodes.get());
    if (count == 0) return;
    for (long i = 0; i < count; ++i) {
      ComRef<IXMLDOMNode> node = xml::Item(nodes.get(), i);
      ComRef<IXMLDOMNamedNodeMap> attributes;
      if (wrap.GetAttributes(node.get(), attributes) && attributes) wrap.SetAttributes(attributes.get(), m_options);
    }
  } catch (const ComError& e) {
    PrintComError("Error CXmlWrapper: %s\n", e);
  }
  wrap.Save(m_path);
  wrap.Reset();
}

}  // namespace datalib
