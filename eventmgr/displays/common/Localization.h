// The library-wide localisation parser: every visible text and resource
// file name of a display library is read through it by key. The display
// state manager points it at the keyboard's customisation file.
#pragma once

#include <vector>

#include "LcdTypes.h"

namespace ornxml {
class CXMLParser;
}

namespace qk {

ornxml::CXMLParser& Localization();
// The localised text of a key (the key itself when the file lacks it).
CStdStr<wchar_t> LocalizedWide(const wchar_t* key);
// The same in the system code page.
cNarrow LocalizedText(const wchar_t* key);
cNarrow LocalizedText(const char* key);
// At most `most` lines of a localised text, in the system code page: split
// at line feeds, or at the two characters "\n" as a customisation file may
// write one.
std::vector<cNarrow> LocalizedLines(const wchar_t* key, size_t most);

}  // namespace qk
