// The newer event manager as its tests and the demo meet it: a copy of the
// product folder (the program, its libraries, "default.xml", "orn.xml", the
// tables of descriptions written from features and "Macros\") in a folder
// of its own, with the device descriptions of the
// test beside it ("DeviceXML"), the user's "user.xml", and the driver layer
// staged with the report-protocol module over a ZEPHSIM world whose devices'
// models it knows. Nothing here touches the product folder itself.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "SimHarness.h"

namespace zephtest::velmaris {

using namespace zephtest::e2e;

// The control mouse of velmouse20.sim: its model once probed, and its
// control 0x45 as the driver names it to clients.
inline constexpr ULONG kControlMouseModel = 0x01001001;
inline constexpr ULONG kControlButton = 0xF00045;
inline constexpr wchar_t kMainClass[] = L"BrantorMainWndClass";
// The colour of most of the program's own tray icon, as the tray shows it.
inline constexpr COLORREF kTrayIconBlue = RGB(30, 90, 200);

// The control mouse's description with the recording plug-in among its
// macros (so that the plug-in meets its host), `from` in it made `to`.
inline std::string RecordingMouseDescription(const std::string& from, const std::string& to) {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  xml.insert(xml.find("<Devices>") + 9, "\n  <Macros><Macro>hubtest_plugin</Macro></Macros>");
  if (const size_t at = xml.find(from); at != std::string::npos) xml.replace(at, from.size(), to);
  return xml;
}

// The control mouse's description (tests/e2e/velmaris/velmouse20.xml) with
// one more button on the button trigger, its press running the handler set;
// the settings window offers it the group's sets when one is named.
inline std::string ControlMouseWithButton(ULONG button, const std::string& handlerSet, const std::string& group = "") {
  std::string xml = ReadFileBytes(TestDir() + L"velmaris\\velmouse20.xml");
  const std::string number = std::to_string(button);
  char name[16];
  snprintf(name, sizeof name, "Control %X", static_cast<unsigned>(button & 0xFFFF));
  xml.insert(xml.find("</Buttons>"), "<Button Number=\"" + number + "\" Name=\"" + name + "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" +
                                         number + "\"/><TriggerState Name=\"ButtonDownUp\" HandlerSet=\"" + handlerSet + "\"" +
                                         (group.empty() ? "" : " HandlerSetGroup=\"" + group + "\"") +
                                         "/></Trigger></Button>");
  return xml;
}

// The lines of a log file.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file of the user's Velmaris folder in the application data, as
// "Logs\\VelmarisLog.xml" (the folder is not made).
inline std::wstring AppDataFile(const wchar_t* relative) {
  wchar_t appData[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE);
  return std::wstring(appData) + L"\\Tarvello\\Velmaris\\" + relative;
}
// The program's own log.
inline std::wstring VelmarisLog() { return AppDataFile(L"Logs\\VelmarisLog.xml"); }

// The logs of a case's fakes, in a folder of the case's own: the recording
// plug-in's ("HUBTEST_LOG_FILE") and the stand-in settings library's
// ("FAKEORNUI_LOG"), named to the programs started while the object lives.
class FakeLogs {
 public:
  FakeLogs() {
    SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", recorder_.c_str());
    SetEnvironmentVariableW(L"FAKEORNUI_LOG", ui_.c_str());
  }
  ~FakeLogs() {
    SetEnvironmentVariableW(L"HUBTEST_LOG_FILE", nullptr);
    SetEnvironmentVariableW(L"FAKEORNUI_LOG", nullptr);
  }
  FakeLogs(const FakeLogs&) = delete;
  FakeLogs& operator=(const FakeLogs&) = delete;

  const std::wstring& RecorderFile() const { return recorder_; }
  const std::wstring& UiFile() const { return ui_; }
  std::string Recorded() const { return ReadFileBytes(recorder_); }
  std::string UiLog() const { return ReadFileBytes(ui_); }

