// A client of a world's control pipe: one request line, its answer lines.
// Used by zephsimctl.exe, the port library and the tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "SimProtocol.h"

namespace zephsim {

struct Answer {
  bool ok = false;
  std::string status;              // the closing "ok ..." or "error ..." line
  std::vector<std::string> lines;  // the data lines before it
  // The closing line without its first word.
  std::string Detail() const {
    const size_t space = status.find(' ');
    return space == std::string::npos ? std::string() : status.substr(space + 1);
  }
  std::string Text() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out + status + "\n";
  }
};

class Client {
 public:
  explicit Client(std::string world, DWORD timeoutMs = 60000) : world_(std::move(world)), timeoutMs_(timeoutMs) {}

  // One request on a connection of its own. A world that cannot be reached
  // gives an answer that is not ok with "error no-world"; a connection that
  // fails on the way "error broken-request" or "error broken-answer"; each
  // followed by the system error and how long the request took.
  Answer Request(const std::string& line) const {
    Answer answer;
    const ULONGLONG start = GetTickCount64();
    const auto broken = [&](const char* what) {
      answer.status = std::string("error ") + what + " " + std::to_string(GetLastError()) + " after " +
                      std::to_string(GetTickCount64() - start) + " ms";
    };
    HANDLE pipe = Connect();
    if (pipe == INVALID_HANDLE_VALUE) {
      broken("no-world");
      return answer;
    }
    std::string request = line;
    if (request.empty() || request.back() != '\n') request += '\n';
    if (!Io(pipe, true, request.data(), request.size(), nullptr)) {
      broken("broken-request");
    } else {
      // Lines until the closing one.
      std::string pending;
      char buffer[4096];
      for (;;) {
        DWORD got = 0;
        if (!Io(pipe, false, buffer, sizeof buffer, &got) || got == 0) {
          broken("broken-answer");
          break;
        }
        pending.append(buffer, got);
        bool done = false;
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
          std::string l = pending.substr(0, nl);
          if (!l.empty() && l.back() == '\r') l.pop_back();
          pending.erase(0, nl + 1);
          if (l == "ok" || l.rfind("ok ", 0) == 0 || l == "error" || l.rfind("error ", 0) == 0) {
            answer.status = l;
            answer.ok = l[0] == 'o';
            done = true;
            break;
          }
          answer.lines.push_back(l);
        }
        if (done) break;
      }
    }
    CloseHandle(pipe);
    return answer;
  }

  const std::string& World() const { return world_; }

 private:
  HANDLE Connect() const {
    const std::wstring name = ControlPipeName(world_);
    const DWORD start = GetTickCount();
    for (;;) {
      HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
      if (h != INVALID_HANDLE_VALUE) return h;
      const DWORD error = GetLastError();
      if (error != ERROR_PIPE_BUSY || GetTickCount() - start > timeoutMs_) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
      }
      WaitNamedPipeW(name.c_str(), 100);
    }
  }

  // Overlapped, so that a world that hangs fails the request in time.
  bool Io(HANDLE pipe, bool write, void* data, size_t size, DWORD* done) const {
    DWORD n = 0;
    const DWORD error = PipeIo(pipe, write, data, static_cast<DWORD>(size), &n, nullptr, timeoutMs_);
    if (done) *done = n;
    SetLastError(error);
    return error == 0;
  }

  std::string world_;
  DWORD timeoutMs_;
};

}  // namespace zephsim
