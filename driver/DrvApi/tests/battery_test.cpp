// The battery and power manager with this process in the main role: the
// queries through QD_DeviceControl and the device's type hooks, the battery
// log in the battery folder of a common application-data folder of the
// test's own, the mileage fitted from fixture logs, and the legacy tables.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BatteryMgr.h"
#include "CommonAppDataRedirect.h"
#include "DeviceRecords.h"
#include "DeviceTypes.h"
#include "DrvClient.h"
#include "DrvSettings.h"
#include "DrvSetup.h"
#include "MainRole.h"
#include "QdApi.h"
#include "QdCapabilities.h"
#include "TestSupport.h"
#include "TraceLog.h"

using namespace zephtest;

namespace {

::testing::Environment* const g_traceEnv = ::testing::AddGlobalTestEnvironment(new TraceToLogFile("BATTTEST"));

constexpr LONGLONG kTicks = 10000000;  // FILETIME units per second
constexpr ULONG kThirtyDays = 30 * 86400;

LONGLONG Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return static_cast<LONGLONG>(static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}

// One log line as the manager writes it.
std::string Line(LONGLONG time, int charge) {
  FILETIME ft = {static_cast<DWORD>(time), static_cast<DWORD>(static_cast<ULONGLONG>(time) >> 32)};
  SYSTEMTIME st;
  FileTimeToSystemTime(&ft, &st);
  char text[64];
  snprintf(text, sizeof text, "%02d/%02d/%04d-%02d:%02d:%02d-%d\r\n", st.wMonth, st.wDay, st.wYear, st.wHour,
           st.wMinute, st.wSecond, charge);
  return text;
}

// Seconds since the epoch of FILETIME of a line's time, or -1.
LONGLONG LineSeconds(const std::string& line) {
  SYSTEMTIME st = {};
  int mo, d, y, h, mi, s, q;
  if (sscanf(line.c_str(), "%d/%d/%d-%d:%d:%d-%d", &mo, &d, &y, &h, &mi, &s, &q) != 7) return -1;
  st = {static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
        static_cast<WORD>(mi), static_cast<WORD>(s), 0};
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return -1;
  return static_cast<LONGLONG>(static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / kTicks;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at + 2 - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The fake device module: what it answers to a battery status request.
struct ModuleScript {
  QD_STATUS status = QD_SUCCESS;
  ULONG secondByte = 0, statusByte = 0;
  int calls = 0;
};
ModuleScript* g_script = nullptr;

QD_STATUS FakeDeviceControl(tDevice* /*pDevice*/, ULONG function, void* pData, ULONG* pReturned, ULONG /*phase*/,
                            void* /*reserved*/) {
  if (function != QD_GET_BATTERY_STATUS) return QD_INVALID_FUNCTION;
  ++g_script->calls;
  auto* pRecord = static_cast<tBatteryStatusRecord*>(pData);
  pRecord->ulSecondByte = g_script->secondByte;
  pRecord->ulStatusByte = g_script->statusByte;
  *pReturned = sizeof *pRecord;
  return g_script->status;
}

class Battery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appData_.ok());
    role_.Install();
    if (HasFatalFailure()) return;
    DeviceTypeInstallHandlers(role_.Gbl()->DeviceTypeHandlers);
    role_.Main()->HwApi[UMD_XRPP].DeviceControl = FakeDeviceControl;
    g_script = &script_;
    role_.Share()->dwMainProcessId = GetCurrentProcessId();
    ASSERT_TRUE(ClientInit());
  }
  void TearDown() override {
    ClientExit();
    for (tDevice* d : devices_) {
      CloseHandle(d->hFunctionAndEventListMutex);
      HeapFree(GetProcessHeap(), 0, d->pFctList);
    }
    g_script = nullptr;
    role_.Remove();
  }

