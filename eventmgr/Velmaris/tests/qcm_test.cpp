// The communication-manager client in-process over the fake communication
// manager (registered under HKEY_CLASSES_ROOT by the test) and the driver
// wrapper's test double: its connection as the fake logs it, its data
// members in place, the server's events, its operations, the
// recommendation dialogs over successive connections, the dialogs
// themselves, and the console-switch warning of an arriving keyboard. The
// client's waits run at a tenth ("WaitScalePercent" 10).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

#include "CommunicationClient.h"
#include "DesktopKit.h"
#include "Dialogs.h"
#include "Dib.h"
#include "FakeQcm.h"
#include "MainWnd.h"
#include "ModelFixture.h"
#include "RegTree.h"
#include "TrayKit.h"

namespace {

using namespace velmaristest;
using fakewrapper::TakeSent;
using zephtest::FakeQcm;
using Lines = std::vector<std::string>;

constexpr LONG kDisplayModel = 0x4000001, kDisplayControl = 0x4000002;
constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\Velmaris";
constexpr wchar_t kSetupKey[] = L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup";
constexpr wchar_t kProduct[] = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

struct Scale : ::testing::Environment {
  void SetUp() override {
    guard = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, kMachineKey, L"WaitScalePercent");
    ASSERT_TRUE(guard->SetDword(10));
  }
  void TearDown() override { guard.reset(); }
  std::unique_ptr<zephtest::RegValueGuard> guard;
};
const auto* const g_scale = ::testing::AddGlobalTestEnvironment(new Scale);

// The client's waits pump this thread's messages through its application.
CWinApp g_app(L"VelmarisQcmTest");

std::string Self() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return zephtest::Narrow(path);
}

// The calls of the log, without the objects' own lines (creation, the
// count of live objects, the connection points).
Lines Calls(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines)
    if (line.find(" live ") == std::string::npos && line.find(" Create") == std::string::npos &&
        line.find(" Destroy") == std::string::npos && line.find(" Advise") == std::string::npos &&
        line.find(" Unadvise") == std::string::npos && line.find(" Fire") == std::string::npos)
      out.push_back(line);
  return out;
}

std::vector<LONG> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

size_t CountOf(const Lines& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

const wchar_t kTwoApplications[] =
    L"app\tSkype\tInternet calls\t3\n"
    L"app\tAIM Triton\tMessenger\t2\n";

class Qcm : public Model {
 protected:
  Qcm() { withActionHub_ = false; }
  void SetUp() override {
    Model::SetUp();
    ASSERT_TRUE(window_.Customization().SetCustomizationFile((zephtest::ProductDir() + L"orn.xml").c_str(), nullptr));
    TDib::SetImagesDir((zephtest::ProductDir() + L"Images\\").c_str());
    ASSERT_TRUE(fake_.Script(kTwoApplications));
    ASSERT_TRUE(voip_.Delete());
    ASSERT_TRUE(channel_.Delete());
  }
  void TearDown() override {
    DestroyQCMWrapper();
    Model::TearDown();
  }
  CVelmarisQCMWrapper* Client() { return dynamic_cast<CVelmarisQCMWrapper*>(host_.GetQCMWrapper()); }
  // A fresh connection: the old client gone, the log cleared.
  CVelmarisQCMWrapper* Reconnect() {
    DestroyQCMWrapper();
    fake_.ClearLog();
    return Client();
  }
  // The media keyboard (model 0x2000053) with its display child.
  void AttachMediaKeyboard() {
    PutDescription(2, 0x2000053, "<Devices><Device Model=\"33554515\" Class=\"2\" DisplayName=\"K\"/></Devices>");
    PutDescription(4, kDisplayModel, "<Devices><Device Model=\"67108865\" Class=\"4\" DisplayName=\"D\"/></Devices>");
    ReportDevice(0x500, 2, 0x2000053);
    ReportDevice(0x501, 4, kDisplayModel, 0x500);
    ASSERT_TRUE(host_.AddDevice(0x500));
    ASSERT_TRUE(host_.AddDevice(0x501));
    TakeSent();
  }
  // The display controls sent since the last look.
  static std::vector<LONG> DisplayCodes() {
    std::vector<LONG> codes;
    for (const auto& record : TakeSent())
      if (record[0] == kDisplayControl) codes.push_back(record.at(2));
    return codes;
  }

  CMainWnd window_;  // its window is not made; its customisation is the product's
  FakeQcm fake_;
  zephtest::RegValueGuard voip_{HKEY_LOCAL_MACHINE, kMachineKey, L"VOIP"};
  zephtest::RegValueGuard channel_{HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", L"Channel"};
};

// ---------------------------------------------------------------------------
// Connection.

// The device manager first (the program registered by its full path), then
// the communication manager with every application's name and text; the
// first application becomes active and call application.
TEST_F(Qcm, ConnectionRegistersTheClientAndReadsTheApplications) {
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(CVelmarisQCMWrapper::IsConnected());
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"dm RegisterClient Velmaris|" + Self(), "dm StartClient",
                                         "cm SetClientName Velmaris", "cm StartClient", "cm GetApplicationCount 2",
                                         "cm GetApplicationName 0|Skype", "cm GetApplicationText Skype|Internet calls",
                                         "cm GetApplicationName 1|AIM Triton",
                                         "cm GetApplicationText AIM Triton|Messenger", "cm RegisterApplication Skype",
                                         "cm RegisterApplication AIM Triton"}));
  EXPECT_EQ(fake_.LinesStarting("cm Advise").size(), 1u);
  EXPECT_EQ(fake_.LinesStarting("dm Advise").size(), 1u);
  EXPECT_STREQ(client->m_activeApplication, L"Skype");
  EXPECT_STREQ(client->m_callApplication, L"Skype");
  EXPECT_EQ(client->m_knownApplications, (std::vector<Text>{L"Skype", L"AIM Triton"}));
  EXPECT_EQ(client->m_applicationTexts, (std::vector<Text>{L"Internet calls", L"Messenger"}));
  // The same client afterwards, without a second connection.
  fake_.ClearLog();
  EXPECT_EQ(Client(), client);
  EXPECT_TRUE(fake_.Lines().empty());
}

