/*
 * Generates a display keyboard's description folder and keeps the same texts and bytes in memory,
 * so that tests can work out their expected results from them. WriteDescriptionFolder first fills
 * the two maps, then writes the resource files, the customisation file and the description.
 * Bitmaps and character tables are stored as counted blocks, and Data strips the count off again.
 * Nothing depends on time or chance, so each run yields the same contents. While the maps are
 * filled, a later assignment replaces an earlier text, but a bitmap file already present is not
 * made again.
 */
#include "DisplayFixture.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "Qk1000Names.h"
#include "Qk1500Names.h"

namespace first = qk1000;

namespace qktest {

namespace {

// Bitmaps: {0, width, height}, then bands of eight rows.
std::vector<uint8_t> Bitmap(int width, int height, int seed) {
  // Seeds that differ by less than 256 give different bytes at every position behind the header,
  // so a mixed-up bitmap shows. 24 by 48 makes 3 + 24 * 6 = 147 bytes, 9 by 32 makes 3 + 9 * 4 =
  // 39.
  std::vector<uint8_t> out = {0, static_cast<uint8_t>(width), static_cast<uint8_t>(height)};
  const int bands = (height + 7) / 8;
  for (int i = 0; i < width * bands; ++i) out.push_back(static_cast<uint8_t>(seed * 37 + i * 11 + 5));
  return out;
}

std::string FileOf(const std::string& key) {
  std::string name = key.substr(0, key.size() - 4);  // "_BMP"
  return name + ".BMP";
}

void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  // Binary mode keeps a byte 0x0A from being written as two.
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Quotes stay as they are because the texts become element content, not attribute values.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> BackgroundPicture(int w, int h, uint8_t shade) {
  // A BMP row is filled up to a multiple of 4 bytes: width 5 gives 15, rounded up to 16, while the
  // width 120 used below gives 360 and needs no filling.
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u, pixels = row * static_cast<uint32_t>(h), size = 54 + pixels;
  std::vector<uint8_t> b(size, shade);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The vector starts out full of the shade, so the 54 header bytes must be cleared before the
  // fields are set.
  for (size_t i = 0; i < 54; ++i) b[i] = 0;
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, pixels);
  return b;
}

std::vector<uint8_t> Counted(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(4 + data.size());
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(data.begin(), data.end(), out.begin() + 4);
  return out;
}

std::string DisplayFixture::Text(const std::string& key) const {
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

std::vector<uint8_t> DisplayFixture::Data(const std::string& file) const {
  auto it = files.find(file);
  // A missing or too short file gives no data, so a comparison in a test fails instead of reading
  // past the end.
  if (it == files.end() || it->second.size() < 4) return {};
  return std::vector<uint8_t>(it->second.begin() + 4, it->second.end());
}

std::vector<uint8_t> DisplayFixture::BitmapOf(const std::string& key) const { return Data("hbmps\\" + Text(key)); }

std::string DisplayDescription(Keyboard keyboard, const std::string& params) {
  const bool second = keyboard == Keyboard::Second;
  // The event manager finds the element by the model in decimal.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>\n  <Device Model=\"";
  // These are 0x4000b19 and 0x4000b17, the same numbers that name the description file in
  // hexadecimal.
  xml += second ? "67111705" : "67111703";
  xml += "\" Class=\"4\" DisplayName=\"";
  xml += second ? "Pellam Display" : "QK1000 Display";
  xml += "\"";
  // params goes in unescaped and must already be well-formed attributes.
  xml += params.empty() ? "/>" : "><Param " + params + "/></Device>";
  xml += "\n</Devices>\n";
  return xml;
}

std::string Button(unsigned long number, const char* name, const std::string& state) {
  const std::string n = std::to_string(number);
  // state begins inside the opening TriggerState tag, so it must itself bring the remaining
  // attributes, the closing bracket and any content.
  return "<Button Number=\"" + n + "\" Name=\"" + name + "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + n +
         "\"/><TriggerState Name=\"ButtonDownUp\" " + state + "</TriggerState></Trigger></Button>";
}

DisplayFixture WriteDescriptionFolder(Keyboard keyboard, const std::wstring& folder) {
  DisplayFixture f;
  f.keyboard = keyboard;
  f.folder = folder;
  const bool second = keyboard == Keyboard::Second;
  auto& t = f.texts;

  // Bitmaps: three to a 510-byte sector (147 bytes), the second keyboard's
  // glyphs from its 28th key bitmap on twelve to a sector (39 bytes).
  int seed = 0;
  auto bitmap = [&](const char* key, bool glyph) {
    const std::string file = FileOf(key);
    t[key] = file;
    // A file named twice keeps its first content and size and uses up no seed, so the bytes of
    // later bitmaps depend on the order of the calls.
    if (!f.files.count("hbmps\\" + file))
      f.files["hbmps\\" + file] = Counted(glyph ? Bitmap(9, 32, ++seed) : Bitmap(24, 48, ++seed));
  };
  if (second) {
    for (const char* key : qk1500::kFixedBitmaps) bitmap(key, false);
    for (int i = 0; i < 44; ++i) bitmap(qk1500::kKeyBitmaps[i], i >= 27);
  } else {
    for (const char* key : first::kFixedBitmaps) bitmap(key, false);
    for (const char* key : first::kKeyBitmaps) bitmap(key, false);
  }

  // Fixed texts of various lengths: shorter than their slots, exactly as
  // long, longer.
  t["VIP_CONNECTING"] = "Connecting";
  t["VIP_CONNECTED"] = "Connected";
  t["VIP_NOCONNECTION_LINE1"] = "No";
  t["VIP_NOCONNECTION_LINE2"] = "connection";
  t["VIP_PLEASEWAIT_LINE1"] = "Please";
  t["VIP_PLEASEWAIT_LINE2"] = "wait";
  t["VIP_PASSKEY"] = "Passkey:";
  t["VIP_VOLUME"] = "Vol.";
  t["VIP_ZOOM"] = "Zoom level";
  t["VIP_KEENCALCULATOR_LINE1"] = "Keen";
  t["VIP_KEENCALCULATOR_LINE2"] = "calculator";
  t["VIP_MENU"] = "Menu";
  t["VIP_KEENCALCULATOR"] = "Calculator";
  t["VIP_NOTIMEDATE"] = "No time and date";
  t["VIP_NOMEDIA"] = "";
  t["VIP_TEMPERATURE"] = "Temperature";
  t["VIP_NOFAVORITES"] = "No favorites";
  t["VIP_KEYCOUNTER"] = "Key counter";
  t["VIP_NOINBOX"] = "Inbox empty";
  // Month slots lie four bytes apart in the tests' layout: December, with eight letters, overruns
  // its own slot but, being last, no other month's.
  const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "December"};
  for (int m = 0; m < 12; ++m) t[first::kMonths[m]] = months[m];

  // Key feedback: texts of up to 17 characters; one empty.
  for (const qk::KeyFeedbackRow& row : second ? qk1500::kKeyFeedback : first::kKeyFeedback) {
    for (const char* key : {row.text, row.second}) {
      // A row may lack one of its texts, and a key seen before keeps its text.
      if (!key || t.count(key)) continue;
      // Drops the four-character prefix: KFB_PHOTOGALLERY_1 becomes "photogallery 1", exactly the
      // 14 characters allowed below.
      std::string text = std::string(key + 4);
      for (char& c : text) c = static_cast<char>(c == '_' ? ' ' : tolower(static_cast<unsigned char>(c)));
      if (text.size() > 14) text.resize(14);
      t[key] = text;
    }
  }
  t["KFB_BLANK"] = "";
  t["KFB_STATUS"] = "";
  t["KFB_PHOTOGALLERY_1"] = "gallery";

  t["MENU_PLAYLIST"] = "Play lists";
  t["MENU_RADIOLIST"] = "Radio";
  t["MENU_KEENKEY"] = "Keenkeys";
  const char* soft[12] = {"", "Exit", "Open", "Enter", "Back", "Preset", "Clear", "Reply", "Change", "Email", "Help", "Save"};
  for (int i = 0; i < 12; ++i) t[first::kSoftKeys[i]] = soft[i];
  t["BTN_PLAY"] = "Play";
  for (int i = 0; i < 4; ++i) t[first::kKeenkeys[i].label] = std::string("Keen ") + static_cast<char>('A' + i);
  t["IDS_FAVORITE"] = "Favorites";
  t["IDS_FAVORITEA"] = "Web";
  t["IDS_FAVORITEB"] = "";
  t["IDS_FAVORITEC"] = "Pictures";
  t["IDS_FAVORITED"] = "Music and videos";

  // Character tables for sectors 2 (510 bytes), 3 and 4 (512).
  const char* tables[3] = {"CHARS_1252_A.TBL", "CHARS_B.TBL", "CHARS_C.TBL"};
  // One table is shorter than its sector's 510 bytes, one fills its sector exactly and one takes
  // half of it, so both an exact fit and a remainder occur.
  const size_t sizes[3] = {500, 512, 256};
  for (int k = 0; k < 3; ++k) {
    t["CHARACTERTABLE_FILE" + std::to_string(k + 1)] = tables[k];
    std::vector<uint8_t> data(sizes[k]);
    // A different step for each table (3, 4 and 5) tells them apart.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * (k + 3) + k);
    f.files[tables[k]] = Counted(data);
  }
  // A backslash and the letter n, two characters, not a line break.
  t["IDS_PLEASEWAIT"] = "Please\\nwait";
  if (!second) {
    // The first keyboard's screens.
    bitmap("SIMPLESYNC_BMP", false);
    t["IDS_HI"] = "Hi";
    t["IDS_GOODMORNING"] = "Good morning";
    t["IDS_GOODAFTERNOON"] = "Good afternoon";
    t["IDS_GOODEVENING"] = "Good evening";
    t["IDS_VOLUME"] = "Volume";
    t["IDS_ZOOM"] = "Zoom";
    // Longer than the 12 places the level screen gives it.
    t["IDS_ZOOMCOMPLETE"] = "Back to normal view";
    t["KFB_SIMPLESYNC"] = "Sync Command";
    t["IDS_PRESETSAVED"] = "Play list saved as preset";
    t["IDS_MENUHELPRADIO"] = "Choose a radio station with the arrow keys";
    t["IDS_MENUHELPPLAYLIST"] = "Pick a play list in the menu and press the enter key to hear it at once";
    // The time format: a flag is on only for exactly "1"; a number that is
    // none counts as 3.
    t["QK1000_PRIMARYLANG_ID"] = "0";
    t["QK1000_TIME_FORMAT"] = "1";
    t["QK1000_LEAD_0_TIME"] = "01";
    t["QK1000_BLINK_DOTS"] = "1";
    t["QK1000_MONTH_LENGTH"] = "x";
    t["QK1000_START_POS"] = "2";
    t["QK1000_ERR_FIRSTTIMEINIT"] = "The display's resources could not be built.";
    t["QK1000_ERR_INITFAILED"] = "The display could not start (%d).";
  }
  if (second) {
    // Stored without a count, so Data, which drops four bytes, doesn't suit it.
    f.files["Background.bmp"] = BackgroundPicture(120, 30, 0xE8);
    // The second keyboard's screens, favourite defaults and settings.
    t["IDS_INBOX"] = "Inbox";
    t["IDS_NEWEMAILS_SINGULAR"] = "new mail";
    t["IDS_NEWEMAILS_PLURAL"] = "new mails";
    for (int i = 1; i <= 4; ++i) t["FAVORITES_KEY" + std::to_string(i)] = "Favorite " + std::to_string(i);
    // A language whose media notifications a key press holds back; the
    // time format's flag is 0 as for any text but "1".
    t["PELLAM_PRIMARYLANG_ID"] = "F";
    t["PELLAM_ERR_LOADRESOURCES"] = "The display's resources could not be loaded.";
    t["PELLAM_ERR_INITFAILED"] = "The display could not start (%d).";
  }

  // CreateDirectoryW makes one level only, so the folder comes before hbmps and its parent must
  // exist. A folder already there is kept and its files are overwritten.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\hbmps").c_str(), nullptr);
  for (const auto& [name, bytes] : f.files) WriteFile(folder + L"\\" + Wide(name), bytes);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Customization>\n";
  for (const auto& [key, text] : t) xml += "  <String Id=\"" + key + "\">" + Escape(text) + "</String>\n";
  xml += "</Customization>\n";
  f.customization = folder + (second ? L"\\QK1500.xml" : L"\\QK1000.xml");
  WriteFile(f.customization, std::vector<uint8_t>(xml.begin(), xml.end()));
  const std::string model = second ? "4000b19" : "4000b17";
  const std::string description = DisplayDescription(keyboard);
  // Entered only after the loop over the files, so this one is written by its own call below. The
  // customisation file is not entered at all.
  f.files[model + ".xml"] = std::vector<uint8_t>(description.begin(), description.end());
  WriteFile(folder + L"\\" + Wide(model) + L".xml", f.files[model + ".xml"]);
  return f;
}

}  // namespace qktest
