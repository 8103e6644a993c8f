// The protocol 1.0 register store and table over a ZEPHSIM device: what each access puts on the wire, what the
// records remember, the client requests with their refusals, and the table
// a model's register map gives each device type.
#include "XppTestHost.h"

#include <map>

#include "QdFunctions.h"
#include "TraceLog.h"
#include "XppRegister.h"

using namespace xpptest;

namespace {

::testing::Environment* const g_trace = ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("xppreg"));

// The map of these registers, as the model loader writes it.
std::string Map(std::initializer_list<int> registers) {
  // Register r is bit r % 32 of group r / 32, so 0x55 (85) becomes bit 21 of the third group,
  // printed as 00200000. Eight groups cover 0 to 255, and a larger number would index past the
  // array.
  ULONG groups[8] = {};
  for (int r : registers) groups[r / 32] |= 1u << (r % 32);
  // The text takes 2 characters for "0x", 64 digits and 7 dashes, 73 in all, plus the terminating
  // zero.
  char text[80];
  snprintf(text, sizeof text, "0x%08X-%08X-%08X-%08X-%08X-%08X-%08X-%08X", static_cast<unsigned>(groups[0]),
           static_cast<unsigned>(groups[1]), static_cast<unsigned>(groups[2]), static_cast<unsigned>(groups[3]),
           static_cast<unsigned>(groups[4]), static_cast<unsigned>(groups[5]), static_cast<unsigned>(groups[6]),
           static_cast<unsigned>(groups[7]));
  return text;
}

// The registers' device: a ZEPHSIM device with one short collection whose
// registers each test sets; an address it lacks answers the 1.0 error 2.
class RegisterStore : public XppHost {
 protected:
  void SetUp() override {
    XppHost::SetUp();
    dev_ = Plug("xppregs.sim", "xppregs");
  }
  void TearDown() override {
    // Gives back each lock taken under tag 90 before the base class takes the devices down. The
    // tag has to match the one used when acquiring.
    for (tDevice* d : locked_) ReleaseRemoveLock(UMD_XRPP, 90, d);
    XppHost::TearDown();
  }
  // A protocol 1.0 device whose table the map gives, held as a caller does.
  // Without `io` the device is not opened.
  tDevice* Device(ULONG type, const std::string& map, bool io = true) {
    tDevice* d = MakeDevice(type, dev_, 0, io);
    // The version and the map must both be in place before XPPDeviceInitRegisters runs at the end,
    // because the table is built from them there and later changes to model_ do not rebuild it.
    XppInfo(d)->XppVersion = 1;
    maps_.push_back(map);
    // model_ is shared by all devices of a test and is pointed at the newest map on each call. An
    // empty map is passed as a null pointer, which stands for a model without a map.
    model_.sRegisters = map.empty() ? nullptr : const_cast<char*>(maps_.back().c_str());
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, 90, d));
    locked_.push_back(d);
    XPPDeviceInitRegisters(d, &model_);
    return d;
  }
  // Null when the device has no such register. For a register with several instances this is the
  // first one.
  tXPPRegister* Reg(tDevice* d, BYTE address) { return static_cast<tXPPRegister*>(XppInfo(d)->pReg[address]); }
  // The list grows over the whole test and is not cleared between steps, so tests that check for
  // silence later on compare its size before and after.
  std::vector<Bytes> Wire() { return Written(dev_.name); }
  void Set(BYTE address, const Bytes& v) { World().Do("set " + dev_.name + " " + Num(address) + " " + Hex(v)); }
  // Makes reads of the register answer v whatever was written to it, which is how a failed
  // verification is produced. An empty v switches this off again.
  void ReadBack(BYTE address, const Bytes& v) {
    World().Do("readback " + dev_.name + " " + Num(address) + " " + (v.empty() ? "off" : Hex(v)));
  }
  static std::string Num(BYTE b) { return std::to_string(b); }
  static std::string Hex(const Bytes& v) { return zephsim::HexOf(v.data(), v.size()); }

  SimDevice dev_;
  tModelInfo model_ = {};
  // A deque, because push_back leaves the existing strings where they are. With a vector, growth
  // could move a short string and leave model_.sRegisters pointing at freed memory.
  std::deque<std::string> maps_;
  // Whoever takes a lock under tag 90 must add the device here, or TearDown will not release it.
  std::vector<tDevice*> locked_;
};