// The action library reads the first two members and both server
// interfaces at fixed places behind the interface's table pointer.
TEST_F(Qcm, TheDataMembersLieWhereTheActionLibraryReadsThem) {
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  IVelmarisQCMWrapper* face = client;
  const BYTE* base = reinterpret_cast<const BYTE*>(face);
  // Table pointer, two texts, two lists, two call texts, the status
  // (padded to a pointer), then the communication manager; its sink and
  // cookie (padded), then the device manager.
  const size_t texts = sizeof(void*);
  const size_t communication = texts + 2 * sizeof(BSTR) + 2 * sizeof(std::vector<Text>) + 2 * sizeof(Text) + sizeof(void*);
  const size_t devices = communication + 3 * sizeof(void*);
  EXPECT_STREQ(*reinterpret_cast<const BSTR*>(base + texts), L"Skype");
  EXPECT_STREQ(*reinterpret_cast<const BSTR*>(base + texts + sizeof(BSTR)), L"Skype");
  IUnknown* manager = *reinterpret_cast<IUnknown* const*>(base + communication);
  IUnknown* deviceManager = *reinterpret_cast<IUnknown* const*>(base + devices);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(deviceManager, nullptr);
  ICommunicationManager* asked = nullptr;
  ASSERT_EQ(manager->QueryInterface(IID_ICommunicationManager, reinterpret_cast<void**>(&asked)), S_OK);
  EXPECT_EQ(asked, client->m_communicationManager);
  asked->Release();
  ITarvDeviceManager* askedDevices = nullptr;
  ASSERT_EQ(deviceManager->QueryInterface(IID_ITarvDeviceManager, reinterpret_cast<void**>(&askedDevices)), S_OK);
  EXPECT_EQ(askedDevices, client->m_deviceManager);
  askedDevices->Release();
  // The entry the telephony handlers call by number reaches the server's
  // operation of that place.
  VARIANT zero;
  zero.vt = VT_I2;
  zero.iVal = 0;
  fake_.ClearLog();
  EXPECT_EQ(orn::CallTableEntry(manager, orn::qcm::kSetApplicationProperty, client->m_activeApplication, 11L, zero), S_OK);
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm SetApplicationProperty Skype|11|vt2 0"}));
}

// Without the server the request answers none and leaves nothing behind;
// once it is registered the next request connects. An audio device's
// activation asks for the client.
TEST_F(Qcm, WithoutTheServerNoneUntilItIsRegistered) {
  fake_.Unregister();
  EXPECT_EQ(Client(), nullptr);
  EXPECT_EQ(ExistingQCMWrapper(), nullptr);
  EXPECT_TRUE(fake_.Lines().empty());
  ASSERT_TRUE(fake_.Register());
  PutDescription(5, 0x5000001, "<Devices><Device Model=\"83886081\" Class=\"5\" DisplayName=\"A\"/></Devices>");
  ReportDevice(0x600, 5, 0x5000001);
  ASSERT_TRUE(host_.AddDevice(0x600));
  ASSERT_NE(ExistingQCMWrapper(), nullptr);
  EXPECT_TRUE(CVelmarisQCMWrapper::IsConnected());
  EXPECT_EQ(fake_.Live(), 2);
}

