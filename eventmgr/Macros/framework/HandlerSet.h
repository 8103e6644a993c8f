// A named, ordered list of handlers read from the host's configuration
// (HandlerSets/HandlerSet/Handler/Param), created on demand through the
// host, copied and cloned for editing. The set owns its handlers.
#pragma once

#include <vector>

#include "HostInterfaces.h"
#include "OXParser.h"

namespace orn {

class CHandlerSet : public IHandlerSet {
 public:
  CHandlerSet(IEventMgr* host, const wchar_t* name, IButton* owner, COXParserElement* overrideElement);
  ~CHandlerSet() override;
  CHandlerSet(const CHandlerSet&) = delete;
  CHandlerSet& operator=(const CHandlerSet&) = delete;

  void Release() override;
  const wchar_t* GetName() override;
  int GetCount() override;
  // The handler of the index-th Handler element (of the override element
  // first), made on first use and kept at that index. Null for an index
  // without an element, for one whose object cannot be made (tried again
  // on the next call) and for a negative index.
  IHandler* GetHandler(int index) override;
  const wchar_t* GetHelpString() override;
  CHandlerSet* Clone() override;
  void ClearOverride() override;
  void SetOwnerName(const wchar_t* name) override;
  bool CopyFrom(IHandlerSet* other) override;
  void Load(IEventMgr* host, const wchar_t* name) override;

  COXParserElement* GetElement() const { return m_element; }
  COXParserElement* GetOverrideElement() const { return m_override; }
  // Tells this set from every other set made in the same module, one made
  // later at the same address too: whoever keeps a set that others may free
  // looks for its serial among the live sets rather than trusting the old
  // pointer. The trigger states' sets are all made by the event manager.
  unsigned long long GetSerial() const { return m_serial; }

 private:
  IHandler* MakeHandler(COXParserElement* element);

  IEventMgr* m_host = nullptr;
  CStdStr<wchar_t> m_name;
  CStdStr<wchar_t> m_help;
  COXParserElement* m_element = nullptr;
  COXParserElement* m_override = nullptr;
  int m_count = -1;
  CStdStr<wchar_t> m_ownerName;
  std::vector<IHandler*> m_handlers;  // by element index; null where none was made
  IButton* m_owner = nullptr;
  const unsigned long long m_serial;
};

// Saves the source's parameters and sets each on the target with doubled
// backslashes collapsed, then lets the target load them. 0 when either is
// missing, else 1.
int CopyHandlerParams(IHandler* source, IHandler* target);

}  // namespace orn
