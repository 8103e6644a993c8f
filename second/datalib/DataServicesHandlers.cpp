// Handler descriptions and the button and soft-trigger readers of profiles.
#include <memory>

#include "DataServices.h"

namespace datalib {

int CDataServices::GetHandlerList(std::vector<CHandlerXml>& handlers) const {
  if (m_handlers.empty()) return 0;
  handlers = m_handlers;
  return 1;
}

void CDataServices::GetHandlers(std::vector<CHandlerXml>& handlers) {
  handlers.clear();
  if (m_defaultClassFolder.empty() && m_model.empty()) return;
  std::wstring path = JoinPath(DefaultModelFolder(), L"handlers.xml");
  if (!JoinCom()) return;
  ComRef<IXMLDOMDocument2> doc;
  if (CreateDomDocument(doc) != S_OK) return;
  try {
    if (!xml::Load(doc.get(), path)) {
      ShowXmlError(doc.detach());
      return;
    }
    xml::PreserveWhiteSpace(doc.get(), true);
    ComRef<IXMLDOMNodeList> list = xml::ElementsByTag(doc.get(), L"Handler");
    for (long i = 0, n = xml::Length(list.get()); i < n; ++i) {
      CHandlerXml handler;
      ReadHandlerElement(xml::Item(list.get(), i).get(), handler);
      handlers.push_back(handler);
    }
  } catch (const ComError& e) {
    PrintComError("Error Loading Handler XML File %s\n", e);
  }
}

void CDataServices::ReadHandlerElement(IXMLDOMNode* element, CHandlerXml& handler) {
  std::wstring name, help, cls, task;
  StringMap attributes;
  if (ReadNodeAttributes(element, attributes)) {
    auto text = [&](const wchar_t* key) {
      auto it = attributes.find(key);
      return it == attributes.end() ? std::wstring() : it->second;
    };
    // Help and task texts are aliases; a text the strings table lacks stays
    // the alias itself.
    auto localised = [&](const wchar_t* key) {
      std::wstring alias = text(key), found;
      if (m_strings && m_strings->GetString(alias, found)) return found;
      return alias;
    };
    name = text(L"Name");
    help = localised(L"HelpString");
    cls = text(L"Class");
    task = localised(L"TaskDesc");
  }
  StringMap params;
  ReadNodeAttributes(xml::FirstElementChild(element).get(), params);
  handler = CHandlerXml(name, help, cls, task);
  handler.SetParams(params);
}

bool CDataServices::CopyListedHandler(const std::wstring& name, CHandlerXml& handler) const {
  for (const CHandlerXml& listed : m_handlers) {
    if (listed.Name() == name) {
      handler = listed;
      return true;
    }
  }
  return false;
}

void CDataServices::ReadBinding(IXMLDOMNode* state, TriggerBinding& binding) {
  std::wstring value;
  if (xml::GetAttribute(state, L"Handler", value)) binding.SetHandlerName(value);
  if (xml::GetAttribute(state, L"Name", value)) binding.SetState(value);
  // The Handler element is the state's first element; an indented file
  // carries white space before it.
  if (ComRef<IXMLDOMNode> element = xml::FirstElementChild(state)) {
    CHandlerXml handler;
    ReadHandlerElement(element.get(), handler);
    binding.SetHandler(handler);
  } else if (!m_handlers.empty()) {
    CHandlerXml handler;
    if (CopyListedHandler(binding.GetHandlerName(), handler)) binding.SetHandler(handler);
  }
}

std::vector<ButtonSlot> CDataServices::ReadButtons(IXMLDOMNodeList* buttons) {
  std::vector<ButtonSlot> slots;
  try {
    for (long i = 0, n = xml::Length(buttons); i < n; ++i) {
      ComRef<IXMLDOMNode> button = xml::Item(buttons, i);
      ButtonSlot slot;
      std::wstring number;
      if (xml::GetAttribute(button.get(), L"Number", number)) slot.SetNumber(TextToInt(number));
      std::unique_ptr<TriggerRecord> pending;
      ComRef<IXMLDOMNodeList> kids = xml::Children(button.get());
      for (long k = 0, kn = xml::Length(kids.get()); k < kn; ++k) {
        ComRef<IXMLDOMNode> trigger = xml::Item(kids.get(), k);
        if (xml::Name(trigger.get()) != L"Trigger") continue;
        auto record = std::make_unique<TriggerRecord>();
        std::wstring cls;
        if (xml::GetAttribute(trigger.get(), L"Class", cls)) record->SetClass(cls);
        std::vector<TriggerBinding> bindings;
        ComRef<IXMLDOMNodeList> parts = xml::Children(trigger.get());
        for (long p = 0, pn = xml::Length(parts.get()); p < pn; ++p) {
          ComRef<IXMLDOMNode> part = xml::Item(parts.get(), p);
          std::wstring partName = xml::Name(part.get());
          if (partName == L"PARAM") {
            StringMap params;
            if (ReadNodeAttributes(part.get(), params)) record->SetParams(params);
          } else if (partName == L"TriggerState") {
            TriggerBinding binding;
            ReadBinding(part.get(), binding);
            bindings.push_back(binding);
          }
        }
        record->SetBindings(bindings);
        pending = std::move(record);  // with several Trigger children the last counts
      }
      slot.SetTriggerRecord(pending.release());
      slots.push_back(slot);
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return slots;
}

std::vector<SoftTriggerRecord> CDataServices::ReadSoftTriggers(IXMLDOMNodeList* softTriggers) {
  std::vector<SoftTriggerRecord> triggers;
  try {
    ComRef<IXMLDOMNode> container = xml::Item(softTriggers, 0);
    if (xml::Length(softTriggers) < 1 || !container) return triggers;
    ComRef<IXMLDOMNodeList> kids = xml::Children(container.get());
    for (long i = 0, n = xml::Length(kids.get()); i < n; ++i) {
      ComRef<IXMLDOMNode> entry = xml::Item(kids.get(), i);
      if (xml::Name(entry.get()) != L"Trigger") continue;
      SoftTriggerRecord trigger;
      std::wstring cls;
      if (xml::GetAttribute(entry.get(), L"Class", cls)) trigger.SetClass(cls);
      ComRef<IXMLDOMNode> first = xml::FirstElementChild(entry.get());
      if (first) {
        StringMap params;
        if (xml::Name(first.get()) == L"PARAM" && ReadNodeAttributes(first.get(), params)) trigger.SetParams(params);
        ComRef<IXMLDOMNode> state = xml::LastElementChild(entry.get());
        StringMap stateAttributes;
        if (ReadNodeAttributes(state.get(), stateAttributes)) trigger.SetStateAttributes(stateAttributes);
        std::wstring handlerName;
        xml::GetAttribute(state.get(), L"Handler", handlerName);
        CHandlerXml handler;
        if (ComRef<IXMLDOMNode> element = xml::FirstElementChild(state.get())) {
          ReadHandlerElement(element.get(), handler);
          trigger.SetHandler(handler);
        } else if (!m_handlers.empty() && CopyListedHandler(handlerName, handler)) {
          trigger.SetHandler(handler);
        }
      }
      triggers.push_back(trigger);
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
  }
  return triggers;
}

}  // namespace datalib
