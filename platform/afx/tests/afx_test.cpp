// The framework layer's own classes, loaded from afxlite.dll.
#include <gtest/gtest.h>

#include <algorithm>

#include "Afx.h"

namespace {

TEST(AfxStringTest, Members) {
  CString s(L"Hello, World");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.Find(L'o'), 4);
  EXPECT_EQ(s.Find(L'o', 5), 8);
  EXPECT_EQ(s.Find(L"World"), 7);
  EXPECT_EQ(s.Find(L'z'), -1);
  EXPECT_EQ(s.ReverseFind(L'o'), 8);
  EXPECT_EQ(std::wstring(s.Left(5)), L"Hello");
  EXPECT_EQ(std::wstring(s.Mid(7)), L"World");
  EXPECT_EQ(std::wstring(s.Mid(7, 2)), L"Wo");
  EXPECT_EQ(std::wstring(s.Right(3)), L"rld");
  EXPECT_EQ(std::wstring(s.Mid(40)), L"");
  EXPECT_EQ(s.CompareNoCase(L"hello, world"), 0);
  EXPECT_EQ(s.Replace(L"o", L"00"), 2);
  EXPECT_EQ(std::wstring(s), L"Hell00, W00rld");
  CString f;
  f.Format(L"%d-%ls", 42, L"x");
  EXPECT_EQ(std::wstring(f), L"42-x");
  CString b;
  wcscpy(b.GetBuffer(10), L"abc");
  b.ReleaseBuffer();
  EXPECT_EQ(b.GetLength(), 3);
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_TRUE(CString(L"a") + L"b" == L"ab");
}

TEST(AfxFontTest, DetachLeavesTheHandleAlive) {
  LOGFONTW record{};
  record.lfHeight = -12;
  wcscpy(record.lfFaceName, L"Tahoma");
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&record));
  LOGFONTW back{};
  EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(back.lfHeight, -12);
  HGDIOBJ handle = font.Detach();
  EXPECT_EQ(font.GetSafeHandle(), nullptr);
  EXPECT_EQ(font.GetLogFont(&back), 0);
  EXPECT_NE(GetObjectType(handle), 0u);
  DeleteObject(handle);
}

TEST(AfxExtensionTest, RegistrationFollowsTheModule) {
  HMODULE self = GetModuleHandleW(nullptr);
  AFX_EXTENSION_MODULE module;
  ASSERT_TRUE(AfxInitExtensionModule(module, self));
  new CDynLinkLibrary(module);
  auto modules = CDynLinkLibrary::RegisteredModules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), self), modules.end());
  AfxTermExtensionModule(module);
  modules = CDynLinkLibrary::RegisteredModules();
  EXPECT_EQ(std::find(modules.begin(), modules.end(), self), modules.end());

  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  CWnd main;
  main.m_hWnd = GetDesktopWindow();
  AfxSetMainWnd(&main);
  EXPECT_EQ(AfxGetMainWnd()->GetSafeHwnd(), GetDesktopWindow());
  AfxSetMainWnd(nullptr);
}

}  // namespace

// OLE for the thread comes with a registered message filter that keeps its
// settings, cancels refused calls and retries after the retry reply.
TEST(AfxOleTest, InitRegistersTheThreadsMessageFilter) {
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);
  CWinApp app(L"afxole");
  ASSERT_TRUE(AfxOleInit());
  COleMessageFilter* filter = AfxOleGetMessageFilter();
  ASSERT_TRUE(filter);
  IMessageFilter* registered = nullptr;
  ASSERT_EQ(CoRegisterMessageFilter(nullptr, &registered), S_OK);
  EXPECT_EQ(registered, static_cast<IMessageFilter*>(filter));
  ASSERT_EQ(CoRegisterMessageFilter(registered, nullptr), S_OK);
  filter->SetMessagePendingDelay(10000);
  filter->SetRetryReply(1);
  filter->EnableBusyDialog(FALSE);
  filter->EnableNotRespondingDialog(FALSE);
  EXPECT_EQ(filter->GetMessagePendingDelay(), 10000u);
  EXPECT_FALSE(filter->IsBusyDialogEnabled() || filter->IsNotRespondingDialogEnabled());
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 0, SERVERCALL_RETRYLATER), 1u);
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 0, SERVERCALL_REJECTED), static_cast<DWORD>(-1));
  EXPECT_EQ(filter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), static_cast<DWORD>(SERVERCALL_ISHANDLED));
  app.ExitInstance();
  EXPECT_EQ(AfxOleGetMessageFilter(), nullptr);
}
