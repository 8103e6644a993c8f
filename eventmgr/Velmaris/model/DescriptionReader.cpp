// Finding and caching a model's description, and pairing its "Device"
// element with the user's.
#include "EventMgr.h"
#include "FileName.h"
#include "PackUnpacker.h"

namespace velmaris {

ornxml::CXMLParser* CEventMgr::GetDeviceDescription(IDevice* device) {
  if (!device) return nullptr;
  const Text model = HexModel(device->GetModelId());
  if (auto it = m_descriptions.find(model); it != m_descriptions.end()) return it->second;
  Text folder, path;
  if (device->GetDeviceXMLPath(device->GetDeviceClass(), model, folder)) path = folder + model + L"_oem.xml";
  if (path.empty() || !CFileName::FileExists(path.c_str())) {
    if (!GetDeviceXMLFullPath(device->GetDeviceClass(), model.c_str(), path)) return nullptr;
  }
  if (path.empty()) return nullptr;
  auto* document = new ornxml::CXMLParser;
  if (!document->SetCustomizationFile(path.c_str(), nullptr)) {
    delete document;
    return nullptr;
  }
  CacheDescriptionDocument(document, model);
  return document;
}

namespace {
COXParserElement* DeviceElement(ornxml::CXMLParser& document, const Text& model) {
  COXParserElement* devices = document.FindElement(L"Devices", nullptr, nullptr, nullptr);
  return devices ? document.FindElement(L"Device", L"Model", model.c_str(), devices) : nullptr;
}
}  // namespace

bool CEventMgr::ReadUserDeviceElement(const Text& modelText, IDevice* device) {
  ornxml::CXMLParser* description = GetDeviceDescription(device);
  if (!description || !m_user.FindElement(L"Devices", nullptr, nullptr, nullptr)) return false;
  COXParserElement* user = DeviceElement(m_user, modelText);
  COXParserElement* own = DeviceElement(*description, modelText);
  if (!user || !own) return false;
  return ReadDeviceElement(user, device, own);
}

bool CEventMgr::ReadDescriptionDeviceElement(const Text& modelText, IDevice* device) {
  ornxml::CXMLParser* description = GetDeviceDescription(device);
  COXParserElement* own = description ? DeviceElement(*description, modelText) : nullptr;
  return own && ReadDeviceElement(own, device, own);
}

bool CEventMgr::ReadDeviceExtras(const Text& modelText, IDevice* device) {
  ornxml::CXMLParser* description = GetDeviceDescription(device);
  if (!description || !description->FindElement(L"Devices", nullptr, nullptr, nullptr)) return false;
  COXParserElement* own = DeviceElement(*description, modelText);
  if (!own) return true;
  ReadSoftTriggers(own, device);
  ReadDeviceImages(own, device);
  return true;
}

bool CEventMgr::HasFeatureFile(IDevice* device, ULONG feature) {
  Text path;
  if (!device || !GetDeviceXMLFullPath(device->GetDeviceClass(), HexModel(device->GetModelId()).c_str(), path))
    return false;
  wchar_t name[16];
  swprintf(name, 16, L"%x.fid", static_cast<unsigned>(feature));
  return CFileName::FileExists((path.substr(0, path.find_last_of(L'\\') + 1) + name).c_str());
}

}  // namespace velmaris
