// The utility's languages in QJCU.dll loaded by name: its nineteen languages
// and no other hold every dialog and string; every language holds
// every dialog with the English layout (each access key once) and every
// string with the English one's conversions (a missing %s would print a
// stack word), the addresses are the same everywhere, the wizard's own
// buttons are translated, and every text fits its place.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr LANGID kEnglish = 0x0409;

// Keeps one character for each wchar_t and turns everything from 0x80 up into a question mark, so
// "Prêt" reads "Pr?t". It serves the failure messages alone; comparisons use the wide text.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string LangName(LANGID language) {
  // A LANGID has sixteen bits, so four hex digits and the terminator fit; 0x040C gives "040C".
  char text[8];
  snprintf(text, sizeof text, "%04X", language);
  return text;
}

// One control of a DLGTEMPLATEEX.
struct Item {
  DWORD exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::wstring windowClass, text;
  bool operator==(const Item& o) const {
    // The text is left out on purpose: a translation may change what a control says but not its
    // place, styles, id or class.
    return exStyle == o.exStyle && style == o.style && x == o.x && y == o.y && cx == o.cx && cy == o.cy && id == o.id &&
           windowClass == o.windowClass;
  }
};

struct Template {
  DWORD exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring caption, font;
  WORD pointSize = 0, weight = 0;
  std::vector<Item> items;
  // Leaves out the caption, as Item leaves out its text. Comparing the vectors also compares the
  // number and order of the controls, so two swapped controls count as another layout.
  bool SameLayout(const Template& o) const {
    return exStyle == o.exStyle && style == o.style && x == o.x && y == o.y && cx == o.cx && cy == o.cy &&
           font == o.font && pointSize == o.pointSize && weight == o.weight && items == o.items;
  }
};

