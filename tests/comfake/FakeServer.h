// The fake automation server (zephfakecom.dll) seen from a test: classes
// registered with it under HKEY_CLASSES_ROOT, in the servers' category or
// not, with the registry data, interfaces and peer-check answer the test
// chooses; each call the objects take is a line of a log file. Everything
// registered is put back as it was when the objects go.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "RegTree.h"
#include "TestSupport.h"

namespace zephtest {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::wstring GuidText(const GUID& id);
GUID GuidFromText(const std::wstring& text);

// The answer to the peer check that the directory accepts from a class.
std::wstring PeerCheckAnswer(const std::wstring& classId);

// The category that the directory's servers implement.
extern const wchar_t kServerCategory[];

struct FakeServerSpec {
  std::wstring classId;                    // braced
  std::wstring name;                       // in the log
  std::vector<std::wstring> applications;  // value names of "Velmaris Applications"
  std::vector<std::wstring> objects;       // value names of "Velmaris Objects"
  bool applicationsKey = true;             // false: no "Velmaris Applications" key
  bool objectsKey = true;                  // false: no "Velmaris Objects" key
  bool inCategory = true;
  std::optional<std::wstring> answer;                   // none: the right one
  bool answerFails = false;                             // AuthenticationCode fails
  std::optional<std::vector<std::wstring>> answersFor;  // interfaces answered; none: all served
  std::optional<HRESULT> createResult;                  // creation fails with it
  // The media library and presets (FakeServerConfig.h): library lines
  // "<directory>|<tag>|<name>", what GetPlaylist writes and hands back, the
  // title; failCalls applies to them too.
  std::optional<std::wstring> appPath;  // AppPath's answer; none: it fails
  std::vector<std::wstring> library;
  std::optional<std::wstring> playlistContent, playlistHint, playlistTitle;
  // A scripted office server instead (FakeServerConfig.h's "Kind").
  std::wstring progId;                 // registered for the class when set
  std::wstring kind;
  std::vector<std::wstring> failCalls;
  DWORD document = 0;
  bool logReferences = false;
  // The audio endpoint enumerator instead: its device's name and how many
  // endpoints it lists.
  std::wstring friendlyName;
  DWORD endpoints = 1;
};

// A scripted office server: not one of the directory's servers.
FakeServerSpec OfficeServerSpec(const std::wstring& classId, const std::wstring& progId, const std::wstring& kind);

// The system's audio endpoint enumerator, served by the fake: one default
// playback device of that name listed `endpoints` times (0: none).
FakeServerSpec AudioEndpointsSpec(const std::wstring& friendlyName, DWORD endpoints = 1);

// The log file that fake classes write their calls to.
class FakeServerLog {
 public:
  FakeServerLog();
  const std::wstring& Path() const { return path_; }
  std::vector<std::string> Lines() const;
  // Lines that contain `part`.
  size_t Count(const std::string& part) const;
  void Clear() const;

 private:
  TempDir dir_;
  std::wstring path_;
};

class FakeServer {
 public:
  // Registers the class; the calling thread must be in a COM apartment.
  FakeServer(const FakeServerSpec& spec, const FakeServerLog& log);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  static std::wstring Library();  // full path of zephfakecom.dll

 private:
  RegKeyTreeGuard category_;
  RegKeyTreeGuard class_;
  std::optional<RegKeyTreeGuard> progId_;
};

}  // namespace zephtest
