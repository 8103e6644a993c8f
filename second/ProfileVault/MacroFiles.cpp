// Macro files and handler conversion: every button's action of a profile as
// the primitive steps the macro builder encodes. Keystrokes and the built-in
// actions become macros; "Macro" handlers take their steps from the user's
// "macros.xml", translated from Windows key and mouse terms into HID terms.
#include <cwctype>

#include "HidKeys.h"
#include "ProfileVault.h"
#include "Settings.h"
#include "XmlDom.h"

using namespace datalib;

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (towlower(a[i]) != towlower(b[i])) return false;
  return true;
}

using profilevault::kKeys;
using profilevault::KeyRow;

struct BuiltIn {
  const wchar_t* name;
  std::vector<std::pair<const wchar_t*, int>> steps;
  BYTE singlekey, repeat, conditional;
};

const std::vector<BuiltIn>& BuiltIns() {
  static const std::vector<BuiltIn> table = [] {
    auto chord = [](int modifier, int key) {
      return std::vector<std::pair<const wchar_t*, int>>{
          {L"keydown", modifier}, {L"keydown", key}, {L"keyup", key}, {L"keyup", modifier}};
    };
    auto tap = [](int key) {
      return std::vector<std::pair<const wchar_t*, int>>{{L"keydown", key}, {L"keyup", key}};
    };
    auto click = [](int button) {
      return std::vector<std::pair<const wchar_t*, int>>{{L"mousedown", button}, {L"mouseup", button}};
    };
    auto consumer = [](int usage) { return std::vector<std::pair<const wchar_t*, int>>{{L"consumerkey", usage}}; };
    // The repeat steps carry a text parameter; -1 stands for "while".
    auto volume = [](int usage) {
      return std::vector<std::pair<const wchar_t*, int>>{{L"consumerkey", usage}, {L"delay", 100}, {L"repeat", -1}};
    };
    return std::vector<BuiltIn>{
        {L"Copy", chord(224, 6), 1, 0, 0},
        {L"Cut", chord(224, 27), 1, 0, 0},
        {L"Paste", chord(224, 25), 1, 0, 0},
        {L"ShowDesktop", chord(227, 7), 1, 0, 0},
        {L"CloseApplication", chord(226, 61), 1, 0, 0},
        {L"Undo", chord(224, 29), 1, 0, 0},
        {L"Redo", chord(224, 28), 1, 0, 0},
        {L"PageUp", tap(75), 1, 0, 0},
        {L"PageDown", tap(78), 1, 0, 0},
        {L"Open", chord(224, 18), 1, 0, 0},
        {L"LeftClick", click(1), 1, 0, 1},
        {L"RightClick", click(2), 1, 0, 1},
        {L"MiddleButton", click(3), 1, 0, 1},
        {L"DoubleClick",
         {{L"mousedown", 1}, {L"mouseup", 1}, {L"delay", 200}, {L"mousedown", 1}, {L"mouseup", 1}},
         0,
         0,
         0},
        {L"GenericMouseButton1", click(1), 1, 0, 1},
        {L"GenericMouseButton2", click(2), 1, 0, 1},
        {L"GenericMouseButton3", click(3), 1, 0, 1},
        {L"GenericMouseButton4", click(4), 1, 0, 1},
        {L"GenericMouseButton5", click(5), 1, 0, 1},
        {L"VOLUMEUP", volume(233), 1, 0, 0},
        {L"VOLUMEDOWN", volume(234), 1, 0, 0},
        {L"VOLUMEMUTE", consumer(226), 1, 0, 0},
        {L"PLAY", consumer(205), 1, 0, 0},
        {L"STOP", consumer(183), 1, 0, 0},
        {L"NEXT", consumer(181), 1, 0, 0},
        {L"AdvKeenSearch", consumer(545), 1, 0, 1},
        {L"PREVIOUS", consumer(182), 1, 0, 0},
    };
  }();
  return table;
}

MacroStep Step(const wchar_t* type, int value) {
  MacroStep s;
  s.type = type;
  s.parameter = value == -1 && s.type == L"repeat" ? L"while" : IntToText(value);
  return s;
}

// The mouse-button flags of a recorded step as a button number.
int ButtonFromFlag(int flag) {
  switch (flag) {
    case 1: case 2: return 1;
    case 4: case 8: return 2;
    case 16: case 32: return 3;
    case 64: case 128: return 4;
    case 256: case 512: return 5;
    default: return flag;
  }
}

MacroStep TranslateStep(const StringMap& attributes) {
  auto get = [&](const wchar_t* name, std::wstring* out) {
    auto it = attributes.find(name);
    if (it == attributes.end()) return false;
    *out = it->second;
    return true;
  };
  MacroStep step;
  get(L"type", &step.type);
  std::wstring value;
  for (const wchar_t* name : {L"makecode", L"delay", L"mousebutton", L"delta"}) get(name, &value);
  get(L"vkey", &step.virtualKey);
  get(L"flags", &step.flags);
  if (SameNoCase(step.type, L"keydown") || SameNoCase(step.type, L"keyup"))
    step.parameter =
        IntToText(UsageFromMakeCode(TextToInt(value), TextToInt(step.virtualKey), TextToInt(step.flags)));
  else if (SameNoCase(step.type, L"mousedown") || SameNoCase(step.type, L"mouseup"))
    step.parameter = IntToText(ButtonFromFlag(TextToInt(value)));
  else
    step.parameter = value;
  return step;
}

}  // namespace

