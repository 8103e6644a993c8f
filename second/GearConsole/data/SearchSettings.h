// The one-touch search lists: the reader of "search.xml" (applications by
// kind, their attributes and their per-language locations), and the parts
// of the search settings model that split the handler's comma lists into
// application entries and write the chosen values back.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>

#include "DataTypes.h"

struct IXMLDOMNode;

namespace gearconsole {

using datalib::StringMap;

struct SearchPreferenceXml {
  std::wstring Name, URL, DefaultCGIParamPrefix, DefaultCGIParamSuffix, LCID;
};

class SearchAppXml {
 public:
  // The attribute's value; empty when the application has none.
  std::wstring GetAttribute(std::wstring name) const;
  // Every location appended, by LCID text; false when there is none.
  bool GetLocations(std::list<SearchPreferenceXml>& out) const;
  // Kept unless that LCID is already there.
  void AddLocation(const SearchPreferenceXml& preference) { m_locations.emplace(preference.LCID, preference); }
  void SetAttributes(StringMap attributes) { m_attributes = std::move(attributes); }

 private:
  StringMap m_attributes;
  std::map<std::wstring, SearchPreferenceXml> m_locations;
};

class SearchXml {
 public:
  using AppList = std::list<std::map<std::wstring, SearchAppXml>>;

  // Appends what the file lists; false when it could not be read as XML
  // or a COM call failed (what was read before stays).
  bool Load(std::wstring path);
  bool FindInternetApp(std::wstring name, SearchAppXml& out) const { return Find(m_internet, name, out); }
  bool FindDesktopApp(std::wstring name, SearchAppXml& out) const { return Find(m_desktop, name, out); }
  int Loaded() const { return m_loaded; }
  const AppList& InternetApps() const { return m_internet; }
  const AppList& DesktopApps() const { return m_desktop; }

 private:
  static bool Find(const AppList& list, const std::wstring& name, SearchAppXml& out);
  void ReadApps(IXMLDOMNode* type, AppList& list);

  AppList m_internet, m_desktop;
  int m_loaded = 0;
};

// One supported search application.
struct SearchAppEntry {
  std::wstring name;
  std::wstring HelpString, DefaultURL, DefaultCGIParamPrefix, DefaultCGIParamSuffix, SearchEngineDescription;
  std::list<SearchPreferenceXml> locations;
  ~SearchAppEntry() { locations.clear(); }
};

class CSearchSettings {
 public:
  CSearchSettings() = default;
  ~CSearchSettings();
  CSearchSettings(const CSearchSettings&) = delete;
  CSearchSettings& operator=(const CSearchSettings&) = delete;

  using StringLookup = std::function<bool(const std::wstring& key, std::wstring& text)>;
  // The handler's four texts (absent ones empty), the two section captions
  // by the look-up (empty without one), both lists split, and "search.xml"
  // read once: true, or what reading it answered.
  bool Load(const StringMap& parameters, const StringLookup& strings = {});
  // "search.xml" of the folder read once; each listed engine the file names
  // takes its texts and locations, the others keep their names. False when
  // the file cannot be read.
  bool LoadEngines();

  // Each list replaced by one entry per trimmed, non-empty item of the
  // comma-separated text, in order; the entries removed are destroyed.
  void SplitInternetApps(const std::wstring& text);
  void SplitDesktopApps(const std::wstring& text);
  // "SearchApp", "Preference", "SearchType" and "IsConfigured" replaced or
  // added. Always true.
  bool Save(StringMap& parameters) const;

  std::list<SearchAppEntry*> m_internetApps;
  std::list<SearchAppEntry*> m_desktopApps;
  bool m_engineFileRead = false;
  std::wstring m_isConfigured, m_searchType, m_searchApp, m_preference;
  std::wstring m_folder;
  std::wstring m_internetCaption, m_desktopCaption;
  SearchXml m_reader;

 private:
  static void Split(std::list<SearchAppEntry*>& list, const std::wstring& text);
};

}  // namespace gearconsole
