// The selected-text capture against a real edit control of a guiapp copy in
// front (the copy key sent as real input, the real clipboard read), the
// clipboard's formats before and after, and the desktop search object over
// its registry value with the address opened at the marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GDesktopApp.h"
#include "GuiApp.h"
#include "Marker.h"
#include "RegTree.h"
#include "SearchHelper.h"
#include "TestSupport.h"

namespace {

using Str = CStdStr<wchar_t>;

// Whatever the clipboard holds under a format, as bytes; "<none>" without.
std::string Stored(UINT format) {
  std::string bytes = "<none>";
  if (!zephtest::WaitFor([] { return OpenClipboard(nullptr) != FALSE; })) return "<not open>";
  if (HANDLE data = GetClipboardData(format)) {
    if (const void* p = GlobalLock(data)) {
      bytes.assign(static_cast<const char*>(p), GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return bytes;
}

void Put(const std::vector<std::pair<UINT, std::string>>& formats) {
  ASSERT_TRUE(zephtest::WaitFor([] { return OpenClipboard(nullptr) != FALSE; }));
  EmptyClipboard();
  for (const auto& [format, bytes] : formats) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    SetClipboardData(format, memory);
  }
  CloseClipboard();
}

std::string Wide(const wchar_t* text) {
  return std::string(reinterpret_cast<const char*>(text), (wcslen(text) + 1) * sizeof(wchar_t));
}

class SearchHelperTest : public ::testing::Test {
 protected:
  // A window whose multi-line edit keeps the focus.
  static void SetUpTestSuite() {
    front_ = new zephtest::GuiApp;
    ASSERT_TRUE(front_->Start(L"zephguiapp.exe", {L"--window", L"ZephSearchFront", L"--child", L"EDIT", L"--style",
                                                  L"44", L"--rect", L"4,4,300,100", L"--focus"}));
  }
  static void TearDownTestSuite() {
    delete front_;
    front_ = nullptr;
  }

  static HWND Edit() { return front_->Window(1); }

  // Selects the whole text in the edit with the program in front.
  static void Select(const std::wstring& text) {
    SendMessageW(Edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(Edit(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(front_->Activate());
  }

  // The program gets 70 ms for the copy key, which a loaded machine can
  // exceed (the search handler retries too): a few tries.
  static Str Capture() {
    Str text;
    for (int attempt = 0; attempt < 5 && text.empty(); ++attempt) {
      orn::TarvSearchHelper helper;
      helper.GetSearchText(text);
      helper.Clear();
    }
    return text;
  }

  static zephtest::GuiApp* front_;
};

zephtest::GuiApp* SearchHelperTest::front_ = nullptr;

TEST_F(SearchHelperTest, SelectionsAreEscapedForAnAddress) {
  struct Case {
    std::wstring selection;
    const wchar_t* escaped;
  };
  const Case cases[] = {
      {L"a b", L"a%20b"},
      {L"x=y&z", L"x%3Dy%26z"},
      {L"\u00E9", L"%C3%A9"},
      {L"\u20AC", L"%E2%82%AC"},
      {L"\U0001F600", L"%F0%9F%98%80"},
      {L"50%", L"50%25"},
      {L"%26", L"%2526"},
      {L"a|b~", L"a%7Cb%7E"},
      {L"{x}", L"%7Bx%7D"},
      {L"line\r\n", L"line%0D%0A"},
      {L"-._*()Az09", L"-._*()Az09"},
  };
  for (const Case& c : cases) {
    Select(c.selection);
    EXPECT_EQ(Capture(), Str(c.escaped)) << zephtest::Narrow(c.selection);
  }
}

TEST_F(SearchHelperTest, BlanksOnlyGiveNothing) {
  Select(L"   \t ");
  orn::TarvSearchHelper helper;
  Str text = L"x";
  helper.GetSearchText(text);
  EXPECT_EQ(text, Str());
  // The same edit answers the key: a real selection right after comes through.
  Select(L"q");
  EXPECT_EQ(Capture(), Str(L"q"));
}

TEST_F(SearchHelperTest, EveryGlobalMemoryFormatIsBackAfterTheCapture) {
  const UINT privateFormat = RegisterClipboardFormatW(L"ZephSearchPrivate");
  const std::string privateBytes("\x01\x02\x00\xFFprivate", 11);
  Put({{CF_UNICODETEXT, Wide(L"the user's text")}, {privateFormat, privateBytes}});
  Select(L"picked");
  EXPECT_EQ(Capture(), Str(L"picked"));
  EXPECT_EQ(Stored(CF_UNICODETEXT), Wide(L"the user's text"));
  EXPECT_EQ(Stored(privateFormat), privateBytes);
  EXPECT_EQ(Stored(CF_TEXT).substr(0, 16), std::string("the user's text", 16));
}

TEST_F(SearchHelperTest, NoProgramAnsweringGivesNothingAndTheClipboardIsBack) {
  zephtest::GuiApp plain;
  ASSERT_TRUE(plain.Start(L"zephguiapp.exe", {L"--window", L"ZephSearchPlain"}));
  ASSERT_TRUE(plain.Activate());
  const UINT privateFormat = RegisterClipboardFormatW(L"ZephSearchPrivate");
  Put({{CF_UNICODETEXT, Wide(L"kept")}, {privateFormat, std::string("p", 1)}});
  orn::TarvSearchHelper helper;
  Str text = L"x";
  helper.GetSearchText(text);
  EXPECT_EQ(text, Str());
  EXPECT_EQ(Stored(CF_UNICODETEXT), Wide(L"kept"));
  EXPECT_EQ(Stored(privateFormat), std::string("p", 1));
}

// ---------------------------------------------------------------------------
constexpr wchar_t kApiKey[] = L"Software\\Google\\Google Desktop\\API";

void SetSearchUrl(const wchar_t* url) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApiKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"search_url", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                 static_cast<DWORD>((wcslen(url) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST(DesktopSearchAppTest, TheAddressIsReadUntilItIsThereAndTheTextAppended) {
  zephtest::RegKeyTreeGuard guard(HKEY_CURRENT_USER, L"Software\\Google");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Google");
  zephtest::MarkerUrlScheme scheme(L"zephdesksearch");
  ASSERT_TRUE(scheme.Ok());

  orn::CGDesktopApp app;
  EXPECT_FALSE(orn::CGDesktopApp::IsInstalled()) << "no key";
  EXPECT_FALSE(app.Search(L"a%20b"));

  SetSearchUrl(L"");
  EXPECT_TRUE(orn::CGDesktopApp::IsInstalled()) << "an empty value exists";
  EXPECT_FALSE(app.Search(L"a%20b")) << "an empty address is not ready";

  SetSearchUrl(L"zephdesksearch://desk/?q=");
  zephtest::MarkerRun marker;
  EXPECT_TRUE(app.Search(L"a%20b")) << "the registry is read again";
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"zephdesksearch://desk/?q=a%20b"), std::wstring::npos)
      << zephtest::Narrow(marker.GetW("cmdline"));
}

}  // namespace
