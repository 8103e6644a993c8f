// A program ended in the middle of a save, as by a crash or a power cut: it
// is started under this process as its debugger and ended at the moment it
// asks to write to a file in a given folder for the n-th time, before that
// write is done.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace zephtest {

struct CutAtWriteResult {
  bool cut = false;                  // the program was ended at that write
  std::optional<DWORD> exitCode;     // its exit code when it ended on its own
  std::wstring file;                 // the file whose write was cut
};

// Runs `commandLine` (naming `program` first) and ends it with exit code 99
// at its `nth` (from 1) call of WriteFile on a file in `folder` (a path
// ending with a backslash; compared without case). Waits at most `timeoutMs`
// for either end.
CutAtWriteResult RunCutAtWrite(const std::wstring& program, const std::wstring& commandLine,
                               const std::wstring& folder, int nth, DWORD timeoutMs);

}  // namespace zephtest
