// Text through the platform clipboard: who opens and closes it, the round
// trip, the bytes handed over under a format, and a clipboard that is not
// open.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Clipboard.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

// A message-only window of the calling thread.
class Window {
 public:
  Window() : hwnd_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~Window() { DestroyWindow(hwnd_); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  operator HWND() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Whether another thread, for a window of its own, can open the clipboard now.
bool OthersCanOpen() {
  bool opened = false;
  std::thread other([&opened] {
    Window window;
    opened = OpenClipboard(window) != FALSE;
    if (opened) CloseClipboard();
  });
  other.join();
  return opened;
}

// The bytes stored under a format, read with the platform calls.
std::string Stored(UINT format) {
  if (!OpenClipboard(nullptr)) return "<not open>";
  std::string bytes = "<none>";
  if (HANDLE data = GetClipboardData(format)) {
    const void* p = GlobalLock(data);
    if (p) bytes.assign(static_cast<const char*>(p), GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

std::string Bytes(const wchar_t* text) {
  return std::string(reinterpret_cast<const char*>(text), (wcslen(text) + 1) * sizeof(wchar_t));
}

TEST(ClipboardTest, OpenedByTheObjectAndClosedWithIt) {
  Window mine;
  ASSERT_NE(static_cast<HWND>(mine), nullptr);
  {
    ClassicClipboard later(false, mine);
    EXPECT_FALSE(later.isAccessible());
    EXPECT_TRUE(OthersCanOpen());
    EXPECT_TRUE(later.open(mine));
    EXPECT_TRUE(later.isAccessible());
    EXPECT_FALSE(OthersCanOpen());
    // An object that did not open the clipboard leaves it to its owner.
    ClassicClipboard bystander(false, mine);
    EXPECT_FALSE(bystander.close());
    EXPECT_FALSE(OthersCanOpen());
    EXPECT_TRUE(later.close());
    EXPECT_FALSE(later.isAccessible());
    EXPECT_TRUE(OthersCanOpen());
  }
  {
    ClassicClipboard now(true, mine);
    EXPECT_TRUE(now.isAccessible());
    EXPECT_FALSE(OthersCanOpen());
  }
  EXPECT_TRUE(OthersCanOpen());
  {
    ClassicClipboard task;  // for the calling task, no window
    EXPECT_TRUE(task.isAccessible());
  }
  EXPECT_TRUE(OthersCanOpen());
}

TEST(ClipboardTest, TextRoundTrip) {
  const wchar_t text[] = L"Zeph \x00e4\x00df\x20ac line\r\nsecond";
  {
    ClassicClipboard clipboard;
    ASSERT_TRUE(clipboard.isAccessible());
    EXPECT_TRUE(clipboard.setText(text, CF_UNICODETEXT));
  }
  EXPECT_TRUE(Clipboard::isFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Stored(CF_UNICODETEXT), Bytes(text));
  ClassicClipboard clipboard;
  EXPECT_EQ(std::wstring(clipboard.getText(CF_UNICODETEXT)), text);
  // The Unicode text is read whatever format is asked for.
  EXPECT_EQ(std::wstring(clipboard.getText(CF_TEXT)), text);
  EXPECT_EQ(std::wstring(clipboard.getText(0)), text);
}

TEST(ClipboardTest, TextUnderAFormatOfItsOwn) {
  const UINT format = RegisterClipboardFormatW(L"Zeph test text");
  ASSERT_NE(format, 0u);
  {
    ClassicClipboard clipboard;
    ASSERT_TRUE(clipboard.setText(L"first", CF_UNICODETEXT));
    // setText empties the clipboard before it hands the text over.
    EXPECT_TRUE(clipboard.setText(L"own", format));
  }
  EXPECT_FALSE(Clipboard::isFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(Clipboard::isFormatAvailable(format));
  EXPECT_EQ(Stored(format), Bytes(L"own"));
  {
    ClassicClipboard clipboard;
    EXPECT_TRUE(clipboard.getText(format).IsEmpty());  // no Unicode text there
    EXPECT_TRUE(clipboard.setText(L"", format));
  }
  EXPECT_EQ(Stored(format), std::string(2, '\0'));  // one NUL character
}

TEST(ClipboardTest, NothingHappensOnAClosedClipboard) {
  {
    ClassicClipboard clipboard;
    ASSERT_TRUE(clipboard.setText(L"kept", CF_UNICODETEXT));
  }
  ClassicClipboard closed(false, nullptr);
  EXPECT_FALSE(closed.setText(L"lost", CF_UNICODETEXT));
  EXPECT_TRUE(closed.getText(CF_UNICODETEXT).IsEmpty());
  EXPECT_EQ(Stored(CF_UNICODETEXT), Bytes(L"kept"));
  {
    ClassicClipboard clipboard;
    EXPECT_TRUE(clipboard.empty());
  }
  EXPECT_FALSE(Clipboard::isFormatAvailable(CF_UNICODETEXT));
  ClassicClipboard clipboard;
  EXPECT_TRUE(clipboard.getText(CF_UNICODETEXT).IsEmpty());
}

}  // namespace
