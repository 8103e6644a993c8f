// GearProbe's whole report of staged installs over a ZEPHSIM world, compared
// with golden texts in which only dates, times and folders are masked. The
// prefix gets the HID service running and the classes' filters of a sound
// system, so that only each case's own fault shows.
#include "E2eHarness.h"
#include "ProbeFixtures.h"
#include "ProbeRun.h"

using namespace zephtest;
using namespace zephtest::probe;

namespace {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { e2e::KeepStandardStreamsToThisProcess(); }
};
const auto* g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

class GearProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start());
    for (const char* file : {"probemouse.sim", "probeunknown.sim"}) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(probe_.ok());
    ASSERT_TRUE(service_.StartRunning()) << service_.Error();
    ASSERT_TRUE(probefix::SetSoundFilters(filters_));
  }
  void TearDown() override {
    // A main process left behind would serve the next case.
    for (const auto& p : e2e::ProcessesNamed(L"ZEPHMNPR.exe")) KillProcessById(p.pid);
  }

  // The install's key written, the report of a run with these arguments.
  void RunOver(const Install& install, const std::string& arguments) {
    ASSERT_TRUE(install.ok());
    ASSERT_TRUE(key_.Write(install, install.Dir() + L"Devices"));
    ASSERT_EQ(probe_.RunToOutDir(arguments, world_.Setting()), 0);
  }

  // Masked report compared with the golden text; on a difference the masked
  // report is written beside the golden text as "<name>.actual".
  void ExpectGolden(const Install* install, const char* golden) {
    std::vector<std::pair<std::wstring, std::string>> folders = {
        {probe_.OutDir(), "<OUT>"}, {probe_.ToolsDir(), "<TOOLS>"}, {TempFolder(), "<TEMP>"}};
    if (install) folders.insert(folders.begin(), {install->Dir(), "<INSTALL>"});
    const std::string actual = Masked(probe_.Report(), folders);
    const std::string expected = Golden(golden);
    if (actual != expected) {
      const std::wstring path = TestDir() + L"gearprobe\\" + Widen(golden) + L".actual";
      WriteFileBytes(path, actual);
      if (install) WriteFileBytes(path + L".trace", install->Trace());
      ADD_FAILURE() << "report differs from " << golden << "; masked report in " << Narrow(path)
                    << (install ? " and the driver layer's trace beside it" : "") << "\n" << actual;
    }
  }

  sim::World world_;
  ZephKey key_;
  probefix::HidService service_;
  probefix::ClassFilters filters_;
  probefix::WindowsFiles logs_;
  Probe probe_;
};

// The sound system, with device ids given (the mouse's among them) and the
// setup logs scanned. The main process that GearProbe's load started ends
// with its close. Its first enumeration may end after GearProbe asked for
// the devices, and only that end sends the dump: the listening window is
// made long enough for a loaded machine (the end of the enumeration still
// ends it at once).
TEST_F(GearProbeTest, HealthySystem) {
  ASSERT_TRUE(world_.Ask("plug probemouse").ok);
  probe_.AddEnvironment(L"GEARPROBE_LISTEN_MS=60000");
  ASSERT_TRUE(logs_.Write(L"setupapi.log", probefix::kSetupApiLog));
  ASSERT_TRUE(logs_.Write(L"inf\\setupapi.dev.log", probefix::kSetupApiDevLog));
  Install install;
  RunOver(install, "-duid=007008a0,000000ab");
  ExpectGolden(&install, "healthy.txt");
  EXPECT_TRUE(WaitFor([] { return e2e::ProcessesNamed(L"ZEPHMNPR.exe").empty(); }));
}

// A maker product that no device model names: the layer reports its
// identity unknown, and no module talks to the Windows device. The main
// process runs already (kept by "Flags" 1 after a first run) and has ended
// its first enumeration, so the identity comes once, from the layer's list
// of unknown devices; a main process started by the run itself may also
// send it live while GearProbe listens.
TEST_F(GearProbeTest, UnknownModel) {
  ASSERT_TRUE(world_.Ask("plug probeunknown").ok);
  Install install;
  ASSERT_TRUE(install.ok());
  ASSERT_TRUE(key_.Write(install, install.Dir() + L"Devices", 1));
  ASSERT_EQ(probe_.RunToOutDir("-quick", world_.Setting()), 0);
  ASSERT_EQ(e2e::ProcessesNamed(L"ZEPHMNPR.exe").size(), 1u);
  ASSERT_EQ(probe_.RunToOutDir("-quick", world_.Setting()), 0);
  ExpectGolden(&install, "unknown_model.txt");
}

