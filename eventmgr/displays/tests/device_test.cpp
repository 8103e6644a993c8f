// The resource managers writing the keyboards' flash through the real
// driver: one world of ZEPHSIM's two display keyboards, the main process
// with ZEPHXPP.DLL in a test install, and this process a client through the
// event manager's driver wrapper. The display device is FakeDisplayDevice,
// passing DisplayDeviceControl to the display child's DUID; ZEPHSIM's
// journal and dumps show what reached the keyboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "DeviceChannel.h"
#include "DisplayTestKit.h"
#include "E2eHarness.h"
#include "MemoryJournal.h"
#include "Qk1500ResourceMgr.h"
#include "SimHarness.h"
#include "XppDriverWorld.h"
#include "ZephWrapper.h"

namespace qktest {
namespace {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace qk;

constexpr QD_DEVICE_MODEL kFirstDisplay = 0x04000B17, kSecondDisplay = 0x04000B19;

class DriverWorld : public ::testing::Environment, public XppDriverWorld {
 public:
  void SetUp() override {
    ASSERT_TRUE(Stage({"xppqk1000.sim", "xppqk1500.sim"}, {"plug xppqk1000", "plug xppqk1500"}));
    ASSERT_TRUE(CDrvApi::Initialize()) << install.Trace();
    ASSERT_TRUE(main.Attach()) << install.Trace();
    ASSERT_TRUE(WaitFor([&] { return Scan() && first && second; })) << install.Trace();
  }
  void TearDown() override {
    CDrvApi::Deinitialize();
    Finish();
  }
  // The display children's DUIDs.
  bool Scan() {
    QD_POSITION pos = 0;
    for (QD_STATUS s = PQD_GetFirstDevicePosition(&pos); s == QD_SUCCESS && pos != static_cast<QD_POSITION>(-1);
         s = PQD_GetNextDevicePosition(&pos)) {
      QD_DEVICEINFO info = {};
      info.Size = QD_DEVICEINFO_SIZE_BASE;
      if (PQD_GetDeviceInfo(pos, &info) != QD_SUCCESS) continue;
      if (info.Model == kFirstDisplay) first = info.DUID;
      if (info.Model == kSecondDisplay) second = info.DUID;
    }
    return true;
  }

  QD_DUID first = 0, second = 0;
};
DriverWorld* const g_driver = static_cast<DriverWorld*>(::testing::AddGlobalTestEnvironment(new DriverWorld));
sim::World& world() { return g_driver->world; }

std::vector<uint8_t> Dump(const std::string& device, int sector) { return qktest::Dump(world(), device, sector); }
std::vector<std::string> Journal(const std::string& device) { return qktest::Journal(world(), device); }

class FirstKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    device.driverControl = PQD_DeviceControl;
    device.driverDevice = g_driver->first;
    fixture = &UseKeyboard(Keyboard::First, &device);
    FreshIdentifiers();
    resources.SetDevice(&device);
    ASSERT_TRUE(resources.BuildResources());
    Journal(kName);
  }
  void TearDown() override { ResumeDeviceIO(); }
  static constexpr const char* kName = "xppqk1000";
  zephhost::FakeDisplayDevice device{0x40, static_cast<LONG>(kFirstDisplay)};
  const DisplayFixture* fixture = nullptr;
  qk1000::cResourceMgr resources;
  cLCDDeviceChannel channel{&device, &resources};
};

