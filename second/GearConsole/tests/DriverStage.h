// The driver layer and the data installation that a test program of the
// settings program shares: ZEPHMNPR with the debugging module in a test
// install that "Path" names, its trace, and a copy of the data library's
// fixture installation.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "DataLibTestUtil.h"
#include "E2eHarness.h"

namespace gctest {

struct DriverStage {
  // Stages the install and the installation (the driver's clients start
  // the main process).
  void SetUp() {
    zephtest::e2e::KeepStandardStreamsToThisProcess();
    install = std::make_unique<zephtest::e2e::Install>();
    ASSERT_TRUE(install->ok());
    ASSERT_TRUE(trace.Apply(install->TraceLog()));
    ASSERT_TRUE(path.SetString(install->Dir().substr(0, install->Dir().size() - 1)));
    installation = std::make_unique<datatest::Installation>();
  }
  // Once the last client has closed its connection.
  void TearDown() {
    EXPECT_TRUE(main.Close()) << "the main process outlived its client";
    installation.reset();
    install.reset();
  }

  std::unique_ptr<zephtest::e2e::Install> install;
  zephtest::TraceSettings trace;
  zephtest::RegValueGuard path{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZEPH", L"Path"};
  std::unique_ptr<datatest::Installation> installation;
  zephtest::e2e::MainProcess main;
};

// A simulated device with the functions and the status event the settings
// program uses.
inline zephtest::e2e::SimDevice Device(ULONG type, ULONG model, const std::string& name, const std::string& caps = "") {
  return {type,
          model,
          0,
          0,
          QD_USB,
          {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED, QD_GET_MOUSE_ACCELERATION, QD_SET_MOUSE_ACCELERATION,
           QD_SET_MOUSE_WHEEL_SPEED, QD_GET_REGISTER, QD_GET_POWER_STATUS, QD_GET_CAPABILITY},
          {QD_EVENT_MOUSE_STATUS},
          "Sim_" + name,
          name,
          "H1234_5678_01",
          caps};
}

}  // namespace gctest
