#include <cwchar>
#include <vector>

#include "ProfileTransfer.h"

namespace profiledump {

namespace {

constexpr int kDpiLimit = 3200;
constexpr wchar_t kDefaultPresets[] = L"400,800,1600,3200";

std::vector<std::wstring> Pieces(const std::wstring& list) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(L',', start);
    if (comma == std::wstring::npos) comma = list.size();
    if (comma > start) pieces.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

int Decimal(const std::wstring& text) { return static_cast<int>(wcstol(text.c_str(), nullptr, 10)); }

// The cursor on the first element along the names, from the root down.
bool Descend(CXmlCursor& doc, std::initializer_list<const wchar_t*> names) {
  doc.ResetPos();
  for (const wchar_t* name : names) {
    if (!doc.FindChildElem(name) || !doc.IntoElem()) return false;
  }
  return true;
}

// Angle snapping off, its support as given, and the DPI step of the STRING
// element after INT inside Deviceparam; false without INT.
bool SetSnappingAndInterval(CXmlCursor& doc, const wchar_t* support, const wchar_t* interval) {
  if (!Descend(doc, {L"Device", L"Deviceparam", L"INT"})) return false;
  doc.SetAttrib(L"SupportAngleSnapping", support);
  doc.SetAttrib(L"AngleSnapping", L"0");
  doc.OutOfElem();
  if (doc.FindChildElem(L"STRING") && doc.IntoElem()) doc.SetAttrib(L"DPIInterval", interval);
  return true;
}

bool SetModel(CXmlCursor& doc, const wchar_t* model) {
  if (!Descend(doc, {L"Device"})) return false;
  doc.SetAttrib(L"Model", model);
  return true;
}

class cQK407ToQK409ProfileImportAdapter : public IProfileImportAdapter {
 public:
  bool Import(CXmlCursor& doc, bool& presetsChanged, int&) override {
    presetsChanged = false;
    return SetModel(doc, L"1000093") && SetSnappingAndInterval(doc, L"1", L"100");
  }
  void Release() override { delete this; }
};

class cQK409ToQK407ProfileImportAdapter : public IProfileImportAdapter {
 public:
  bool Import(CXmlCursor& doc, bool& presetsChanged, int& code) override {
    presetsChanged = false;
    if (!SetModel(doc, L"1000086")) return false;
    if (!Descend(doc, {L"Device", L"Deviceparam", L"STRING"})) return false;
    std::wstring x = doc.GetAttrib(L"GameModeResolutionPresetsX");
    std::wstring y = doc.GetAttrib(L"GameModeResolutionPresetsY");
    if (x.empty() || y.empty()) return false;
    if (doc.GetAttrib(L"SetSeparateXY") != L"1") {
      DpiPresets presets = LimitDpiPresets(x);
      if (presets.count > 0) {
        SetPresets(doc, presets.list, presets.count);
        presetsChanged = true;
        code = presets.usedDefault ? 2 : 3;
      }
    } else if (HasPresetAbove3200(x) || HasPresetAbove3200(y)) {
      SetPresets(doc, kDefaultPresets, 4);
      presetsChanged = true;
      code = 2;
    }
    return SetSnappingAndInterval(doc, L"0", L"0");
  }
  void Release() override { delete this; }

 private:
  static void SetPresets(CXmlCursor& doc, const std::wstring& list, int count) {
    doc.SetAttrib(L"GameModeResolutionPresetsX", list);
    doc.SetAttrib(L"GameModeResolutionPresetsY", list);
    doc.SetAttrib(L"DPILevels", std::to_wstring(count));
  }
};

}  // namespace

DpiPresets LimitDpiPresets(const std::wstring& list) {
  DpiPresets result;
  std::vector<std::wstring> pieces = Pieces(list);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (Decimal(pieces[i]) > kDpiLimit) {
      if (i == 0) {
        result.list = kDefaultPresets;
        result.count = 4;
        result.usedDefault = true;
      }
      return result;
    }
    if (!result.list.empty()) result.list += L',';
    result.list += pieces[i];
    ++result.count;
  }
  return result;
}

bool HasPresetAbove3200(const std::wstring& list) {
  for (const std::wstring& piece : Pieces(list)) {
    if (Decimal(piece) > kDpiLimit) return true;
  }
  return false;
}

IProfileImportAdapter* CreateProfileImportAdapter(const std::wstring& profileModel, const std::wstring& targetModel) {
  if (profileModel.empty() || targetModel.empty() || _wcsicmp(profileModel.c_str(), targetModel.c_str()) == 0) {
    return nullptr;
  }
  if (_wcsicmp(profileModel.c_str(), L"1000086") == 0 && _wcsicmp(targetModel.c_str(), L"1000093") == 0) {
    return new cQK407ToQK409ProfileImportAdapter;
  }
  if (_wcsicmp(profileModel.c_str(), L"1000093") == 0 && _wcsicmp(targetModel.c_str(), L"1000086") == 0) {
    return new cQK409ToQK407ProfileImportAdapter;
  }
  return nullptr;
}

bool ConvertProfileForModel(const std::wstring& targetModel, const std::wstring& profile, bool& presetsChanged,
                            int& code) {
  CXmlCursor doc;
  if (!doc.Load(profile) || !Descend(doc, {L"Device"})) return false;
  IProfileImportAdapter* adapter = CreateProfileImportAdapter(doc.GetAttrib(L"Model"), targetModel);
  if (!adapter) return false;
  bool done = adapter->Import(doc, presetsChanged, code);
  adapter->Release();
  return done && doc.Save(profile);
}

}  // namespace profiledump