  // A started, visible device with its BAT capability; its module serves the
  // battery status.
  tDevice* AddDevice(ULONG type, DWORD battery, QD_DUID parent = QD_INVALID_DUID_VALUE) {
    tMainShare* share = role_.Share();
    const QD_POSITION pos = ListCreate(share, &share->deviceList);
    auto* d = static_cast<tDevice*>(ListGetAt(share, &share->deviceList, pos));
    memset(d, 0, sizeof *d);
    d->DUID = d->ThisPos = pos;
    d->DeviceType = static_cast<QD_DEVICETYPE>(type);
    d->Model = type << 24 | 0x77;
    d->BusType = QD_USB;
    d->ParentDevice = parent;
    d->ClientChangedDeviceSetting[0] = QD_INVALID_POS;
    snprintf(d->sPersitentName, sizeof d->sPersitentName, "Battery test %d", static_cast<int>(devices_.size()));
    d->hFunctionAndEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
    d->pFctList = static_cast<tDeviceCodeEntry*>(HeapAlloc(GetProcessHeap(), 0, sizeof(tDeviceCodeEntry)));
    d->pFctList[0] = {QD_GET_BATTERY_STATUS, UMD_XRPP};
    d->ulFctCount = 1;
    d->bCapsLoaded = TRUE;
    d->CapsList[QD_CAP_BAT] = battery;
    if (const PFN_DEVICE_INIT init = role_.Gbl()->DeviceTypeHandlers[type].Init) init(d);
    d->hEnhancedBatteryNotification = QD_INVALID_HANDLE_VALUE;
    d->bStarted = 1;
    d->bVisible = 1;
    devices_.push_back(d);
    return d;
  }
  static void SetLevel(tDevice* d, ULONG level, ULONG range, ULONG nominal) {
    d->PowerState = POWER_STATE_IN_USE;
    d->ulBatteryLevel = level;
    d->ulBatteryRange = range;
    d->ulRawBatteryValue = 0x40 + level;
    d->ulNominalBatteryMileage = nominal;
  }
  static std::string LogPath(const tDevice* d) {
    char path[MAX_PATH];
    return WndGetBatteryLogFileName(d, path, sizeof path) ? path : "";
  }
  void WriteLog(const tDevice* d, const std::string& text) {
    std::wstring folder = appData_.Root();
    for (const wchar_t* level : {L"\\Tarvello", L"\\ZEPH", L"\\Battery"}) CreateDirectoryW((folder += level).c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(Widen(LogPath(d)), text)) << LogPath(d);
  }
  static tPowerStatusRecord Query(tDevice* d, ULONG size, QD_STATUS expected = QD_SUCCESS) {
    tPowerStatusRecord record;
    memset(&record, 0xEE, sizeof record);
    record.ulSize = size;
    EXPECT_EQ(QD_DeviceControl(d->DUID, QD_GET_POWER_STATUS, &record), expected);
    return record;
  }

  CommonAppDataRedirect appData_;
  MainRole role_;
  ModuleScript script_;
  std::vector<tDevice*> devices_;
};

// ---------------------------------------------------------------------------
// The log.

TEST_F(Battery, ANewLogOfAThirtyDayDeviceStartsWithTwoSeedLinesAndTheCurrentLevel) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x85200000);  // mileage, 5 steps, low at 2
  SetLevel(mouse, 3, 5, kThirtyDays);
  const LONGLONG before = Now() / kTicks;
  ASSERT_TRUE(SaveCurrentEnhancedBatteryLevel(mouse));
  const LONGLONG after = Now() / kTicks;

  const std::string path = LogPath(mouse);
  EXPECT_EQ(path, Narrow(appData_.Root()) + "\\Tarvello\\ZEPH\\Battery\\01000077-Battery test 0.log");
  const std::string text = ReadFileBytes(Widen(path));
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  const LONGLONG now = LineSeconds(lines[2]);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  // The seeds are exactly nominal mileage and one second before the current line.
  EXPECT_EQ(lines[0], Line((now - kThirtyDays) * kTicks, 100));
  EXPECT_EQ(lines[1], Line((now - 1) * kTicks, 0));
  EXPECT_EQ(lines[2], Line(now * kTicks, 60));

  // A query right then gives about the nominal mileage of 60 %, shortened by
  // the seconds since the current line; the threshold is the low level's.
  const tPowerStatusRecord record = Query(mouse, POWER_STATUS_SIZE);
  EXPECT_EQ(record.ulPowerState, POWER_STATE_IN_USE);
  EXPECT_EQ(record.ulRange, 5u);
  EXPECT_EQ(record.ulLevel, 3u);
  EXPECT_EQ(record.ulRawValue, 0x43u);
  EXPECT_EQ(record.ulSixth, 40u);
  const ULONG fitted = static_cast<ULONG>(0.6 * (kThirtyDays - 1));
  EXPECT_LE(record.ulMileage, fitted);
  EXPECT_GE(record.ulMileage, fitted - 120) << "only the seconds since the line are taken off";
  EXPECT_NEAR(mouse->CurrentDischargeRate, -100.0 / (kThirtyDays - 1), 1e-12);

  // A 24-byte record of an older client: the mileage is its sixth value,
  // and nothing is written beyond it.
  const tPowerStatusRecord legacy = Query(mouse, POWER_STATUS_LEGACY_SIZE);
  EXPECT_LE(legacy.ulSixth, fitted);
  EXPECT_GE(legacy.ulSixth, fitted - 120);
  EXPECT_EQ(legacy.ulMileage, 0xEEEEEEEEu);

  // The next level goes on the same log, without seeds.
  SetLevel(mouse, 2, 5, kThirtyDays);
  ASSERT_TRUE(SaveCurrentEnhancedBatteryLevel(mouse));
  const std::vector<std::string> more = SplitLines(ReadFileBytes(Widen(path)));
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[3].substr(more[3].size() - 5), "-40\r\n");
}

