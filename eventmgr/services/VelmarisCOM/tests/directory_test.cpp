// The automation-server directory of VelmarisCOM.dll against fake servers
// registered under HKEY_CLASSES_ROOT and found through their category. Most
// cases fill a directory of their own with LoadTypeLibraries (what the
// loader thread runs); the shared instance of Construct is waited for by its
// entries, never by time.
#include "MediaInterfaces.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeServer.h"
#include "VelmarisCOM.h"

using VelmarisCOMDir::CInterface;
using VelmarisCOMDir::CVelmarisCOM;
using VelmarisCOMDir::POSITION;
using zephtest::FakeServer;
using zephtest::FakeServerLog;
using zephtest::FakeServerSpec;

namespace {

// Class ids in the order the category manager lists them here.
const wchar_t kFirstClass[] = L"{1E5A0001-0000-4000-8000-0000000000A1}";
const wchar_t kSecondClass[] = L"{2E5A0002-0000-4000-8000-0000000000A2}";
const wchar_t kThirdClass[] = L"{3E5A0003-0000-4000-8000-0000000000A3}";
const wchar_t kFourthClass[] = L"{4E5A0004-0000-4000-8000-0000000000A4}";
const wchar_t kFifthClass[] = L"{5E5A0005-0000-4000-8000-0000000000A5}";
const wchar_t kSixthClass[] = L"{6E5A0006-0000-4000-8000-0000000000A6}";

std::wstring Id(int index) { return zephtest::GuidText(MediaInterfaceId(index)); }

class Directory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    directory_.reset();
    fakes_.clear();
    CoUninitialize();
  }

  void Register(FakeServerSpec spec) { fakes_.push_back(std::make_unique<FakeServer>(spec, log_)); }

 public:
  static FakeServerSpec Spec(const wchar_t* classId, const char* name, std::vector<std::wstring> applications,
                             std::vector<std::wstring> objects) {
    FakeServerSpec spec;
    spec.classId = classId;
    spec.name = zephtest::Widen(name);
    spec.applications = std::move(applications);
    spec.objects = std::move(objects);
    return spec;
  }

 protected:
  // A directory of the test's own, filled now.
  CVelmarisCOM& Load() {
    directory_ = std::make_unique<CVelmarisCOM>();
    EXPECT_TRUE(SUCCEEDED(directory_->LoadTypeLibraries()));
    return *directory_;
  }

  // Calls of one class's objects ("<name> #<object> <call>").
  size_t Calls(const std::string& name, const std::string& call) const {
    size_t count = 0;
    for (const auto& line : log_.Lines())
      if (line.rfind(name + " #", 0) == 0 && line.size() >= call.size() &&
          line.compare(line.size() - call.size(), call.size(), call) == 0)
        ++count;
    return count;
  }

  // The applications of one list with their class, in list order.
  std::vector<std::wstring> List(CVelmarisCOM& directory, int index) {
    std::vector<std::wstring> entries;
    for (POSITION position = directory.GetHeadPosition(index); position;) {
      CInterface& entry = directory.GetNext(index, position);
      entries.push_back(entry.application + L" " + zephtest::GuidText(entry.server->classId));
    }
    return entries;
  }

  FakeServerLog log_;
  std::vector<std::unique_ptr<FakeServer>> fakes_;
  std::unique_ptr<CVelmarisCOM> directory_;
};

TEST(PeerCheck, AnswerOfTheMediaPlayerServer) {
  // The digest is fixed for the whole system: the server answers this.
  EXPECT_EQ(zephtest::PeerCheckAnswer(L"{68B482DB-D106-4B53-B613-BA8A1E6B539E}"),
            L"{37df93fa-7ada-4e49-208d-6deb110bd29d}");
}

std::wstring Text(const std::wstring& key, const wchar_t* value) {
  wchar_t text[MAX_PATH] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return L"<none>";
  return text;
}

// Creates the key (under HKEY_CLASSES_ROOT) with this default text.
bool SetDefaultText(const std::wstring& key, const std::wstring& text) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

