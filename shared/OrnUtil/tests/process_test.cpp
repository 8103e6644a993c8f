// The process finder on real processes: the marker program by name, path
// and modules, the foreground process, the strategies per system type, and
// a process list longer than the first room given.
#include <gtest/gtest.h>

#include <algorithm>

#include "KeyHook.h"
#include "Marker.h"
#include "OrnUtilProbe.h"
#include "ProcessFinder.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

bool SameText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

TEST(ProcessFinderTest, TheMarkerByNamePathAndModules) {
  MarkerRun marker;
  ChildProcess child;
  ASSERT_TRUE(child.Start(MarkerRun::Program(), L"zephmarker.exe"));
  ASSERT_TRUE(marker.Wait());

  CProcessFinder* finder = CProcessFinder::Instance(false);
  ASSERT_NE(finder, nullptr);
  // The caller's cast to the strategy of this system type works across the
  // library boundary.
  EXPECT_NE(dynamic_cast<CProcessFinder2kPlus*>(finder), nullptr);
  EXPECT_EQ(CProcessFinder::s_pInstance.get(), finder);
  // A later caller asking for the other name form gets it, and the first
  // caller keeps its own.
  CProcessFinder* stripping = CProcessFinder::Instance(true);
  ASSERT_NE(stripping, nullptr);
  EXPECT_NE(stripping, finder);
  EXPECT_EQ(CProcessFinder::Instance(true), stripping);
  EXPECT_EQ(CProcessFinder::Instance(false), finder);
  EXPECT_NE(dynamic_cast<CProcessFinder2kPlus*>(stripping), nullptr);

  for (const wchar_t* name : {L"zephmarker", L"zephmarker.exe", L"ZEPHMARKER.EXE", L"ZephMarker"}) {
    EXPECT_TRUE(finder->IsProcessRunning(name, false)) << Narrow(name);
    EXPECT_TRUE(finder->IsProcessRunning(name, true)) << Narrow(name);
  }
  EXPECT_FALSE(finder->IsProcessRunning(L"zephmarke", false));
  EXPECT_FALSE(finder->IsProcessRunning(L"exe", false));

  CStdStr<wchar_t> name, path;
  EXPECT_TRUE(finder->GetProcessName(child.Pid(), name));
  EXPECT_TRUE(SameText(name, L"zephmarker.exe")) << Narrow(name);
  EXPECT_TRUE(finder->GetProcessFullName(child.Pid(), path));
  EXPECT_TRUE(SameText(path, MarkerRun::Program())) << Narrow(path);
  CProcessFinder::ModuleList modules;
  EXPECT_TRUE(finder->GetProcessModules(child.Pid(), modules));
  ASSERT_FALSE(modules.empty());
  EXPECT_TRUE(SameText(modules.front(), L"zephmarker.exe"));
  auto has = [&](const wchar_t* m) {
    return std::any_of(modules.begin(), modules.end(), [&](const CStdStr<wchar_t>& x) { return SameText(x, m); });
  };
  EXPECT_TRUE(has(L"user32.dll"));
  EXPECT_TRUE(has(L"kernel32.dll"));

  // The process behind a given window, and behind the window in front.
  EXPECT_TRUE(SameText(finder->GetForegroundProcessName(reinterpret_cast<ULONG_PTR>(marker.Window())),
                       L"zephmarker.exe"));
  EXPECT_TRUE(SameText(finder->GetForegroundProcessFullName(reinterpret_cast<ULONG_PTR>(marker.Window())),
                       MarkerRun::Program()));
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  EXPECT_TRUE(SameText(finder->GetForegroundProcessName(0), L"ornutil_process_test.exe"));
  EXPECT_TRUE(SameText(stripping->GetForegroundProcessName(0), L"ornutil_process_test"));
  EXPECT_TRUE(SameText(finder->GetForegroundProcessName(0), L"ornutil_process_test.exe"));
  EXPECT_EQ(finder->GetForegroundProcessName(0x7FFF0001), L"");  // no such window
  EXPECT_FALSE(finder->GetProcessName(0x7FFFFFF0, name));
  EXPECT_TRUE(name.IsEmpty());
}

TEST(ProcessFinderTest, StrategyPerPinnedVersion) {
  const struct {
    const wchar_t* version;
    const char* strategy;
    const char* path;  // how the full path of the probe reads
    const char* modules;
  } cases[] = {
      {L"win95", "95", "ornutil_probe.exe", "1"},  // the snapshot's executable text
      {L"nt40", "NT", nullptr, "0"},
      {L"win2k", "2kPlus", nullptr, "1"},
      {L"win2003", "2kPlus", nullptr, "1"},  // unknown type 0
      {L"win7", "2kPlus", nullptr, "1"},
  };
  const std::string probePath = Narrow(TestDir() + L"ornutil_probe.exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.version));
    ProbeResult r = RunProbe({L"finder"}, c.version);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.values["strategy"], c.strategy);
    EXPECT_EQ(r.values["name_ok"], "1");
    EXPECT_TRUE(SameText(Widen(r.values["name"]), L"ornutil_probe.exe")) << r.values["name"];
    EXPECT_EQ(r.values["path_ok"], "1");
    EXPECT_TRUE(SameText(Widen(r.values["path"]), Widen(c.path ? c.path : probePath))) << r.values["path"];
    EXPECT_EQ(r.values["modules_ok"], c.modules);
    // The NT strategy leaves the list as it was.
    if (std::string(c.modules) == "0") {
      EXPECT_EQ(r.values["modules_first"], "kept");
    }
    EXPECT_EQ(r.values["running_plain"], "1");
    EXPECT_EQ(r.values["running_caps"], "1");
    EXPECT_EQ(r.values["running_none"], "0");
    EXPECT_EQ(r.values["foreground_is_ours"], "1");
    EXPECT_TRUE(SameText(Widen(r.values["foreground"]), L"ornutil_probe")) << r.values["foreground"];
  }
}

// The NT strategy with a process list of 300 entries, the program looked
// for at entry 200: the list is read in full.
class LongListFinder : public CProcessFinderNT {
 public:
  LongListFinder() { m_EnumProcesses = Enumerate; }
  bool GetProcessName(DWORD processId, CStdStr<wchar_t>& name) override {
    name = processId == 4 * 200 ? L"Target.EXE" : L"other.exe";
    return true;
  }
  static int calls;

 private:
  static BOOL WINAPI Enumerate(DWORD* ids, DWORD bytes, DWORD* written) {
    ++calls;
    const DWORD count = std::min<DWORD>(bytes / sizeof(DWORD), 300);
    for (DWORD i = 0; i < count; ++i) ids[i] = 4 * (i + 1);
    *written = count * sizeof(DWORD);
    return TRUE;
  }
};
int LongListFinder::calls = 0;

TEST(ProcessFinderTest, NtStrategyReadsTheWholeProcessList) {
  LongListFinder finder;
  EXPECT_TRUE(finder.IsProcessRunning(L"target", false));
  EXPECT_GE(LongListFinder::calls, 3);  // 128, 256, then room to spare
  EXPECT_FALSE(finder.IsProcessRunning(L"absent", false));
}

}  // namespace
