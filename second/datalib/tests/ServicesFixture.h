// A device bound to the test installation, and member-by-member comparison
// of profiles.
#pragma once

#include <gtest/gtest.h>

#include "DataLibTestUtil.h"
#include "DataServices.h"

namespace datatest {

// Members are made in this order and go in reverse: the installation first
// (it writes the settings file), the strings table last before the services.
struct BoundDevice {
  Installation install;
  UserDevice device;
  datalib::cStringsXML strings;
  datalib::CDataServices services;
  int bound = services.Initialize(kModel, device.Name(), 0, &strings);
};

inline void ExpectSameHandler(const datalib::CHandlerXml& a, const datalib::CHandlerXml& b) {
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_EQ(a.Class(), b.Class());
  EXPECT_EQ(a.HelpString(), b.HelpString());
  EXPECT_EQ(a.TaskDesc(), b.TaskDesc());
  EXPECT_EQ(a.Params(), b.Params());
}

inline void ExpectSameProfile(const datalib::CProfileXml& a, const datalib::CProfileXml& b) {
  EXPECT_EQ(a.DeviceSettings(), b.DeviceSettings());
  EXPECT_EQ(a.IntSettings(), b.IntSettings());
  EXPECT_EQ(a.TextSettings(), b.TextSettings());
  EXPECT_EQ(a.Applications(), b.Applications());
  EXPECT_EQ(a.GetName(), b.GetName());
  EXPECT_EQ(a.GetDescription(), b.GetDescription());
  EXPECT_EQ(a.IsDeleted(), b.IsDeleted());
  EXPECT_EQ(a.GetBurn(), b.GetBurn());
  EXPECT_EQ(a.GetSlotIndex(), b.GetSlotIndex());
  ASSERT_EQ(a.Slots().size(), b.Slots().size());
  for (size_t i = 0; i < a.Slots().size(); ++i) {
    SCOPED_TRACE("button slot " + std::to_string(i));
    const auto& sa = a.Slots()[i];
    const auto& sb = b.Slots()[i];
    EXPECT_EQ(sa.GetNumber(), sb.GetNumber());
    EXPECT_EQ(sa.GetParams(), sb.GetParams());
    ASSERT_EQ(sa.GetTriggerRecord() != nullptr, sb.GetTriggerRecord() != nullptr);
    if (!sa.GetTriggerRecord()) continue;
    const auto& ta = *sa.GetTriggerRecord();
    const auto& tb = *sb.GetTriggerRecord();
    EXPECT_EQ(ta.GetClass(), tb.GetClass());
    EXPECT_EQ(ta.GetParams(), tb.GetParams());
    ASSERT_EQ(ta.GetBindings().size(), tb.GetBindings().size());
    for (size_t k = 0; k < ta.GetBindings().size(); ++k) {
      EXPECT_EQ(ta.GetBindings()[k].GetState(), tb.GetBindings()[k].GetState());
      EXPECT_EQ(ta.GetBindings()[k].GetHandlerName(), tb.GetBindings()[k].GetHandlerName());
      ExpectSameHandler(ta.GetBindings()[k].Handler(), tb.GetBindings()[k].Handler());
    }
  }
  ASSERT_EQ(a.SoftTriggers().size(), b.SoftTriggers().size());
  for (size_t i = 0; i < a.SoftTriggers().size(); ++i) {
    SCOPED_TRACE("soft trigger " + std::to_string(i));
    const auto& ta = a.SoftTriggers()[i];
    const auto& tb = b.SoftTriggers()[i];
    EXPECT_EQ(ta.GetClass(), tb.GetClass());
    EXPECT_EQ(ta.GetParams(), tb.GetParams());
    EXPECT_EQ(ta.GetStateAttributes(), tb.GetStateAttributes());
    ExpectSameHandler(ta.GetHandler(), tb.GetHandler());
  }
}

// True when another thread could take "DATASERVICES" right now.
inline bool WriterLockIsFree() {
  bool free = false;
  std::thread([&] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, datalib::kDataServicesMutex);
    if (!mutex) {
      free = true;  // nobody holds a handle
      return;
    }
    DWORD wait = WaitForSingleObject(mutex, 0);
    free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }).join();
  return free;
}

}  // namespace datatest
