// The exit code of a test program that crashed (see CrashGuard.cpp).
#pragma once

namespace zephtest {

constexpr unsigned kCrashExitCode = 0xC0DE00CDu;

// The exception a test program raises when std::terminate is called (a C++
// exception nobody caught): the prefix's fault recorder records it, with the
// stack of the call, as it does any fault.
constexpr unsigned long kTerminateException = 0xE0DE7E57ul;

}  // namespace zephtest
