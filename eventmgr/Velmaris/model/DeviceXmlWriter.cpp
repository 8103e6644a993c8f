#include "DeviceXmlWriter.h"

#include <cstring>

#include "Device.h"
#include "EventMgr.h"
#include "FileName.h"
#include "PackUnpacker.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

// Which lock keys the device has, where its own class keeps them; other
// devices hear only whether there is one.
void SetLockKeys(IDevice* device, bool caps, bool num, bool scroll) {
  if (auto* own = dynamic_cast<CDevice*>(device))
    own->SetLockKeys(caps, num, scroll);
  else
    device->SetLockKeyNotifications(caps || num || scroll);
}

constexpr ULONG kNameAndType = 0x0005, kControls = 0x1B00, kScrolling = 0x2100, kPointer = 0x2200,
                kSolar = 0x4301, kLayout = 0x4520;
// The button records of feature 0x1B00 start at +20, 16 bytes each.
constexpr size_t kButtonRecords = 20, kButtonRecordSize = 16;

// A 32-bit field of a record; 0 past its end.
ULONG Field(const std::vector<BYTE>& record, size_t offset) {
  ULONG value = 0;
  if (offset + sizeof value <= record.size()) memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

Text Number(LONGLONG value) { return std::to_wstring(value).c_str(); }

// Attribute names and values are trimmed, as the file's readers compare them.
void SetAttribute(COXParserElement* element, const wchar_t* name, const Text& value, bool trim = true) {
  Text text = value, key = name;
  if (trim) text.Trim();
  key.Trim();
  element->AddAttribute(key.c_str(), text.c_str());
}

struct ButtonRecord {
  ULONG kind, present;
  LONG control, task;
};

ButtonRecord ButtonAt(const std::vector<BYTE>& record, ULONG n) {
  const size_t at = kButtonRecords + kButtonRecordSize * n;
  return {Field(record, at), Field(record, at + 4), static_cast<LONG>(Field(record, at + 8)),
          static_cast<LONG>(Field(record, at + 12))};
}

ULONG ButtonCount(const std::vector<BYTE>& record) {
  // Never more records than the driver's record holds.
  const ULONG count = Field(record, 16);
  const size_t room = record.size() > kButtonRecords ? (record.size() - kButtonRecords) / kButtonRecordSize : 0;
  return count < room ? count : static_cast<ULONG>(room);
}

bool IsFunctionKey(ULONG kind) { return kind == 2 || kind == 3; }

}  // namespace

bool HasFeatureList(LONG model) {
  ULONG count = 0;
  return PQD_GetFeatureList(static_cast<QD_DEVICE_MODEL>(model), nullptr, &count) == QD_SUCCESS;
}

bool CDeviceXmlWriter::ReadFeatureList(std::vector<ULONG>& features) const {
  features.clear();
  ULONG count = 0;
  if (PQD_GetFeatureList(static_cast<QD_DEVICE_MODEL>(m_model), nullptr, &count) != QD_SUCCESS) return false;
  if (count == 0) return true;
  std::vector<QD_FEATURE_ID> list(count);
  if (PQD_GetFeatureList(static_cast<QD_DEVICE_MODEL>(m_model), list.data(), &count) != QD_SUCCESS) return false;
  if (count < list.size()) list.resize(count);
  for (QD_FEATURE_ID id : list) features.push_back(static_cast<ULONG>(id));
  return true;
}

CDeviceXmlWriter::Record CDeviceXmlWriter::GetFeatureInfo(ULONG feature) const {
  ULONG size = 0;
  const auto model = static_cast<QD_DEVICE_MODEL>(m_model);
  const auto id = static_cast<QD_FEATURE_ID>(feature);
  if (PQD_GetFeatureInfo(model, id, nullptr, &size) != QD_SUCCESS || size < 16) return {};
  Record record(size);
  memcpy(record.data(), &size, sizeof size);
  if (PQD_GetFeatureInfo(model, id, reinterpret_cast<QD_FEATURE_INFO*>(record.data()), &size) != QD_SUCCESS) return {};
  return record;
}

