// The outside programs the event manager hands work to: the updater
// launcher "ZEZudoz.exe" (software, device files, pictures and receiver
// firmware, each request naming the attached devices) and the device check
// "GearProbe.exe" with the devices seen and a diagnostics log of its own.
#include <cstdio>

#include "EventMgr.h"

#include "FileName.h"
#include "Launch.h"
#include "PackUnpacker.h"
#include "TarvLog.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr wchar_t kMainWindowClass[] = L"BrantorMainWndClass";

// The four letters of a receiver's radio code: characters 4 to 7 of the
// driver's device name, lower-cased. False when the record cannot be read.
bool ReadRadioCode(DeviceHandle handle, Text& out) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_FULL;
  info.DUID = handle;
  if (PQD_GetDeviceInfo(static_cast<QD_POSITION>(-1), &info) != QD_SUCCESS) return false;
  out.clear();
  for (int i = 3; i < 7; ++i) out += static_cast<wchar_t>(towlower(static_cast<unsigned char>(info.sName[i])));
  return true;
}

Text Printf(const wchar_t* format, const Text& device, const wchar_t* extra, int message) {
  wchar_t line[512];
  if (extra)
    swprintf(line, 512, format, device.c_str(), kMainWindowClass, extra, message);
  else
    swprintf(line, 512, format, device.c_str(), kMainWindowClass, message);
  return line;
}

}  // namespace

Text CEventMgr::UpdaterDeviceText(IDevice* device) {
  const LONG model = device->GetModelId();
  return CheckFeature(model) ? device->GetUniqueHardwareId() : HexModel(model);
}

bool CEventMgr::LaunchUpdater(const Text& command, bool) {
  Text folder;
  GetUpdaterInstallLocation(folder);
  const Text program = folder + L"\\ZEZudoz.exe";
  Text version, config;
  GetInstalledVersion(version);
  GetUpdaterConfigPath(config);
  Text arguments = command + L" /version:" + version + L" /prod:velmaris /lang:" + m_language + L" /qs:hit=2";
  int n = 0, m = 0;
  for (IDevice* device : m_devices) {
    arguments += L"&hcd" + std::to_wstring(++n) + L"=" + HexModel(device->GetModelId());
    if (device->GetDeviceClass() == kReceiverDevice || !device->IsWeaveLevel4()) continue;
    ++m;  // counted even when its code cannot be read
    Text code;
    if (ReadRadioCode(device->GetHandle(), code)) arguments += L"&hcdq" + std::to_wstring(m) + L"=" + code;
  }
  arguments += L" /conffile=" + config;
  if (!CFileName::FileExists(program.c_str())) return false;
  return ShellOpenWithFocus(program.c_str(), arguments.c_str(), nullptr, false);
}

bool CEventMgr::LaunchUpdaterForDevice(IDevice* device, bool automatic) {
  if (!device) return false;
  LaunchUpdater(Printf(L" /device:%ls /wndclassname:%ls %ls /wm:%d ", UpdaterDeviceText(device),
                       automatic ? L"/autodownload /autoinstall" : L"", WM_APP + 10),
                false);
  return true;
}

bool CEventMgr::LaunchReceiverUpdate(IDevice* device) {
  Text code;
  if (!device || !ReadRadioCode(device->GetHandle(), code)) return false;
  const Text text = CheckFeature(device->GetModelId()) ? device->GetUniqueHardwareId() : L"weave" + code;
  LaunchUpdater(Printf(L" /device:%ls /wndclassname:%ls %ls /wm:%d ", text, L"/autodownload /autoinstall", WM_APP + 12),
                true);
  return true;
}

bool CEventMgr::RequestDeviceFile(IDevice* device) {
  if (DecryptDeviceFile(HexModel(device->GetModelId()).c_str(), device->GetDeviceClass())) return true;
  LaunchUpdater(Printf(L" /device:%ls /wndclassname:%ls /wm:%d  ", UpdaterDeviceText(device), nullptr, WM_APP + 9),
                false);
  return false;
}

bool CEventMgr::LaunchUpdaterForModel(LONG model) {
  LaunchUpdater(L" /device:" + HexModel(model) + L" ", false);
  return false;
}

bool CEventMgr::LaunchDeviceCheck() {
  const Text program = ProgramFolder() + L"GearProbe.exe";
  Text arguments;
  for (IDevice* device : m_devices) {
    wchar_t id[16];
    swprintf(id, 16, arguments.empty() ? L"%08X" : L",%08X", static_cast<ULONG>(device->GetHandle()));
    arguments += arguments.empty() ? Text(L" -duid=") + id : Text(id);
  }
  Text log;
  if (GetDiagnosticsLog(log)) arguments += L" -append=\"" + log + L"\"";
  if (!CFileName::FileExists(program.c_str())) return false;
  return ShellOpenWithFocus(program.c_str(), arguments.c_str(), nullptr, true);
}

bool CEventMgr::GetDiagnosticsLog(Text& out) {
  const auto fail = [](const wchar_t* what, int line) {
    const DWORD error = GetLastError();
    if (logINFO <= TarvLog::ReportingLevel() && OutputToFILE::Stream())
      TarvLog().Get(logINFO, L".\\EventMgr", line, L"CEventMgr::GetDiagnosticsLog") << what << error;
    return false;
  };
  wchar_t folder[512] = {};
  const DWORD length = GetTempPathW(512, folder);
  if (length == 0 || length > 512) return fail(L"GetTempPath failed errcode=", __LINE__);
  wchar_t path[MAX_PATH + 512] = {};
  if (!GetTempFileNameW(folder, L"VM", 0, path)) return fail(L"GetTempFileName failed errcode=", __LINE__);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(L"Log createfile failed errcode=", __LINE__);
  static const char kStart[] = "Velmaris start log";
  DWORD written = 0;
  if (!WriteFile(file, kStart, sizeof kStart, &written, nullptr) || written != sizeof kStart) {
    const bool result = fail(L"WriteFile failed errcode=", __LINE__);
    CloseHandle(file);
    return result;
  }
  CloseHandle(file);
  out = path;
  return true;
}

}  // namespace velmaris
