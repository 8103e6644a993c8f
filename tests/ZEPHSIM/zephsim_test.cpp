// The simulated device world through the device port, as the driver layer
// reaches devices: walks, device tree, opening with the suffix, HID
// descriptions, register exchanges, faults, several readers, removal and
// arrival, a filter driver's set and the usages it sends, and the control
// pipe's answers to bad requests.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <map>
#include <set>
#include <thread>

#include "DevMgrApi.h"
#include "QdGuids.h"
#include "ReceiverProducts.h"
#include "SimHarness.h"
#include "WndEnum.h"
#include "WndWindow.h"

using namespace zephtest;
using zephsim::HexOf;
using zephsim::ParseHex;

namespace {

constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr DWORD kWait = zephtest::kLongWaitMs;

sim::World* g_world = nullptr;

class WorldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_world = new sim::World;
    ASSERT_TRUE(g_world->Start());
    const tDevPort* port = g_world->Port();
    ASSERT_NE(port, nullptr);
    DevPortBind(port);
  }
  void TearDown() override {
    DevPortBind(nullptr);
    delete g_world;
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(ParseHex(hex, &b)) << hex;
  return b;
}

// An interface opened through the port, with its own read in flight.
class Collection {
 public:
  explicit Collection(const std::string& path) {
    handle_ = DevPort()->pCreateFileA((path + "\\ZEPHMNPR").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                                      nullptr);
    openError_ = GetLastError();
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~Collection() {
    if (Open()) {
      DevPort()->pCancelIo(handle_);
      DWORD n;
      if (pending_) DevPort()->pGetOverlappedResult(handle_, &read_, &n, TRUE);
      CloseHandle(handle_);
    }
    CloseHandle(read_.hEvent);
  }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD OpenError() const { return openError_; }
  HANDLE Handle() const { return handle_; }

  // 0, or the error of the write.
  DWORD Write(const std::vector<uint8_t>& bytes) {
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0, error = 0;
    if (!DevPort()->pWriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING) error = DevPort()->pGetOverlappedResult(handle_, &ov, &n, TRUE) ? 0 : GetLastError();
    }
    CloseHandle(ov.hEvent);
    return error;
  }
  DWORD Write(const std::string& hex) { return Write(Bytes(hex)); }

