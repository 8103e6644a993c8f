// Probe program of the OrnUtil tests: runs one job in a process of its own
// (a fresh log stamp, a pinned Windows version) and writes "key=value"
// lines into the file named first on its command line.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "TarvLog.h"

namespace {

FILE* g_out = nullptr;

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

void Put(const char* key, const std::string& value) { fprintf(g_out, "%s=%s\n", key, value.c_str()); }
void Put(const char* key, const std::wstring& value) { Put(key, Narrow(value)); }
void Put(const char* key, unsigned long long value) { Put(key, std::to_string(value)); }

// Two lines to the given file, the tick count taken around each.
int Log(int argc, wchar_t** argv) {
  if (argc < 1) return 2;
  FILE* file = _wfopen(argv[0], L"wb");
  if (!file) return 3;
  OutputToFILE::Stream() = file;
  Put("tick0", GetTickCount());
  TarvLog().Get(logINFO, L"probe.cpp", 1, L"Probe::Log") << L"first";
  const DWORD after = GetTickCount();
  Put("tick1", after);
  while (GetTickCount() - after < 50) Sleep(5);
  Put("tick2", GetTickCount());
  TarvLog().Get(logINFO, L"probe.cpp", 2, L"Probe::Log") << L"second";
  Put("tick3", GetTickCount());
  OutputToFILE::Stream() = nullptr;
  fclose(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  g_out = _wfopen(argv[1], L"w");
  if (!g_out) return 3;
  static const std::map<std::wstring, std::function<int(int, wchar_t**)>> jobs = {
      {L"log", Log},
  };
  auto job = jobs.find(argv[2]);
  const int rc = job == jobs.end() ? 4 : job->second(argc - 3, argv + 3);
  fclose(g_out);
  return rc;
}