TEST(FakeServerRegistration, PutsBackWhatWasThere) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const std::wstring classKey = std::wstring(L"CLSID\\") + kFirstClass;
  const std::wstring categoryKey = std::wstring(L"Component Categories\\") + zephtest::kServerCategory;
  zephtest::RegKeyTreeGuard outer(HKEY_CLASSES_ROOT, classKey);
  const std::wstring before = L"before.dll";
  ASSERT_TRUE(SetDefaultText(classKey + L"\\InprocServer32", before));
  const bool categoryBefore = KeyExists(categoryKey);
  {
    FakeServerLog log;
    FakeServer fake(Directory::Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}), log);
    EXPECT_EQ(Text(classKey + L"\\InprocServer32", nullptr), FakeServer::Library());
    EXPECT_TRUE(KeyExists(classKey + L"\\Velmaris Applications"));
    EXPECT_TRUE(KeyExists(classKey + L"\\Implemented Categories\\" + zephtest::kServerCategory));
    EXPECT_EQ(Text(categoryKey, L"409"), L"Velmaris Objects");
  }
  EXPECT_EQ(Text(classKey + L"\\InprocServer32", nullptr), before);
  EXPECT_FALSE(KeyExists(classKey + L"\\Velmaris Applications"));
  EXPECT_FALSE(KeyExists(classKey + L"\\ZephFake"));
  EXPECT_FALSE(KeyExists(classKey + L"\\Implemented Categories"));
  EXPECT_EQ(KeyExists(categoryKey), categoryBefore);
  CoUninitialize();
}

TEST_F(Directory, ListsHoldEveryRegisteredPairInRegistrationOrder) {
  // The names in the order of creation, which is also their order by name
  // (the order in which Wine's registry lists values).
  Register(Spec(kFirstClass, "First", {L"Alpha.EXE", L"player.exe"}, {Id(kMediaViewControl), Id(kMediaApp)}));
  Register(Spec(kSecondClass, "Second", {L"player.exe"}, {Id(kMediaApp), Id(kMediaMode), Id(kMediaLibrary)}));
  CVelmarisCOM& directory = Load();

  const std::wstring first = std::wstring(L" ") + kFirstClass, second = std::wstring(L" ") + kSecondClass;
  EXPECT_EQ(List(directory, kMediaApp),
            (std::vector<std::wstring>{L"ALPHA.EXE" + first, L"PLAYER.EXE" + first, L"PLAYER.EXE" + second}));
  EXPECT_EQ(List(directory, kMediaViewControl),
            (std::vector<std::wstring>{L"ALPHA.EXE" + first, L"PLAYER.EXE" + first}));
  EXPECT_EQ(List(directory, kMediaMode), (std::vector<std::wstring>{L"PLAYER.EXE" + second}));
  EXPECT_EQ(List(directory, kMediaLibrary), (std::vector<std::wstring>{L"PLAYER.EXE" + second}));
  for (int index : {1, 2, 3, 5, 6, 7, 9}) EXPECT_TRUE(List(directory, index).empty()) << index;

  // One record per class, shared by its entries in every list.
  POSITION app = directory.GetHeadPosition(kMediaApp);
  POSITION view = directory.GetHeadPosition(kMediaViewControl);
  EXPECT_EQ(directory.GetNext(kMediaApp, app).server, directory.GetNext(kMediaViewControl, view).server);
  EXPECT_EQ(log_.Lines().size(), 0u) << "loading creates no object";
}

TEST_F(Directory, ExecutableNamesMatchWholeInAnyCase) {
  Register(Spec(kFirstClass, "First", {L"WMPLAYER.EXE"}, {Id(kMediaApp)}));
  CVelmarisCOM& directory = Load();
  for (const wchar_t* name : {L"wmplayer.exe", L"WMPLAYER.EXE", L"WmPlayer.Exe"})
    EXPECT_EQ(directory.COMInterfacePresent(name, kMediaApp), S_OK) << zephtest::Narrow(name);
  for (const wchar_t* name : {L"C:\\Program Files\\Player\\wmplayer.exe", L"wmplayer", L"wmplayer.exe ",
                              L" wmplayer.exe", L"", L"mplayer.exe"})
    EXPECT_EQ(directory.COMInterfacePresent(name, kMediaApp), E_FAIL) << zephtest::Narrow(name);
  EXPECT_EQ(directory.COMInterfacePresent(L"wmplayer.exe", kMediaInfo), E_FAIL) << "not served";
}