// A connection that fails after its first steps undoes what it made: both
// sinks unadvised, both objects released; the next request connects from
// nothing. The failures come at each step after the sinks were advised.
TEST_F(Qcm, AFailedConnectionLeavesNoLiveObject) {
  for (const wchar_t* failure : {L"dm\tStartClient", L"cm\tGetApplicationCount", L"cm\tGetApplicationName"}) {
    SCOPED_TRACE(zephtest::Narrow(failure));
    DestroyQCMWrapper();
    fake_.ClearLog();
    ASSERT_TRUE(fake_.Script(std::wstring(kTwoApplications) + L"fail\t" + failure + L"\n"));
    EXPECT_EQ(Client(), nullptr);
    EXPECT_FALSE(CVelmarisQCMWrapper::IsConnected());
    EXPECT_EQ(fake_.Live(), 0);
    EXPECT_EQ(fake_.LinesStarting("cm Unadvise").size(), 1u);
    EXPECT_EQ(fake_.LinesStarting("dm Unadvise").size(), 1u);
    ASSERT_TRUE(fake_.Script(kTwoApplications));
    CVelmarisQCMWrapper* client = Client();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->m_knownApplications.size(), 2u);
    EXPECT_EQ(fake_.Live(), 2);
  }
}

// The server's request to go releases everything; its start announcement
// makes a client again.
TEST_F(Qcm, ForceCloseReleasesAndStartConnectsAgain) {
  ASSERT_NE(Client(), nullptr);
  DestroyQCMWrapper();
  EXPECT_EQ(ExistingQCMWrapper(), nullptr);
  EXPECT_EQ(fake_.Live(), 0);
  EXPECT_EQ(fake_.LinesStarting("cm Unadvise").size(), 1u);
  OnCommunicationManagerStarted(&host_);
  ASSERT_NE(ExistingQCMWrapper(), nullptr);
  EXPECT_TRUE(CVelmarisQCMWrapper::IsConnected());
  EXPECT_EQ(fake_.Live(), 2);
}

// ---------------------------------------------------------------------------
// Events.

// Call status 2, 4 and 9 light the media keyboard's indicator; 4 then
// makes indicator state 4 write 0x1100 and 0x2000. The event's texts land
// in the client.
TEST_F(Qcm, CallStatusLightsTheCallIndicator) {
  AttachMediaKeyboard();
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  DisplayCodes();
  const struct {
    long status;
    std::vector<LONG> codes;
  } cases[] = {{2, {0x0031}}, {4, {0x2121}}, {9, {0x1121}}, {5, {0x1121}}, {3, {}}, {8, {0x1121}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fake_.Fire(6, {L"s:Velmaris", L"s:AIM Triton", L"s:Bob", L"s:call-7", L"i:" + std::to_wstring(c.status)}));
    EXPECT_EQ(DisplayCodes(), c.codes) << c.status;
    EXPECT_EQ(client->m_lastCallStatus, c.status);
  }
  EXPECT_STREQ(client->m_callApplication, L"AIM Triton");
  EXPECT_EQ(client->m_callTexts[0], L"Bob");
  EXPECT_EQ(client->m_callTexts[1], L"call-7");
  EXPECT_STREQ(client->m_activeApplication, L"Skype");
  ASSERT_TRUE(fake_.Fire(6, {L"s:Velmaris", L"s:Skype", L"s:Bob", L"s:call-7", L"i:4"}));
  DisplayCodes();
  client->SetCallIndicator(4);
  EXPECT_EQ(DisplayCodes(), (std::vector<LONG>{0x1100, 0x2000}));
  const std::vector<std::pair<int, std::vector<LONG>>> states = {
      {0, {0x1121}}, {1, {0x2121}}, {2, {0x0031}}, {3, {0x1300}}, {5, {0x1112}}, {7, {0}}};
  for (const auto& [state, codes] : states) {
    client->SetCallIndicator(state);
    EXPECT_EQ(DisplayCodes(), codes) << state;
  }
}

// DISPID 35 with a known application makes it active and call
// application; an unknown one changes nothing. DISPID 7 with mode 4 names
// the call application.
TEST_F(Qcm, ApplicationEventsChooseTheApplications) {
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(fake_.Fire(35, {L"s:Velmaris", L"s:Skype", L"s:AIM Triton"}));
  EXPECT_STREQ(client->m_activeApplication, L"AIM Triton");
  EXPECT_STREQ(client->m_callApplication, L"AIM Triton");
  ASSERT_TRUE(fake_.Fire(35, {L"s:Velmaris", L"s:AIM Triton", L"s:Nobody"}));
  EXPECT_STREQ(client->m_activeApplication, L"AIM Triton");
  EXPECT_STREQ(client->m_callApplication, L"AIM Triton");
  ASSERT_TRUE(fake_.Fire(7, {L"s:Velmaris", L"s:Skype", L"s:Carol", L"i:3"}));
  EXPECT_STREQ(client->m_callApplication, L"AIM Triton");
  ASSERT_TRUE(fake_.Fire(7, {L"s:Velmaris", L"s:Skype", L"s:Carol", L"i:4"}));
  EXPECT_STREQ(client->m_callApplication, L"Skype");
  EXPECT_EQ(client->m_callTexts[0], L"Carol");
  EXPECT_STREQ(client->m_activeApplication, L"AIM Triton");
  // Events without effect and the device manager's change nothing.
  ASSERT_TRUE(fake_.Fire(34, {L"s:Velmaris", L"s:Skype", L"i:4"}));
  ASSERT_TRUE(fake_.Fire(36, {}));
  ASSERT_TRUE(fake_.Fire(1, {L"s:dev", L"i:1", L"i:2", L"i:3", L"i:4"}, L"dm"));
  EXPECT_STREQ(client->m_activeApplication, L"AIM Triton");
}

