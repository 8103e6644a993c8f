// The fault recorder: the debugger that every test prefix names for faults
// nobody handles (AeDebug, with Auto on, so no box asks first). Wine starts
// it with the id of the faulting process and an event to signal once it is
// attached. It attaches, takes the fault that the process then reports as
// unhandled, writes a record of it into C:\zeph-faults (the program, its
// thread, the exception's code and address, the faulting thread's
// backtrace) and lets the process end with the exception's code. The test
// runner fails a test whose prefix holds a record it did not expect
// (scripts/wine-test.sh).
//
// A record is written under a temporary name and then renamed, so that the
// runner never reads half of one. Its first line is for the runner:
//   zeph-fault PROGRAM.exe 0xCODE
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

namespace {

const wchar_t kFolder[] = L"C:\\zeph-faults";

// How long the process may take to report its fault once the event is
// set, and to end once told to: a loaded machine makes seconds of both.
constexpr DWORD kReportWaitMs = 60000;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), out.data(), n, nullptr, nullptr);
  return out;
}

void Append(std::string& out, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, n < (int)sizeof line ? n : (int)sizeof line - 1);
}

const char* CodeName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer divide by zero";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case STATUS_HEAP_CORRUPTION: return "heap corruption";
    case STATUS_STACK_BUFFER_OVERRUN: return "stack buffer overrun";
    case 0xE0DE7E57: return "std::terminate: a C++ exception nobody caught";  // tests/support/CrashGuard.h
    default: return "exception";
  }
}

// "module!function+0x12 [file:line]" for an address of the process.
std::string Describe(HANDLE process, DWORD64 address) {
  std::string out;
  IMAGEHLP_MODULEW64 module{};
  module.SizeOfStruct = sizeof module;
  DWORD64 base = SymGetModuleBase64(process, address);
  if (base && SymGetModuleInfoW64(process, address, &module))
    out = Narrow(module.ModuleName);
  else
    out = "?";
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 512];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = 511;
  DWORD64 displacement = 0;
  if (SymFromAddr(process, address, &displacement, symbol))
    Append(out, "!%s+0x%llx", symbol->Name, (unsigned long long)displacement);
  else if (base)
    Append(out, "+0x%llx", (unsigned long long)(address - base));
  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof line;
  DWORD column = 0;
  if (SymGetLineFromAddr64(process, address, &column, &line) && line.FileName)
    Append(out, " [%s:%lu]", line.FileName, line.LineNumber);
  return out;
}

void Backtrace(std::string& out, HANDLE process, HANDLE thread) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  if (!thread || !GetThreadContext(thread, &context)) {
    Append(out, "backtrace: the thread's context could not be read (error %lu)\n", GetLastError());
    return;
  }
  STACKFRAME64 frame{};
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;
  out += "backtrace:\n";
  for (int i = 0; i < 64; ++i) {
    if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
        frame.AddrPC.Offset == 0)
      break;
    // Past the first frame the address is a return address: the call is
    // the instruction before it.
    DWORD64 pc = frame.AddrPC.Offset;
    Append(out, "  #%-2d 0x%016llx %s\n", i, (unsigned long long)pc,
           Describe(process, i == 0 ? pc : pc - 1).c_str());
  }
}

