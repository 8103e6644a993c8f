// Giving the calling thread the right to change the foreground window: the
// system lets a thread that just received input, or that shares the input
// state of the foreground thread, bring its own window forward.
#pragma once

#include <windows.h>

namespace keyinput {

// On the NT platform taps the left Alt key; when the foreground window is
// another process's, attaches the calling thread's input to its thread and
// briefly creates a pop-up window. The three values are what the scoped
// owner keeps until ReleaseForeground.
void GrabForeground(bool ntPlatform, bool& attached, DWORD& foregroundThread, DWORD& selfThread);
void ReleaseForeground(bool& attached, DWORD foregroundThread, DWORD selfThread);

}  // namespace keyinput

#include <unknwn.h>

namespace keyinput {

// The running object of a class (GetActiveObject). When it is not there at
// once and a top-level window of `windowClass` exists, that window is brought
// forward for the retries, so that a server which registers its object only
// when it loses the foreground does so: the foreground lock time-out is 0
// meanwhile (changed and restored with `lockTimeoutFlags`, the
// SystemParametersInfo flags), the window that had the foreground is given
// it back afterwards. Up to five more requests, 200 ms apart; the result is
// that of the last request.
HRESULT GetActiveObjectBringingForward(REFCLSID classId, void* reserved, IUnknown** object,
                                       const wchar_t* windowClass, UINT lockTimeoutFlags);

}  // namespace keyinput