// ---------------------------------------------------------------------------
// Operations.

// Runs the action the next time this thread's messages are dispatched:
// inside a wait of the client that pumps them.
class WhenPumped {
 public:
  explicit WhenPumped(std::function<void()> action) : action_(std::move(action)) {
    SetWindowLongPtrW(target_.Window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(target_.Window(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                        if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
                        auto* self = reinterpret_cast<WhenPumped*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                        self->action_();
                        self->ran = true;
                        return 0;
                      }));
    PostMessageW(target_.Window(), WM_APP, 0, 0);
  }
  bool ran = false;

 private:
  PostTarget target_{L"ZephQcmPumpTarget"};
  std::function<void()> action_;
};


// Skype not running: launched, then its attach status polled once per
// (scaled) second until it answers 2, then properties 2 and 4. A second
// request during the wait launches again but starts no second wait. Fifteen
// misses answer false.
TEST_F(Qcm, ShowApplicationWaitsForSkypeToAttach) {
  ASSERT_TRUE(fake_.Script(L"app\tSkype\tcalls\t4\nattach\tSkype\t0,1,2\n"));
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  fake_.ClearLog();
  // The second request arrives while the first one's wait pumps messages.
  bool secondAnswer = false;
  WhenPumped second([&] { secondAnswer = client->ShowApplication(L"Skype", false); });
  LARGE_INTEGER start, end, frequency;
  QueryPerformanceCounter(&start);
  EXPECT_TRUE(client->ShowApplication(L"Skype", true));
  QueryPerformanceCounter(&end);
  QueryPerformanceFrequency(&frequency);
  EXPECT_TRUE(second.ran);
  EXPECT_TRUE(secondAnswer);
  const Lines calls = Calls(fake_.Lines());
  EXPECT_EQ(calls, (Lines{"cm GetApplicationState Skype|4", "cm LaunchApplication Skype",
                          "cm GetAttachStatus Skype|0", "cm GetApplicationState Skype|4",
                          "cm LaunchApplication Skype", "cm GetAttachStatus Skype|1", "cm GetAttachStatus Skype|2",
                          "cm SetApplicationProperty Skype|2|vt3 0", "cm SetApplicationProperty Skype|4|vt3 0"}));
  // Two waits of 100 ms between the three polls.
  EXPECT_GE(1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart, 190.0);

  ASSERT_TRUE(fake_.Script(L"app\tSkype\tcalls\t4\nattach\tSkype\t0\n"));
  client = Reconnect();
  ASSERT_NE(client, nullptr);
  fake_.ClearLog();
  EXPECT_FALSE(client->ShowApplication(L"Skype", true));
  EXPECT_EQ(CountOf(fake_.Lines(), "GetAttachStatus"), 15u);
  EXPECT_EQ(CountOf(fake_.Lines(), "SetApplicationProperty"), 0u);
  // A running application is only brought up; an unknown one answers false.
  ASSERT_TRUE(fake_.Script(L"app\tSkype\tcalls\t3\napp\tAIM Triton\tim\t6\n"));
  client = Reconnect();
  fake_.ClearLog();
  EXPECT_TRUE(client->ShowApplication(L"AIM Triton", false));
  EXPECT_FALSE(client->ShowApplication(L"Nobody", false));
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetApplicationState AIM Triton|6", "cm SetApplicationProperty AIM Triton|2|vt3 0",
                                         "cm SetApplicationProperty AIM Triton|3|vt3 0"}));
}

// The server's request to go arriving during the Skype wait (its
// messages are pumped) ends the wait after that poll; the client goes when
// the operation returns.
TEST_F(Qcm, ForceCloseDuringTheSkypeWaitEndsItAndTheClientGoesAfterwards) {
  ASSERT_TRUE(fake_.Script(L"app\tSkype\tcalls\t4\nattach\tSkype\t0\n"));
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  fake_.ClearLog();
  WhenPumped close([] { DestroyQCMWrapper(); });
  EXPECT_FALSE(client->ShowApplication(L"Skype", false));
  EXPECT_EQ(ExistingQCMWrapper(), nullptr);
  EXPECT_EQ(CountOf(fake_.Lines(), "GetAttachStatus"), 1u);
  EXPECT_EQ(fake_.Live(), 0);
  EXPECT_NE(Client(), nullptr);
}

