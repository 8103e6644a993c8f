// GearProbe's checks of the Windows side, each run of the real program over
// a ZEPHSIM world with the prefix given what the case needs: the HID
// service, the classes' filter drivers, the device tree with its marks and
// device-manager errors, and the setup logs copied into the report. The
// program runs from a folder of its own without the driver layer, so only
// the Windows side's sections are compared.
#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <map>
#include <regex>

#include "E2eHarness.h"
#include "HostProcess.h"
#include "ProbeFixtures.h"
#include "SimHarness.h"

using namespace zephtest;
using zephtest::e2e::KeepStandardStreamsToThisProcess;
using probefix::Filter;
using probefix::kSetupApiDevLog;
using probefix::kSetupApiLog;

namespace {

class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
const auto* g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

// The lines of `text` from the first that begins with `first` up to (not
// including) the first line after it that begins with `end` (or the end).
std::string Section(const std::string& text, const std::string& first, const std::string& end) {
  size_t from = text.rfind("\n" + first) != std::string::npos ? text.find("\n" + first) + 1 : std::string::npos;
  if (text.rfind(first, 0) == 0) from = 0;
  if (from == std::string::npos) return "<no line beginning '" + first + "'>";
  const size_t to = end.empty() ? std::string::npos : text.find("\n" + end, from + first.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

std::string TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return Narrow(temp);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start());
    for (const char* file : {"probemouse.sim", "probegone.sim", "probeunknown.sim"}) ASSERT_TRUE(world_.Load(file)) << file;
    ASSERT_TRUE(port_.SetString(Widen(world_.Setting())));
    ASSERT_TRUE(path_.Delete());
    ASSERT_TRUE(StageRuntime(dir_.Path()));
    ASSERT_TRUE(CopyFileW((ProductDir() + L"GearProbe.exe").c_str(), (dir_.Path() + L"GearProbe.exe").c_str(), FALSE));
  }

  // The standard fixture of a sound system: the filters of both classes.
  void HealthyFilters() { ASSERT_TRUE(probefix::SetSoundFilters(filters_)); }

  // Runs the program to its end; the report's text.
  std::string Run(const std::wstring& arguments = L"", const std::vector<std::wstring>& environment = {}) {
    const std::wstring program = dir_.Path() + L"GearProbe.exe";
    ChildProcess probe;
    EXPECT_TRUE(probe.Start(program, L"\"" + program + L"\" -outdir=" + out_.Path() + L" " + arguments, environment))
        << GetLastError();
    const std::optional<DWORD> code = probe.Wait(300000);
    EXPECT_EQ(code, std::optional<DWORD>(0));
    // Written in text mode: one carriage return before each line end.
    std::string text = ReadFileBytes(out_.Path() + L"Velmaris Report.txt");
    std::erase_if(text, [](char c) { return c == '\r'; });
    return text;
  }