// A cursor over the bytes of one resource. The fields have no fixed offsets because strings of any
// length stand between them, so they must be read strictly in order, skipped ones included.
class Reader {
 public:
  Reader(const BYTE* data, DWORD size) : at_(data), end_(data + size) {}
  template <typename T>
  T Get() {
    T value{};
    // A read that would pass the end gives zero, yet the cursor still moves on. From then on it
    // stands past the end, so every later read is zero too and the loops that test at_ < end_
    // stop.
    if (at_ + sizeof(T) <= end_) memcpy(&value, at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  // A string or ordinal field: none, 0xFFFF and a number, or text.
  std::wstring Field() {
    const WORD first = Get<WORD>();
    if (first == 0) return L"";
    // The number is kept as text with a mark before it, so 0xFFFF followed by 0x0080 gives "#128"
    // and classes given by ordinal compare like named ones.
    if (first == 0xFFFF) return L"#" + std::to_wstring(Get<WORD>());
    std::wstring text(1, static_cast<wchar_t>(first));
    // The end is tested before each read, so a text without its terminator stops at the end of the
    // resource.
    for (WORD c; at_ < end_ && (c = Get<WORD>()) != 0;) text += static_cast<wchar_t>(c);
    return text;
  }
  // Counts from the start of the template and not from the address itself: offset 30 moves to 32,
  // and 32 stays.
  void AlignDword(const BYTE* base) {
    while ((at_ - base) % 4) ++at_;
  }
  const BYTE* at_;
  const BYTE* end_;
};

// Reads the header, then the font if there is one, then the controls. The bare Get and Field calls
// step over fields that the tests do not compare; dropping one would shift everything after it.
Template Parse(const BYTE* data, DWORD size) {
  Template t;
  Reader r(data, size);
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_EQ(r.Get<WORD>(), 1);
  EXPECT_EQ(r.Get<WORD>(), 0xFFFF) << "an extended template";
  r.Get<DWORD>();
  t.exStyle = r.Get<DWORD>();
  t.style = r.Get<DWORD>();
  const WORD count = r.Get<WORD>();
  // The comma operator fixes the order of the four reads. As arguments of one call they could run
  // in any order and mix up the coordinates.
  t.x = r.Get<short>(), t.y = r.Get<short>(), t.cx = r.Get<short>(), t.cy = r.Get<short>();
  r.Field();
  r.Field();
  t.caption = r.Field();
  // The font fields exist only with this style bit. Reading them without it would eat into the
  // first control.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Get<WORD>();
    t.weight = r.Get<WORD>();
    r.Get<WORD>();
    t.font = r.Field();
  }
  for (WORD i = 0; i < count && r.at_ < r.end_; ++i) {
    // Each control starts on a four-byte boundary, while the text before it may end on a two-byte
    // one.
    r.AlignDword(data);
    Item item;
    r.Get<DWORD>();
    item.exStyle = r.Get<DWORD>();
    item.style = r.Get<DWORD>();
    item.x = r.Get<short>(), item.y = r.Get<short>(), item.cx = r.Get<short>(), item.cy = r.Get<short>();
    item.id = r.Get<DWORD>();
    item.windowClass = r.Field();
    item.text = r.Field();
    // The creation data is skipped by its size in bytes. The right side of += is evaluated first
    // in C++17, so at_ has already passed the size word when the size is added.
    r.at_ += r.Get<WORD>();
    t.items.push_back(item);
  }
  // Fails when the bytes ran out before the promised number of controls was read.
  EXPECT_EQ(t.items.size(), count);
  return t;
}

class Languages : public ::testing::Test {
 public:
  // Runs once for the whole suite. The names are collected first, and then each name is asked for
  // its languages; the tests only read the sets that result.
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(L"QJCU.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    EnumResourceNamesW(module_, RT_DIALOG, AddName, reinterpret_cast<LONG_PTR>(&dialogs_));
    EnumResourceNamesW(module_, RT_STRING, AddName, reinterpret_cast<LONG_PTR>(&blocks_));
    for (WORD id : dialogs_) Languages::AddLanguages(RT_DIALOG, id);
    for (WORD block : blocks_) Languages::AddLanguages(RT_STRING, block);
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

 protected:
  static BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR set) {
    // A resource named by a string has no number and is passed over. For the others the pointer
    // itself carries the id.
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::set<WORD>*>(set)->insert(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
  }
  static BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR set) {
    reinterpret_cast<std::set<LANGID>*>(set)->insert(language);
    // TRUE keeps the enumeration going; FALSE would end it after the first language.
    return TRUE;
  }
  static void AddLanguages(LPCWSTR type, WORD id) {
    // The type is a number in pointer form, so comparing pointers is enough. The [] makes an empty
    // set for a new id, which later fails the comparison if no language turns up.
    std::set<LANGID>& set = (type == RT_DIALOG ? dialogLanguages_ : blockLanguages_)[id];
    EnumResourceLanguagesW(module_, type, MAKEINTRESOURCEW(id), AddLanguage, reinterpret_cast<LONG_PTR>(&set));
    // The union over all dialogs and blocks: a language found in just one of them is then demanded
    // of every other by the tests.
    languages_.insert(set.begin(), set.end());
  }

  // On success *data points into the loaded module, so nobody frees it and it is valid until
  // TearDownTestSuite. When the resource is not found, *data and *size stay as they were.
  static bool Find(LPCWSTR type, WORD id, LANGID language, const BYTE** data, DWORD* size) {
    const HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), language);
    if (!found) return false;
    *data = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    *size = SizeofResource(module_, found);
    return *data != nullptr;
  }

  // The strings of a language, by id (only the blocks that language has).
  static std::map<UINT, std::wstring> Strings(LANGID language) {
    std::map<UINT, std::wstring> out;
    for (WORD block : blocks_) {
      const BYTE* data = nullptr;
      DWORD size = 0;
      if (!Find(RT_STRING, block, language, &data, &size)) continue;
      const WCHAR* at = reinterpret_cast<const WCHAR*>(data);
      for (UINT i = 0; i < 16; ++i) {
        // A block is sixteen counted strings without terminators, an unused id being a lone zero
        // length. Each length must be stepped over even when it is zero, or the later ids would
        // shift.
        const WORD length = *at++;
        // Block 12 starts at id (12 - 1) * 16 = 176, so its entry 13 is string 189.
        if (length) out[(block - 1) * 16 + i] = std::wstring(at, length);
        at += length;
      }
    }
    return out;
  }

  // The printf conversions of a text, in order.
  static std::string Conversions(const std::wstring& text) {
    std::string out;
    // Takes the one character after each percent sign, so "%s of %d" gives "sd". Going on at + 2
    // makes "%%" a single entry and keeps its second sign from starting another.
    for (size_t at = text.find(L'%'); at != std::wstring::npos && at + 1 < text.size(); at = text.find(L'%', at + 2))
      out += static_cast<char>(text[at + 1]);
    return out;
  }

  static HMODULE module_;
  static std::set<WORD> dialogs_, blocks_;
  // Two maps, because a dialog and a string block may have the same number.
  static std::map<WORD, std::set<LANGID>> dialogLanguages_, blockLanguages_;
  static std::set<LANGID> languages_;
};
HMODULE Languages::module_ = nullptr;
std::set<WORD> Languages::dialogs_, Languages::blocks_;
std::map<WORD, std::set<LANGID>> Languages::dialogLanguages_, Languages::blockLanguages_;
std::set<LANGID> Languages::languages_;

