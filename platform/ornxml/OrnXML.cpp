// Customisation files and XML dialogs (see FORMAT.md).

#include "OrnXML.h"

#include <cwchar>

namespace ornxml {

namespace {

bool SameName(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

// Depth first, in document order.
COXParserElement* FindNoCase(COXParserElement* element, const wchar_t* name) {
  for (int i = 0; i < element->NumObjects(); ++i) {
    COXParserObject* object = element->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* child = static_cast<COXParserElement*>(object);
    if (SameName(child->GetName(), name)) return child;
    if (COXParserElement* found = FindNoCase(child, name)) return found;
  }
  return nullptr;
}

void CollectNoCase(COXParserElement* element, const wchar_t* name, COXParserElementList& list) {
  for (int i = 0; i < element->NumObjects(); ++i) {
    COXParserObject* object = element->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* child = static_cast<COXParserElement*>(object);
    if (SameName(child->GetName(), name)) list.push_back(child);
    CollectNoCase(child, name, list);
  }
}

std::wstring TextOf(const COXParserElement* element) {
  std::wstring text;
  for (int i = 0; i < element->NumObjects(); ++i)
    if (element->Object(i)->GetType() == COXParserObject::PLAIN_TEXT) text += element->Object(i)->GetText();
  return text;
}

// Every String element with an Id, anywhere; the first of an identifier counts.
void CollectStrings(const COXParserElement* element, std::map<std::wstring, std::wstring>& strings) {
  for (int i = 0; i < element->NumObjects(); ++i) {
    COXParserObject* object = element->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* child = static_cast<const COXParserElement*>(object);
    if (SameName(child->GetName(), L"String")) {
      if (const COXAttribute* id = FindAttributeNoCase(child, L"Id"); id && *id->GetStringValue())
        strings.emplace(id->GetStringValue(), TextOf(child));
    }
    CollectStrings(child, strings);
  }
}

COLORREF g_background = 0x02FFFFFF;
HBRUSH g_brush = nullptr;
COLORREF g_brushColor = 0;

}  // namespace

const COXAttribute* FindAttributeNoCase(const COXParserElement* element, const wchar_t* name) {
  if (!element) return nullptr;
  for (int i = 0; i < element->NumAttributes(); ++i)
    if (SameName(element->Attribute(i)->GetName(), name)) return element->Attribute(i);
  return nullptr;
}

COXParserElement* ChildElementNoCase(const COXParserElement* parent, const wchar_t* name, int index) {
  if (!parent || index < 0) return nullptr;
  for (int i = 0; i < parent->NumObjects(); ++i) {
    COXParserObject* object = parent->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* child = static_cast<COXParserElement*>(object);
    if (SameName(child->GetName(), name) && index-- == 0) return child;
  }
  return nullptr;
}

struct CXMLParser::Impl {
  COXParser document;
  std::wstring path;
  std::map<std::wstring, std::wstring> strings;
  // Every text handed out, kept for the parser's life (a re-read must not
  // invalidate what callers hold).
  std::set<std::wstring> handedOut;
};

CXMLParser::CXMLParser() : impl_(std::make_unique<Impl>()) {}
CXMLParser::~CXMLParser() = default;

BOOL CXMLParser::SetCustomizationFile(const wchar_t* path, const wchar_t*) {
  impl_->path = path ? path : L"";
  return ParseCustomizations();
}

const wchar_t* CXMLParser::GetCustomizationFile() const { return impl_->path.c_str(); }

BOOL CXMLParser::ParseCustomizations() {
  impl_->strings.clear();
  if (impl_->path.empty() || !impl_->document.ParseFile(impl_->path.c_str())) {
    impl_->document.Clear();
    return FALSE;
  }
  CollectStrings(impl_->document.Root(), impl_->strings);
  return TRUE;
}

namespace {

bool HasValue(const COXParserElement* element, const wchar_t* attribute, const wchar_t* value) {
  if (!attribute) return true;
  const COXAttribute* found = FindAttributeNoCase(element, attribute);
  return found && _wcsicmp(found->GetStringValue(), value ? value : L"") == 0;
}

bool HasMatchingChild(const COXParserElement* element, const wchar_t* childName, const wchar_t* attribute,
                      const wchar_t* value) {
  if (!childName) return true;
  for (int i = 0; const COXParserElement* child = ChildElementNoCase(element, childName, i); ++i)
    if (HasValue(child, attribute, value)) return true;
  return false;
}

// The first element of the name (below parent, or anywhere) that passes.
template <typename Test>
COXParserElement* FirstMatching(const COXParserElement* start, const wchar_t* name, bool deep, const Test& test) {
  if (!start) return nullptr;
  for (int i = 0; i < start->NumObjects(); ++i) {
    COXParserObject* object = start->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* element = static_cast<COXParserElement*>(object);
    if (_wcsicmp(element->GetName(), name) == 0 && test(element)) return element;
    if (deep)
      if (COXParserElement* found = FirstMatching(element, name, deep, test)) return found;
  }
  return nullptr;
}

}  // namespace

COXParserElement* CXMLParser::FindElement(const wchar_t* name, const wchar_t* attribute, const wchar_t* value,
                                          COXParserElement* parent) {
  return FindElement(name, nullptr, attribute, value, nullptr, nullptr, parent);
}

COXParserElement* CXMLParser::FindElement(const wchar_t* name, const wchar_t* childName, const wchar_t* attribute,
                                          const wchar_t* value, const wchar_t* childAttribute,
                                          const wchar_t* childValue, COXParserElement* parent) {
  if (!name || !*name) return nullptr;
  if (!parent && !attribute && !childName) return FindNoCase(impl_->document.Root(), name);
  COXParserElement* start = parent ? parent : impl_->document.Root();
  auto test = [&](const COXParserElement* e) {
    return HasValue(e, attribute, value) && HasMatchingChild(e, childName, childAttribute, childValue);
  };
  if (!parent && start && _wcsicmp(start->GetName(), name) == 0 && test(start)) return start;
  return FirstMatching(start, name, parent == nullptr, test);
}

void CXMLParser::ExpandDelimiters(CStdStr<wchar_t>& text) {
  std::wstring out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find(L'%', at);
    const size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    const std::wstring name = text.substr(open + 1, close - open - 1);
    const DWORD n = name.empty() ? 0 : GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    out.append(text, at, open - at);
    if (n == 0) {
      out.append(text, open, close - open);  // not a variable: keep it, and look again from its end
      at = close;
      continue;
    }
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), n));
    out += value;
    at = close + 1;
  }
  out.append(text, at, std::wstring::npos);
  text = out.c_str();
}