Bytes B(const BYTE* p, size_t n) { return Bytes(p, p + n); }

TEST_F(RegisterStore, AMaskedWriteReadsChangesOnlyItsBitsWritesAllThreeBytesAndRemembersTheMask) {
  Set(0x01, {0x30, 0x01, 0x02});
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00, 0x01}));
  BYTE value[3] = {0x04, 0, 0};
  const BYTE mask[3] = {0x04, 0, 0};
  EXPECT_EQ(XPPSetRegister(d, 0x01, value, mask, 0), QD_SUCCESS);
  // The mask covers part of the register, so the current bytes are fetched first (0x81) and
  // merged: 0x30 with bit 0x04 set gives 0x34, while 0x01 and 0x02 go back unchanged in the write
  // (0x80).
  EXPECT_EQ(Wire(), (std::vector<Bytes>{{kShortId, 0, 0x81, 0x01, 0, 0, 0},
                                        {kShortId, 0, 0x80, 0x01, 0x34, 0x01, 0x02}}));
  tXPPRegister* r = Reg(d, 0x01);
  EXPECT_EQ(B(r->pWrittenMask, 3), (Bytes{0x04, 0, 0}));
  EXPECT_EQ(B(r->pValue, 3), (Bytes{0x34, 0x01, 0x02}));
  EXPECT_EQ(B(r->pOriginal, 3), (Bytes{0x30, 0x01, 0x02})) << "the pre-read is the first read";
  EXPECT_EQ(r->dwFlags & XPP_REG_WRITTEN, XPP_REG_WRITTEN);

  // A second masked write ORs its mask in.
  const BYTE mask2[3] = {0, 0x80, 0};
  BYTE value2[3] = {0, 0x80, 0};
  EXPECT_EQ(XPPSetRegister(d, 0x01, value2, mask2, 0), QD_SUCCESS);
  // The masks add up byte by byte: 04 00 00 together with 00 80 00 gives 04 80 00, so the record
  // knows every bit written since the start.
  EXPECT_EQ(B(r->pWrittenMask, 3), (Bytes{0x04, 0x80, 0}));
  EXPECT_EQ(r->lWriteIndex, 2) << "the device's counter at each write";
}

