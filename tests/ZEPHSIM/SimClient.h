// A client of a world's control pipe: one request line, its answer lines.
// Used by zephsimctl.exe, the port library and the tests.
#pragma once

#include <windows.h>

#include <mutex>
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
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() {
    for (Connection& c : idle_) c.Close();
  }

  // One request. A connection carries many: one made for a request goes
  // back to the idle ones after its answer, and the next request takes it,
  // so a request costs the world's round trip and no connect. Requests at
  // the same time each have a connection of their own, so one that the
  // world holds back never holds another. A world that cannot be reached
  // gives an answer that is not ok with "error no-world"; a connection that
  // fails on the way "error broken-request" or "error broken-answer"; each
  // followed by the system error and how long the request took. A kept
  // connection that the world closed meanwhile (a world that ended, or its
  // successor of the same name) took nothing: the request goes again on a
  // new one.
  Answer Request(const std::string& line) const {
    std::string request = line;
    if (request.empty() || request.back() != '\n') request += '\n';
    const ULONGLONG start = GetTickCount64();
    Answer answer;
    const auto broken = [&](const char* what) {
      answer.status = std::string("error ") + what + " " + std::to_string(GetLastError()) + " after " +
                      std::to_string(GetTickCount64() - start) + " ms";
    };
    Connection c = TakeIdle();
    bool kept = c.pipe != INVALID_HANDLE_VALUE;
    for (;;) {
      if (!kept) c = Connect();
      if (c.pipe == INVALID_HANDLE_VALUE) {
        broken("no-world");
        return answer;
      }
      if (Io(c, true, request.data(), request.size(), nullptr)) break;
      c.Close();
      if (!kept) {
        broken("broken-request");
        return answer;
      }
      kept = false;
    }
    // Lines until the closing one.
    std::string pending;
    char buffer[4096];
    bool done = false;
    while (!done) {
      DWORD got = 0;
      if (!Io(c, false, buffer, sizeof buffer, &got) || got == 0) {
        broken("broken-answer");
        break;
      }
      pending.append(buffer, got);
      size_t nl;
      while (!done && (nl = pending.find('\n')) != std::string::npos) {
        std::string l = pending.substr(0, nl);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        pending.erase(0, nl + 1);
        if (l == "ok" || l.rfind("ok ", 0) == 0 || l == "error" || l.rfind("error ", 0) == 0) {
          answer.status = l;
          answer.ok = l[0] == 'o';
          done = true;
        } else {
          answer.lines.push_back(l);
        }
      }
    }
    // Only a connection whose answer ended cleanly carries another request;
    // a world that quit closes its end itself.
    if (done && pending.empty() && line.rfind("quit", 0) != 0)
      GiveBack(c);
    else
      c.Close();
    return answer;
  }

  const std::string& World() const { return world_; }

 private:
  // A connection and the event of its transfers.
  struct Connection {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    void Close() {
      // A failing close keeps the error that the caller reports.
      const DWORD error = GetLastError();
      if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
      if (event) CloseHandle(event);
      pipe = INVALID_HANDLE_VALUE;
      event = nullptr;
      SetLastError(error);
    }
  };

  Connection TakeIdle() const {
    std::lock_guard<std::mutex> lock(lock_);
    if (idle_.empty()) return {};
    Connection c = idle_.back();
    idle_.pop_back();
    return c;
  }
  void GiveBack(const Connection& c) const {
    std::lock_guard<std::mutex> lock(lock_);
    idle_.push_back(c);
  }

  Connection Connect() const {
    Connection c;
    c.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!c.event) return c;
    c.pipe = Open();
    if (c.pipe == INVALID_HANDLE_VALUE) c.Close();
    return c;
  }

  HANDLE Open() const {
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
  bool Io(const Connection& c, bool write, void* data, size_t size, DWORD* done) const {
    DWORD n = 0;
    const DWORD error = PipeIo(c.pipe, write, data, static_cast<DWORD>(size), &n, nullptr, timeoutMs_, c.event);
    if (done) *done = n;
    SetLastError(error);
    return error == 0;
  }

  std::string world_;
  DWORD timeoutMs_;
  mutable std::mutex lock_;
  mutable std::vector<Connection> idle_;
};

}  // namespace zephsim
