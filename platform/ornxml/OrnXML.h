// OrnXML.dll: customisation files (texts under string identifiers and the
// texts of dialogs) and the dialogs built on them. The file format is
// described in FORMAT.md beside this header. One shared DLL, so that the
// dialog background is one setting per process.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "Afx.h"
#include "OXParser.h"
#include "StdStr.h"

#ifdef ORNXML_BUILD
#define ORNXML_API __declspec(dllexport)
#else
#define ORNXML_API __declspec(dllimport)
#endif

namespace ornxml {

// Names in customisation and configuration files are compared without case.
ORNXML_API const COXAttribute* FindAttributeNoCase(const COXParserElement* element, const wchar_t* name);
// The index-th (from 0) child element of that name, or null.
ORNXML_API COXParserElement* ChildElementNoCase(const COXParserElement* parent, const wchar_t* name, int index);

class ORNXML_API CXMLParser {
 public:
  CXMLParser();
  virtual ~CXMLParser();
  CXMLParser(const CXMLParser&) = delete;
  CXMLParser& operator=(const CXMLParser&) = delete;

  // Binds the file and reads it at once; true when it was read. A file
  // that cannot be read or is malformed leaves the parser empty. The
  // second text is not used.
  BOOL SetCustomizationFile(const wchar_t* path, const wchar_t* unused);
  const wchar_t* GetCustomizationFile() const;
  // (Re)reads the bound file; false (and an empty parser) when it fails.
  BOOL ParseCustomizations();

  // Without a parent: the first element of that name anywhere in the
  // document; with one: its first child element of that name. With an
  // attribute, only an element whose attribute has the value counts. Names
  // and values are compared without case.
  COXParserElement* FindElement(const wchar_t* name, const wchar_t* attribute, const wchar_t* value,
                                COXParserElement* parent);
  // As above, and the element must also have a child element of the child
  // name whose child attribute has the child value.
  COXParserElement* FindElement(const wchar_t* name, const wchar_t* childName, const wchar_t* attribute,
                                const wchar_t* value, const wchar_t* childAttribute, const wchar_t* childValue,
                                COXParserElement* parent);
  // Expands, in place, every "%NAME%" that names an environment variable
  // (file names of the configuration: "%ProgramFiles%\\..."); the rest is
  // left as it is.
  static void ExpandDelimiters(CStdStr<wchar_t>& text);
  // The text stored under a string identifier of the file; any other text
  // unchanged. The result stays valid while the parser lives.
  const wchar_t* LoadStringW(const wchar_t* text);

  COXParser& Document();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Texts of one dialog's customisation.
class ORNXML_API CXMLCustom {
 public:
  explicit CXMLCustom(CXMLParser* parser = nullptr) : parser_(parser) {}
  void SetParser(CXMLParser* parser) { parser_ = parser; }
  CXMLParser* GetParser() const { return parser_; }
  // The identifier's text from the dialog's customisation file; the
  // identifier itself without a parser.
  const wchar_t* LoadStringW(const wchar_t* id);
  // Applies the file's texts of the dialog template to its window.
  void Apply(HWND dialog, UINT templateId);

 private:
  CXMLParser* parser_;
};

class ORNXML_API CXMLDialog : public CDialog {
  DECLARE_DYNAMIC(CXMLDialog)
 public:
  CXMLDialog(CXMLParser* parser, UINT templateId, CWnd* parent);
  CXMLDialog(CXMLParser& parser, UINT templateId, CWnd* parent) : CXMLDialog(&parser, templateId, parent) {}
  ~CXMLDialog() override;

  // The default background of every XML dialog of the process; the low
  // 24 bits are the colour, so 0x02FFFFFF paints white.
  static void SetBackgroundColor(COLORREF color);
  static COLORREF GetBackgroundColor();
  // The same setting as a dialog class gives it: the top byte (0x02 of
  // 0x02FFFFFF) is stripped and the colour kept.
  static void SetClassBackgroundColor(COLORREF color);

  // Derived dialogs call it first: it applies the texts of the template.
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The brush for a control as a derived dialog's colouring starts from:
  // the dialog's background for the dialog and its statics, the system's
  // choice for the others (called while that message is handled).
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

  CXMLCustom m_custom;

 protected:
  LRESULT OnCtlColor(HDC dc);
  DECLARE_MESSAGE_MAP()
};

}  // namespace ornxml
