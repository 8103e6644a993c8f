// Helper process of the library's cross-process tests. Modes:
//   iniprobe READY GO EXPECTED   no settings file first, then EXPECTED once GO is set
//   inivalue EXPECTED            the settings file path as read now
//   folders                      the per-user devices folder is made only once
//   save DEVICE PROFILE THEME COUNT [STARTED]  saves the profile COUNT times
//   read DEVICE PROFILE THEME_A THEME_B STOP   reads the profile file until STOP
//   hold READY RELEASE           owns "DATASERVICES" until RELEASE
//   abandon READY                ends while owning "DATASERVICES"
// The exit code is 0 when everything held, else the number of the check that
// failed.
#include <windows.h>

#include <string>

#include "DataServices.h"
#include "Settings.h"

using namespace datalib;

namespace {

HANDLE Event(const wchar_t* name) { return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name); }

int IniProbe(const wchar_t* ready, const wchar_t* go, const std::wstring& expected) {
  if (!GetIniLocation().empty()) return 1;
  if (GetGeneralSetting(L"Lang") != L"enu") return 2;
  if (!GetPathSetting(L"XmlFilePath").empty()) return 3;
  SetEvent(Event(ready));
  if (WaitForSingleObject(Event(go), 60000) != WAIT_OBJECT_0) return 4;
  if (GetIniLocation() != expected) return 5;
  if (GetPathSetting(L"XmlFilePath").empty()) return 6;
  return 0;
}

int Folders() {
  std::wstring first = GetUserDevicesFolder();
  if (first.empty() || first.back() != L'\\') return 1;
  if (GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES) return 2;
  std::wstring folder = first.substr(0, first.size() - 1), aside = folder + L".aside";
  if (!MoveFileW(folder.c_str(), aside.c_str())) return 3;
  std::wstring second = GetUserDevicesFolder();
  bool remade = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
  MoveFileW(aside.c_str(), folder.c_str());
  if (second != first) return 4;
  return remade ? 5 : 0;
}

int Save(const std::wstring& device, const std::wstring& profileName, const std::wstring& theme, int count,
         const wchar_t* started) {
  cStringsXML strings;
  CDataServices services;
  if (!services.Initialize(L"100009d", device, 0, &strings)) return 1;
  CProfileXml profile;
  if (!services.GetProfile(profileName, &profile, 1)) return 2;
  profile.SetDeviceParam(L"Theme", theme);
  if (started) SetEvent(Event(started));
  for (int i = 0; i < count; ++i)
    if (!services.SaveProfile(&profile, 1)) return 3;
  return 0;
}

int Read(const std::wstring& device, const std::wstring& profileName, const std::wstring& a, const std::wstring& b,
         const wchar_t* stop) {
  CoInitialize(nullptr);
  std::wstring path = GetUserDevicesFolder() + L"PointingDevice\\100009d\\" + device + L"\\profiles\\" +
                      profileName + L".xml";
  HANDLE stopEvent = Event(stop);
  int reads = 0;
  do {
    ComRef<IXMLDOMDocument2> doc;
    if (CreateDomDocument(doc) != S_OK) return 1;
    if (!xml::Load(doc.get(), path)) return 2;
    std::wstring theme;
    if (!xml::GetAttribute(xml::FirstElementByTag(doc.get(), L"STRING").get(), L"Theme", theme)) return 3;
    if (theme != a && theme != b) return 4;
    ++reads;
  } while (WaitForSingleObject(stopEvent, 0) == WAIT_TIMEOUT);
  return reads > 0 ? 0 : 5;
}

int Hold(const wchar_t* ready, const wchar_t* release, bool abandon) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kDataServicesMutex);
  if (!mutex) return 1;
  DWORD wait = WaitForSingleObject(mutex, 60000);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return 2;
  SetEvent(Event(ready));
  if (abandon) ExitProcess(0);
  if (WaitForSingleObject(Event(release), 60000) != WAIT_OBJECT_0) return 3;
  ReleaseMutex(mutex);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  auto arg = [&](int i) { return i < argc ? argv[i] : L""; };
  if (mode == L"iniprobe") return IniProbe(arg(2), arg(3), arg(4));
  if (mode == L"inivalue") return GetIniLocation() == arg(2) ? 0 : 1;
  if (mode == L"folders") return Folders();
  if (mode == L"save") return Save(arg(2), arg(3), arg(4), _wtoi(arg(5)), argc > 6 ? argv[6] : nullptr);
  if (mode == L"read") return Read(arg(2), arg(3), arg(4), arg(5), arg(6));
  if (mode == L"hold") return Hold(arg(2), arg(3), false);
  if (mode == L"abandon") return Hold(arg(2), nullptr, true);
  return 100;
}
