// The writer of the user settings file "user.xml": it brings the event
// manager's user document up to date from the live options, programs,
// devices, buttons, triggers, trigger states and their handlers, and writes
// it back. Elements of devices that are not attached stay as they were.
#pragma once

#include "EventMgr.h"

namespace velmaris {

class CUserXMLWriter {
 public:
  explicit CUserXMLWriter(CEventMgr* owner) : m_owner(owner) {}
  virtual ~CUserXMLWriter() = default;
  CUserXMLWriter(const CUserXMLWriter&) = delete;
  CUserXMLWriter& operator=(const CUserXMLWriter&) = delete;

  // True when the file was written. A save that cannot be complete (a
  // trigger state without a handler set) changes neither the document nor
  // the file; a failed file write keeps the document's changes.
  bool Write();

  // The attributes of a class string (name="value" pairs) on the element.
  static void AddClassAttributes(const Text& text, COXParserElement* element);

 private:
  bool WriteUserOptions(COXParserElement* source);
  bool WriteApps(COXParserElement* source);
  bool WriteDevices(COXParserElement* source);
  COXParserElement* WriteObject(COXParserElement* parent, IXMLSaved* object, COXParserElement* element,
                                const wchar_t* tag);
  bool SetUserOption(COXParserElement* options, const Text& name, const Text& value);
  // Whether every trigger state the save would write has a handler set.
  bool EveryStateHasASet();

  CEventMgr* m_owner;
};

}  // namespace velmaris
