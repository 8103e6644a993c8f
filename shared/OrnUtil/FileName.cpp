#include "FileName.h"

#include <commdlg.h>

#include <cstdlib>
#include <vector>

#include "OSInfo.h"

const HMODULE CFileName::ExeInstance = nullptr;

namespace {

struct Parts {
  wchar_t drive[_MAX_DRIVE] = {};
  wchar_t dir[_MAX_DIR] = {};
  wchar_t name[_MAX_FNAME] = {};
  wchar_t ext[_MAX_EXT] = {};
};

// The platform's secure split: parts beyond their limits leave all parts
// empty.
Parts SplitPath(const wchar_t* path) {
  Parts p;
  if (_wsplitpath_s(path ? path : L"", p.drive, _MAX_DRIVE, p.dir, _MAX_DIR, p.name, _MAX_FNAME, p.ext,
                    _MAX_EXT) != 0)
    p = Parts();
  return p;
}

// The platform's secure composition: a result beyond 259 characters is
// refused and gives the empty path.
CStdStr<wchar_t> MakePath(const wchar_t* drive, const wchar_t* dir, const wchar_t* name, const wchar_t* ext) {
  wchar_t path[_MAX_PATH];
  if (_wmakepath_s(path, _MAX_PATH, drive, dir, name, ext) != 0) return CStdStr<wchar_t>();
  return CStdStr<wchar_t>(path);
}

CStdStr<wchar_t> ModuleFolder(HMODULE module) {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return CStdStr<wchar_t>();
  const Parts p = SplitPath(path.data());
  return MakePath(p.drive, p.dir, nullptr, nullptr);
}

}  // namespace

CFileName::CFileName() : CFileName(ExeInstance, nullptr, nullptr) {}

CFileName::CFileName(HMODULE module, const wchar_t* name, const wchar_t* ext) {
  const Parts p = SplitPath(ModuleFolder(module));
  m_path = MakePath(p.drive, p.dir, name, ext);
}

CFileName::CFileName(const wchar_t* folder, const wchar_t* name, const wchar_t* ext) {
  const size_t length = folder ? wcslen(folder) : 0;
  if (length < 5 || folder[length - 4] == L'.')
    m_path = folder ? folder : L"";
  else
    m_path = MakePath(nullptr, folder, name, ext);
}

CFileName::CFileName(const wchar_t* text) : m_path(text) {}
CFileName::CFileName(const CStdStr<wchar_t>& text) : m_path(text) {}