TEST_F(RegisterStore, AWriteToADisconnectedDeviceIsBufferedAndReadsAnswerTheBufferedValue) {
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00, 0x01, 0x0F}));
  // The field is set directly instead of through XPPSetDisconnectedState, so no power-down timer
  // is started and no status is sent.
  XppInfo(d)->lState = XPP_STATE_DISCONNECTED;
  BYTE value[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(XPPSetRegister(d, 0x00, value, nullptr, 0), QD_SUCCESS);
  EXPECT_EQ(Reg(d, 0x00)->dwFlags & XPP_REG_BUFFERED, XPP_REG_BUFFERED);
  BYTE read[3] = {};
  // The status is an error and yet the buffer is filled. A caller that wants the buffered value
  // has to look at the buffer despite the status.
  EXPECT_EQ(XPPGetRegister(d, 0x00, read), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(B(read, 3), (Bytes{0x11, 0x22, 0x33}));
  // A never-buffered register fails instead.
  EXPECT_EQ(XPPSetRegister(d, 0x0F, value, nullptr, 0), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Reg(d, 0x0F)->dwFlags & XPP_REG_BUFFERED, 0u);
  EXPECT_TRUE(Wire().empty()) << "nothing reaches a disconnected device";
}

TEST_F(RegisterStore, RestoreSendsNothingForANeverWrittenRegisterAndWithLockPutsTheOriginalBackOnTheDeviceOnly) {
  Set(0x00, {0x01, 0x02, 0x03});
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00}));
  EXPECT_EQ(XPPRestoreRegister(d, 0x00, 0), QD_SUCCESS);
  EXPECT_TRUE(Wire().empty());
  // 0x05 is not in the map. A missing register is an error, unlike a present one that was never
  // written, which has nothing to restore and succeeds.
  EXPECT_EQ(XPPRestoreRegister(d, 0x05, 0), QD_DEVICE_NOT_CAPABLE);

  BYTE read[3] = {};
  // This read fixes the original at 01 02 03 before the user's value replaces it on the device,
  // which gives the restore something to send.
  ASSERT_EQ(XPPGetRegister(d, 0x00, read), QD_SUCCESS);
  BYTE user[3] = {0x0A, 0x0B, 0x0C};
  ASSERT_EQ(XPPSetRegister(d, 0x00, user, nullptr, 0), QD_SUCCESS);
  ASSERT_EQ(XPPRestoreRegister(d, 0x00, XPP_SET_LOCK), QD_SUCCESS);
  EXPECT_EQ(Wire().back(), (Bytes{kShortId, 0, 0x80, 0x00, 0x01, 0x02, 0x03})) << "the original on the wire";
  tXPPRegister* r = Reg(d, 0x00);
  EXPECT_EQ(B(r->pValue, 3), (Bytes{0x0A, 0x0B, 0x0C})) << "the record keeps the user's value";
  EXPECT_EQ(r->dwFlags & XPP_REG_LOCKED, XPP_REG_LOCKED);
  const size_t before = Wire().size();
  // The device is still connected here. The lock alone makes the read answer from the record, with
  // the same status a disconnected device gives.
  EXPECT_EQ(XPPGetRegister(d, 0x00, read), QD_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(B(read, 3), (Bytes{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(Wire().size(), before) << "a locked register does not reach the device";
}

TEST_F(RegisterStore, AMultiInstanceRegisterWritesTheInstanceItsFirstValueByteSelects) {
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x55}));
  tXPPRegister* first = Reg(d, 0x55);
  ASSERT_NE(first, nullptr);
  // The count is in the low 16 bits of ulInstances, so it is masked before the comparison.
  EXPECT_EQ(first->ulInstances & 0xFFFF, 16u);
  const size_t stride = XppRegisterStride(3);
  // The instances lie one behind the other in one block, each XppRegisterStride(3) bytes long for
  // a value of 3 bytes. The offset is therefore counted in bytes and not in tXPPRegister elements.
  auto instance = [&](int i) { return reinterpret_cast<tXPPRegister*>(reinterpret_cast<BYTE*>(first) + stride * i); };
  // The low four bits select the instance: 0x07 goes to 7 and 0x13 to 3. The high bits do not take
  // part in the choice but are kept in the stored value, as 0x13 shows.
  for (BYTE selector : {BYTE(0x07), BYTE(0x13)}) {
    BYTE value[3] = {selector, 0x5A, 0};
    EXPECT_EQ(XPPSetRegister(d, 0x55, value, nullptr, 0), QD_SUCCESS);
    const int which = selector & 0x0F;
    EXPECT_EQ(instance(which)->pValue[0], selector) << "instance " << which;
    EXPECT_EQ(instance(which)->dwFlags & XPP_REG_WRITTEN, XPP_REG_WRITTEN);
  }
  EXPECT_EQ(instance(0)->dwFlags & XPP_REG_WRITTEN, 0u);
}

