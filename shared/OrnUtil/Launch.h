// Starting programs, documents and addresses, and bringing their windows to
// the front.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

// Configuration window of a component; the event manager closes it at its
// shut-down. This library neither writes nor reads it.
extern ORNUTIL_API HWND s_VesmiraConfigHwnd;

// Splits a command line into program and arguments (these start with the
// blank after the program). A quoted program runs to its closing quote;
// otherwise the first prefix ending at a blank that names an existing file
// is the program. False only for an empty command line.
ORNUTIL_API bool ExtractProgram(const CStdStr<wchar_t>& commandLine, CStdStr<wchar_t>& program,
                                CStdStr<wchar_t>& arguments);
// Removes arguments after a program path, in place.
ORNUTIL_API void stripTrailingArgument(CStdStr<wchar_t>& text);
// The text names a file that the system's search order finds.
ORNUTIL_API bool isValidFile(const CStdStr<wchar_t>& text, bool stripArgument);

// Through the shell (documents, shortcuts and addresses open with their
// program) or, with waitForInit, as a process whose start-up is awaited.
// process, when given, receives the started process's handle (the caller
// closes it; shell path only). The desktop holds the foreground during the
// shell's start, and the window that had it gets it back afterwards, unless
// a window (the started program's) has taken it by then.
ORNUTIL_API bool ExecuteProgram(const CStdStr<wchar_t>& program, const CStdStr<wchar_t>& arguments, int show,
                                bool waitForInit, HANDLE* process, bool noVerb);
ORNUTIL_API bool ExecuteProgram(const CStdStr<wchar_t>& commandLine, int show, bool waitForInit, HANDLE* process);
ORNUTIL_API bool ExecProgAndWaitForInit(const CStdStr<wchar_t>& commandLine, int show);
// Test hook: how long ExecProgAndWaitForInit waits for the start-up (5000 ms
// by default). A loaded test machine can take longer to start a program.
ORNUTIL_API void LaunchSetInitWait(DWORD milliseconds);
// Activates a top-level window of the process; false at once when the given
// process handle shows that it has ended.
ORNUTIL_API bool BringProcessToForeground(DWORD processId, HANDLE process);

// "open" through the shell, shown normally. With focus the desktop holds
// the foreground during the start and the window that had it gets it back
// afterwards, unless a window (the started program's) has taken it by
// then. True when the shell reports success; a failure shows no box of the
// shell's and is logged with the file and the error. With process, the
// started program's process handle (the caller's to close) goes there,
// null when there is none.
ORNUTIL_API bool ShellOpenWithFocus(const wchar_t* file, const wchar_t* parameters, HWND owner, bool focus,
                                    HANDLE* process = nullptr);
// Test seam: a call that takes the shell's place in ShellOpenWithFocus and
// in ExecuteProgram's shell start (null: the shell's); the previous one.
using ShellOpenHook = bool (*)(const SHELLEXECUTEINFOW& record);
ORNUTIL_API ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

// Gives the calling thread the right to change the foreground window while
// it lives (on the stack of that thread).
class ORNUTIL_API ForegroundAttentionGrabber {
 public:
  ForegroundAttentionGrabber();
  virtual ~ForegroundAttentionGrabber();
  ForegroundAttentionGrabber(const ForegroundAttentionGrabber&) = delete;
  ForegroundAttentionGrabber& operator=(const ForegroundAttentionGrabber&) = delete;

  bool Attached() const { return m_attached; }

 private:
  void doOurBlackMagic();

  bool m_attached = false;
  DWORD m_foregroundThread = 0;
  DWORD m_selfThread = 0;
};
