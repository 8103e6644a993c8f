/*
 * Keeps a loaded library and its bound factory in step: Load does nothing while a module is held,
 * and Unload clears both, after which GetGameManager answers null.
 */
#include "GameLoader.h"

#include "ProcAddress.h"

namespace velmaris {

CGameDllLoader::~CGameDllLoader() { Unload(); }

void CGameDllLoader::Load(const wchar_t* path) {
  if (m_module) return;
  m_module = LoadLibraryW(path);
  if (m_module) m_gameManager = BindExport<CGameManager* (*)()>(m_module, "GameManager");
}

bool CGameDllLoader::Unload() {
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  m_gameManager = nullptr;
  return true;
}

IGameManager* CGameDllLoader::GetGameManager() { return m_gameManager ? m_gameManager() : nullptr; }

}  // namespace velmaris