TEST_F(Directory, IndicesOutsideTheTableFail) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp), Id(kMediaLibrary)}));
  CVelmarisCOM& directory = Load();
  for (int index : {11, 12, -1, -11, 0x7fffffff, static_cast<int>(0x80000000)}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(directory.GetCOMInterface(L"player.exe", index, &out), E_FAIL) << index;
    EXPECT_EQ(out, nullptr) << index;
    EXPECT_EQ(directory.COMInterfacePresent(L"player.exe", index), E_FAIL) << index;
    EXPECT_EQ(directory.GetHeadPosition(index), nullptr) << index;
  }
  EXPECT_EQ(directory.COMInterfacePresent(L"player.exe", kMediaLibrary), S_OK);
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(Directory, OneCheckPerClassAndANewObjectPerLookup) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp), Id(kMediaMode), Id(kMediaViewControl)}));
  CVelmarisCOM& directory = Load();

  std::vector<IUnknown*> objects;
  for (int index : {kMediaApp, kMediaMode, kMediaApp, kMediaViewControl}) {
    void* out = nullptr;
    ASSERT_EQ(directory.GetCOMInterface(L"Player.exe", index, &out), S_OK) << index;
    ASSERT_NE(out, nullptr);
    objects.push_back(static_cast<IUnknown*>(out));
  }
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 1u);
  // The check's own object and one per lookup, each released but the caller's.
  EXPECT_EQ(Calls("First", "created"), 5u);
  EXPECT_EQ(Calls("First", "destroyed"), 1u);
  EXPECT_NE(objects[0], objects[2]) << "a new object per lookup";

  // The interface asked for, ready to call.
  auto* view = static_cast<IVelmarisViewControl*>(static_cast<void*>(objects[3]));
  EXPECT_EQ(view->put_ViewValue(90), S_OK);
  EXPECT_EQ(Calls("First", "put_ViewValue 90"), 1u);
  for (IUnknown* object : objects) object->Release();
  EXPECT_EQ(Calls("First", "destroyed"), 5u);
}

TEST_F(Directory, PresenceNeedsNoCheckAndNoObject) {
  FakeServerSpec wrong = Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)});
  wrong.answer = L"{00000000-0000-0000-0000-000000000000}";
  Register(wrong);
  CVelmarisCOM& directory = Load();
  EXPECT_EQ(directory.COMInterfacePresent(L"player.exe", kMediaApp), S_OK);
  EXPECT_EQ(directory.GetCOMInterface(L"player.exe", kMediaApp, nullptr), S_OK);
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(Directory, AcceptedAnswersAndRefusals) {
  struct Case {
    const char* what;
    std::optional<std::wstring> answer;
    bool answerFails;
    std::optional<std::vector<std::wstring>> answersFor;
    std::optional<HRESULT> createResult;
    HRESULT expected;
  };
  const std::wstring right = zephtest::PeerCheckAnswer(kFirstClass);
  std::wstring upper = right;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  const Case cases[] = {
      {"the right answer", std::nullopt, false, std::nullopt, std::nullopt, S_OK},
      {"the right answer in upper case", upper, false, std::nullopt, std::nullopt, S_OK},
      {"another class's answer", zephtest::PeerCheckAnswer(kSecondClass), false, std::nullopt, std::nullopt, E_FAIL},
      {"without braces", right.substr(1, 36), false, std::nullopt, std::nullopt, E_FAIL},
      {"with a trailing blank", right + L" ", false, std::nullopt, std::nullopt, E_FAIL},
      {"an empty answer", L"", false, std::nullopt, std::nullopt, E_FAIL},
      {"a failed read", std::nullopt, true, std::nullopt, std::nullopt, E_FAIL},
      {"no application interface", std::nullopt, false, std::vector<std::wstring>{Id(kMediaMode)}, std::nullopt,
       E_FAIL},
      {"no object at all", std::nullopt, false, std::nullopt, HRESULT(0x80040154), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    FakeServerSpec spec = Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaMode)});
    spec.answer = c.answer;
    spec.answerFails = c.answerFails;
    spec.answersFor = c.answersFor;
    spec.createResult = c.createResult;
    FakeServer fake(spec, log_);
    CVelmarisCOM directory;
    ASSERT_TRUE(SUCCEEDED(directory.LoadTypeLibraries()));
    void* out = nullptr;
    EXPECT_EQ(directory.GetCOMInterface(L"player.exe", kMediaMode, &out), c.expected);
    EXPECT_EQ(out != nullptr, c.expected == S_OK);
    if (out) static_cast<IUnknown*>(out)->Release();
    // Every object the check made has gone again.
    EXPECT_EQ(Calls("First", "created"), Calls("First", "destroyed"));
    if (c.expected != S_OK) {
      EXPECT_EQ(Calls("First", "QueryInterface " + zephtest::Narrow(Id(kMediaMode)) + " ok"), 0u);
    }
  }
}

