// The exit code of a test program that crashed (see CrashGuard.cpp).
#pragma once

namespace zephtest {

constexpr unsigned kCrashExitCode = 0xC0DE00CDu;

}  // namespace zephtest
