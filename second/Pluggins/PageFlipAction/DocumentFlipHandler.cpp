#include "DocumentFlipHandler.h"

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cwctype>
#include <new>
#include <string>

#include "Composition.h"
#include "ForegroundServices.h"
#include "StringsXml.h"

namespace pluggins {

namespace {

using datalib::CForeGroundMonitor;
using velmarisii::IPointingDevice;

// The library's flip, shared by the main thread and the monitor's thread.
std::atomic<bool> g_flipping{false};
std::atomic<velmarisii::IEventMgr*> g_host{nullptr};
std::atomic<int> g_savedWheelSpeed{0};
std::atomic<int> g_foregroundCalls{0};
std::atomic<ULONGLONG> g_deviceId{0};
// One end of a flip wins: the monitor's report, a press or the handler's
// destruction.
std::atomic<bool> g_ending{false};
// A flip that ended on the monitor's thread leaves the wheel speed to the
// presses' thread, which alone may read the event manager's device list.
std::atomic<bool> g_restorePending{false};

// A hidden window of the thread that runs the presses (the event manager's
// main thread): the monitor's report ends the flip there, where the device
// list may be read.
constexpr UINT kEndFlipMessage = WM_APP + 1;
constexpr wchar_t kEndWindowClass[] = L"TarvDocumentFlipEnd";
std::atomic<HWND> g_endWindow{nullptr};

// This library's own module: the end window's class is registered for it
// and goes with its window, so that no class outlives the library's code.
HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

bool CompositionOn() {
  cVistaHelper vista;
  return vista.IsCompositionEnabled();
}

void Key(BYTE vk, bool up) { keybd_event(vk, 0, up ? KEYEVENTF_KEYUP : 0, 0); }

}  // namespace

IMacro* CDocumentFlipHandler::Create() {
  auto* handler = new (std::nothrow) CDocumentFlipHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CDocumentFlipHandler::~CDocumentFlipHandler() {
  // The monitor's release drops the callback that would let go of the
  // Windows key: end the flip first.
  EndFlip(g_deviceId, true);
  if (g_restorePending) RestoreWheel(g_deviceId);
  CForeGroundMonitor::Release();
  if (HWND window = g_endWindow.exchange(nullptr)) DestroyWindow(window);
  UnregisterClassW(kEndWindowClass, OwnModule());
}

LRESULT CALLBACK CDocumentFlipHandler::EndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kEndFlipMessage) return DefWindowProcW(window, message, wParam, lParam);
  EndFlip(static_cast<ULONGLONG>(wParam), true);
  return 0;
}

void CDocumentFlipHandler::EnsureEndWindow() {
  if (HWND window = g_endWindow; window && IsWindow(window)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &EndWindowProc;
  wc.hInstance = OwnModule();
  wc.lpszClassName = kEndWindowClass;
  RegisterClassW(&wc);
  g_endWindow = CreateWindowExW(0, kEndWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

bool CDocumentFlipHandler::FlipInProgress() { return g_flipping; }

int CDocumentFlipHandler::Execute(ActionContext* context) {
  if (!context) return 0;
  if (!CompositionOn()) {
    StartSwitcher(*context);
    return 1;
  }
  g_host = context->host;
  if (g_restorePending) RestoreWheel(g_deviceId);
  if (g_flipping) {
    // A press on the presses' own thread ends the flip at once.
    std::printf("Foreground changed ()\n");
    std::fflush(stdout);
    EndFlip(g_deviceId, true);
    return 0;
  }
  g_deviceId = context->duid;
  if (auto* pointing = dynamic_cast<IPointingDevice*>(context->device)) {
    g_savedWheelSpeed = pointing->GetWheelSpeed();
    pointing->SetWheelSpeed(1);
  }
  EnsureEndWindow();
  g_ending = false;
  g_flipping = true;
  CForeGroundMonitor::Instance()->AddCallback(&OnForeground, static_cast<INT_PTR>(context->duid));
  Key(VK_LWIN, false);
  Key(VK_TAB, false);
  Key(VK_TAB, true);
  return 1;
}

void CDocumentFlipHandler::OnForeground(const wchar_t* program, INT_PTR deviceId) {
  if (g_foregroundCalls.exchange(1) == 0) return;
  std::wstring name = program ? program : L"";
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  std::printf("Foreground changed (%ls)\n", name.c_str());
  std::fflush(stdout);
  if (name == L"dwm.exe") return;
  // Reported on the monitor's thread: the end, which looks the device up in
  // the event manager's list, runs on the thread of the presses.
  // When that thread cannot be reached, the flip ends here all the same,
  // and the wheel speed waits for the next press.
  HWND window = g_endWindow;
  if (!window || !PostMessageW(window, kEndFlipMessage, static_cast<WPARAM>(deviceId), 0))
    EndFlip(static_cast<ULONGLONG>(deviceId), false);
}

void CDocumentFlipHandler::RestoreWheel(ULONGLONG deviceId) {
  g_restorePending = false;
  velmarisii::IEventMgr* host = g_host;
  if (!host) return;
  const int saved = g_savedWheelSpeed;
  auto* pointing = dynamic_cast<IPointingDevice*>(host->FindDevice(deviceId));
  if (pointing && saved >= 1 && saved <= 10) {
    pointing->SetWheelSpeed(static_cast<unsigned>(saved));
    g_savedWheelSpeed = 0;
  }
}

void CDocumentFlipHandler::EndFlip(ULONGLONG deviceId, bool onPressThread) {
  if (!g_flipping || g_ending.exchange(true)) return;
  if (onPressThread)
    RestoreWheel(deviceId);
  else
    g_restorePending = true;
  CForeGroundMonitor::Instance()->RemoveCallback(&OnForeground, static_cast<INT_PTR>(deviceId));
  Sleep(50);
  Key(VK_LWIN, true);
  Sleep(50);
  g_foregroundCalls = 0;
  g_flipping = false;
}

void CDocumentFlipHandler::StartSwitcher(const ActionContext& context) {
  std::wstring title;
  if (context.host)
    if (datalib::cStringsXML* strings = context.host->GetStrings()) strings->GetString(L"HELP_QUICKSWITCH", title);
  const std::wstring parameters = L"\"" + title + L"\"";
  const std::wstring program = context.programFolder + L"Pluggins\\TarvAppSwitcher.exe";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

}  // namespace pluggins