TEST_F(Directory, ARefusedEntryStopsMatchingAndTheNextClassAnswers) {
  FakeServerSpec refused = Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp), Id(kMediaMode)});
  refused.answer = zephtest::PeerCheckAnswer(kSecondClass);
  Register(refused);
  Register(Spec(kSecondClass, "Second", {L"player.exe"}, {Id(kMediaApp)}));
  CVelmarisCOM& directory = Load();

  void* out = nullptr;
  EXPECT_EQ(directory.GetCOMInterface(L"player.exe", kMediaApp, &out), E_FAIL);
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 1u);
  EXPECT_EQ(Calls("Second", "created"), 0u) << "the second class is not reached while the first is listed";

  // The refused entry no longer matches: the next entry of the list answers.
  ASSERT_EQ(directory.GetCOMInterface(L"player.exe", kMediaApp, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 1u) << "no second check of the refused entry";
  EXPECT_EQ(Calls("Second", "get_AuthenticationCode"), 1u);
  EXPECT_EQ(List(directory, kMediaApp),
            (std::vector<std::wstring>{std::wstring(L" ") + kFirstClass, std::wstring(L"PLAYER.EXE ") + kSecondClass}));

  // Asked through another interface, the class is checked again.
  EXPECT_EQ(directory.GetCOMInterface(L"player.exe", kMediaMode, &out), E_FAIL);
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 2u);
  EXPECT_EQ(directory.GetCOMInterface(L"player.exe", kMediaMode, &out), E_FAIL);
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 2u);
  EXPECT_EQ(Calls("First", "created"), Calls("First", "destroyed"));
}

