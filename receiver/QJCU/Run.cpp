// The library's one export: RunQJCU builds the run's objects in their fixed
// order, runs the wizard modally and tears everything down again.
#include <windows.h>

#include <memory>

#include "Afx.h"
#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "DeviceManager.h"
#include "Run.h"
#include "States.h"
#include "Wizard.h"
#include "native/Native.h"

namespace qjcu {

namespace {

// The library's application object: the run registers the wizard as its
// main window.
class CQJCUApp : public CWinApp {
 public:
  BOOL InitInstance() override { return CWinApp::InitInstance(); }
};

CQJCUApp theApp;

// A structured exception has no guard under this compiler: the filter of
// the last resort writes the run's fault line before the process ends.
LONG WINAPI FaultOfTheRun(EXCEPTION_POINTERS* fault) {
  Log(L"RunQJCU() :SEH Exception : 0x%x occured!", static_cast<unsigned>(fault->ExceptionRecord->ExceptionCode));
  return EXCEPTION_CONTINUE_SEARCH;
}

bool IsVistaOrSevenWorkstation() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
  return version.wProductType == VER_NT_WORKSTATION && version.dwMajorVersion == 6 &&
         (version.dwMinorVersion == 0 || version.dwMinorVersion == 1);
}

}  // namespace

LANGID LanguageIdOf(const std::wstring& code) {
  static const std::pair<const wchar_t*, LANGID> kTable[] = {
      {L"FRA", 0x040C}, {L"DEU", 0x0407}, {L"DAN", 0x0406}, {L"ELL", 0x0408}, {L"ESP", 0x040A}, {L"FIN", 0x040B},
      {L"JPN", 0x0411}, {L"KOR", 0x0412}, {L"NLD", 0x0413}, {L"NOR", 0x0414}, {L"PLK", 0x0415}, {L"ITA", 0x0410},
      {L"PTG", 0x0816}, {L"RUS", 0x0419}, {L"SVE", 0x041D}, {L"CHS", 0x0804}, {L"CHT", 0x0404}, {L"PTB", 0x0416},
  };
  for (const auto& [name, id] : kTable)
    if (_wcsicmp(code.c_str(), name) == 0) return id;
  return 0x0409;
}

void DoRunQJCU(int displayMode, HWND testWindow) {
  Log(L"Enter DoRunQJCU(displayMode = %i)", displayMode);
  // The receiver API keeps calling its callback until the process ends: the
  // device manager is never freed (after Stop its callback does nothing).
  auto* devices = new DeviceManager();
  try {
    QJController controller(devices, displayMode);
    controller.SetStates(new QJStateRegistry(&controller));
    controller.SetPairing(new PairingInfo(devices));
    controller.CreateListenerWindow();
    controller.RegisterForSessionEvents();
    controller.SetTestWindow(testWindow);
    const std::wstring title = LoadText(GetConfiguration()->IsMirenkaiFlavor() ? 391 : 178);
    {
      QJWizard wizard(&controller, title.c_str());
      CWinApp* app = AfxGetApp();
      app->m_pMainWnd = &wizard;
      struct MainWindowScope {
        CWinApp* app;
        ~MainWindowScope() { app->m_pMainWnd = nullptr; }
      } scope{app};
      wizard.DoModal();
    }
    controller.SetView(nullptr);
  } catch (const Tarvello::Native::Exception& e) {
    Log(L"DoRunQJCU() : An exception has occured : message=%ls, hresult=%d\n", e.Message().c_str(),
        static_cast<int>(e.Code()));
  } catch (...) {
    Log(L"DoRunQJCU() : An exception has occured\n");
  }
  devices->Stop();
  Log(L"Exit DoRunQJCU(displayMode = %i)", displayMode);
}

}  // namespace qjcu

extern "C" __declspec(dllexport) void RunQJCU(int displayMode, HWND testWindow, int quenmarkOnly) {
  using namespace qjcu;
  GetConfiguration()->SetQuenmarkOnly((quenmarkOnly & 0xFF) != 0);
  const LANGID language = LanguageIdOf(GetConfiguration()->GetLanguage());
  if (IsVistaOrSevenWorkstation())
    SetThreadUILanguage(language);
  else
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
  LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(FaultOfTheRun);
  DoRunQJCU(displayMode, testWindow);
  SetUnhandledExceptionFilter(previous);
  DeleteConfiguration();
}
