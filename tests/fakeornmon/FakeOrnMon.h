// What a test knows of the stand-in OrnMon.dll: it records every call of
// its two exports and answers registrations as told; the test posts the
// notifications itself.
#pragma once

#include <windows.h>

#include <vector>

struct FakeHookCall {
  bool add;  // AddHookClient, else RemoveHookClient
  int kind;
  HWND window;
  UINT64 message;
};

extern "C" {
// Every call so far, in order.
typedef std::vector<FakeHookCall>* (*FakeOrnMonCallsFn)();
// What AddHookClient answers for a kind from now on (1 unless told).
typedef void (*FakeOrnMonAnswerFn)(int kind, BOOL answer);
}
