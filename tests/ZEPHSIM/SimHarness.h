// A ZEPHSIM world for a test program: the process started with a world name
// of its own, its control client, and the setting that binds a device port
// to it. One world per test program (the port library binds a process to one
// world); tests reset it between cases.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DevPort.h"
#include "SimClient.h"
#include "TestSupport.h"

namespace zephtest::sim {

class World {
 public:
  World() : name_("t" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() % 100000)), client_(name_) {}
  ~World() { Stop(); }

  bool Start() {
    const std::wstring program = TestDir() + L"ZEPHSIM.exe";
    if (!process_.Start(program, L"\"" + program + L"\" --world " + zephsim::Wide(name_))) return false;
    return WaitFor([&] { return client_.Request("list").ok || WaitForSingleObject(process_.Handle(), 0) == WAIT_OBJECT_0; }) &&
           client_.Request("list").ok;
  }
  void Stop() {
    if (process_.Handle()) client_.Request("quit");
    if (process_.Handle() && !process_.Wait(zephtest::kLongWaitMs)) process_.Kill();
  }

  zephsim::Answer Ask(const std::string& line) const { return client_.Request(line); }
  // A request that must succeed; its answer.
  zephsim::Answer Do(const std::string& line) const {
    zephsim::Answer a = client_.Request(line);
    if (!a.ok) ADD_FAILURE() << line << " -> " << a.status;
    return a;
  }
  // Loads a description of the test folder's "zephsim" set.
  bool Load(const std::string& file) const {
    return client_.Request("load " + Narrow(TestDir()) + "zephsim\\" + file).ok;
  }

  const std::string& Name() const { return name_; }
  DWORD Pid() const { return process_.Pid(); }
  // The setting's text that binds a port to this world.
  std::string Setting() const { return Narrow(TestDir()) + "ZEPHSIMPORT.dll|" + name_; }

 private:
  std::string name_;
  zephsim::Client client_;
  ChildProcess process_;
};

}  // namespace zephtest::sim