  // Starts a read if none is in flight.
  void Arm() {
    if (pending_) return;
    ResetEvent(read_.hEvent);
    pending_ = true;
    if (!DevPort()->pReadFile(handle_, buffer_, sizeof buffer_, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING)
      SetEvent(read_.hEvent);  // the result tells the error
  }
  // The next report as hex; empty on time-out, "error:<n>" on failure.
  std::string Read(DWORD timeoutMs = kWait) {
    Arm();
    if (WaitForSingleObject(read_.hEvent, timeoutMs) != WAIT_OBJECT_0) return std::string();
    pending_ = false;
    DWORD n = 0;
    if (!DevPort()->pGetOverlappedResult(handle_, &read_, &n, FALSE)) return "error:" + std::to_string(GetLastError());
    return HexOf(buffer_, n);
  }
  HANDLE ReadEvent() const { return read_.hEvent; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD openError_ = 0;
  OVERLAPPED read_ = {};
  bool pending_ = false;
  uint8_t buffer_[128];
};

struct Interface {
  std::string path;
  DEVINST node;
  std::string hardwareIds;
};

BOOL CollectInterface(HDEVINFO set, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, PVOID context) {
  char ids[1024] = {};
  DWORD type = 0, needed = 0;
  Interface i{detail->DevicePath, info->DevInst, ""};
  if (DevPort()->pSetupDiGetDeviceRegistryPropertyA(set, info, SPDRP_HARDWAREID, &type, reinterpret_cast<PBYTE>(ids),
                                                    sizeof ids, &needed) && type == REG_MULTI_SZ)
    for (const char* p = ids; *p; p += strlen(p) + 1) i.hardwareIds += std::string(p) + ";";
  static_cast<std::vector<Interface>*>(context)->push_back(i);
  return TRUE;
}

std::vector<Interface> Walk() {
  std::vector<Interface> found;
  WndEnumerateInterfaces(kHidInterface, CollectInterface, &found);
  return found;
}

DevMgrApi PortApi() {
  DevMgrApi api = {};
  api.pCM_Get_Parent = DevPort()->pCM_Get_Parent;
  api.pCM_Get_Depth = DevPort()->pCM_Get_Depth;
  api.pCM_Get_Device_ID = DevPort()->pCM_Get_Device_IDA;
  return api;
}

// Interfaces of the device with this product id, by usage (from HID caps),
// as the walk and an open find them.
class PathsByUsage {
 public:
  explicit PathsByUsage(USHORT productId) : productId_(productId) {
    for (const sim::Collection& c : sim::Collections(productId)) byUsage_[{c.usagePage, c.usage}] = c.path;
  }
  const std::map<std::pair<USHORT, USHORT>, std::string>& ByUsage() const { return byUsage_; }
  // The path of one usage. One the walk did not find (or could not open) is
  // a failure that says what it found and what the world holds, and an
  // empty path, which opens nothing.
  std::string Path(USHORT page, USHORT usage) const {
    const auto found = byUsage_.find({page, usage});
    if (found != byUsage_.end()) return found->second;
    char want[64];
    snprintf(want, sizeof want, "product 0x%04X has no collection %04X/%u", productId_, page, usage);
    std::string seen;
    for (const auto& [u, path] : byUsage_) {
      char line[32];
      snprintf(line, sizeof line, "\n  %04X/%u ", u.first, u.second);
      seen += line + path;
    }
    ADD_FAILURE() << want << "; the walk found " << byUsage_.size() << " of it:" << seen
                  << "\nthe world's interfaces:\n" << g_world->Ask("interfaces").Text() << g_world->State();
    return {};
  }

 private:
  USHORT productId_;
  std::map<std::pair<USHORT, USHORT>, std::string> byUsage_;
};

// Each request is refused with an error that begins so.
void ExpectRefused(std::initializer_list<std::pair<std::string, std::string>> requests) {
  for (const auto& [request, prefix] : requests) {
    const zephsim::Answer a = g_world->Ask(request);
    EXPECT_FALSE(a.ok) << request;
    EXPECT_EQ(a.status.rfind(prefix, 0), 0u) << request << " -> " << a.status;
  }
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { g_world->Do("reset"); }
  void Plug(const std::string& file, const std::string& name) {
    ASSERT_TRUE(g_world->Load(file));
    g_world->Do("plug " + name);
  }
};

TEST_F(SimTest, ADeviceOpensThroughThePortAsTheDriverLayerOpensIt) {
  Plug("mouse10.sim", "mouse10");
  Plug("receiver.sim", "receiver");

  const std::vector<Interface> all = Walk();
  ASSERT_EQ(all.size(), 6u);
  std::vector<Interface> mouse;
  for (const Interface& i : all)
    if (i.path.find("vid_1d7a&pid_c01e") != std::string::npos) mouse.push_back(i);
  ASSERT_EQ(mouse.size(), 3u);

  // One device: its collections share their parent, and the tree climbs to
  // the same hub as the other device's.
  const DevMgrApi api = PortApi();
  DEVINST first[4] = {}, tree[4] = {};
  ASSERT_EQ(WndBuildDeviceTree(&api, mouse[0].node, first, 4), 4u);
  for (const Interface& i : mouse) {
    EXPECT_EQ(i.path.rfind("\\\\?\\hid#vid_1d7a&pid_c01e&mi_00&col0", 0), 0u) << i.path;
    EXPECT_NE(i.hardwareIds.find("HID\\VID_1D7A&PID_C01E&REV_2201&MI_00"), std::string::npos) << i.hardwareIds;
    ASSERT_EQ(WndBuildDeviceTree(&api, i.node, tree, 4), 4u);
    EXPECT_EQ(tree[1], first[1]);
    char id[256] = {};
    ASSERT_EQ(DevPort()->pCM_Get_Device_IDA(i.node, id, sizeof id, 0), CR_SUCCESS);
    DEVINST located = 0;
    ASSERT_EQ(DevPort()->pCM_Locate_DevNodeA(&located, id, 0), CR_SUCCESS);
    EXPECT_EQ(located, i.node);
  }
  for (const Interface& i : all)
    if (i.path.find("pid_c52f") != std::string::npos) {
      ASSERT_EQ(WndBuildDeviceTree(&api, i.node, tree, 4), 4u);
      EXPECT_NE(tree[1], first[1]);
      EXPECT_EQ(tree[3], first[3]);
    }

  // Attributes, caps with report ids, strings.
  const PathsByUsage paths(0xC01E);
  ASSERT_EQ(paths.ByUsage().size(), 3u);
  Collection shortCol(paths.Path(0xFF00, 1));
  ASSERT_TRUE(shortCol.Open()) << shortCol.OpenError();
  HIDD_ATTRIBUTES attributes = {};
  ASSERT_TRUE(DevPort()->pHidD_GetAttributes(shortCol.Handle(), &attributes));
  EXPECT_EQ(attributes.VendorID, 0x1D7A);
  EXPECT_EQ(attributes.VersionNumber, 0x2201);
  PHIDP_PREPARSED_DATA pp = nullptr;
  ASSERT_TRUE(DevPort()->pHidD_GetPreparsedData(shortCol.Handle(), &pp));
  HIDP_CAPS caps = {};
  ASSERT_EQ(DevPort()->pHidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(caps.InputReportByteLength, 7);
  EXPECT_EQ(caps.OutputReportByteLength, 7);
  HIDP_VALUE_CAPS values[2] = {};
  USHORT count = caps.NumberInputValueCaps;
  ASSERT_EQ(DevPort()->pHidP_GetValueCaps(HidP_Input, values, &count, pp), HIDP_STATUS_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(values[0].ReportID, 0x10);
  DevPort()->pHidD_FreePreparsedData(pp);
  wchar_t text[64] = {};
  ASSERT_TRUE(DevPort()->pHidD_GetSerialNumberString(shortCol.Handle(), text, sizeof text));
  EXPECT_STREQ(text, L"SM10-0001");
  ASSERT_TRUE(DevPort()->pHidD_GetProductString(shortCol.Handle(), text, sizeof text));
  EXPECT_STREQ(text, L"Simulated Mouse 10");

  // A 1.0 register read answers, and the read-back shows the exact bytes.
  ASSERT_EQ(shortCol.Write("10008107000000"), 0u);
  EXPECT_EQ(shortCol.Read(), "10008107073000");
  const zephsim::Answer writes = g_world->Do("writes mouse10");
  ASSERT_EQ(writes.lines.size(), 1u);
  EXPECT_EQ(zephsim::Field(writes.lines[0], "hex"), "10008107000000");
  EXPECT_EQ(zephsim::Field(writes.lines[0], "usage"), "1");
  EXPECT_EQ(zephsim::Field(writes.lines[0], "pid"), std::to_string(GetCurrentProcessId()));
  EXPECT_FALSE(zephsim::Field(writes.lines[0], "t").empty());
}

TEST_F(SimTest, EveryCollectionKindIsDescribed) {
  Plug("keyboard10.sim", "keyboard10");
  const PathsByUsage paths(0xC31D);
  const std::set<std::pair<USHORT, USHORT>> expected = {{0x0001, 6}, {0xFF00, 1}, {0xFF00, 2}, {0xFF00, 3},
                                                        {0xFF00, 8}, {0xFF00, 9}, {0xFFBC, 0x88}};
  std::set<std::pair<USHORT, USHORT>> got;
  for (auto& [usage, path] : paths.ByUsage()) got.insert(usage);
  EXPECT_EQ(got, expected);
  Collection ir(paths.Path(0xFFBC, 0x88));
  g_world->Do("send keyboard10 20 0c");
  EXPECT_EQ(ir.Read(), "200c");
}

// Requests and ordered faults, on each kind of device.
TEST_F(SimTest, RequestsGetTheirAnswersAndOrderedFaults) {
  Plug("mouse10.sim", "mouse10");
  Plug("mouse20.sim", "mouse20");
  Plug("receiver.sim", "receiver");
  ASSERT_TRUE(g_world->Load("keyboard-wireless.sim"));
  g_world->Do("pair receiver 2 keyboard-wireless");

  struct Device {
    std::unique_ptr<Collection> shortCol, longCol;
  };
  std::map<std::string, Device> devices;
  for (auto [name, pid] : {std::pair{"mouse10", 0xC01E}, {"mouse20", 0xC08B}, {"receiver", 0xC52F}}) {
    const PathsByUsage paths(static_cast<USHORT>(pid));
    devices[name].shortCol = std::make_unique<Collection>(paths.Path(0xFF00, 1));
    devices[name].longCol = std::make_unique<Collection>(paths.Path(0xFF00, 2));
  }
  // (The receiver announced its keyboard when it was paired, before these
  // opens: nothing waits on its collections.)
  struct Case {
    const char* what;
    const char* device;
    const char* fault;  // ordered before the request, or null
    bool onLong;        // the request goes on the long collection
    const char* request;
    std::vector<std::pair<bool, std::string>> answers;  // on long?, hex
  };
  auto L = [](std::string hex) { return hex + std::string(40 - hex.size(), '0'); };
  const Case cases[] = {
      {"short register read", "mouse10", nullptr, false, "10008163000000", {{false, "10008163810000"}}},
      {"unknown address", "mouse10", nullptr, false, "10008155000000", {{false, "10008f81550200"}}},
      {"unknown sub-id", "mouse10", nullptr, false, "10008a00000000", {{false, "10008f8a000100"}}},
      {"ordered error code", "mouse10", "1 error 5", false, "10008100000000", {{false, "10008f81000500"}}},
      {"2.0 ping on a 1.0 device", "mouse10", nullptr, false, "10ff001200005a", {{false, "10ff8f00120100"}}},
      {"short write", "mouse10", nullptr, false, "10008000010203", {{false, "10008000000000"}}},
      {"read of the value written", "mouse10", nullptr, false, "10008100000000", {{false, "10008100010203"}}},
      {"long read", "mouse10", nullptr, false, "100083b3000000", {{true, "110083b300112233445566778899aabbccddeeff"}}},
      {"long write", "mouse10", nullptr, true, "110082b3ffeeddccbbaa99887766554433221100", {{false, "100082b3000000"}}},
      {"read of the long value written", "mouse10", nullptr, false, "100083b3000000",
       {{true, "110083b3ffeeddccbbaa99887766554433221100"}}},
      {"busy three times, then the answer", "mouse10", "3 busy", false, "10008107000000",
       {{false, "10008f81070700"}, {false, "10008f81070700"}, {false, "10008f81070700"}, {false, "10008107073000"}}},
      {"a fault of one register passes another", "mouse10", "1 error 5 reg=0x63", false, "10008107000000",
       {{false, "10008107073000"}}},
      {"and meets that one", "mouse10", nullptr, false, "10008163000000", {{false, "10008f81630500"}}},
      {"2.0 ping", "mouse20", nullptr, false, "10ff0012000077", {{true, L("11ff0012020077")}}},
      {"2.0 feature index", "mouse20", nullptr, false, "10ff0002100000", {{true, L("11ff0002030000")}}},
      {"2.0 feature set count", "mouse20", nullptr, false, "10ff0102000000", {{true, L("11ff010204")}}},
      {"2.0 feature set entry", "mouse20", nullptr, false, "10ff0112040000", {{true, L("11ff0112210040")}}},
      {"2.0 configured answer", "mouse20", nullptr, false, "10ff0302000000", {{true, L("11ff0302643200")}}},
      {"2.0 unknown feature", "mouse20", nullptr, false, "10ff0902000000", {{true, L("11ffff090206")}}},
      {"2.0 unknown function", "mouse20", nullptr, false, "10ff03f2000000", {{true, L("11ffff03f207")}}},
      {"2.0 ordered error", "mouse20", "1 error 4", false, "10ff0012000000", {{true, L("11ffff001204")}}},
      {"receiver entry register", "receiver", nullptr, false, "10ff83b5310000", {{true, L("11ff83b5313112345678")}}},
      {"child behind the receiver", "receiver", nullptr, false, "10028107000000", {{false, "10028107050000"}}},
      {"empty slot", "receiver", nullptr, false, "10048107000000", {{false, "10048f81070800"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.request);
    Device& d = devices.at(c.device);
    if (c.fault) g_world->Do(std::string("fault ") + c.device + " " + c.fault);
    for (const auto& [onLong, hex] : c.answers) {
      ASSERT_EQ((c.onLong ? d.longCol : d.shortCol)->Write(c.request), 0u);
      EXPECT_EQ((onLong ? d.longCol : d.shortCol)->Read(), hex);
    }
  }
}

TEST_F(SimTest, AnInstancedRegisterKeepsOneValuePerSelectorAndAReadBackOverridesReads) {
  Plug("xppregs.sim", "xppregs");
  g_world->Do("set xppregs 0x07 010203");
  Collection c(PathsByUsage(0xC1F0).Path(0xFF00, 1));
  ASSERT_TRUE(c.Open());
  const std::pair<const char*, const char*> exchanges[] = {
      {"10008155070000", "10008155070000"},  // instance 7 as it starts
      {"100080551a5a00", "10008055000000"},  // low four bits 0xA: instance 10
      {"10008155aa0000", "100081551a5a00"},  // read through the same selector
      {"10008155070000", "10008155070000"},  // instance 7 untouched
  };
  for (const auto& [request, answer] : exchanges) {
    ASSERT_EQ(c.Write(request), 0u) << request;
    EXPECT_EQ(c.Read(), answer) << request;
  }
  g_world->Do("set xppregs 0x55 23aabb");
  ASSERT_EQ(c.Write("10008155030000"), 0u);
  EXPECT_EQ(c.Read(), "1000815523aabb") << "set chooses the instance by its byte 0";

  // A read-back answers reads only; writes still store, "off" shows them.
  g_world->Do("readback xppregs 0x07 999999");
  for (const char* request : {"10008107000000", "10008007040506", "10008107000000"}) {
    ASSERT_EQ(c.Write(request), 0u);
    EXPECT_EQ(c.Read(), request[5] == '1' ? "10008107999999" : "10008007000000") << request;
  }
  g_world->Do("readback xppregs 0x07 off");
  ASSERT_EQ(c.Write("10008107000000"), 0u);
  EXPECT_EQ(c.Read(), "10008107040506");
  EXPECT_EQ(g_world->Ask("readback xppregs 0x08 000000").status, "error unknown-register");
  EXPECT_EQ(g_world->Ask("readback xppregs 0x07 0102").status, "error bad-size");
  EXPECT_EQ(g_world->Ask("set xppregs 0x55 0102").status, "error bad-size");
}

// A 2.0 keyboard's features answer by function and parameters, as the host
// asks them on the short collection; the answers come on the long one.
TEST_F(SimTest, ProtocolTwoFeaturesAnswerByFunctionAndParameters) {
  Plug("kbd20.sim", "kbd20");
  const PathsByUsage paths(0xC120);
  Collection shortCol(paths.Path(0xFF00, 1)), longCol(paths.Path(0xFF00, 2));
  ASSERT_TRUE(shortCol.Open());
  ASSERT_TRUE(longCol.Open());
  auto L = [](std::string hex) { return hex + std::string(40 - hex.size(), '0'); };
  struct Case {
    const char* what;
    std::string request;  // on the short collection, or the long one when longer
    std::string answer;
  };
  auto Exchange = [&](const Case& c) {
    SCOPED_TRACE(std::string(c.what) + " " + c.request);
    Collection& to = c.request.size() > 14 ? longCol : shortCol;
    ASSERT_EQ(to.Write(c.request), 0u);
    EXPECT_EQ(longCol.Read(), L(c.answer));
  };
  const Case cases[] = {
      {"feature count: the highest index", "10ff0102000000", "11ff01020b"},
      {"feature set entry of a hidden feature", "10ff01120a0000", "11ff01121e0040"},
      {"feature set entry 0 is no entry", "10ff0112000000", "11ffff011202"},
      {"root: index and flags of an id", "10ff00021d4b00", "11ff00020b8000"},
      {"root: an id the device lacks", "10ff0002210000", "11ff0002000000"},
      {"root ping echoes its third byte", "10ff00120000a5", "11ff00120200a5"},
      {"feature info of an unknown feature", "10ff02021d4b00", "11ff02020102"},
      {"feature info of an id the device lacks", "10ff0202999900", "11ff02020000"},
      {"firmware entities", "10ff0302000000", "11ff030202"},
      {"main application entity", "10ff0312000000", "11ff031200414243120300450100000000000000"},
      {"boot loader entity", "10ff0312010000", "11ff031201424f5401010007"},
      {"no entity 2", "10ff0312020000", "11ffff031202"},
      {"name length", "10ff0402000000", "11ff040215"},
      {"name from offset 0", "10ff0412000000", "11ff0412" + HexOf(reinterpret_cast<const uint8_t*>("Simulated Keyboa"), 16)},
      {"name from offset 16", "10ff0412100000", "11ff0412" + HexOf(reinterpret_cast<const uint8_t*>("rd 20"), 5)},
      {"name beyond its end", "10ff0412150000", "11ff0412"},
      {"device type", "10ff0422000000", "11ff042200"},
      {"battery state", "10ff0502000000", "11ff0502640000"},
      {"battery capability", "10ff0512000000", "11ff0512040680020a"},
      {"control count", "10ff0602000000", "11ff060203"},
      {"control 1", "10ff0612010000", "11ff0612004500451100"},
      {"Fn inversion as plugged", "10ff0702000000", "11ff070200"},
      {"Fn inversion written", "10ff0712010000", "11ff071201"},
      {"Fn inversion read back", "10ff0702000000", "11ff070201"},
      {"encryption, as configured", "10ff0802000000", "11ff080201"},
      {"layout, as configured", "10ff0902000000", "11ff09021f"},
      {"an answer for one parameter", "10ff0b12050000", "11ff0b12aabb"},
      {"the same function, another parameter", "10ff0b12060000", "11ffff0b1207"},
      {"on the long collection", L("11ff061202"), "11ff06120050005004"},
      {"unknown feature index", "10ff0c02000000", "11ffff0c0206"},
  };
  for (const Case& c : cases) Exchange(c);
  // The host's writes are logged, the state it wrote is the device's.
  EXPECT_EQ(zephsim::Field(g_world->Do("features kbd20").lines.at(6), "written"), "01");
  EXPECT_EQ(zephsim::Field(g_world->Do("features kbd20").lines.at(6), "id"), "0x40a0");

  // One chosen call fails with the 0xFF code given, until cleared; the
  // other calls of that feature still answer.
  g_world->Do("fail kbd20 0x0001 1/05 0x05");
  g_world->Do("fail kbd20 0x0000 1 7");
  for (const Case& c : {Case{"chosen entry", "10ff0112050000", "11ffff011205"},
                        Case{"another entry", "10ff0112040000", "11ff0112000500"},
                        Case{"the ping answered as an unknown function", "10ff0012000000", "11ffff001207"}})
    Exchange(c);
  g_world->Do("fail kbd20 clear");
  Exchange({"cleared", "10ff0112050000", "11ff0112100000"});
  EXPECT_FALSE(g_world->Ask("fail kbd20 0x0001 1/zz 5").ok);
  EXPECT_FALSE(g_world->Ask("fail nobody 0x0001 1 5").ok);

  // Events carry software id 0: battery (0x1000), controls held (0x1B00),
  // any feature's event n.
  g_world->Do("battery kbd20 50 1");
  EXPECT_EQ(longCol.Read(), L("11ff0500320001"));
  Exchange({"battery state after the event", "10ff0502000000", "11ff0502320001"});
  g_world->Do("controls kbd20 0x45 0x50");
  EXPECT_EQ(longCol.Read(), L("11ff060000450050"));
  g_world->Do("controls kbd20");
  EXPECT_EQ(longCol.Read(), L("11ff0600"));
  g_world->Do("event kbd20 0x4520 event=1 aa55");
  EXPECT_EQ(longCol.Read(), L("11ff0910aa55"));
  EXPECT_FALSE(g_world->Ask("event kbd20 0x2100 00").ok) << "a feature the device lacks";
  EXPECT_FALSE(g_world->Ask("controls kbd20 1 2 3 4 5").ok);
  EXPECT_FALSE(g_world->Ask("event kbd20 0x1000 event=16 00").ok);
}

// Between two plugs the description changes, as a firmware update changes
// a device: a line replaces the line of its key and slot, or a slot is
// dropped; a plugged device cannot be changed, a bad edit changes nothing.
TEST_F(SimTest, ADescriptionChangesBetweenPlugs) {
  Plug("kbd20.sim", "kbd20");
  EXPECT_EQ(g_world->Ask("edit kbd20 firmware 0 0 ABC 0x1204 0x0045 1").status, "error in-use kbd20");
  g_world->Do("unplug kbd20");
  g_world->Do("edit kbd20 firmware 0 0 ABC 0x1204 0x0045 1");
  g_world->Do("edit kbd20 battery-capability levels=2");
  g_world->Do("edit kbd20 drop answer 11");
  g_world->Do("edit kbd20 drop feature 11");
  // Any bytes for a name or a prefix, and a length beyond the name.
  g_world->Do("edit kbd20 devicename-hex 41 0d 0a 42");
  g_world->Do("edit kbd20 namelength 30");
  g_world->Do("edit kbd20 firmware 1 1 0x2f3a2e 0x0101 0x0007");
  EXPECT_EQ(g_world->Ask("edit kbd20 drop feature 9").status.rfind("error bad-description", 0), 0u)
      << "an answer still names feature 9";
  EXPECT_FALSE(g_world->Ask("edit kbd20 name other").ok);
  EXPECT_FALSE(g_world->Ask("edit kbd20 feature 5 0x10000").ok);
  g_world->Do("plug kbd20");
  const PathsByUsage paths(0xC120);
  Collection shortCol(paths.Path(0xFF00, 1)), longCol(paths.Path(0xFF00, 2));
  ASSERT_TRUE(longCol.Open());
  auto L = [](std::string hex) { return hex + std::string(40 - hex.size(), '0'); };
  const std::pair<const char*, std::string> exchanges[] = {
      {"10ff0102000000", "11ff01020a"},
      {"10ff0312000000", "11ff031200414243120400450100000000000000"},
      {"10ff0512000000", "11ff051202"},
      {"10ff0902000000", "11ff09021f"},
      {"10ff01120b0000", "11ffff011202"},
      {"10ff0412000000", "11ff0412410d0a42"},
      {"10ff0402000000", "11ff04021e"},
      {"10ff0412040000", "11ff0412"},
      {"10ff0312010000", "11ff0312012f3a2e01010007"},
  };
  for (const auto& [request, answer] : exchanges) {
    ASSERT_EQ(shortCol.Write(request), 0u);
    EXPECT_EQ(longCol.Read(), L(answer)) << request;
  }
  EXPECT_EQ(g_world->Do("features kbd20").lines.size(), 10u);

  // Behind a receiver its answers and events carry its slot.
  g_world->Do("unplug kbd20");
  Plug("receiver.sim", "receiver");
  const PathsByUsage receiver(0xC52F);
  Collection rShort(receiver.Path(0xFF00, 1)), rLong(receiver.Path(0xFF00, 2));
  ASSERT_TRUE(rLong.Open());
  g_world->Do("pair receiver 3 kbd20");
  EXPECT_EQ(rShort.Read(), "100341040020c1") << "its connection";
  ASSERT_EQ(rShort.Write("10030602000000"), 0u);
  EXPECT_EQ(rLong.Read(), L("1103060203"));
  g_world->Do("controls kbd20 0x45");
  EXPECT_EQ(rLong.Read(), L("110306000045"));
}

TEST_F(SimTest, SilenceAndALateAnswer) {
  Plug("mouse10.sim", "mouse10");
  const PathsByUsage paths(0xC01E);
  Collection c(paths.Path(0xFF00, 1));
  ASSERT_TRUE(c.Open());

  // Silence: the first request gets nothing, so the first report read is
  // the answer to the second.
  g_world->Do("fault mouse10 1 silence");
  ASSERT_EQ(c.Write("10008100000000"), 0u);
  ASSERT_EQ(c.Write("10008107000000"), 0u);
  EXPECT_EQ(c.Read(), "10008107073000");

  // Late: no sooner than the description's delay plus the lateness.
  g_world->Do("fault mouse10 1 late 250");
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  ASSERT_EQ(c.Write("10008107000000"), 0u);
  EXPECT_EQ(c.Read(), "10008107073000");
  QueryPerformanceCounter(&t1);
  EXPECT_GE((t1.QuadPart - t0.QuadPart) * 1000 / f.QuadPart, 253);

  // Early: one answer at once, the device's own after its delay (set here
  // to 400 ms); alone, only the first. The world stamps the second no
  // sooner than the delay after the write it read.
  g_world->Do("delay mouse10 400");
  g_world->Do("fault mouse10 1 early");
  g_world->Do("fault mouse10 1 early alone");
  QueryPerformanceCounter(&t0);
  ASSERT_EQ(c.Write("10008107000000"), 0u);
  EXPECT_EQ(c.Read(), "10008107073000");
  EXPECT_EQ(c.Read(), "10008107073000");
  QueryPerformanceCounter(&t1);
  EXPECT_GE((t1.QuadPart - t0.QuadPart) * 1000 / f.QuadPart, 400);
  ASSERT_EQ(c.Write("10008100000000"), 0u);
  EXPECT_EQ(c.Read(), "10008100000000");
  EXPECT_EQ(c.Read(800), "") << "no second answer";
  g_world->Do("delay mouse10 3");

  // An open refused once with access denied, then allowed.
  g_world->Do("fault mouse10 1 deny");
  Collection refused(paths.Path(0xFF00, 1));
  EXPECT_FALSE(refused.Open());
  EXPECT_EQ(refused.OpenError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Collection allowed(paths.Path(0xFF00, 1));
  EXPECT_TRUE(allowed.Open());
}

TEST_F(SimTest, ReceiverNotificationsAndTheDevicesItAnnounces) {
  Plug("receiver.sim", "receiver");
  ASSERT_TRUE(g_world->Load("keyboard-wireless.sim"));
  ASSERT_TRUE(g_world->Load("mouse10.sim"));
  const PathsByUsage paths(0xC52F);
  Collection c(paths.Path(0xFF00, 1));
  ASSERT_TRUE(c.Open());
  g_world->Do("pair receiver 1 keyboard-wireless");
  EXPECT_EQ(c.Read(), "10014104011120");
  g_world->Do("range keyboard-wireless out");
  EXPECT_EQ(c.Read(), "10014104411120");
  g_world->Do("range keyboard-wireless in");
  EXPECT_EQ(c.Read(), "10014104011120");
  // The host asks for the connected devices: the answer, then one
  // notification per child.
  ASSERT_EQ(c.Write("10ff8002020000"), 0u);
  EXPECT_EQ(c.Read(), "10ff8002000000");
  EXPECT_EQ(c.Read(), "10014104011120");
  g_world->Do("wheel keyboard-wireless -1 2");
  EXPECT_EQ(c.Read(), "100105ff020000");
  g_world->Do("battery keyboard-wireless 30 2");
  EXPECT_EQ(c.Read(), "1001071e020000");
  g_world->Do("unpair receiver 1");
  EXPECT_EQ(c.Read(), "10014002000000");
  EXPECT_FALSE(g_world->Ask("pair receiver 1 receiver").ok);
  EXPECT_FALSE(g_world->Ask("pair receiver 9 mouse10").ok);
}

TEST_F(SimTest, AReceiverAnnouncesEachRadioFamilyCountsItsConnectedDevicesAndGivesTheirPairingInformation) {
  Plug("xpprcv.sim", "xpprcv");
  for (const char* file : {"xppwmouse.sim", "xppwpocket.sim", "xppfkbd.sim", "xppbkbd.sim"})
    ASSERT_TRUE(g_world->Load(file)) << file;
  const PathsByUsage paths(0xC130);
  Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(l.Open());
  auto ask = [&](const std::string& request) { EXPECT_EQ(s.Write(request), 0u) << request; };
  auto longAnswer = [](const std::string& head) { return head + std::string(40 - head.size(), '0'); };

  // The maker's radio (kind, radio id), 27 MHz (radio, channel, sub-device
  // id), Bluetooth (maker bit with the address selector, product id).
  g_world->Do("pair xpprcv 1 xppwmouse");
  EXPECT_EQ(s.Read(), "10014104023110");
  g_world->Do("pair xpprcv 2 xppfkbd");
  EXPECT_EQ(s.Read(), "10024102010135");
  g_world->Do("pair xpprcv 3 xppbkbd");
  EXPECT_EQ(s.Read(), "100341018136b0");
  ask("10ff8102000000");
  EXPECT_EQ(s.Read(), "10ff8102000300") << "three connected";
  ask("10ff8002020000");
  for (const char* n : {"10ff8002000000", "10014104023110", "10024102010135", "100341018136b0"}) EXPECT_EQ(s.Read(), n);
  g_world->Do("range xppwmouse out");
  EXPECT_EQ(s.Read(), "10014104423110");
  ask("10ff8102000000");
  EXPECT_EQ(s.Read(), "10ff8102020200") << "one out of range (byte 0 as last written)";

  // Pairing information by its echoed selector: serial, name, address.
  ask("10ff83b5300000");
  EXPECT_EQ(l.Read(), longAnswer("11ff83b53011223344"));
  ask("10ff83b5410000");
  EXPECT_EQ(s.Read(), "10ff8f83b50300") << "slot 2 has no name";
  ask("10ff83b5030000");
  EXPECT_EQ(l.Read(), longAnswer("11ff83b503a1b2c3d4"));
  g_world->Do("pair xpprcv 4 xppwpocket");
  EXPECT_EQ(s.Read(), "10044104029910");
  ask("10ff83b5430000");
  EXPECT_EQ(l.Read(), longAnswer("11ff83b5430c506f636b6574204d6f757365"));

  // A link loss keeps the pairing, out of range; a reconnection changes the link.
  g_world->Do("disconnect xppfkbd 1");
  EXPECT_EQ(s.Read(), "10024001000000");
  ask("10028100000000");
  EXPECT_EQ(s.Read(), "10028f81000900");
  g_world->Do("reconnect xppfkbd channel=3 secured=1");
  EXPECT_EQ(s.Read(), "10024102810335");
  EXPECT_FALSE(g_world->Ask("reconnect xppfkbd channel=4").ok);

  // A pairing forgotten silently: no notification, its slot answers empty.
  g_world->Do("forget xpprcv 4");
  ask("10048100000000");
  EXPECT_EQ(s.Read(), "10048f81000800");

  // Announcements before the count's answer, or one fewer than counted.
  g_world->Do("range xppwmouse in");
  EXPECT_EQ(s.Read(), "10014104023110");
  g_world->Do("scan xpprcv early");
  ask("10ff8102000000");
  for (const char* n : {"10014104023110", "10024102810335", "100341018136b0", "10ff8102020300"}) EXPECT_EQ(s.Read(), n);
  ask("10ff8002020000");
  EXPECT_EQ(s.Read(), "10ff8002000000");
  g_world->Do("scan xpprcv short");
  ask("10ff8102000000");
  EXPECT_EQ(s.Read(), "10ff8102020400");
  EXPECT_EQ(s.Read(200), "") << "nothing more";
  EXPECT_FALSE(g_world->Ask("scan xpprcv later").ok);
  EXPECT_FALSE(g_world->Ask("forget xpprcv 4").ok) << "the slot is empty";
}

TEST_F(SimTest, TwoProcessesReadingOneDeviceBothGetEveryReportInOrder) {
  Plug("mouse10.sim", "mouse10");
  const std::string path = PathsByUsage(0xC01E).Path(0xFF00, 1);
  Collection mine(path);
  ASSERT_TRUE(mine.Open());

  TempDir dir;
  const std::wstring out = dir.Path() + L"reports.txt";
  const std::wstring program = TestDir() + L"zephsimreader.exe";
  ChildProcess reader;
  constexpr int kCount = 300;
  ASSERT_TRUE(reader.Start(program, L"\"" + program + L"\" " + Widen(g_world->Setting()) + L" \"" + Widen(path) + L"\" " +
                                        std::to_wstring(kCount) + L" \"" + out + L"\""));
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& l : g_world->Ask("list").lines)
      if (l.rfind("open ", 0) == 0 && zephsim::Field(l, "pid") == std::to_string(reader.Pid())) return true;
    return false;
  }));
  g_world->Do("burst mouse10 " + std::to_string(kCount));
  for (int i = 0; i < kCount; ++i) {
    const uint8_t n[4] = {uint8_t(i), uint8_t(i >> 8), 0, 0};
    ASSERT_EQ(mine.Read(), "10007e" + HexOf(n, 4)) << i;
  }
  ASSERT_EQ(reader.Wait(kWait), std::optional<DWORD>(0));
  const std::string theirs = ReadFileBytes(out);
  std::string expected;
  for (int i = 0; i < kCount; ++i) {
    const uint8_t n[4] = {uint8_t(i), uint8_t(i >> 8), 0, 0};
    expected += "10007e" + HexOf(n, 4) + "\n";
  }
  EXPECT_EQ(theirs, expected);
}

// Messages of a window, as WM_DEVICECHANGE brought them.
struct Seen {
  WPARAM event;
  DWORD type;
  std::string path;
  HANDLE handle;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DEVICECHANGE && lp) {
    auto* h = reinterpret_cast<DEV_BROADCAST_HDR*>(lp);
    Seen s{wp, h->dbch_devicetype, "", nullptr};
    if (h->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) s.path = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(lp)->dbcc_name;
    if (h->dbch_devicetype == DBT_DEVTYP_HANDLE) s.handle = reinterpret_cast<DEV_BROADCAST_HANDLE*>(lp)->dbch_handle;
    g_seen.push_back(s);
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

bool Pumped(const std::function<bool()>& done) {
  return WaitFor([&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return done();
  });
}
bool SeenEvent(WPARAM event, DWORD type, const std::string& path, HANDLE handle) {
  for (const Seen& s : g_seen)
    if (s.event == event && s.type == type && (path.empty() || _stricmp(s.path.c_str(), path.c_str()) == 0) &&
        (!handle || s.handle == handle))
      return true;
  return false;
}

TEST_F(SimTest, UnplugReachesTheWindowAndEndsTheIoAndAPlugAnnouncesTheDeviceAgain) {
  Plug("mouse10.sim", "mouse10");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "ZephSimTestWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HDEVNOTIFY byClass = WndRegisterClassChangeNotifications(window, kHidInterface);
  ASSERT_NE(byClass, nullptr);

  for (const std::string removal : {"surprise", "orderly", "unnoticed"}) {
    SCOPED_TRACE(removal);
    const bool orderly = removal == "orderly", noticed = removal != "unnoticed";
    g_seen.clear();
    const std::string path = PathsByUsage(0xC01E).Path(0xFF00, 1);
    Collection c(path);
    ASSERT_TRUE(c.Open());
    HDEVNOTIFY byHandle = WndRegisterHandleChangeNotifications(window, c.Handle());
    ASSERT_NE(byHandle, nullptr);
    c.Arm();
    g_world->Do("unplug mouse10 " + removal);
    // Once the unplug is answered no instance of the device's pipe listens:
    // the next plug's opens would reach it and fail.
    HANDLE stale = CreateFileW(zephsim::DevicePipeName(g_world->Name(), path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(stale, INVALID_HANDLE_VALUE) << "a listening instance of the gone device's pipe";
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
    ASSERT_TRUE(Pumped([&] {
      return SeenEvent(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, path, nullptr) &&
             (!noticed || SeenEvent(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_HANDLE, "", c.Handle()));
    }));
    EXPECT_EQ(SeenEvent(DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_HANDLE, "", c.Handle()), orderly);
    // The query comes before every removal message.
    for (const Seen& s : g_seen) {
      if (s.event == DBT_DEVICEREMOVECOMPLETE) break;
      if (s.event == DBT_DEVICEQUERYREMOVE) {
        EXPECT_TRUE(orderly);
        break;
      }
    }
    EXPECT_EQ(c.Read(), "error:1167");
    EXPECT_EQ(c.Write("10008107000000"), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    Collection gone(path);
    EXPECT_FALSE(gone.Open());
    WndUnregisterDeviceChangeNotifications(byHandle);

    g_world->Do("plug mouse10");
    ASSERT_TRUE(Pumped([&] { return SeenEvent(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, path, nullptr); }));
    // The messages come one at a time in order: past the arrival, none is
    // still on its way.
    EXPECT_EQ(SeenEvent(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_HANDLE, "", c.Handle()), noticed);
    Collection again(path);
    ASSERT_TRUE(again.Open()) << again.OpenError();
    ASSERT_EQ(again.Write("10008107000000"), 0u);
    EXPECT_EQ(again.Read(), "10008107073000");
  }
  WndUnregisterDeviceChangeNotifications(byClass);
  DestroyWindow(window);
}

// A display keyboard's memory (the display family): erase, copy of sector
// 1 and the checksums on 0xA0, reads on 0xA2, flash that keeps the AND of
// old and new bytes, the journal of what the host did and failures ordered
// by `memory ... fail`.
TEST_F(SimTest, ADisplayKeyboardsMemoryErasesCopiesAndChecksumsItsSectors) {
  Plug("xppqk1000.sim", "xppqk1000");
  const PathsByUsage paths(0xC116);
  Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(l.Open());
  // A field of an answer line ("key=value" words).
  auto field = [](const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? std::string() : line.substr(at + key.size() + 1, line.find(' ', at) - at - key.size() - 1);
  };
  auto dump = [&](int sector) {
    const auto lines = g_world->Do("memory xppqk1000 dump " + std::to_string(sector)).lines;
    return lines.empty() ? std::string() : field(lines[0], "hex");
  };
  EXPECT_EQ(dump(31), std::string(1024, 'f')) << "erased at the load";
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 1 0f0f0f0f").ok);
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 9 3c3c").ok);
  ASSERT_TRUE(g_world->Do("memory xppqk1000 journal clear").ok);
  // A copy without an erase keeps the AND of both.
  ASSERT_EQ(l.Write("110282a0" "03000100000009000000020000000000"), 0u);
  EXPECT_EQ(s.Read(), "100282a0000000");
  EXPECT_EQ(dump(9).substr(0, 8), "0c0c0f0f");
  ASSERT_EQ(l.Write("110282a0" "02000000000009000000000000000000"), 0u);
  EXPECT_EQ(s.Read(), "100282a0000000");
  EXPECT_EQ(dump(9), std::string(1024, 'f'));
  ASSERT_EQ(l.Write("110282a0" "03000100000009000000020000000000"), 0u);
  EXPECT_EQ(s.Read(), "100282a0000000");
  EXPECT_EQ(dump(9), dump(1));
  // The checksums of the 32 sectors into (1, 0), read back in four blocks.
  ASSERT_EQ(l.Write("110282a0" "04000000000001000000000000000000"), 0u);
  EXPECT_EQ(s.Read(), "100282a0000000");
  ASSERT_EQ(s.Write("100283a2010800"), 0u);
  const std::string block = l.Read();
  EXPECT_EQ(block.substr(0, 8), "110283a2");
  EXPECT_EQ(block.substr(8), dump(1).substr(32, 32)) << "sectors 8 to 15";
  // A failed erase answers an error and leaves the sector.
  ASSERT_TRUE(g_world->Do("memory xppqk1000 fail erase 9 1 4").ok);
  ASSERT_EQ(l.Write("110282a0" "02000000000009000000000000000000"), 0u);
  EXPECT_EQ(s.Read(), "10028f82a00400");
  EXPECT_EQ(dump(9).substr(0, 8), "0f0f0f0f");
  ASSERT_EQ(s.Write("100283a2090000"), 0u);
  EXPECT_EQ(l.Read().substr(0, 16), "110283a20f0f0f0f");
  ASSERT_TRUE(g_world->Do("memory xppqk1000 fail read 9 1").ok);
  ASSERT_EQ(s.Write("100283a2090000"), 0u);
  EXPECT_EQ(s.Read(), "10028f83a20300");
  const auto journal = g_world->Do("memory xppqk1000 journal").lines;
  std::vector<std::string> ops;
  for (const std::string& line : journal)
    ops.push_back(field(line, "op") + " " + field(line, "sector") + (field(line, "failed") == "1" ? " failed" : ""));
  EXPECT_EQ(ops, (std::vector<std::string>{"copy 9", "erase 9", "copy 9", "checksums 1", "read 1", "erase 9 failed",
                                           "read 9", "read 9 failed"}));
}

// What the first display keyboard holds, decoded: its name text (register
// 0x34), a menu at an address, a feedback key's sequence through its table
// at (26, 0); and the keyboard pulled out at the step of a flash update
// that `memory ... unplug` names, before it answers that step.
TEST_F(SimTest, ADisplayKeyboardDecodesItsNameMenusAndFeedbackAndGoesAtTheUpdateStepAsked) {
  Plug("xppqk1000.sim", "xppqk1000");
  const PathsByUsage paths(0xC116);
  auto field = [](const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? std::string() : line.substr(at + key.size() + 1, line.find(' ', at) - at - key.size() - 1);
  };
  auto hexText = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += HexOf(&c, 1);
    return out;
  };
  {
    Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(l.Open());
    ASSERT_EQ(l.Write("11028234" "0601" + hexText("Hello") + std::string(18, '0')), 0u);
    EXPECT_EQ(s.Read(), "10028234000000");
  }
  EXPECT_EQ(g_world->Do("memory xppqk1000 name").lines, (std::vector<std::string>{"name count=6 flag=1 chars=Hello"}));

  // A menu of two entries, the first linked to (6, 0).
  const std::string menu = hexText("Back       Enter") + "02000000" + hexText("Keen A          ") + "070600" + "00" +
                           hexText("Radio           ") + "08ffff" + "00";
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 5 " + menu).ok);
  EXPECT_EQ(g_world->Do("memory xppqk1000 menu 5 0").lines,
            (std::vector<std::string>{"menu sector=5 word=0 entries=2 header=Back%20%20%20%20%20%20%20Enter",
                                      "entry n=1 id=7 sector=6 word=0 chars=Keen%20A%20%20%20%20%20%20%20%20%20%20",
                                      "entry n=2 id=8 sector=255 word=255 chars=Radio%20%20%20%20%20%20%20%20%20%20%20"}));
  // Feedback key 1: its table entry names (27, 16), a sequence that begins
  // with 0x01: a span and a text of (27, 0).
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 26 0000" "1b10").ok);
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 27 " + hexText("Sync") + std::string(56, 'f') + "01201e1f65" "104e1b1b0004" "00").ok);
  EXPECT_EQ(g_world->Do("memory xppqk1000 feedback 1").lines,
            (std::vector<std::string>{"feedback key=1 sector=27 word=16", "draw op=span x=30 y=31 right=101",
                                      "draw op=text mode=0 x=78 y=27 sector=27 word=0 count=4 hex=53796e63 chars=Sync"}));

  auto journal = [&] {
    std::vector<std::string> ops;
    for (const std::string& line : g_world->Do("memory xppqk1000 journal take").lines)
      ops.push_back(field(line, "op") + " " + field(line, "sector") + " " + field(line, "length"));
    return ops;
  };
  auto gone = [&](Collection& s) {
    EXPECT_EQ(s.Read(), "error:1167");
    const auto list = g_world->Do("list").lines;
    return !list.empty() && field(list[0], "state") == "unplugged";
  };
  // Unplugged right after the erase of sector 9: that erase is not answered.
  ASSERT_TRUE(g_world->Do("memory xppqk1000 unplug erase 9").ok);
  ASSERT_TRUE(g_world->Do("memory xppqk1000 set 9 00").ok);
  journal();
  {
    Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(l.Open());
    ASSERT_EQ(l.Write("110282a0" "02000000000008000000000000000000"), 0u);
    EXPECT_EQ(s.Read(), "100282a0000000") << "another sector's erase is answered";
    ASSERT_EQ(l.Write("110282a0" "02000000000009000000000000000000"), 0u);
    EXPECT_TRUE(gone(s));
  }
  EXPECT_EQ(journal(), (std::vector<std::string>{"erase 8 512", "erase 9 512", "unplug 9 0"}));
  EXPECT_EQ(field(g_world->Do("memory xppqk1000 dump 9").lines[0], "hex"), std::string(1024, 'f')) << "erased";

  // Plugged again: at frame 3 of the second whole upload into sector 1.
  g_world->Do("plug xppqk1000");
  ASSERT_TRUE(g_world->Do("memory xppqk1000 unplug upload 2 3").ok);
  {
    Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(l.Open());
    // 9 header bytes and 512 data bytes in frames of 16, unacknowledged.
    std::string data = "010100000002000000" + std::string(1024, 'a');
    data += std::string(32 * 33 - data.size(), '0');
    auto frame = [&](unsigned k) {
      const uint8_t head[2] = {static_cast<uint8_t>(k ? 0x91 : 0x90), static_cast<uint8_t>(k)};
      return l.Write("1102" + HexOf(head, 2) + data.substr(32 * k, 32));
    };
    for (unsigned k = 0; k < 33; ++k) ASSERT_EQ(frame(k), 0u) << k;
    // The world reads the frames on its own thread.
    std::vector<std::string> first;
    EXPECT_TRUE(WaitFor([&] {
      for (const std::string& op : journal()) first.push_back(op);
      return !first.empty();
    }));
    EXPECT_EQ(first, (std::vector<std::string>{"upload 1 512"}));
    for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(frame(k), 0u) << k;
    EXPECT_TRUE(gone(s));
  }
  EXPECT_EQ(journal(), (std::vector<std::string>{"unplug 1 48"}));
  g_world->Do("plug xppqk1000");
  ExpectRefused({
      {"memory xppqk1000 unplug erase 1", "error usage"},
      {"memory xppqk1000 unplug upload 0 3", "error usage"},
      {"memory xppqk1000 unplug upload 1", "error usage"},
      {"memory xppqk1000 unplug later", "error usage"},
      {"memory xppqk1000 menu 5", "error usage"},
      {"memory xppqk1000 feedback 255", "error usage"},
  });
  ASSERT_TRUE(g_world->Do("memory xppqk1000 unplug clear").ok);
}

// A display keyboard: the display's registers keep what the host writes,
// and `display` sends its notifications under the display's index and the
// clear key as the keyboard's consumer key.
TEST_F(SimTest, ADisplayKeyboardKeepsItsDisplayRegistersAndSendsTheDisplaysNotifications) {
  Plug("xpplcd.sim", "xpplcd");
  const PathsByUsage paths(0xC115);
  Collection s(paths.Path(0xFF00, 1)), l(paths.Path(0xFF00, 2));
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(l.Open());
  const std::string text = "0123456789abcdef3031323334353637";
  ASSERT_EQ(l.Write("11028241" + text), 0u);
  EXPECT_EQ(s.Read(), "10028241000000");
  ASSERT_EQ(s.Write("10028341000000"), 0u);
  EXPECT_EQ(l.Read(), "11028341" + text);
  ASSERT_EQ(s.Write("10028012111213"), 0u);
  EXPECT_EQ(s.Read(), "10028012000000");
  ASSERT_EQ(s.Write("10028112000000"), 0u);
  EXPECT_EQ(s.Read(), "10028112111213");
  ASSERT_EQ(s.Write("10028140000000"), 0u);
  EXPECT_EQ(s.Read(), "10028140000000") << "the memory is ready";

  g_world->Do("display xpplcd calc 12345.67");
  EXPECT_EQ(l.Read(), "11020a" "31323334352e3637" "2020202020202020" "00");
  g_world->Do("display xpplcd menu 0x0102");
  EXPECT_EQ(s.Read(), "10020b02010000");
  g_world->Do("display xpplcd backlight 01");
  EXPECT_EQ(s.Read(), "10021701000000");
  g_world->Do("display xpplcd info 01 02");
  EXPECT_EQ(s.Read(), "10024b01020000");
  g_world->Do("display xpplcd clearkey");
  EXPECT_EQ(s.Read(), "10000383020000");
  EXPECT_EQ(s.Read(), "10000300000000");

  ASSERT_TRUE(g_world->Load("mouse10.sim"));
  ExpectRefused({
      {"display mouse10 calc 1", "error no-display"},
      {"display xpplcd calc 12345678901234567", "error too-long"},
      {"display xpplcd calc", "error usage"},
      {"display xpplcd menu 0x10000", "error usage"},
      {"display xpplcd info 0102030405", "error usage"},
      {"display xpplcd beep", "error usage"},
      {"display nosuch calc 1", "error unknown-device"},
  });
}

// The order in which the driver is to report a display keyboard's keyboard
// and display: its description's until a request changes it; asked by
// vendor and product as the debugging module asks it.
TEST_F(SimTest, ADisplayKeyboardsArrivalOrderIsItsDescriptionsUntilARequestChangesIt) {
  Plug("xppqk1000.sim", "xppqk1000");
  Plug("mouse10.sim", "mouse10");
  TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    const std::string path = Narrow(dir.Path()) + name;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
    return path;
  };
  const std::string early = write("early.sim", "name early\nkind keyboard\nvid 0x2F1D\npid 0xC1F0\ndisplay 2\narrival display-first\n");
  ASSERT_TRUE(g_world->Do("load " + early).ok);
  g_world->Do("plug early");
  const auto order = [](const char* ids) { return g_world->Ask(std::string("arrivalorder ") + ids).status; };
  EXPECT_EQ(order("0x2F1D 0xC116"), "ok keyboard-first");
  EXPECT_EQ(order("0x2F1D 0xC1F0"), "ok display-first");
  EXPECT_TRUE(g_world->Do("arrival xppqk1000 display-first").ok);
  EXPECT_EQ(order("0x2F1D 0xC116"), "ok display-first");
  EXPECT_TRUE(g_world->Do("arrival xppqk1000 keyboard-first").ok);
  EXPECT_EQ(order("0x2F1D 0xC116"), "ok keyboard-first");
  // A device without a display child has nothing to report first.
  EXPECT_TRUE(g_world->Do("arrival mouse10 display-first").ok);
  EXPECT_EQ(order("0x1D7A 0xC01E"), "ok keyboard-first");
  g_world->Do("unplug early");
  ExpectRefused({
      {"arrivalorder 0x2F1D 0xC1F0", "error not-present"},
      {"arrivalorder 0x2F1D", "error usage"},
      {"arrival xppqk1000 sideways", "error usage"},
      {"arrival nosuch display-first", "error usage"},
      {"load " + write("bad.sim", "name bad\narrival sideways\n"), "error bad-description line 2"},
  });
  EXPECT_EQ(order("0x2F1D 0xC116"), "ok keyboard-first");
}

TEST_F(SimTest, BadControlRequestsGetAnErrorAndTheWorldServesOn) {
  Plug("mouse10.sim", "mouse10");
  TempDir dir;
  const std::string broken = Narrow(dir.Path()) + "broken.sim";
  {
    HANDLE f = CreateFileA(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char text[] = "name broken\ncollection 0xFF00 1 id=0x10 in=300 out=7\n";
    DWORD n;
    WriteFile(f, text, sizeof text - 1, &n, nullptr);
    CloseHandle(f);
  }
  ExpectRefused({
      {"frobnicate", "error unknown-verb"},
      {"plug nosuch", "error unknown-device"},
      {"send nosuch 10", "error unknown-device"},
      {"send mouse10 1g00", "error bad-hex"},
      {"send mouse10 100", "error bad-hex"},
      {"send mouse10 10 00 05 01 00 00 00 00", "error too-long"},
      {"send mouse10 77 00", "error no-collection"},
      {"load " + broken, "error bad-description line 2"},
      {"load C:\\no\\such\\file.sim", "error cannot-read"},
      {"fault mouse10 0 busy", "error usage"},
      {"fault mouse10 1 error", "error usage"},
      {"fault mouse10 1 busy reg=0x100", "error usage"},
      {"unplug mouse10 gently", "error usage"},
      {"readback mouse10 0x07", "error usage"},
      {"set mouse10 0x07 0102", "error bad-size"},
      {"fault mouse10 1 early now", "error usage"},
      {"delay mouse10 -1", "error usage"},
      {"noise mouse10 5 seed=x", "error usage"},
      {"wheelrun mouse10 5 0", "error usage"},
      {"wheelrun mouse10 5 1001", "error usage"},
      {"wheelrun mouse10 5", "error usage"},
      {"recovery mouse10", "error usage"},
      {"recovery mouse10 mouse10", "error usage"},
      {"recovery mouse10 off", "error not-in-recovery mouse10"},
  });
  // A client gone in the middle of a line, and one whose line never ends.
  for (const std::string& raw : {std::string("plug mou"), std::string(zephsim::kMaxLine + 10, 'x')}) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(WaitFor([&] {
      pipe = CreateFileW(zephsim::ControlPipeName(g_world->Name()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      return pipe != INVALID_HANDLE_VALUE;
    }));
    DWORD n = 0;
    WriteFile(pipe, raw.data(), static_cast<DWORD>(raw.size()), &n, nullptr);
    CloseHandle(pipe);
  }
  const zephsim::Answer list = g_world->Do("list");
  ASSERT_EQ(list.lines.size(), 1u);
  EXPECT_NE(list.lines[0].find("state=plugged"), std::string::npos);
}

// Raw mouse input: a move of a simulated mouse is what the port's raw-input
// calls read back, and registrations are the world's to see and to slow down.
TEST_F(SimTest, AMoveIsReadAsRawMouseInputOfItsMouseCollection) {
  Plug("mouse10.sim", "mouse10");
  Plug("keyboard10.sim", "keyboard10");
  const zephsim::Answer move = g_world->Do("move mouse10 -3 7");
  unsigned long long input = 0, device = 0;
  ASSERT_TRUE(zephsim::ParseNumber(zephsim::Field(move.status, "input"), &input));
  ASSERT_TRUE(zephsim::ParseNumber(zephsim::Field(move.status, "device"), &device));
  const tDevPort* port = DevPort();
  HRAWINPUT hInput = reinterpret_cast<HRAWINPUT>(static_cast<uintptr_t>(input));

  UINT size = 0;
  EXPECT_EQ(port->pGetRawInputData(hInput, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
  EXPECT_EQ(size, sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE));
  RAWINPUT raw = {};
  size = sizeof raw;
  ASSERT_EQ(port->pGetRawInputData(hInput, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)), 48u);
  EXPECT_EQ(raw.header.dwType, static_cast<DWORD>(RIM_TYPEMOUSE));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(raw.header.hDevice), device);
  EXPECT_EQ(raw.data.mouse.lLastX, -3);
  EXPECT_EQ(raw.data.mouse.lLastY, 7);
  size = 10;
  EXPECT_EQ(port->pGetRawInputData(hInput, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  size = sizeof raw;
  EXPECT_EQ(port->pGetRawInputData(reinterpret_cast<HRAWINPUT>(0x1234), RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)),
            static_cast<UINT>(-1));

  // The device's name: its mouse collection under the mouse class.
  char name[256] = {};
  UINT chars = 5;
  EXPECT_EQ(port->pGetRawInputDeviceInfoA(raw.header.hDevice, RIDI_DEVICENAME, name, &chars), static_cast<UINT>(-1));
  const std::string expected = zephsim::Field(move.status, "name");
  EXPECT_EQ(chars, expected.size() + 1);
  chars = sizeof name;
  EXPECT_EQ(port->pGetRawInputDeviceInfoA(raw.header.hDevice, RIDI_DEVICENAME, name, &chars), expected.size() + 1);
  EXPECT_EQ(name, expected);
  EXPECT_EQ(expected.rfind("\\\\?\\hid#vid_1d7a&pid_c01e&mi_00&col01#", 0), 0u) << expected;
  EXPECT_NE(expected.find("#{378de44c-56ef-11d1-bc8c-00a0c91405dd}"), std::string::npos) << expected;
  std::string instance = zephsim::Field(move.status, "instance");
  EXPECT_EQ(instance.rfind("HID\\VID_1D7A&PID_C01E&MI_00&COL01\\", 0), 0u) << instance;
  // A device without a mouse collection names its first one.
  const std::string keyboard = zephsim::Field(g_world->Do("move keyboard10 1").status, "name");
  EXPECT_NE(keyboard, expected);
  EXPECT_FALSE(g_world->Ask("move nosuch 1 1").ok);

  // Registrations, their removal, and a world that makes them slow.
  RAWINPUTDEVICE mice = {1, 2, RIDEV_INPUTSINK, reinterpret_cast<HWND>(0x4242)};
  ASSERT_TRUE(port->pRegisterRawInputDevices(&mice, 1, sizeof mice));
  zephsim::Answer list = g_world->Do("rawregistrations");
  ASSERT_EQ(list.lines.size(), 1u);
  EXPECT_EQ(zephsim::Field(list.lines[0], "pid"), std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(zephsim::Field(list.lines[0], "hwnd"), std::to_string(0x4242));
  g_world->Do("rawdelay 300");
  RAWINPUTDEVICE remove = {1, 2, RIDEV_REMOVE, nullptr};
  // GetTickCount moves in coarse steps (289 ms were seen for this 300 ms
  // delay), so the delay is timed with the performance counter.
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  ASSERT_TRUE(port->pRegisterRawInputDevices(&remove, 1, sizeof remove));
  QueryPerformanceCounter(&t1);
  EXPECT_GE((t1.QuadPart - t0.QuadPart) * 1000 / f.QuadPart, 290);
  EXPECT_TRUE(g_world->Do("rawregistrations").lines.empty());
  EXPECT_FALSE(port->pRegisterRawInputDevices(&remove, 1, 3));
  // A reset forgets the moves and the delay.
  g_world->Do("reset");
  size = sizeof raw;
  EXPECT_EQ(port->pGetRawInputData(hInput, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)), static_cast<UINT>(-1));
}

// One device node of a pass over the devices of every class.
struct DevNode {
  DEVINST node;
  std::string instance, service, upper, lower;
};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property) {
  char buffer[512] = {};
  DWORD type = 0, size = 0;
  if (!DevPort()->pSetupDiGetDeviceRegistryPropertyA(set, info, property, &type, reinterpret_cast<PBYTE>(buffer),
                                                     sizeof buffer, &size))
    return "<" + std::to_string(GetLastError()) + ">";
  std::string out;
  for (const char* p = buffer; *p && p < buffer + size; p += strlen(p) + 1) out += (out.empty() ? "" : "|") + std::string(p);
  return (type == REG_SZ ? "sz:" : type == REG_MULTI_SZ ? "multi:" : "other:") + out;
}

std::vector<DevNode> DevicePass(DWORD flags) {
  std::vector<DevNode> out;
  HDEVINFO set = DevPort()->pSetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | flags);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  for (DWORD i = 0;; ++i) {
    SP_DEVINFO_DATA info = {sizeof info};
    if (!DevPort()->pSetupDiEnumDeviceInfo(set, i, &info)) break;
    char id[256] = {};
    DWORD size = 0;
    EXPECT_TRUE(DevPort()->pSetupDiGetDeviceInstanceIdA(set, &info, id, sizeof id, &size));
    out.push_back({info.DevInst, id, Property(set, &info, SPDRP_SERVICE), Property(set, &info, SPDRP_UPPERFILTERS),
                   Property(set, &info, SPDRP_LOWERFILTERS)});
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  DevPort()->pSetupDiDestroyDeviceInfoList(set);
  return out;
}

const DevNode* FindNode(const std::vector<DevNode>& nodes, const std::string& prefix) {
  for (const DevNode& n : nodes)
    if (n.instance.rfind(prefix, 0) == 0) return &n;
  return nullptr;
}

std::vector<std::string> BusRelations(const std::string& instance, CONFIGRET* result) {
  char list[1000];
  *result = DevPort()->pCM_Get_Device_ID_ListA(instance.c_str(), list, sizeof list, CM_GETIDLIST_FILTER_BUSRELATIONS);
  std::vector<std::string> out;
  if (*result == CR_SUCCESS)
    for (const char* p = list; *p; p += strlen(p) + 1) out.push_back(p);
  return out;
}

// The Windows view of the world: present and absent device nodes, their
// services, filters, states and problems, their bus relations and the
// configuration manager's walks by child and sibling.
TEST_F(SimTest, TheWindowsViewShowsNodesPresentAndAbsentWithTheirStates) {
  ASSERT_TRUE(g_world->Load("probemouse.sim"));
  ASSERT_TRUE(g_world->Load("probegone.sim"));
  ASSERT_TRUE(g_world->Load("probeunknown.sim"));
  g_world->Do("plug probemouse");
  g_world->Do("plug probeunknown");
  // Plugged once, then gone: its nodes stay known but absent.
  g_world->Do("unplug probeunknown");
  g_world->Do("phantom probegone");
  g_world->Do("devnode probemouse usb status=0x01806400 problem=0x16 upper=TUsbFilt lower=LowA,LowB");
  EXPECT_FALSE(g_world->Ask("devnode probemouse col9 status=1").ok);
  EXPECT_FALSE(g_world->Ask("devnode probemouse usb colour=1").ok);
  EXPECT_FALSE(g_world->Ask("phantom probemouse").ok);

  const std::vector<DevNode> all = DevicePass(0), present = DevicePass(DIGCF_PRESENT);
  // The hub and the mouse's composite, interface and three collection nodes
  // are present; the two absent products add theirs to the whole pass.
  EXPECT_EQ(present.size(), 6u);
  EXPECT_EQ(all.size(), 6u + 3u + 4u);
  const DevNode* usb = FindNode(present, "USB\\VID_2F1D&PID_C501\\PRB-M001");
  const DevNode* mi = FindNode(present, "USB\\VID_2F1D&PID_C501&MI_00\\");
  const DevNode* mouse = FindNode(present, "HID\\VID_2F1D&PID_C501&MI_00&COL01\\");
  const DevNode* vendor = FindNode(present, "HID\\VID_2F1D&PID_C501&MI_00&COL02\\");
  ASSERT_TRUE(usb && mi && mouse && vendor);
  EXPECT_EQ(usb->service, "sz:usbccgp");
  EXPECT_EQ(usb->upper, "multi:TUsbFilt");
  EXPECT_EQ(usb->lower, "multi:LowA|LowB");
  EXPECT_EQ(mi->service, "sz:HidUsb");
  EXPECT_EQ(mi->upper, "<13>");  // no such property: ERROR_INVALID_DATA
  EXPECT_EQ(mouse->service, "sz:mouhid");
  EXPECT_EQ(vendor->service, "<13>");
  EXPECT_EQ(FindNode(present, "USB\\VID_2F1D&PID_C503"), nullptr);
  EXPECT_NE(FindNode(all, "USB\\VID_2F1D&PID_C503\\PRB-G001"), nullptr);
  EXPECT_NE(FindNode(all, "HID\\VID_2F1D&PID_C5EE&MI_00&COL02\\"), nullptr);

  // States: the one set, the default of a started removable node; an absent
  // node has none.
  ULONG status = 0, problem = 0;
  EXPECT_EQ(DevPort()->pCM_Get_DevNode_Status(&status, &problem, usb->node, 0), CR_SUCCESS);
  EXPECT_EQ(status, 0x01806400u);
  EXPECT_EQ(problem, 0x16u);
  EXPECT_EQ(DevPort()->pCM_Get_DevNode_Status(&status, &problem, mouse->node, 0), CR_SUCCESS);
  EXPECT_EQ(status, 0x0180600Au);
  EXPECT_EQ(problem, 0u);
  EXPECT_EQ(DevPort()->pCM_Get_DevNode_Status(&status, &problem, FindNode(all, "USB\\VID_2F1D&PID_C503")->node, 0),
            CR_NO_SUCH_DEVINST);

  // Bus relations: the hub names the mouse and the stale phantom, not the
  // product that was unplugged; each node names its children.
  CONFIGRET cr = 0;
  const std::string hub = FindNode(present, "USB\\ROOT_HUB30\\")->instance;
  EXPECT_EQ(BusRelations(hub, &cr), (std::vector<std::string>{"USB\\VID_2F1D&PID_C503\\PRB-G001", "USB\\VID_2F1D&PID_C501\\PRB-M001"}));
  EXPECT_EQ(BusRelations(usb->instance, &cr), std::vector<std::string>{mi->instance});
  EXPECT_EQ(BusRelations(mi->instance, &cr).size(), 3u);
  EXPECT_TRUE(BusRelations(mouse->instance, &cr).empty());
  EXPECT_EQ(cr, CR_SUCCESS);
  BusRelations("USB\\VID_2F1D&PID_C503\\PRB-G001", &cr);
  EXPECT_EQ(cr, CR_NO_SUCH_DEVNODE);
  char small[8];
  EXPECT_EQ(DevPort()->pCM_Get_Device_ID_ListA(hub.c_str(), small, sizeof small, CM_GETIDLIST_FILTER_BUSRELATIONS), CR_BUFFER_SMALL);

  // Child and sibling walks over the present nodes.
  DEVINST child = 0, sibling = 0;
  EXPECT_EQ(DevPort()->pCM_Get_Child(&child, mi->node, 0), CR_SUCCESS);
  EXPECT_EQ(child, mouse->node);
  EXPECT_EQ(DevPort()->pCM_Get_Sibling(&sibling, child, 0), CR_SUCCESS);
  EXPECT_EQ(sibling, vendor->node);
  EXPECT_EQ(DevPort()->pCM_Get_Child(&child, mouse->node, 0), CR_NO_SUCH_DEVNODE);

  // A plug makes the phantom present again, and nothing stale is left.
  g_world->Do("plug probegone");
  EXPECT_NE(FindNode(DevicePass(DIGCF_PRESENT), "USB\\VID_2F1D&PID_C503\\PRB-G001"), nullptr);
}

// A held device reads none of the host's writes: on a device whose pipes
// buffer none (xppfeat) a write stays pending until the release, and one the
// host cancels never arrives; a buffered device takes the write at once and
// answers it after the release.
TEST_F(SimTest, AHeldWriteStaysPendingUntilTheReleaseAndACancelledOneNeverArrives) {
  Plug("xppfeat.sim", "xppfeat");
  Plug("mouse10.sim", "mouse10");
  Collection feat(PathsByUsage(0xC106).Path(0xFF00, 1));
  Collection buffered(PathsByUsage(0xC01E).Path(0xFF00, 1));
  ASSERT_TRUE(feat.Open());
  ASSERT_TRUE(buffered.Open());
  struct Pending {
    OVERLAPPED ov = {};
    std::vector<uint8_t> bytes;
    Pending(HANDLE h, const std::string& hex) : bytes(Bytes(hex)) {
      ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      const BOOL ok = DevPort()->pWriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &ov);
      error = ok ? 0 : GetLastError();
    }
    ~Pending() { CloseHandle(ov.hEvent); }
    DWORD error = 0;
  };
  auto logged = [](const std::string& device) { return g_world->Do("writes " + device + " clear").lines.size(); };

  ASSERT_TRUE(g_world->Ask("hold xppfeat").ok);
  {
    Pending write(feat.Handle(), "10008101000000");
    EXPECT_EQ(write.error, static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(logged("xppfeat"), 0u);
    ASSERT_TRUE(g_world->Ask("release xppfeat").ok);
    DWORD n = 0;
    EXPECT_TRUE(DevPort()->pGetOverlappedResult(feat.Handle(), &write.ov, &n, TRUE));
    EXPECT_EQ(feat.Read(), "10008101011226");
    EXPECT_EQ(logged("xppfeat"), 1u);
  }
  ASSERT_TRUE(g_world->Ask("hold xppfeat").ok);
  {
    Pending write(feat.Handle(), "10008100000000");
    ASSERT_EQ(write.error, static_cast<DWORD>(ERROR_IO_PENDING));
    DevPort()->pCancelIo(feat.Handle());
    DWORD n = 0;
    EXPECT_FALSE(DevPort()->pGetOverlappedResult(feat.Handle(), &write.ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  }
  ASSERT_TRUE(g_world->Ask("release xppfeat").ok);
  EXPECT_EQ(feat.Write("10008156000000"), 0u);
  EXPECT_EQ(feat.Read(), "10008156020000") << "the cancelled read of 0x00 was never answered";
  EXPECT_EQ(logged("xppfeat"), 1u);

  ASSERT_TRUE(g_world->Ask("hold mouse10").ok);
  EXPECT_EQ(buffered.Write("10008163000000"), 0u) << "buffered: taken at once";
  EXPECT_EQ(logged("mouse10"), 0u);
  ASSERT_TRUE(g_world->Ask("release mouse10").ok);
  EXPECT_EQ(buffered.Read(), "10008163810000");

  // Bad requests change nothing.
  for (const char* bad : {"hold", "hold nosuch", "release xppfeat extra"}) EXPECT_FALSE(g_world->Ask(bad).ok) << bad;
  EXPECT_EQ(feat.Write("10008101000000"), 0u);
  EXPECT_EQ(feat.Read(), "10008101011226");
}

TEST_F(SimTest, JacksChangeTheAudioRegisterAndNotifyAtTheIndexGiven) {
  Plug("xppfeat.sim", "xppfeat");
  Plug("mouse10.sim", "mouse10");
  Collection feat(PathsByUsage(0xC106).Path(0xFF00, 1));
  ASSERT_TRUE(feat.Open());
  feat.Arm();
  ASSERT_TRUE(g_world->Ask("jacks xppfeat headset=in mic=in index=3").ok);
  EXPECT_EQ(feat.Read(), "10030800030000");
  ASSERT_TRUE(g_world->Ask("jacks xppfeat mic=out").ok);
  EXPECT_EQ(feat.Read(), "10000800010000") << "the device's own index";
  EXPECT_EQ(feat.Write("10038108000000"), 0u);
  EXPECT_EQ(feat.Read(), "10038108000100");
  for (const char* bad : {"jacks mouse10 headset=in", "jacks xppfeat volume=up", "jacks xppfeat mic=maybe",
                          "jacks nosuch", "jacks xppfeat index=300"})
    EXPECT_FALSE(g_world->Ask(bad).ok) << bad;
  EXPECT_EQ(feat.Write("10008108000000"), 0u);
  EXPECT_EQ(feat.Read(), "10008108000100") << "unchanged by the bad requests";
  g_world->Do("unplug xppfeat");
  EXPECT_FALSE(g_world->Ask("edit xppfeat write-buffer 70000").ok) << "at most 65536";
  EXPECT_TRUE(g_world->Ask("edit xppfeat write-buffer 16").ok);
}

// A filter driver's raw interface, opened through the port as the filter
// module opens it; its requests answered at once.
class FilterInterface {
 public:
  explicit FilterInterface(const std::string& path)
      : handle_(DevPort()->pCreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)) {}
  ~FilterInterface() {
    if (Open()) CloseHandle(handle_);
  }
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // 0, or the request's error; with out, its answer of at most outSize bytes.
  DWORD Request(DWORD code, const std::string& hex, std::vector<uint8_t>* out = nullptr, DWORD outSize = 0) {
    std::vector<uint8_t> in = Bytes(hex);
    std::vector<uint8_t> answer(outSize);
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0, error = 0;
    if (!DevPort()->pDeviceIoControl(handle_, code, in.data(), static_cast<DWORD>(in.size()), answer.data(), outSize,
                                     &n, &ov)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING) error = DevPort()->pGetOverlappedResult(handle_, &ov, &n, TRUE) ? 0 : GetLastError();
    } else {
      DevPort()->pGetOverlappedResult(handle_, &ov, &n, FALSE);
    }
    CloseHandle(ov.hEvent);
    if (out) *out = std::vector<uint8_t>(answer.begin(), answer.begin() + std::min<DWORD>(n, outSize));
    return error;
  }

 private:
  HANDLE handle_;
};

// A filter keeps the last set it was given, and sends one usage's change
// only as that set watches it: a press for a value not 0, a release for 0,
// any value of a value usage; a button the map remaps as its target.
TEST_F(SimTest, TheMousePlaysTheButtonFunctionsOfItsRunningProfile) {
  Plug("vmlensa.sim", "vmlensa");
  ExpectRefused({{"memory vmlensa press 1 1", "error no-entry"}});  // the built-in profile runs
  // Slot 0's header (sector 2, Lensa09 entries from byte 39): button 1
  // plain, 2 left Shift with x, 3 nothing, 4 a device function.
  std::vector<uint8_t> header(78, 0);
  const uint8_t entries[4][3] = {{0x81, 0x01, 0x00}, {0x82, 0x02, 0x1B}, {0x8F, 0, 0}, {0x83, 0x04, 0x01}};
  for (int b = 0; b < 4; ++b) std::copy(entries[b], entries[b] + 3, header.begin() + 39 + 3 * b);
  g_world->Do("memory vmlensa set 2 " + HexOf(header));
  g_world->Do("memory vmlensa reboot");
  const zephsim::Answer plain = g_world->Do("memory vmlensa press 1 1");
  ASSERT_EQ(plain.lines.size(), 2u);
  EXPECT_EQ(plain.lines[0], "press played=button mask=0001");
  EXPECT_EQ(plain.lines[1].rfind("usage sent=", 0), 0u) << plain.lines[1];
  EXPECT_EQ(g_world->Do("memory vmlensa press 3 1").lines, std::vector<std::string>{"press played=nothing"});
  EXPECT_EQ(g_world->Do("memory vmlensa press 2 1").lines,
            std::vector<std::string>{"press played=key modifiers=02 usage=1B sent=2"});
  EXPECT_EQ(g_world->Do("memory vmlensa press 2 0").lines,
            std::vector<std::string>{"press played=key modifiers=02 usage=1B sent=2"});
  ExpectRefused({
      {"memory vmlensa press 4 1", "error unsupported-entry 83"},
      {"memory vmlensa press 14 1", "error no-entry"},
      {"memory vmlensa press 0 1", "error usage"},
      {"memory vmlensa press 1 2", "error usage"},
      {"memory vmlensa press 1", "error usage"},
  });
}

// A macro address, or a built-in macro of sector 1, plays its bytecode from
// the press on; `macro` tells how it went.
TEST_F(SimTest, TheMousePlaysMacrosFromItsMemory) {
  Plug("vmlensa.sim", "vmlensa");
  std::vector<uint8_t> header(78, 0);
  const uint8_t entries[3][3] = {{0x03, 0x00, 0x00}, {0x04, 0x00, 0x00}, {0x7F, 0x10, 0x00}};
  for (int b = 0; b < 3; ++b) std::copy(entries[b], entries[b] + 3, header.begin() + 39 + 3 * b);
  g_world->Do("memory vmlensa set 2 " + HexOf(header));
  // Button 1: mouse button 1 down, the release waited for, the button up, a
  // wheel step, a jump over two bytes to the end. Button 2: a movement.
  // Button 3: sector 1's code at word 0x10, a delay and the end.
  g_world->Do("memory vmlensa set 3 40010001410100240144030760" "60FF");
  g_world->Do("memory vmlensa set 4 6000010002FF");
  g_world->Do("memory vmlensa set 1 " + HexOf(std::vector<uint8_t>(0x20, 0)) + "430004FF");
  g_world->Do("memory vmlensa reboot");
  EXPECT_EQ(g_world->Do("memory vmlensa press 1 1").lines, std::vector<std::string>{"press played=macro sector=3 word=0"});
  EXPECT_EQ(g_world->Do("macro vmlensa 1").lines, std::vector<std::string>{"macro playing"}) << "until the release";
  EXPECT_EQ(g_world->Do("memory vmlensa press 1 0").lines, std::vector<std::string>{"press released=macro"});
  EXPECT_EQ(g_world->Do("macro vmlensa 1 wait 10000").lines, std::vector<std::string>{"macro ended=end"});
  g_world->Do("memory vmlensa press 2 1");
  EXPECT_EQ(g_world->Do("macro vmlensa 2 wait 10000").lines, std::vector<std::string>{"macro ended=unsupported-op 60"});
  EXPECT_EQ(g_world->Do("memory vmlensa press 3 1").lines, std::vector<std::string>{"press played=macro sector=1 word=16"});
  EXPECT_EQ(g_world->Do("macro vmlensa 3 wait 10000").lines, std::vector<std::string>{"macro ended=end"});
  ExpectRefused({{"macro vmlensa 9", "error no-macro"}, {"macro vmlensa 1 wait", "error usage"}});
}

TEST_F(SimTest, AFilterSendsAUsageChangeOnlyAsItsLastSetWatchesIt) {
  Plug("hidmouse.sim", "hidmouse");
  const zephsim::Answer found = g_world->Do("interfaces 8A031AD262775144A518D571B1A7A24A");
  ASSERT_EQ(found.lines.size(), 1u);
  FilterInterface mouse(zephsim::Field(found.lines[0], "path"));
  ASSERT_TRUE(mouse.Open());
  constexpr DWORD kRegister = 0x220404, kUnregister = 0x220408, kSet = 0x220414;
  // Press of buttons 1 to 3, release of 2, the wheel's value; button 5 as 1.
  ASSERT_EQ(mouse.Request(kRegister, "D0070000" "010009000100030000000001" "020009000200020000000001"
                                     "0400010038000000" "02000001"), 0u);
  ASSERT_EQ(mouse.Request(kSet, "34080000" "2000090005000100"), 0u);
  EXPECT_EQ(g_world->Do("filterset hidmouse hid-mouse").lines,
            (std::vector<std::string>{"watch action=1 page=0x9 first=0x1 last=0x3 type=0x1000000",
                                      "watch action=2 page=0x9 first=0x2 last=0x2 type=0x1000000",
                                      "watch action=4 page=0x1 first=0x38 last=0x0 type=0x1000002",
                                      "map action=32 page=0x9 usage=0x5 target=0x1"}));
  const std::pair<std::string, std::string> cases[] = {
      {"9 1 1", "D0070000" "09000100" "01000000" "00000001"},
      {"9 1 0", ""},  // a release of 1 is not watched
      {"9 2 0", "D0070000" "09000200" "00000000" "00000001"},
      {"9 4 1", ""},
      {"9 5 7", "D0070000" "09000100" "07000000" "00000001"},
      {"1 0x38 -1", "D0070000" "01003800" "FFFFFFFF" "02000001"},
      {"12 0x38 1", ""},
  };
  for (const auto& [change, packet] : cases) {
    const zephsim::Answer a = g_world->Do("usage hidmouse hid-mouse " + change);
    ASSERT_EQ(a.lines.size(), 1u) << change;
    EXPECT_EQ(zephsim::Field(a.lines[0], "sent"), packet.empty() ? "0" : "1") << change;
    EXPECT_EQ(zephsim::Field(a.lines[0], "packet"), packet) << change;
  }
  // The power button while registered; a new watch list replaces the old.
  ASSERT_EQ(mouse.Request(kRegister, "06090000"), 0u);
  EXPECT_EQ(g_world->Do("filterset hidmouse hid-mouse").lines.back(), "power armed=1");
  ASSERT_EQ(mouse.Request(kUnregister, "06090000"), 0u);
  ASSERT_EQ(mouse.Request(kRegister, "D0070000"), 0u);
  EXPECT_EQ(g_world->Do("filterset hidmouse hid-mouse").lines,
            std::vector<std::string>{"map action=32 page=0x9 usage=0x5 target=0x1"});
  EXPECT_EQ(zephsim::Field(g_world->Do("usage hidmouse hid-mouse 9 1 1").lines.at(0), "sent"), "0");

  ExpectRefused({
      {"filterset hidmouse", "error no-such-filter"},
      {"filterset hidmouse hid-mouse extra", "error usage"},
      {"filterset nosuch hid-mouse", "error no-such-device"},
      {"usage hidmouse hid-cc 9 1 1", "error no-such-filter"},
      {"usage hidmouse hid-mouse 0x10000 1 1", "error usage"},
      {"usage hidmouse hid-mouse 9 1", "error usage"},
      {"usage hidmouse hid-mouse 9 1 x", "error usage"},
  });
}

// A filter's packets queued while nobody read go with the device: the next
// plug's reader gets only what was sent after it, also when the device was
// loaded anew in between.
TEST_F(SimTest, AFiltersQueuedPacketsGoWithTheDevice) {
  constexpr DWORD kReadEvent = 0x22040C;
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "loaded again" : "plugged again");
    Plug("hidmouse.sim", "hidmouse");
    const zephsim::Answer found = g_world->Do("interfaces 8A031AD262775144A518D571B1A7A24A");
    ASSERT_EQ(found.lines.size(), 1u);
    ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0A0B").ok);
    g_world->Do("unplug hidmouse");
    if (reload) {
      ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0C0D").ok);
      ASSERT_TRUE(g_world->Load("hidmouse.sim"));
    }
    g_world->Do("plug hidmouse");
    FilterInterface mouse(zephsim::Field(g_world->Do("interfaces 8A031AD262775144A518D571B1A7A24A").lines.at(0), "path"));
    ASSERT_TRUE(mouse.Open());
    ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0102").ok);
    std::vector<uint8_t> packet;
    ASSERT_EQ(mouse.Request(kReadEvent, "", &packet, 16), 0u);
    EXPECT_EQ(packet, (std::vector<uint8_t>{0x01, 0x02}));
    g_world->Do("unplug hidmouse");
  }
}

// A packet a filter's read gets is stamped with the reader's process as the
// read gets it: one queued before the read, one that finds the read
// waiting; `clear` forgets them, the numbers go on.
TEST_F(SimTest, APacketIsStampedAsAFiltersReadGetsIt) {
  constexpr DWORD kReadEvent = 0x22040C;
  Plug("hidmouse.sim", "hidmouse");
  FilterInterface mouse(zephsim::Field(g_world->Do("interfaces 8A031AD262775144A518D571B1A7A24A").lines.at(0), "path"));
  ASSERT_TRUE(mouse.Open());
  auto stamps = [](bool clear) {
    std::vector<std::string> out;
    for (const std::string& line : g_world->Do(clear ? "stamps hidmouse clear" : "stamps hidmouse").lines)
      if (line.rfind("stamp filter=", 0) == 0) out.push_back(line);
    return out;
  };
  EXPECT_TRUE(stamps(true).empty());
  LARGE_INTEGER before;
  QueryPerformanceCounter(&before);
  ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0102").ok);
  EXPECT_TRUE(stamps(false).empty()) << "queued, not yet read";
  std::vector<uint8_t> packet;
  ASSERT_EQ(mouse.Request(kReadEvent, "", &packet, 16), 0u);
  std::thread reader([&] { mouse.Request(kReadEvent, "", &packet, 16); });
  ASSERT_TRUE(zephtest::WaitFor([] {
    for (const std::string& line : g_world->Do("ioctls hidmouse").lines)
      if (zephsim::Field(line, "result") == "997") return true;
    return false;
  }));
  ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0304").ok);
  reader.join();
  EXPECT_EQ(packet, (std::vector<uint8_t>{0x03, 0x04}));
  LARGE_INTEGER after;
  QueryPerformanceCounter(&after);
  const std::vector<std::string> got = stamps(true);
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(zephsim::Field(got[i], "filter"), "hid-mouse");
    EXPECT_EQ(zephsim::Field(got[i], "pid"), std::to_string(GetCurrentProcessId()));
    EXPECT_EQ(zephsim::Field(got[i], "n"), std::to_string(i + 1));
    const long long t = _strtoi64(zephsim::Field(got[i], "t").c_str(), nullptr, 10);
    EXPECT_GE(t, before.QuadPart);
    EXPECT_LE(t, after.QuadPart);
  }
  EXPECT_TRUE(stamps(false).empty());
  ASSERT_TRUE(g_world->Do("packet hidmouse hid-mouse 0506").ok);
  ASSERT_EQ(mouse.Request(kReadEvent, "", &packet, 16), 0u);
  const std::vector<std::string> next = stamps(false);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(zephsim::Field(next[0], "n"), "3");
  g_world->Do("unplug hidmouse");
}

// The cordless keyboard of kbdrcv.sim secures its link through the
// receiver driver's status records, which a read takes when they were
// queued before it: the keyboard asks, the host opens the lock and gets the
// lock and the secure lock request, and the text typed ends the request,
// securing the link only when it is the key's and the lock was opened.
TEST_F(SimTest, AKeyboardAsksToSecureItsLinkAndTheKeyTypedSecuresIt) {
  constexpr DWORD kStatusRead = 0x22241C, kReceiverSet = 0x222408;
  Plug("kbdrcv.sim", "kbdrcv");
  std::string classHex;
  for (const tGuidName& g : g_DriverGuidTable)
    if (g.name && std::string(g.name) == "GUID_CLASS_TARVELLO_USB_KEYBOARD")
      classHex = HexOf(reinterpret_cast<const uint8_t*>(&g.guid), sizeof g.guid);
  const zephsim::Answer found = g_world->Do("interfaces " + classHex);
  ASSERT_EQ(found.lines.size(), 1u);
  FilterInterface receiver(zephsim::Field(found.lines[0], "path") + "\\THidusbK");
  ASSERT_TRUE(receiver.Open());
  g_world->Do("kbdrcv kbdrcv secured 0");
  g_world->Do("kbdrcv kbdrcv key " + HexOf(reinterpret_cast<const uint8_t*>("ABCDEFGHJKLMNPQR"), 16));
  // The status record of the fields given (byte offsets 6 to 18), the others 0xFF.
  const auto record = [](std::initializer_list<std::pair<int, uint8_t>> fields) {
    std::vector<uint8_t> r = {20, 0, 0, 0, 1, 0};
    r.resize(19, 0xFF);
    r.push_back(0);
    for (const auto& [at, value] : fields) r[at] = value;
    return r;
  };
  constexpr int kLockState = 8, kUserAct = 13, kSecLockReq = 15, kSecured = 16;
  const auto read = [&] {
    std::vector<uint8_t> got;
    EXPECT_EQ(receiver.Request(kStatusRead, "140000000100" + std::string(28, '0'), &got, 20), 0u);
    return got;
  };
  const auto openLock = [&] {
    std::vector<uint8_t> got;
    EXPECT_EQ(receiver.Request(kReceiverSet, "080001000000" "01" + std::string(34, '0'), &got, 24), 0u);
  };
  // A record queued by `packet` goes to the next read.
  const std::vector<uint8_t> queued = record({{6, 3}});
  ASSERT_TRUE(g_world->Do("packet kbdrcv thidusbk " + HexOf(queued.data(), queued.size())).ok);
  EXPECT_EQ(read(), queued);
  // The lock opened while nobody asks reports nothing.
  openLock();
  // A read waiting when the keyboard asks gets its request.
  std::vector<uint8_t> waited;
  std::thread reader([&] { waited = read(); });
  ASSERT_TRUE(zephtest::WaitFor([] {
    for (const std::string& line : g_world->Do("ioctls kbdrcv").lines)
      if (zephsim::Field(line, "code") == "0x22241C" && zephsim::Field(line, "result") == "997") return true;
    return false;
  }));
  EXPECT_EQ(zephsim::Field(g_world->Do("secure kbdrcv ask").lines.at(0), "asking"), "1");
  reader.join();
  EXPECT_EQ(waited, record({{kUserAct, 1}}));
  // A wrong text after the lock opened ends the request only.
  openLock();
  EXPECT_EQ(read(), record({{kLockState, 1}, {kSecLockReq, 1}}));
  EXPECT_EQ(g_world->Do("secure kbdrcv type ABCD").lines.at(0), "secure asking=0 secured=0");
  EXPECT_EQ(read(), record({{kUserAct, 0}, {kSecLockReq, 0}, {kLockState, 0}}));
  // The key's text before the lock opened does not secure it either.
  g_world->Do("secure kbdrcv ask");
  EXPECT_EQ(g_world->Do("secure kbdrcv type ABCDEFGHJKLMNPQR").lines.at(0), "secure asking=0 secured=0");
  EXPECT_EQ(read(), record({{kUserAct, 1}}));
  EXPECT_EQ(read(), record({{kUserAct, 0}}));
  // The key's text with the lock open: secured, reported, then the end.
  g_world->Do("secure kbdrcv ask");
  openLock();
  EXPECT_EQ(zephsim::Field(g_world->Do("kbdrcv kbdrcv").lines.at(0), "asking"), "2");
  EXPECT_EQ(g_world->Do("secure kbdrcv type ABCDEFGHJKLMNPQR").lines.at(0), "secure asking=0 secured=1");
  for (const auto& expected : {record({{kUserAct, 1}}), record({{kLockState, 1}, {kSecLockReq, 1}}),
                               record({{kSecured, 1}}), record({{kUserAct, 0}, {kSecLockReq, 0}, {kLockState, 0}})})
    EXPECT_EQ(read(), expected);
  const std::string state = g_world->Do("kbdrcv kbdrcv").lines.at(0);
  EXPECT_EQ(zephsim::Field(state, "secured"), "1");
  EXPECT_EQ(zephsim::Field(state, "lock"), "0");
  // A request withdrawn; an unplug ends one too.
  g_world->Do("secure kbdrcv ask");
  EXPECT_EQ(g_world->Do("secure kbdrcv end").lines.at(0), "secure asking=0 secured=1");
  g_world->Do("secure kbdrcv ask");
  g_world->Do("unplug kbdrcv");
  EXPECT_EQ(zephsim::Field(g_world->Do("kbdrcv kbdrcv").lines.at(0), "asking"), "0");
  ExpectRefused({{"secure kbdrcv end", "error not-asking"},
                 {"secure kbdrcv type x", "error not-asking"},
                 {"secure kbdrcv", "error usage"},
                 {"secure kbdrcv ask now", "error usage"},
                 {"secure kbdrcv type", "error usage"},
                 {"secure kbdrcv open", "error usage"},
                 {"secure nosuch ask", "error no-such-device"}});
}

// A boot loader's 33-byte update packet: command, address, then data.
std::string UpdatePacket(uint8_t command, uint16_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p(33, 0);
  p[1] = command;
  p[2] = static_cast<uint8_t>(address >> 8);
  p[3] = static_cast<uint8_t>(address);
  p[4] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), p.begin() + 5);
  return HexOf(p.data(), p.size());
}

// A boot loader's flash takes a write only where it is erased, so that an
// update that skips the erase fails; a RAM block lands inside the flash
// only, wherever the host asks.
TEST_F(SimTest, ABootLoadersFlashTakesWritesOnlyWhereItIsErased) {
  Plug("qjboot.sim", "qjboot");
  Collection lines(PathsByUsage(QJ_PRODUCT_UPDATE_1).Path(0xFFB0, 1));
  ASSERT_TRUE(lines.Open());
  const std::vector<uint8_t> data(16, 0x5A);
  auto code = [](const std::string& answer) { return answer.substr(2, 2); };
  ASSERT_EQ(lines.Write(UpdatePacket(0x20, 0x10, data)), 0u);
  EXPECT_EQ(code(lines.Read()), "20");
  ASSERT_EQ(lines.Write(UpdatePacket(0x20, 0x18, data)), 0u);
  EXPECT_EQ(code(lines.Read()), "22") << "over written bytes";
  ASSERT_EQ(lines.Write(UpdatePacket(0x30, 0, {0})), 0u);
  EXPECT_EQ(code(lines.Read()), "30");
  ASSERT_EQ(lines.Write(UpdatePacket(0x10, 0x10, {})), 0u);
  EXPECT_EQ(lines.Read().substr(10, 32), std::string(32, 'f')) << "erased";
  ASSERT_EQ(lines.Write(UpdatePacket(0x20, 0x18, data)), 0u);
  EXPECT_EQ(code(lines.Read()), "20");

  Plug("qjdfu.sim", "qjdfu");
  Collection blocks(PathsByUsage(QJ_PRODUCT_UPDATE_2).Path(0xFFB0, 1));
  ASSERT_TRUE(blocks.Open());
  for (uint16_t offset = 0; offset < 128; offset += 16) {
    ASSERT_EQ(blocks.Write(UpdatePacket(0xC0, offset, data)), 0u);
    EXPECT_EQ(code(blocks.Read()), "c0");
  }
  const struct {
    uint16_t address;
    const char* answer;
  } writes[] = {{0x0FC0, "d0"}, {0x0FC0, "22"}, {0xFFC0, "21"}, {0x1000, "21"}};
  for (const auto& w : writes) {
    ASSERT_EQ(blocks.Write(UpdatePacket(0xD0, w.address, {1})), 0u);
    EXPECT_EQ(code(blocks.Read()), w.answer) << std::hex << w.address;
  }
  const auto flash = g_world->Do("flash qjdfu 0x0FC0 0x80");
  ASSERT_EQ(flash.lines.size(), 1u);
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "5a";
  EXPECT_EQ(zephsim::Field(flash.lines[0], "hex"), expected + std::string(128, 'f'))
      << "the block as far as the flash end (0x0FFF)";
  ASSERT_EQ(blocks.Write(UpdatePacket(0xD0, 0, {0})), 0u);
  EXPECT_EQ(code(blocks.Read()), "d0");
  ASSERT_EQ(blocks.Write(UpdatePacket(0xD0, 0x0FC0, {1})), 0u);
  EXPECT_EQ(code(blocks.Read()), "d0") << "after the erase";
}

// A fixture brings back a world that ended in one case for the next: under
// its name, with what it had loaded, the ended world's log kept. A failure
// tells a world ended from outside from one that quit.
TEST(SimHarness, AWorldThatEndedStartsAgainUnderItsNameWithItsDescriptions) {
  sim::World world;
  ASSERT_TRUE(world.Start());
  ASSERT_TRUE(world.Load("mouse10.sim"));
  EXPECT_FALSE(world.Ended());
  const DWORD first = world.Pid();
  // Ended from outside with code 0, as Wine reports a Unix process killed.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first);
  ASSERT_NE(process, nullptr);
  TerminateProcess(process, 0);
  WaitForSingleObject(process, kLongWaitMs);
  CloseHandle(process);
  EXPECT_TRUE(world.Ended());
  EXPECT_FALSE(world.Ask("list").ok);
  EXPECT_NE(world.State().find("exit code 0, without a quit: ended from outside"), std::string::npos) << world.State();
  ASSERT_TRUE(world.Restart());
  EXPECT_FALSE(world.Ended());
  EXPECT_NE(world.Pid(), first);
  EXPECT_TRUE(world.Do("plug mouse10").ok) << "the description loaded before the end";
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring ended = std::wstring(temp) + L"ZEPHSIM_" + zephsim::Wide(world.Name()) + L".ended.log";
  EXPECT_NE(ReadFileBytes(ended).find("control: load "), std::string::npos);
  DeleteFileW(ended.c_str());

  EXPECT_TRUE(world.Ask("quit").ok);
  ASSERT_TRUE(WaitFor([&] { return world.Ended(); }));
  EXPECT_NE(world.State().find("exit code 0;"), std::string::npos) << world.State();
  ASSERT_TRUE(world.Restart());
  EXPECT_TRUE(world.Do("plug mouse10").ok);
  DeleteFileW(ended.c_str());
}

TEST(SimSetting, ABindingThatCannotBeSetUpGivesNoDevicesNeverTheSystem) {
  const char* settings[] = {"relative\\ZEPHSIMPORT.dll|w", "C:\\no\\such\\library.dll|w",
                            "C:\\windows\\system32\\kernel32.dll|w"};
  for (const char* s : settings) {
    SCOPED_TRACE(s);
    const tDevPort* p = DevPortFromSetting(s);
    EXPECT_EQ(p, DevPortNone());
    EXPECT_EQ(p->pSetupDiGetClassDevsA(&kHidInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(p->pCreateFileA("\\\\?\\hid#x\\ZEPHMNPR", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
  }
  // The library refuses a bad world name.
  EXPECT_EQ(DevPortFromSetting((Narrow(TestDir()) + "ZEPHSIMPORT.dll|bad name").c_str()), DevPortNone());
}

}  // namespace