// The languages of the configured codes' table, and English for any other.
const std::set<LANGID> kUtilityLanguages = {0x040C, 0x0407, 0x0406, 0x0408, 0x040A, 0x040B, 0x0411,
                                            0x0412, 0x0413, 0x0414, 0x0415, 0x0410, 0x0816, 0x0419,
                                            0x041D, 0x0804, 0x0404, 0x0416, kEnglish};

TEST_F(Languages, EveryDialogAndStringBlockExistsInExactlyTheUtilitysLanguages) {
  // With nothing enumerated the loops below would pass without checking anything.
  ASSERT_FALSE(dialogs_.empty());
  ASSERT_FALSE(blocks_.empty());
  for (const auto& [id, languages] : dialogLanguages_) EXPECT_EQ(languages, kUtilityLanguages) << "dialog " << id;
  // The message names the ids a block covers: block 12 is strings 176-191.
  for (const auto& [block, languages] : blockLanguages_)
    EXPECT_EQ(languages, kUtilityLanguages) << "strings " << (block - 1) * 16 << "-" << block * 16 - 1;
}

TEST_F(Languages, EachLanguageHoldsEveryDialogWithTheEnglishLayoutAndItsOwnTexts) {
  ASSERT_FALSE(dialogs_.empty());
  ASSERT_GT(languages_.size(), 1u);
  for (WORD id : dialogs_) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(Find(RT_DIALOG, id, kEnglish, &data, &size)) << "dialog " << id << " in English";
    // The English dialog is the measure for all the others. It is also compared with itself, which
    // costs nothing and puts its own access keys through the check below.
    const Template english = Parse(data, size);
    for (LANGID language : languages_) {
      SCOPED_TRACE("dialog " + std::to_string(id) + " in " + LangName(language));
      if (!Find(RT_DIALOG, id, language, &data, &size)) {
        ADD_FAILURE() << "missing";
        continue;
      }
      const Template local = Parse(data, size);
      EXPECT_TRUE(local.SameLayout(english));
      // Texts may differ but not vanish: a caption is empty in both languages or in neither.
      EXPECT_EQ(local.caption.empty(), english.caption.empty());
      // A different number of controls has already failed above without ending the test, so the
      // loop keeps to the shorter list.
      for (size_t i = 0; i < local.items.size() && i < english.items.size(); ++i)
        EXPECT_EQ(local.items[i].text.empty(), english.items[i].text.empty())
            << "control " << english.items[i].id << " \"" << Narrow(english.items[i].text) << "\"";
      // One control per access key: a key shared by two only moves between them.
      std::map<wchar_t, DWORD> keys;
      for (const Item& item : local.items) {
        const size_t amp = item.text.find(L'&');
        // "&&" is a literal ampersand and gives no key, and neither does one at the end of the
        // text.
        if (amp == std::wstring::npos || amp + 1 >= item.text.size() || item.text[amp + 1] == L'&') continue;
        // Lower case makes "&Next" and "&No" the same key. emplace keeps the first control, so the
        // message can name both.
        const auto [at, fresh] = keys.emplace(static_cast<wchar_t>(towlower(item.text[amp + 1])), item.id);
        EXPECT_TRUE(fresh) << "controls " << at->second << " and " << item.id << " share an access key";
      }
    }
  }
}

