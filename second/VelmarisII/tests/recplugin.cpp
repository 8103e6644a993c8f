// A recording action plug-in of the older contract. Built several times
// over: REC_CLASS is the one class name it serves, REC_CAPABILITY what
// GetCapability answers, REC_NO_CAPABILITY leaves that export out. Every
// load, unload, Execute and Stop is appended, one line each, to the file
// that VMTEST_PLUGIN_LOG names, as "kind|key=value|...": a line carries all
// 21 members of the context. A handler with the parameter "Reselect" selects
// the active onboard slot again on release, before it records. Built with
// REC_STAMP, Execute first stamps the performance counter into a press
// benchmark's memory (PressStamps.h).
#include <windows.h>

#include <cstdio>
#include <string>

#include "Handler.h"
#ifdef REC_STAMP
#include "PressStamps.h"
#endif

#define REC_WIDE2(x) L##x
#define REC_WIDE(x) REC_WIDE2(x)

namespace {

using namespace velmarisii;

HMODULE g_module;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Hex(unsigned long long v) {
  char t[24];
  snprintf(t, sizeof t, "0x%llX", v);
  return t;
}
std::string Ptr(const void* p) { return Hex(reinterpret_cast<unsigned long long>(p)); }

void Record(const std::string& line) {
  char path[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("VMTEST_PLUGIN_LOG", path, sizeof path)) return;
  // Several libraries and threads append: one write per line.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Library() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(g_module, path, MAX_PATH);
  std::wstring file = path;
  return Utf8(file.substr(file.find_last_of(L'\\') + 1));
}

std::string Context(const char* kind, const void* handler, const ActionContext* c) {
  std::string params;
  for (const auto& [name, value] : c->parameters) params += (params.empty() ? "" : ";") + Utf8(name) + ":" + Utf8(value);
  return std::string(kind) + "|lib=" + Library() + "|handler=" + Ptr(handler) + "|params=" + params +
         "|description=" + Ptr(c->handlerDescription) + "|profile=" + Ptr(c->profile) +
         "|trigger=" + Ptr(c->trigger) + "|device=" + Ptr(c->device) + "|host=" + Ptr(c->host) +
         "|fgwindow=" + Ptr(c->foregroundWindow) + "|fgprogram=" + Utf8(c->foregroundProgram) +
         "|mainwindow=" + Ptr(c->mainWindow) + "|profilename=" + Utf8(c->profileName) +
         "|state=" + std::to_string(c->pressState) + "|button=" + std::to_string(c->buttonNumber) +
         "|duid=" + Hex(c->duid) + "|model=" + Hex(c->model) + "|programfolder=" + Utf8(c->programFolder) +
         "|devices=" + Utf8(c->devicesFolder) + "|userdevices=" + Utf8(c->userDevicesFolder) +
         "|macros=" + Utf8(c->macrosFolder) + "|xml=" + Utf8(c->xmlFolder) + "|reserved=" + Utf8(c->reserved) +
         "|rawinput=" + Ptr(c->rawInput);
}

class RecordingHandler : public CHandler {
 public:
  int Execute(ActionContext* context) override {
#ifdef REC_STAMP
    zephtest::stamps::StampNow(zephtest::stamps::kGo);
#endif
    Record(Context("execute", this, context));
    return 1;
  }
  int Stop(ActionContext* context) override {
    // "Reselect": the release applies the active slot's profile again, as
    // a slot switch does, which rebuilds the table holding this handler.
    if (context->parameters.count(L"Reselect"))
      if (auto* pointing = dynamic_cast<IPointingDevice*>(context->device))
        pointing->SelectSlot(pointing->GetActiveSlot());
    Record(Context("stop", this, context));
    return 1;
  }
};

}  // namespace

extern "C" {

__declspec(dllexport) bool Initialize() { return true; }

#ifndef REC_NO_CAPABILITY
__declspec(dllexport) int GetCapability(const wchar_t*) { return REC_CAPABILITY; }
#endif

__declspec(dllexport) bool IsMacroSupported(const wchar_t* className) {
  return className && _wcsicmp(className, REC_WIDE(REC_CLASS)) == 0;
}

__declspec(dllexport) IMacro* CreateMacro(const wchar_t* className) {
  if (!IsMacroSupported(className)) return nullptr;
  return new RecordingHandler;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    Record("load|lib=" + Library());
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("unload|lib=" + Library());
  }
  return TRUE;
}

}  // extern "C"
