// The simulated device world of ZEPHSIM.exe: devices made from description
// files, their collections and device nodes, and how they answer the report
// protocol. Pure logic: the pipes and windows are ZEPHSIM.cpp's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

enum class Kind { Mouse, Keyboard, Receiver, Other };

struct CollectionDesc {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint8_t reportId = 0;
  uint32_t inLength = 0;   // input report length, report id included
  uint32_t outLength = 0;  // output report length; 0 = takes no writes
};

struct FeatureDesc {
  uint8_t index = 0;
  uint16_t id = 0;
  uint8_t flags = 0;
  std::map<uint8_t, std::vector<uint8_t>> answers;  // function -> result bytes
};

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
  std::vector<CollectionDesc> collections;
  std::map<uint8_t, std::vector<uint8_t>> registers;                    // short: 3 bytes, long: 16
  std::map<uint8_t, std::map<uint8_t, std::vector<uint8_t>>> entries;  // address -> selector -> 15 bytes
  // Short registers of 16 instances, chosen by the low four bits of value
  // byte 0 of a read or a write: address -> the 16 values.
  std::map<uint8_t, std::vector<std::vector<uint8_t>>> instanced;
  std::vector<FeatureDesc> features;                                   // 2.0, index order
};

// Parses a description; on failure the error names the line.
bool ParseDescription(const std::string& text, Description* out, std::string* error);

struct Fault {
  // Early: the answer comes at once, as another process's answer to the same
  // request would, then (unless alone) the device's own after its delay.
  enum Type { Busy, Error, Silence, Late, Early } type = Busy;
  uint8_t code = 0;
  uint32_t lateMs = 0;
  bool alone = false;
};

// A report to send: on collection `collection` (index into the owning
// device's collections) after `delayMs`.
struct Outgoing {
  size_t collection = 0;
  uint32_t delayMs = 0;
  std::vector<uint8_t> bytes;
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
  std::deque<Fault> faults;
  uint32_t denyOpens = 0;
  // Registers whose reads answer this value instead of the one stored (a
  // device whose read-back differs from what it was written).
  std::map<uint8_t, std::vector<uint8_t>> readBack;
  uint8_t battery = 100;
  uint32_t burstCounter = 0;
};

// Finds the collection of a device by usage on the vendor page; -1 when none.
int FindVendorCollection(const Device& d, uint16_t usage);

// The answers of `target` to request `q`, written on the collection at
// index `collection` of `owner` (the device with the collections; the target
// is the owner itself or a child behind it, nullptr for an empty slot).
// `children` are the connected children of a receiver owner, for the
// register 0x02 scan. Consumes a fault of the target.
std::vector<Outgoing> Answer(Device& owner, Device* target, bool slotInRange, size_t collection,
                             const std::vector<uint8_t>& q, const std::vector<const Device*>& children);

// A notification of `d` (on its own collections, or on its receiver's
// `owner`): the short report with sub-id, and three parameter bytes.
std::optional<Outgoing> Notification(const Device& owner, const Device& d, uint8_t subId, uint8_t p0, uint8_t p1,
                                      uint8_t p2, uint8_t p3 = 0);
// The device connection notification (0x41) of a child behind its receiver.
std::optional<Outgoing> ConnectNotification(const Device& receiver, const Device& child);

// `count` malformed reports of `d` on the owner's collections `vendor`, the
// same for the same seed: random bytes and lengths from 1 to the collection's
// input length (shorter ones truncated, as a broken device or stack delivers
// them), often with the collection's report id, the device's index and a
// sub-id the host knows.
std::vector<Outgoing> Noise(const Device& owner, const Device& d, const std::vector<size_t>& vendor, size_t count,
                            uint32_t seed);

}  // namespace zephsim
