// The fixture of the server's player tests: the fake player control under
// the control's class id, the player's App Paths entry on a versioned copy
// of the marker, and server objects made through the library's class
// factory. Every registry key it sets is put back.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Atl.h"
#include "FakePlayer.h"
#include "MediaInterfaces.h"
#include "RegRead.h"
#include "RegTree.h"
#include "TestSupport.h"

namespace wmp9test {

// A text as a string; a null one is empty.
inline std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

inline const wchar_t kPlayerAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
inline const wchar_t kMediaCenterCommand[] = L"SOFTWARE\\Classes\\Applications\\ehshell.exe\\shell\\open\\command";
inline const wchar_t kVelmarisKey[] = L"Software\\Tarvello\\Velmaris";

class ServerFixture : public ::testing::Test {
 protected:
  // The player is found in the version of this marker copy.
  explicit ServerFixture(const wchar_t* player = L"zephmarker_v9.exe") : player_(player) {}

  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(fake_.Ok());
    SetText(HKEY_LOCAL_MACHINE, kPlayerAppPaths, nullptr, zephtest::TestDir() + player_);
    module_ = LoadLibraryW(L"VelmarisCOMWMP9.dll");
    ASSERT_NE(nullptr, module_);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(nullptr, get);
    ASSERT_EQ(S_OK, get(CLSID_VelmarisCOM, IID_IClassFactory, reinterpret_cast<void**>(&factory_)));
  }
  void TearDown() override {
    factory_.Release();
    EXPECT_EQ(0, FakePlayerLiveObjects()) << "every object of the player is let go";
    CoUninitialize();
  }

  // A new server object, with the active application put when given.
  template <class I>
  CComPtr<I> Create(const wchar_t* activeApp = L"wmplayer.exe") {
    CComPtr<I> object;
    EXPECT_EQ(S_OK, factory_->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&object)));
    if (object && activeApp) {
      CComPtr<IVelmarisApp> app;
      object.QueryInterface(&app);
      EXPECT_EQ(S_OK, app->put_ActiveApp(CComBSTR(activeApp)));
    }
    return object;
  }

  // The fake's calls, less the walks to its objects.
  static std::vector<std::wstring> Actions() {
    std::vector<std::wstring> out;
    for (const std::wstring& call : fakeplayer::Calls())
      if (call.rfind(L"Player.get_controls", 0) && call.rfind(L"Player.get_settings", 0) &&
          call.rfind(L"Player.get_playlistCollection", 0))
        out.push_back(call);
    return out;
  }
  // The calls between the link's bring-up and its take-down.
  static std::vector<std::wstring> LinkedActions() {
    std::vector<std::wstring> out;
    for (const std::wstring& call : Actions())
      if (call.rfind(L"Control.", 0) && call.rfind(L"Remote.", 0)) out.push_back(call);
    return out;
  }
  static bool Called(const std::wstring& call) {
    auto calls = fakeplayer::Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  // A hidden top-level window of a class, for "the application runs".
  class AppWindow {
   public:
    explicit AppWindow(const wchar_t* className) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = className;
      RegisterClassW(&wc);
      window_ = CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    ~AppWindow() { DestroyWindow(window_); }
    HWND Get() const { return window_; }

   private:
    HWND window_;
  };

  const wchar_t* player_;
  fakeplayer::FakePlayerRegistration fake_;
  zephtest::RegKeyTreeGuard appPaths_{HKEY_LOCAL_MACHINE, kPlayerAppPaths};
  zephtest::RegKeyTreeGuard mediaCenter_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Applications\\ehshell.exe"};
  zephtest::RegKeyTreeGuard tarvello_{HKEY_CURRENT_USER, L"Software\\Tarvello"};
  HMODULE module_ = nullptr;
  CComPtr<IClassFactory> factory_;
};

}  // namespace wmp9test