int CDeviceXmlWriter::Prepare(IDevice* device) {
  if (!device) return 0;
  m_device = device;
  m_model = static_cast<ULONG>(device->GetModelId());
  if (!GetDeviceXMLFullPath(device->GetDeviceClass(), HexModel(static_cast<LONG>(m_model)).c_str(), m_path) ||
      m_path.empty())
    return 0;
  std::vector<ULONG> features;
  if (!ReadFeatureList(features) || features.empty()) return 0;
  return m_tables.Load() ? 1 : 0;
}

bool CDeviceXmlWriter::HasFeatureFile(ULONG feature) const {
  wchar_t name[16];
  swprintf(name, 16, L"%x.fid", static_cast<unsigned>(feature));
  return CFileName::FileExists((m_path.substr(0, m_path.find_last_of(L'\\') + 1) + name).c_str());
}

bool CDeviceXmlWriter::ApplyFeatures(IDevice* device) {
  std::vector<ULONG> features;
  if (!device || !ReadFeatureList(features)) return false;
  for (ULONG feature : features)
    if (!m_tables.IsFeatureSupported(feature) && !HasFeatureFile(feature)) device->AddNewFeature(feature);
  const Record layout = GetFeatureInfo(kLayout);
  if (!layout.empty()) SetLockKeys(device, Field(layout, 32) != 0, Field(layout, 28) != 0, Field(layout, 24) != 0);
  return true;
}

bool CDeviceXmlWriter::ReadDeviceKindAndName(Text& name) {
  const Record record = GetFeatureInfo(kNameAndType);
  if (record.empty()) return false;
  m_kind = static_cast<LONG>(Field(record, 16));
  std::string text;
  for (size_t i = 20; i < record.size() && record[i]; ++i) text += static_cast<char>(record[i]);
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), length);
  name = wide.c_str();
  return true;
}

COXParserElement* CDeviceXmlWriter::AppendElement(COXParserElement* parent, const wchar_t* name) {
  auto* element = new COXParserElement(name);
  if (!m_document.AddObjectToElement(element, parent)) {
    delete element;
    return nullptr;
  }
  return element;
}

bool CDeviceXmlWriter::BuildDescription() {
  if (!m_device) return false;
  Text name;
  if (!ReadDeviceKindAndName(name)) return false;
  IEventMgr* host = m_device->GetEventMgr();
  if (host && host->UseJapaneseLogo()) {
    name.Replace(L"Tarvello", L"Mirenkai");
    name.Replace(L"tarvello", L"mirenkai");
    name.Trim();
  }
  Text relative;
  if (!GetDeviceXMLRelativePath(m_device->GetDeviceClass(), relative)) return false;
  m_imagePath = relative + HexModel(static_cast<LONG>(m_model)) + L"\\";

  m_document.Clear();
  if (!m_document.AddObjectToElement(new COXParserObject(COXParserObject::PROCESSING_INSTRUCTION,
                                                         L"xml version=\"1.0\" encoding=\"windows-1252\"")))
    return false;
  COXParserElement* source = AppendElement(nullptr, L"Source");
  COXParserElement* language = source ? AppendElement(source, L"language") : nullptr;
  COXParserElement* devices = language ? AppendElement(language, L"Devices") : nullptr;
  COXParserElement* device = devices ? AppendElement(devices, L"Device") : nullptr;
  if (!device) return false;
  SetAttribute(language, L"xml:lang", L"en-us");
  SetAttribute(device, L"DisplayName", name, false);
  if (!IsPointingKind() && !IsKeyboardKind()) return false;
  SetAttribute(device, L"Class", IsPointingKind() ? L"PointingDevice" : L"KeyboardDevice");
  if (m_kind == 2) SetAttribute(device, L"BaseDeviceName", L"Remote");
  SetAttribute(device, L"Model", Number(m_model));

  const Record buttons = GetFeatureInfo(kControls);
  const ULONG count = ButtonCount(buttons);
  if (!buttons.empty()) {
    SetAttribute(device, L"NumberOfButtons", Number(count));
    if (IsPointingKind() && count > 2) SetAttribute(device, L"AppTier", L"2");
    if (IsPointingKind() && count == 1) SetAttribute(device, L"AppTier", L"1");
  }
  COXParserElement* params = AppendElement(device, L"Param");
  if (!params) return false;
  if (m_kind == 2) SetAttribute(params, L"ViewUIType", L"Remote");
  if (IsPointingKind()) BuildPointerParams(params);
  else BuildKeyboardParams(params);
  if (buttons.empty()) {
    SetAttribute(params, L"ShowButtonsPage", L"0");
    SetAttribute(params, L"ShowGamingUI", L"0");
    return true;
  }
  if (IsPointingKind()) {
    SetAttribute(params, L"ShowGamingUI", count > 2 ? L"1" : L"0");
    if (count >= 2) {
      SetAttribute(params, L"SwapButtons", L"1,2");
      SetAttribute(params, L"ButtonSwapped", L"0");
      SetAttribute(params, L"Swapable", L"1");
    }
    for (const wchar_t* off : {L"Trails", L"TrailsLength", L"SmartMove"}) SetAttribute(params, off, L"0");
  }
  BuildBitmap(device, buttons);
  BuildButtons(device, params, buttons);
  return true;
}

