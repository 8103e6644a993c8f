/*
 * Applies texts, tooltips and fonts from data files to the controls of a dialog. One reader
 * collects names and numbers from #define lines, and an XML pass collects dialog records and
 * control entries under names of that kind. A template number is matched to a name, the name finds
 * the layout, and each control's ID leads through the same map to its window. CXMLCustom gets
 * layout and controls from the main window as its host, and owns the fonts it makes.
 */
#include "FormLayout.h"

#include "HyperButton.h"
#include "SectionHyperlink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "Settings.h"
#include "XmlDom.h"

namespace gearconsole {

namespace {

std::wstring XmlFolderFile(const wchar_t* name) { return datalib::GetPathSetting(L"XmlFilePath") + L"\\" + name; }

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures. The length is given explicitly, so no terminator is counted or
  // written.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Tokens between runs of spaces (a tab is part of a token).
std::vector<std::string> SpaceTokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    const size_t end = line.find(' ', at);
    tokens.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? line.size() : end;
  }
  return tokens;
}

// Compared field by field, because bytes behind the terminator of the face name may differ between
// equal fonts.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// At most 31 characters and the terminator; a longer name is cut.
void SetFace(LOGFONTW& font, const std::wstring& face) {
  // wcsncpy adds no terminator when it copies all 31 characters, so the zeroed last element
  // provides it.
  wmemset(font.lfFaceName, 0, LF_FACESIZE);
  wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
}

// An empty value counts as absent, so TEXT="" does not blank a control.
const std::wstring* Attribute(const ControlEntry& entry, const wchar_t* name) {
  auto it = entry.find(name);
  return it == entry.end() || it->second.empty() ? nullptr : &it->second;
}

bool IsNtFiveOrLater() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the size is filled in beforehand.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5;
}

std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
void CXmlResReader::Load() { Load(XmlFolderFile(L"GearConsole.xmlres")); }

void CXmlResReader::Load(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"rt");
  // A missing file is no error; the names collected so far stay.
  if (!file) return;
  std::string line;
  char chunk[512];
  auto takeLine = [&] {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 7, "#define") == 0) {
      const std::vector<std::string> tokens = SpaceTokens(line);
      // The prefix test also lets through words such as "#defined"; comparing the whole token
      // rejects them.
      if (tokens.size() >= 2 && tokens[0] == "#define") {
        // "#define NAME 101" gives 101, and a line without a number gives 0. Only decimal is
        // understood: "0x65" stops at the x and gives 0.
        const int value = tokens.size() >= 3 ? static_cast<int>(std::strtol(tokens[2].c_str(), nullptr, 10)) : 0;
        // emplace keeps the first value when a name is defined twice.
        m_names.emplace(Widen(tokens[1]), value);
      }
    }
    line.clear();
  };
  // fgets delivers at most 511 characters, so a longer line arrives in pieces and is joined until
  // its newline comes.
  while (fgets(chunk, sizeof chunk, file)) {
    line += chunk;
    if (!line.empty() && line.back() == '\n') takeLine();
  }
  // The last line may lack a newline.
  if (!line.empty()) takeLine();
  fclose(file);
}

bool CXmlResReader::GetDefines(ResourceNameMap& out) const {
  if (m_names.empty()) return false;
  out = m_names;
  return true;
}

// ---------------------------------------------------------------------------
bool DialogTable::Find(const std::wstring& id, DialogRecord& record, ControlList& list) const {
  // The controls are handed out even when no record exists and the answer is false, so a caller
  // should not read list as proof of success.
  if (auto it = controls.find(id); it != controls.end()) list = it->second;
  auto it = records.find(id);
  if (it == records.end()) return false;
  record = it->second;
  return true;
}

bool FindDialogLayout(const ResourceNameMap& names, const DialogTable& table, int templateId, DialogRecord& record,
                      ControlList& list) {
  // Several names may carry the same number, so the search goes on past a name that has no layout.
  for (const auto& [name, id] : names)
    if (id == templateId && table.Find(name, record, list)) return true;
  return false;
}

CWnd* FindControlByName(const ResourceNameMap& names, const std::wstring& name, CWnd* parent) {
  if (!parent || !parent->GetSafeHwnd()) return nullptr;
  auto it = names.find(name);
  if (it == names.end()) return nullptr;
  HWND control = ::GetDlgItem(parent->GetSafeHwnd(), it->second);
  return control ? CWnd::FromHandle(control) : nullptr;
}

bool ReadDialogTable(DialogTable& table) { return ReadDialogTable(table, XmlFolderFile(L"Strings.xml")); }

