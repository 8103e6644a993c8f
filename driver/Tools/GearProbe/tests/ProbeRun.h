// A GearProbe run against a staged install over a ZEPHSIM world: the
// driver layer's files in a folder of their own with HKLM "Path" and
// "Flags" naming it, GearProbe copied alone into another folder (so that a
// load by bare name finds no library beside it), the report written into a
// third. The report is compared with a golden text in which only dates,
// times and the folders are masked.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "RegTree.h"
#include "SimHarness.h"
#include "TestSupport.h"

namespace zephtest::probe {

inline constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
inline constexpr DWORD kRunMs = 120000;

// The install's parts; each test takes what its case needs.
struct Parts {
  bool library = true;
  bool mainProgram = true;
  bool module = true;
};

class Install {
 public:
  explicit Install(Parts parts = {}) {
    ok_ = StageRuntime(Dir());
    if (parts.library) ok_ = ok_ && Copy(ProductDir() + L"ZEPHAPI.dll", L"ZEPHAPI.dll");
    if (parts.mainProgram) ok_ = ok_ && Copy(ProductDir() + L"ZEPHMNPR.exe", L"ZEPHMNPR.exe");
    if (parts.module) {
      const std::wstring models = Dir() + L"Devices";
      ok_ = ok_ && Copy(ProductDir() + L"ZEPHXPP.dll", L"ZEPHXPP.DLL") && CreateDirectoryW(models.c_str(), nullptr) &&
            CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE);
    }
  }
  bool ok() const { return ok_; }
  const std::wstring& Dir() const { return dir_.Path(); }
  std::wstring TraceLog() const { return Dir() + L"trace.txt"; }
  std::string Trace() const { return ReadFileBytes(TraceLog()); }

 private:
  bool Copy(const std::wstring& from, const wchar_t* to) { return CopyFileW(from.c_str(), (Dir() + to).c_str(), FALSE); }
  TempDir dir_;
  bool ok_ = false;
};

// The driver key as the install writes it; the whole key is put back after
// the test.
class ZephKey {
 public:
  ZephKey() : guard_(HKEY_LOCAL_MACHINE, kZephKey) {}
  // `flags` 1 keeps the main process running after its last client.
  bool Write(const Install& install, const std::wstring& devicesFolder, DWORD flags = 0) {
    return SetString(L"Path", Narrowless(install.Dir())) && SetDword(L"Flags", flags) &&
           SetString(L"DeviceTable", devicesFolder) && SetString(L"DebugLogFile", install.TraceLog()) &&
           SetDword(L"DebugFlags", 2);
  }
  bool SetString(const wchar_t* name, const std::wstring& value) {
    HKEY key = Open();
    const bool ok = key && RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return ok;
  }
  bool SetDword(const wchar_t* name, DWORD value) {
    HKEY key = Open();
    const bool ok =
        key && RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return ok;
  }
  bool Remove() {
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kZephKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  // "Path" as an install writes it: the folder without its last backslash.
  static std::wstring Narrowless(const std::wstring& dir) {
    return !dir.empty() && dir.back() == L'\\' ? dir.substr(0, dir.size() - 1) : dir;
  }

 private:
  HKEY Open() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kZephKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    return key;
  }
  RegKeyTreeGuard guard_;
};

// GearProbe copied into a folder of its own, run to its end.
class Probe {
 public:
  Probe() {
    ok_ = StageRuntime(tools_.Path()) &&
          CopyFileW((ProductDir() + L"GearProbe.exe").c_str(), (tools_.Path() + L"GearProbe.exe").c_str(), FALSE);
  }
  bool ok() const { return ok_; }
  const std::wstring& ToolsDir() const { return tools_.Path(); }
  const std::wstring& OutDir() const { return out_.Path(); }
  std::wstring ReportPath() const { return OutDir() + L"Velmaris Report.txt"; }

  // Runs with this text after the program name; the exit code, or -1 when
  // it did not end in time. `portSetting` binds the device port of its
  // process tree.
  long Run(const std::string& arguments, const std::string& portSetting) {
    const std::wstring program = ToolsDir() + L"GearProbe.exe";
    ChildProcess process;
    std::vector<std::wstring> env = env_;
    if (!portSetting.empty()) env.push_back(L"ZEPH_SIMULATED_DEVICE_PORT=" + Widen(portSetting));
    if (!process.Start(program, L"\"" + program + L"\" " + Widen(arguments), env)) return -2;
    const auto code = process.Wait(kRunMs);
    return code ? static_cast<long>(*code) : -1;
  }
  // "-outdir=<report folder>\" and the rest.
  long RunToOutDir(const std::string& more, const std::string& portSetting) {
    return Run("-outdir=" + Narrow(OutDir()) + (more.empty() ? "" : " " + more), portSetting);
  }
  std::string Report() const { return ReadFileBytes(ReportPath()); }
  // "NAME=value" for the runs that follow.
  void AddEnvironment(const std::wstring& entry) { env_.push_back(entry); }

 private:
  TempDir tools_, out_;
  std::vector<std::wstring> env_;
  bool ok_ = false;
};

inline void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// Dates, times and folders masked, and what is new in each run: the
// world's part of instance ids and the dump's handles and addresses; line
// ends as stored (CR LF) made plain.
inline std::string Masked(std::string report, const std::vector<std::pair<std::wstring, std::string>>& folders) {
  ReplaceAll(&report, "\r\n", "\n");
  for (const auto& [dir, name] : folders) {
    ReplaceAll(&report, Narrow(dir), name + "\\");
    ReplaceAll(&report, Narrow(dir.substr(0, dir.size() - 1)), name);
  }
  static const std::regex stamp(R"((^|[^\d/])\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");
  report = std::regex_replace(report, stamp, "$1<DATE> <TIME>");
  // The service log's own stamps.
  static const std::regex traceStamp(R"(trace at \d+:\d+\.\d+ on \d+\\\d+\\\d+)");
  report = std::regex_replace(report, traceStamp, "trace at <TIME> on <DATE>");
  static const std::regex elapsed(R"((^|\n)\d+\.\d\d\d )");
  report = std::regex_replace(report, elapsed, "$1<T> ");
  // The world names the HID children's instances after its own name.
  static const std::regex instance(R"(([\\#]8&)[0-9A-Fa-f]{8}&)");
  report = std::regex_replace(report, instance, "$1<WORLD>&");
  // Handles and addresses in the dump are the main process's, new each run.
  static const std::regex address(
      R"((\n<T> (HANDLE|PVOID|FUNCTION|PUCHAR|OVERLAPPED|PHIDP_PREPARSED_DATA|[A-Za-z_]+\*) +[^ ]+ +=) [^\n]*)");
  report = std::regex_replace(report, address, "$1 <ADDRESS>");
  return report;
}

inline std::string Golden(const char* name) {
  std::string text = ReadFileBytes(TestDir() + L"gearprobe\\" + Widen(name));
  ReplaceAll(&text, "\r\n", "\n");
  return text;
}

}  // namespace zephtest::probe
