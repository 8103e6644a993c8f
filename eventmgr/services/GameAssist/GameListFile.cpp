#include "GameListFile.h"

#include "GameNames.h"
#include "OXParser.h"

namespace gameassist {

ListFileState ReadGameListFile(const wchar_t* fileName, int userDefined, std::vector<CGameDefinition>& definitions) {
  COXParser document;
  if (!fileName || !*fileName) return ListFileState::Unreadable;
  if (!document.ParseFile(fileName)) {
    DWORD attributes = GetFileAttributesW(fileName);
    DWORD error = GetLastError();
    bool missing = attributes == INVALID_FILE_ATTRIBUTES && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    return missing ? ListFileState::Missing : ListFileState::Unreadable;
  }
  COXParserElement* root = document.Root();
  COXParserElement* source = root->FindElement(L"Source", 0);
  COXParserElement* list = (source ? source : root)->FindElement(L"GameList", 0);
  if (!list) return ListFileState::Read;

  COXParserElementList games;
  list->FindElements(L"Game", 0, games);
  for (COXParserElement* game : games) {
    COXAttribute* name = game->FindAttribute(L"Name");
    if (!name) continue;
    CGameDefinition definition;
    definition.SetAsUserDefined(userDefined);
    definition.SetName(name->GetStringValue());
    COXParserElementList modules;
    game->FindElements(L"ModuleName", 0, modules);
    for (COXParserElement* module : modules) {
      if (COXAttribute* value = module->FindAttribute(L"ModuleName")) {
        definition.ModuleNames().push_front(UpperName(value->GetStringValue()));
      }
    }
    definitions.insert(definitions.begin(), definition);
  }
  return ListFileState::Read;
}

bool WriteUserGameListFile(const wchar_t* fileName, const std::vector<CGameDefinition>& definitions) {
  COXParser document;
  COXParserElement* source = document.Root()->AddElement(L"Source");
  if (!source) return false;
  COXParserElement* list = source->AddElement(L"GameList");
  for (auto definition = definitions.rbegin(); definition != definitions.rend(); ++definition) {
    if (!definition->IsUserDefined()) continue;
    COXParserElement* game = list->AddElement(L"Game");
    game->AddAttribute(L"Name", definition->Name().c_str());
    for (auto module = definition->ModuleNames().rbegin(); module != definition->ModuleNames().rend(); ++module) {
      game->AddElement(L"ModuleName")->AddAttribute(L"ModuleName", module->c_str());
    }
  }
  return fileName && document.WriteFile(fileName);
}

}  // namespace gameassist
