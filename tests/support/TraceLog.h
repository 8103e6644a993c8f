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
    constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    TraceLogPath() = std::wstring(temp) + Widen(tag_) + L"_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    level_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel");
    flags_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags");
    file_ = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile");
    ts_ = std::make_unique<RegValueGuard>(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph");
    ASSERT_TRUE(level_->SetDword(0xFFFFFFFF));
    ASSERT_TRUE(flags_->SetDword(2));
    ASSERT_TRUE(file_->SetString(TraceLogPath()));
    ASSERT_TRUE(ts_->SetDword(0x6));
    DbgInitialize(tag_.c_str(), DBG_MASK_DEFAULT);
  }
  void TearDown() override {
    DbgUninitialize();
    level_.reset();
    flags_.reset();
    file_.reset();
    ts_.reset();
    DeleteFileW(TraceLogPath().c_str());
  }

 private:
  std::string tag_;
  std::unique_ptr<RegValueGuard> level_, flags_, file_, ts_;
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
