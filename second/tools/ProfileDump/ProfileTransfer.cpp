#include "ProfileTransfer.h"

#include <windows.h>

#include <cwchar>
#include <set>
#include <utility>
#include <vector>

#include "EditorStrings.h"
#include "FileSave.h"

namespace profiledump {

namespace {

// ---- Profiles and the profile map ----

bool ProfileMapOf(const std::wstring& profile, std::wstring& map, std::wstring& name) {
  size_t at = profile.rfind(L"\\profiles");
  if (at == std::wstring::npos || at == 0) return false;
  map = profile.substr(0, at + 1) + L"profilemap.xml";
  std::wstring file = profile.substr(profile.find_last_of(L'\\') + 1);
  size_t dot = file.rfind(L'.');
  name = file.substr(0, dot == std::wstring::npos ? 0 : dot);
  return true;
}

unsigned long Hex(const std::wstring& text) { return wcstoul(text.c_str(), nullptr, 16); }

// ---- Macros carried with a profile ----

struct MacroCopy {
  std::wstring name, guid;
  std::vector<std::vector<std::pair<std::wstring, std::wstring>>> events;
};

const std::vector<const wchar_t*>& EventAttributes(const std::wstring& type) {
  static const std::vector<const wchar_t*> key{L"makecode", L"vkey", L"flags"}, delay{L"delay"},
      button{L"mousebutton"}, wheel{L"delta"}, none;
  if (type == L"keydown" || type == L"keyup") return key;
  if (type == L"delay") return delay;
  if (type == L"mousedown" || type == L"mouseup") return button;
  if (type == L"mousewheel") return wheel;
  return none;
}

// The current child `macro` of the cursor, by the transfer rules: name,
// identifier and the events with the attributes of their type.
MacroCopy ReadMacro(CXmlCursor& doc) {
  MacroCopy macro;
  doc.IntoElem();
  macro.name = doc.GetAttrib(L"name");
  macro.guid = doc.GetAttrib(L"guid");
  while (doc.FindChildElem(L"event")) {
    doc.IntoElem();
    std::wstring type = doc.GetAttrib(L"type");
    std::vector<std::pair<std::wstring, std::wstring>> event{{L"type", type}};
    for (const wchar_t* name : EventAttributes(type)) event.emplace_back(name, doc.GetAttrib(name));
    macro.events.push_back(std::move(event));
    doc.OutOfElem();
  }
  doc.OutOfElem();
  return macro;
}

// Fills the cursor's current child (just placed) with the copy.
void FillMacro(CXmlCursor& doc, const MacroCopy& macro) {
  doc.IntoElem();
  doc.SetAttrib(L"name", macro.name);
  doc.SetAttrib(L"guid", macro.guid);
  for (const auto& event : macro.events) {
    doc.AddChildElem(L"event");
    doc.IntoElem();
    for (const auto& [name, value] : event) doc.SetAttrib(name, value);
    doc.OutOfElem();
  }
  doc.OutOfElem();
}

std::set<std::wstring> UsedIdentifiers(const MacroAssignments& assignments) {
  std::set<std::wstring> used;
  for (const auto& entry : assignments) used.insert(entry.second);
  return used;
}

std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder) + name;
}

// ---- Profile lines ----

// The file's lines as text mode reads them: split at LF, CR LF read as LF.
bool ReadLines(const std::wstring& path, std::vector<std::string>& lines) {
  std::string bytes;
  if (!filesave::ReadWhole(path, bytes)) return false;
  lines.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(start, end - start);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Each line with CR LF, then the tail; the file is replaced whole, so a
// write cut short leaves it as it was.
bool WriteLines(const std::wstring& path, const std::vector<std::string>& lines, const std::string& tail) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  bytes += tail;
  return filesave::SaveWhole(path, bytes.data(), bytes.size(), L"pdl");
}

// The source's bytes as the destination's, replaced whole.
bool CopyWhole(const std::wstring& source, const std::wstring& destination) {
  std::string bytes;
  return filesave::ReadWhole(source, bytes) && filesave::SaveWhole(destination, bytes.data(), bytes.size(), L"pdl");
}

