// Points the driver layer's trace output of a test program at a log file of
// its own (every line, no live ring, both switches on) and reads back what
// was written. For test programs that link the driver common library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbgTrace.h"
#include "TestSupport.h"

namespace zephtest {

inline std::wstring& TraceLogPath() {
  static std::wstring path;
  return path;
}

class TraceToLogFile : public ::testing::Environment {
 public:
  explicit TraceToLogFile(const char* moduleTag) : tag_(moduleTag) {}
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    TraceLogPath() = std::wstring(temp) + Widen(tag_) + L"_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    settings_ = std::make_unique<TraceSettings>();
    ASSERT_TRUE(settings_->Apply(TraceLogPath()));
    DbgInitialize(tag_.c_str(), DBG_MASK_DEFAULT);
  }
  void TearDown() override {
    DbgUninitialize();
    settings_.reset();
    DeleteFileW(TraceLogPath().c_str());
  }

 private:
  std::string tag_;
  std::unique_ptr<TraceSettings> settings_;
};

// The log lines written since construction.
class LogWatch {
 public:
  LogWatch() : mark_(ReadFileBytes(TraceLogPath()).size()) {}
  std::string Tail() const {
    std::string all = ReadFileBytes(TraceLogPath());
    return all.size() > mark_ ? all.substr(mark_) : std::string();
  }
  bool Has(const std::string& text) const { return Tail().find(text) != std::string::npos; }

 private:
  size_t mark_;
};

}  // namespace zephtest

#define EXPECT_LOG(watch, text) \
  EXPECT_TRUE((watch).Has(text)) << "missing \"" << (text) << "\" in:\n" << (watch).Tail()