TEST_F(FirstKeyboard, FlashUpdatesWriteWhatDiffersAndTheFlashHoldsTheModel) {
  // Mode 0: sectors 2 to 31 in order, each an upload into sector 1, an
  // erase and a copy.
  ASSERT_TRUE(resources.UpdateFlash(0, channel));
  EXPECT_EQ(Journal(kName), UpdateOfAll());
  for (int s : {2, 3, 4, 5, 7, 26}) EXPECT_EQ(Dump(kName, s), FirstSectorImage(*fixture, s)) << "sector " << s;
  for (int s = 5; s < 32; ++s) {
    const std::vector<uint8_t> d = Dump(kName, s);
    ASSERT_EQ(d.size(), 512u);
    const uint16_t crc = Crc(d.data(), 510);
    EXPECT_EQ(d[510] << 8 | d[511], crc) << "sector " << s << " ends with its CRC";
    uint8_t image[512];
    ASSERT_TRUE(resources.GetSectorImage(s, image));
    EXPECT_EQ(d, std::vector<uint8_t>(image, image + 512)) << "sector " << s;
  }

  // Mode 1 right after: the keyboard holds what the model holds.
  ASSERT_TRUE(resources.UpdateFlash(1, channel));
  EXPECT_EQ(Journal(kName), Update({}));

  // A changed character table in sector 3 changes the group CRC in sector 2:
  // 2, 3 and 4 are written.
  cBaseResource* table = resources.FindResourceAt(cAddress(3, 0));
  ASSERT_NE(table, nullptr);
  const uint8_t changed[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(table->WriteAt(100, changed, 4));
  ASSERT_TRUE(resources.UpdateFlash(1, channel));
  EXPECT_EQ(Journal(kName), Update({2, 3, 4}));
  const std::vector<uint8_t> three = Dump(kName, 3);
  ASSERT_EQ(three.size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(three.begin() + 100, three.begin() + 104), std::vector<uint8_t>(changed, changed + 4));

  // Mode 2 with only sector 7 changed writes 7.
  cBaseResource* vip = resources.FindResourceAt(cAddress(7, 0));
  ASSERT_NE(vip, nullptr);
  ASSERT_TRUE(vip->WriteAt(0, "Welcome", 7));
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName), Update({7}));
  uint8_t image[512];
  ASSERT_TRUE(resources.GetSectorImage(7, image));
  EXPECT_EQ(Dump(kName, 7), std::vector<uint8_t>(image, image + 512));

  // Mode 2 with only sector 4 changed writes the group from 2 on, whose
  // CRC sector 2 carries; a check then finds the keyboard in step.
  cBaseResource* third = resources.FindResourceAt(cAddress(4, 0));
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->WriteAt(0, changed, 4));
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName), Update({2, 3, 4}));
  ASSERT_TRUE(resources.UpdateFlash(1, channel));
  EXPECT_EQ(Journal(kName), Update({}));
}

// The worker: each update on a thread of its own under the mutex, one
// after the other, each with its start and end notices; with `cancel` set
// an update only signals its start.
TEST_F(FirstKeyboard, FlashUpdatesRunOneAfterTheOtherWithTheirNotices) {
  zephhost::FakeEventMgr host(TestDir());
  host.notifications.keep = true;
  device.host = &host;
  ASSERT_TRUE(resources.StartFlashUpdate(0, 1));
  ASSERT_EQ(WaitForSingleObject(resources.startedEvent, kLongWaitMs), WAIT_OBJECT_0);
  ASSERT_TRUE(resources.StartFlashUpdate(2, 0));
  ASSERT_EQ(WaitForSingleObject(resources.startedEvent, kLongWaitMs), WAIT_OBJECT_0);
  ASSERT_TRUE(resources.Mutex().Lock(kLongWaitMs)) << "the second update ends";
  resources.Mutex().Unlock();
  std::vector<std::string> notices;
  for (orn::cEventNotificationHolder* h : host.notifications.Kept()) {
    auto* n = dynamic_cast<cUpdateFlashEvent*>(h->notification);
    ASSERT_NE(n, nullptr);
    notices.push_back(std::to_string(n->phase) + " " + std::to_string(n->reason) + (n->result ? " ok" : ""));
  }
  EXPECT_EQ(notices, (std::vector<std::string>{"0 1", "1 1 ok", "0 0", "1 0 ok"}));
  std::vector<std::string> expected = UpdateOfAll();
  const std::vector<std::string> nothing = Update({});
  expected.insert(expected.end(), nothing.begin(), nothing.end());
  EXPECT_EQ(Journal(kName), expected) << "mode 2 after mode 0 finds nothing changed";
  EXPECT_FALSE(resources.busy);
  EXPECT_EQ(resources.workerThread.load(), nullptr);

  host.notifications.ReleaseKept();
  resources.cancel = true;
  ASSERT_TRUE(resources.StartFlashUpdate(0, 1));
  ASSERT_EQ(WaitForSingleObject(resources.startedEvent, kLongWaitMs), WAIT_OBJECT_0);
  resources.CancelFlashUpdate();
  EXPECT_TRUE(host.notifications.Kept().empty());
  EXPECT_TRUE(Journal(kName).empty());
  EXPECT_FALSE(resources.busy);
  device.host = nullptr;
}

