// The application-command file "AppCmd.xml": which key strokes perform which
// command in which program. Re-read only when the file changed on disk.
#pragma once

#include <windows.h>

#include "OXParser.h"
#include "StdStr.h"

namespace orn {

class CAppCmdParser : public COXParser {
 public:
  CAppCmdParser();
  ~CAppCmdParser() override;

  // Stores both texts (the name is kept, not used) and reloads; another
  // path than before drops the document read from the old one.
  int SetFile(const wchar_t* path, const wchar_t* name);
  // 0 when the file cannot be opened (the document stays); the parse's
  // result when its last-write time changed (or cannot be read); else 1.
  int ReloadIfChanged();
  // Depth first from start (the root for null), parent before children:
  // the first element of that name (without case) whose "ID" reads as the
  // identifier (any element for -1); null when none.
  COXParserElement* FindElement(const wchar_t* name, int identifier, COXParserElement* start);

 private:
  CStdStr<wchar_t> m_path;
  CStdStr<wchar_t> m_name;
  ULONGLONG m_lastWrite = 0;
};

// The library's one parser, pointed at "AppCmd.xml" by the generic
// application handler.
CAppCmdParser& GetAppCmdParser();

}  // namespace orn
