#include "HandlerSet.h"

#include <atomic>
#include <cwchar>

#include "OrnXML.h"
#include "TextRuns.h"

namespace orn {

namespace {

using ornxml::ChildElementNoCase;
using ornxml::FindAttributeNoCase;

bool SameName(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

std::atomic<unsigned long long> s_lastSerial{0};

int CountChildren(const COXParserElement* parent, const wchar_t* name) {
  int count = 0;
  while (ChildElementNoCase(parent, name, count)) ++count;
  return count;
}

}  // namespace

CHandlerSet::CHandlerSet(IEventMgr* host, const wchar_t* name, IButton* owner, COXParserElement* overrideElement)
    : m_owner(owner), m_serial(++s_lastSerial) {
  Load(host, name);
  m_override = overrideElement;
}

CHandlerSet::~CHandlerSet() {
  for (IHandler* handler : m_handlers) {
    if (!handler) continue;
    handler->DestroyConfigWindow();
    handler->Release();
  }
}

void CHandlerSet::Release() { delete this; }
const wchar_t* CHandlerSet::GetName() { return m_name.c_str(); }
const wchar_t* CHandlerSet::GetHelpString() { return m_help.c_str(); }
void CHandlerSet::ClearOverride() { m_override = nullptr; }
void CHandlerSet::SetOwnerName(const wchar_t* name) { m_ownerName = name; }

void CHandlerSet::Load(IEventMgr* host, const wchar_t* name) {
  m_host = host;
  m_name = name;
  m_count = -1;
  m_element = nullptr;
  ornxml::CXMLParser* parser = host ? host->GetXMLParser() : nullptr;
  if (!parser) return;
  COXParserElement* sets = parser->FindElement(L"HandlerSets", nullptr, nullptr, nullptr);
  if (!sets) return;
  for (int i = 0; i < sets->NumObjects(); ++i) {
    COXParserObject* object = sets->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* set = static_cast<COXParserElement*>(object);
    if (!SameName(set->GetName(), L"HandlerSet")) continue;
    const COXAttribute* setName = FindAttributeNoCase(set, L"Name");
    if (!setName) return;  // a nameless set ends the search
    if (!SameName(setName->GetStringValue(), m_name.c_str())) continue;
    m_element = set;
    if (const COXAttribute* help = FindAttributeNoCase(set, L"HelpString"))
      m_help = parser->LoadStringW(help->GetStringValue());
    return;
  }
}

int CHandlerSet::GetCount() {
  if (m_count < 0) m_count = CountChildren(m_element, L"Handler");
  return m_count;
}

IHandler* CHandlerSet::GetHandler(int index) {
  if (index < 0) return nullptr;
  const auto slot = static_cast<size_t>(index);
  if (slot < m_handlers.size() && m_handlers[slot]) return m_handlers[slot];
  COXParserElement* element = ChildElementNoCase(m_override, L"Handler", index);
  if (!element) element = ChildElementNoCase(m_element, L"Handler", index);
  if (!element) return nullptr;
  IHandler* handler = MakeHandler(element);
  if (!handler) return nullptr;
  if (slot >= m_handlers.size()) m_handlers.resize(slot + 1, nullptr);
  m_handlers[slot] = handler;
  handler->SetContext(m_host, m_owner);
  handler->Init();
  return handler;
}

IHandler* CHandlerSet::MakeHandler(COXParserElement* element) {
  const COXAttribute* className = FindAttributeNoCase(element, L"Class");
  if (!className || !m_host) return nullptr;
  IMacro* macro = m_host->CreateMacro(className->GetStringValue());
  if (!macro) return nullptr;
  auto* handler = dynamic_cast<IHandler*>(macro);
  if (!handler) {
    macro->Release();
    return nullptr;
  }
  handler->SetContext(m_host, m_owner);
  handler->SetName(m_ownerName);
  ornxml::CXMLParser* parser = m_host->GetXMLParser();
  for (int i = 0; COXParserElement* param = ChildElementNoCase(element, L"Param", i); ++i) {
    for (int a = 0; a < param->NumAttributes(); ++a) {
      const COXAttribute* attribute = param->Attribute(a);
      const wchar_t* value = attribute->GetStringValue();
      handler->SetParam(attribute->GetName(), parser ? parser->LoadStringW(value) : value);
    }
  }
  handler->OnParamsLoaded();
  return handler;
}

int CopyHandlerParams(IHandler* source, IHandler* target) {
  if (!source || !target) return 0;
  source->OnParamsSaving();
  CStdStr<wchar_t> name, value;
  int position = 0;
  while (source->GetNextParam(name, value, position)) target->SetParam(name, CollapseDoubleBackslashes(value));
  target->OnParamsLoaded();
  return 1;
}

CHandlerSet* CHandlerSet::Clone() {
  if (!m_host || m_name.empty()) return nullptr;
  auto* clone = new CHandlerSet(m_host, m_name.c_str(), m_owner, nullptr);
  for (int i = 0; i < clone->GetCount(); ++i) {
    IHandler* fresh = clone->GetHandler(i);
    if (!fresh) continue;
    IHandler* old = GetHandler(i);
    bool copied = false;
    if (old) {
      fresh->CopyFrom(old);
      copied = CopyHandlerParams(old, fresh) != 0;
    }
    if (!copied) {
      clone->Release();
      return nullptr;
    }
    fresh->Init();
  }
  return clone;
}

bool CHandlerSet::CopyFrom(IHandlerSet* other) {
  if (!m_host || m_name.empty() || !other) return false;
  for (int i = 0; i < other->GetCount(); ++i) {
    IHandler* theirs = other->GetHandler(i);
    IHandler* mine = GetHandler(i);
    if (!theirs || !mine) continue;
    mine->CopyFrom(theirs);
    if (CopyHandlerParams(theirs, mine) == 1) theirs->Init();
  }
  return true;
}

}  // namespace orn
