#include "EditorStrings.h"

#include <windows.h>
#include <objbase.h>

#include <cwctype>

#include "Settings.h"

namespace tarvmacro {

namespace {

bool PathFromSettings(const wchar_t* key, const wchar_t* file, std::wstring& path) {
  if (datalib::GetIniLocation().empty()) return false;
  std::wstring folder = datalib::GetPathSetting(key);
  if (folder.empty()) return false;
  path = folder + file;
  return true;
}

}  // namespace

bool GetMacrosFilePath(std::wstring& path) { return PathFromSettings(L"MacrosFilePath", kMacrosFileName, path); }

bool GetStringsFilePath(std::wstring& path) { return PathFromSettings(L"XmlFilePath", kStringsFileName, path); }

bool EditorStrings::Lookup(const std::wstring& id, std::wstring& text) const {
  CXmlCursor walk(doc_);
  walk.ResetPos();
  while (walk.FindChildElem(L"strings")) {
    walk.IntoElem();
    while (walk.FindChildElem(L"string")) {
      walk.IntoElem();
      if (walk.GetAttribName(0) == id) {
        text = walk.GetAttrib(id);
        return true;
      }
      walk.OutOfElem();
    }
    walk.OutOfElem();
  }
  return false;
}

std::wstring NewMacroGuid() {
  GUID guid{};
  CoCreateGuid(&guid);
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  std::wstring out = text;
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

bool WriteDefaultMacroFile(const std::wstring& path, const std::wstring& name) {
  CXmlCursor doc;
  doc.AddElem(L"macros");
  doc.AddChildElem(L"macro");
  doc.IntoElem();
  doc.SetAttrib(L"name", name);
  doc.SetAttrib(L"guid", NewMacroGuid());
  doc.SetAttrib(L"singlekeystroke", L"0");
  return doc.Save(path);
}

}  // namespace tarvmacro
