// The reports of a display keyboard's display: its calculator result, menu
// choice, backlight and information-change notifications under the
// display's device index, and the keyboard's clear key (consumer usage
// 0x0283) pressed and let go.
#include <algorithm>

#include "SimProtocol.h"
#include "SimWorld.h"

namespace zephsim {

namespace {

constexpr char kUsage[] =
    "usage: display <device> calc <text>|menu <item>|backlight <hex>|info <hex>|clearkey";

// A report on the vendor collection of `usage` (1 short, 2 long): the
// report id, then `head`, zero-padded to the input length.
bool Vendor(const Device& d, uint16_t usage, const std::vector<uint8_t>& head, std::vector<Outgoing>* out) {
  const int col = FindVendorCollection(d, usage);
  if (col < 0) return false;
  const CollectionDesc& c = d.desc.collections[static_cast<size_t>(col)];
  Outgoing o;
  o.collection = static_cast<size_t>(col);
  o.bytes.assign(c.inLength, 0);
  o.bytes[0] = c.reportId;
  for (size_t i = 0; i < head.size() && i + 1 < o.bytes.size(); ++i) o.bytes[i + 1] = head[i];
  out->push_back(std::move(o));
  return true;
}

}  // namespace

bool DisplayReports(const Device& d, const std::vector<std::string>& w, std::vector<Outgoing>* out,
                    std::string* why) {
  if (d.desc.displayIndex < 0) {
    *why = "no-display " + d.desc.name;
    return false;
  }
  if (w.size() < 3) {
    *why = kUsage;
    return false;
  }
  const uint8_t index = static_cast<uint8_t>(d.desc.displayIndex);
  const std::string& what = w[2];
  auto fail = [&](const std::string& reason) {
    *why = reason;
    return false;
  };
  if (what == "calc") {
    // The 16 characters of the result, space-filled; the rest of the line
    // after the word, as given.
    if (w.size() < 4) return fail(kUsage);
    std::string text = w[3];
    for (size_t i = 4; i < w.size(); ++i) text += " " + w[i];
    if (text.size() > 16) return fail("too-long calc");
    text.resize(16, ' ');
    std::vector<uint8_t> head(2 + text.size());
    head[0] = index;
    head[1] = 0x0A;
    std::copy(text.begin(), text.end(), head.begin() + 2);
    return Vendor(d, 2, head, out) || fail("no-long-collection");
  }
  if (what == "menu") {
    unsigned long long item = 0;
    if (w.size() != 4 || !ParseNumber(w[3], &item) || item > 0xFFFF) return fail(kUsage);
    return Vendor(d, 1, {index, 0x0B, uint8_t(item), uint8_t(item >> 8)}, out) || fail("no-short-collection");
  }
  if (what == "backlight" || what == "info") {
    std::string hex;
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    std::vector<uint8_t> params;
    if (!ParseHex(hex, &params) || params.size() > 4) return fail(kUsage);
    std::vector<uint8_t> head(2 + params.size());
    head[0] = index;
    head[1] = uint8_t(what == "backlight" ? 0x17 : 0x4B);
    std::copy(params.begin(), params.end(), head.begin() + 2);
    return Vendor(d, 1, head, out) || fail("no-short-collection");
  }
  if (what == "clearkey") {
    if (w.size() != 3) return fail(kUsage);
    const bool sent = Vendor(d, 1, {d.desc.index, 0x03, 0x83, 0x02}, out) && Vendor(d, 1, {d.desc.index, 0x03}, out);
    return sent || fail("no-short-collection");
  }
  return fail(kUsage);
}

}  // namespace zephsim
