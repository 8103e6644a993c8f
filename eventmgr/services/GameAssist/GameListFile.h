// The game list files: "Source" (optional when reading) holding "GameList",
// holding "Game" elements with the attribute "Name", each holding
// "ModuleName" elements with the attribute "ModuleName".
#pragma once

#include <vector>

#include "GameAssist.h"

namespace gameassist {

enum class ListFileState {
  Read,       // parsed; its games (if it held a list) were added
  Missing,    // no such file
  Unreadable  // there, but it could not be read or parsed; nothing added
};

// Inserts the file's games at the front of the definitions, each game and
// module name in front of the previous one (so memory holds the file's order
// reversed), module names upper-cased, with the given user-defined flag.
ListFileState ReadGameListFile(const wchar_t* fileName, int userDefined, std::vector<CGameDefinition>& definitions);

// Writes the user-defined definitions, last to first with their module names
// last to first, which restores the order of the file they were read from.
bool WriteUserGameListFile(const wchar_t* fileName, const std::vector<CGameDefinition>& definitions);

}  // namespace gameassist