// A ringing call is answered and nothing else happens; without one the
// active application redials, or gets property 2 when it cannot redial.
TEST_F(Qcm, AnswerOrShowAnswersARingingCallElseRedials) {
  ASSERT_TRUE(fake_.Script(std::wstring(kTwoApplications) +
                           L"call\tc1\tSkype\tBob\t1\ncall\tc2\tAIM Triton\tCarol\t2\nlastnumber\tSkype\t5551234\n"));
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  fake_.ClearLog();
  client->AnswerOrShow();
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetCallCount 2", "cm GetCallByIndex 0", "cm GetCallInfo c1",
                                         "cm GetCallByIndex 1", "cm GetCallInfo c2", "cm AnswerCall AIM Triton|c2"}));
  EXPECT_STREQ(client->m_activeApplication, L"Skype");

  const struct {
    const wchar_t* redial;
    Lines tail;
  } cases[] = {{L"1", {"cm Dial Skype|5551234"}}, {L"0", {"cm SetApplicationProperty Skype|2|vt3 0"}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(fake_.Script(std::wstring(kTwoApplications) + L"lastnumber\tSkype\t5551234\nredial\tSkype\t" + c.redial + L"\n"));
    client = Reconnect();
    fake_.ClearLog();
    client->AnswerOrShow();
    Lines expected = {"cm GetCallCount 0", "cm GetApplicationState Skype|3", "cm GetLastNumber Skype", "cm CanRedial Skype"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Calls(fake_.Lines()), expected);
  }
  // After call status 4 without a ringing call nothing happens.
  ASSERT_TRUE(fake_.Fire(6, {L"s:Velmaris", L"s:Skype", L"s:Bob", L"s:c1", L"i:4"}));
  fake_.ClearLog();
  client->AnswerOrShow();
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetCallCount 0"}));
}

// Hang-up rejects while the last status is 2, else ends the call; a
// number for an unknown application dials nothing.
TEST_F(Qcm, HangUpRejectsOrEndsAndUnknownApplicationsDialNothing) {
  ASSERT_TRUE(fake_.Script(std::wstring(kTwoApplications) + L"call\tc1\tSkype\tBob\t2\ncurrent\tc1\n"));
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(fake_.Fire(6, {L"s:Velmaris", L"s:Skype", L"s:Bob", L"s:c1", L"i:2"}));
  fake_.ClearLog();
  client->HangUp();
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetCurrentCall", "cm GetCallInfo c1", "cm RejectCall Skype|c1"}));
  ASSERT_TRUE(fake_.Fire(6, {L"s:Velmaris", L"s:Skype", L"s:Bob", L"s:c1", L"i:4"}));
  fake_.ClearLog();
  client->HangUp();
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetCurrentCall", "cm GetCallInfo c1", "cm EndCall Skype|c1"}));
  fake_.ClearLog();
  client->DialNumber(L"5551234", L"Nobody");
  client->CallContact(L"bob", L"Nobody");
  client->OpenConversation(L"bob", L"Nobody");
  EXPECT_TRUE(fake_.Lines().empty());
  client->DialNumber(L"5551234", L"Skype");
  client->OpenConversation(L"bob", L"Skype");
  EXPECT_EQ(Calls(fake_.Lines()), (Lines{"cm GetApplicationState Skype|3", "cm Dial Skype|5551234",
                                         "cm GetApplicationState Skype|3", "cm ServerOpenConversation Skype",
                                         "cm SendConversationText Skype|bob| "}));
}

// Installed are states 1, 3, 4 and 6, in the server's order; the VoIP
// edition is bit 0 of "VOIP".
TEST_F(Qcm, InstalledApplicationsAndTheVoipEdition) {
  std::wstring script;
  for (int state = 0; state <= 8; ++state)
    script += L"app\tApp" + std::to_wstring(8 - state) + L"\ttext\t" + std::to_wstring(8 - state) + L"\n";
  ASSERT_TRUE(fake_.Script(script));
  CVelmarisQCMWrapper* client = Client();
  ASSERT_NE(client, nullptr);
  std::vector<Text> list = {L"kept"};
  EXPECT_TRUE(client->GetInstalledApplications(list));
  EXPECT_EQ(list, (std::vector<Text>{L"kept", L"App6", L"App4", L"App3", L"App1"}));
  EXPECT_TRUE(client->IsApplicationInstalled(L"App4"));
  EXPECT_FALSE(client->IsApplicationInstalled(L"App2"));
  for (const auto& [value, enabled] : std::vector<std::pair<DWORD, bool>>{{1, true}, {3, true}, {2, false}, {0, false}}) {
    ASSERT_TRUE(voip_.SetDword(value));
    EXPECT_EQ(client->IsVoipEnabled(), enabled) << value;
  }
  ASSERT_TRUE(voip_.Delete());
  EXPECT_FALSE(client->IsVoipEnabled());
  long status = 0;
  ASSERT_TRUE(fake_.Script(L"app\tSkype\tt\t3\nattach\tSkype\t7\n"));
  client = Reconnect();
  EXPECT_TRUE(client->GetSkypeStatus(status));
  EXPECT_EQ(status, 7);
  EXPECT_TRUE(client->SetSkypeStatus(2));
  EXPECT_EQ(fake_.LinesStarting("cm SetAttachStatus"), (Lines{"cm SetAttachStatus Skype|2"}));
}