TEST_F(Languages, EachLanguageHoldsEveryStringWithTheEnglishConversionsAndTheSameAddresses) {
  const std::map<UINT, std::wstring> english = Strings(kEnglish);
  ASSERT_FALSE(english.empty());
  for (LANGID language : languages_) {
    if (language == kEnglish) continue;
    SCOPED_TRACE(LangName(language));
    const std::map<UINT, std::wstring> local = Strings(language);
    for (const auto& [id, text] : english) {
      const auto found = local.find(id);
      if (found == local.end()) {
        ADD_FAILURE() << "string " << id << " \"" << Narrow(text) << "\" missing";
        continue;
      }
      EXPECT_EQ(Conversions(found->second), Conversions(text)) << "string " << id << " \"" << Narrow(text) << "\"";
      // rfind from position 0 can only match at the start, so this picks the strings that begin as
      // an address.
      if (text.rfind(L"http://", 0) == 0) {
        EXPECT_EQ(found->second, text) << "string " << id;
      }
    }
    // Each English id was looked up above, so with none missing an equal count rules out extra
    // ones.
    EXPECT_EQ(local.size(), english.size()) << "no string of its own that English lacks";
    // The wizard's buttons and the confirmation page's title are the
    // language's own.
    for (UINT id : {189u, 190u, 202u, 209u, 224u})
      EXPECT_TRUE(local.count(id) && local.at(id) != english.at(id)) << "string " << id << " \"" << Narrow(english.at(id)) << "\"";
  }
}

// A dialog of one language made hidden over a parent of the test's own.
INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Where a control's text does not fit its place in the control's own font:
// a button's or box's one line, or a static's lines wrapped at its width.
std::string Overflow(HWND control) {
  wchar_t name[32] = {};
  GetClassNameW(control, name, 32);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  const bool button = _wcsicmp(name, L"Button") == 0, text = _wcsicmp(name, L"Static") == 0;
  if (!button && !text) return "";
  // The types up to SS_RIGHT are the left, centered and right-aligned texts that wrap; the higher
  // ones, icons and bitmaps among them, are not measured.
  if (text && (style & SS_TYPEMASK) > SS_RIGHT) return "";
  if (button && (style & BS_TYPEMASK) == BS_GROUPBOX) return "";
  wchar_t caption[1024] = {};
  GetWindowTextW(control, caption, 1024);
  if (!caption[0] || (caption[0] == L' ' && !caption[1])) return "";
  RECT place{};
  GetClientRect(control, &place);
  const HDC dc = GetDC(control);
  // A fresh DC holds the system font, whose widths would say nothing about this control.
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT need = place;
  const bool push = button && ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
  // A push button's frame and a box's mark take their part of the place.
  const int margin = button ? (push ? 6 : 18) : 0;
  // The margin comes off before measuring, because this width is where a static wraps. A push
  // button 75 wide leaves 69 for its text, a check box 57.
  need.right -= margin;
  DrawTextW(dc, caption, -1, &need, DT_CALCRECT | (button ? DT_SINGLELINE : DT_WORDBREAK));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  // DT_CALCRECT has grown the rectangle to what the text needs: downward for wrapped lines, and to
  // the right for a single line or a word wider than the place.
  if (need.right - need.left <= place.right - place.left - margin && need.bottom - need.top <= place.bottom - place.top)
    return "";
  return "control " + std::to_string(GetDlgCtrlID(control)) + " needs " + std::to_string(need.right - need.left) + "x" +
         std::to_string(need.bottom - need.top) + " of " + std::to_string(place.right - place.left - margin) + "x" +
         std::to_string(place.bottom - place.top);
}

TEST_F(Languages, EveryTextFitsItsPlaceInEveryLanguage) {
  // Loading the library registers its rich edit class. A dialog with a control of an unregistered
  // class cannot be created.
  ASSERT_NE(LoadLibraryW(L"riched20.dll"), nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 900, 700, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  for (LANGID language : languages_) {
    for (WORD id : dialogs_) {
      const BYTE* data = nullptr;
      DWORD size = 0;
      // A missing dialog is reported by the layout test, so it is just skipped here.
      if (!Find(RT_DIALOG, id, language, &data, &size)) continue;
      // Made from the bytes found for this language; creating it by id would leave the choice of
      // language to the system.
      const HWND dialog = CreateDialogIndirectParamW(module_, reinterpret_cast<LPCDLGTEMPLATEW>(data), parent, QuietDialog, 0);
      if (!dialog) {
        ADD_FAILURE() << "dialog " << id << " in " << LangName(language) << " not made";
        continue;
      }
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string overflow = Overflow(child);
        EXPECT_EQ(overflow, "") << "dialog " << id << " in " << LangName(language);
      }
      DestroyWindow(dialog);
    }
  }
  DestroyWindow(parent);
}

}  // namespace