TEST_F(RegisterStore, AVerifiedWriteThatStillDiffersIsRewrittenTwiceAndReportedAsInvalidData) {
  Set(0x00, {0, 0, 0});
  ReadBack(0x00, {0x99, 0, 0});
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00}));
  tXPPRegister* r = Reg(d, 0x00);
  // Verification is switched on in the record by hand, so that each write is followed by a
  // read-back, which here answers 0x99 instead of the 0x01 written.
  r->dwFlags |= XPP_REG_VERIFY;
  BYTE value[3] = {0x01, 0, 0};
  EXPECT_EQ(XPPSetRegister(d, 0x00, value, nullptr, 0), QD_DEVICE_RETURNED_INVALID_DATA);
  int writes = 0;
  // Byte 2 is the sub-id. Counting only 0x80 leaves out the 0x81 read-backs that come between the
  // writes.
  for (const Bytes& w : Wire()) writes += w[2] == 0x80;
  EXPECT_EQ(writes, 3) << "three attempts";
  EXPECT_EQ(r->lCheckFailCount, 3);

  // A register that failed its checks four times is not written again.
  r->lCheckFailCount = 4;
  const size_t before = Wire().size();
  EXPECT_EQ(XPPSetRegister(d, 0x00, value, nullptr, 0), QD_DEVICE_RETURNED_INVALID_DATA);
  EXPECT_EQ(Wire().size(), before + 2) << "one write, one read-back";

  // A read-back that agrees counts the failures down.
  ReadBack(0x00, {});
  EXPECT_EQ(XPPSetRegister(d, 0x00, value, nullptr, 0), QD_SUCCESS);
  // All three bytes now agree, so the count goes from 4 down to 4 - 3 = 1.
  EXPECT_EQ(r->lCheckFailCount, 1) << "each equal byte counts one down";
}

