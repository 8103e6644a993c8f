// The description folder of a simulated display keyboard, generated: the
// display's description ("4000b17.xml" or "4000b19.xml", the models of
// ZEPHSIM's xppqk1000 and xppqk1500, with the display names "QK1000
// Display" and "Pellam Display"), the customisation file ("QK1000.xml" or
// "QK1500.xml") with every key the
// libraries read, the bitmaps under "hbmps" as counted blocks sized to
// their sectors, three character tables and, for the second keyboard,
// "Background.bmp". The texts and files are kept for the tests'
// expectations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qktest {

enum class Keyboard { First, Second };

struct DisplayFixture {
  Keyboard keyboard;
  std::wstring folder;                                  // without a trailing separator
  std::wstring customization;                           // folder + "\QK1000.xml" / "\QK1500.xml"
  std::map<std::string, std::string> texts;             // key -> localised text
  std::map<std::string, std::vector<uint8_t>> files;    // file name (below the folder) -> its bytes

  // The localised text of a key, the key itself when the file lacks it.
  std::string Text(const std::string& key) const;
  // A resource file's data (behind its count).
  std::vector<uint8_t> Data(const std::string& file) const;
  // The data of the bitmap a key names.
  std::vector<uint8_t> BitmapOf(const std::string& key) const;
};

// Writes the folder (created when missing) and answers what it holds.
DisplayFixture WriteDescriptionFolder(Keyboard keyboard, const std::wstring& folder);
// The display's description, by which the event manager picks its library;
// `params` are attributes of its Param element (the device's settings).
std::string DisplayDescription(Keyboard keyboard, const std::string& params = "");

// A 24-bit BMP file of one shade.
std::vector<uint8_t> BackgroundPicture(int width, int height, uint8_t shade);

// A counted block: 4 bytes n, then n bytes.
std::vector<uint8_t> Counted(const std::vector<uint8_t>& data);

}  // namespace qktest
