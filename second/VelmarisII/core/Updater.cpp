#include "Updater.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "EventMgr.h"
#include "FileVersionInfo.h"
#include "ForegroundServices.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StringsXml.h"
#include "UpdaterLaunch.h"
#include "resource.h"

namespace velmarisii {

namespace {

constexpr wchar_t kProgramKey[] = L"SOFTWARE\\Tarvello\\Velmaris II\\";
constexpr wchar_t kDoNotShow[] = L"DoNotShowBurnFailWarning";
constexpr wchar_t kWarningAlias[] = L"IDS_WARNING_BURN_LINKLOSS";
constexpr wchar_t kCaptionAlias[] = L"IDS_VELMARIS_CAPTION";
constexpr DWORD kUpdaterWaitMs = 10000;

bool WarningTurnedOff() {
  datalib::CRegKey key;
  text value;
  return key.Open(HKEY_CURRENT_USER, kProgramKey, true) == ERROR_SUCCESS && key.GetString(kDoNotShow, value) == 0 &&
         value == L"1";
}

INT_PTR CALLBACK BurnFailProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (auto* strings = reinterpret_cast<datalib::cStringsXML*>(lParam)) {
        text warning, caption;
        if (strings->GetString(kWarningAlias, warning)) SetDlgItemTextW(dialog, IDC_BURNFAIL_TEXT, warning.c_str());
        if (strings->GetString(kCaptionAlias, caption)) SetWindowTextW(dialog, caption.c_str());
      }
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) != 0) return FALSE;
      if (LOWORD(wParam) == IDC_DONT_SHOW_AGAIN) {
        datalib::CRegKey key;
        if (key.Open(HKEY_CURRENT_USER, kProgramKey, false) == ERROR_SUCCESS)
          key.SetString(kDoNotShow, IsDlgButtonChecked(dialog, IDC_DONT_SHOW_AGAIN) == BST_CHECKED ? L"1" : L"0");
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

text ProgramFile() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return text(path, n);
}

}  // namespace

void ShowBurnFailWarning(HINSTANCE instance, datalib::cStringsXML* strings) {
  if (WarningTurnedOff()) return;
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_BURNFAIL), nullptr, BurnFailProc, reinterpret_cast<LPARAM>(strings));
}

text UpdaterParameters(const text& version, const text& language, const std::vector<text>& models,
                       bool hasConfigFolder, const text& configFolder) {
  return L"/version:" + version + UpdaterLanguageText(language) + UpdaterProductsText(L"3.2", models) +
         UpdaterConfigText(hasConfigFolder, configFolder);
}

DWORD WINAPI UpdaterThread(void* parameter) {
  const tUpdaterStart start = *static_cast<tUpdaterStart*>(parameter);
  delete static_cast<tUpdaterStart*>(parameter);
  if (WaitForSingleObject(start.updateEvent, ScaledWait(kUpdaterWaitMs)) == WAIT_OBJECT_0) return 1;
  text version;
  CFileVersionInfo(ProgramFile()).GetStringValue(L"\\ProductVersion", version);
  // Without the updater's folder there is no updater to start (rather than
  // one of that name in the root of the current drive).
  text folder;
  if (!UpdaterSetting(kUpdaterFolder, folder) || folder.empty()) return 0;
  const text program = folder + L"\\" + kUpdaterProgram;
  text config;
  const bool hasConfig = UpdaterSetting(kUpdaterConfig, config);
  const text parameters = UpdaterParameters(version, datalib::GetGeneralSetting(L"Lang"),
                                            start.eventMgr->DeviceModelTexts(), hasConfig, config);
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  return ShellOpen(program, parameters, nullptr, false);
}

}  // namespace velmarisii
