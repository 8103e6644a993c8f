// Access to MSXML 3's document object model through COM: references,
// automation errors, document creation, loading and saving, the document
// wrapper CXmlWrap and the node helpers the readers and writers share.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include <string>
#include <utility>

#include "DataTypes.h"

namespace datalib {

// One counted reference to a COM object.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopt) : p_(adopt) {}
  ComRef(const ComRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComRef& operator=(ComRef o) noexcept { std::swap(p_, o.p_); return *this; }
  ~ComRef() { if (p_) p_->Release(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held and hands out the slot for an [out] argument.
  T** put() { reset(); return &p_; }
  void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// An automation error raised by a DOM call, with the error's description.
class ComError {
 public:
  explicit ComError(HRESULT hr);
  HRESULT Code() const { return hr_; }
  const std::wstring& Description() const { return description_; }

 private:
  HRESULT hr_;
  std::wstring description_;
};

// Raises a ComError for a failed result.
inline void Check(HRESULT hr) {
  if (FAILED(hr)) throw ComError(hr);
}

// Prints `format` with the error's description as 8-bit text to stdout.
void PrintComError(const char* format, const ComError& error);

// Initialises COM for the thread (apartment); true also when already done.
bool InitCom();
// A new MSXML 3 "DOMDocument".
HRESULT CreateDomDocument(ComRef<IXMLDOMDocument2>& doc);

// One loaded document.
class CXmlWrap {
 public:
  CXmlWrap() = default;
  ~CXmlWrap();
  CXmlWrap(const CXmlWrap&) = delete;
  CXmlWrap& operator=(const CXmlWrap&) = delete;

  bool CreateDocument();
  bool Load(const std::wstring& path);
  bool SelectNodes(const std::wstring& expression, ComRef<IXMLDOMNodeList>& nodes);
  bool GetAttributes(IXMLDOMNode* node, ComRef<IXMLDOMNamedNodeMap>& attributes, long* count = nullptr);
  bool ReadAttributes(IXMLDOMNamedNodeMap* attributes, StringMap& map);
  void Reset();
  IXMLDOMDocument2* Document() const { return m_document; }
  // The settings program's writer, defined with it: every entry of the map
  // as an attribute of the element (replacing one of the same name).
  void SetAttributes(IXMLDOMNamedNodeMap* attributes, const StringMap& map);
  // Over the file in one step; false without a document or on failure.
  bool Save(std::wstring path);

 private:
  bool m_ready = false;
  bool m_loaded = false;
  HRESULT m_createResult = E_FAIL;
  IXMLDOMDocument2* m_document = nullptr;
};

// Node helpers. They raise ComError for failed DOM calls; a null node or
// list is handled as empty. Loading, saving and creating need a document: a
// null one (no COM, or a creation that failed) raises ComError(E_POINTER).
namespace xml {

bool Load(IXMLDOMDocument2* doc, const std::wstring& path);
void Save(IXMLDOMDocument2* doc, const std::wstring& path);
void PreserveWhiteSpace(IXMLDOMDocument2* doc, bool on);

std::wstring Name(IXMLDOMNode* node);
std::wstring Text(IXMLDOMNode* node);
bool IsElement(IXMLDOMNode* node);
long Length(IXMLDOMNodeList* list);
ComRef<IXMLDOMNode> Item(IXMLDOMNodeList* list, long index);
ComRef<IXMLDOMNodeList> Children(IXMLDOMNode* node);
// First and last element among a node's children; text, white space and
// comments standing around them are passed over.
ComRef<IXMLDOMNode> FirstElementChild(IXMLDOMNode* node);
ComRef<IXMLDOMNode> LastElementChild(IXMLDOMNode* node);
bool HasChildNodes(IXMLDOMNode* node);

ComRef<IXMLDOMNodeList> Select(IXMLDOMNode* context, const std::wstring& expression);
ComRef<IXMLDOMNode> SelectFirst(IXMLDOMNode* context, const std::wstring& expression);
ComRef<IXMLDOMNodeList> ElementsByTag(IXMLDOMDocument* doc, const std::wstring& tag);
ComRef<IXMLDOMNode> FirstElementByTag(IXMLDOMDocument* doc, const std::wstring& tag);
// The first element of that tag, in document order, whose attribute equals
// the value exactly. The value is compared here, never pasted into a query.
ComRef<IXMLDOMNode> FindElementByAttribute(IXMLDOMDocument* doc, const std::wstring& tag,
                                           const std::wstring& attribute, const std::wstring& value);

ComRef<IXMLDOMNamedNodeMap> Attributes(IXMLDOMNode* node, long* count = nullptr);
bool GetAttribute(IXMLDOMNode* node, const std::wstring& name, std::wstring& value);
// Every attribute in collection order; an earlier name keeps its value.
bool ReadAttributes(IXMLDOMNamedNodeMap* attributes, StringMap& map);

ComRef<IXMLDOMNode> CreateElement(IXMLDOMDocument* doc, const std::wstring& name);
// A line break as the root element's last child, unless its text ends in
// one already: the root's end tag then stands on a line of its own, which
// the profile tool's line rules need; element searches read it alike.
void EndRootOnItsOwnLine(IXMLDOMDocument* doc);
ComRef<IXMLDOMNode> AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child);
void RemoveChild(IXMLDOMNode* parent, IXMLDOMNode* child);
void SetText(IXMLDOMNode* node, const std::wstring& text);
// The node's value as text (an attribute's text).
void SetNodeValue(IXMLDOMNode* node, const std::wstring& value);
// A new attribute node of that name and text put into the collection,
// replacing one of the same name.
void PutAttribute(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const std::wstring& name,
                  const std::wstring& value);

}  // namespace xml

// Saves over `target` whole (filesave): a reader never sees half a file, and
// a failed or cut save leaves the old one.
void SaveReplacing(IXMLDOMDocument2* doc, const std::wstring& target);

}  // namespace datalib