// ---------------------------------------------------------------------------
// Recommendations over successive connections.

class Recommendations : public Qcm {
 protected:
  void SetUp() override {
    Qcm::SetUp();
    ASSERT_TRUE(product_.SetString(kProduct));
    SetInstallDate(L"20260101");
    ASSERT_TRUE(voip_.SetDword(1));
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kMachineKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegCloseKey(key);
    for (const wchar_t* name : {L"SkypeShown", L"SkypeShownValidityDate", L"YIMAIMShown", L"YIMAIMShownValidityDate"})
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kMachineKey, name);
  }
  void TearDown() override {
    CloseDialogs();
    Qcm::TearDown();
  }
  void SetInstallDate(const wchar_t* date) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstallPath_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, L"InstallDate", 0, REG_SZ, reinterpret_cast<const BYTE*>(date),
                   static_cast<DWORD>((wcslen(date) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // The dialogs a connection shows: 6242, 6243 or none, by the windows.
  int Shown() {
    zephtest::PumpMessages();
    const HWND skype = DialogWindow(GetRecommendSkypeDlg, 6242), messengers = DialogWindow(GetRecommendYAHAIMDlg, 6243);
    return skype ? 6242 : messengers ? 6243 : 0;
  }
  template <class Accessor>
  HWND DialogWindow(Accessor accessor, int) {
    auto* dialog = accessor(nullptr);
    return dialog->m_hWnd && ::IsWindowVisible(dialog->m_hWnd) ? dialog->m_hWnd : nullptr;
  }
  void CloseDialogs() {
    for (CRecommendDlg* dialog : {static_cast<CRecommendDlg*>(GetRecommendSkypeDlg(nullptr)),
                                  static_cast<CRecommendDlg*>(GetRecommendYAHAIMDlg(nullptr))})
      if (dialog->m_hWnd) dialog->DestroyWindow();
      else delete dialog;
    zephtest::PumpMessages();
  }
  int Connection(const std::wstring& script) {
    CloseDialogs();
    EXPECT_TRUE(fake_.Script(script));
    EXPECT_NE(Reconnect(), nullptr);
    return Shown();
  }
  static DWORD Flag(const wchar_t* name) {
    DWORD value = 0, bytes = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, kMachineKey, name, RRF_RT_ANY, nullptr, &value, &bytes) == ERROR_SUCCESS ? value
                                                                                                                : 99;
  }

  const std::wstring uninstallPath_ = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct;
  zephtest::RegValueGuard product_{HKEY_LOCAL_MACHINE, kSetupKey, L"ProductGUID"};
  zephtest::RegKeyTreeGuard uninstall_{HKEY_LOCAL_MACHINE, uninstallPath_};
  zephtest::RegKeyTreeGuard user_{HKEY_CURRENT_USER, kMachineKey};
  PostTarget main_{L"BrantorMainWndClass"};
};

const wchar_t kSkypeMissing[] = L"app\tSkype\tcalls\t2\napp\tAIM Triton\tim\t2\napp\tYahoo! Messenger\tim\t0\n";
const wchar_t kSkypeThere[] = L"app\tSkype\tcalls\t4\napp\tAIM Triton\tim\t2\napp\tYahoo! Messenger\tim\t0\n";

// Once per installation: shown, not at the next connection, shown again
// for a new installation date; Skype installed later clears the flag, so
// that removing it brings the dialog back.
TEST_F(Recommendations, TheTelephonyRecommendationShowsOncePerInstallation) {
  EXPECT_EQ(Connection(kSkypeMissing), 6242);
  EXPECT_EQ(::GetParent(GetRecommendSkypeDlg(nullptr)->m_hWnd), main_.Window());
  EXPECT_EQ(Flag(L"SkypeShown"), 1u);
  EXPECT_EQ(Connection(kSkypeMissing), 0);
  SetInstallDate(L"20260202");
  EXPECT_EQ(Connection(kSkypeMissing), 6242);
  EXPECT_EQ(Connection(kSkypeThere), 0);
  EXPECT_EQ(Flag(L"SkypeShown"), 0u);
  EXPECT_EQ(Connection(kSkypeMissing), 6242);
}