 private:
  TempDir folder_;
  std::wstring recorder_ = folder_.Path() + L"recorder.log", ui_ = folder_.Path() + L"ornui.log";
};

class Stage {
 public:
  // plugins: further files of the test folder's "Macros" to put beside
  // ActionHub (the recording plug-in, for one).
  explicit Stage(const std::vector<std::wstring>& plugins = {}) {
    ok_ = world_.Start() && install_.ok() && CopyProgram(plugins) && StageDriver();
  }
  ~Stage() {
    world_.Stop();
    if (!userFile_.empty()) DeleteFileW(userFile_.c_str());
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool ok() const { return ok_; }
  sim::World& World() { return world_; }
  const Install& Driver() const { return install_; }
  const std::wstring& ProgramDir() const { return program_.Path(); }
  std::wstring Program() const { return ProgramDir() + L"Velmaris.exe"; }

  // A model's description where the device-file library finds it.
  bool PutDescription(const wchar_t* classFolder, ULONG model, const std::string& xml) {
    wchar_t hex[16];
    swprintf(hex, 16, L"%x", static_cast<unsigned>(model));
    std::wstring folder = ProgramDir() + L"DeviceXML";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const std::wstring& part : {std::wstring(L"\\Devices"), L"\\" + std::wstring(classFolder), L"\\" + std::wstring(hex)}) {
      folder += part;
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    return WriteFileBytes(folder + L"\\" + hex + L".xml", xml);
  }
  // A description folder the product installs (under its
  // "DeviceXML\Devices", as L"Display\\4000b17"), whole.
  bool PutProductDescriptionFolder(const std::wstring& folder) {
    return CopyTree(ProductDir() + L"DeviceXML\\Devices\\" + folder + L"\\",
                    ProgramDir() + L"DeviceXML\\Devices\\" + folder + L"\\");
  }
  // The HID filter's module and its models beside the report-protocol
  // module, for keyboards the HID filter serves; before the start.
  bool PutHidModule() {
    return CopyFileW((ProductDir() + L"ZEPHHID.dll").c_str(), (install_.Dir() + L"ZEPHHID.DLL").c_str(), FALSE) &&
           CopyFileW((TestDir() + L"zephsim\\hidsim.ini").c_str(), (install_.Dir() + L"Devices\\hidsim.ini").c_str(),
                     FALSE);
  }
  // The mouse filter's module and its models, for mice the mouse filter
  // serves; before the start.
  bool PutMouseFilterModule() {
    return CopyFileW((ProductDir() + L"ZEPHMOU.dll").c_str(), (install_.Dir() + L"ZEPHMOU.DLL").c_str(), FALSE) &&
           CopyFileW((TestDir() + L"zephsim\\mousim.ini").c_str(), (install_.Dir() + L"Devices\\mousim.ini").c_str(),
                     FALSE);
  }
  // The keyboard module and its models, for the keyboards and receivers of
  // the kbd*.sim descriptions; before the start.
  bool PutKeyboardModule() {
    return CopyFileW((ProductDir() + L"ZEPHKTID.dll").c_str(), (install_.Dir() + L"ZEPHKTID.DLL").c_str(), FALSE) &&
           CopyFileW((TestDir() + L"zephsim\\kbdsim.ini").c_str(), (install_.Dir() + L"Devices\\kbdsim.ini").c_str(),
                     FALSE);
  }
  // The radio-link wizard "RfPairWiz.exe" and its texts beside the program
  // (its libraries are among the copy's).
  bool PutRadioWizard() {
    return PutAs(ProductDir() + L"RfPairWiz.exe", L"RfPairWiz.exe") &&
           PutAs(ProductDir() + L"RfPairWiz.xml", L"RfPairWiz.xml");
  }
  // Handler sets added to the copy's "default.xml" (before its end of
  // "HandlerSets"), and handler-set groups (before the end of theirs).
  bool AddHandlerSets(const std::string& sets) { return AddToConfiguration("</HandlerSets>", sets); }
  bool AddHandlerSetGroups(const std::string& groups) { return AddToConfiguration("</HandlerSetGroups>", groups); }
  // Text put into the copy's "default.xml" before the first occurrence of
  // another.
  bool AddToConfiguration(const char* before, const std::string& xml) {
    const std::wstring path = ProgramDir() + L"default.xml";
    std::string text = ReadFileBytes(path);
    const size_t at = text.find(before);
    if (at == std::string::npos) return false;
    text.insert(at, xml);
    return WriteFileBytes(path, text);
  }
  // A file of the test folder in the copy under a name of the product's
  // (the stand-in settings library as "ornui.dll", the marker as a program).
  bool PutAs(const std::wstring& from, const wchar_t* name) {
    return CopyFileW(from.c_str(), (ProgramDir() + name).c_str(), FALSE) != FALSE;
  }
  bool PutSettingsLibrary() { return PutAs(TestDir() + L"fakeornui.dll", L"ornui.dll"); }
  // One of the product's own plug-ins ("<name>.dll" and "<name>.xml") in
  // the copy's "Macros".
  bool PutProductPlugin(const std::wstring& name) {
    for (const wchar_t* ext : {L".dll", L".xml"})
      if (!PutAs(ProductDir() + L"Macros\\" + name + ext, (L"Macros\\" + name + ext).c_str())) return false;
    return true;
  }
  // The real settings library with its texts and its pictures.
  bool PutRealSettingsLibrary() {
    if (!PutAs(ProductDir() + L"ORNUI.dll", L"ORNUI.dll") || !PutAs(ProductDir() + L"ornui.xml", L"ornui.xml"))
      return false;
    std::vector<std::wstring> pictures;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((ProductDir() + L"Images\\ORNUI\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) pictures.push_back(std::wstring(L"ORNUI\\") + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    CreateDirectoryW((ProgramDir() + L"Images").c_str(), nullptr);
    CreateDirectoryW((ProgramDir() + L"Images\\ORNUI").c_str(), nullptr);
    return PutImages(pictures);
  }
  // Pictures of the product's "Images" folder in the copy's; a name with
  // folders ("AdvancedXY\\pointer.png") gets them made.
  bool PutImages(const std::vector<std::wstring>& names) {
    const std::wstring to = ProgramDir() + L"Images\\";
    CreateDirectoryW(to.c_str(), nullptr);
    bool ok = true;
    for (const std::wstring& name : names) {
      for (size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
        CreateDirectoryW((to + name.substr(0, at)).c_str(), nullptr);
      ok = ok && CopyFileW((ProductDir() + L"Images\\" + name).c_str(), (to + name).c_str(), FALSE);
    }
    return ok;
  }
  const std::wstring& UserFile() const { return userFile_; }
  // The user's settings file (removed again with the stage).
  bool PutUserFile(const std::string& xml) {
    wchar_t appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return false;
    std::wstring folder = appData;
    for (const wchar_t* part : {L"\\Tarvello", L"\\Velmaris"}) {
      folder += part;
      CreateDirectoryW(folder.c_str(), nullptr);
    }
    userFile_ = folder + L"\\user.xml";
    return WriteFileBytes(userFile_, xml);
  }

 private:
  bool CopyProgram(const std::vector<std::wstring>& plugins) {
    const std::wstring from = ProductDir(), to = ProgramDir();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
      const std::wstring name = found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const size_t dot = name.rfind(L'.');
      const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
      // The settings library comes only when a test asks for it.
      if (_wcsicmp(name.c_str(), L"ORNUI.dll") == 0) continue;
      if (_wcsicmp(ext.c_str(), L".dll") == 0 || name == L"Velmaris.exe" || name == L"default.xml" || name == L"orn.xml" ||
          name == L"HelpLinks.xml" || name == L"FeaturesSupported.xml" || name == L"tasks.xml" || name == L"Controls.xml")
        ok = ok && CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    CreateDirectoryW((to + L"Macros").c_str(), nullptr);
    for (const wchar_t* file : {L"ActionHub.dll", L"ActionHub.xml"})
      ok = ok && CopyFileW((from + L"Macros\\" + file).c_str(), (to + L"Macros\\" + file).c_str(), FALSE);
    for (const std::wstring& file : plugins)
      ok = ok && CopyFileW((TestDir() + L"Macros\\" + file).c_str(), (to + L"Macros\\" + file).c_str(), FALSE);
    return ok;
  }
  bool StageDriver() {
    const std::wstring dir = install_.Dir();
    if (!CopyFileW((ProductDir() + L"ZEPHXPP.dll").c_str(), (dir + L"ZEPHXPP.DLL").c_str(), FALSE)) return false;
    const std::wstring models = dir + L"Devices";
    CreateDirectoryW(models.c_str(), nullptr);
    if (!CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE)) return false;
    return deviceTable_.SetString(models) && port_.SetString(Widen(world_.Setting())) &&
           path_.SetString(dir.substr(0, dir.size() - 1)) && trace_.Apply(install_.TraceLog()) && flags_.Delete() &&
           waitScale_.SetDword(10);
  }

  sim::World world_;
  Install install_;
  TempDir program_;
  std::wstring userFile_;
  RegValueGuard deviceTable_{HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable"};
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard path_{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
  RegValueGuard flags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  // The program's waits (the 4.5 s settle and the others) at a tenth.
  RegValueGuard waitScale_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris", L"WaitScalePercent"};
  TraceSettings trace_;
  // No wait at each hide of one of the program's shown windows.
  ManagedWindows unmanaged_{L"Velmaris.exe", false};
  bool ok_ = false;
};

// One run of the program, ended by its process id when it outlives the
// test.
class Run {
 public:
  explicit Run(const Stage& stage) : stage_(stage) {}
  ~Run() { process_.Kill(); }
  bool Start(const std::wstring& args = L"") {
    const std::wstring program = stage_.Program();
    return process_.Start(program, L"\"" + program + L"\"" + (args.empty() ? L"" : L" " + args));
  }
  // Until its main window exists; null when the program ended first.
  HWND WaitForWindow() {
    HWND found = nullptr;
    WaitFor([&] {
      found = WindowOf(process_.Pid());
      return found != nullptr || WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0;
    });
    return found;
  }
  std::optional<DWORD> WaitExit(DWORD timeoutMs = kLongWaitMs) { return process_.Wait(timeoutMs); }
  DWORD Pid() const { return process_.Pid(); }
  bool Running() const { return process_.Handle() && WaitForSingleObject(process_.Handle(), 0) == WAIT_TIMEOUT; }

  // The process's top-level window of the class (its main window by
  // default); with visible, only a shown one.
  static HWND WindowOf(DWORD pid, const wchar_t* className = kMainClass, bool visible = false) {
    struct Search {
      DWORD pid;
      const wchar_t* className;
      bool visible;
      HWND found;
    } search = {pid, className, visible, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (owner == s->pid && wcscmp(name, s->className) == 0 && (!s->visible || IsWindowVisible(window)))
            s->found = window;
          return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

 private:
  const Stage& stage_;
  ChildProcess process_;
};

}  // namespace zephtest::velmaris
