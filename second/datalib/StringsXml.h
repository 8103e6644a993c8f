// The installation's strings table and the user's options file.
#pragma once

#include <string>
#include <utility>

#include "DataTypes.h"
#include "XmlDom.h"

namespace datalib {

// User-visible texts by alias, from "Strings.xml" of the installation's XML
// folder. Created once and lent to the data services of every device.
class cStringsXML {
 public:
  cStringsXML();
  ~cStringsXML();
  cStringsXML(const cStringsXML&) = delete;
  cStringsXML& operator=(const cStringsXML&) = delete;

  // The loaded document (not a new reference), null when none.
  virtual IXMLDOMDocument2* GetDocument();
  // 1 and the text of the first "String" element whose "ALIAS" is `alias`;
  // 0 otherwise, `text` untouched.
  virtual int GetString(std::wstring alias, std::wstring& text);

 private:
  // Lets the document go, then the COM initialisation this object made.
  void Release();

  IXMLDOMDocument2* m_document = nullptr;
  bool m_comInitialised = false;  // the constructor's CoInitialize succeeded
};

// The user's display options ("Options.xml" in the per-user devices folder).
class OptionsXml {
 public:
  OptionsXml() = default;

  // Copies the installation's default file for the user once, then reads
  // the user's copy; 1 when at least one option was read.
  int ReadOptionsXml();
  // 1 and the option's value as an integer; 0 and `value` untouched.
  int GetInt(const std::wstring& name, int& value) const;

  const std::wstring& Path() const { return m_path; }
  const StringMap& Options() const { return m_options; }
  // The settings program's writer, defined with it. GetOptions: false, the
  // argument untouched, for an empty map.
  bool GetOptions(StringMap& options) const;
  void SetOptions(StringMap options) { m_options = std::move(options); }
  // The map into every "options" element of the file, other attributes
  // kept; nothing when the file is missing, does not load or has none.
  void WriteOptionsXml();

 private:
  std::wstring m_path;
  StringMap m_options;
};

}  // namespace datalib
