// Crashes on purpose in the way its argument names, so that the test runner
// can show that a crashing test program fails at once: "access-violation",
// "stack-overflow", "cxx-exception" (thrown and caught by nobody, on a thread
// of its own as a test's worker would), "unguarded-access-violation" (the
// test programs' own crash handling taken away first: what remains is the
// prefix's settings).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

volatile int* volatile g_nowhere = nullptr;

// Recursion the compiler cannot turn into a loop; endless on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  fprintf(stderr, "zephcrash: %s\n", how);
  fflush(stderr);
  if (strcmp(how, "access-violation") == 0) {
    *g_nowhere = 1;
  } else if (strcmp(how, "stack-overflow") == 0) {
    // On a thread with a small stack: each new stack page costs Wine a fault,
    // and a loaded machine need not pay for a megabyte of them.
    HANDLE thread = CreateThread(
        nullptr, 256 * 1024, [](void*) -> DWORD { return static_cast<DWORD>(Deeper(0)); }, nullptr,
        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) WaitForSingleObject(thread, INFINITE);
  } else if (strcmp(how, "cxx-exception") == 0) {
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
  } else if (strcmp(how, "unguarded-access-violation") == 0) {
    SetUnhandledExceptionFilter(nullptr);
    *g_nowhere = 1;
  } else {
    fprintf(stderr, "zephcrash: unknown case\n");
    return 2;
  }
  fprintf(stderr, "zephcrash: still alive\n");
  return 0;
}