void CDeviceXmlWriter::BuildPointerParams(COXParserElement* params) {
  const Record pointer = GetFeatureInfo(kPointer);
  if (!pointer.empty()) {
    const Text speed = Number(m_tables.GetSpeedForResolution(static_cast<LONG>(Field(pointer, 32))));
    const Text acceleration = Number(Field(pointer, 16));
    SetAttribute(params, L"ShowMouseCursorPage", L"1");
    for (const wchar_t* name : {L"SpeedX", L"SpeedY", L"DefaultSpeedX", L"DefaultSpeedY"})
      SetAttribute(params, name, speed);
    SetAttribute(params, L"ACCELERATION", acceleration);
    SetAttribute(params, L"DefaultACCELERATION", acceleration);
    if (Field(pointer, 24) == 1) SetAttribute(params, L"TrackballMice", L"1");
    if (Field(pointer, 20) == 1) SetAttribute(params, L"GameDeviceSuggestOS", L"1");
  } else {
    SetAttribute(params, L"ShowMouseCursorPage", L"0");
  }
  const Record scrolling = GetFeatureInfo(kScrolling);
  if (!scrolling.empty()) {
    // The settings interface reads the parameter under this name.
    SetAttribute(params, L"ShowScrollSzieUI", L"1");
    if (const ULONG lines = Field(scrolling, 24)) SetAttribute(params, L"DefaultLinePerScroll", Number(lines));
  }
}

void CDeviceXmlWriter::BuildKeyboardParams(COXParserElement* params) {
  if (!GetFeatureInfo(kSolar).empty()) SetAttribute(params, L"ShowSolarDashBoard", L"1");
  const Record layout = GetFeatureInfo(kLayout);
  if (layout.empty()) {
    SetAttribute(params, L"ShowInActiveKeysUI", L"0");
    return;
  }
  const bool windows = Field(layout, 16) != 0, insert = Field(layout, 20) != 0, scroll = Field(layout, 24) != 0,
             num = Field(layout, 28) != 0, caps = Field(layout, 32) != 0;
  if (!windows && !insert && !scroll && !num && !caps) {
    SetAttribute(params, L"ShowInActiveKeysUI", L"0");
    return;
  }
  SetLockKeys(m_device, caps, num, scroll);
  const struct {
    bool named;
    const wchar_t* name;
  } keys[] = {{caps, L"CapsLockInActiveKeyExists"},
              {num, L"NumLockInActiveKeyExists"},
              {scroll, L"ScrollLockInActiveKeyExists"},
              {insert, L"InsertInActiveKeyExists"},
              {windows, L"WindowsStartInActiveKeyExists"}};
  for (const auto& key : keys)
    if (!key.named) SetAttribute(params, key.name, L"0");
}

