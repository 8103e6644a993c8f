#include "MacroDocument.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <utility>

#include "KeyNames.h"

namespace tarvmacro {

namespace {

constexpr size_t kMaxName = 260;
constexpr size_t kMaxRowText = 1024;

int ImageOfType(const std::wstring& type) {
  static const wchar_t* const kTypes[] = {L"keydown", L"keyup", L"mousedown", L"mouseup", L"mousewheel", L"delay"};
  for (int i = 0; i < 6; ++i) {
    if (type == kTypes[i]) return i;
  }
  return -1;
}

USHORT Number(const CXmlCursor& doc, const wchar_t* name) {
  return static_cast<USHORT>(wcstol(doc.GetAttrib(name).c_str(), nullptr, 10));
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// A delay row's text without its unit " ms".
std::wstring WithoutUnit(const std::wstring& text) { return text.substr(0, text.size() > 3 ? text.size() - 3 : 0); }

}  // namespace

MacroDocument::MacroDocument(std::wstring path, std::wstring folder, std::wstring defaultName)
    : path_(std::move(path)), folder_(std::move(folder)), defaultName_(std::move(defaultName)) {}

MacroDocument::LoadResult MacroDocument::Load() {
  loaded_ = doc_.Load(path_);
  if (loaded_) return LoadResult::Loaded;
  if (folder_.empty()) return LoadResult::NoFolder;
  // The folder must take a file that reads back before the broken one goes.
  const std::wstring probe = folder_ + L"tmp.xml";
  WriteDefaultMacroFile(probe, defaultName_);
  bool probed = doc_.Load(probe);
  DeleteFileW(probe.c_str());
  if (!probed) return LoadResult::NotLoaded;
  WriteDefaultAndLoad();
  return loaded_ ? LoadResult::Loaded : LoadResult::NotLoaded;
}

void MacroDocument::WriteDefaultAndLoad() {
  WriteDefaultMacroFile(path_, defaultName_);
  loaded_ = doc_.Load(path_);
}

bool MacroDocument::ToMacro(CXmlCursor& doc, int macro) const {
  if (!loaded_ || macro < 0) return false;
  doc.ResetPos();
  for (int i = 0; i <= macro; ++i) {
    if (!doc.FindChildElem(L"macro")) return false;
  }
  return doc.IntoElem();
}

bool MacroDocument::ToEvent(CXmlCursor& doc, int macro, int row) const {
  if (!ToMacro(doc, macro) || row < 0) return false;
  for (int seen = 0; doc.FindChildElem(L"event");) {
    doc.IntoElem();
    bool known = ImageOfType(doc.GetAttrib(L"type")) >= 0;
    doc.OutOfElem();  // the event is the current child again
    if (known && seen++ == row) return true;
  }
  return false;
}

std::vector<std::wstring> MacroDocument::MacroNames() {
  std::vector<std::wstring> names;
  if (!loaded_) return names;
  doc_.ResetPos();
  while (doc_.FindChildElem(L"macro")) {
    doc_.IntoElem();
    names.push_back(doc_.GetAttrib(L"name"));
    doc_.OutOfElem();
  }
  if (names.empty()) WriteDefaultAndLoad();
  return names;
}

bool MacroDocument::IsSingleKeystroke(int macro) const {
  CXmlCursor doc(doc_);
  return ToMacro(doc, macro) && doc.GetAttrib(L"singlekeystroke") == L"1";
}

std::vector<EventRow> MacroDocument::Events(int macro, const EditorStrings& strings) const {
  std::vector<EventRow> rows;
  CXmlCursor doc(doc_);
  if (!ToMacro(doc, macro)) return rows;
  while (doc.FindChildElem(L"event")) {
    doc.IntoElem();
    EventRow row;
    row.image = ImageOfType(doc.GetAttrib(L"type"));
    switch (row.image) {
      case kKeyDown:
      case kKeyUp:
        row.text = Upper(GetKeyDisplayName(Number(doc, L"makecode"), Number(doc, L"flags"), Number(doc, L"vkey")));
        break;
      case kDelay: row.text = doc.GetAttrib(L"delay") + L" ms"; break;
      case kMouseDown:
      case kMouseUp: row.text = GetMouseEventName(Number(doc, L"mousebutton"), strings); break;
      case kMouseWheel:
        // Only a backward turn is negative; "0" counts as forward.
        row.text = GetMouseEventName(wcstol(doc.GetAttrib(L"delta").c_str(), nullptr, 10) < 0 ? kWheelBackwardName
                                                                                               : kWheelForwardName,
                                     strings);
        break;
      default: break;
    }
    if (row.image >= 0) rows.push_back(std::move(row));
    doc.OutOfElem();
  }
  return rows;
}

void MacroDocument::AddMacro(int row, const std::wstring& name, bool singleKeystroke) {
  if (!loaded_) return;
  doc_.ResetPos();
  bool any = false;
  for (int count = 1; doc_.FindChildElem(L"macro"); ++count) {
    any = true;
    if (count != row) continue;
    doc_.AddChildElem(L"macro");
    doc_.IntoElem();
    doc_.SetAttrib(L"name", name.substr(0, kMaxName));
    doc_.SetAttrib(L"guid", NewMacroGuid());
    doc_.SetAttrib(L"singlekeystroke", singleKeystroke ? L"1" : L"0");
    return;
  }
  if (!any) {
    DeleteFileW(path_.c_str());
    WriteDefaultAndLoad();
  }
}

void MacroDocument::RenameMacro(int macro, const std::wstring& name) {
  if (ToMacro(doc_, macro)) doc_.SetAttrib(L"name", name.substr(0, kMaxName));
}

void MacroDocument::DeleteMacro(int macro) {
  if (ToMacro(doc_, macro)) doc_.RemoveElem();
}

void MacroDocument::SetMacroType(int macro, bool singleKeystroke) {
  if (ToMacro(doc_, macro)) doc_.SetAttrib(L"singlekeystroke", singleKeystroke ? L"1" : L"0");
}

void MacroDocument::ClearMacroEvents(int macro) {
  if (!ToMacro(doc_, macro)) return;
  while (doc_.FindChildElem(L"event")) {
    doc_.IntoElem();
    doc_.RemoveElem();
    doc_.OutOfElem();
  }
}

bool MacroDocument::MacroNameExists(const std::wstring& name) const {
  if (!loaded_) return false;
  CXmlCursor doc(doc_);
  doc.ResetPos();
  while (doc.FindChildElem(L"macro")) {
    doc.IntoElem();
    if (doc.GetAttrib(L"name") == name) return true;
    doc.OutOfElem();
  }
  return false;
}

void MacroDocument::StoreEvent(int macro, int row, const EventRow& shown, USHORT first, USHORT second, USHORT third) {
  if (ToEvent(doc_, macro, row)) {
    doc_.InsertChildElem(L"event");
  } else {
    if (!ToMacro(doc_, macro)) return;
    while (doc_.FindChildElem(L"event")) continue;  // to the last
    doc_.AddChildElem(L"event");
  }
  doc_.IntoElem();
  const std::wstring text = shown.text.substr(0, kMaxRowText);
  switch (shown.image) {
    case kKeyDown:
    case kKeyUp:
      doc_.SetAttrib(L"type", shown.image == kKeyDown ? L"keydown" : L"keyup");
      doc_.SetAttrib(L"makecode", std::to_wstring(first));
      doc_.SetAttrib(L"vkey", std::to_wstring(third));
      doc_.SetAttrib(L"flags", std::to_wstring(second));
      break;
    case kDelay:
      doc_.SetAttrib(L"type", L"delay");
      doc_.SetAttrib(L"delay", WithoutUnit(text));
      break;
    case kMouseDown:
    case kMouseUp:
      doc_.SetAttrib(L"type", shown.image == kMouseDown ? L"mousedown" : L"mouseup");
      doc_.SetAttrib(L"mousebutton", std::to_wstring(first));
      break;
    case kMouseWheel:
      doc_.SetAttrib(L"type", L"mousewheel");
      doc_.SetAttrib(L"delta", second <= 32768 ? L"120" : L"-120");
      break;
    default: break;
  }
}

void MacroDocument::UpdateDelayEvent(int macro, int row, const std::wstring& text) {
  if (!ToEvent(doc_, macro, row)) return;
  doc_.IntoElem();
  doc_.SetAttrib(L"type", L"delay");
  doc_.SetAttrib(L"delay", WithoutUnit(text.substr(0, kMaxRowText)));
}

void MacroDocument::DeleteEvent(int macro, int row) {
  if (!ToEvent(doc_, macro, row)) return;
  doc_.IntoElem();
  doc_.RemoveElem();
}

}  // namespace tarvmacro
