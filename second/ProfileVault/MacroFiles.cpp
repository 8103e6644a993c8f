// Macro files and handler conversion: every button's action of a profile as
// the primitive steps the macro builder encodes. Keystrokes and the built-in
// actions become macros; "Macro" handlers take their steps from the user's
// "macros.xml", translated from Windows key and mouse terms into HID terms.
#include <cwctype>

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

struct KeyRow {
  unsigned char usage;
  unsigned char scan;
  unsigned char flag;  // 2 extended, 4 Num Lock
};

// In table order: the first matching row wins.
constexpr KeyRow kKeys[] = {
    {0, 0, 0},      {4, 30, 0},     {5, 48, 0},     {6, 46, 0},     {7, 32, 0},     {8, 18, 0},     {9, 33, 0},
    {10, 34, 0},    {11, 35, 0},    {12, 23, 0},    {13, 36, 0},    {14, 37, 0},    {15, 38, 0},    {16, 50, 0},
    {16, 50, 0},    {17, 49, 0},    {18, 24, 0},    {19, 25, 0},    {20, 16, 0},    {21, 19, 0},    {22, 31, 0},
    {23, 20, 0},    {24, 22, 0},    {25, 47, 0},    {26, 17, 0},    {27, 45, 0},    {28, 21, 0},    {29, 44, 0},
    {30, 2, 0},     {31, 3, 0},     {32, 4, 0},     {33, 5, 0},     {34, 6, 0},     {35, 7, 0},     {36, 8, 0},
    {37, 9, 0},     {38, 10, 0},    {39, 11, 0},    {40, 28, 0},    {41, 1, 0},     {42, 14, 0},    {43, 15, 0},
    {44, 57, 0},    {45, 12, 0},    {46, 13, 0},    {47, 26, 0},    {48, 27, 0},    {49, 43, 0},    {50, 43, 0},
    {51, 39, 0},    {52, 40, 0},    {53, 41, 0},    {54, 51, 0},    {55, 52, 0},    {56, 53, 0},    {57, 58, 0},
    {58, 59, 0},    {59, 60, 0},    {60, 61, 0},    {61, 62, 0},    {62, 63, 0},    {63, 64, 0},    {64, 65, 0},
    {65, 66, 0},    {66, 67, 0},    {67, 68, 0},    {68, 87, 0},    {69, 88, 0},    {70, 55, 2},    {71, 70, 0},
    {72, 70, 2},    {72, 198, 2},   {72, 69, 0},    {72, 197, 0},   {73, 82, 2},    {74, 71, 2},    {75, 73, 2},
    {76, 83, 2},    {77, 79, 2},    {78, 81, 2},    {79, 77, 2},    {80, 75, 2},    {81, 80, 2},    {82, 72, 2},
    {83, 69, 4},    {84, 53, 2},    {85, 55, 0},    {86, 74, 0},    {87, 78, 0},    {88, 28, 2},    {89, 79, 0},
    {90, 80, 0},    {91, 81, 0},    {92, 75, 0},    {93, 76, 0},    {94, 77, 0},    {95, 71, 0},    {96, 72, 0},
    {97, 73, 0},    {98, 82, 0},    {99, 83, 0},    {100, 86, 0},   {101, 93, 2},   {102, 94, 2},   {103, 89, 0},
    {104, 100, 0},  {105, 101, 0},  {106, 102, 0},  {107, 103, 0},  {108, 104, 0},  {109, 105, 0},  {110, 106, 0},
    {111, 107, 0},  {112, 108, 0},  {113, 109, 0},  {114, 110, 0},  {115, 118, 0},  {133, 126, 0},  {135, 115, 0},
    {136, 112, 0},  {137, 125, 0},  {138, 121, 0},  {139, 123, 0},  {140, 92, 0},   {144, 242, 0},  {145, 241, 0},
    {146, 120, 0},  {147, 119, 0},  {148, 118, 0},  {224, 29, 0},   {225, 42, 0},   {226, 56, 0},   {227, 91, 2},
    {228, 29, 2},   {229, 54, 0},   {230, 56, 2},   {231, 92, 2},
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 137);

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
