// Linked into every GoogleTest program, the runner's side of it.
//
// At a program's first failure, before its fixtures end the processes they
// started, the test runner (scripts/wine-test.sh) is asked for a snapshot of
// every process of the test's Wine prefix: their Unix states and the
// threads' backtraces. A program stalled in another process then shows
// where it stalled. And the program ends as soon as its results are out.
//
// The runner names a folder in ZEPH_TEST_SNAPSHOT; a file "request" there
// asks, and the runner answers with a file "done". Without the setting (a
// program run by hand), nothing is asked.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

constexpr DWORD kAnswerWaitMs = 180000;
constexpr DWORD kPollMs = 250;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AskForSnapshot() {
  char dir[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ZEPH_TEST_SNAPSHOT", dir, sizeof dir);
  if (n == 0 || n >= sizeof dir) return;
  const std::string folder(dir, n);
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string done = folder + "\\done";
  DeleteFileA(done.c_str());
  const HANDLE request = CreateFileA((folder + "\\request").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (request == INVALID_HANDLE_VALUE) return;
  CloseHandle(request);
  fprintf(stderr, "[snapshot] first failure: the runner takes a snapshot of the prefix's processes\n");
  // The runner looks for the request every half second; there is no event
  // it could signal across the Unix side.
  const ULONGLONG start = GetTickCount64();
  while (!Exists(done)) {
    if (GetTickCount64() - start > kAnswerWaitMs) {
      fprintf(stderr, "[snapshot] no snapshot within %lu s; going on\n", kAnswerWaitMs / 1000);
      return;
    }
    Sleep(kPollMs);
  }
}

class SnapshotAtFirstFailure : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed() && !taken_.exchange(true)) AskForSnapshot();
  }
  std::atomic<bool> taken_{false};
};

// Once the results are out, the program ends at once with RUN_ALL_TESTS's
// code. Wine was seen to leave an exiting process half gone: its Windows
// side ended, its main thread exited, but threads that had been waiting
// for the server never told to stop, so the program never ended and its
// test ran into the time limit. Ending the process from here takes every
// thread with it in one step.
class EndWithTheResults : public testing::EmptyTestEventListener {
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), unit.Passed() ? 0 : 1);
  }
};

struct Install {
  Install() {
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new SnapshotAtFirstFailure);
    // After the default printer, which writes the summary at the end.
    listeners.Append(new EndWithTheResults);
  }
} g_install;

}  // namespace