int UsageFromMakeCode(int makeCode, int, int flags) {
  const bool special = (flags & 6) != 0;
  for (const KeyRow& row : kKeys) {
    if (row.scan == 0 || row.scan != makeCode) continue;
    if (special ? (row.flag != 0 && (row.flag & flags) != 0) : row.flag == 0) return row.usage;
  }
  return 0;
}

int UsageFromScanCode(int scanCode, bool extended) {
  for (const KeyRow& row : kKeys) {
    if (row.scan == 0 || row.scan != scanCode) continue;
    if (extended ? (row.flag == 2 || row.flag == 4) : row.flag == 0) return row.usage;
  }
  return 0;
}

void ConvertKeystroke(CHandlerInfo& handler, int, int modifiers, int scanCode, bool extended) {
  handler.steps.clear();
  const int usage = UsageFromScanCode(scanCode, extended);
  static const int kModifierUsage[] = {225, 224, 226};  // shift, control, alt
  for (int bit = 0; bit < 3; ++bit)
    if (modifiers & (1 << bit)) handler.steps.push_back(Step(L"keydown", kModifierUsage[bit]));
  if (usage > 0) {
    handler.steps.push_back(Step(L"keydown", usage));
    handler.steps.push_back(Step(L"keyup", usage));
  }
  for (int bit = 0; bit < 3; ++bit)
    if (modifiers & (1 << bit)) handler.steps.push_back(Step(L"keyup", kModifierUsage[bit]));
  handler.name = L"Macro";
  handler.singlekey = 1;
}

void ConvertBuiltInAction(CHandlerInfo& handler) {
  if (SameNoCase(handler.name, L"Macro")) return;
  for (const BuiltIn& row : BuiltIns()) {
    if (!SameNoCase(handler.name, row.name)) continue;
    handler.steps.clear();
    for (const auto& [type, value] : row.steps) handler.steps.push_back(Step(type, value));
    if (!handler.steps.empty()) {
      handler.name = L"Macro";
      handler.singlekey = row.singlekey;
      handler.repeat = row.repeat;
      handler.conditional = row.conditional;
    }
    return;
  }
}

std::wstring MacroFilePath() { return GetPathSetting(L"MacrosFilePath") + L"\\macros.xml"; }

bool MacroList::Load(const std::wstring& path) {
  m_path = path;
  m_macros.clear();
  CXmlWrap doc;
  if (!doc.CreateDocument() || !doc.Load(path)) return false;
  try {
    ComRef<IXMLDOMNodeList> macros = xml::Select(doc.Document(), L"//macro");
    for (long i = 0, n = xml::Length(macros.get()); i < n; ++i) {
      ComRef<IXMLDOMNode> node = xml::Item(macros.get(), i);
      StringMap attributes;
      CDataServices::ReadNodeAttributes(node.get(), attributes);
      MacroEntry macro;
      macro.name = attributes[L"name"];
      macro.guid = attributes[L"guid"];
      macro.type = attributes[L"type"];
      macro.singleKeystroke = SameNoCase(attributes[L"singlekeystroke"], L"1");
      ComRef<IXMLDOMNodeList> children = xml::Children(node.get());
      for (long k = 0, m = xml::Length(children.get()); k < m; ++k) {
        ComRef<IXMLDOMNode> child = xml::Item(children.get(), k);
        if (!xml::IsElement(child.get())) continue;
        StringMap stepAttributes;
        CDataServices::ReadNodeAttributes(child.get(), stepAttributes);
        macro.steps.push_back(TranslateStep(stepAttributes));
      }
      m_macros.push_back(std::move(macro));
    }
  } catch (const ComError& e) {
    PrintComError("Error DataService: %s\n", e);
    return false;
  }
  return true;
}

bool MacroList::Find(const std::wstring& guid, const MacroEntry** macro) const {
  for (const MacroEntry& m : m_macros)
    if (SameNoCase(m.guid, guid)) {
      *macro = &m;
      return true;
    }
  return false;
}

bool CProfileXml::GetMemoryManagerHandler(std::map<int, CHandlerInfo>& handlers) const {
  if (m_slots.empty()) return false;
  MacroList macros;
  macros.Load(MacroFilePath());
  for (const ButtonSlot& slot : m_slots) {
    CHandlerInfo info;
    const TriggerRecord* trigger = slot.GetTriggerRecord();
    if (trigger && !trigger->GetBindings().empty()) {
      const TriggerBinding& binding = trigger->GetBindings().front();
      const CHandlerXml& handler = binding.Handler();
      info.name = binding.GetHandlerName();
      if (SameNoCase(info.name, L"Macro")) {
        std::wstring guid;
        int type = 0;
        handler.GetStringParam(L"guid", guid);
        handler.GetIntParam(L"type", type);
        const MacroEntry* macro = nullptr;
        if (macros.Find(guid, &macro)) {
          info.steps = MacroList::ReadMacroSteps(*macro);
          if (macro->singleKeystroke)
            info.singlekey = 1;
          else if (type == 1)
            info.repeat = 1;
          else if (type == 2)
            info.type2 = 1;
        }
      } else if (SameNoCase(info.name, L"KeystrokeAssignment")) {
        int virtualKey = 0, modifier = 0, lParam = 0;
        handler.GetIntParam(L"VirtualKey", virtualKey);
        handler.GetIntParam(L"Modifier", modifier);
        handler.GetIntParam(L"LParam", lParam);
        ConvertKeystroke(info, virtualKey, modifier, (lParam >> 16) & 0xFF, ((lParam >> 24) & 1) != 0);
      } else {
        ConvertBuiltInAction(info);
      }
    }
    handlers.emplace(slot.GetNumber(), std::move(info));
  }
  return !handlers.empty();
}
