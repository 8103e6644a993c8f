#include "XmlDom.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "FileSave.h"

namespace datalib {

namespace {

// MSXML 3's "DOMDocument" and IXMLDOMDocument2; mingw's import libraries
// carry neither.
const CLSID kDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID kIXMLDOMDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b_; }
  BSTR* put() { SysFreeString(b_); b_ = nullptr; return &b_; }
  std::wstring str() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

class TextVariant {
 public:
  explicit TextVariant(const std::wstring& s) {
    VariantInit(&v_);
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  }
  ~TextVariant() { VariantClear(&v_); }
  TextVariant(const TextVariant&) = delete;
  TextVariant& operator=(const TextVariant&) = delete;
  operator const VARIANT&() const { return v_; }

 private:
  VARIANT v_;
};

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

ComError::ComError(HRESULT hr) : hr_(hr) {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text)) && text) description_.assign(text, SysStringLen(text));
    SysFreeString(text);
    info->Release();
  }
}

void PrintComError(const char* format, const ComError& error) {
  printf(format, Narrow(error.Description()).c_str());
  fflush(stdout);
}

bool InitCom() { return SUCCEEDED(CoInitialize(nullptr)); }

HRESULT CreateDomDocument(ComRef<IXMLDOMDocument2>& doc) {
  return CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2,
                          reinterpret_cast<void**>(doc.put()));
}

// ---- CXmlWrap ----

CXmlWrap::~CXmlWrap() { Reset(); }

bool CXmlWrap::CreateDocument() {
  try {
    InitCom();
    Reset();
    ComRef<IXMLDOMDocument2> doc;
    m_createResult = CreateDomDocument(doc);
    m_ready = m_createResult == S_OK;
    if (m_ready) {
      m_document = doc.detach();
      Check(m_document->put_async(VARIANT_FALSE));
    }
  } catch (const ComError& e) {
    PrintComError("Error CXmlWrap: %s\n", e);
  }
  return m_ready;
}

bool CXmlWrap::Load(const std::wstring& path) {
  if (!m_ready || !m_document || path.empty()) return false;
  try {
    m_loaded = xml::Load(m_document, path);
    if (m_loaded) xml::PreserveWhiteSpace(m_document, true);
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    m_loaded = false;
  }
  return m_loaded;
}

bool CXmlWrap::SelectNodes(const std::wstring& expression, ComRef<IXMLDOMNodeList>& nodes) {
  if (!m_document) return false;
  try {
    nodes = xml::Select(m_document, expression);
    return xml::Length(nodes.get()) > 0;
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    return false;
  }
}