TEST_F(RegisterStore, ADefaultValueSetBeforeAnyReadIsKeptAsTheOriginal) {
  // The device's bytes differ from the default set below, so the checks can tell which of the two
  // ended up in the value and which in the original.
  Set(0x01, {0x40, 0x41, 0x42});
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x01}));
  const BYTE zero[3] = {};
  EXPECT_EQ(XPPSetDefaultValue(d, 0x01, zero), QD_SUCCESS);
  BYTE read[3] = {};
  EXPECT_EQ(XPPGetRegister(d, 0x01, read), QD_SUCCESS);
  EXPECT_EQ(B(read, 3), (Bytes{0x40, 0x41, 0x42}));
  EXPECT_EQ(B(Reg(d, 0x01)->pOriginal, 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(XPPSetDefaultValue(d, 0x02, zero), QD_DEVICE_NOT_CAPABLE);
}

// A client's request block, flat as the main process stages it.
Bytes Request(ULONG flags, ULONG address, ULONG length, ULONGLONG dataOffset, ULONGLONG maskOffset, const Bytes& data,
              const Bytes& mask = {}) {
  // Data is placed at 48 and the mask directly behind it, whatever dataOffset and maskOffset
  // claim. The offsets only go into the header, which lets a test state wrong ones without
  // building a broken block.
  Bytes block(48 + data.size() + mask.size());
  tXppRegisterRequest header = {};
  header.ulFlags = flags;
  header.ulRegister = address;
  header.ulLength = length;
  header.DataOffset = dataOffset;
  header.MaskOffset = maskOffset;
  memcpy(block.data(), &header, sizeof header);
  std::copy(data.begin(), data.end(), block.begin() + 48);
  std::copy(mask.begin(), mask.end(), block.begin() + 48 + data.size());
  return block;
}

TEST_F(RegisterStore, ClientRequestsReadAndWriteByAddressAndAFailedWriteReturnsTheDevicesAnswer) {
  Set(0x07, {0x07, 0x30, 0x00});
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00, 0x07, 0x0F}));
  // Starts at a value no request here returns, so a count that was left untouched would show.
  ULONG returned = 99;
  Bytes get = Request(0, 0x07, 3, 48, 0, {0, 0, 0});
  EXPECT_EQ(XrppDeviceControl(d, QD_GET_REGISTER, get.data(), &returned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(Bytes(get.begin() + 48, get.end()), (Bytes{0x07, 0x30, 0x00}));
  // The 48 bytes of the header plus the 3 of the register.
  EXPECT_EQ(returned, 51u);

  // 0x0F is not on the device: its 1.0 error answer from byte 4 on.
  Bytes set = Request(XPP_REGREQ_RETURN_DATA, 0x0F, 3, 48, 0, {1, 2, 3});
  EXPECT_EQ(XrppDeviceControl(d, QD_SET_REGISTER, set.data(), &returned, 0, nullptr), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(Bytes(set.begin() + 48, set.end()), (Bytes{0x0F, 0x02, 0x00})) << "address and error code";
  EXPECT_EQ(returned, 51u);
  Bytes quiet = Request(0, 0x0F, 3, 48, 0, {1, 2, 3});
  EXPECT_NE(XrppDeviceControl(d, QD_SET_REGISTER, quiet.data(), &returned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(returned, 0u) << "without return data nothing goes back";
}

TEST_F(RegisterStore, MalformedClientRequestsAndAccessesWithoutASubIdAreRefusedAndNothingReachesTheDevice) {
  // 0x54 and 0xA0 are in the map so that their cases fail for the direction of the access and not
  // for a missing register. 0x33 is left out for the opposite reason.
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00, 0x54, 0xA0}));
  // Each case breaks one rule. With the offset 49 the block is one byte longer, so 49 + 3 = 52
  // still fits and it is the offset itself that is refused. The mask at 49 overlaps the data,
  // which occupies 48 to 50.
  const struct {
    const char* name;
    ULONG function;
    Bytes block;
    QD_STATUS status;
  } cases[] = {
      {"data before the header's end", QD_GET_REGISTER, Request(0, 0x00, 3, 40, 0, {0, 0, 0}), QD_INVALID_PARAMETER},
      {"data past the header", QD_GET_REGISTER, Request(0, 0x00, 3, 49, 0, {0, 0, 0, 0}), QD_INVALID_PARAMETER},
      {"a far offset", QD_SET_REGISTER, Request(0, 0x00, 3, 0x7FFFFFF0, 0, {0, 0, 0}), QD_INVALID_PARAMETER},
      {"a mask inside the data", QD_SET_REGISTER, Request(0, 0x00, 3, 48, 49, {1, 2, 3}, {0xFF, 0xFF, 0xFF}),
       QD_INVALID_PARAMETER},
      {"a length below the register's", QD_GET_REGISTER, Request(0, 0x00, 2, 48, 0, {0, 0}), QD_INVALID_PARAMETER},
      {"a write below the register's", QD_SET_REGISTER, Request(0, 0x00, 1, 48, 0, {7}), QD_INVALID_PARAMETER},
      {"a read of a write-only register", QD_GET_REGISTER, Request(0, 0xA0, 16, 48, 0, Bytes(16)),
       QD_INVALID_FUNCTION},
      {"a write of a read-only register", QD_SET_REGISTER, Request(0, 0x54, 3, 48, 0, {1, 2, 3}), QD_INVALID_FUNCTION},
      {"a register the model lacks", QD_GET_REGISTER, Request(0, 0x33, 3, 48, 0, {0, 0, 0}), QD_DEVICE_NOT_CAPABLE},
  };
  for (const auto& c : cases) {
    Bytes block = c.block;
    const Bytes before = block;
    ULONG returned = 99;
    EXPECT_EQ(XrppDeviceControl(d, c.function, block.data(), &returned, 0, nullptr), c.status) << c.name;
    EXPECT_EQ(returned, 0u) << c.name;
    // Only the part behind the header is compared: a refused request must leave the client's data
    // as it was.
    EXPECT_EQ(Bytes(block.begin() + 48, block.end()), Bytes(before.begin() + 48, before.end())) << c.name;
  }
  EXPECT_TRUE(Wire().empty());
}

TEST_F(RegisterStore, AnAccessThatCannotHaveTheRegisterMutexAnswersMutexErrorAndSendsNothing) {
  // Shortens the wait to 200 ms so the two refused accesses end quickly. The setting outlives this
  // device, so it is put back at the end of the test.
  SynchSetWaitTimeouts(200, STOP_THREAD_WAIT);
  tDevice* d = Device(QD_DEVICETYPE_MOUSE, Map({0x00}));
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The mutex has to be held by another thread, since a Windows mutex lets its owner in again and
  // the accesses below would succeed. The same thread must also release it.
  std::thread holder([&] {
    WaitForSingleObject(XppInfo(d)->hRegisterMutex, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(XppInfo(d)->hRegisterMutex);
  });
  // Without this wait the accesses could run before the holder has the mutex.
  WaitForSingleObject(taken, INFINITE);
  BYTE value[3] = {1, 2, 3};
  EXPECT_EQ(XPPGetRegister(d, 0x00, value), QD_MUTEX_ERROR);
  EXPECT_EQ(XPPSetRegister(d, 0x00, value, nullptr, 0), QD_MUTEX_ERROR);
  SetEvent(done);
  holder.join();
  CloseHandle(taken);
  CloseHandle(done);
  SynchSetWaitTimeouts(CRITICAL_REGION_WAIT, STOP_THREAD_WAIT);
  EXPECT_TRUE(Wire().empty());
  // A refused write leaves no mark in the record, neither as written nor as buffered for later.
  EXPECT_EQ(Reg(d, 0x00)->dwFlags & (XPP_REG_WRITTEN | XPP_REG_BUFFERED), 0u);
}

// ---------------------------------------------------------------------------
// The table.

TEST_F(RegisterStore, TheModelsMapDecidesWhichRegistersOfTheTypesTableADeviceGets) {
  // No map: no register, every slot 0.
  tDevice* none = Device(QD_DEVICETYPE_MOUSE, "", false);
  for (int a = 0; a < 256; ++a) EXPECT_EQ(XppInfo(none)->pReg[a], nullptr) << a;
  BYTE v[16] = {};
  EXPECT_EQ(XPPGetRegister(none, 0x00, v), QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(XPPSetRegister(none, 0x01, v, nullptr, 0), QD_DEVICE_NOT_CAPABLE);
  for (BYTE s : XppInfo(none)->RegisterSlots) EXPECT_EQ(s, 0);

  // Registers 0x00, 0x01 and 0xF7 marked on a mouse: 0xF7 is not in the table.
  tDevice* mouse =
      Device(QD_DEVICETYPE_MOUSE, "0x00000003-00000000-00000000-00000000-00000000-00000000-00000000-00800000", false);
  // The first group 00000003 marks 0x00 and 0x01. 0xF7 is 247 = 7 * 32 + 23, bit 23 of the last
  // group, hence 00800000.
  std::vector<int> present;
  for (int a = 0; a < 256; ++a)
    if (XppInfo(mouse)->pReg[a]) present.push_back(a);
  EXPECT_EQ(present, (std::vector<int>{0x00, 0x01}));
  EXPECT_EQ(XppInfo(mouse)->RegisterSlots[1], 0x01);

  // Only 0x00 on a keyboard: both defaults go to register 0x00, its
  // original known (0) and never replaced by a read.
  tDevice* keyboard = Device(QD_DEVICETYPE_KEYBOARD, Map({0x00}), false);
  // Each of the two defaults counts as a read of register 0x00, although the device was not opened
  // and nothing was read.
  EXPECT_EQ(Reg(keyboard, 0x00)->lReadCount, 2);

  // A lower-case digit is no digit: the four registers it holds are absent.
  tDevice* lower =
      Device(QD_DEVICETYPE_MOUSE, "0x0000000a-00000000-00000000-00000000-00000000-00000000-00000000-00000000", false);
  // The last digit of a group stands for its registers 0 to 3. Had the "a" been accepted as binary
  // 1010, registers 1 and 3 would be present.
  for (int a = 0; a < 4; ++a) EXPECT_EQ(XppInfo(lower)->pReg[a], nullptr) << a;
}

TEST_F(RegisterStore, RegisterShapesFollowTheDevicesCollectionsAndCapabilities) {
  // Set before the device is made, because the table asks for capabilities while it is built.
  // Number 28 answers with one bit set and the others with 0.
  mgr_->capability = [](const tDevice*, ULONG capability) { return capability == 28 ? 0x40000000u : 0u; };
  tDevice* mouse = Device(QD_DEVICETYPE_MOUSE, Map({0x55, 0x63, 0x64, 0x65, 0xE1, 0xE2}), false);
  tXPPRegister* r63 = Reg(mouse, 0x63);
  ASSERT_NE(r63, nullptr);
  EXPECT_EQ(r63->ulSize, 16u);
  // The two directions differ: this register is read with a request on the short collection but
  // written with a report on the long one.
  EXPECT_EQ(r63->ucGetSubId, 0x83);
  EXPECT_EQ(r63->ucGetCollection, XPP_COL_SHORT);
  EXPECT_EQ(r63->ucSetSubId, 0x82);
  EXPECT_EQ(r63->ucSetCollection, XPP_COL_LONG);
  EXPECT_EQ(XppInfo(mouse)->kind.mse.ucSlot63, 0x63);
  EXPECT_EQ(XppInfo(mouse)->kind.mse.ucSlot65, 0x65);
  EXPECT_EQ(Reg(mouse, 0xE1), nullptr) << "only the short collection: no long client registers";

  // A display with a LONG collection of 20, then with a MEGA one of 64.
  mgr_->capability = nullptr;
  for (ULONG mega : {0u, 64u}) {
    // Device() cannot be used here, since it builds the table at once and the extra collections
    // must be attached first. Its lock, map and initialisation steps are therefore repeated below.
    tDevice* d = MakeDevice(QD_DEVICETYPE_DISPLAY, dev_, 0, false);
    EXPECT_TRUE(AcquireRemoveLock(UMD_XRPP, 90, d));
    locked_.push_back(d);
    XPPDEVINFO* p = XppInfo(d);
    auto* pLong = static_cast<tColInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tColInfo)));
    pLong->ulOutputLength = 20;
    p->pCol[XPP_COL_LONG] = pLong;
    tColInfo* pMega = nullptr;
    if (mega) {
      pMega = static_cast<tColInfo*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tColInfo)));
      pMega->ulOutputLength = mega;
      p->pCol[XPP_COL_MEGA] = pMega;
    }
    maps_.push_back(Map({0xE1, 0xE2, 0x40, 0x20}));
    model_.sRegisters = const_cast<char*>(maps_.back().c_str());
    XPPDeviceInitRegisters(d, &model_);
    for (BYTE a : {BYTE(0xE1), BYTE(0xE2)}) {
      tXPPRegister* r = Reg(d, a);
      ASSERT_NE(r, nullptr);
      // The size is the collection's output length less 4 bytes in front of the data: 64 - 4 = 60
      // on MEGA and 20 - 4 = 16 on LONG. When both are present, MEGA is chosen.
      EXPECT_EQ(r->ulSize, mega ? 60u : 16u);
      EXPECT_EQ(r->ucSetSubId, mega ? 0x84 : 0x82);
      EXPECT_EQ(r->ucGetSubId, 0) << "written only";
    }
    EXPECT_EQ(p->kind.dsp.ucSlot40, 0x40);
    EXPECT_EQ(p->kind.dsp.ucTextBase, 0x20);
    // The extra collections are the test's: the clean-up frees slot records.
    p->pCol[XPP_COL_LONG] = nullptr;
    p->pCol[XPP_COL_MEGA] = nullptr;
    HeapFree(GetProcessHeap(), 0, pLong);
    if (pMega) HeapFree(GetProcessHeap(), 0, pMega);
  }
}

}  // namespace
