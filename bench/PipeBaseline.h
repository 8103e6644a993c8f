// The pipe baseline of the benchmarks: one bare message on a message-mode
// named pipe between this program and a child copy of itself (started with
// --pipe-peer NAME). Each message carries the sender's performance counter;
// the peer reads its own counter on arrival and answers with both, and the
// next message goes when the answer is back.
#pragma once

#include <windows.h>

#include <string>

#include "BenchCommon.h"

namespace zephbench {

// What a message or an event carries: the counter before sending.
struct tStamp {
  LONGLONG llSent;
  ULONG ulSequence;
  ULONG ulReserved;
};
static_assert(sizeof(tStamp) == 16);

// The peer's answer: the stamp and the counter on arrival.
struct tEcho {
  tStamp Stamp;
  LONGLONG llArrived;
};
static_assert(offsetof(tEcho, llArrived) == 16);
static_assert(sizeof(tEcho) == 24);

// The child copy: serves one message-mode instance and answers every stamp
// with its arrival counter until the pipe breaks.
inline int RunPipePeer(const std::wstring& name) {
  SECURITY_ATTRIBUTES attributes;
  PSECURITY_DESCRIPTOR pDescriptor = nullptr;
  if (!DbgMakeCurrentUserSecurity(&attributes, &pDescriptor)) return 2;
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 sizeof(tEcho), sizeof(tStamp), 0, &attributes);
  LocalFree(pDescriptor);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 4;
  for (;;) {
    tEcho echo;
    DWORD done = 0;
    if (!ReadFile(pipe, &echo.Stamp, sizeof echo.Stamp, &done, nullptr)) break;
    echo.llArrived = Now();
    if (done != sizeof echo.Stamp || !WriteFile(pipe, &echo, sizeof echo, &done, nullptr)) break;
  }
  CloseHandle(pipe);
  return 0;
}

// The parent's end: one stamp to the child copy and its echo back, with
// plain synchronous I/O on both ends, nothing but the message itself.
class PipeSession {
 public:
  ~PipeSession() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    peer_.Wait(5000);  // it leaves when the pipe breaks; ended by its id if not
  }

  bool Open(std::string* pWhy) {
    const std::wstring name = L"\\\\.\\pipe\\zephbench_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring self = zephtest::SelfPath();
    if (!peer_.Start(self, L"\"" + self + L"\" --pipe-peer " + name)) {
      *pWhy = "the pipe peer did not start (" + std::to_string(GetLastError()) + ")";
      return false;
    }
    zephtest::WaitFor([&] {
      pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (pipe_ != INVALID_HANDLE_VALUE || WaitForSingleObject(peer_.Handle(), 0) == WAIT_OBJECT_0) return true;
      if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(name.c_str(), 200);
      return false;
    });
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (pipe_ == INVALID_HANDLE_VALUE || !SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr)) {
      *pWhy = "no connection to the pipe peer";
      return false;
    }
    return true;
  }

  // The one-way time of message `sequence` (and, when asked, the time until
  // its answer was back).
  bool Measure(ULONG sequence, LONGLONG* pTicks, std::string* pWhy, LONGLONG* pRoundTrip = nullptr) {
    tStamp stamp = {0, sequence, 0};
    tEcho echo = {};
    DWORD done = 0;
    stamp.llSent = Now();
    if (!WriteFile(pipe_, &stamp, sizeof stamp, &done, nullptr) ||
        !ReadFile(pipe_, &echo, sizeof echo, &done, nullptr) || done != sizeof echo ||
        echo.Stamp.ulSequence != stamp.ulSequence || echo.Stamp.llSent != stamp.llSent) {
      *pWhy = "pipe message " + std::to_string(sequence) + " failed (" + std::to_string(GetLastError()) + ")";
      return false;
    }
    *pTicks = echo.llArrived - echo.Stamp.llSent;
    if (pRoundTrip) *pRoundTrip = Now() - echo.Stamp.llSent;
    return true;
  }
  DWORD PeerPid() const { return peer_.Pid(); }

 private:
  zephtest::ChildProcess peer_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

}  // namespace zephbench
