#include "UserXmlWriter.h"

#include <algorithm>
#include <cwchar>

#include "TextRuns.h"

namespace velmaris {

namespace {

using ornxml::ChildElementNoCase;
using ornxml::FindAttributeNoCase;

bool IsTextObject(const COXParserObject* object) { return object->GetType() == COXParserObject::PLAIN_TEXT; }

// The first element child whose attribute equals the value (no case).
COXParserElement* ChildWith(COXParserElement* parent, const wchar_t* attribute, const Text& value) {
  for (int i = 0; parent && i < parent->NumObjects(); ++i) {
    COXParserObject* object = parent->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* element = static_cast<COXParserElement*>(object);
    const COXAttribute* found = FindAttributeNoCase(element, attribute);
    if (found && _wcsicmp(found->GetStringValue(), value.c_str()) == 0) return element;
  }
  return nullptr;
}

COXParserElement* ChildOrNew(COXParserElement* parent, const wchar_t* name) {
  COXParserElement* found = ChildElementNoCase(parent, name, 0);
  return found ? found : parent->AddElement(name);
}

bool AddText(COXParserElement* element, const Text& text) {
  return element->AddObject(new COXParserObject(COXParserObject::PLAIN_TEXT, text.c_str()));
}

Text DecimalText(LONG value) {
  wchar_t text[16];
  swprintf(text, 16, L"%ld", value);
  return text;
}

}  // namespace

bool CUserXMLWriter::Write() {
  if (!EveryStateHasASet()) return false;
  ornxml::CXMLParser& user = m_owner->UserDocument();
  COXParserElement* source = user.FindElement(L"Source", nullptr, nullptr, nullptr);
  if (!source) {
    source = new COXParserElement(L"Source");
    if (!user.Document().AddObjectToElement(source)) {
      delete source;
      return false;
    }
  }
  if (!WriteUserOptions(source) || !WriteApps(source) || !WriteDevices(source)) return false;
  const Text& path = m_owner->UserFilePath();
  return !path.empty() && m_owner->UserFileMayBeWritten() && user.Document().WriteFile(path.c_str());
}

bool CUserXMLWriter::WriteUserOptions(COXParserElement* source) {
  ornxml::CXMLParser& user = m_owner->UserDocument();
  COXParserElement* options = user.FindElement(L"UserOptions", nullptr, nullptr, nullptr);
  if (!options) options = source->AddElement(L"UserOptions");
  if (!options) return false;
  for (const auto& [name, value] : m_owner->Options()) SetUserOption(options, name, value);
  return true;
}

bool CUserXMLWriter::SetUserOption(COXParserElement* options, const Text& name, const Text& value) {
  if (name.empty()) return false;
  for (int i = 0; i < options->NumObjects(); ++i) {
    COXParserObject* object = options->Object(i);
    if (object->GetType() != COXParserObject::ELEMENT) continue;
    auto* option = static_cast<COXParserElement*>(object);
    const COXAttribute* own = FindAttributeNoCase(option, L"Name");
    if (!own || _wcsicmp(own->GetStringValue(), name.c_str()) != 0) continue;
    for (int t = 0; t < option->NumObjects(); ++t) {
      if (!IsTextObject(option->Object(t))) continue;
      option->Object(t)->SetText((value.empty() ? value : DoubleBackslashes(value)).c_str());
      return true;
    }
  }
  COXParserElement* option = options->AddElement(L"UserOption");
  if (!option) return false;
  option->AddAttribute(L"Name", name.c_str());
  return AddText(option, DoubleBackslashes(value));
}

bool CUserXMLWriter::WriteApps(COXParserElement* source) {
  COXParserElement* apps = ChildElementNoCase(source, L"Apps", 0);
  if (apps) apps->ClearObjects();
  else apps = source->AddElement(L"Apps");
  if (!apps) return false;
  for (int i = 0; const wchar_t* program = m_owner->GetProgramName(i); ++i) {
    COXParserElement* app = apps->AddElement(L"App");
    if (!app) continue;
    if (!AddText(app, DoubleBackslashes(program))) return false;
  }
  return true;
}

bool CUserXMLWriter::EveryStateHasASet() {
  for (IDevice* device : m_owner->Devices()) {
    if (!device->IsSoftwareSupported()) continue;
    for (int i = 0; i < device->GetButtonCount(); ++i) {
      IButton* button = device->GetButton(i);
      ITrigger* trigger = button ? button->GetTrigger() : nullptr;
      for (int k = 0; trigger && trigger->GetState(k); ++k)
        if (!trigger->GetState(k)->GetHandlerSet()) return false;
    }
  }
  return true;
}

bool CUserXMLWriter::WriteDevices(COXParserElement* source) {
  ornxml::CXMLParser& user = m_owner->UserDocument();
  COXParserElement* devices = user.FindElement(L"Devices", nullptr, nullptr, nullptr);
  if (!devices) devices = source->AddElement(L"Devices");
  if (!devices) return false;
  for (IDevice* device : m_owner->Devices()) {
    if (!device->IsSoftwareSupported()) continue;
    COXParserElement* element =
        WriteObject(devices, device, ChildWith(devices, L"Model", device->GetModelIdText()), L"Device");
    if (!element) continue;
    if (COXParserElement* param = ChildElementNoCase(element, L"Param", 0)) param->DelAttribute(L"SwapButtons");
    COXParserElement* buttons = ChildOrNew(element, L"Buttons");
    if (!buttons) return false;
    for (int i = 0; i < device->GetButtonCount(); ++i) {
      IButton* button = device->GetButton(i);
      if (!button) continue;
      COXParserElement* own =
          WriteObject(buttons, button, ChildWith(buttons, L"Number", DecimalText(button->GetNumber())), L"Button");
      ITrigger* trigger = button->GetTrigger();
      if (!own || !trigger) continue;
      COXParserElement* triggerElement = WriteObject(own, trigger, ChildElementNoCase(own, L"Trigger", 0), L"Trigger");
      if (!triggerElement) continue;
      for (int k = 0; ITriggerState* state = trigger->GetState(k); ++k) {
        COXParserElement* stateElement = ChildWith(triggerElement, L"Name", state->GetName());
        if (!stateElement) stateElement = triggerElement->AddElement(L"TriggerState");
        if (!stateElement) return false;
        CHandlerSet* set = state->GetHandlerSet();
        if (!set) return false;
        stateElement->DelAttribute(L"HandlerSetGroup");
        stateElement->AddAttribute(L"Name", state->GetName());
        stateElement->AddAttribute(L"HandlerSet", set->GetName());
        stateElement->DelAttribute(L"DefaultHandlerSet");
        stateElement->ClearObjects();
        auto writeHandlers = [&](CHandlerSet* handlers, COXParserElement* parent) {
          for (int h = 0; h < handlers->GetCount(); ++h)
            if (IHandler* handler = handlers->GetHandler(h)) WriteObject(parent, handler, nullptr, L"Handler");
        };
        writeHandlers(set, stateElement);
        const LONG overrides = state->GetAppOverrideCount();
        for (int j = 0; j < overrides; ++j) {
          CHandlerSet* overrideSet = state->GetAppOverrideSet(j);
          if (!overrideSet) continue;
          COXParserElement* app = stateElement->AddElement(L"AppOverride");
          if (!app) continue;
          app->AddAttribute(L"App", state->GetAppOverrideProgram(j));
          app->AddAttribute(L"HandlerSet", overrideSet->GetName());
          writeHandlers(overrideSet, app);
        }
      }
    }
  }
  return true;
}

COXParserElement* CUserXMLWriter::WriteObject(COXParserElement* parent, IXMLSaved* object, COXParserElement* element,
                                              const wchar_t* tag) {
  if (!parent) return nullptr;
  if (!element) {
    element = parent->AddElement(tag);
    if (!element) return nullptr;
    Text classString;
    if (!object->GetClassString(classString)) return nullptr;
    AddClassAttributes(classString, element);
  }
  COXParserElement* param = ChildOrNew(element, L"Param");
  if (!param) return nullptr;
  object->OnParamsSaving();
  Text name, value;
  for (int position = 0; object->GetNextParam(name, value, position);) param->AddAttribute(name.c_str(), value.c_str());
  return element;
}

void CUserXMLWriter::AddClassAttributes(const Text& text, COXParserElement* element) {
  Text all = text;
  all.Trim();
  if (all.empty()) return;
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == L'"' && all[i + 1] == L' ') all[i] = L'?';
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(L'?', start);
    if (end == Text::npos) end = all.size();
    Text piece = all.substr(start, end - start);
    start = end + 1;
    piece.erase(std::remove(piece.begin(), piece.end(), L'"'), piece.end());
    piece.Trim();
    if (piece.empty()) continue;
    const size_t equals = piece.find(L'=');
    const Text name = piece.substr(0, equals);
    Text value;
    if (equals != Text::npos) {
      const size_t next = piece.find(L'=', equals + 1);
      value = piece.substr(equals + 1, next == Text::npos ? Text::npos : next - equals - 1);
    }
    if (!name.empty()) element->AddAttribute(name.c_str(), value.c_str());
  }
}

}  // namespace velmaris
