// What the macro editor and the profile tool share: where the macro file and
// the editor strings are, the texts by identifier, new macro identifiers and
// the default macro file.
#pragma once

#include <string>

#include "XmlCursor.h"

namespace tarvmacro {

inline constexpr wchar_t kMacrosFileName[] = L"Macros.xml";
inline constexpr wchar_t kStringsFileName[] = L"editor_strings.xml";

// "MacrosFilePath" (or "XmlFilePath") of the installation's settings file
// followed by the file name; false when the settings file or the value is
// missing or empty.
bool GetMacrosFilePath(std::wstring& path);
bool GetStringsFilePath(std::wstring& path);

// The editor's texts, read once from "editor_strings.xml".
class EditorStrings {
 public:
  bool Load(const std::wstring& path) { return doc_.Load(path); }
  // The first `string` of the `strings` elements, in order, whose first
  // attribute has this name; the text is left as it was when none has.
  bool Lookup(const std::wstring& id, std::wstring& text) const;

 private:
  CXmlCursor doc_;
};

// A fresh identifier: braced, upper case, 38 characters.
std::wstring NewMacroGuid();

// Root "macros" with one multiple-keystroke macro of that name and a fresh
// identifier, saved to the path.
bool WriteDefaultMacroFile(const std::wstring& path, const std::wstring& name);

}  // namespace tarvmacro
