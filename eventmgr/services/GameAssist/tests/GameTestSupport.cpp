#include "GameTestSupport.h"

namespace gametest {

namespace {
constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
}

GameFolders::GameFolders() : shellFolder_(HKEY_CURRENT_USER, kShellFolders, L"AppData") {
  std::wstring folder = appData_.Path();
  folder.pop_back();
  shellFolder_.SetString(folder);
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  savedCurrent_ = current;
  SetCurrentDirectoryW(current_.Path().c_str());
}

GameFolders::~GameFolders() { SetCurrentDirectoryW(savedCurrent_.c_str()); }

bool GameFolders::WriteUserFile(const std::string& bytes) const {
  CreateDirectoryW((appData_.Path() + L"Tarvello").c_str(), nullptr);
  CreateDirectoryW((appData_.Path() + L"Tarvello\\Velmaris").c_str(), nullptr);
  return zephtest::WriteFileBytes(UserFile(), bytes);
}

std::string ListXml(const std::vector<Game>& games) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Source>\r\n";
  if (games.empty()) return xml + "  <GameList/>\r\n</Source>\r\n";
  xml += "  <GameList>\r\n";
  for (const Game& game : games) {
    if (game.modules.empty()) {
      xml += "    <Game Name=\"" + game.name + "\"/>\r\n";
      continue;
    }
    xml += "    <Game Name=\"" + game.name + "\">\r\n";
    for (const std::string& module : game.modules) xml += "      <ModuleName ModuleName=\"" + module + "\"/>\r\n";
    xml += "    </Game>\r\n";
  }
  return xml + "  </GameList>\r\n</Source>\r\n";
}

std::wstring HelperPath() { return zephtest::TestDir() + L"gameassist_helper.exe"; }

}  // namespace gametest
