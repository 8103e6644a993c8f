#include "FileLauncher.h"

#include <shlobj.h>

#include <cwctype>
#include <new>

#include "ActionHubModule.h"
#include "FileName.h"
#include "Launch.h"
#include "Registry.h"

namespace orn {

namespace {

const wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The program's end in the text: after its first ".exe", with the quote
// that closes a quoted path; npos without ".exe". A quoted ".exe" among the
// arguments is not the program's.
size_t MarkerEnd(const CStdStr<wchar_t>& text) {
  const size_t at = text.find(L".exe");
  if (at == CStdStr<wchar_t>::npos) return at;
  return at + 4 < text.size() && text[at + 4] == L'"' ? at + 5 : at + 4;
}

bool HasUrlScheme(const CStdStr<wchar_t>& text) {
  const size_t at = text.find(L"://");
  if (at == CStdStr<wchar_t>::npos || at < 2 || !std::iswalpha(text[0])) return false;
  for (size_t i = 1; i < at; ++i)
    if (!std::iswalnum(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.') return false;
  return true;
}

void Replace(CStdStr<wchar_t>& text, size_t end, wchar_t from, wchar_t to) {
  for (size_t i = 0; i < end && i < text.size(); ++i)
    if (text[i] == from) text[i] = to;
}

}  // namespace

void SplitProgramArguments(CStdStr<wchar_t>& program, CStdStr<wchar_t>& parameters) {
  const size_t end = MarkerEnd(program);
  if (end == CStdStr<wchar_t>::npos) return;
  CStdStr<wchar_t> arguments = parameters + L" " + program.substr(end);
  while (!arguments.empty() && std::iswspace(arguments.back())) arguments.pop_back();
  parameters = arguments;
  program.erase(end);
}

void BackslashProgramPart(CStdStr<wchar_t>& text) {
  if (HasUrlScheme(text)) return;
  Replace(text, MarkerEnd(text), L'/', L'\\');
}

// ---------------------------------------------------------------------------
CHandlerFileLauncher::CHandlerFileLauncher(const wchar_t* fileName, const wchar_t* arguments, bool lookupPath) {
  DefineParamText(L"FileName", fileName ? fileName : L"");
  DefineParamText(L"Parameters", arguments ? arguments : L"");
  DefineParamBool(L"ShowUIDlg", true);
  DefineParamInt(L"BrowseType", 0);
  DefineParamBool(L"LookupPath", lookupPath);
  DefineParamText(L"Title", L"");
}

IMacro* CHandlerFileLauncher::Create() { return new (std::nothrow) CHandlerFileLauncher; }

int CHandlerFileLauncher::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"FileLauncher\"\t";
  return 1;
}

int CHandlerFileLauncher::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> program, parameters;
  bool lookup = false;
  GetParam(L"FileName", program);
  BackslashProgramPart(program);
  GetParam(L"Parameters", parameters);
  GetParamBool(L"LookupPath", lookup);
  if (lookup) {
    CRegistry key;
    CStdStr<wchar_t> registered;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, CStdStr<wchar_t>(kAppPaths) + program, true) == ERROR_SUCCESS &&
        key.ReadStringValue(L"", registered) == ERROR_SUCCESS && !registered.empty())
      program = registered;
  }
  if (program.empty()) return 1;
  SplitProgramArguments(program, parameters);
  return ExecuteProgram(program, parameters, SW_SHOWNORMAL, false, nullptr, true) ? 1 : 0;
}

bool CHandlerFileLauncher::IsConfigWindowSuppressed(CWnd*, int, int) {
  bool show = true;
  GetParamBool(L"ShowUIDlg", show);
  return !show;
}

int CHandlerFileLauncher::SetFileName(const CStdStr<wchar_t>& text) {
  CStdStr<wchar_t> stored = text;
  Replace(stored, stored.size(), L'\\', L'/');
  return SetParamText(L"FileName", stored.c_str());
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerFileLaucherDlg, ornxml::CXMLDialog)
ON_EN_CHANGE(CHandlerFileLaucherDlg::kEdit, OnFileChanged)
ON_BN_CLICKED(CHandlerFileLaucherDlg::kBrowse, OnBrowse)
END_MESSAGE_MAP()

CHandlerFileLaucherDlg::CHandlerFileLaucherDlg(CWnd* parent, CHandlerFileLauncher* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerFileLaucherDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_edit.SubclassDlgItem(kEdit, this);
  if (m_handler) {
    CStdStr<wchar_t> file, type;
    m_handler->GetParam(L"FileName", file);
    for (size_t at; (at = file.find(L"\\\\")) != CStdStr<wchar_t>::npos;) file.erase(at, 1);
    Replace(file, file.size(), L'/', L'\\');
    ShowFile(file);
    m_handler->GetParam(L"Title", m_title);
    m_handler->GetParam(L"BrowseType", type);
    m_browseType = _wtoi(type.c_str());
  }
  SetWindowText(m_title.empty() ? m_custom.LoadStringW(L"IDS_FILE_SELECTION") : m_title.c_str());
  const wchar_t* labels[] = {L"IDS_FILE", L"IDS_PROGRAM", L"IDS_FOLDER"};
  if (m_browseType >= 0 && m_browseType < 3) SetDlgItemText(kLabel, m_custom.LoadStringW(labels[m_browseType]));
  return TRUE;
}

void CHandlerFileLaucherDlg::ShowFile(const CStdStr<wchar_t>& text) {
  m_filling = true;
  m_edit.SetFullText(text.c_str(), true);
  m_filling = false;
}

void CHandlerFileLaucherDlg::OnFileChanged() {
  // The edit shows a shortened text without the focus: the full text counts.
  if (!m_filling && m_handler) m_handler->SetFileName(CStdStr<wchar_t>(m_edit.GetFullText()));
}

void CHandlerFileLaucherDlg::OnBrowse() {
  const DeviceHandle device = m_handler ? m_handler->GetOwnerDeviceHandle() : 0;
  CStdStr<wchar_t> chosen;
  if (m_browseType == 0 || m_browseType == 1) {
    // Files from the documents folder, programs from the program files.
    wchar_t start[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, m_browseType == 0 ? CSIDL_PERSONAL : CSIDL_PROGRAM_FILES, nullptr, 0, start);
    const wchar_t* filter = m_browseType == 0 ? L"IDS_BF_FILES_FILTER" : L"IDS_BF_PROGRAMS_FILTER";
    if (!BrowseFiles(m_custom.LoadStringW(filter), chosen, start, L"")) return;
  } else if (m_browseType == 2) {
    if (!BrowseForFolder(m_custom.LoadStringW(L"IDS_BROWSE_FOLDER_TITLE"), chosen, this)) return;
  }
  // A device that went while the dialog was open takes no choice.
  if (!m_handler || (device != 0 && m_handler->GetOwnerDeviceHandle() == 0)) return;
  ShowFile(chosen);
  m_handler->SetFileName(chosen);
}

}  // namespace orn
