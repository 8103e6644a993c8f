// The stand-in OrnMon.dll: the two exports at their ordinals, recording and
// answering as the test tells them; it installs no hook and posts nothing.

#include <map>

#include "FakeOrnMon.h"

namespace {

std::vector<FakeHookCall> g_calls;
std::map<int, BOOL> g_answers;

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI AddHookClient(int kind, HWND window, UINT message) {
  g_calls.push_back({true, kind, window, message});
  auto it = g_answers.find(kind);
  return it == g_answers.end() ? TRUE : it->second;
}

__declspec(dllexport) BOOL WINAPI RemoveHookClient(int kind, HWND window, UINT64 message) {
  g_calls.push_back({false, kind, window, message});
  return TRUE;
}

__declspec(dllexport) std::vector<FakeHookCall>* FakeOrnMon_Calls() { return &g_calls; }

__declspec(dllexport) void FakeOrnMon_Answer(int kind, BOOL answer) { g_answers[kind] = answer; }

}  // extern "C"
