// Reading a model's "DeviceDescription.xml" into a DeviceDescription.
#include "DeviceDescription.h"

#include "DataServices.h"
#include "PathUtil.h"

namespace gearconsole {

bool DeviceDescription::GetAttributes(datalib::StringMap& out) const {
  // The caller's old entries are replaced even when the answer is false.
  out = attributes;
  return !out.empty();
}

bool DeviceDescription::GetButtons(std::vector<DeviceButtonDescription>& out) const {
  out = buttons;
  return !out.empty();
}

namespace {

using datalib::ComRef;

// An empty text node counts as blank, while a node of another type, such as a comment, never does.
bool IsBlankText(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  datalib::Check(node->get_nodeType(&type));
  if (type != NODE_TEXT) return false;
  for (wchar_t c : datalib::xml::Text(node))
    if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') return false;
  return true;
}

// The first child that is not white-space text; a comment or other text
// there gives no element.
ComRef<IXMLDOMNode> FirstChildElementOrNone(IXMLDOMNode* node) {
  ComRef<IXMLDOMNodeList> kids = datalib::xml::Children(node);
  for (long i = 0, n = datalib::xml::Length(kids.get()); i < n; ++i) {
    ComRef<IXMLDOMNode> kid = datalib::xml::Item(kids.get(), i);
    if (IsBlankText(kid.get())) continue;
    // The search ends at the first node that is not blank: a comment followed by an image element
    // gives nothing, but a line break followed by that element gives the element.
    return datalib::xml::IsElement(kid.get()) ? kid : ComRef<IXMLDOMNode>();
  }
  return {};
}

datalib::StringMap AllAttributes(IXMLDOMNode* node, long* count) {
  datalib::StringMap map;
  datalib::xml::ReadAttributes(datalib::xml::Attributes(node, count).get(), map);
  return map;
}

}  // namespace

}  // namespace gearconsole

namespace datalib {

int CDataServices::GetDeviceDescription(gearconsole::DeviceDescription& description) {
  const std::wstring file = JoinPath(DefaultModelFolder(), L"DeviceDescription.xml");
  if (!JoinCom()) return 0;
  ComRef<IXMLDOMDocument2> doc;
  if (CreateDomDocument(doc) != S_OK) return 0;
  try {
    // Must be set before loading, as it decides what the parser keeps. White space between
    // elements then stays as text nodes, which is why the first child element has to be searched
    // for.
    xml::PreserveWhiteSpace(doc.get(), true);
    if (!xml::Load(doc.get(), file)) {
      // detach gives up this function's reference, so doc no longer releases the document on
      // return.
      ShowXmlError(doc.detach());
      return 0;
    }
    // Without a Device element the attributes stay as they were, and the call can still return 1.
    if (ComRef<IXMLDOMNode> device = xml::FirstElementByTag(doc.get(), L"Device"))
      description.attributes = gearconsole::AllAttributes(device.get(), nullptr);
    // Finds Button elements at any depth of the document, not only those under the first Device.
    ComRef<IXMLDOMNodeList> buttons = xml::Select(doc.get(), L"//Button");
    for (long i = 0, n = xml::Length(buttons.get()); i < n; ++i) {
      ComRef<IXMLDOMNode> button = xml::Item(buttons.get(), i);
      gearconsole::DeviceButtonDescription entry;
      long count = 0;
      entry.attributes = gearconsole::AllAttributes(button.get(), &count);
      // A button without attributes skips its child as well, but still gets an entry below, so the
      // entries keep the document's order and number.
      if (count > 0 && xml::HasChildNodes(button.get()))
        if (ComRef<IXMLDOMNode> child = gearconsole::FirstChildElementOrNone(button.get()))
          entry.childAttributes = gearconsole::AllAttributes(child.get(), nullptr);
      description.buttons.push_back(std::move(entry));
    }
    return 1;
  } catch (const ComError& e) {
    // What was read before the error stays in description, so a result of 0 does not mean that it
    // is empty.
    PrintComError("Error loading Device Description XML files : %s\n", e);
    return 0;
  }
}

}  // namespace datalib
