// Stands where the settings interface stands: linked against GameAssist's
// exports, it reaches the list through GameList() and a checked cast, reads
// the definitions in place, removes and adds games and watches the list.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "GameAssist.h"

namespace {

class CountingObserver : public CObserver {
 public:
  void Update(CSubject* subject) override {
    ++updates;
    lastSubject = subject;
  }
  int updates = 0;
  CSubject* lastSubject = nullptr;
};

CountingObserver g_observer;

CGameList* List() { return dynamic_cast<CGameList*>(GameManager()->GameList()); }

}  // namespace

extern "C" {

// The definitions in list order, one a line: "FLAG|NAME|MODULE,MODULE".
// -1 when the cast fails; else the count. An element past the end must
// raise the container's out-of-range error: -2 when it does not.
__declspec(dllexport) int ProbeDefinitions(wchar_t* out, int capacity) {
  CGameList* list = List();
  if (!list) return -1;
  std::wstring text;
  const auto& definitions = list->m_Definitions;
  for (size_t i = 0; i < definitions.size(); ++i) {
    const CGameDefinition& game = definitions.at(i);
    text += std::to_wstring(game.IsUserDefined()) + L"|" + game.Name().c_str() + L"|";
    bool first = true;
    for (const auto& module : game.ModuleNames()) {
      if (!first) text += L",";
      text += module.c_str();
      first = false;
    }
    text += L"\n";
  }
  try {
    (void)definitions.at(definitions.size());
    return -2;
  } catch (const std::out_of_range&) {
  }
  lstrcpynW(out, text.c_str(), capacity);
  return static_cast<int>(definitions.size());
}

// 1 when the call returned, 0 when it threw.
__declspec(dllexport) int ProbeRemove(int index) {
  try {
    List()->RemoveGameDefinition(index);
    return 1;
  } catch (...) {
    return 0;
  }
}

__declspec(dllexport) void ProbeAddApp(const wchar_t* exeName) { GameManager()->AddAppAsGame(exeName); }

// Attaches the observer (once); the updates it saw, -1 when one came with
// another subject than the list.
__declspec(dllexport) void ProbeAttach() { List()->Attach(&g_observer); }
__declspec(dllexport) void ProbeDetach() { List()->Detach(&g_observer); }
__declspec(dllexport) int ProbeUpdates() {
  if (g_observer.updates && g_observer.lastSubject != static_cast<CSubject*>(List())) return -1;
  return g_observer.updates;
}

}  // extern "C"