TEST_F(Battery, OnlyAnInUseLevelWithinItsRangeIsLoggedAndOnlyForADeviceThatDeclaresMileage) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x85000000);
  tDevice* noMileage = AddDevice(QD_DEVICETYPE_MOUSE, 0x05000000);
  struct Case {
    QD_POWER_STATE state;
    ULONG level, range;
  } refused[] = {{POWER_STATE_CHARGING, 2, 5}, {POWER_STATE_IN_USE, 6, 5}, {POWER_STATE_IN_USE, 0, 0}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.level);
    mouse->PowerState = c.state;
    mouse->ulBatteryLevel = c.level;
    mouse->ulBatteryRange = c.range;
    EXPECT_FALSE(SaveCurrentEnhancedBatteryLevel(mouse));
  }
  EXPECT_EQ(GetFileAttributesA(LogPath(mouse).c_str()), INVALID_FILE_ATTRIBUTES);

  // The battery notification logs through the main process's callback.
  SetLevel(mouse, 5, 5, 0);
  SetLevel(noMileage, 5, 5, 0);
  QD_EVENT_DATA event = {};
  event.DUID = mouse->DUID;
  EXPECT_EQ(OnEnhancedBatteryStatusChange(0, &event), 1u);
  event.DUID = noMileage->DUID;
  EXPECT_EQ(OnEnhancedBatteryStatusChange(0, &event), 1u);
  event.DUID = 0x7777;
  EXPECT_EQ(OnEnhancedBatteryStatusChange(0, &event), 1u);
  EXPECT_EQ(OnLegacyBatteryStatusChange(0, &event), 1u);
  // Without a nominal mileage there are no seeds.
  EXPECT_EQ(SplitLines(ReadFileBytes(Widen(LogPath(mouse)))).size(), 1u);
  EXPECT_EQ(GetFileAttributesA(LogPath(noMileage).c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---------------------------------------------------------------------------
// The fit, over fixture logs.

TEST_F(Battery, ARechargeIsFittedAsOneLineWithTheDischargeBeforeAndAfterIt) {
  constexpr ULONG kNominal = 1000000;  // 1 % per 10000 s
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x8A000000);
  SetLevel(mouse, 7, 10, kNominal);
  const LONGLONG last = Now() - 10 * kTicks;
  std::string text;
  // 100 down to 20 at the nominal rate, recharged to 100, down to 70 again.
  const LONGLONG start = last - 1101000 * kTicks;
  for (int k = 0; k <= 8; ++k) text += Line(start + k * 100000 * kTicks, 100 - 10 * k);
  for (int k = 0; k <= 3; ++k) text += Line(start + (801000 + k * 100000) * kTicks, 100 - 10 * k);
  WriteLog(mouse, text);

  const ULONG mileage = PowerGetMileage(mouse, 70);
  EXPECT_NEAR(mouse->CurrentDischargeRate, -1e-4, 1e-10) << "one line through both discharges";
  EXPECT_LE(mileage, 699990u);
  EXPECT_GE(mileage, 699990u - 120);
  EXPECT_EQ(mouse->LastChangeTime / kTicks, last / kTicks);
}

TEST_F(Battery, FittingEdgeCasesOfTheLogGiveTheirMileage) {
  constexpr ULONG kNominal = 1000000;
  const LONGLONG now = Now();
  auto lines = [&](std::initializer_list<std::pair<int, int>> at) {  // (seconds ago, charge)
    std::string text;
    for (auto [ago, charge] : at) text += Line(now - ago * kTicks, charge);
    return text;
  };
  struct Case {
    const char* what;
    std::string log;
    ULONG mileage;  // at 50 %, the nominal mileage being 500000 s
    bool bad;       // set aside as ".bad"
  } cases[] = {
      {"a flat log: a rate of 0", lines({{40000, 50}, {30000, 50}, {20000, 50}, {10000, 50}, {0, 50}}), 500000, false},
      {"a single line", lines({{0, 50}}), 500000, false},
      {"2 bad lines of 10",
       lines({{90000, 59}, {80000, 58}, {70000, 57}, {60000, 56}}) + "garbage\r\n" +
           lines({{40000, 54}, {30000, 53}}) + "01/01/2020-10:00:00-150\r\n" + lines({{10000, 51}, {0, 50}}),
       500000, true},
      {"a backward line and a missing charge are 2 of 10",
       lines({{90000, 59}, {80000, 58}, {70000, 57}, {60000, 56}, {90000, 55}, {40000, 54}, {30000, 53}}) +
           "01/01/2020-10:00:00-\r\n" + lines({{10000, 51}, {0, 50}}),
       500000, true},
      {"an over-long line is bad for every character it is read from",
       lines({{90000, 59}, {80000, 58}}) + std::string(300, '7') + "\r\n" + lines({{0, 50}}), 500000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x8A000000);
    SetLevel(mouse, 5, 10, kNominal);
    const std::string path = LogPath(mouse);
    WriteLog(mouse, c.log);
    if (c.bad) WriteFileBytes(Widen(path + ".bad"), "an older copy");
    EXPECT_EQ(PowerGetMileage(mouse, 50), c.mileage);
    EXPECT_EQ(mouse->CurrentDischargeRate, 0.0);
    EXPECT_EQ(ReadFileBytes(Widen(path + ".bad")) == c.log, c.bad);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES, c.bad);
  }

  // One bad line of 10 is tolerated.
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x8A000000);
  SetLevel(mouse, 5, 10, kNominal);
  WriteLog(mouse, lines({{90000, 59}, {80000, 58}, {70000, 57}, {60000, 56}}) + "garbage\r\n" +
                      lines({{40000, 54}, {30000, 53}, {20000, 52}, {10000, 51}, {0, 50}}));
  PowerGetMileage(mouse, 50);
  EXPECT_NEAR(mouse->CurrentDischargeRate, -1e-4, 1e-10);
  EXPECT_EQ(GetFileAttributesA((LogPath(mouse) + ".bad").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Battery, TheLogIsReadAgainOnlyWhenItChanged) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x8A000000);
  SetLevel(mouse, 5, 10, 1000000);
  const LONGLONG now = Now();
  WriteLog(mouse, Line(now - 20000 * kTicks, 52) + Line(now, 50));
  PowerGetMileage(mouse, 50);
  EXPECT_NEAR(mouse->CurrentDischargeRate, -1e-4, 1e-10);
  // The cached fit stands while the file's time is the one read.
  mouse->CurrentDischargeRate = -2e-4;
  EXPECT_LE(PowerGetMileage(mouse, 50), 250000u);
  EXPECT_EQ(mouse->CurrentDischargeRate, -2e-4);
}