TEST_F(Directory, TheFirstClassInCategoryOrderAnswers) {
  Register(Spec(kSecondClass, "Second", {L"player.exe"}, {Id(kMediaApp)}));
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  CVelmarisCOM& directory = Load();
  void* out = nullptr;
  ASSERT_EQ(directory.GetCOMInterface(L"player.exe", kMediaApp, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  ASSERT_EQ(directory.GetCOMInterface(L"player.exe", kMediaApp, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(Calls("First", "created"), 3u);
  EXPECT_EQ(Calls("Second", "created"), 0u);
}

TEST_F(Directory, CreationFailingAfterTheCheckIsAnsweredUnchanged) {
  // Served by the registry, but the object does not answer that interface.
  FakeServerSpec spec = Spec(kFirstClass, "First", {L"viewer.exe"}, {Id(kMediaApp), Id(kMediaViewControl)});
  spec.answersFor = std::vector<std::wstring>{Id(kMediaApp)};
  Register(spec);
  CVelmarisCOM& directory = Load();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(directory.GetCOMInterface(L"viewer.exe", kMediaViewControl, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 1u);
  // The check passed and holds: the next lookup creates at once.
  EXPECT_EQ(directory.GetCOMInterface(L"viewer.exe", kMediaViewControl, &out), E_NOINTERFACE);
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 1u);
}

TEST_F(Directory, AnInterfaceTheRegistryDoesNotListIsNeverHandedOut) {
  // The object would answer every interface it has; the registry lists one.
  Register(Spec(kFirstClass, "First", {L"viewer.exe"}, {Id(kMediaApp)}));
  CVelmarisCOM& directory = Load();
  for (int index = 1; index < kMediaInterfaceCount; ++index) {
    void* out = nullptr;
    EXPECT_EQ(directory.GetCOMInterface(L"viewer.exe", index, &out), E_FAIL) << index;
  }
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(Directory, ClassesWithoutUsableRegistryDataAddNothing) {
  FakeServerSpec noApplicationsKey = Spec(kFirstClass, "NoApplicationsKey", {}, {Id(kMediaApp)});
  noApplicationsKey.applicationsKey = false;
  FakeServerSpec noApplications = Spec(kSecondClass, "NoApplications", {}, {Id(kMediaApp)});
  FakeServerSpec noObjectsKey = Spec(kThirdClass, "NoObjectsKey", {L"third.exe"}, {});
  noObjectsKey.objectsKey = false;
  // Unknown ids, a malformed one and a table id off by one character.
  FakeServerSpec unknownIds = Spec(kFourthClass, "UnknownIds", {L"fourth.exe"},
                                   {L"{6631656F-25C2-4942-9E73-C831750FDF4E}", L"6631656F-25C2-4942-9E73-C831750FDF4F",
                                    L"{not an id}", L"{6621656F-24C2-4942-9E73-C831750FDF4F}x"});
  FakeServerSpec outsideCategory = Spec(kFifthClass, "OutsideCategory", {L"fifth.exe"}, {Id(kMediaApp)});
  outsideCategory.inCategory = false;
  for (const auto& spec : {noApplicationsKey, noApplications, noObjectsKey, unknownIds, outsideCategory})
    Register(spec);
  // A usable class beside them.
  Register(Spec(kSixthClass, "Usable", {L"sixth.exe"}, {Id(kMediaInfo), L"{6631656f-25c2-4942-9e73-c831750fdf4f}"}));

  CVelmarisCOM& directory = Load();
  const std::wstring usable = std::wstring(L"SIXTH.EXE ") + kSixthClass;
  EXPECT_EQ(List(directory, kMediaApp), std::vector<std::wstring>{usable});
  EXPECT_EQ(List(directory, kMediaInfo), std::vector<std::wstring>{usable});
  for (int index = 0; index < kMediaInterfaceCount; ++index)
    if (index != kMediaApp && index != kMediaInfo) {
      EXPECT_TRUE(List(directory, index).empty()) << index;
    }
  for (const wchar_t* name : {L"third.exe", L"fourth.exe", L"fifth.exe"})
    for (int index = 0; index < kMediaInterfaceCount; ++index)
      EXPECT_EQ(directory.COMInterfacePresent(name, index), E_FAIL) << zephtest::Narrow(name) << " " << index;
  EXPECT_EQ(log_.Lines().size(), 0u);
}

TEST_F(Directory, EveryClassOfTheCategoryIsReadWhateverTheBatches) {
  // More classes than one fetch takes.
  for (int i = 0; i < 45; ++i) {
    wchar_t classId[40];
    swprintf(classId, 40, L"{7E5A%04X-0000-4000-8000-0000000000B0}", i);
    Register(Spec(classId, "Many", {L"app" + std::to_wstring(i) + L".exe"}, {Id(kMediaMode)}));
  }
  CVelmarisCOM& directory = Load();
  EXPECT_EQ(List(directory, kMediaMode).size(), 45u);
  for (int i = 0; i < 45; ++i)
    EXPECT_EQ(directory.COMInterfacePresent(L"app" + std::to_wstring(i) + L".exe", kMediaMode), S_OK) << i;
}

TEST_F(Directory, LoadingRunsOncePerInstance) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  CVelmarisCOM& directory = Load();
  Register(Spec(kSecondClass, "Second", {L"later.exe"}, {Id(kMediaApp)}));
  EXPECT_TRUE(SUCCEEDED(directory.LoadTypeLibraries()));
  EXPECT_EQ(List(directory, kMediaApp), std::vector<std::wstring>{std::wstring(L"PLAYER.EXE ") + kFirstClass});
}

TEST_F(Directory, WithoutTheCategoryManagerTheDirectoryStaysEmpty) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  // The category manager's class, pointed at a library that is not there.
  const std::wstring manager = L"CLSID\\{0002E005-0000-0000-C000-000000000046}";
  zephtest::RegKeyTreeGuard guard(HKEY_CLASSES_ROOT, manager);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, manager.c_str());
  ASSERT_TRUE(SetDefaultText(manager + L"\\InprocServer32", L"C:\\nowhere\\missing-category-manager.dll"));

  CVelmarisCOM directory;
  EXPECT_TRUE(FAILED(directory.LoadTypeLibraries()));
  EXPECT_EQ(directory.COMInterfacePresent(L"player.exe", kMediaApp), E_FAIL);
  EXPECT_EQ(directory.GetHeadPosition(kMediaApp), nullptr);
}

TEST_F(Directory, NothingIsKnownBeforeLoading) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  CVelmarisCOM directory;
  EXPECT_EQ(directory.COMInterfacePresent(L"player.exe", kMediaApp), E_FAIL);
  EXPECT_EQ(directory.GetHeadPosition(kMediaApp), nullptr);
}

// --- The shared instance ---------------------------------------------------

DWORD ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  DWORD count = 0;
  THREADENTRY32 entry{sizeof(entry)};
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

TEST_F(Directory, TheSharedInstanceLoadsOnItsOwnAndPublishesEverythingAtOnce) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  Register(Spec(kSecondClass, "Second", {L"viewer.exe"}, {Id(kMediaViewControl)}));
  for (int i = 0; i < 30; ++i) {
    wchar_t classId[40];
    swprintf(classId, 40, L"{7E5A%04X-0000-4000-8000-0000000000C0}", i);
    Register(Spec(classId, "Many", {L"app" + std::to_wstring(i) + L".exe"}, {Id(kMediaMode)}));
  }
  CVelmarisCOM* directory = CVelmarisCOM::Construct();
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(CVelmarisCOM::Construct(), directory) << "a second Construct while loading";
  CVelmarisCOM::Destroy();
  ASSERT_TRUE(zephtest::WaitFor([&] { return directory->COMInterfacePresent(L"app29.exe", kMediaMode) == S_OK; }));
  // Whoever sees one entry sees all of them.
  EXPECT_EQ(directory->COMInterfacePresent(L"player.exe", kMediaApp), S_OK);
  EXPECT_EQ(directory->COMInterfacePresent(L"viewer.exe", kMediaViewControl), S_OK);
  EXPECT_EQ(List(*directory, kMediaMode).size(), 30u);
  void* out = nullptr;
  ASSERT_EQ(directory->GetCOMInterface(L"player.exe", kMediaApp, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  CVelmarisCOM::Destroy();

  // Extra Destroys count nothing below zero; a new instance loads and checks anew.
  CVelmarisCOM::Destroy();
  CVelmarisCOM* again = CVelmarisCOM::Construct();
  CVelmarisCOM::Construct();
  CVelmarisCOM::Destroy();
  ASSERT_TRUE(zephtest::WaitFor([&] { return again->COMInterfacePresent(L"player.exe", kMediaApp) == S_OK; }));
  ASSERT_EQ(again->GetCOMInterface(L"player.exe", kMediaApp, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(Calls("First", "get_AuthenticationCode"), 2u);
  CVelmarisCOM::Destroy();
}

TEST_F(Directory, ConstructAndDestroyInALoopLeaveNoLoaderThread) {
  Register(Spec(kFirstClass, "First", {L"player.exe"}, {Id(kMediaApp)}));
  // One full round first, so that threads the system starts once are there.
  CVelmarisCOM* first = CVelmarisCOM::Construct();
  ASSERT_TRUE(zephtest::WaitFor([&] { return first->COMInterfacePresent(L"player.exe", 0) == S_OK; }));
  CVelmarisCOM::Destroy();
  const DWORD before = ThreadsOfThisProcess();
  for (int i = 0; i < 50; ++i) {
    CVelmarisCOM* directory = CVelmarisCOM::Construct();
    ASSERT_NE(directory, nullptr);
    if (i % 10 == 9) {  // now and then after loading has finished
      ASSERT_TRUE(zephtest::WaitFor([&] { return directory->COMInterfacePresent(L"player.exe", 0) == S_OK; }));
    }
    CVelmarisCOM::Destroy();
  }
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

TEST_F(Directory, ThreadsAreJoinedToCOMAndLeftAsTheyWere) {
  std::thread([] {
    // A thread without COM is joined for the pair and left again.
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    CVelmarisCOM::Construct();
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
    CVelmarisCOM::Destroy();
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }).join();
  std::thread([] {
    // A thread of the multithreaded apartment keeps it.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CVelmarisCOM::Construct();
    CVelmarisCOM::Destroy();
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    CoUninitialize();
  }).join();
}

}  // namespace
