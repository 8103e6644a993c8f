/*
 * Opens a special folder, or a picture program with the pictures folder as its fallback. The
 * "FolderName" parameter selects a table entry, ShellFolder turns its CSIDL into a path, and
 * OpenFolder makes sure the folder is there before it starts Explorer through
 * CHandlerFileLauncher. The variant for older systems derives the path differently but ends in the
 * same OpenFolder. The Explorer program and the folder lookup are shared by all handlers and can
 * be replaced.
 */
#include "PersonalFolders.h"

#include <shlobj.h>

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "FileLauncher.h"
#include "FileName.h"
#include "Launch.h"
#include "OSInfo.h"

namespace orn {

namespace {

// The last two fields hold ids of texts, not the texts themselves; ResolvedText turns a null one
// into an empty text.
struct SpecialFolder {
  const wchar_t* name;
  int csidl;
  const wchar_t* nameText;  // null: none
  const wchar_t* browseTitle;
};
constexpr SpecialFolder kFolders[] = {
    {L"CSIDL_PERSONAL", CSIDL_PERSONAL, nullptr, nullptr},
    {L"CSIDL_MYMUSIC", CSIDL_MYMUSIC, L"IDS_MYMUSIC", L"IDS_SELECT_MYMUSIC_PATH"},
    {L"CSIDL_MYPICTURES", CSIDL_MYPICTURES, L"IDS_MYPICTURES", L"IDS_SELECT_MYPICTURES_PATH"},
    {L"CSIDL_MYVIDEO", CSIDL_MYVIDEO, L"IDS_MYVIDEOS", L"IDS_SELECT_MYVIDEOS_PATH"},
    {L"CSIDL_NETWORK", CSIDL_NETWORK, nullptr, nullptr},
};
// What Lookup gives for an empty or unknown name, so a handler whose "FolderName" was never set
// opens the desktop.
constexpr SpecialFolder kDesktop = {L"", CSIDL_DESKTOP, nullptr, nullptr};

std::wstring g_explorer = L"explorer.exe";
CHandlerPersonalFolders::FolderLookupFn g_lookup = nullptr;

// Empty when the shell has no file-system path for the id, as with virtual folders. The id list
// belongs to the caller and is freed with CoTaskMemFree.
CStdStr<wchar_t> ShellFolder(int csidl) {
  if (g_lookup) return g_lookup(csidl);
  CStdStr<wchar_t> path;
  LPITEMIDLIST items = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
    wchar_t buffer[MAX_PATH] = {};
    if (SHGetPathFromIDListW(items, buffer)) path = buffer;
    CoTaskMemFree(items);
  }
  return path;
}

// Ignores case. The reference points into the constant tables, so it stays valid after the call.
const SpecialFolder& Lookup(const CStdStr<wchar_t>& name) {
  for (const SpecialFolder& f : kFolders)
    if (_wcsicmp(f.name, name.c_str()) == 0) return f;
  return kDesktop;
}

CStdStr<wchar_t> ResolvedText(const wchar_t* id) { return id ? CStdStr<wchar_t>(GetXMLParser()->LoadStringW(id)) : L""; }

}  // namespace

CStdStr<wchar_t> QuotedArgument(const CStdStr<wchar_t>& path) {
  size_t slashes = 0;
  while (slashes < path.size() && path[path.size() - 1 - slashes] == L'\\') ++slashes;
  // "C:\" has one trailing backslash and becomes "C:\\" inside the quotes, while "D:\Docs" has
  // none and is only quoted.
  return L"\"" + path + std::wstring(slashes, L'\\') + L"\"";
}

const std::wstring& CHandlerPersonalFolders::Explorer() { return g_explorer; }

std::wstring CHandlerPersonalFolders::SetExplorer(const std::wstring& program) {
  std::wstring previous = g_explorer;
  g_explorer = program;
  return previous;
}

CHandlerPersonalFolders::FolderLookupFn CHandlerPersonalFolders::SetFolderLookup(FolderLookupFn lookup) {
  const FolderLookupFn previous = g_lookup;
  g_lookup = lookup;
  return previous;
}

CHandlerPersonalFolders::CHandlerPersonalFolders() { DefineParamText(L"FolderName", L""); }

// Both branches yield null when memory runs out.
IMacro* CHandlerPersonalFolders::Create() {
  OSInfo info;
  if (OSInfo::os_ > 8) return new (std::nothrow) CHandlerPersonalFolders;
  return new (std::nothrow) CHandlerPersonalFolders2kAndLower;
}