std::string ProgramPath(HANDLE process) {
  wchar_t path[MAX_PATH * 2];
  DWORD size = sizeof path / sizeof path[0];
  if (process && QueryFullProcessImageNameW(process, 0, path, &size)) return Narrow(std::wstring(path, size));
  return "?";
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteRecord(const std::string& program, DWORD pid, DWORD tid, const std::string& text) {
  CreateDirectoryW(kFolder, nullptr);
  wchar_t part[MAX_PATH], done[MAX_PATH];
  std::wstring name(program.begin(), program.end());
  swprintf(part, MAX_PATH, L"%ls\\%ls-%lu-%lu.part", kFolder, name.c_str(), pid, tid);
  swprintf(done, MAX_PATH, L"%ls\\%ls-%lu-%lu.txt", kFolder, name.c_str(), pid, tid);
  HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
  MoveFileExW(part, done, MOVEFILE_REPLACE_EXISTING);
}

// The recorder itself must never wait on a box or start another recorder.
LONG WINAPI OwnFault(EXCEPTION_POINTERS*) { TerminateProcess(GetCurrentProcess(), 3); return 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OwnFault);
  if (argc < 3) {
    fprintf(stderr, "usage: zephfaultrec PROCESS-ID EVENT-HANDLE\n");
    return 2;
  }
  const DWORD pid = wcstoul(argv[1], nullptr, 10);
  HANDLE attachedEvent = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(wcstoull(argv[2], nullptr, 10)));
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  const std::string path = ProgramPath(process);
  const std::string program = BaseName(path);
  SYSTEMTIME started;
  GetSystemTime(&started);

  std::string text;
  std::map<DWORD, HANDLE> threads;
  DWORD faultCode = 0, faultThread = 0;
  bool reported = false;

  if (!DebugActiveProcess(pid)) {
    const DWORD error = GetLastError();
    Append(text, "zeph-fault %s 0x00000000\n", program.c_str());
    Append(text, "program: %s (process %lu)\nthe recorder could not attach to it (error %lu): code and thread unknown\n",
           path.c_str(), pid, error);
    WriteRecord(program, pid, 0, text);
    if (process) TerminateProcess(process, 1);
    SetEvent(attachedEvent);
    return 1;
  }
  // Should the recorder end before the process, the process goes with it.
  DebugSetProcessKillOnExit(TRUE);
  SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME | SYMOPT_FAIL_CRITICAL_ERRORS);

  bool signalled = false, symbols = false, exitedWell = false;
  DWORD deadline = GetTickCount() + kReportWaitMs;
  for (;;) {
    DEBUG_EVENT event{};
    const DWORD tick = GetTickCount();
    const DWORD wait = (LONG)(deadline - tick) > 0 ? deadline - tick : 0;
    if (!WaitForDebugEvent(&event, wait)) {
      if (!signalled) {
        // No break-in came: let the process go on to report its fault.
        signalled = true;
        SetEvent(attachedEvent);
        deadline = GetTickCount() + kReportWaitMs;
        continue;
      }
      break;
    }
    DWORD how = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        threads[event.dwThreadId] = event.u.CreateProcessInfo.hThread;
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
        break;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
        if (!signalled && record.ExceptionCode == EXCEPTION_BREAKPOINT) {
          // The break-in of the attach: now the process may go on.
          signalled = true;
          SetEvent(attachedEvent);
          deadline = GetTickCount() + kReportWaitMs;
          break;
        }
        if (event.u.Exception.dwFirstChance) {
          how = DBG_EXCEPTION_NOT_HANDLED;
          break;
        }
        if (reported) break;
        reported = true;
        faultCode = record.ExceptionCode;
        faultThread = event.dwThreadId;
        if (!symbols) symbols = SymInitializeW(process, nullptr, TRUE);
        Append(text, "zeph-fault %s 0x%08lX\n", program.c_str(), faultCode);
        Append(text, "program: %s (process %lu, thread %lu)\n", path.c_str(), pid, faultThread);
        Append(text, "time: %04u-%02u-%02u %02u:%02u:%02u.%03u UTC\n", started.wYear, started.wMonth, started.wDay,
               started.wHour, started.wMinute, started.wSecond, started.wMilliseconds);
        Append(text, "exception: 0x%08lX (%s) at 0x%016llx %s\n", faultCode, CodeName(faultCode),
               (unsigned long long)(ULONG_PTR)record.ExceptionAddress,
               Describe(process, (DWORD64)(ULONG_PTR)record.ExceptionAddress).c_str());
        if (faultCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
          const ULONG_PTR kind = record.ExceptionInformation[0];
          Append(text, "access: %s of 0x%016llx\n", kind == 0 ? "read" : kind == 1 ? "write" : "execution",
                 (unsigned long long)record.ExceptionInformation[1]);
        }
        auto found = threads.find(faultThread);
        Backtrace(text, process, found == threads.end() ? nullptr : found->second);
        WriteRecord(program, pid, faultThread, text);
        // Not handled at its last chance, the process ends itself with the
        // exception's code, as it would with no debugger. Ended from here,
        // its Unix exit status would depend on which thread went last.
        how = DBG_EXCEPTION_NOT_HANDLED;
        deadline = GetTickCount() + kReportWaitMs;
        break;
      }
      default:
        break;
    }
    const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, how);
    if (exited) {
      exitedWell = true;
      break;
    }
  }
  if (reported && !exitedWell) TerminateProcess(process, faultCode);
  if (!reported) {
    // The process never reported the fault it asked us for: record what is
    // known, and end it.
    Append(text, "zeph-fault %s 0x00000000\n", program.c_str());
    Append(text, "program: %s (process %lu)\nattached, but no unhandled fault was reported within %lu s\n",
           path.c_str(), pid, kReportWaitMs / 1000);
    WriteRecord(program, pid, 0, text);
    TerminateProcess(process, 1);
  }
  if (symbols) SymCleanup(process);
  return 0;
}
