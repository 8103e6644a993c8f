// The simulated device world of ZEPHSIM.exe: devices made from description
// files, their collections and device nodes, and how they answer the report
// protocol. Pure logic: the pipes and windows are ZEPHSIM.cpp's.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimKbdState.h"
#include "SimLegacy.h"
#include "SimUsbFilter.h"

namespace zephsim {

enum class Kind { Mouse, Keyboard, Receiver, Other };

struct CollectionDesc {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint8_t reportId = 0;
  uint32_t inLength = 0;   // input report length, report id included
  uint32_t outLength = 0;  // output report length; 0 = takes no writes
  uint32_t ccBytes = 0;      // input fields (SimUsages.h): consumer usage bytes,
  uint16_t firstButton = 0;  // then a button bitmap from this usage (0: none)
};

// A configured answer of one function, to requests whose parameter bytes
// begin with `params` (every request when empty).
struct FunctionAnswer {
  std::vector<uint8_t> params;
  std::vector<uint8_t> result;
};

struct FeatureDesc {
  uint8_t index = 0;
  uint16_t id = 0;
  uint8_t flags = 0;
  uint16_t info = 0;  // what the feature-info feature answers for this id
  std::map<uint8_t, std::vector<FunctionAnswer>> answers;  // function -> its answers
};

// What the 2.0 features of the device say about it, answered by whichever
// feature index holds the feature (README.md, "Behaviour").
struct Features20 {
  std::map<uint8_t, std::vector<uint8_t>> firmware;  // 0x0003: entity -> its 16 answer bytes
  std::vector<uint8_t> name;                         // 0x0005
  int nameLength = -1;                               // what function 0 answers; -1: the name's
  uint8_t deviceType = 0;
  std::vector<uint8_t> batteryCapability;            // 0x1000 function 1; empty: not described
  std::map<uint8_t, std::vector<uint8_t>> controls;  // 0x1B00: control -> its 5 answer bytes
  uint8_t fnInversion = 0;                           // 0x40A0 at the plug
};

// A paired device's radio link as its connection notification tells it, and
// what a receiver's pairing information holds (SimReceiver.cpp).
struct RadioDesc {
  std::vector<uint8_t> serial;   // 4 bytes, the receiver's selector 0x2F + slot; empty: none
  std::string name;              // selector 0x3F + slot; empty: none
  std::vector<uint8_t> address;  // a receiver's 4 address bytes, selector 3; empty: none
  uint8_t btAddress = 1;         // Bluetooth: the address selector, 1 to 3
  bool maker = true;             // Bluetooth: a device of the maker
  uint8_t radio = 1;             // 27 MHz: the radio number, 1 to 3
  uint8_t channel = 0;           // 27 MHz: 0 to 3
  bool secured = false;          // 27 MHz
  int subId = -1;                // 27 MHz sub-device id; -1: the product id's low byte
  // A receiver's scan: announcements after the request (normal), before the
  // answer to the count (early), or one fewer than counted (short).
  enum class Scan { Normal, Early, Short } scan = Scan::Normal;
  uint8_t switchLocation = 0;     // byte 9 of its pairing information
  uint8_t lockNotification = 0x4A;  // a receiver's sub-id of its lock reports
};

// A receiver's boot loader behind its update-mode collection
// (SimBootLoader.cpp): kind 1 writes lines, kind 2 through a RAM buffer.
struct BootDesc {
  int kind = 0;  // 0: none
  uint16_t start = 0, end = 0, page = 0;
  std::string version;  // what commands 0x50 and 0xA0 answer
  std::string device;   // a receiver's: its update-mode device, which the key word plugs
};
// A filter driver's raw interface on one node of the device (`filter`).
struct FilterDesc {
  std::string kind;      // hid-mouse, hid-cc, hid-keyboard, hid-wheel, hid-power, hid-other, mou, usb, tccfltr, thidusbk
  std::string on;        // usb, interface or col<n>
  std::string instance;  // the interface node's instance id in place of the usual one; empty: the usual
  std::string name;      // a named control device that opens it too (`name=`); empty: the kind's own, if any
};

// The filter kinds by name: the interface class (16 bytes, as the system
// lays a GUID out) and the driver that the filtered node's upper filters
// name. False for a kind that is not one of them.
bool FilterKind(const std::string& kind, uint8_t guid[16], std::string* driver);

// One description file, as parsed.
struct Description {
  std::string name;
  Kind kind = Kind::Other;
  uint16_t vendorId = 0, productId = 0, release = 0;
  std::string serial, product;
  bool protocol2 = false;
  uint8_t index = 0;       // device index of its notifications
  uint32_t delayMs = 3;    // no answer sooner than this
  uint8_t connectProtocol = 4;  // protocol id of its connection notifications behind a receiver
  uint8_t connectKind = 0;      // device kind bits of those notifications
  uint32_t slots = 0;           // receiver: pairing slots 1..slots
  RadioDesc radio;
  BootDesc boot;
  uint32_t writeBuffer = 4096;  // bytes of host writes its pipes buffer; 0: a write completes when read
  int displayIndex = -1;        // a keyboard's display child: its device index
  bool displayFirst = false;    // the driver reports the display child before the keyboard (`arrival`)
  std::string memoryFamily;     // onboard memory: "older", "lensa09", "marbeck" or "display"; empty: none
  std::string memoryShare;      // the device whose onboard memory it shares; empty: its own
  std::vector<CollectionDesc> collections;
  std::vector<FilterDesc> filters;
  KbdDriverState kbd;  // the keyboard drivers' state at the load
  std::vector<LegacyDesc> legacy;  // the legacy driver's devices, in its numbering (`legacy`)
  UsbFilterDesc usb;               // the USB filter's bytes (`usbfilter`)
  std::map<uint8_t, std::vector<uint8_t>> registers;                    // short: 3 bytes, long: 16
  std::map<uint8_t, std::map<uint8_t, std::vector<uint8_t>>> entries;  // address -> selector -> 15 bytes
  // Short registers of 16 instances, chosen by the low four bits of value
  // byte 0 of a read or a write: address -> the 16 values.
  std::map<uint8_t, std::vector<std::vector<uint8_t>>> instanced;
  std::vector<FeatureDesc> features;                                   // 2.0, index order
  Features20 features20;
  std::string text;  // the description's lines as read (and edited)
};

// Parses a description; on failure the error names the line.
bool ParseDescription(const std::string& text, Description* out, std::string* error);
// The description text with `line` in place of the lines it replaces (those
// of the same key and slot: README.md, `edit`), or without them when
// `drop`; false when the line has no key or names the device.
bool EditDescription(const std::string& text, const std::string& line, bool drop, std::string* out);

// A chosen 2.0 call that the device answers with an error: feature id,
// function and the parameter bytes the request begins with.
struct CallFailure {
  uint16_t featureId = 0;
  uint8_t function = 0;
  std::vector<uint8_t> params;
  uint8_t code = 0;
};

struct Fault {
  // Early: the answer comes at once, as another process's answer to the same
  // request would, then (unless alone) the device's own after its delay.
  enum Type { Busy, Error, Silence, Late, Early } type = Busy;
  uint8_t code = 0;
  uint32_t lateMs = 0;
  bool alone = false;
  // Only a request of this register (1.0 address or 2.0 feature index)
  // meets it; -1: any request.
  int reg = -1;
};

// A report to send: on collection `collection` (index into the owning
// device's collections) after `delayMs`.
struct Outgoing {
  size_t collection = 0;
  uint32_t delayMs = 0;
  std::vector<uint8_t> bytes;
  // A timed lock close: sent only while the lock is still open in this epoch,
  // with the codes set at that time.
  uint32_t lockEpoch = 0;
};

// What the configuration manager tells of one device node, where a test
// set it (`devnode`); anything unset keeps the node's default.
struct NodeState {
  std::optional<uint32_t> status, problem;
  std::optional<std::string> service, upper, lower;  // filters comma-separated
};

struct Device {
  Description desc;
  uint32_t compositeNode = 0, interfaceNode = 0;
  std::vector<uint32_t> collectionNodes;
  std::vector<std::string> paths, instanceIds;
  // Per filter of the description: its interface node, path and instance id.
  std::vector<uint32_t> filterNodes;
  std::vector<std::string> filterPaths, filterInstanceIds;
  std::vector<std::string> filterNames;  // named control devices, empty for none
  bool plugged = false;
  // Known to the system: plugged once (its nodes stay, absent, when it is
  // unplugged). A stale device is absent yet still named by its hub's bus
  // relations, as a port that kept reporting a device whose node is gone.
  bool known = false;
  bool stale = false;
  // By node: "usb" (the composite device), "interface", "col<n>".
  std::map<std::string, NodeState> nodeStates;
  // Behind a receiver: the receiver's name and the slot; in range or not.
  std::string receiver;
  uint8_t slot = 0;
  bool inRange = true;
  // In recovery mode behind its receiver, at slot 0x75: neither counted nor
  // announced by it (SimRecovery.cpp).
  bool recovery = false;
  std::deque<Fault> faults;
  uint32_t denyOpens = 0;
  // Registers whose reads answer this value instead of the one stored (a
  // device whose read-back differs from what it was written).
  std::map<uint8_t, std::vector<uint8_t>> readBack;
  uint8_t battery = 100;
  uint8_t batteryStatus = 0;
  // Register 0x40 (EEPROM status) reads busy for this many more reads, -1
  // for ever (`eeprom`).
  long eepromBusyReads = 0;
  uint32_t burstCounter = 0;
  // 2.0 state the host writes: feature id -> the bytes last written
  // (Fn inversion, high-resolution scrolling).
  std::map<uint16_t, std::vector<uint8_t>> written;
  std::vector<CallFailure> failures;
  // A receiver's codes in bits 8-31 of the information change that answers
  // a lock write (`lockcodes`).
  uint8_t lockCodes[3] = {};
  // A receiver's pairing lock, and the epoch a timed close must match.
  bool lockOpen = false;
  uint32_t lockEpoch = 0;
  // A paired device's activity counter (its receiver's register 0xB3).
  uint8_t activity = 0;
  // A boot loader's flash (0xFF erased) and RAM buffer, its counts, and the
  // answers chosen for line writes by number (-1: none; kBootUnplug: the
  // boot loader is unplugged there, kBootKill: the process `bootKillPid`
  // is ended there, before any answer), and the cut that a write has just
  // asked for.
  std::vector<uint8_t> flash, ram;
  uint32_t erasedPages = 0, lineWrites = 0, restarts = 0;
  std::map<uint32_t, int> lineFaults;
  static constexpr int kBootUnplug = -2, kBootKill = -3;
  std::map<uint32_t, uint32_t> bootKillPid;
  // Being pulled out: what the host writes meanwhile is not read.
  bool cutting = false;
  int bootCut = 0;
  uint32_t bootCutPid = 0;
  bool checksumFails = false, checksumPassed = false;
  // The receiver a boot loader stands for, and the description line a
  // receiver comes back with from its boot loader (`bootnext`).
  std::string bootOf, bootNext;
  // The next key word is answered and the receiver stays (`bootfault stay`).
  bool bootStays = false;
};

// Finds the collection of a device by usage on the vendor page; -1 when none.
int FindVendorCollection(const Device& d, uint16_t usage);
// The short (else long) vendor collection, or the long (else short) one.
int ShortOrLong(const Device& d, bool preferLong);
// A report of the collection at `index`, `head` and `tail` from byte 1 on,
// padded to the collection's input length (the report id in byte 0).
Outgoing Report(const Device& owner, int index, uint32_t delay, std::initializer_list<uint8_t> head,
                const std::vector<uint8_t>& tail = {});

// The answers of `target` to request `q`, written on the collection at
// index `collection` of `owner` (the device with the collections; the target
// is the owner itself or a child behind it, nullptr for an empty slot).
// `children` are the connected children of a receiver owner, for the
// register 0x02 scan. Consumes a fault of the target.
std::vector<Outgoing> Answer(Device& owner, Device* target, bool slotInRange, size_t collection,
                             const std::vector<uint8_t>& q, const std::vector<const Device*>& children);

// The reports of `display <device> <what>...` (SimDisplay.cpp), report id
// first, each with its collection; false with the reason when the request
// does not fit the device.
bool DisplayReports(const Device& d, const std::vector<std::string>& words, std::vector<Outgoing>* out,
                    std::string* why);

// The feature of `d` with this id; nullptr when it has none.
const FeatureDesc* FeatureWithId(const Device& d, uint16_t id);
// An event report of `d`'s feature (software id 0) on the owner's long
// collection, else its short one.
std::optional<Outgoing> FeatureEvent(const Device& owner, const Device& d, const FeatureDesc& f, uint8_t event,
                                     const std::vector<uint8_t>& payload);

// A notification of `d` (on its own collections, or on its receiver's
// `owner`): the short report with sub-id, and three parameter bytes.
std::optional<Outgoing> Notification(const Device& owner, const Device& d, uint8_t subId, uint8_t p0, uint8_t p1,
                                      uint8_t p2, uint8_t p3 = 0);
// The device connection notification (0x41) of a child behind its receiver,
// by its radio family (SimReceiver.cpp).
std::optional<Outgoing> ConnectNotification(const Device& receiver, const Device& child);

// Receivers (SimReceiver.cpp). A description key of the radio link: nullopt
// when the key is another's, else "" or what is wrong.
std::optional<std::string> ParseRadioKey(const std::vector<std::string>& words, Description* d);
// A receiver's own answers to `q` (its connected count, announcements and
// pairing information); nullopt when the request is not one of them.
std::optional<std::vector<Outgoing>> ReceiverAnswer(Device& owner, const std::vector<uint8_t>& q,
                                                    const std::vector<const Device*>& children, uint32_t delay);
// What the receiver commands need of the world.
struct WorldAccess {
  std::function<Device*(const std::string&)> find;
  std::function<void(const Device& owner, const Outgoing&)> schedule;
  std::function<std::vector<Device*>()> devices;
};
// A control request of the receivers: nullopt when the verb is another's,
// else "" (ok) or the error.
std::optional<std::string> ReceiverCommand(const std::vector<std::string>& w, const WorldAccess& world);

// `count` malformed reports of `d` on the owner's collections `vendor`, the
// same for the same seed: random bytes and lengths from 1 to the collection's
// input length (shorter ones truncated, as a broken device or stack delivers
// them), often with the collection's report id, the device's index and a
// sub-id the host knows.
std::vector<Outgoing> Noise(const Device& owner, const Device& d, const std::vector<size_t>& vendor, size_t count,
                            uint32_t seed);

// What a receiver sends after answering a write of its register: the
// information change (0x4A) of a lock write, `delay` after the request
// (SimRcvLock.cpp).
void ReceiverWrote(Device& receiver, uint8_t address, const std::vector<uint8_t>& value, uint32_t delay,
                   std::vector<Outgoing>* out);
// A lock open that a receiver refuses (error 5): every slot is paired.
bool LockRefused(const Device& receiver, uint8_t address, uint8_t first, size_t paired);
// The slot an unpair request {03 slot 00} of register 0xB2 names; 0 for none.
uint8_t UnpairRequest(const Device& receiver, const std::vector<uint8_t>& request);
// The lock report of a timed close, with the codes set now (1 when none).
void LockExpired(Device& receiver, Outgoing* report);
// The lock report that closes an open lock when a device pairs, with the codes set.
std::optional<Outgoing> LockClosedByPairing(Device& receiver);
// The receiver requests of the control pipe (`lockcodes`, `modechange`):
// none when the words are not one of them, else the error, empty on success,
// with the notifications to send.
std::optional<std::string> ReceiverControl(const std::vector<std::string>& words, Device* receiver,
                                           std::vector<Outgoing>* out);

// Boot loaders (SimBootLoader.cpp): a description key (nullopt when another's),
// the answer to an update packet (false when it is not one), and the
// control requests `flash`, `bootfault`, `bootmemory` and `bootcheck`.
std::optional<std::string> ParseBootKey(const std::vector<std::string>& words, Description* d);
bool BootLoaderAnswer(Device& d, size_t collection, const std::vector<uint8_t>& q, std::vector<Outgoing>* out);
std::optional<std::string> BootControl(const std::vector<std::string>& words, Device* d, std::vector<std::string>* lines);

}  // namespace zephsim