TEST_F(Battery, TwoLinesInOneSecondKeepTheLaterAndEqualChargesOnlyTheLast) {
  const LONGLONG base = (Now() / kTicks - 5000) * kTicks;
  struct Case {
    const char* what;
    std::string text;
    BOOL skipFirst;
    std::vector<tPowerSample> samples;
    LONGLONG lastChange;  // seconds after base, -1: untouched
  } cases[] = {
      {"same second", Line(base, 80) + Line(base + 1000 * kTicks, 70) + Line(base + 1000 * kTicks, 69), FALSE,
       {{0, 80}, {1000, 69}}, 1000},
      {"same charge dropped but the last", Line(base, 80) + Line(base + 10 * kTicks, 80) + Line(base + 20 * kTicks, 80),
       FALSE, {{0, 80}, {20, 80}}, -1},
      {"a partial first line", "0-12:00:00-33\r\n" + Line(base, 80) + Line(base + 5 * kTicks, 79), TRUE,
       {{0, 80}, {5, 79}}, 5},
      {"line breaks in any number", Line(base, 80) + "\n\r\n\r" + Line(base + 7 * kTicks, 78), FALSE,
       {{0, 80}, {7, 78}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::wstring path = dir.Path() + L"log.txt";
    ASSERT_TRUE(WriteFileBytes(path, c.text));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    tPowerSample samples[8] = {};
    LONGLONG lastChange = 0;
    const LONG count = PowerLoadLogFile(file, static_cast<ULONG>(c.text.size()), samples, 8, c.skipFirst, &lastChange);
    CloseHandle(file);
    ASSERT_EQ(count, static_cast<LONG>(c.samples.size()));
    for (size_t i = 0; i < c.samples.size(); ++i) {
      EXPECT_EQ(samples[i].ulTime, c.samples[i].ulTime) << i;
      EXPECT_EQ(samples[i].lCharge, c.samples[i].lCharge) << i;
    }
    EXPECT_EQ(lastChange, c.lastChange < 0 ? 0 : base + c.lastChange * kTicks);
  }
}

TEST_F(Battery, AnOverdueLevelChangeTakesOffOnlyHalfOfTheOverdueTime) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x8A000000);
  mouse->ulBatteryRange = 10;
  mouse->CurrentDischargeRate = -1e-4;  // a step of 10 % every 100000 s
  struct Case {
    LONGLONG ago;
    ULONG mileage, expected;
  } cases[] = {
      {50000, 500000, 450000},   // not overdue: all of it
      {300000, 500000, 300000},  // 100000 + (300000 - 100000) / 2
      {300000, 150000, 0},       // more than the mileage
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ago);
    const LONGLONG before = Now();
    mouse->LastChangeTime = before - c.ago * kTicks;
    const ULONG got = ExtrapolateMilageBetweenSamples(mouse, c.mileage);
    const ULONG slack = static_cast<ULONG>((Now() - before) / kTicks) + 1;
    EXPECT_LE(got, c.expected);
    EXPECT_GE(got + slack, c.expected);
  }
  mouse->LastChangeTime = 0;
  EXPECT_EQ(ExtrapolateMilageBetweenSamples(mouse, 1234), 1234u) << "no change known";
  mouse->LastChangeTime = Now() + 1000 * kTicks;
  EXPECT_EQ(ExtrapolateMilageBetweenSamples(mouse, 1234), 1234u) << "a change in the future";
  mouse->CurrentDischargeRate = 0;
  mouse->LastChangeTime = Now() - 1000 * kTicks;
  const ULONG got = ExtrapolateMilageBetweenSamples(mouse, 5000);
  EXPECT_LE(got, 4000u);
  EXPECT_GE(got, 3900u) << "an unknown rate: never overdue";
}