// The install without its main program: the library cannot start the main
// process, so the connection fails and there is no dump.
TEST_F(GearProbeTest, MainProcessNotRunning) {
  ASSERT_TRUE(world_.Ask("plug probemouse").ok);
  Install install({.mainProgram = false});
  RunOver(install, "-quick");
  ExpectGolden(&install, "no_main_process.txt");
  // The listings' times, masked above, are those of a wait never begun.
  std::string report = probe_.Report();
  ReplaceAll(&report, "\r\n", "\n");
  EXPECT_NE(report.find("ZEPH devices:\n0.000 Done\n\n"), std::string::npos) << report;
  EXPECT_NE(report.find("ZEPH dumpfile:\n0.000 Done\n\n"), std::string::npos) << report;
}

TEST_F(GearProbeTest, NoRegistryKey) {
  ASSERT_TRUE(world_.Ask("plug probemouse").ok);
  ASSERT_TRUE(key_.Remove());
  ASSERT_EQ(probe_.RunToOutDir("-quick", world_.Setting()), 0);
  ExpectGolden(nullptr, "no_registry_key.txt");
}

TEST_F(GearProbeTest, NoLibrary) {
  ASSERT_TRUE(world_.Ask("plug probemouse").ok);
  Install install({.library = false});
  RunOver(install, "-quick");
  ExpectGolden(&install, "no_library.txt");
}

TEST_F(GearProbeTest, ShowText) {
  ASSERT_EQ(probe_.RunToOutDir("-showtext", world_.Setting()), 0);
  ExpectGolden(nullptr, "showtext.txt");
}

// An invalid id still marks ids as given; an unknown token is named with
// the rest of the line; quotes left open end the appended list.
TEST_F(GearProbeTest, CommandLineErrors) {
  ASSERT_TRUE(key_.Remove());
  ASSERT_EQ(probe_.RunToOutDir("-quick -duid=0000000g -bogus -append=\"open.log", world_.Setting()), 0);
  ExpectGolden(nullptr, "command_line.txt");
}

// Appended files are scanned newest first: a quoted name keeps its blank.
TEST_F(GearProbeTest, AppendedFilesInTheirOrder) {
  ASSERT_TRUE(key_.Remove());
  TempDir files;
  ASSERT_TRUE(WriteFileBytes(files.Path() + L"a.log", "first\n"));
  ASSERT_TRUE(WriteFileBytes(files.Path() + L"b c.log", "second\n"));
  const std::string dir = Narrow(files.Path());
  ASSERT_EQ(probe_.RunToOutDir("-append=" + dir + "a.log,\"" + dir + "b c.log\"", world_.Setting()), 0);
  const std::string report = probe_.Report();
  const size_t b = report.find("File " + dir + "b c.log:");
  const size_t a = report.find("File " + dir + "a.log:");
  ASSERT_NE(b, std::string::npos) << report;
  ASSERT_NE(a, std::string::npos) << report;
  EXPECT_LT(b, a);
}

// A folder without its trailing backslash gets the separator; a quoted one
// keeps its blank; "*" is the program's own folder.
TEST_F(GearProbeTest, OutputFolderForms) {
  ASSERT_TRUE(key_.Remove());
  const std::string out = Narrow(probe_.OutDir());
  ASSERT_EQ(probe_.Run("-showtext -outdir=" + out.substr(0, out.size() - 1), world_.Setting()), 0);
  EXPECT_NE(probe_.Report().find("Showing text for all possible problems"), std::string::npos);

  const std::wstring spaced = probe_.OutDir() + L"with blank\\";
  ASSERT_TRUE(CreateDirectoryW(spaced.c_str(), nullptr));
  ASSERT_EQ(probe_.Run("-showtext -outdir=\"" + Narrow(spaced) + "\"", world_.Setting()), 0);
  EXPECT_NE(ReadFileBytes(spaced + L"Velmaris Report.txt").find("GearProbe finished"), std::string::npos);
  DeleteFileW((spaced + L"Velmaris Report.txt").c_str());

  ASSERT_EQ(probe_.Run("-showtext -outdir=*", world_.Setting()), 0);
  EXPECT_NE(ReadFileBytes(probe_.ToolsDir() + L"Velmaris Report.txt").find("GearProbe finished"), std::string::npos);
  DeleteFileW((probe_.ToolsDir() + L"Velmaris Report.txt").c_str());
}

}  // namespace