void CDeviceXmlWriter::BuildBitmap(COXParserElement* device, const Record& buttons) {
  COXParserElement* bitmap = AppendElement(device, L"Bitmap");
  COXParserElement* first = bitmap ? AppendElement(bitmap, L"Page") : nullptr;
  COXParserElement* second = first && IsKeyboardKind() ? AppendElement(bitmap, L"Page") : nullptr;
  if (!first) return;
  const wchar_t* letter = L"";
  const ULONG count = ButtonCount(buttons);
  for (ULONG n = 0; n < count; ++n) {
    const ButtonRecord record = ButtonAt(buttons, n);
    if (record.kind == 0) letter = L"M";
    else if (record.kind == 1) letter = L"H";
    else if (IsFunctionKey(record.kind)) letter = L"F";
    if (!record.present) continue;
    // A pointing device has one page: its function keys' pictures go there.
    COXParserElement* page = IsFunctionKey(record.kind) && second ? second : first;
    if (COXParserElement* button = AppendElement(page, L"Button"))
      SetAttribute(button, L"Bmp", m_imagePath + letter + Number(n + 1) + L".png");
  }
}

void CDeviceXmlWriter::BuildButtons(COXParserElement* device, COXParserElement* params, const Record& buttons) {
  COXParserElement* list = AppendElement(device, L"Buttons");
  if (!list) return;
  int mouseButtons = 0;
  const ULONG count = ButtonCount(buttons);
  for (ULONG n = 0; n < count; ++n) {
    const ButtonRecord record = ButtonAt(buttons, n);
    CXmlControl control;
    control.IconLoc = L"Devices\\Keyboard\\CommonIcons\\unsupported_button";
    m_tables.FindControl(record.control, control);
    CXmlTask task;
    task.Id = -1;
    task.DefaultHandler = L"UnknownFeature";
    task.HandlerGroup = L"DeredeUnsupported";
    m_tables.FindTask(record.task, task);
    if (control.Id < 1) {
      task.DefaultHandler = L"Unsupported";
      task.HandlerGroup.clear();
    }
    COXParserElement* button = AppendElement(list, L"Button");
    if (!button) continue;
    const bool mouse = record.kind == 0;
    Text number, name = L"Button";
    if (mouse) {
      number = Number(++mouseButtons);
      name = number;
    } else {
      number = Number(control.ScanCode);
    }
    if (record.present && (record.kind == 1 || IsFunctionKey(record.kind)))
      if (COXParserElement* param = AppendElement(button, L"Param")) {
        SetAttribute(param, L"Type", record.kind == 1 ? L"Hotkey" : L"Fkey");
        SetAttribute(param, L"IconLoc", control.IconLoc);
      }
    SetAttribute(button, L"Number", number);
    SetAttribute(button, L"Name", name);
    const bool firstPair = mouse && mouseButtons <= 2;
    if (firstPair || (mouse && task.Id < 0))
      if (COXParserElement* param = AppendElement(button, L"Param")) SetAttribute(param, L"AppSpecificSettingHidden", L"1");
    COXParserElement* trigger = AppendElement(button, L"Trigger");
    if (!trigger) continue;
    SetAttribute(trigger, L"Class", L"ButtonPress");
    if (COXParserElement* param = AppendElement(trigger, L"Param")) {
      SetAttribute(param, L"Button", number);
      SetAttribute(param, L"EventType", Number(control.EventType));
      if (firstPair) SetAttribute(param, L"Silent", L"1");
    }
    COXParserElement* state = AppendElement(trigger, L"TriggerState");
    if (!state) continue;
    SetAttribute(state, L"Name", L"ButtonDownUp");
    SetAttribute(state, L"HandlerSet", task.DefaultHandler);
    if (!task.HandlerGroup.empty()) SetAttribute(state, L"HandlerSetGroup", task.HandlerGroup);
    if (!task.DoNotAddOthers) {
      if (IsPointingKind() && mouseButtons != 1 && mouseButtons != 2)
        SetAttribute(state, L"HandlerSetGroupAddOn", L"DeredeOtherMouse");
      else if (IsKeyboardKind())
        SetAttribute(state, L"HandlerSetGroupAddOn", L"DeredeOtherKeyboard");
    }
  }
  if (IsPointingKind() && mouseButtons == 0) SetAttribute(params, L"ShowButtonsPage", L"0");
}

bool CDeviceXmlWriter::WriteFile() {
  if (m_path.empty()) return false;
  CFileName(m_path.c_str()).CreateDirectoryW(true);
  return m_document.WriteFile(m_path.c_str()) != FALSE;
}

}  // namespace velmaris