const wchar_t* CXMLParser::LoadStringW(const wchar_t* text) {
  std::wstring key = text ? text : L"";
  auto it = impl_->strings.find(key);
  const std::wstring& result = it != impl_->strings.end() ? it->second : key;
  return impl_->handedOut.insert(result).first->c_str();
}

COXParser& CXMLParser::Document() { return impl_->document; }

// ---------------------------------------------------------------------------
const wchar_t* CXMLCustom::LoadStringW(const wchar_t* id) {
  if (parser_) return parser_->LoadStringW(id);
  return id ? id : L"";
}

void CXMLCustom::Apply(HWND dialog, UINT templateId) {
  if (!parser_ || !dialog) return;
  COXParserElementList dialogs;
  CollectNoCase(parser_->Document().Root(), L"Dialog", dialogs);
  for (COXParserElement* element : dialogs) {
    const COXAttribute* id = FindAttributeNoCase(element, L"Id");
    if (!id || wcstoul(id->GetStringValue(), nullptr, 10) != templateId) continue;
    if (const COXAttribute* caption = FindAttributeNoCase(element, L"Caption"))
      SetWindowTextW(dialog, LoadStringW(caption->GetStringValue()));
    for (int i = 0; COXParserElement* control = ChildElementNoCase(element, L"Control", i); ++i) {
      const COXAttribute* controlId = FindAttributeNoCase(control, L"Id");
      const COXAttribute* text = FindAttributeNoCase(control, L"Text");
      if (!controlId || !text) continue;
      HWND item = GetDlgItem(dialog, _wtoi(controlId->GetStringValue()));
      if (item) SetWindowTextW(item, LoadStringW(text->GetStringValue()));
    }
    return;  // the first dialog of the identifier counts
  }
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CXMLDialog, CDialog)

BEGIN_MESSAGE_MAP(CXMLDialog, CDialog)
  AFX_MAP_ENTRY(WM_CTLCOLORDLG, *result = self->OnCtlColor(reinterpret_cast<HDC>(wParam)))
  AFX_MAP_ENTRY(WM_CTLCOLORSTATIC, *result = self->OnCtlColor(reinterpret_cast<HDC>(wParam)))
END_MESSAGE_MAP()

CXMLDialog::CXMLDialog(CXMLParser* parser, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_custom(parser) {}

CXMLDialog::~CXMLDialog() = default;

void CXMLDialog::SetBackgroundColor(COLORREF color) { g_background = color; }
COLORREF CXMLDialog::GetBackgroundColor() { return g_background; }
void CXMLDialog::SetClassBackgroundColor(COLORREF color) { g_background = color & 0x00FFFFFF; }

BOOL CXMLDialog::OnInitDialog() {
  m_custom.Apply(m_hWnd, m_nIDTemplate);
  return TRUE;
}

BOOL CXMLDialog::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }

HBRUSH CXMLDialog::OnCtlColor(CDC* dc, CWnd*, UINT kind) {
  if (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC) return reinterpret_cast<HBRUSH>(OnCtlColor(dc->GetSafeHdc()));
  return reinterpret_cast<HBRUSH>(Default());
}

LRESULT CXMLDialog::OnCtlColor(HDC dc) {
  const COLORREF color = g_background & 0x00FFFFFF;
  if (!g_brush || g_brushColor != color) {
    if (g_brush) DeleteObject(g_brush);
    g_brush = CreateSolidBrush(color);
    g_brushColor = color;
  }
  SetBkColor(dc, color);
  return reinterpret_cast<LRESULT>(g_brush);
}

}  // namespace ornxml