int CHandlerPersonalFolders::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"PersonalFolders\"  ";
  return 1;
}

int CHandlerPersonalFolders::FolderId() {
  CStdStr<wchar_t> name;
  GetParam(L"FolderName", name);
  return Lookup(name).csidl;
}

const wchar_t* CHandlerPersonalFolders::NameTextId() {
  CStdStr<wchar_t> name;
  GetParam(L"FolderName", name);
  return Lookup(name).nameText;
}

// When the shell has no path for the folder, one is built below the documents folder: with
// "D:\Docs" and the name text "My Music" it is "D:\Docs\My Music". It may not exist yet;
// OpenFolder deals with that. Empty only when the documents folder is unknown too.
CStdStr<wchar_t> CHandlerPersonalFolders::SpecialFolderPath() {
  CStdStr<wchar_t> path = ShellFolder(FolderId());
  if (path.empty()) {
    path = ShellFolder(CSIDL_PERSONAL);
    if (!path.empty()) path += L"\\" + ResolvedText(NameTextId());
  }
  return path;
}

int CHandlerPersonalFolders::Go(const wchar_t*, ITrigger*) { return OpenFolder(SpecialFolderPath()); }

int CHandlerPersonalFolders::OpenFolder(CStdStr<wchar_t> path) {
  if (!isValidFile(path, false)) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    // CreateDirectoryW makes the last level only, so a missing parent leads to the folder picker,
    // as an empty path does.
    if (path.empty() || !CreateDirectoryW(path.c_str(), nullptr)) {
      CStdStr<wchar_t> name;
      GetParam(L"FolderName", name);
      const wchar_t* title = Lookup(name).browseTitle;
      // Without a choice nothing is started, and 0 tells the caller so.
      if (!BrowseForFolder(ResolvedText(title), path, nullptr)) return 0;
    }
  }
  CHandlerFileLauncher launcher;
  launcher.SetParamText(L"FileName", g_explorer.c_str());
  // Quoting keeps a path with spaces together as one argument.
  launcher.SetParam(L"Parameters", QuotedArgument(path));
  return launcher.Go(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
CHandlerPersonalFolders2kAndLower::CHandlerPersonalFolders2kAndLower() { DefineParamText(L"FolderPath", L""); }

// A given "FolderPath" goes to OpenFolder untouched; the name text is considered for a derived
// path alone.
int CHandlerPersonalFolders2kAndLower::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> path;
  GetParam(L"FolderPath", path);
  if (path.empty()) {
    path = SpecialFolderPath();
    if (path.empty()) path = ShellFolder(CSIDL_PERSONAL);
    const wchar_t* nameText = NameTextId();
    if (!path.empty() && nameText) {
      const CStdStr<wchar_t> name = ResolvedText(nameText);
      // SpecialFolderPath may have added the name already, so the last part is compared first,
      // ignoring case: "D:\Docs" gains "\My Music", while "D:\Docs\My Music" stays as it is.
      if (_wcsicmp(CFileName(path.c_str()).GetFile().c_str(), name.c_str()) != 0) path += L"\\" + name;
    }
  }
  return OpenFolder(path);
}

// ---------------------------------------------------------------------------
cHandlerSearchPicture::cHandlerSearchPicture() {
  DefineParamText(L"FileName", L"%ProgramFiles%\\Windows Photo Gallery\\WindowsPhotoGallery.exe");
}

IMacro* cHandlerSearchPicture::Create() { return new (std::nothrow) cHandlerSearchPicture; }

int cHandlerSearchPicture::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerSearchPicture\"  ";
  return 1;
}

int cHandlerSearchPicture::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> commandLine, program, arguments;
  GetParam(L"FileName", commandLine);
  bool started = false;
  // A command line that cannot be split and a program that does not start both leave the flag
  // false and lead to the folder.
  if (ExtractProgram(commandLine, program, arguments)) {
    CHandlerFileLauncher launcher(program.c_str(), arguments.c_str(), false);
    started = launcher.Go(argument, trigger) != 0;
  }
  if (!started) {
    // Lives on the stack, so Release, which deletes the object, must not be called on it. Built
    // directly rather than through Create, it uses the base class's way of finding the path on
    // every system.
    CHandlerPersonalFolders pictures;
    pictures.SetParamText(L"FolderName", L"CSIDL_MYPICTURES");
    pictures.Go(argument, trigger);
  }
  return 1;
}

}  // namespace orn
