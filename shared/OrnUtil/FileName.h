// Paths (composed and split with the platform's path rules), whole text
// files, libraries loaded by name, and the shell's folder and file pickers.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "Afx.h"
#include "OrnUtilApi.h"
#include "StdStr.h"

// Composed paths have at most 259 characters; a split yields a drive of at
// most 2 and a folder, name and extension of at most 255 characters each.
// A path that cannot be composed within these limits is empty, and a path
// whose parts exceed them splits into empty parts.
class ORNUTIL_API CFileName {
 public:
  // Drive and folder of the module's file (the program's for a null
  // module), composed with name and ext (either may be null).
  CFileName();
  CFileName(HMODULE module, const wchar_t* name, const wchar_t* ext);
  // A first text shorter than 5 characters, or with a dot fourth from its
  // end, is the whole path; otherwise it is the folder of name and ext.
  CFileName(const wchar_t* folder, const wchar_t* name, const wchar_t* ext);
  CFileName(const wchar_t* text);
  CFileName(const CStdStr<wchar_t>& text);
  CFileName(const CFileName& other) = default;
  CFileName& operator=(const CFileName& other) = default;

  const wchar_t* c_str() const { return m_path.c_str(); }
  operator const wchar_t*() const { return m_path.c_str(); }
  operator const CStdStr<wchar_t>&() const { return m_path; }

  bool Exists() const { return FileExists(m_path); }
  static bool FileExists(const wchar_t* text);

  void AppendDirectory(const wchar_t* name);
  void SetFilename(const wchar_t* name, const wchar_t* ext);
  static CFileName FromPathAndFile(const wchar_t* fullPath, const wchar_t* name, const wchar_t* ext);

  CStdStr<wchar_t> GetDrive() const;
  CStdStr<wchar_t> GetPathNoDrive() const;
  CStdStr<wchar_t> GetFile() const;
  CStdStr<wchar_t> GetExtension() const;
  CStdStr<wchar_t> GetPath() const;
  void Split(CStdStr<wchar_t>& folder, CStdStr<wchar_t>& file) const;

  // Creates the folder of GetPath(), with its missing parents when
  // recursive; non-zero on success (an existing folder is a failure).
  int CreateDirectoryW(bool recursive);

  static bool StripExtension(CStdStr<wchar_t>& text);
  static bool StripPath(CStdStr<wchar_t>& text);
  static bool StripTrailingSeparator(CStdStr<wchar_t>& text);

  // The program's own executable when passed as the module.
  static const HMODULE ExeInstance;

 private:
  CStdStr<wchar_t> m_path;
};

// The key of a program's own settings: its file title with ".exe", in
// lower case ("C:\Tools\Edit.com" is "edit.exe").
ORNUTIL_API CStdStr<wchar_t> ProgramFileKey(const wchar_t* program);
// Whether a program-list entry and a path or key name one program: their
// keys compared whole ("pad.exe" is not notepad), "notes.exe" and
// "nlnotes.exe" being one program.
ORNUTIL_API bool IsSameProgram(const wchar_t* entry, const wchar_t* program);

ORNUTIL_API void EnsureTrailingBackslash(CStdStr<wchar_t>& text);
ORNUTIL_API void StripTrailingBackslash(CStdStr<wchar_t>& text);

// A whole file in memory, zero-terminated.
class ORNUTIL_API cTextFile {
 public:
  cTextFile();
  virtual ~cTextFile();
  cTextFile(const cTextFile&) = delete;
  cTextFile& operator=(const cTextFile&) = delete;

  bool Read(const wchar_t* path);
  const char* GetBuffer() const { return m_buffer; }
  DWORD GetSize() const { return m_size; }
  // Line reading is not offered: empties out and returns false.
  bool GetNextLine(CStdStr<wchar_t>& out);

 private:
  HANDLE m_file;
  char* m_buffer;
  DWORD m_size;
  LONG m_position;
};

// A library loaded by name for as long as the object lives.
class ORNUTIL_API CDynFuncLoad {
 public:
  explicit CDynFuncLoad(const wchar_t* libraryName);
  ~CDynFuncLoad();
  CDynFuncLoad(const CDynFuncLoad&) = delete;
  CDynFuncLoad& operator=(const CDynFuncLoad&) = delete;

  FARPROC getFunction(const char* exportName) const;
  HMODULE getInstanceHandle() const { return m_module; }

 private:
  HMODULE m_module;
};

// The object behind BrowseForFolder; derived classes may follow the
// dialog's events.
class ORNUTIL_API CBrowseForFolderHelper {
 public:
  explicit CBrowseForFolderHelper(CWnd* parent = nullptr);
  virtual ~CBrowseForFolderHelper();
  CBrowseForFolderHelper(const CBrowseForFolderHelper&) = delete;
  CBrowseForFolderHelper& operator=(const CBrowseForFolderHelper&) = delete;

  // Runs the picker on m_startFolder; the chosen folder replaces it.
  virtual bool DoBrowse();
  // Creates a missing start folder for the dialog and removes it again when
  // it was not chosen.
  virtual bool Browse(const CStdStr<wchar_t>& title, CStdStr<wchar_t>& folder);
  virtual void OnInitialized();
  virtual void SetStatusText(const CStdStr<wchar_t>& text);
  virtual void OnSelChanged(LPITEMIDLIST item);

 protected:
  HWND m_hDialog = nullptr;
  CStdStr<wchar_t> m_title;
  CStdStr<wchar_t> m_startFolder;
  CStdStr<wchar_t> m_selection;
  CStdStr<wchar_t> m_extra;
  CWnd* m_parent;

 private:
  static int CALLBACK Callback(HWND dialog, UINT message, LPARAM lParam, LPARAM data);
};

ORNUTIL_API bool BrowseForFolder(const CStdStr<wchar_t>& title, CStdStr<wchar_t>& folder, CWnd* parent);
// filter: descriptions and patterns, each followed by "|".
ORNUTIL_API bool BrowseFiles(const CStdStr<wchar_t>& filter, CStdStr<wchar_t>& file,
                             const CStdStr<wchar_t>& initialFolder, const CStdStr<wchar_t>& title);
