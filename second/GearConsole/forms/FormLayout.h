// Form layout: the symbolic names of the dialog templates and controls
// ("GearConsole.xmlres"), the "Dialog" elements of the string table, and the
// customiser that gives one window its caption, control texts and fonts.
#pragma once

#include "Afx.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace gearconsole {

// Symbolic name to identifier, ordered by code unit.
using ResourceNameMap = std::map<std::wstring, int>;

// Reader of the resource header: "#define NAME VALUE" lines, the first
// occurrence of a name winning.
class CXmlResReader {
 public:
  // The XML folder's "GearConsole.xmlres"; nothing when it is missing.
  void Load();
  void Load(const std::wstring& path);
  // False when nothing was read; otherwise the whole map is copied out.
  bool GetDefines(ResourceNameMap& out) const;

 private:
  ResourceNameMap m_names;
};

struct DialogRecord {
  std::wstring ID, WIDTH, HEIGHT, TEXT;
};

// All attributes of one child element of a "Dialog" element.
using ControlEntry = std::map<std::wstring, std::wstring>;
using ControlList = std::list<ControlEntry>;

// The "Dialog" elements by their ID; the first element of an ID wins.
struct DialogTable {
  std::map<std::wstring, DialogRecord> records;
  std::map<std::wstring, ControlList> controls;

  // Copies the control list and the record of the ID; true only when the
  // record was found.
  bool Find(const std::wstring& id, DialogRecord& record, ControlList& list) const;
};

// Fills the table from the XML folder's "Strings.xml" (or that file); true
// when at least one "Dialog" element was entered.
bool ReadDialogTable(DialogTable& table);
bool ReadDialogTable(DialogTable& table, const std::wstring& path);

// What the customiser asks of the program's main window.
class IXMLLayoutHost {
 public:
  virtual ~IXMLLayoutHost() = default;
  // The layout of the first name, in key order, with that identifier that
  // the dialog table holds.
  virtual bool GetDialogLayout(int templateId, DialogRecord& record, ControlList& list) = 0;
  // The parent's child whose identifier the name stands for; null when the
  // name (exact case) or the child is unknown.
  virtual CWnd* GetControlByName(const std::wstring& name, CWnd* parent) = 0;
  virtual std::wstring GetMoreInfoText() = 0;
};

// The look-ups the main window answers, over its tables: the layout of the
// first name in key order with that identifier that the table holds, and the
// parent's child of the identifier a name (exact case) stands for.
bool FindDialogLayout(const ResourceNameMap& names, const DialogTable& table, int templateId, DialogRecord& record,
                      ControlList& list);
CWnd* FindControlByName(const ResourceNameMap& names, const std::wstring& name, CWnd* parent);

struct TooltipEntry {
  int controlId;
  std::wstring text;
  bool isFile;  // the text names an image file
};

// A height of the default GUI font (based on a dialog base unit of 16)
// for the system's base-unit height: scaled, rounded, one further from 0.
LONG ScaleBaseFontHeight(LONG height, int baseUnitHeight);

// Applies one dialog's layout to one window, once.
class CXMLCustom {
 public:
  CXMLCustom() = default;
  virtual ~CXMLCustom();
  CXMLCustom(const CXMLCustom&) = delete;
  CXMLCustom& operator=(const CXMLCustom&) = delete;

  void Customize(CWnd* window, int templateId);
  void RelayMessage(MSG*) {}
  void Trace(const wchar_t*) {}

  HWND Window() const { return m_hWnd; }
  const std::list<TooltipEntry>& Tooltips() const { return m_tooltips; }
  size_t FontCount() const { return m_fonts.size(); }
  const std::list<std::wstring>& FailedFaces() const { return m_failedFaces; }

 private:
  HFONT FontFor(const LOGFONTW& description, const std::wstring& faceValue);

  HWND m_hWnd = nullptr;
  std::list<TooltipEntry> m_tooltips;
  std::vector<std::pair<LOGFONTW, HFONT>> m_fonts;  // by the description asked for
  std::list<std::wstring> m_failedFaces;
};

}  // namespace gearconsole
