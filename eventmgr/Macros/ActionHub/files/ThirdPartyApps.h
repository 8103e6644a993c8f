// The handler set for the program in front, chosen by executable, version,
// language and platform from an applications file, made once per
// combination and kept.
#pragma once

#include <map>
#include <string>

#include "ForegroundApp.h"
#include "HandlerSet.h"
#include "OrnXML.h"

namespace orn {

class CThirdPartyAppsMgr {
 public:
  // Platform codes of the file's PLATFORM names.
  static constexpr int kWindows9x = 1, kWindowsNT = 2, kDefaultPlatform = 1000;

  // fileName: the file's name beside the main program, without ".xml".
  explicit CThirdPartyAppsMgr(const wchar_t* fileName);
  virtual ~CThirdPartyAppsMgr();
  CThirdPartyAppsMgr(const CThirdPartyAppsMgr&) = delete;
  CThirdPartyAppsMgr& operator=(const CThirdPartyAppsMgr&) = delete;

  virtual int Initialize(const wchar_t* fileName);
  // Selects the set of the program and runs each of its handlers' Go once
  // with the event text and trigger. 0 without a program, without APPIDS in
  // the file or for an APPID without "Name"; otherwise 1.
  int SelectApplication(IRunningApplicationInfo* application, const wchar_t* eventText, ITrigger* trigger);

  int PlatformCode() const { return m_platform; }

 private:
  // The first HANDLERSET's name below the first matching PLATFORM of the
  // application's VERSION and LANGID; false when the walk finds none.
  bool FindSetName(COXParserElement* appIds, CStdStr<wchar_t>& setName, bool& missingAppName);
  CStdStr<wchar_t> CombinationKey() const;
  void RunCurrentSet();

  ornxml::CXMLParser m_parser;
  int m_platform = kDefaultPlatform;
  std::map<std::wstring, CHandlerSet*> m_cache;
  CStdStr<wchar_t> m_language = L"ENU";
  CStdStr<wchar_t> m_appId;
  CStdStr<wchar_t> m_version;
  const wchar_t* m_eventText = nullptr;
  ITrigger* m_trigger = nullptr;
  CHandlerSet* m_current = nullptr;
};

}  // namespace orn