  // The world's node numbers and instance ids: "#name" is a node's device
  // instance as "%08X", "@name" its instance id; names are "<device>.usb",
  // "<device>.mi" and "<device>.col<n>" (n from 1).
  std::string Expand(std::string text) {
    std::map<std::string, std::string> values;
    for (const std::string& l : world_.Do("devnodes").lines) {
      const std::string id = zephsim::Field(l, "instance");
      std::smatch m;
      static const std::regex usb(R"(USB\\VID_2F1D&PID_(C5..)\\.*)"), mi(R"(USB\\VID_2F1D&PID_(C5..)&MI_00\\.*)"),
          col(R"(HID\\VID_2F1D&PID_(C5..)&MI_00(&COL0(\d))?\\.*)");
      std::string name;
      if (std::regex_match(id, m, usb))
        name = m[1].str() + ".usb";
      else if (std::regex_match(id, m, mi))
        name = m[1].str() + ".mi";
      else if (std::regex_match(id, m, col))
        name = m[1].str() + ".col" + (m[3].matched ? m[3].str() : "1");
      else
        continue;
      char node[16];
      snprintf(node, sizeof node, "%08X", static_cast<unsigned>(strtoul(zephsim::Field(l, "node").c_str(), nullptr, 10)));
      values["#" + name] = node;
      values["@" + name] = id;
    }
    for (const auto& [key, value] : values)
      for (size_t at; (at = text.find(key + " ")) != std::string::npos || (at = text.find(key + "\n")) != std::string::npos ||
                      (at = text.find(key + ":")) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
  }

  // The service log as copied, up to the program's last line; times masked.
  static std::string ServiceLogCopy(const std::string& report) {
    const std::string log = Section(report, "File " + TempFolder() + "CheckSvc.log:", "GearProbe finished");
    return std::regex_replace(log, std::regex(R"(trace at \d+:\d+\.\d+ on \d+\\\d+\\\d+)"), "trace at <time>");
  }

  sim::World world_;
  RegValueGuard port_{HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort"};
  RegValueGuard path_{HKEY_LOCAL_MACHINE, kZephKey, L"Path"};
  probefix::HidService service_;
  probefix::ClassFilters filters_;
  probefix::WindowsFiles logs_;
  TempDir dir_, out_;
};

// The mouse's nodes below its composite USB node in the tree listing.
constexpr char kMouseChildren[] =
    "#C501.mi C501     @C501.mi  (0/0x180600A/0) (<HidUsb>)\n"
    "#C501.col1 C501         @C501.col1  (0/0x180600A/0) (<mouhid>)  {HID usage=00010002 in=8 out=0 interface}\n"
    "#C501.col2 C501         @C501.col2  (0/0x180600A/0)  {XPP interface}\n"
    "#C501.col3 C501         @C501.col3  (0/0x180600A/0)  {XPP interface}\n";

// The mouse's section of kSetupApiLog as copied, with the file's digit.
std::string SetupApiCopy(const std::string& windows, char digit) {
  const std::string d(1, digit);
  return "File " + windows + "setupapi.log:\n\n" + d + ">\n" + d + "> [2026/12/01 10:00:07 1234.6]\n" + d +
         "> #-019 Searching for hardware ID(s): usb\\vid_2f1d&pid_c501&rev_0101\n" + d +
         "> #I063 Selected driver installs from section [HID_Inst] for USB\\VID_2F1D&PID_C501\\PRB-M001.\n" + d +
         "> #I121 Device install of \"USB\\VID_2F1D&PID_C501\\PRB-M001\" finished successfully.\n\n\n";
}

// The mouse's section of kSetupApiDevLog as copied, with the file's digit.
std::string SetupApiDevCopy(const std::string& windows, char digit) {
  std::string out = "File " + windows + "inf\\setupapi.dev.log:\n\n";
  for (const char* line : {"", " >>>  [Device Install (Hardware initiated) - USB\\VID_2F1D&PID_C501\\PRB-M001]",
                           " >>>  Section start 2026/12/01 10:00:07.000", "      dvi: Selected driver installs from section [HID_Inst]",
                           " <<<  Section end 2026/12/01 10:00:08.000", " <<<  [Exit status: SUCCESS]", " "})
    out += std::string(1, digit) + ">" + line + "\n";
  return out + "\n\n";
}

// The sound system: the service runs, the filters of both classes are
// listed with their images and descriptions, the tree holds the mouse with
// its children, and without "-quick" the logs' sections of the maker's
// devices are copied, each line with its file's digit.
TEST_F(ProbeTest, ASoundSystemListsTheServiceFiltersTreeAndLogs) {
  world_.Do("plug probemouse");
  ASSERT_TRUE(service_.StartRunning()) << service_.Error();
  HealthyFilters();
  ASSERT_TRUE(logs_.Write(L"setupapi.log", kSetupApiLog));
  ASSERT_TRUE(logs_.Write(L"inf\\setupapi.dev.log", kSetupApiDevLog));

  const std::string report = Run();
  const std::string problems = report.substr(0, report.find("******************** Problem detection"));
  for (const char* code : {"1030", "1040", "1050", "1230", "1240"})
    EXPECT_FALSE(Has(problems, std::string("Problem code ") + code)) << code << "\n" << report;
  EXPECT_TRUE(Has(report, "\nHid Service is running and Ok\n\n")) << report;
  EXPECT_EQ(Section(report, "HID UpperFilters present", "ZEPH devices:"),
            "HID UpperFilters present: THidFilt (\\SystemRoot\\system32\\DRIVERS\\THidFilt.sys)-(Tarvello HID filter), "
            "TKbdFilt (system32\\DRIVERS\\TKbdFilt.sys)-(Tarvello keyboard filter)\n\n"
            "USB UpperFilters present: TUsbFilt (\\SystemRoot\\system32\\DRIVERS\\TUsbFilt.sys)-(Tarvello USB filter)\n\n");
  EXPECT_EQ(Section(report, "SetupAPI Tarvello devices present:", "ZEPH dumpfile:"),
            Expand("SetupAPI Tarvello devices present:\n"
                   "#C501.usb C501 @C501.usb  (0/0x180600A/0) (<usbccgp>)\n" +
                   std::string(kMouseChildren) + "Total of 1 Tarvello devices\n\n"));
  EXPECT_FALSE(Has(report, "Logfiles for problem devinst")) << report;
  const std::string windows = Narrow(probefix::WindowsFiles::Folder());
  EXPECT_EQ(Section(report, "******* Logfiles for all devices:", "Cannot read file " + windows + "tdpinst.log"),
            "******* Logfiles for all devices:\n" + SetupApiCopy(windows, '1'));
  EXPECT_EQ(Section(report, "File " + windows + "inf\\setupapi.dev.log:", "Cannot read file " + windows + "wdf01005inst.log"),
            SetupApiDevCopy(windows, '2'));
  EXPECT_EQ(ServiceLogCopy(report),
            "File " + TempFolder() + "CheckSvc.log:\n\n"
            "3>\n"
            "3> Starting trace at <time>\n"
            "3> Checking service 'HidServ'\n"
            "3>  Service type is : 0x00000010.\n"
            "3>  Service is running.\n"
            "3> Service is OK.\n"
            "3> Ending trace at <time>\n"
            "\n\n");
  EXPECT_TRUE(Has(report, "GearProbe finished")) << report;
}

// A stopped service: its registry and binary are checked and logged; a
// disabled one ("Start" 4) is named so in the copied log, and block 1230
// follows. Listed in "netsvcs", its configuration is sound: no 1240.
TEST_F(ProbeTest, AStoppedDisabledServiceIsLoggedAndReported) {
  world_.Do("plug probemouse");
  ASSERT_TRUE(service_.RegisterStopped(SERVICE_DISABLED, true)) << service_.Error();
  HealthyFilters();
  const std::string report = Run();
  EXPECT_EQ(ServiceLogCopy(report).substr(ServiceLogCopy(report).find("\n") + 1),
            "\n"
            "1>\n"
            "1> Starting trace at <time>\n"
            "1> Checking service 'HidServ'\n"
            "1>  Service type is : 0x00000020.\n"
            "1>  Service is stopped.\n"
            "1>  Service Type is 0x00000020\n"
            "1> ! Service is disabled.\n"
            "1>   ImagePath is '" + Narrow(probefix::WindowsFiles::Folder()) + "System32\\svchost.exe -k netsvcs'.\n"
            "1>   ServiceDll is '" + Narrow(TestDir()) + "hidservdll.dll'.\n"
            "1>  Service binary looks OK.\n"
            "1>  Service registry looks OK.\n"
            "1> Ending trace at <time>\n"
            "\n\n")
      << report;
  EXPECT_EQ(Occurrences(report, "Problem code 1230 (ProblemHidServiceNotRunning)\n"), 1u) << report;
  EXPECT_FALSE(Has(report, "Problem code 1240")) << report;
  EXPECT_FALSE(Has(report, "Hid Service is running and Ok")) << report;
}

// With the service stopped, a "netsvcs" list without it is a faulty
// configuration: the missing line in the log, then blocks 1230 and 1240.
// Without the HID class's "UpperFilters" the listing has no line for it.
TEST_F(ProbeTest, AServiceMissingFromTheSharedListAndAClassWithoutFilters) {
  world_.Do("plug probemouse");
  ASSERT_TRUE(service_.RegisterStopped(SERVICE_DEMAND_START, false)) << service_.Error();
  HealthyFilters();
  ASSERT_TRUE(filters_.Remove(probefix::kHidClass, L"UpperFilters"));
  const std::string report = Run();
  const std::string log = ServiceLogCopy(report);
  EXPECT_TRUE(Has(log, "1>  Service start is manual.\n")) << log;
  EXPECT_TRUE(Has(log, "1> hidServ is missing in the netsvcs values for the Svchost registry key, This is present only on XP\n"))
      << log;
  EXPECT_FALSE(Has(log, "Service registry looks OK")) << log;
  const size_t a = report.find("Problem code 1230 (ProblemHidServiceNotRunning)\n");
  const size_t b = report.find("Problem code 1240 (ProblemSvcConfigFaulty)\n");
  EXPECT_NE(a, std::string::npos) << report;
  EXPECT_NE(b, std::string::npos) << report;
  EXPECT_LT(a, b);
  EXPECT_FALSE(Has(report, "HID UpperFilters present")) << report;
  EXPECT_TRUE(Has(report, "\nUSB UpperFilters present: TUsbFilt ")) << report;
}

// A service whose start never ends is asked a bounded number of times; it
// then counts as not running, and the log says so. Its own program is no
// shared-process service: a faulty configuration too.
TEST_F(ProbeTest, AServiceThatStaysPendingCountsAsNotRunningAfterItsBound) {
  ASSERT_TRUE(service_.StartPending()) << service_.Error();
  // The 30 queries' pauses shortened from 1 s each.
  const std::string report = Run(L"-quick", {L"GEARPROBE_PENDING_WAIT_MS=50"});
  std::string log = ReadFileBytes(Widen(TempFolder()) + L"CheckSvc.log");
  EXPECT_EQ(Occurrences(log, " Service is start pending.\r\n"), 30u) << log;
  EXPECT_TRUE(Has(log, " Service is start pending.\r\n! Service state not settled after 30 queries; counted as not running.\r\n"
                       " Service Type is 0x00000010\r\n Service start is manual.\r\n"))
      << log;
  EXPECT_TRUE(Has(log, " Not an EXE Service.\r\nEnding trace at ")) << log;
  EXPECT_TRUE(Has(report, "Problem code 1230 (ProblemHidServiceNotRunning)\n")) << report;
  EXPECT_TRUE(Has(report, "Problem code 1240 (ProblemSvcConfigFaulty)\n")) << report;
  EXPECT_FALSE(Has(report, "CheckSvc.log")) << report;
}

// The Windows view: a product plugged once and gone gives block 1030, its
// product id in the closing list and its "PHANTOM" root; a device that
// device manager shows disabled gives its lines and one block 1040, its
// tree line "ERROR", and its setup-log entries copied.
TEST_F(ProbeTest, APhantomProductAndADisabledDeviceAreReportedWithTheirLogs) {
  world_.Do("plug probemouse");
  world_.Do("phantom probegone");
  world_.Do("devnode probemouse usb status=0x01806400 problem=0x16");
  ASSERT_TRUE(logs_.Write(L"setupapi.log", kSetupApiLog));
  ASSERT_TRUE(logs_.Write(L"inf\\setupapi.dev.log", kSetupApiDevLog));
  const std::string report = Run();

  EXPECT_TRUE(Has(report, "\nDevice C501 has the following problems:\n"
                          "    Instance USB\\VID_2F1D&PID_C501\\PRB-M001\n"
                          "        NOT DN_DRIVER_LOADED  (DN_DRIVER_LOADED = Has Register_Device_Driver)\n"
                          "        NOT DN_STARTED  (DN_STARTED = Is currently configured)\n"
                          "        DN_HAS_PROBLEM  (Need device installer)\n"
                          "        CM_PROB_DISABLED  (devinst is disabled)\n"
                          "\n"
                          "Problem code 1040 (ProblemDeviceFlaggedWithError)\n"))
      << report;
  EXPECT_EQ(Occurrences(report, "Problem code 1040 "), 1u) << report;
  EXPECT_EQ(Occurrences(report, "Problem code 1030 (ProblemDeviceNoLongerPresent)\n"), 1u) << report;
  EXPECT_EQ(Section(report, "SetupAPI Tarvello devices present:", "ZEPH dumpfile:"),
            Expand("SetupAPI Tarvello devices present:\n"
                   "#C501.usb C501 @C501.usb  (0/0x1806400/22)  ***ERROR*** (<usbccgp>)\n" +
                   std::string(kMouseChildren) + "#C503.usb C503 @C503.usb  ***PHANTOM***\n"
                   "Total of 2 Tarvello devices\n\n"
                   "The following devices are not present but were plugged in at some time in the past:\n"
                   "  Device PID=0xC503\n\n"));
  const std::string windows = Narrow(probefix::WindowsFiles::Folder());
  EXPECT_EQ(Section(report, "******* Logfiles for problem devinst", "******* Logfiles for all devices:"),
            "******* Logfiles for problem devinst USB\\VID_2F1D&PID_C501\\PRB-M001:\n" + SetupApiCopy(windows, '1') +
            "Cannot read file " + windows + "inf\\setupapi.app.log (err=2)\n\n" + SetupApiDevCopy(windows, '2') + "\n");
  // The files of all devices go on with the next digits.
  EXPECT_TRUE(Has(report, "******* Logfiles for all devices:\n" + SetupApiCopy(windows, '3'))) << report;
}

// A keyboard receiver behind both keyboard drivers: the receiver driver's
// interface shows on the receiver's node and nothing is wrong with it; the
// keyboard filter's class this program walks is not the one the simulated
// filter registers, so that pass finds nothing.
TEST_F(ProbeTest, AKeyboardReceiverShowsItsReceiverDriverInterface) {
  ASSERT_TRUE(world_.Load("probekbdrcv.sim"));
  world_.Do("plug probekbdrcv");
  const std::string report = Run();
  world_.Do("unplug probekbdrcv");
  const size_t at = report.find("{THIDUSB interface}");
  ASSERT_NE(at, std::string::npos) << report;
  const size_t begin = report.rfind('\n', at) + 1;
  const std::string line = report.substr(begin, report.find('\n', at) - begin);
  EXPECT_TRUE(Has(line, " C510 ")) << line;
  EXPECT_FALSE(Has(line, "***")) << line;
  EXPECT_EQ(Occurrences(report, "{THIDUSB interface}"), 1u) << report;
  EXPECT_FALSE(Has(report, "has the following problems")) << report;
  EXPECT_FALSE(Has(report, "{TCCFLTR interface}")) << report;
  EXPECT_FALSE(Has(report, " TCCFLTR ")) << "no failure of the pass\n" << report;
}

// Large logs: an excerpt of 2500 output lines is cut to its last 2000 with
// the omitted-lines line, all of them with "-notruncate"; a log of
// 12,000,000 bytes is read from its last 5,000,000 only. Appended files
// given with a drive are read from there.
TEST_F(ProbeTest, LargeLogsAreCutUnlessTruncationIsOff) {
  TempDir files;
  std::string lines;
  for (int i = 1; i <= 2500; ++i) lines += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(WriteFileBytes(files.Path() + L"many.log", lines));
  std::string big(12000000, 'x');
  for (size_t i = 99; i < big.size(); i += 100) big[i] = '\n';
  ASSERT_TRUE(WriteFileBytes(files.Path() + L"big.log", big));
  const std::wstring append = L"-append=" + files.Path() + L"many.log," + files.Path() + L"big.log";

  const std::string cut = Run(append);
  const std::string many = Section(cut, "File " + Narrow(files.Path()) + "many.log:", "File ");
  ASSERT_TRUE(Has(many, "> ...omitted preceding 500 lines of output (excessive output)...\n")) << many;
  const char digit = many[many.find("> ...omitted") - 1];
  EXPECT_TRUE(Has(many, std::string(1, digit) + "> line 501\n" + digit + "> line 502\n")) << many;
  EXPECT_FALSE(Has(many, "> line 500\n"));
  EXPECT_TRUE(Has(many, std::string(1, digit) + "> line 2500\n\n")) << many;
  EXPECT_EQ(Occurrences(many, "> line "), 2000u);
  const std::string tail = Section(cut, "File " + Narrow(files.Path()) + "big.log:", "\nGearProbe finished");
  EXPECT_TRUE(Has(tail, "> ...scanning only last 5 MB of 12 MB log file...\n")) << tail.substr(0, 400);
  // Lines of 100 bytes: the last 50000 are read, and cut to their last 2000.
  EXPECT_TRUE(Has(tail, "> ...omitted preceding 48000 lines of output (excessive output)...\n")) << tail.substr(0, 400);
  EXPECT_EQ(Occurrences(tail, "> x"), 2000u);

  const std::string whole = Run(append + L" -notruncate");
  const std::string all = Section(whole, "File " + Narrow(files.Path()) + "many.log:", "File ");
  EXPECT_FALSE(Has(all, "omitted preceding")) << all.substr(0, 400);
  EXPECT_EQ(Occurrences(all, "> line "), 2500u);
  EXPECT_FALSE(Has(whole, "scanning only last"));
}

// A device whose model's minterm also needs the HID filter's mouse module,
// which is not there: the driver layer makes the report-protocol module
// alone, and the analysis names the module missing, then block 1140.
// probehidm's model needs the report-protocol module and the HID filter's
// mouse module. The report, once with each staged set of modules.
class FilterModuleProbe : public ProbeTest {
 protected:
  std::string ReportWith(std::initializer_list<const wchar_t*> modules) {
    TempDir install;
    EXPECT_TRUE(StageRuntime(install.Path()));
    std::vector<const wchar_t*> files = {L"ZEPHAPI.dll", L"ZEPHMNPR.exe"};
    files.insert(files.end(), modules.begin(), modules.end());
    for (const wchar_t* file : files)
      EXPECT_TRUE(CopyFileW((ProductDir() + file).c_str(), (install.Path() + file).c_str(), FALSE)) << Narrow(file);
    const std::wstring models = install.Path() + L"Devices";
    EXPECT_TRUE(CreateDirectoryW(models.c_str(), nullptr));
    EXPECT_TRUE(CopyFileW((TestDir() + L"zephsim\\xppsim.ini").c_str(), (models + L"\\xppsim.ini").c_str(), FALSE));
    RegValueGuard deviceTable(HKEY_LOCAL_MACHINE, kZephKey, L"DeviceTable");
    EXPECT_TRUE(deviceTable.SetString(models));
    EXPECT_TRUE(path_.SetString(install.Path()));
    EXPECT_TRUE(world_.Load("probehidm.sim"));
    world_.Do("plug probehidm");

    // The main process this run starts reports its devices only when its
    // first enumeration ends, which a loaded machine can put after the
    // default listening window; that end still closes the window at once.
    const std::string report = Run(L"-quick", {L"GEARPROBE_LISTEN_MS=60000"});
    // The main process that the program's load started ends after its close.
    EXPECT_TRUE(WaitFor([] { return e2e::ProcessesNamed(L"ZEPHMNPR.exe").empty(); })) << "ZEPHMNPR.exe outlived GearProbe";
    for (const auto& p : e2e::ProcessesNamed(L"ZEPHMNPR.exe")) KillProcessById(p.pid);
    world_.Do("unplug probehidm");
    return report;
  }
};

TEST_F(FilterModuleProbe, AModelNeedingAMissingFilterModuleGivesBlock1140) {
  const std::string report = ReportWith({L"ZEPHXPP.dll"});
  static const std::regex missing(
      "\nDevice [0-9a-f]{8} 'Probe_Filter_Mouse' minterm XPP\\*HIDM missing HIDM \\(excess umds: NONE\\)\n"
      "Problem code 1140 \\(ProblemMissingUmdDevice\\)\n");
  EXPECT_TRUE(std::regex_search(report, missing)) << report;
  EXPECT_EQ(Occurrences(report, "Problem code 1140 "), 1u) << report;
}

TEST_F(FilterModuleProbe, WithTheHidFilterModuleTheDeviceIsCompleteAndItsFilterInterfaceShows) {
  const std::string report = ReportWith({L"ZEPHXPP.dll", L"ZEPHHID.dll"});
  EXPECT_EQ(Occurrences(report, "Problem code 1140 "), 0u) << report;
  EXPECT_EQ(Occurrences(report, "missing HIDM"), 0u) << report;
  EXPECT_NE(report.find("{HIDM interface}"), std::string::npos) << report;
  EXPECT_NE(report.find("pHIDM->umd.sPath"), std::string::npos) << report;
}

}  // namespace
