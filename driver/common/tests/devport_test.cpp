#include <gtest/gtest.h>

#include "DevPort.h"

namespace {

TEST(DevPort, SystemBindingHasTheSetupIoAndNotificationEntries) {
  const tDevPort* p = DevPortSystem();
  ASSERT_NE(p, nullptr);
  const void* required[] = {
      (void*)p->pSetupDiGetClassDevsA,  (void*)p->pSetupDiEnumDeviceInterfaces,
      (void*)p->pSetupDiGetDeviceInterfaceDetailA, (void*)p->pSetupDiDestroyDeviceInfoList,
      (void*)p->pCM_Get_Parent,         (void*)p->pCreateFileA,
      (void*)p->pReadFile,              (void*)p->pWriteFile,
      (void*)p->pDeviceIoControl,       (void*)p->pGetOverlappedResult,
      (void*)p->pCancelIo,              (void*)p->pRegisterDeviceNotificationA,
      (void*)p->pUnregisterDeviceNotification, (void*)p->pHidD_GetAttributes,
      (void*)p->pHidD_GetHidGuid,       (void*)p->pHidP_GetCaps,
  };
  for (size_t i = 0; i < sizeof required / sizeof required[0]; ++i)
    EXPECT_NE(required[i], nullptr) << "entry " << i;
  EXPECT_EQ(DevPort(), p);
}

int g_fakeCalls = 0;
BOOL WINAPI FakeCancelIo(HANDLE) {
  ++g_fakeCalls;
  return TRUE;
}

TEST(DevPort, AnotherBindingReplacesTheSystemAndCanBeUndone) {
  tDevPort fake = *DevPortSystem();
  fake.pCancelIo = FakeCancelIo;
  DevPortBind(&fake);
  EXPECT_EQ(DevPort(), &fake);
  EXPECT_TRUE(DevPort()->pCancelIo(nullptr));
  EXPECT_EQ(g_fakeCalls, 1);
  DevPortBind(nullptr);
  EXPECT_EQ(DevPort(), DevPortSystem());
}

}  // namespace
