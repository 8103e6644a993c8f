// "PersonalFolders": opens one of the user's special folders in an Explorer
// window, creating it when missing and letting the user pick another when
// it cannot be created. "HandlerSearchPicture": the photo program, or the
// pictures folder when it cannot be found or started.
#pragma once

#include <windows.h>

#include <string>

#include "Handler.h"

namespace orn {

// One argument however the path reads: quoted, with trailing backslashes
// doubled so that none escapes the closing quote.
CStdStr<wchar_t> QuotedArgument(const CStdStr<wchar_t>& path);

class CHandlerPersonalFolders : public CHandler {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // The folder's path from "FolderName", the documents folder and the
  // folder's name text standing in for a missing one.
  CStdStr<wchar_t> SpecialFolderPath();
  // Explorer on the path: as it is when it exists, else created, else the
  // user's choice (0 when cancelled).
  int OpenFolder(CStdStr<wchar_t> path);

  // Seams: the program started for a folder (default "explorer.exe"), and a
  // special folder looked up (null: the shell's answer).
  using FolderLookupFn = CStdStr<wchar_t> (*)(int csidl);
  static std::wstring SetExplorer(const std::wstring& program);
  static const std::wstring& Explorer();
  static FolderLookupFn SetFolderLookup(FolderLookupFn lookup);

  CHandlerPersonalFolders();

 protected:
  int FolderId();
  const wchar_t* NameTextId();
};

// Systems up to 2000: "FolderPath" opens as given; a derived path gains the
// folder's name text unless it already ends in it.
class CHandlerPersonalFolders2kAndLower : public CHandlerPersonalFolders {
 public:
  CHandlerPersonalFolders2kAndLower();
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

class cHandlerSearchPicture : public CHandler {
 public:
  cHandlerSearchPicture();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t*, ITrigger*, int) override { return 1; }
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
};

}  // namespace orn
