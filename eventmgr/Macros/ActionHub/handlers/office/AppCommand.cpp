#include "AppCommand.h"

#include <cwchar>

#include "AppCmdParser.h"
#include "FileName.h"
#include "KeystrokeAssignment.h"
#include "OrnXML.h"
#include "SendKeys.h"
#include "VerInfo.h"

namespace orn {

namespace {

struct Language {
  const wchar_t* code;
  WORD id;
};

const Language kLanguages[] = {
    {L"ENU", 0x0009}, {L"CHT", 0x0404}, {L"CHS", 0x0804}, {L"FRA", 0x040C}, {L"KOR", 0x0412}, {L"NOR", 0x0014},
    {L"PTB", 0x0416}, {L"JPN", 0x0011}, {L"ITA", 0x0410}, {L"DAN", 0x0006}, {L"FIN", 0x000B}, {L"ESP", 0x040A},
    {L"DEU", 0x0407}, {L"NLD", 0x0413}, {L"RUS", 0x0019}, {L"PTG", 0x0816}, {L"SVE", 0x041D}, {L"ELL", 0x0408},
};

struct BuiltIn {
  const wchar_t* command;
  const wchar_t* keys;
};

const BuiltIn kBuiltIn[] = {
    {L"Undo", L"^z"}, {L"Redo", L"^y"},  {L"Save", L"^s"}, {L"New", L"^n"},
    {L"Print", L"^p"}, {L"Reply", L"^r"}, {L"Send", L"%s"}, {L"Forward", L"^f"},
};

// VirtualKey, LParam, Modifier of the keystroke handler.
struct Fixed {
  const wchar_t* command;
  const wchar_t* word[3];
  const wchar_t* other[3];
};

const Fixed kFixed[] = {
    {L"Undo", {L"8", L"537788417", L"4"}, {L"90", L"2883585", L"2"}},
    {L"Redo", {L"115", L"4063233", L"0"}, {L"89", L"1376257", L"2"}},
    {L"Print", {L"80", L"1638401", L"2"}, {L"80", L"1638401", L"2"}},
    {L"Save", {L"123", L"5767169", L"1"}, {L"83", L"2031617", L"2"}},
};

CStdStr<wchar_t> g_language = L"ENU";
bool g_languageKnown = false;
CStdStr<wchar_t> g_folder;
KeyboardLayoutFn g_layout = &GetKeyboardLayout;
CStdStr<wchar_t> g_loaded;  // the path the parser was pointed at

bool Same(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

const wchar_t* Attribute(COXParserElement* element, const wchar_t* name) {
  const COXAttribute* attribute = ornxml::FindAttributeNoCase(element, name);
  return attribute ? attribute->GetStringValue() : nullptr;
}

// The element children of parent named name, in order; a visitor answering
// false ends the walk.
template <class Visit>
void Children(COXParserElement* parent, const wchar_t* name, Visit visit) {
  for (int i = 0; i < parent->NumObjects(); ++i) {
    COXParserObject* child = parent->Object(i);
    if (child->GetType() != COXParserObject::ELEMENT) continue;
    auto* element = static_cast<COXParserElement*>(child);
    if (Same(element->GetName(), name) && !visit(element)) return;
  }
}

// The "Command" of the last "Action" of parent named command, read until an
// action without "Name" or a matching one without "Command".
void ActionKeys(COXParserElement* parent, const wchar_t* command, CStdStr<wchar_t>& keys) {
  Children(parent, L"Action", [&](COXParserElement* action) {
    const wchar_t* name = Attribute(action, L"Name");
    if (!name) return false;
    if (!Same(name, command)) return true;
    const wchar_t* text = Attribute(action, L"Command");
    if (!text) return false;
    keys = text;
    return true;
  });
}

CStdStr<wchar_t> FilePath() {
  if (g_folder.empty()) return CFileName(CFileName::ExeInstance, L"AppCmd", L".xml").c_str();
  CStdStr<wchar_t> path = g_folder;
  if (path.back() != L'\\') path += L'\\';
  return path + L"AppCmd.xml";
}

// Points the parser at the file, reading it when it is another than before.
void Load() {
  const CStdStr<wchar_t> path = FilePath();
  if (g_loaded == path) {
    GetAppCmdParser().ReloadIfChanged();
    return;
  }
  g_loaded = path;
  GetAppCmdParser().SetFile(path.c_str(), L"AppCmd");
}

void DetermineLanguage() {
  Load();
  const WORD layout = LOWORD(reinterpret_cast<ULONG_PTR>(g_layout(0)));
  const Language* matches[sizeof kLanguages / sizeof kLanguages[0]];
  size_t count = 0;
  for (const Language& language : kLanguages)
    if ((language.id & 0x3FF) == (layout & 0x3FF)) matches[count++] = &language;
  const Language* chosen = nullptr;
  if (count == 1) {
    chosen = matches[0];
  } else {
    for (size_t i = 0; i < count && !chosen; ++i)
      if ((matches[i]->id >> 10) == (layout >> 10)) chosen = matches[i];
  }
  if (!chosen) return;
  g_language = chosen->code;
  g_languageKnown = true;
}

void SendFixedKeystroke(const wchar_t* command, const CStdStr<wchar_t>& exeName) {
  for (const Fixed& fixed : kFixed) {
    if (!Same(fixed.command, command)) continue;
    const wchar_t* const* values = Same(exeName.c_str(), L"winword.exe") ? fixed.word : fixed.other;
    auto* handler = new HandlerKeystrokeAssignment;
    handler->SetParam(L"VirtualKey", values[0]);
    handler->SetParam(L"LParam", values[1]);
    handler->SetParam(L"Modifier", values[2]);
    handler->SetParam(L"DisplayName", L"");
    handler->Go(nullptr, nullptr);
    handler->Stop(nullptr, nullptr, 0);
    handler->ReleaseAndDelete();
    return;
  }
}

}  // namespace

void SetAppCommandFolder(const wchar_t* folder) {
  g_folder = folder ? folder : L"";
  // Nothing read from the folder before stays.
  g_loaded.clear();
  GetAppCmdParser().SetFile(L"", nullptr);
  SetAppCommandLayoutSource(g_layout);
}

void SetAppCommandLayoutSource(KeyboardLayoutFn source) {
  g_layout = source ? source : &GetKeyboardLayout;
  g_language = L"ENU";
  g_languageKnown = false;
}

bool ExecuteAppCommand(const wchar_t* command, IRunningApplicationInfo* appInfo) {
  if (!command || !*command || !appInfo) return false;
  const CStdStr<wchar_t> exeName = appInfo->exeName();
  CStdStr<wchar_t> versionText;
  if (CVerNum* version = appInfo->version())
    versionText = std::to_wstring(version->GetMajor()) + L"." + std::to_wstring(version->GetMinor());

  if (!g_languageKnown) DetermineLanguage();
  Load();
  COXParserElement* languages = GetAppCmdParser().FindElement(L"Languages", -1, nullptr);
  if (!languages) return false;

  bool found = false;
  bool nameless = false;
  CStdStr<wchar_t> versionKeys, appDefaultKeys, defaultKeys;
  Children(languages, L"LangId", [&](COXParserElement* langId) {
    const wchar_t* code = Attribute(langId, L"Name");
    if (!code) {
      nameless = true;
      return false;
    }
    if (!Same(code, g_language.c_str())) return true;
    Children(langId, L"AppIds", [&](COXParserElement* appIds) {
      Children(appIds, L"AppId", [&](COXParserElement* appId) {
        const wchar_t* app = Attribute(appId, L"Name");
        if (!app) return false;
        if (Same(app, exeName.c_str())) {
          found = true;
          Children(appId, L"Versions", [&](COXParserElement* versions) {
            Children(versions, L"Version", [&](COXParserElement* version) {
              const wchar_t* text = Attribute(version, L"Name");
              if (!text) return false;
              if (Same(text, versionText.c_str())) ActionKeys(version, command, versionKeys);
              if (Same(text, L"Default")) ActionKeys(version, command, appDefaultKeys);
              return true;
            });
            return true;
          });
        } else if (Same(app, L"Default")) {
          ActionKeys(appId, command, defaultKeys);
        }
        return true;
      });
      return true;
    });
    return true;
  });
  if (nameless) return false;

  CStdStr<wchar_t> keys;
  if (found) keys = !versionKeys.empty() ? versionKeys : !appDefaultKeys.empty() ? appDefaultKeys : defaultKeys;
  else keys = defaultKeys;
  if (keys.empty()) {
    for (const BuiltIn& entry : kBuiltIn) {
      if (Same(entry.command, command)) {
        keys = entry.keys;
        break;
      }
    }
  }

  if (g_language == L"RUS") {
    SendFixedKeystroke(command, exeName);
    return true;
  }
  return SendKeys(keys.c_str()) == SKERR_NONE;
}

}  // namespace orn
