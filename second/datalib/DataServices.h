// The older line's access object for one device's profile data: its
// profiles, handler list, profile map and profile-independent settings.
// The layout crosses from the programs into the profile translator library,
// which works on the caller's object by reference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DataTypes.h"
#include "HandlerXml.h"
#include "ProfileXml.h"
#include "StringsXml.h"
#include "XmlDom.h"

// The settings program's record of a model's "DeviceDescription.xml".
namespace gearconsole {
struct DeviceDescription;
}

namespace datalib {

// One entry of a device's "profilemap.xml".
struct ProfileMapEntry {
  std::wstring name;
  std::wstring description;
  bool burn = false;
  int slotIndex = -1;
  bool listed = false;
  StringList applications;
};
using ProfileMap = std::map<std::wstring, ProfileMapEntry>;

// Named mutex that serialises every writer of profile files on the desktop.
inline constexpr wchar_t kDataServicesMutex[] = L"DATASERVICES";

class CDataServices {
 public:
  CDataServices();
  ~CDataServices();
  CDataServices(const CDataServices&) = delete;
  CDataServices& operator=(const CDataServices&) = delete;

  // The strings source's lookup of an alias.
  virtual int GetString(std::wstring alias, std::wstring& text);

  // Binds the object to one device: model and device folder names, device
  // class 0-4 and the strings source (not owned). 1 when both class folders
  // are known.
  int Initialize(const std::wstring& model, const std::wstring& device, int deviceClass, cStringsXML* strings);
  // Mode 0: the default copy; 2: the device-level file; else the user copy,
  // or the default copy when the user has none.
  int GetProfile(std::wstring name, CProfileXml* target, int mode);
  // The file GetProfile reads for that name and mode; empty when there is
  // none (or the object is not bound).
  std::wstring ProfileFilePath(const std::wstring& name, int mode) const;
  // Mode 2: the device-level file in place; 3: the pending save path; else
  // the user's profile. The profile map is updated under the same lock.
  int SaveProfile(CProfileXml* profile, int mode);
  // Target of the next save in mode 3 (taken and cleared by that save).
  void SetPendingSavePath(const std::wstring& path) { m_pendingSavePath = path; }

  int LoadProfileIndependent();
  CProfileIndependent GetProfileIndependent();

  int GetHandlerList(std::vector<CHandlerXml>& handlers) const;
  void GetHandlers(std::vector<CHandlerXml>& handlers);
  void ReadHandlerElement(IXMLDOMNode* element, CHandlerXml& handler);
  std::vector<ButtonSlot> ReadButtons(IXMLDOMNodeList* buttons);
  std::vector<SoftTriggerRecord> ReadSoftTriggers(IXMLDOMNodeList* softTriggers);

  int LoadProfileMap(ProfileMap& map);
  int ReadProfileMap(const std::wstring& path, ProfileMap& map);
  void UpdateProfileMap(const std::wstring& name, const std::wstring& description, const StringList& applications,
                        bool burn, int slotIndex);
  int GetSlotProfileNames(StringList& names);

  void CreateProfilesFolder();
  int ClearButtons(CProfileXml* profile);

  // The settings program's readers and writers, defined with it: plain
  // members, so the layout and virtual table shared with the profile
  // translator stay as they are.
  // The model's "General" template, never the user's copy.
  bool GetGeneralProfile(CProfileXml& profile);
  // The user's copy replaced by the model's default and read back, with the
  // default map's programs; 1 when read.
  int GetDefaultProfile(const std::wstring& name, CProfileXml& profile);
  // The programs the model's default map ties to the profile; true when the
  // map lists the name.
  bool GetDefaultProfileApplications(const std::wstring& name, StringList& applications);
  // The profile-independent settings as last loaded, without reading again.
  CProfileIndependent CopyProfileIndependent() const;
  // The profile's file and its element of the user's map removed.
  int RemoveProfileFromMap(const std::wstring& name);
  // The profile's element of the user's map unlisted and untied.
  int ResetProfileInMap(const std::wstring& name);
  // The model's description appended to `description`; 1 when read.
  int GetDeviceDescription(gearconsole::DeviceDescription& description);

  // Shared XML operations; they use no state of the object.
  static bool InitCom();
  static bool ReadAttributeMap(IXMLDOMNamedNodeMap* attributes, StringMap& map);
  static bool ReadIntAttributeMap(IXMLDOMNamedNodeMap* attributes, StringIntMap& map);
  static bool ReadNodeAttributes(IXMLDOMNode* node, StringMap& map);
  static bool ReadListNodeAttributes(IXMLDOMNodeList* list, long index, StringMap& map);
  static void ReadFirstNodeIntAttributes(IXMLDOMNodeList* list, StringIntMap& map);
  static void AddAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const StringMap& map);
  static bool UpdateAttributes(IXMLDOMNamedNodeMap* attributes, const StringMap& map);
  static bool UpdateIntAttributes(IXMLDOMNamedNodeMap* attributes, const StringIntMap& map);
  // As UpdateAttributes, and a name the element lacks is added (after the
  // element's own, in map order): a value a save carries is never dropped.
  static void WriteAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const StringMap& map);
  static void WriteIntAttributes(IXMLDOMDocument* doc, IXMLDOMNamedNodeMap* attributes, const StringIntMap& map);
  // Shows the parse error of a failed load and releases the document.
  static void ShowXmlError(IXMLDOMDocument2* doc);
  static bool FindFiles(const std::wstring& folder, const std::wstring& pattern, bool wantFiles, bool wantFolders,
                        StringMap& found);

 private:
  // InitCom for the object's own operations; the first success on a thread
  // is the one the destructor undoes.
  bool JoinCom();
  std::wstring UserDeviceFolder() const;   // user\M\D
  std::wstring DefaultModelFolder() const;  // default\M
  std::wstring FindProfileFile(const std::wstring& folder, const std::wstring& fileName) const;
  void ReadBinding(IXMLDOMNode* state, TriggerBinding& binding);
  bool CopyListedHandler(const std::wstring& name, CHandlerXml& handler) const;
  ComRef<IXMLDOMNode> BuildHandlerElement(IXMLDOMDocument* doc, const CHandlerXml& handler);
  void WriteButtons(IXMLDOMDocument2* doc, const CProfileXml& profile);
  void WriteSoftTriggers(IXMLDOMDocument2* doc, const CProfileXml& profile);

  std::wstring m_userClassFolder;
  std::wstring m_defaultClassFolder;
  std::wstring m_model;
  std::wstring m_device;
  std::wstring m_className;
  std::wstring m_reserved;
  std::wstring m_pendingSavePath;
  std::vector<CHandlerXml> m_handlers;
  cStringsXML* m_strings = nullptr;
  std::map<int, std::wstring> m_classes;
  CProfileIndependent m_profileIndependent;
  DWORD m_comThread = 0;  // thread whose COM the object joined; 0 for none
};

}  // namespace datalib