bool CFileName::FileExists(const wchar_t* text) {
  if (!text || !*text) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(text, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

void CFileName::AppendDirectory(const wchar_t* name) { m_path = MakePath(nullptr, m_path, name, nullptr); }

void CFileName::SetFilename(const wchar_t* name, const wchar_t* ext) {
  const Parts p = SplitPath(m_path);
  m_path = MakePath(p.drive, p.dir, name, ext);
}

CFileName CFileName::FromPathAndFile(const wchar_t* fullPath, const wchar_t* name, const wchar_t* ext) {
  const Parts p = SplitPath(fullPath);
  return CFileName(MakePath(p.drive, p.dir, name, ext));
}

CStdStr<wchar_t> CFileName::GetDrive() const { return SplitPath(m_path).drive; }
CStdStr<wchar_t> CFileName::GetPathNoDrive() const { return SplitPath(m_path).dir; }
CStdStr<wchar_t> CFileName::GetFile() const { return SplitPath(m_path).name; }
CStdStr<wchar_t> CFileName::GetExtension() const { return SplitPath(m_path).ext; }

CStdStr<wchar_t> CFileName::GetPath() const {
  const Parts p = SplitPath(m_path);
  return MakePath(p.drive, p.dir, nullptr, nullptr);
}

void CFileName::Split(CStdStr<wchar_t>& folder, CStdStr<wchar_t>& file) const {
  const Parts p = SplitPath(m_path);
  folder = MakePath(p.drive, p.dir, nullptr, nullptr);
  file = MakePath(nullptr, nullptr, p.name, p.ext);
}

int CFileName::CreateDirectoryW(bool recursive) {
  CStdStr<wchar_t> folder = GetPath();
  StripTrailingBackslash(folder);
  if (::CreateDirectoryW(folder, nullptr)) return 1;
  const int slash = folder.ReverseFind(L'\\');
  if (!recursive || slash < 0) return 0;
  CFileName parent(folder.Left(slash + 1));
  if (!parent.CreateDirectoryW(true)) return 0;
  return ::CreateDirectoryW(folder, nullptr) ? 1 : 0;
}

bool CFileName::StripExtension(CStdStr<wchar_t>& text) {
  const int dot = text.ReverseFind(L'.');
  if (dot < 0) return false;
  text = text.Left(dot);
  return true;
}

bool CFileName::StripPath(CStdStr<wchar_t>& text) {
  const int slash = text.ReverseFind(L'\\');
  if (slash < 0) return false;
  text = text.Mid(slash + 1);
  return true;
}

bool CFileName::StripTrailingSeparator(CStdStr<wchar_t>& text) {
  const int slash = text.ReverseFind(L'\\');
  if (slash < 0 || slash != text.GetLength() - 1) return false;
  text = text.Left(slash);
  return true;
}

CStdStr<wchar_t> ProgramFileKey(const wchar_t* program) {
  CStdStr<wchar_t> title = program ? program : L"";
  const size_t slash = title.find_last_of(L"\\/");
  if (slash != CStdStr<wchar_t>::npos) title = title.substr(slash + 1);
  const size_t dot = title.rfind(L'.');
  if (dot != CStdStr<wchar_t>::npos) title = title.substr(0, dot);
  title += L".exe";
  title.ToLower();
  return title;
}

bool IsSameProgram(const wchar_t* entry, const wchar_t* program) {
  if (!entry || !program || !*entry || !*program) return false;
  // The mail client's two program files are one program.
  auto notes = [](const CStdStr<wchar_t>& key) { return key == L"notes.exe" || key == L"nlnotes.exe"; };
  const CStdStr<wchar_t> a = ProgramFileKey(entry), b = ProgramFileKey(program);
  return a == b || (notes(a) && notes(b));
}

void EnsureTrailingBackslash(CStdStr<wchar_t>& text) {
  if (text.IsEmpty() || text.back() != L'\\') text += L'\\';
}

void StripTrailingBackslash(CStdStr<wchar_t>& text) {
  if (text.GetLength() > 1 && text.back() == L'\\') text.pop_back();
}

// ---------------------------------------------------------------------------
cTextFile::cTextFile() : m_file(INVALID_HANDLE_VALUE), m_buffer(nullptr), m_size(0), m_position(0) {}

cTextFile::~cTextFile() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  delete[] m_buffer;
}

bool cTextFile::Read(const wchar_t* path) {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  delete[] m_buffer;
  m_buffer = nullptr;
  m_size = 0;
  m_file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                       nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_file, &size) || size.QuadPart >= MAXDWORD) return false;
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);
  char* buffer = new (std::nothrow) char[static_cast<size_t>(bytes) + 1];
  if (!buffer) return false;
  DWORD read = 0;
  if (!ReadFile(m_file, buffer, bytes, &read, nullptr) || read == 0) {
    delete[] buffer;
    return false;
  }
  buffer[read] = '\0';
  m_buffer = buffer;
  m_size = read;
  return true;
}

bool cTextFile::GetNextLine(CStdStr<wchar_t>& out) {
  out.Empty();
  return false;
}

// ---------------------------------------------------------------------------
CDynFuncLoad::CDynFuncLoad(const wchar_t* libraryName) : m_module(LoadLibraryW(libraryName)) {}

CDynFuncLoad::~CDynFuncLoad() {
  if (m_module) FreeLibrary(m_module);
}

FARPROC CDynFuncLoad::getFunction(const char* exportName) const {
  return m_module ? GetProcAddress(m_module, exportName) : nullptr;
}

// ---------------------------------------------------------------------------
CBrowseForFolderHelper::CBrowseForFolderHelper(CWnd* parent) : m_parent(parent) {}
CBrowseForFolderHelper::~CBrowseForFolderHelper() = default;

