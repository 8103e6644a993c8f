// What the game tests share: the user's application-data folder pointed at
// a fresh folder, the list files in the one form the library writes, and
// the helper program.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace gametest {

// While it lives, CSIDL_APPDATA is a fresh folder and the current folder
// another (where the default list "game.xml" is looked for).
class GameFolders {
 public:
  GameFolders();
  ~GameFolders();
  GameFolders(const GameFolders&) = delete;
  GameFolders& operator=(const GameFolders&) = delete;

  // ...\Tarvello\Velmaris\gamelist.xml under the application-data folder.
  std::wstring UserFile() const { return appData_.Path() + L"Tarvello\\Velmaris\\gamelist.xml"; }
  std::wstring DefaultFile() const { return current_.Path() + L"game.xml"; }
  // Creates the user file's folders and writes it.
  bool WriteUserFile(const std::string& bytes) const;

 private:
  zephtest::TempDir appData_, current_;
  zephtest::RegValueGuard shellFolder_;
  std::wstring savedCurrent_;
};

struct Game {
  std::string name;
  std::vector<std::string> modules;
};

// A game list in the library's written form (UTF-8, CRLF, two-blank indent).
std::string ListXml(const std::vector<Game>& games);

// The helper program (gamehelper.cpp) and its library message.
std::wstring HelperPath();
constexpr UINT kHelperLoadLibrary = WM_APP + 1;

}  // namespace gametest