std::string Trimmed(const std::string& line) {
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool Contains(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

constexpr char kSourceEnd[] = "</Source>";

}  // namespace

int CollectMacroAssignments(const std::wstring& profile, MacroAssignments& assignments) {
  CXmlCursor doc;
  if (!doc.Load(profile)) return 0;
  int result = 0;
  while (doc.FindChildElem(L"Device")) {
    doc.IntoElem();
    while (doc.FindChildElem(L"Buttons")) {
      doc.IntoElem();
      while (doc.FindChildElem(L"Button")) {
        doc.IntoElem();
        int number = static_cast<int>(wcstol(doc.GetAttrib(L"Number").c_str(), nullptr, 10));
        if (number == 0) return result;
        while (doc.FindChildElem(L"Trigger")) {
          doc.IntoElem();
          while (doc.FindChildElem(L"TriggerState")) {
            doc.IntoElem();
            std::wstring handler = doc.GetAttrib(L"Handler");
            if (!handler.empty() && result == 0) result = 1;
            while (handler == L"Macro" && doc.FindChildElem(L"Handler")) {
              doc.IntoElem();
              while (doc.FindChildElem(L"Param")) {
                doc.IntoElem();
                std::wstring guid = doc.GetAttrib(L"guid");
                if (guid.size() > 15) {
                  result = 2;
                  assignments.emplace(number, guid);  // a button keeps its first
                }
                doc.OutOfElem();
              }
              doc.OutOfElem();
            }
            doc.OutOfElem();
          }
          doc.OutOfElem();
        }
        doc.OutOfElem();
      }
      doc.OutOfElem();
    }
    doc.OutOfElem();
  }
  return result;
}

bool RegisterInProfileMap(const std::wstring& profile) {
  std::wstring mapPath, name;
  if (!ProfileMapOf(profile, mapPath, name)) return false;
  CXmlCursor map;
  if (!map.Load(mapPath)) return false;
  while (map.FindChildElem(L"profiles")) {
    map.IntoElem();
    while (map.FindChildElem(L"profile")) {
      map.IntoElem();
      if (_wcsicmp(map.GetAttrib(L"Name").c_str(), name.c_str()) == 0) {
        map.SetAttrib(L"Flag", L"TRUE");
        map.SetAttrib(L"Burn", L"0");
        map.SetAttrib(L"Index", L"-1");
        return map.Save(mapPath);
      }
      map.OutOfElem();
    }
    map.OutOfElem();
  }
  map.ResetPos();
  if (!map.FindChildElem(L"profiles")) return false;
  map.IntoElem();
  map.AddChildElem(L"profile");
  map.IntoElem();
  map.SetAttrib(L"Name", name);
  map.SetAttrib(L"Description", std::wstring());
  map.SetAttrib(L"Flag", L"TRUE");
  map.SetAttrib(L"Burn", L"0");
  map.SetAttrib(L"Index", L"-1");
  return map.Save(mapPath);
}

bool EnsureMacroFile(const std::wstring& macroFile) {
  if (GetFileAttributesW(macroFile.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  std::wstring stringsFile, name;
  if (!tarvmacro::GetStringsFilePath(stringsFile)) return false;
  tarvmacro::EditorStrings strings;
  if (strings.Load(stringsFile)) strings.Lookup(L"STR_NEW_MACRO", name);
  if (name.size() > 1023) name.resize(1023);
  tarvmacro::WriteDefaultMacroFile(macroFile, name);
  return true;
}

bool ModelsFit(const std::wstring& profileModel, const std::wstring& targetModel) {
  unsigned long source = Hex(profileModel), target = Hex(targetModel);
  if (source == 0x1000086 || source == 0x1000093) return target == 0x1000086 || target == 0x1000093;
  if (source == 0x100009D || source == 0x10000AA) return target == source;
  return false;
}

bool ExportWithMacros(const std::wstring& source, const std::wstring& destination, const std::wstring& macroFile,
                      const MacroAssignments& assignments) {
  CXmlCursor macros;
  if (!macros.Load(macroFile)) return false;
  std::vector<std::string> lines;
  if (!ReadLines(source, lines)) return false;
  // The block goes where the root's end tag stood, which must be a line of
  // its own.
  std::vector<std::string> kept;
  bool ended = false;
  for (const std::string& line : lines) {
    if (!Contains(line, kSourceEnd)) kept.push_back(line);
    else if (Trimmed(line) != kSourceEnd) return false;
    else ended = true;
  }
  // Without its end tag the profile is no document: the block and an end
  // tag after it would make a file nobody can read back.
  if (!ended) return false;
  std::set<std::wstring> used = UsedIdentifiers(assignments);
  CXmlCursor transfer;
  transfer.AddElem(L"macros");
  while (macros.FindChildElem(L"macro")) {
    MacroCopy macro = ReadMacro(macros);
    if (!used.count(macro.guid)) continue;
    transfer.AddChildElem(L"macro");
    FillMacro(transfer, macro);
  }
  const std::wstring transferFile = TempFile(L"TmpMacro.Data");
  std::vector<std::string> block;
  if (!transfer.Save(transferFile) || !ReadLines(transferFile, block)) return false;
  kept.insert(kept.end(), block.begin(), block.end());
  if (!WriteLines(destination, kept, kSourceEnd)) return false;
  DeleteFileW(transferFile.c_str());
  return true;
}

bool ImportWithMacros(const std::wstring& source, const std::wstring& destination, const std::wstring& macroFile,
                      const std::wstring& targetModel, const MacroAssignments& assignments, int& code) {
  std::vector<std::string> lines;
  if (!ReadLines(source, lines)) return false;
  size_t first = 0;
  while (first < lines.size() && !Contains(lines[first], "<macros>") && Trimmed(lines[first]) != "<macros/>") ++first;
  if (first == lines.size()) return false;
  // The block must start on a line of its own: what shares the line would
  // be lost from the profile.
  std::string opening = Trimmed(lines[first]);
  bool empty = opening == "<macros/>";
  if (!empty && opening.compare(0, 8, "<macros>") != 0) return false;
  size_t last = first;
  while (!empty && last < lines.size() && !Contains(lines[last], "</macros>")) ++last;
  if (last == lines.size()) last = lines.size() - 1;
  const std::wstring transferFile = TempFile(L"tmp.data");
  if (!WriteLines(transferFile, std::vector<std::string>(lines.begin() + first, lines.begin() + last + 1), "")) {
    return false;
  }
  if (!WriteLines(destination, std::vector<std::string>(lines.begin(), lines.begin() + first), kSourceEnd)) {
    return false;
  }
  bool presetsChanged = false;
  ConvertProfileForModel(targetModel, destination, presetsChanged, code);
  const bool merged = MergeMacros(macroFile, transferFile, assignments);
  DeleteFileW(transferFile.c_str());
  // A macro file that could not be written leaves the profile's macros out:
  // no success then.
  return merged;
}

bool MergeMacros(const std::wstring& macroFile, const std::wstring& transferFile,
                 const MacroAssignments& assignments) {
  CXmlCursor macros;
  if (!macros.Load(macroFile)) return true;
  // The transfer block's macros, in order; each is used once.
  std::vector<MacroCopy> carried;
  CXmlCursor transfer;
  if (transfer.Load(transferFile)) {
    while (transfer.FindChildElem(L"macro")) carried.push_back(ReadMacro(transfer));
  }
  auto take = [&carried](const std::wstring& guid, MacroCopy& out) {
    for (auto it = carried.begin(); it != carried.end(); ++it) {
      if (it->guid == guid) {
        out = std::move(*it);
        carried.erase(it);
        return true;
      }
    }
    return false;
  };
  std::set<std::wstring> used = UsedIdentifiers(assignments);
  while (macros.FindChildElem(L"macro")) {
    std::wstring guid = ReadMacro(macros).guid;
    MacroCopy replacement;
    if (!used.count(guid) || !take(guid, replacement)) continue;
    // The copy takes the local macro's place.
    macros.InsertChildElem(L"macro");
    FillMacro(macros, replacement);
    macros.FindChildElem(L"macro");
    macros.IntoElem();
    macros.RemoveElem();
    macros.OutOfElem();
  }
  // New ones follow the last local macro, each after the one before.
  CXmlCursor last(macros);
  last.ResetPos();
  bool any = false;
  while (last.FindChildElem(L"macro")) any = true;
  if (!any) last.ResetPos();  // adds go last below the root
  for (const MacroCopy& macro : carried) {
    if (macro.name.empty() || macro.guid.empty()) continue;
    last.AddChildElem(L"macro");
    FillMacro(last, macro);
  }
  return last.Save(macroFile);
}

int RunProfileDump(int argc, const wchar_t* const* argv) {
  if (argc < 5) return 0;
  const std::wstring source = argv[1], destination = argv[2], target = argv[4];
  const bool import = wcstol(argv[3], nullptr, 10) != 0;
  std::wstring macroFile;
  if (!tarvmacro::GetMacrosFilePath(macroFile)) return 0;
  MacroAssignments assignments;
  int actions = CollectMacroAssignments(source, assignments);
  if (!EnsureMacroFile(macroFile) || actions == 0) return 0;

  CXmlCursor profile;
  if (!profile.Load(source)) return 0;
  std::wstring model;
  if (profile.FindChildElem(L"Device")) {
    profile.IntoElem();
    model = profile.GetAttrib(L"Model");
  }
  if (!ModelsFit(model, target)) return 4;

  const bool sameFile = _wcsicmp(source.c_str(), destination.c_str()) == 0;
  if (import) {
    if (sameFile) return RegisterInProfileMap(destination) ? 1 : 0;
    int code = 0;
    if (actions == 2) {
      if (!ImportWithMacros(source, destination, macroFile, target, assignments, code)) return 0;
    } else {
      if (!CopyWhole(source, destination)) return 0;
      bool presetsChanged = false;
      ConvertProfileForModel(target, destination, presetsChanged, code);
    }
    if (!RegisterInProfileMap(destination)) return 0;
    return code == 2 || code == 3 ? code : 1;
  }
  // An export onto its own source would read what it is writing.
  if (sameFile) return 0;
  if (actions == 2) return ExportWithMacros(source, destination, macroFile, assignments) ? 1 : 0;
  return CopyWhole(source, destination) ? 1 : 0;
}

}  // namespace profiledump