// "VOIP" 0 with neither messenger installed: the messenger recommendation;
// one of them installed clears its flag. The "OEM" channel and a missing
// "VOIP" show nothing.
TEST_F(Recommendations, TheMessengerRecommendationAndWhatShowsNothing) {
  ASSERT_TRUE(voip_.SetDword(0));
  EXPECT_EQ(Connection(kSkypeMissing), 6243);
  EXPECT_EQ(Flag(L"YIMAIMShown"), 1u);
  EXPECT_EQ(Connection(L"app\tAIM Triton\tim\t3\napp\tYahoo! Messenger\tim\t0\n"), 0);
  EXPECT_EQ(Flag(L"YIMAIMShown"), 0u);
  ASSERT_TRUE(channel_.SetString(L"OEM"));
  EXPECT_EQ(Connection(kSkypeMissing), 0);
  ASSERT_TRUE(voip_.SetDword(1));
  EXPECT_EQ(Connection(kSkypeMissing), 0);
  ASSERT_TRUE(channel_.Delete());
  ASSERT_TRUE(voip_.Delete());
  EXPECT_EQ(Connection(kSkypeMissing), 0);
  // Suspended notifications show nothing either.
  ASSERT_TRUE(voip_.SetDword(1));
  host_.SetNotificationSuspended(true);
  EXPECT_EQ(Connection(kSkypeMissing), 0);
  host_.SetNotificationSuspended(false);
}

// Without the user's key the dialog shows at every connection and nothing
// is written.
TEST_F(Recommendations, WithoutTheUserKeyEveryConnectionShowsAndNothingIsWritten) {
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kMachineKey), ERROR_SUCCESS);
  EXPECT_EQ(Connection(kSkypeMissing), 6242);
  EXPECT_EQ(Connection(kSkypeMissing), 6242);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kMachineKey, 0, KEY_READ, &key), ERROR_SUCCESS);
}

// ---------------------------------------------------------------------------
// The dialogs.

struct HelpCalls {
  HelpCalls() {
    Calls().clear();
    previous = SetHtmlHelpHook([](HWND owner, const wchar_t* path) { Calls().push_back({owner, path}); });
  }
  ~HelpCalls() { SetHtmlHelpHook(previous); }
  static std::vector<std::pair<HWND, std::wstring>>& Calls() {
    static std::vector<std::pair<HWND, std::wstring>> calls;
    return calls;
  }
  HtmlHelpHook previous;
};