bool ReadDialogTable(DialogTable& table, const std::wstring& path) {
  // A missing file is answered before any XML document is created.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  datalib::CXmlWrap document;
  if (!document.CreateDocument() || !document.Load(path)) return false;
  datalib::ComRef<IXMLDOMNodeList> dialogs;
  if (!document.SelectNodes(L"//Dialog", dialogs)) return false;
  try {
    const long count = datalib::xml::Length(dialogs.get());
    for (long i = 0; i < count; ++i) {
      datalib::ComRef<IXMLDOMNode> dialog = datalib::xml::Item(dialogs.get(), i);
      long attributeCount = 0;
      datalib::ComRef<IXMLDOMNamedNodeMap> attributes;
      if (!document.GetAttributes(dialog.get(), attributes, &attributeCount) || attributeCount == 0) continue;
      datalib::StringMap values;
      document.ReadAttributes(attributes.get(), values);
      // Indexing adds an empty text for an absent attribute, so each field is defined.
      DialogRecord record{values[L"ID"], values[L"WIDTH"], values[L"HEIGHT"], values[L"TEXT"]};
      // The first dialog of an ID wins, here and in the controls below, so record and control list
      // come from the same element.
      table.records.emplace(record.ID, record);
      ControlList list;
      datalib::ComRef<IXMLDOMNodeList> children = datalib::xml::Children(dialog.get());
      const long childCount = datalib::xml::Length(children.get());
      for (long c = 0; c < childCount; ++c) {
        datalib::ComRef<IXMLDOMNode> child = datalib::xml::Item(children.get(), c);
        long n = 0;
        datalib::ComRef<IXMLDOMNamedNodeMap> childAttributes = datalib::xml::Attributes(child.get(), &n);
        // Text and comment nodes among the children have no attributes and are passed over here.
        if (!childAttributes || n == 0) continue;
        ControlEntry entry;
        datalib::xml::ReadAttributes(childAttributes.get(), entry);
        list.push_back(std::move(entry));
      }
      table.controls.emplace(record.ID, std::move(list));
    }
  } catch (const datalib::ComError& e) {
    // Dialogs finished before the error stay in the table and can still make the answer true.
    datalib::PrintComError("Error DataService: %s\n", e);
  }
  return !table.controls.empty();
}

// ---------------------------------------------------------------------------
LONG ScaleBaseFontHeight(LONG height, int baseUnitHeight) {
  // At 16 units the height needs no change; zero or less would make the division meaningless.
  if (baseUnitHeight == 16 || baseUnitHeight <= 0) return height;
  // Height -11 at 20 units gives -8.8, rounded to -9 and then moved one further from zero to -10.
  // The sign is kept because a negative height means character height and a positive one cell
  // height.
  const LONG scaled = static_cast<LONG>(std::lround(static_cast<double>(height) * 16.0 / baseUnitHeight));
  return scaled >= 0 ? scaled + 1 : scaled - 1;
}

CXMLCustom::~CXMLCustom() {
  // Controls keep using these handles after WM_SETFONT, so this object has to live as long as they
  // draw.
  for (auto& font : m_fonts) DeleteObject(font.second);
  m_fonts.clear();
  m_failedFaces.clear();
  m_hWnd = nullptr;
}

HFONT CXMLCustom::FontFor(const LOGFONTW& description, const std::wstring& faceValue) {
  // Fonts are kept by the description asked for: the controls that ask for
  // a face the system lacks share the one "Arial" made for the first.
  for (const auto& font : m_fonts)
    if (SameFont(font.first, description)) return font.second;
  bool failedBefore = false;
  for (const std::wstring& f : m_failedFaces) failedBefore = failedBefore || f == faceValue;
  LOGFONTW made = description;
  if (failedBefore) SetFace(made, L"Arial");
  HFONT font = CreateFontIndirectW(&made);
  if (!font) return nullptr;
  if (!failedBefore) {
    // The face the system really chose: a replaced one becomes "Arial", and
    // later controls asking for it get "Arial" at once.
    wchar_t actual[LF_FACESIZE] = {};
    // GetTextFaceW reports the face of the font selected into a context, so the new font is
    // selected briefly and the former one put back before the release.
    if (HDC screen = GetDC(nullptr)) {
      HGDIOBJ previous = SelectObject(screen, font);
      GetTextFaceW(screen, LF_FACESIZE, actual);
      SelectObject(screen, previous);
      ReleaseDC(nullptr, screen);
    }
    if (_wcsicmp(actual, faceValue.c_str()) != 0) {
      // The rejected font is not in m_fonts yet, so the destructor would not free it.
      DeleteObject(font);
      SetFace(made, L"Arial");
      font = CreateFontIndirectW(&made);
      m_failedFaces.push_back(faceValue);
      if (!font) return nullptr;
    }
  }
  m_fonts.emplace_back(description, font);
  return font;
}

