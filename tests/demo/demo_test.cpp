// The run command's demo as a user sees it: zephdemo.exe's output shows the
// simulated mice's events reaching the client, and GearProbe's report of
// that system finds nothing wrong with it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"

using namespace zephtest;

namespace {

// Runs the program with its output in `file`; its exit code, or -1.
long RunToFile(const std::wstring& program, const std::wstring& file) {
  // The TRUE makes both handles inheritable; without it the child could not use them as its
  // standard streams.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = si.hStdError = out;
  // CreateProcessW may write into its command line, so it gets a buffer of its own; the quotes
  // keep a path with spaces in one piece.
  std::wstring commandLine = L"\"" + program + L"\"";
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      TestDir().c_str(), &si, &pi);
  // The child holds inherited copies by now, so the parent's handles can go whether or not it
  // started.
  CloseHandle(out);
  CloseHandle(in);
  if (!started) return -1;
  // Stays -1 when the wait runs out, even though the program is then ended with code 1. A crash
  // shows as a negative number: 0xC0000005 comes back as -1073741819.
  long code = -1;
  if (WaitForSingleObject(pi.hProcess, kLongWaitMs * 4) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    if (GetExitCodeProcess(pi.hProcess, &exitCode)) code = static_cast<long>(exitCode);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(Demo, TheMousesEventsReachTheClientAndGearProbeFindsTheSystemHealthy) {
  TempDir dir;
  const std::wstring file = dir.Path() + L"demo.txt";
  const long code = RunToFile(TestDir() + L"zephdemo.exe", file);
  const std::string output = ReadFileBytes(file);
  ASSERT_EQ(code, 0) << output;
  EXPECT_NE(output.find("The mouse turned its horizontal wheel by 2 and pressed its user-interface button."),
            std::string::npos)
      << output;
  const size_t filtered = output.find("The HID-filter mouse pressed and released its button 1 and turned its wheel");
  // Has to stop the test here: substr throws when its start is npos.
  ASSERT_NE(filtered, std::string::npos) << output;
  // Its press, release and wheel step at the client (type:DUID:param:extra).
  const std::string events = output.substr(filtered, output.find("After the mice were unplugged") - filtered);
  // Each search starts where the previous part was found, so the parts must come in this order,
  // with other text allowed between them. The device id between type and param differs by run and
  // is left unchecked.
  size_t at = 0;
  for (const char* part : {"0x01000000:", ":0x00010001:0", "0x01000000:", ":0x00020001:0", "0x01000002:", ":0xFFFF0000:0"}) {
    at = events.find(part, at);
    ASSERT_NE(at, std::string::npos) << part << "\n" << events;
  }
  EXPECT_NE(output.find("The client left; the main process ended by itself"), std::string::npos) << output;
  const size_t report = output.find("Velmaris Report.txt ---");
  ASSERT_NE(report, std::string::npos) << output;
  // Cut to the report, so that the checks for absent text below are not upset by what the demo
  // printed earlier.
  const std::string text = output.substr(report);
  EXPECT_NE(text.find("No Problems Detected"), std::string::npos) << text;
  EXPECT_EQ(text.find("Problem code"), std::string::npos) << text;
  EXPECT_EQ(text.find("Registry value"), std::string::npos) << "the installation's values are there\n" << text;
  EXPECT_NE(text.find("Hid Service is running and Ok"), std::string::npos) << text;
  EXPECT_NE(text.find("Total of 1 Tarvello devices"), std::string::npos) << text;
}

}  // namespace