TEST_F(FirstKeyboard, FailedErasesCopiesAndChecksumReads) {
  ASSERT_TRUE(resources.UpdateFlash(0, channel));
  Journal(kName);
  cBaseResource* text = resources.FindResourceAt(cAddress(9, 0));
  ASSERT_NE(text, nullptr);
  uint8_t image[512];

  // A failed erase leaves the target as it was; the next update writes it.
  const std::vector<uint8_t> before = Dump(kName, 9);
  ASSERT_TRUE(text->WriteAt(0, "n", 1));
  world().Do("memory xppqk1000 fail erase 9 1");
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName), (std::vector<std::string>{"checksums 1", "read 1", "read 1", "read 1", "read 1", "upload 1",
                                                      "erase 9 failed"}));
  EXPECT_EQ(Dump(kName, 9), before);
  EXPECT_TRUE(resources.FindSector(9)->dirty);
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName), Update({9}));
  ASSERT_TRUE(resources.GetSectorImage(9, image));
  EXPECT_EQ(Dump(kName, 9), std::vector<uint8_t>(image, image + 512));

  // A failed copy leaves it erased; the next update writes it.
  ASSERT_TRUE(text->WriteAt(0, "x", 1));
  world().Do("memory xppqk1000 fail copy 9 1");
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName).back(), "copy 9 failed");
  EXPECT_EQ(Dump(kName, 9), std::vector<uint8_t>(512, 0xFF));
  ASSERT_TRUE(resources.UpdateFlash(2, channel));
  EXPECT_EQ(Journal(kName), Update({9}));
  ASSERT_TRUE(resources.GetSectorImage(9, image));
  EXPECT_EQ(Dump(kName, 9), std::vector<uint8_t>(image, image + 512));

  // A failed checksum read: mode 1 writes every flash sector, 3 and 4 too.
  world().Do("memory xppqk1000 fail read 1 1");
  ASSERT_TRUE(resources.UpdateFlash(1, channel));
  std::vector<std::string> expected = UpdateOfAll(false);
  expected[1] += " failed";
  EXPECT_EQ(Journal(kName), expected);
}

// The blocks an edit replaces or merges away live on until the flash holds
// the edit: over 200 edits of the play-list menu and a Keenkey, each with
// its update, their number stays flat.
TEST_F(FirstKeyboard, EditsWrittenToTheFlashLeaveNoRetiredBlocksBehind) {
  qk1000::cCommandBuilder builder;
  ASSERT_TRUE(builder.InitMenus(&resources));
  ASSERT_TRUE(resources.UpdateFlash(0, channel));
  // The edits' updates then report success without the keyboard: the
  // model's side is what is counted.
  SuspendDeviceIO();
  std::vector<size_t> counts;
  for (int i = 0; i < 200; ++i) {
    orn::MusicList lists(2 + i % 3);
    for (size_t n = 0; n < lists.size(); ++n) lists[n].name = (L"List " + std::to_wstring(i) + L"." + std::to_wstring(n)).c_str();
    ASSERT_TRUE(builder.ReplacePlayListMenu(1, lists)) << i;
    ASSERT_TRUE(builder.RenameKeenkey(qk1000::kKeenkeyFirst, ("Key " + std::to_string(i)).c_str())) << i;
    ASSERT_TRUE(resources.UpdateFlash(2, channel));
    counts.push_back(resources.RetiredCount());
  }
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), counts.front());
}