void CXMLCustom::Customize(CWnd* window, int templateId) {
  // One object serves one window. The handle is stored before the layout is looked up, so a call
  // that finds no layout uses the object up as well.
  if (m_hWnd) {
    Trace(L"Could not hook window");
    return;
  }
  if (!window || !window->GetSafeHwnd()) return;
  m_hWnd = window->GetSafeHwnd();

  LOGFONTW base{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
  // The longer name is built as a separate string first, because SetFace clears the very buffer it
  // is read from.
  if (_wcsicmp(base.lfFaceName, L"MS Shell Dlg") == 0 && IsNtFiveOrLater()) SetFace(base, std::wstring(base.lfFaceName) + L" 2");
  // The high word holds the vertical dialog base unit.
  base.lfHeight = ScaleBaseFontHeight(base.lfHeight, HIWORD(GetDialogBaseUnits()));

  auto* host = dynamic_cast<IXMLLayoutHost*>(AfxGetMainWnd());
  if (!host) return;
  DialogRecord record;
  ControlList controls;
  if (!host->GetDialogLayout(templateId, record, controls)) return;
  if (!record.TEXT.empty()) window->SetWindowText(record.TEXT.c_str());

  for (const ControlEntry& original : controls) {
    const ControlEntry entry = original;
    if (entry.empty()) continue;
    const std::wstring* id = Attribute(entry, L"ID");
    CWnd* control = id ? host->GetControlByName(*id, window) : nullptr;
    if (!control) continue;
    if (const std::wstring* text = Attribute(entry, L"TEXT")) control->SetWindowText(text->c_str());
    if (const std::wstring* tooltip = Attribute(entry, L"TOOLTIP")) {
      TooltipEntry tip{control->GetDlgCtrlID(), *tooltip, false};
      const size_t marker = tooltip->find(L"@@FILE=");
      if (marker != std::wstring::npos) {
        // The marker has 7 characters: "@@FILE= help.txt" gives "help.txt" with isFile set. Text
        // in front of the marker is dropped.
        tip.text = Trim(tooltip->substr(marker + 7));
        tip.isFile = true;
      }
      // Read after TEXT was applied, so the comparison sees the new caption.
      CString shown;
      control->GetWindowText(shown);
      if (control->IsKindOf(RUNTIME_CLASS(CSectionHyperlink)) ||
          shown.str().find(host->GetMoreInfoText()) != std::wstring::npos)
        m_tooltips.push_back(tip);
    }

    // Each entry starts from the common base, so one control's attributes do not carry over to the
    // next.
    LOGFONTW font = base;
    std::wstring faceValue;
    if (const std::wstring* bold = Attribute(entry, L"BOLD"))
      if (_wtoi(bold->c_str()) != 0) font.lfWeight = FW_BOLD;
    if (const std::wstring* italic = Attribute(entry, L"ITALIC"))
      if (const int value = _wtoi(italic->c_str())) font.lfItalic = static_cast<BYTE>(value & 0xFF);
    if (const std::wstring* face = Attribute(entry, L"FONT")) {
      faceValue = *face;
      SetFace(font, *face);
    }
    // The product is cut toward zero: -13 scaled by 1.5 is -19.5 and becomes -19.
    if (const std::wstring* scale = Attribute(entry, L"SCALE"))
      font.lfHeight = static_cast<LONG>(font.lfHeight * wcstod(scale->c_str(), nullptr));
    // Without a difference from the base the control keeps the font it already has.
    if (SameFont(font, base)) continue;
    HFONT made = FontFor(font, faceValue);
    if (!made) continue;
    // The link buttons build their own fonts from the description.
    if (auto* link = dynamic_cast<CHyperButtonEx*>(control); link && control->IsKindOf(RUNTIME_CLASS(CHyperButtonEx)))
      link->SetLayoutFont(CFont::FromHandle(made));
    else if (control->IsKindOf(RUNTIME_CLASS(CSectionHyperlink)))
      static_cast<CSectionHyperlink*>(control)->SetLayoutFont(CFont::FromHandle(made));
    else
      control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  }
}

}  // namespace gearconsole
