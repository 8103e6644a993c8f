#include <shlobj.h>

#include "GameAssist.h"
#include "GameListFile.h"
#include "GameNames.h"
#include "ProcessFinder.h"

namespace {

constexpr size_t kCachedProcesses = 32;
constexpr wchar_t kSideBar[] = L"sidebar.exe";

// Holds the list's mutex for a scope.
class CacheLock {
 public:
  explicit CacheLock(HANDLE mutex) : mutex_(mutex) {
    owned_ = mutex_ && WaitForSingleObject(mutex_, INFINITE) != WAIT_FAILED;
  }
  ~CacheLock() {
    if (owned_) ReleaseMutex(mutex_);
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  HANDLE mutex_;
  bool owned_ = false;
};

}  // namespace

CProcessInformation::CProcessInformation() : m_processId(0), m_isGame(0) {}
CProcessInformation::CProcessInformation(const CProcessInformation& other) = default;
CProcessInformation& CProcessInformation::operator=(const CProcessInformation& other) = default;
CProcessInformation::~CProcessInformation() = default;

CGameList::CGameList()
    : m_cacheMutex(CreateMutexW(nullptr, FALSE, nullptr)), m_sideBarProcessId(0), m_userListLoaded(false) {}

CGameList::~CGameList() {
  // A list that was never loaded, or whose file did not parse, would
  // overwrite the user's games with fewer: here, and on every change.
  if (m_userListLoaded) SaveUserGameDefintions(UserFileName());
  m_Definitions.clear();
  m_activationCache.clear();
  if (m_cacheMutex) CloseHandle(m_cacheMutex);
}

void CGameList::Initialize() {
  AddGameDefinitions(DefaultFileName(), 0);
  m_userListLoaded = AddGameDefinitions(UserFileName(), 1) != 0;
}

void CGameList::AddGameDefinition(const CStdStr<wchar_t>& name, const GameModuleList& moduleNames, int userDefined) {
  CGameDefinition definition;
  definition.SetName(name);
  definition.ModuleNames() = moduleNames;
  definition.SetAsUserDefined(userDefined);

  bool duplicate = false;
  if (!moduleNames.empty()) {
    for (const CGameDefinition& existing : m_Definitions) {
      // A definition without module names has no first name to compare.
      if (!existing.ModuleNames().empty() &&
          gameassist::NamesEqual(existing.ModuleNames().front(), moduleNames.front())) {
        duplicate = true;
        break;
      }
    }
  }
  if (!duplicate) {
    m_Definitions.insert(m_Definitions.begin(), definition);
    m_activationCache.clear();
    if (m_userListLoaded) SaveUserGameDefintions(UserFileName());
  }
  Notify();
}

void CGameList::AddGameDefinition(const CStdStr<wchar_t>& name, int userDefined) {
  AddGameDefinition(name, GameModuleList{name}, userDefined);
}

void CGameList::RemoveGameDefinition(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_Definitions.size()) return;
  m_Definitions.erase(m_Definitions.begin() + index);
  m_activationCache.clear();
  if (m_userListLoaded) SaveUserGameDefintions(UserFileName());
  Notify();
}

int CGameList::ProcessActivation(DWORD processId, CProcessInformation& record) {
  CacheLock lock(m_cacheMutex);
  for (auto cached = m_activationCache.rbegin(); cached != m_activationCache.rend(); ++cached) {
    if (cached->m_processId == processId) {
      record = *cached;
      return record.m_isGame;
    }
  }
  record.m_processId = processId;
  FindApplicationInformationMatching(record);
  if (m_activationCache.size() >= kCachedProcesses) m_activationCache.erase(m_activationCache.begin());
  m_activationCache.push_back(record);
  return record.m_isGame;
}

bool CGameList::IsSideBar(DWORD processId) {
  if (processId == m_sideBarProcessId) return true;
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (!finder) return false;
  CStdStr<wchar_t> name;
  if (!finder->GetProcessName(processId, name) || !gameassist::NamesEqual(name, kSideBar)) return false;
  m_sideBarProcessId = processId;
  return true;
}

int CGameList::GetModuleList(DWORD processId, GameModuleList& modules, CStdStr<wchar_t>& processName) {
  modules.clear();
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (!finder) return 0;
  CStdStr<wchar_t> name;
  finder->GetProcessName(processId, name);
  processName = gameassist::UpperName(name);
  if (!finder->GetProcessModules(processId, modules)) modules.clear();
  modules.push_front(processName);
  return 1;
}

int CGameList::AddGameDefinitions(const CStdStr<wchar_t>& fileName, int userDefined) {
  const auto state = gameassist::ReadGameListFile(fileName.c_str(), userDefined, m_Definitions);
  return state != gameassist::ListFileState::Unreadable;
}

void CGameList::SaveUserGameDefintions(const CStdStr<wchar_t>& fileName) {
  gameassist::WriteUserGameListFile(fileName.c_str(), m_Definitions);
}

int CGameList::FindApplicationInformationMatching(CProcessInformation& record) {
  GameModuleList modules;
  CStdStr<wchar_t> processName;
  if (!GetModuleList(record.m_processId, modules, processName)) return 0;
  record.m_name = processName;
  for (const CGameDefinition& definition : m_Definitions) {
    if (definition.Match(modules)) {
      record.m_name = definition.Name();
      record.m_isGame = 1;
      return 1;
    }
  }
  return 0;
}

const CStdStr<wchar_t>& CGameList::DefaultFileName() {
  if (m_defaultFileName.empty()) m_defaultFileName = L"game.xml";
  return m_defaultFileName;
}

const CStdStr<wchar_t>& CGameList::UserFileName() {
  if (!m_userFileName.empty()) return m_userFileName;
  wchar_t appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData)) ||
      !appData[0]) {
    return m_userFileName;  // empty: computed again next time
  }
  CStdStr<wchar_t> folder(appData);
  for (const wchar_t* part : {L"\\Tarvello", L"\\Velmaris"}) {
    folder += part;
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  m_userFileName = folder + L"\\gamelist.xml";
  return m_userFileName;
}