TEST_F(Battery, TheFilterAndTheFitFollowTheirRules) {
  // Oldest first as loaded; the output runs newest first.
  const tPowerSample samples[] = {{0, 100}, {100, 90}, {150, 95}, {250, 85}};
  tPowerSample out[4];
  ASSERT_EQ(PowerFilterSamples(samples, 4, out, 0), 3u);
  EXPECT_EQ(out[0].ulTime, 250u);
  EXPECT_EQ(out[0].lCharge, 85);
  EXPECT_EQ(out[1].ulTime, 150u);  // the recharge merged: 90 at 100 shifted by (50, +5)
  EXPECT_EQ(out[1].lCharge, 95);
  EXPECT_EQ(out[2].ulTime, 50u);
  EXPECT_EQ(out[2].lCharge, 105);
  // A drop far faster than nominal (dt / -dc below N / 10000) is merged.
  const tPowerSample fast[] = {{0, 100}, {100000, 90}, {100010, 40}};
  ASSERT_EQ(PowerFilterSamples(fast, 3, out, 1000000), 2u);
  EXPECT_EQ(out[0].ulTime, 100010u);
  EXPECT_EQ(out[0].lCharge, 40);
  EXPECT_EQ(out[1].ulTime, 10u);
  EXPECT_EQ(out[1].lCharge, 50);
  // The slope does not depend on the order; fewer than 2 samples or one time
  // give 0.
  const tPowerSample line[] = {{1000, 10}, {0, 20}, {500, 15}};
  EXPECT_NEAR(LeastSquareMethod(line, 3), -0.01, 1e-12);
  const tPowerSample reversed[] = {{0, 20}, {500, 15}, {1000, 10}};
  EXPECT_NEAR(LeastSquareMethod(reversed, 3), -0.01, 1e-12);
  EXPECT_EQ(LeastSquareMethod(line, 1), 0.0);
  const tPowerSample together[] = {{7, 10}, {7, 20}};
  EXPECT_EQ(LeastSquareMethod(together, 2), 0.0);
}