int CALLBACK CBrowseForFolderHelper::Callback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  auto* self = reinterpret_cast<CBrowseForFolderHelper*>(data);
  if (message == BFFM_INITIALIZED) {
    self->m_hDialog = dialog;
    self->OnInitialized();
  } else if (message == BFFM_SELCHANGED) {
    self->OnSelChanged(reinterpret_cast<LPITEMIDLIST>(lParam));
  }
  return 0;
}

void CBrowseForFolderHelper::OnInitialized() {
  SendMessageW(m_hDialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(m_startFolder.c_str()));
}

void CBrowseForFolderHelper::OnSelChanged(LPITEMIDLIST item) {
  wchar_t path[MAX_PATH];
  if (item && SHGetPathFromIDListW(item, path)) m_selection = path;
}

void CBrowseForFolderHelper::SetStatusText(const CStdStr<wchar_t>& text) {
  if (!m_hDialog) return;
  HWND edit = FindWindowExW(m_hDialog, nullptr, L"Edit", nullptr);
  const int limit = edit ? 40 : 50, tail = edit ? 32 : 42;
  CStdStr<wchar_t> shown = text;
  if (text.GetLength() > limit) shown.Format(L"%ls...%ls", text.Left(5).c_str(), text.Right(tail).c_str());
  if (edit)
    SetWindowTextW(edit, shown);
  else
    SendMessageW(m_hDialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

bool CBrowseForFolderHelper::DoBrowse() {
  static const int kOldDialogTypes[] = {1, 2, 3, 4, 6, 7};
  UINT flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  bool oldDialog = false;
  const int type = OSInfo().version();
  for (int t : kOldDialogTypes) oldDialog = oldDialog || t == type;
  if (!oldDialog) flags |= BIF_NEWDIALOGSTYLE;

  CWnd* owner = m_parent ? m_parent : AfxGetMainWnd();
  BROWSEINFOW info{};
  info.hwndOwner = owner ? owner->m_hWnd : nullptr;
  info.lpszTitle = m_title.c_str();
  info.ulFlags = flags;
  info.lpfn = Callback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  m_selection.Empty();
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  m_hDialog = nullptr;
  if (!chosen) return false;
  CoTaskMemFree(chosen);
  m_startFolder = m_selection;
  return true;
}

bool CBrowseForFolderHelper::Browse(const CStdStr<wchar_t>& title, CStdStr<wchar_t>& folder) {
  const CStdStr<wchar_t> start = folder;
  m_title = title;
  m_startFolder = start;
  const bool created = !CFileName::FileExists(start) && ::CreateDirectoryW(start, nullptr);
  const bool chosen = DoBrowse();
  if (chosen) folder = m_startFolder;
  if (created && (!chosen || m_startFolder.CompareNoCase(start) != 0)) RemoveDirectoryW(start);
  return chosen;
}

bool BrowseForFolder(const CStdStr<wchar_t>& title, CStdStr<wchar_t>& folder, CWnd* parent) {
  CBrowseForFolderHelper helper(parent);
  return helper.Browse(title, folder);
}

bool BrowseFiles(const CStdStr<wchar_t>& filter, CStdStr<wchar_t>& file, const CStdStr<wchar_t>& initialFolder,
                 const CStdStr<wchar_t>& title) {
  std::vector<wchar_t> filters(filter.begin(), filter.end());
  if (!filters.empty()) filters.pop_back();
  for (wchar_t& c : filters)
    if (c == L'|') c = L'\0';
  filters.push_back(L'\0');
  filters.push_back(L'\0');

  wchar_t path[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = OSInfo().version() < OSInfo::OS_WIN2000 ? OPENFILENAME_SIZE_VERSION_400W : sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filters.data();
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  if (!title.IsEmpty()) ofn.lpstrTitle = title.c_str();
  if (!initialFolder.IsEmpty()) ofn.lpstrInitialDir = initialFolder.c_str();
  ofn.Flags = OFN_NODEREFERENCELINKS | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&ofn)) return false;
  file = path;
  return true;
}
