// The framework layer's own classes, loaded from afxlite.dll.
#include <gtest/gtest.h>

#include <algorithm>

#include "Afx.h"
#include "AfxGdi.h"
#include "AfxImage.h"
#include "ImageFiles.h"
#include "TestSupport.h"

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

// ---------------------------------------------------------------------------
// Images: files read through GDI+, their bits, and drawing.
namespace {

COLORREF PixelOf(HDC dc, int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }

// A memory DC of that size filled with one colour.
struct Canvas {
  Canvas(int width, int height, COLORREF fill) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

}  // namespace

TEST(AfxImageTest, APngKeepsItsColoursAndAlphaAndBlends) {
  zephtest::TempDir dir;
  const std::wstring png = dir.Path() + L"soft.png";
  // Opaque red, half-transparent blue, fully transparent green.
  ASSERT_TRUE(zephtest::WriteImageFile(png, 3, 1, {0xFFFF0000, 0x800000FF, 0x0000FF00}));
  CImage image;
  ASSERT_EQ(image.Load(png.c_str()), S_OK);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 1);
  EXPECT_EQ(image.GetBPP(), 32);
  EXPECT_TRUE(image.HasAlphaChannel());
  const BYTE* p = static_cast<const BYTE*>(image.GetBits());
  EXPECT_EQ(p[3], 0xFF);
  EXPECT_EQ(p[2], 0xFF);
  EXPECT_EQ(p[7], 0x80);
  EXPECT_EQ(p[4], 0xFF);  // blue as the file has it
  EXPECT_EQ(p[9], 0xFF);  // green, though fully transparent
  EXPECT_EQ(p[11], 0);
  Canvas canvas(3, 1, RGB(255, 255, 255));
  ASSERT_TRUE(image.Draw(canvas.dc, 0, 0));
  EXPECT_EQ(PixelOf(canvas.dc, 0, 0), RGB(255, 0, 0));
  const COLORREF mixed = PixelOf(canvas.dc, 1, 0);
  EXPECT_NEAR(GetRValue(mixed), 127, 2);
  EXPECT_NEAR(GetBValue(mixed), 255, 1);
  EXPECT_EQ(PixelOf(canvas.dc, 2, 0), RGB(255, 255, 255));
}

TEST(AfxImageTest, ABmpIsCopiedAndStretched) {
  zephtest::TempDir dir;
  const std::wstring bmp = dir.Path() + L"flat.bmp";
  ASSERT_TRUE(zephtest::WriteImageFile(bmp, 2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, L"image/bmp"));
  CImage image;
  ASSERT_EQ(image.Load(bmp.c_str()), S_OK);
  EXPECT_FALSE(image.HasAlphaChannel());
  EXPECT_EQ(image.GetPixel(1, 1), RGB(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(image.GetPixel(1, 0), RGB(0x40, 0x50, 0x60));
  Canvas canvas(4, 4, 0);
  ASSERT_TRUE(image.Draw(canvas.dc, RECT{0, 0, 4, 4}));
  EXPECT_EQ(PixelOf(canvas.dc, 3, 3), RGB(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(PixelOf(canvas.dc, 0, 0), RGB(0x10, 0x20, 0x30));
  // A file that is no image, or none, leaves the image empty.
  EXPECT_NE(image.Load((dir.Path() + L"missing.png").c_str()), S_OK);
  EXPECT_TRUE(image.IsNull());
  EXPECT_FALSE(image.Draw(canvas.dc, 0, 0));
}

TEST(AfxImageTest, MadeImagesKeepTheirRowsTopToBottom) {
  for (int height : {2, -2}) {  // bottom-up and top-down
    CImage image;
    ASSERT_TRUE(image.Create(2, height, 32, CImage::createAlphaChannel));
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPitch(), height > 0 ? -8 : 8);
    image.SetPixel(0, 1, RGB(1, 2, 3));
    static_cast<BYTE*>(image.GetPixelAddress(0, 1))[3] = 0xFF;
    Canvas canvas(2, 2, RGB(9, 9, 9));
    ASSERT_TRUE(image.Draw(canvas.dc, 0, 0));
    EXPECT_EQ(PixelOf(canvas.dc, 0, 1), RGB(1, 2, 3)) << height;
    EXPECT_EQ(PixelOf(canvas.dc, 0, 0), RGB(9, 9, 9)) << height;  // alpha 0 leaves it
    HDC first = image.GetDC();
    EXPECT_EQ(image.GetDC(), first);  // shared while in use
    image.ReleaseDC();
    image.ReleaseDC();
  }
}

TEST(AfxImageTest, RegionsAndMenus) {
  CRgn a, b, both;
  ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
  ASSERT_TRUE(b.CreateRectRgn(20, 0, 30, 10));
  ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
  EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(both.PtInRegion(25, 5));
  EXPECT_FALSE(both.PtInRegion(15, 5));
  RECT box{};
  both.GetRgnBox(&box);
  EXPECT_EQ(box.right, 30);
  CClientDC screen(nullptr);
  EXPECT_NE(screen.GetSafeHdc(), nullptr);
}

// A user-interface thread of its own: its object is the thread's, the
// creator's module state goes with it, and it ends through ExitInstance.
class RecordingThread : public CWinThread {
 public:
  BOOL InitInstance() override {
    sawItself = AfxGetThread() == this;
    moduleState = AfxGetModuleState();
    ranOn = GetCurrentThreadId();
    PostQuitMessage(7);
    return TRUE;
  }
  int ExitInstance() override { return CWinThread::ExitInstance() + 100; }

  bool sawItself = false;
  AFX_MODULE_STATE* moduleState = nullptr;
  DWORD ranOn = 0;
};

TEST(AfxThreadTest, RunsItsLoopOnAThreadOfItsOwnWithTheCreatorsModuleState) {
  AFX_MODULE_STATE* mine = AfxModuleStateOf(GetModuleHandleW(nullptr));
  EXPECT_EQ(AfxModuleStateOf(GetModuleHandleW(nullptr)), mine);
  auto* thread = new RecordingThread;
  thread->m_bAutoDelete = FALSE;
  {
    AFX_MANAGE_STATE(mine);
    EXPECT_EQ(AfxGetModuleState(), mine);
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  }
  EXPECT_EQ(AfxGetModuleState(), nullptr);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "suspended";
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread->m_hThread, &code);
  EXPECT_EQ(code, 107u) << "the quit code through ExitInstance";
  EXPECT_TRUE(thread->sawItself);
  EXPECT_EQ(thread->moduleState, mine);
  EXPECT_EQ(thread->ranOn, thread->m_nThreadID);
  EXPECT_NE(thread->ranOn, GetCurrentThreadId());
  delete thread;
}