bool CXmlWrap::GetAttributes(IXMLDOMNode* node, ComRef<IXMLDOMNamedNodeMap>& attributes, long* count) {
  if (count) *count = 0;
  try {
    attributes = xml::Attributes(node, count);
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return static_cast<bool>(attributes);
}

bool CXmlWrap::ReadAttributes(IXMLDOMNamedNodeMap* attributes, StringMap& map) {
  return xml::ReadAttributes(attributes, map);
}

void CXmlWrap::Reset() {
  if (m_document) m_document->Release();
  m_document = nullptr;
  m_ready = false;
  m_loaded = false;
}

// ---- node helpers ----

namespace xml {

namespace {

// True while the file exists but another handle keeps readers out, as a
// writer's does for the instant in which it puts a new version in place.
bool SharedOut(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool Load(IXMLDOMDocument2* doc, const std::wstring& path) {
  if (!doc) throw ComError(E_POINTER);
  TextVariant source(path);
  // A failed load is tried again while the file is only shut for a moment,
  // and a few times more when that moment may have passed before the check;
  // a missing or malformed file fails for good.
  int unexplained = 0;
  for (int attempt = 0;; ++attempt) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    Check(doc->load(source, &ok));
    if (ok == VARIANT_TRUE) return true;
    if (attempt >= 300 || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    if (SharedOut(path)) {
      Sleep(10);
    } else if (++unexplained >= 3) {
      return false;
    }
  }
}

void Save(IXMLDOMDocument2* doc, const std::wstring& path) {
  if (!doc) throw ComError(E_POINTER);
  TextVariant target(path);
  HRESULT hr = doc->save(target);
  Check(hr);
  if (hr != S_OK) throw ComError(E_FAIL);
}

void PreserveWhiteSpace(IXMLDOMDocument2* doc, bool on) {
  if (!doc) throw ComError(E_POINTER);
  Check(doc->put_preserveWhiteSpace(on ? VARIANT_TRUE : VARIANT_FALSE));
}

std::wstring Name(IXMLDOMNode* node) {
  if (!node) return std::wstring();
  Bstr name;
  Check(node->get_nodeName(name.put()));
  return name.str();
}

std::wstring Text(IXMLDOMNode* node) {
  if (!node) return std::wstring();
  Bstr text;
  Check(node->get_text(text.put()));
  return text.str();
}

bool IsElement(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  if (!node) return false;
  Check(node->get_nodeType(&type));
  return type == NODE_ELEMENT;
}

long Length(IXMLDOMNodeList* list) {
  long n = 0;
  if (list) Check(list->get_length(&n));
  return n;
}

ComRef<IXMLDOMNode> Item(IXMLDOMNodeList* list, long index) {
  ComRef<IXMLDOMNode> node;
  if (list) Check(list->get_item(index, node.put()));
  return node;
}

ComRef<IXMLDOMNodeList> Children(IXMLDOMNode* node) {
  ComRef<IXMLDOMNodeList> list;
  if (node) Check(node->get_childNodes(list.put()));
  return list;
}

ComRef<IXMLDOMNode> FirstElementChild(IXMLDOMNode* node) {
  ComRef<IXMLDOMNodeList> kids = Children(node);
  for (long i = 0, n = Length(kids.get()); i < n; ++i) {
    ComRef<IXMLDOMNode> kid = Item(kids.get(), i);
    if (IsElement(kid.get())) return kid;
  }
  return {};
}

ComRef<IXMLDOMNode> LastElementChild(IXMLDOMNode* node) {
  ComRef<IXMLDOMNodeList> kids = Children(node);
  for (long i = Length(kids.get()) - 1; i >= 0; --i) {
    ComRef<IXMLDOMNode> kid = Item(kids.get(), i);
    if (IsElement(kid.get())) return kid;
  }
  return {};
}

bool HasChildNodes(IXMLDOMNode* node) {
  VARIANT_BOOL has = VARIANT_FALSE;
  if (node) Check(node->hasChildNodes(&has));
  return has == VARIANT_TRUE;
}

ComRef<IXMLDOMNodeList> Select(IXMLDOMNode* context, const std::wstring& expression) {
  ComRef<IXMLDOMNodeList> list;
  if (context) Check(context->selectNodes(Bstr(expression), list.put()));
  return list;
}

ComRef<IXMLDOMNode> SelectFirst(IXMLDOMNode* context, const std::wstring& expression) {
  ComRef<IXMLDOMNodeList> list = Select(context, expression);
  return Length(list.get()) > 0 ? Item(list.get(), 0) : ComRef<IXMLDOMNode>();
}

ComRef<IXMLDOMNodeList> ElementsByTag(IXMLDOMDocument* doc, const std::wstring& tag) {
  ComRef<IXMLDOMNodeList> list;
  if (doc) Check(doc->getElementsByTagName(Bstr(tag), list.put()));
  return list;
}

ComRef<IXMLDOMNode> FirstElementByTag(IXMLDOMDocument* doc, const std::wstring& tag) {
  ComRef<IXMLDOMNodeList> list = ElementsByTag(doc, tag);
  return Length(list.get()) > 0 ? Item(list.get(), 0) : ComRef<IXMLDOMNode>();
}

ComRef<IXMLDOMNode> FindElementByAttribute(IXMLDOMDocument* doc, const std::wstring& tag,
                                           const std::wstring& attribute, const std::wstring& value) {
  ComRef<IXMLDOMNodeList> list = ElementsByTag(doc, tag);
  for (long i = 0, n = Length(list.get()); i < n; ++i) {
    ComRef<IXMLDOMNode> node = Item(list.get(), i);
    std::wstring found;
    if (GetAttribute(node.get(), attribute, found) && found == value) return node;
  }
  return {};
}

ComRef<IXMLDOMNamedNodeMap> Attributes(IXMLDOMNode* node, long* count) {
  if (count) *count = 0;
  ComRef<IXMLDOMNamedNodeMap> attributes;
  if (!node) return attributes;
  Check(node->get_attributes(attributes.put()));
  if (attributes && count) Check(attributes->get_length(count));
  return attributes;
}

bool GetAttribute(IXMLDOMNode* node, const std::wstring& name, std::wstring& value) {
  ComRef<IXMLDOMNamedNodeMap> attributes = Attributes(node);
  if (!attributes) return false;
  ComRef<IXMLDOMNode> attribute;
  Check(attributes->getNamedItem(Bstr(name), attribute.put()));
  if (!attribute) return false;
  value = Text(attribute.get());
  return true;
}

bool ReadAttributes(IXMLDOMNamedNodeMap* attributes, StringMap& map) {
  if (!attributes) return false;
  bool any = false;
  try {
    long n = 0;
    Check(attributes->get_length(&n));
    for (long i = 0; i < n; ++i) {
      ComRef<IXMLDOMNode> attribute;
      Check(attributes->get_item(i, attribute.put()));
      if (!attribute) continue;
      VARIANT value;
      VariantInit(&value);
      Check(attribute->get_nodeValue(&value));
      std::wstring text;
      if (value.vt == VT_BSTR && value.bstrVal) text.assign(value.bstrVal, SysStringLen(value.bstrVal));
      VariantClear(&value);
      map.emplace(Name(attribute.get()), text);
      any = true;
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return any;
}

ComRef<IXMLDOMNode> CreateElement(IXMLDOMDocument* doc, const std::wstring& name) {
  if (!doc) throw ComError(E_POINTER);
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = NODE_ELEMENT;
  ComRef<IXMLDOMNode> node;
  Check(doc->createNode(type, Bstr(name), Bstr(std::wstring()), node.put()));
  return node;
}

void EndRootOnItsOwnLine(IXMLDOMDocument* doc) {
  if (!doc) throw ComError(E_POINTER);
  ComRef<IXMLDOMElement> root;
  Check(doc->get_documentElement(root.put()));
  if (!root) return;
  ComRef<IXMLDOMNode> last;
  Check(root->get_lastChild(last.put()));
  if (last) {
    DOMNodeType type = NODE_INVALID;
    Check(last->get_nodeType(&type));
    const std::wstring text = type == NODE_TEXT ? Text(last.get()) : std::wstring();
    if (!text.empty() && text.back() == L'\n') return;
  }
  ComRef<IXMLDOMText> lineBreak;
  Check(doc->createTextNode(Bstr(L"\n"), lineBreak.put()));
  AppendChild(root.get(), lineBreak.get());
}

ComRef<IXMLDOMNode> AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
  if (!parent || !child) throw ComError(E_POINTER);
  ComRef<IXMLDOMNode> added;
  Check(parent->appendChild(child, added.put()));
  return added;
}

void RemoveChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
  if (!parent || !child) throw ComError(E_POINTER);
  ComRef<IXMLDOMNode> removed;
  Check(parent->removeChild(child, removed.put()));
}

void SetText(IXMLDOMNode* node, const std::wstring& text) {
  if (!node) throw ComError(E_POINTER);
  Check(node->put_text(Bstr(text)));
}

void SetNodeValue(IXMLDOMNode* node, const std::wstring& value) {
  if (!node) throw ComError(E_POINTER);
  // Wine's MSXML 3 answers E_NOTIMPL to put_nodeTypedValue on attributes;
  // the node value is the same text.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  HRESULT hr = node->put_nodeValue(v);
  VariantClear(&v);
  Check(hr);
}

void PutAttribute(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const std::wstring& name,
                  const std::wstring& value) {
  if (!doc || !attributes) throw ComError(E_POINTER);
  VARIANT type;
  VariantInit(&type);
  type.vt = VT_I4;
  type.lVal = NODE_ATTRIBUTE;
  ComRef<IXMLDOMNode> attribute;
  Check(doc->createNode(type, Bstr(name), Bstr(std::wstring()), attribute.put()));
  ComRef<IXMLDOMNode> added;
  Check(attributes->setNamedItem(attribute.get(), added.put()));
  SetNodeValue(added ? added.get() : attribute.get(), value);
}

}  // namespace xml

void SaveReplacing(IXMLDOMDocument2* doc, const std::wstring& target) {
  if (!doc) throw ComError(E_POINTER);
  // The document's own save, into memory: the bytes a save by path writes.
  ComRef<IStream> stream;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
  VARIANT destination;
  VariantInit(&destination);
  destination.vt = VT_UNKNOWN;
  destination.punkVal = stream.get();
  const HRESULT hr = doc->save(destination);
  Check(hr);
  if (hr != S_OK) throw ComError(E_FAIL);
  STATSTG stat = {};
  Check(stream->Stat(&stat, STATFLAG_NONAME));
  HGLOBAL memory = nullptr;
  Check(GetHGlobalFromStream(stream.get(), &memory));
  const auto size = static_cast<size_t>(stat.cbSize.QuadPart);
  const void* bytes = GlobalLock(memory);
  if (!bytes && size) throw ComError(E_OUTOFMEMORY);
  const bool saved = filesave::SaveWhole(target, bytes, size, L"dsv");
  const DWORD error = GetLastError();
  GlobalUnlock(memory);
  if (!saved) throw ComError(HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT));
}

}  // namespace datalib