// 6242: the product's title, help opening the troubleshooting topic with
// the dialog as owner, button 100 destroying it and opening the maker's
// page; the accessor makes a new object after destruction.
TEST_F(Recommendations, TheTelephonyDialog) {
  zephtest::RegValueGuard host(HKEY_LOCAL_MACHINE, kMachineKey, L"WebHost");
  ASSERT_TRUE(host.SetString(L"web.example.test"));
  ShellStarts shell;
  HelpCalls help;
  CRecommendSkypeDlg* dialog = GetRecommendSkypeDlg(CWnd::FromHandle(main_.Window()));
  ShowRecommendSkypeDlg(dialog);
  ASSERT_NE(dialog->m_hWnd, nullptr);
  EXPECT_EQ(zephtest::WindowText(dialog->m_hWnd), L"Velmaris");
  EXPECT_EQ(::GetWindowLongPtrW(::GetDlgItem(dialog->m_hWnd, kGoToSiteButton), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  EXPECT_FALSE(zephtest::WindowText(::GetDlgItem(dialog->m_hWnd, 8168)).empty());
  const HWND window = dialog->m_hWnd;
  ASSERT_TRUE(zephtest::ClickAndHandle(window, kHelpButton));
  ASSERT_EQ(HelpCalls::Calls().size(), 1u);
  EXPECT_EQ(HelpCalls::Calls()[0].first, window);
  EXPECT_EQ(HelpCalls::Calls()[0].second, L"Velmaris.CHM ::/html/trouble_voip_not_working.htm");
  ASSERT_TRUE(zephtest::ClickAndHandle(window, kGoToSiteButton));
  EXPECT_FALSE(::IsWindow(window));
  ASSERT_EQ(ShellStarts::Starts().size(), 1u);
  EXPECT_EQ(ShellStarts::Starts()[0].file, L"web.example.test/velmaris/skype");
  EXPECT_EQ(ShellStarts::Starts()[0].parameters, L"");
  CRecommendSkypeDlg* again = GetRecommendSkypeDlg(nullptr);
  EXPECT_EQ(again->m_hWnd, nullptr);
  // Cancel destroys it too.
  ClearSkypeShown();
  EXPECT_EQ(Flag(L"SkypeShown"), 0u);
  ShowRecommendSkypeDlg(again);
  ASSERT_TRUE(::IsWindow(again->m_hWnd));
  const HWND second = again->m_hWnd;
  ASSERT_TRUE(zephtest::ClickAndHandle(second, kSkypeCancelButton));
  EXPECT_FALSE(::IsWindow(second));
  EXPECT_EQ(ShellStarts::Starts().size(), 1u);
}

// 6243: the hand over either logo, the old cursor elsewhere and after the
// mouse leaves; a release over a logo opens that program's page.
TEST_F(Recommendations, TheMessengerDialogsLogosAreLinks) {
  ShellStarts shell;
  CRecommendYAHAIMDlg* dialog = GetRecommendYAHAIMDlg(CWnd::FromHandle(main_.Window()));
  ShowRecommendYAHAIMDlg(dialog);
  ASSERT_NE(dialog->m_hWnd, nullptr);
  const HWND window = dialog->m_hWnd;
  RECT client;
  ::GetClientRect(window, &client);
  const RECT aim = dialog->AimRect(), yahoo = dialog->YahooRect();
  EXPECT_EQ(Corners(aim), (std::vector<LONG>{client.right / 4 * 3 - 32, 90, client.right / 4 * 3 + 32, 138}));
  EXPECT_EQ(Corners(yahoo), (std::vector<LONG>{client.right / 4 - 32, 120, client.right / 4 + 32, 168}));
  const HCURSOR old = ::LoadCursorW(nullptr, IDC_IBEAM), hand = ::LoadCursorW(nullptr, IDC_HAND);
  ::SetCursor(old);
  auto move = [&](int x, int y) {
    ::SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    return ::GetCursor();
  };
  EXPECT_EQ(move(2, 2), old);
  EXPECT_EQ(move(aim.left + 5, aim.top + 5), hand);
  EXPECT_EQ(move(2, 2), old);
  EXPECT_EQ(move(yahoo.right - 1, yahoo.bottom - 1), hand);
  ::SendMessageW(window, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(::GetCursor(), old);
  for (const auto& [point, file] : std::vector<std::pair<POINT, std::wstring>>{
           {{aim.left + 1, aim.top + 1}, L"www.tarvello.example.com/velmaris/aim"},
           {{yahoo.left + 1, yahoo.bottom - 2}, L"www.tarvello.example.com/velmaris/yahoo"},
           {{2, 2}, L""}}) {
    ShellStarts::Starts().clear();
    ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    if (file.empty()) {
      EXPECT_TRUE(ShellStarts::Starts().empty());
    } else {
      ASSERT_EQ(ShellStarts::Starts().size(), 1u);
      EXPECT_EQ(ShellStarts::Starts()[0].file, file);
    }
  }
  ASSERT_TRUE(zephtest::ClickAndHandle(window, IDOK));
  EXPECT_FALSE(::IsWindow(window));
}

// ---------------------------------------------------------------------------
// The console-switch warning.

// A keyboard answering 2 to function 0x2000008 starts the worker, which
// runs dialog 211 with the warning icon and the check box from
// "ShowPcPS3Message"; another such arrival meanwhile starts nothing.
// Ticking writes 1 at the click; later arrivals show nothing.
TEST_F(Recommendations, AConsoleModeKeyboardGetsTheWarningOnce) {
  Fake().answers[0x2000008] = {2};
  PutDescription(2, kModel, "<Devices><Device Model=\"7342240\" Class=\"2\" DisplayName=\"K\"/></Devices>");
  ReportDevice(0x700, 2, kModel);
  ReportDevice(0x701, 2, kModel);
  ASSERT_TRUE(host_.AddDevice(0x700));
  HWND dialog = nullptr;
  ASSERT_TRUE(zephtest::WaitFor([&] { return (dialog = PcPS3SwitchWindow()) != nullptr && ::IsWindowVisible(dialog); }));
  EXPECT_TRUE(host_.ConsoleSwitchWorkerRuns());
  EXPECT_EQ(zephtest::WindowText(dialog), L"Velmaris");
  EXPECT_NE(::SendDlgItemMessageW(dialog, kConsoleIcon, STM_GETICON, 0, 0), 0);
  EXPECT_EQ(::IsDlgButtonChecked(dialog, kConsoleCheck), BST_UNCHECKED);
  ASSERT_TRUE(host_.AddDevice(0x701));
  EXPECT_EQ(PcPS3SwitchWindow(), dialog);
  ASSERT_TRUE(zephtest::ClickDlgItem(dialog, kConsoleCheck));
  EXPECT_TRUE(zephtest::WaitFor([&] { return Flag(L"ShowPcPS3Message") == 1u; }));
  ASSERT_TRUE(zephtest::ClickDlgItem(dialog, IDOK));
  ASSERT_TRUE(zephtest::WaitFor([&] { return !host_.ConsoleSwitchWorkerRuns(); }));
  EXPECT_FALSE(::IsWindow(dialog));
  host_.RemoveDevice(0x701);
  ASSERT_TRUE(host_.AddDevice(0x701));
  ASSERT_TRUE(zephtest::WaitFor([&] { return !host_.ConsoleSwitchWorkerRuns(); }));
  EXPECT_EQ(PcPS3SwitchWindow(), nullptr);
}

}  // namespace
