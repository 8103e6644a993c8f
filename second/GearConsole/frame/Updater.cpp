#include "Updater.h"

#include <windows.h>

#include "CommonHelpers.h"
#include "EventMgrUI.h"
#include "FileVersionInfo.h"
#include "Settings.h"
#include "UpdaterLaunch.h"

namespace gearconsole {

bool CEventMgrUI::LaunchUpdater(CStdStr<wchar_t> request, CStdStr<wchar_t> hit) {
  // Without the updater's folder there is nothing to start (the bare "\"
  // would name the drive's root, which exists).
  std::wstring folder;
  if (!velmarisii::UpdaterSetting(velmarisii::kUpdaterFolder, folder) || folder.empty()) return false;
  folder += L"\\";
  CStdStr<wchar_t> launcher;
  BuildFilePath(launcher, folder.c_str(), velmarisii::kUpdaterProgram, nullptr);

  std::vector<std::wstring> models;
  for (IDeviceUI* device : devices_) models.push_back(device->GetModelText().c_str());
  std::wstring config;
  const bool hasConfig = velmarisii::UpdaterSetting(velmarisii::kUpdaterConfig, config);
  const std::wstring parameters = std::wstring(request.c_str()) +
                                  velmarisii::UpdaterLanguageText(datalib::GetGeneralSetting(L"Lang")) +
                                  velmarisii::UpdaterProductsText(hit.c_str(), models) +
                                  velmarisii::UpdaterConfigText(hasConfig, config);
  if (!FileExists(launcher.c_str())) return false;
  return velmarisii::ShellOpen(launcher.c_str(), parameters, nullptr, false);
}

bool GetProgramVersionString(CStdStr<wchar_t>& out) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH);
  std::wstring version;
  velmarisii::CFileVersionInfo(path).GetString(12, version);
  out = version.c_str();
  return true;
}

}  // namespace gearconsole