TEST_F(FirstKeyboard, SuspendedDeviceIOReachesNothing) {
  world().Do("writes xppqk1000 clear");
  SuspendDeviceIO();
  EXPECT_TRUE(resources.UpdateFlash(0, channel));
  uint8_t data[512] = {};
  EXPECT_TRUE(channel.WriteSector(9, data));
  EXPECT_TRUE(channel.ShowScreen(cAddress(0, 0)));
  EXPECT_TRUE(channel.SetClock());
  EXPECT_TRUE(channel.SetNameText(cNarrow("Anna")));
  EXPECT_TRUE(device.controlCalls.empty());
  EXPECT_TRUE(Journal(kName).empty());
  EXPECT_TRUE(world().Do("writes xppqk1000").lines.empty());
  ResumeDeviceIO();
}

TEST_F(FirstKeyboard, ShortWritesAndTheBlankScreen) {
  world().Do("writes xppqk1000 clear");
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
  const std::vector<uint8_t> before = Dump(kName, 6);
  ASSERT_EQ(before.size(), 512u);
  EXPECT_FALSE(channel.WriteBytes(6, 4, bytes, 40));  // refused, nothing sent
  EXPECT_TRUE(Journal(kName).empty());
  EXPECT_TRUE(world().Do("writes xppqk1000").lines.empty());
  ASSERT_TRUE(channel.WriteBytes(6, 4, bytes, 32));
  EXPECT_EQ(Journal(kName), (std::vector<std::string>{"short 6"}));
  // Flash keeps the AND of what it held and the new bytes.
  std::vector<uint8_t> expected = before;
  for (int i = 0; i < 32; ++i) expected[8 + i] &= bytes[i];
  EXPECT_EQ(Dump(kName, 6), expected);

  qk1000::cCommandBuilder builder;
  builder.Attach(&resources);
  ASSERT_TRUE(qk1000::ShowBlankScreen(channel, builder, &resources));
  EXPECT_EQ(Journal(kName), (std::vector<std::string>{"upload 0", "run 0"}));
  const std::vector<uint8_t> zero = Dump(kName, 0);
  EXPECT_EQ(std::vector<uint8_t>(zero.begin(), zero.begin() + 5), (std::vector<uint8_t>{0x50, 0, 0, 0x01, 0x00}));
  EXPECT_EQ(zero[5], 0);  // sector 0 is RAM: the whole image
}

TEST(SecondKeyboard, DefaultSetReachesTheFlash) {
  zephhost::FakeDisplayDevice device(0x41, static_cast<LONG>(kSecondDisplay));
  device.driverControl = PQD_DeviceControl;
  device.driverDevice = g_driver->second;
  UseKeyboard(Keyboard::Second, &device);
  qk1500::cPellamResourceMgr resources;
  resources.SetDevice(&device);
  ASSERT_TRUE(resources.BuildResources());
  cLCDDeviceChannel channel(&device, &resources);
  g_driver->world.Do("memory xppqk1500 journal clear");
  ASSERT_TRUE(resources.UpdateFlash(0, channel));
  // Every flash sector but 5, 6, 26 and 29.
  std::vector<std::string> expected = Update({});
  for (int s = 2; s < 32; ++s) {
    if (s == 5 || s == 6 || s == 26 || s == 29) continue;
    const std::vector<std::string> one = Update({s});
    expected.insert(expected.end(), one.end() - 3, one.end());
  }
  EXPECT_EQ(Journal("xppqk1500"), expected);
  EXPECT_EQ(Dump("xppqk1500", 26), std::vector<uint8_t>(512, 0xFF));
  for (int s : {2, 7, 10, 23, 24}) {
    uint8_t image[512];
    ASSERT_TRUE(resources.GetSectorImage(s, image));
    EXPECT_EQ(Dump("xppqk1500", s), std::vector<uint8_t>(image, image + 512)) << "sector " << s;
  }
  // Mode 1 after it writes nothing: the skipped sectors differ, but the
  // update never writes them.
  ASSERT_TRUE(resources.UpdateFlash(1, channel));
  EXPECT_EQ(Journal("xppqk1500"), Update({}));
}

}  // namespace
}  // namespace qktest
