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

// Recursion the compiler cannot turn into a loop.
int Deeper(volatile int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  fprintf(stderr, "zephcrash: %s\n", how);
  fflush(stderr);
  if (strcmp(how, "access-violation") == 0) {
    *g_nowhere = 1;
  } else if (strcmp(how, "stack-overflow") == 0) {
    return Deeper(0);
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