// ---------------------------------------------------------------------------
// The queries.

TEST_F(Battery, TheBatteryStatusIsAnsweredFromTheRecordWhenTheModuleReadIt) {
  tDevice* mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x0F);
  tDevice* none = AddDevice(QD_DEVICETYPE_MOUSE, 0);
  script_.secondByte = 7;
  script_.statusByte = 3;
  tBatteryStatusRecord record = {sizeof record, 0, 0};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_BATTERY_STATUS, &record), QD_SUCCESS);
  EXPECT_EQ(record.ulStatusByte, 3u);
  EXPECT_EQ(script_.calls, 1) << "the module read it";
  mouse->ulBatteryStatus = 0x0585;
  mouse->dwDataValidFlags |= QD_DATA_VALID_BATTERY;
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_BATTERY_STATUS, &record), QD_SUCCESS);
  EXPECT_EQ(record.ulSecondByte, 5u);
  EXPECT_EQ(record.ulStatusByte, 0x85u);
  EXPECT_EQ(script_.calls, 1) << "from the record";
  EXPECT_EQ(QD_DeviceControl(none->DUID, QD_GET_BATTERY_STATUS, &record), QD_INVALID_FUNCTION);
  tPowerStatusRecord power = Query(none, POWER_STATUS_SIZE, QD_DEVICE_NOT_CAPABLE);
  tPowerStatusRecord tooSmall = {20};
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_POWER_STATUS, &tooSmall), QD_INVALID_SIZE);
  EXPECT_EQ(DeviceGetEnhancedPowerStatus(mouse, &tooSmall), QD_INVALID_PARAMETER);
  EXPECT_EQ(DeviceGetLegacyPowerStatus(mouse, &tooSmall), QD_INVALID_PARAMETER);
  (void)power;
}

