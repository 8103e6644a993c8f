// A trigger state: the handler set one event of one trigger runs, its
// per-program overrides and the editing model of the settings interface;
// and the handler-set groups a state may choose from.
#pragma once

#include <map>
#include <vector>

#include "HandlerSet.h"
#include "HostInterfaces.h"

namespace velmaris {

using namespace orn;
class CEventMgr;

using OverrideMap = std::map<CStdStr<wchar_t>, CHandlerSet*>;

class CTriggerState : public ITriggerState {
 public:
  CTriggerState(CEventMgr* host, const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& addOnGroup,
                const CStdStr<wchar_t>& group, const CStdStr<wchar_t>& handlerSet,
                const CStdStr<wchar_t>& defaultHandlerSet, COXParserElement* inForce, IButton* button,
                COXParserElement* description);
  ~CTriggerState() override;
  CTriggerState(const CTriggerState&) = delete;
  CTriggerState& operator=(const CTriggerState&) = delete;

  const wchar_t* GetName() override { return m_name.c_str(); }
  const wchar_t* GetHandlerSetGroupName() override { return m_group.c_str(); }
  const wchar_t* GetHandlerSetGroupAddOn() override { return m_addOnGroup.c_str(); }
  CHandlerSet* GetHandlerSet() override { return m_set; }
  void LoadHandlerSet(const wchar_t* name, void* element) override;
  void SelectHandlerSet(int index) override;
  int CommitEdit(bool closing) override;
  int RollbackEdit(bool overridesOnly) override;
  const wchar_t* GetHandlerSetName() override { return m_defaultSet.c_str(); }
  void ReloadHandlerSet() override { LoadHandlerSet(m_defaultSet.c_str(), m_description); }
  void TakeSnapshot(bool cancel, bool opening) override;
  CHandlerSet* AddAppOverride(const wchar_t* program, const wchar_t* handlerSet, void* element,
                              bool configured) override;
  LONG GetAppOverrideCount() override { return static_cast<LONG>(m_live.size()); }
  CHandlerSet* FindAppOverride(const wchar_t* program) override;
  CHandlerSet* GetAppOverrideSet(int index) override;
  const wchar_t* GetAppOverrideProgram(int index) override;
  CHandlerSet* FindAppOverrideByPath(const wchar_t* path) override;
  void ClearAppOverrides() override { ReleaseMap(m_live); }
  void RemoveAppOverride(const wchar_t* program) override;
  void* GetElement() override { return m_description; }
  CHandlerSet* ResetAppOverrides() override;
  void SetOwner(IDevice* device) override { m_owner = device; }
  IDevice* GetOwner() override { return m_owner; }

  // Makes every handler of the current set.
  void CreateHandlers();
  // Every handler of the current set and of each live override made, and
  // the overrides' elements forgotten (before the user file is written).
  void PrepareForSaving();
  IButton* GetButton() const { return m_button; }

 private:
  static void ReleaseMap(OverrideMap& map);
  CStdStr<wchar_t> FinalKey(const CStdStr<wchar_t>& program);
  void CopyMap(const OverrideMap& from, OverrideMap& to);
  // The roll-back copy of the default set, made at an editing session's
  // first change, with the overrides as they were then.
  void KeepRollbackCopy();

  CEventMgr* m_host;
  CStdStr<wchar_t> m_name;
  CStdStr<wchar_t> m_setName;
  CStdStr<wchar_t> m_group, m_addOnGroup;
  CStdStr<wchar_t> m_defaultSet;
  CStdStr<wchar_t> m_scratch;
  CHandlerSet* m_set = nullptr;
  CHandlerSet* m_backup = nullptr;
  OverrideMap m_live, m_configured, m_cancel, m_opening;
  // m_opening holds the overrides of the session's start.
  bool m_openingTaken = false;
  IButton* m_button;
  COXParserElement* m_description;
  IDevice* m_owner = nullptr;
};

class CHandlerSetGroup : public IHandlerSetGroup {
 public:
  explicit CHandlerSetGroup(CEventMgr* host) : m_host(host) {}
  ~CHandlerSetGroup() override = default;

  void Release() override { delete this; }
  void SetEventMgr(IEventMgr* host) override;
  bool AddHandlerSetName(const CStdStr<wchar_t>& name) override;
  LONG GetHandlerSetCount() override { return static_cast<LONG>(m_names.size()); }
  CStdStr<wchar_t> GetHandlerSetName(int index) override;
  const wchar_t* GetHandlerSetHelp(const CStdStr<wchar_t>& name) override;
  LONG GetVisibleHandlerSetCount() override { return m_visible; }
  void SetVisibleHandlerSetCount(LONG count) override { m_visible = count; }

 private:
  std::vector<CStdStr<wchar_t>> m_names;
  CStdStr<wchar_t> m_help;
  CEventMgr* m_host;
  LONG m_visible = 0;
};

// The program key: file title, ".exe", lower-cased.
CStdStr<wchar_t> ProgramKey(const CStdStr<wchar_t>& program);

}  // namespace velmaris
