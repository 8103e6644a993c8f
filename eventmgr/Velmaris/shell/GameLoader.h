// The game-support loader: loads GameAssist.dll by its bare name and hands
// out its game manager. Without the library the program runs without game
// support.
#pragma once

#include <windows.h>

#include "GameAssist.h"

namespace velmaris {

class IGameModuleLoader {
 public:
  virtual void Load(const wchar_t* path) = 0;
  virtual bool IsLoaded() = 0;
  virtual bool Unload() = 0;
  // Null while the library's "GameManager" is not bound.
  virtual IGameManager* GetGameManager() = 0;
  virtual ~IGameModuleLoader() = default;
};

class CGameDllLoader : public IGameModuleLoader {
 public:
  CGameDllLoader() = default;
  CGameDllLoader(const CGameDllLoader&) = delete;
  CGameDllLoader& operator=(const CGameDllLoader&) = delete;
  ~CGameDllLoader() override;

  void Load(const wchar_t* path) override;
  bool IsLoaded() override { return m_module != nullptr; }
  bool Unload() override;
  IGameManager* GetGameManager() override;

 private:
  HMODULE m_module = nullptr;
  CGameManager* (*m_gameManager)() = nullptr;
};

}  // namespace velmaris