TEST_F(Battery, EnhancedPowerStatusCarriesTheRecordAndAMileageOnlyInUse) {
  struct Case {
    const char* what;
    DWORD battery;
    QD_POWER_STATE state;
    ULONG level, range, size;
    tPowerStatusRecord expected;
  } cases[] = {
      {"no mileage declared", 0x03000000, POWER_STATE_IN_USE, 2, 3, 28, {28, 1, 3, 2, 0x42, 10, 0}},
      {"low level 1 of 3", 0x03100000, POWER_STATE_IN_USE, 2, 3, 28, {28, 1, 3, 2, 0x42, 33, 0}},
      {"charging: threshold and mileage stay", 0x83100000, POWER_STATE_CHARGING, 2, 3, 28, {28, 2, 3, 2, 0x42, 10, 0}},
      {"charging, older client", 0x83100000, POWER_STATE_CHARGING, 2, 3, 24,
       {24, 2, 3, 2, 0x42, 0, 0xEEEEEEEE}},
      {"no range", 0x83100000, POWER_STATE_IN_USE, 2, 0, 28, {28, 1, 0, 2, 0x42, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tDevice* d = AddDevice(QD_DEVICETYPE_KEYBOARD, c.battery);
    SetLevel(d, c.level, c.range, 0);
    d->PowerState = c.state;
    const tPowerStatusRecord got = Query(d, c.size);
    EXPECT_EQ(memcmp(&got, &c.expected, sizeof got), 0)
        << got.ulSize << " " << got.ulPowerState << " " << got.ulRange << " " << got.ulLevel << " " << got.ulRawValue
        << " " << got.ulSixth << " " << got.ulMileage;
  }
}

TEST_F(Battery, LegacyStatusBytesAreDecodedThroughTheLevelAndChargingTables) {
  constexpr ULONG U = 0xFFFFFFFF;
  tDevice* parent = AddDevice(QD_DEVICETYPE_RECEIVER, 0x04);
  struct Case {
    const char* what;
    DWORD battery;
    bool withParent;
    ULONG status;  // bits 0-7 the status byte, 8-15 the second byte
    ULONG state, range, level, raw;
  } cases[] = {
      {"levels 0-3, byte 2", 0x0F, false, 0x02, 1, 3, 2, 2},
      {"bit 0 always a level", 0x0A, false, 0x03, 1, 2, 2, 3},
      {"byte 1 of 0x0A", 0x0A, false, 0x01, 1, 2, 1, 1},
      {"not a level, no parent: the range stays", 0x0A, false, 0x02, 0, 2, U, 2},
      {"not a level: the parent's table", 0x0A, true, 0x02, 1, 1, 1, 2},
      {"charging with its second byte", 0x0F0F, false, 0x0381, 2, 3, 3, 0x81},
      {"129 without a charging table", 0x0F, false, 0x81, 0, U, U, 0x81},
      {"130 charge complete", 0x0F0F, false, 0x82, 3, U, U, 0x82},
      {"131 charge error", 0x0F0F, false, 0x83, 4, U, U, 0x83},
      {"132 charging", 0x0F0F, false, 0x84, 2, U, U, 0x84},
      {"133 the further state", 0x0F0F, false, 0x85, 6, U, U, 0x85},
      {"134 charge complete", 0x0F0F, false, 0x86, 3, U, U, 0x86},
      {"135 unknown", 0x0F0F, false, 0x87, 0, U, U, 0x87},
      {"0 without charging table", 0x0F, false, 0x00, 0, U, U, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tDevice* d = AddDevice(QD_DEVICETYPE_MOUSE, c.battery, c.withParent ? parent->DUID : QD_INVALID_DUID_VALUE);
    d->ulBatteryStatus = c.status;
    d->dwDataValidFlags = QD_DATA_VALID_BATTERY;
    for (ULONG size : {POWER_STATUS_SIZE, POWER_STATUS_LEGACY_SIZE}) {
      const tPowerStatusRecord got = Query(d, size);
      EXPECT_EQ(got.ulPowerState, c.state);
      EXPECT_EQ(got.ulRange, c.range);
      EXPECT_EQ(got.ulLevel, c.level);
      EXPECT_EQ(got.ulRawValue, c.raw);
      EXPECT_EQ(got.ulSixth, size == POWER_STATUS_SIZE ? 10u : 0u);
      EXPECT_EQ(got.ulMileage, size == POWER_STATUS_SIZE ? 0u : 0xEEEEEEEEu);
    }
  }

  // Not cached: the module is asked, and its failure is the result.
  tDevice* d = AddDevice(QD_DEVICETYPE_MOUSE, 0x0F);
  script_.statusByte = 2;
  tPowerStatusRecord got = Query(d, POWER_STATUS_SIZE);
  EXPECT_EQ(got.ulLevel, 2u);
  EXPECT_EQ(script_.calls, 1);
  script_.status = QD_TIMEOUT;
  Query(d, POWER_STATUS_SIZE, QD_TIMEOUT);
  // A table of 1 is none.
  Query(AddDevice(QD_DEVICETYPE_MOUSE, 0x01), POWER_STATUS_SIZE, QD_DEVICE_NOT_CAPABLE);
}

}  // namespace
