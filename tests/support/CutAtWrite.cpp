#include "CutAtWrite.h"

#include <map>
#include <vector>

namespace zephtest {

namespace {

// The file's full path, or empty when the handle names none.
std::wstring PathOfHandle(HANDLE process, HANDLE remote) {
  HANDLE local = nullptr;
  if (!DuplicateHandle(process, remote, GetCurrentProcess(), &local, 0, FALSE, DUPLICATE_SAME_ACCESS)) return {};
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD length = GetFinalPathNameByHandleW(local, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  CloseHandle(local);
  if (length == 0 || length >= MAX_PATH * 2) return {};
  std::wstring text(path, length);
  if (text.compare(0, 4, L"\\\\?\\") == 0) text.erase(0, 4);
  return text;
}

bool InFolder(const std::wstring& file, const std::wstring& folder) {
  return file.size() > folder.size() && _wcsnicmp(file.c_str(), folder.c_str(), folder.size()) == 0;
}

// A folder as GetFinalPathNameByHandle names it.
std::wstring FinalFolder(const std::wstring& folder) {
  HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return folder;
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD length = GetFinalPathNameByHandleW(h, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (length == 0 || length >= MAX_PATH * 2) return folder;
  std::wstring text(path, length);
  if (text.compare(0, 4, L"\\\\?\\") == 0) text.erase(0, 4);
  if (text.empty() || text.back() != L'\\') text += L'\\';
  return text;
}

}  // namespace

CutAtWriteResult RunCutAtWrite(const std::wstring& program, const std::wstring& commandLine,
                               const std::wstring& folder, int nth, DWORD timeoutMs) {
  CutAtWriteResult result;
  // The system libraries lie at the same address in every process of the
  // prefix: the breakpoint goes where this process has WriteFile.
  auto* const target = reinterpret_cast<BYTE*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "WriteFile"));
  if (!target) return result;
  const std::wstring watched = FinalFolder(folder);
  std::wstring line = commandLine;
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &info))
    return result;
  std::map<DWORD, HANDLE> threads{{info.dwThreadId, info.hThread}};
  BYTE original = 0;
  bool armed = false;
  int seen = 0;
  const BYTE trap = 0xCC;
  const auto arm = [&]() {
    SIZE_T done = 0;
    if (!armed && ReadProcessMemory(info.hProcess, target, &original, 1, &done) && done == 1 && original == *target &&
        WriteProcessMemory(info.hProcess, target, &trap, 1, &done) && done == 1) {
      FlushInstructionCache(info.hProcess, target, 1);
      armed = true;
    }
  };
  const DWORD started = GetTickCount();
  for (;;) {
    DEBUG_EVENT event = {};
    const DWORD elapsed = GetTickCount() - started;
    if (elapsed >= timeoutMs || !WaitForDebugEvent(&event, timeoutMs - elapsed)) {
      TerminateProcess(info.hProcess, 98);
      DebugActiveProcessStop(info.dwProcessId);
      break;
    }
    DWORD answer = DBG_CONTINUE;
    bool ended = false;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case CREATE_THREAD_DEBUG_EVENT:
        threads[event.dwThreadId] = event.u.CreateThread.hThread;
        break;
      case EXIT_THREAD_DEBUG_EVENT:
        threads.erase(event.dwThreadId);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        arm();
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        if (!result.cut) result.exitCode = event.u.ExitProcess.dwExitCode;
        ended = true;
        break;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
        HANDLE thread = threads.count(event.dwThreadId) ? threads[event.dwThreadId] : nullptr;
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        if (record.ExceptionCode == EXCEPTION_BREAKPOINT && armed && record.ExceptionAddress == target && thread &&
            GetThreadContext(thread, &context)) {
          // rcx: the handle written to.
          const std::wstring file = PathOfHandle(info.hProcess, reinterpret_cast<HANDLE>(context.Rcx));
          if (InFolder(file, watched) && ++seen == nth) {
            result.cut = true;
            result.file = file;
            TerminateProcess(info.hProcess, 99);
            break;
          }
          // Past the breakpoint: the original byte for one step, then the
          // trap again.
          SIZE_T done = 0;
          WriteProcessMemory(info.hProcess, target, &original, 1, &done);
          FlushInstructionCache(info.hProcess, target, 1);
          armed = false;
          context.Rip = reinterpret_cast<DWORD64>(target);
          context.EFlags |= 0x100;
          SetThreadContext(thread, &context);
        } else if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && !armed) {
          arm();
        } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
          answer = DBG_EXCEPTION_NOT_HANDLED;
        } else {
          arm();  // the loader's breakpoint: every static library is in
        }
        break;
      }
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    if (ended) break;
  }
  WaitForSingleObject(info.hProcess, timeoutMs);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return result;
}

}  // namespace zephtest
