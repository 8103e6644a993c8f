// The library's owner-drawn controls as a user sees them: real controls in
// a window of the test under the desktop, their painting read back from the
// screen, and what their owner window receives.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "PumpTranslated.h"
#include "ComboBoxSuper.h"
#include "DesktopKit.h"
#include "HotKeyEdit.h"
#include "Handler.h"
#include "IconListBox.h"
#include "TestDialog.h"
#include "TruncatingEdit.h"
#include "TestSupport.h"

namespace {

using orn::CComboBoxSuper;
using orn::ComboItemRecord;

constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr int kComboId = 1001;

// A window class of this program with the system's default procedure (the
// framework takes its windows over when it creates them).
void RegisterPlainClass(const wchar_t* name) {
  WNDCLASSW wc{};
  if (GetClassInfoW(GetModuleHandleW(nullptr), name, &wc)) return;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

bool Dark(COLORREF c) { return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }

// The owner: it records the item data of every deletion notice it gets.
class ComboOwner : public CWnd {
 public:
  ComboOwner() {
    RegisterPlainClass(L"ZephComboOwner");
    CreateEx(0, L"ZephComboOwner", L"combo owner", WS_POPUP | WS_VISIBLE, 40, 40, 760, 420, nullptr, nullptr);
  }
  std::vector<ULONG_PTR> deleted;

 protected:
  afx_msg void OnDeleteItem(int, LPDELETEITEMSTRUCT item) { deleted.push_back(item->itemData); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ComboOwner, CWnd)
  ON_WM_DELETEITEM()
END_MESSAGE_MAP()

// Keeps where the selection field was drawn.
class RecordingCombo : public CComboBoxSuper {
 public:
  void DrawItem(DRAWITEMSTRUCT* item) override {
    CComboBoxSuper::DrawItem(item);
    if (item->itemState & ODS_COMBOBOXEDIT) field = item->rcItem;
    ++draws;
  }
  RECT field{};
  int draws = 0;
};

// Draws one item into a bitmap of its own and keeps its pixels.
class ItemPicture {
 public:
  ItemPicture(CComboBoxSuper& combo, int index, int width, UINT state = 0) : width_(width) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, kHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // The dialog font at 8 points, as the combo boxes of the handlers' dialogs
    // have it. (Wine's own Tahoma Bold draws the stems of the regular face at
    // 13 to 16 pixels, only wider apart: bold would not look heavier there.)
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = kComboId;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = combo.m_hWnd;
    item.hDC = dc;
    item.rcItem = {0, 0, width, kHeight};
    item.itemData = combo.GetItemData(index);
    combo.DrawItem(&item);
    fontAfter_ = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)) == font;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width; ++x) pixels_.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Columns whose whole height is the separator grey.
  std::vector<int> GreyLines() const {
    std::vector<int> xs;
    for (int x = 0; x < width_; ++x) {
      bool all = true;
      for (int y = 0; y < kHeight && all; ++y) all = At(x, y) == kGrey;
      if (all) xs.push_back(x);
    }
    return xs;
  }
  int DarkCount(int from = 0, int to = -1) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = from; x < (to < 0 ? width_ : to); ++x) n += Dark(At(x, y));
    return n;
  }
  int RightmostDark() const {
    int right = -1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width_; ++x)
        if (Dark(At(x, y)) && x > right) right = x;
    return right;
  }
  bool FontRestored() const { return fontAfter_; }

  static constexpr int kHeight = 20;

 private:
  int width_;
  std::vector<COLORREF> pixels_;
  bool fontAfter_ = false;
};

class ComboBoxSuperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(owner_.m_hWnd, nullptr);
    ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                                  CBS_HASSTRINGS,
                              CRect(10, 10, 710, 300), &owner_, kComboId));
    for (const wchar_t* text : {L"Heading", L"Heading", L"Heading", L"Plain"}) combo_.AddString(text);
    baseLive_ = ComboItemRecord::Live();
  }
  void TearDown() override {
    if (combo_.m_hWnd) combo_.DestroyWindow();
    EXPECT_EQ(ComboItemRecord::Live(), baseLive_);  // destroying the control freed what was left
    owner_.DestroyWindow();
  }
  // The selection field's pixels as the screen shows them.
  std::vector<COLORREF> FieldRow(int y) {
    combo_.RedrawWindow();
    zephtest::PumpMessages();
    std::vector<COLORREF> row;
    HDC dc = ::GetDC(combo_.m_hWnd);
    for (int x = combo_.field.left; x < combo_.field.right; ++x) row.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    ::ReleaseDC(combo_.m_hWnd, dc);
    return row;
  }

  ComboOwner owner_;
  RecordingCombo combo_;
  long baseLive_ = 0;
};

TEST_F(ComboBoxSuperTest, ANewControlDrawsColumnLinesOnScreen) {
  combo_.SetCurSel(3);
  ASSERT_TRUE(zephtest::PumpUntil([&] {
    combo_.RedrawWindow();
    return combo_.field.right > combo_.field.left;
  }));
  const RECT field = combo_.field;
  const int middle = (field.top + field.bottom) / 2;
  const std::vector<COLORREF> row = FieldRow(middle);
  std::vector<int> grey, dark;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == kGrey) grey.push_back(static_cast<int>(i));
  }
  // A line every 50 pixels from the inner left edge, as far as the field goes.
  std::vector<int> expected;
  for (int x = 1 + 50; x < field.right - field.left - 1; x += 50) expected.push_back(x);
  EXPECT_EQ(grey, expected);
  // The text stands in the first column only.
  const std::vector<COLORREF> text = FieldRow(middle - 2);
  for (size_t i = 0; i < text.size(); ++i)
    if (Dark(text[i])) dark.push_back(static_cast<int>(i));
  ASSERT_FALSE(dark.empty());
  EXPECT_LT(dark.back(), 1 + 50);

  combo_.SetColumnCount(1);
  const std::vector<COLORREF> plain = FieldRow(middle);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), kGrey), 0);
}

TEST_F(ComboBoxSuperTest, NinetyNineLinesFiftyPixelsApart) {
  const ItemPicture wide(combo_, 0, 5200);
  const std::vector<int> lines = wide.GreyLines();
  ASSERT_EQ(lines.size(), 99u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], 1 + 50 * static_cast<int>(i + 1));
  EXPECT_GT(wide.DarkCount(0, 51), 0);
  EXPECT_EQ(wide.DarkCount(51), 0);
  // Drawing makes no record.
  EXPECT_EQ(combo_.GetItemData(0), 0u);
}

TEST_F(ComboBoxSuperTest, BoldHeadingsAndTheLastColumn) {
  combo_.SetColumnCount(1);
  combo_.SetItemBold(1, 1);
  const ItemPicture normal(combo_, 0, 300), bold(combo_, 1, 300), after(combo_, 2, 300);
  EXPECT_GT(bold.DarkCount(), normal.DarkCount());
  EXPECT_GT(bold.RightmostDark(), normal.RightmostDark());
  EXPECT_EQ(after.DarkCount(), normal.DarkCount());
  EXPECT_TRUE(bold.FontRestored());

  combo_.SetColumnCount(2);
  ComboItemRecord* record = combo_.GetItemRecord(3);
  ASSERT_NE(record, nullptr);
  record->columnTexts[1] = L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  record->columnTexts[5] = L"never shown";
  const ItemPicture columns(combo_, 3, 500);
  EXPECT_EQ(columns.GreyLines(), std::vector<int>{51});
  EXPECT_GT(columns.RightmostDark(), 400);  // the last column runs to the right edge
}

TEST_F(ComboBoxSuperTest, RecordsComeOnFirstUseAndGoWithTheirItems) {
  EXPECT_EQ(combo_.GetItemValue(2), 0u);  // never set: 0, and now a record
  EXPECT_NE(combo_.GetItemData(2), 0u);
  combo_.SetItemValue(0, 0x1234);
  combo_.SetItemValue(1, reinterpret_cast<UINT_PTR>(&owner_));  // the control does not own what it points to
  EXPECT_EQ(combo_.GetItemValue(0), 0x1234u);
  EXPECT_EQ(ComboItemRecord::Live(), baseLive_ + 3);
  // Outside the list nothing happens.
  combo_.SetItemValue(-1, 5);
  combo_.SetItemValue(4, 5);
  combo_.SetItemBold(9, 1);
  EXPECT_EQ(combo_.GetItemRecord(-1), nullptr);
  EXPECT_EQ(combo_.GetItemRecord(4), nullptr);
  EXPECT_EQ(combo_.GetItemValue(4), 0u);
  EXPECT_EQ(ComboItemRecord::Live(), baseLive_ + 3);

  combo_.DeleteString(0);
  EXPECT_EQ(ComboItemRecord::Live(), baseLive_ + 2);
  combo_.ResetContent();
  EXPECT_EQ(ComboItemRecord::Live(), baseLive_);
  EXPECT_EQ(combo_.GetCount(), 0);
  // The owner saw every deletion, none with a record left in it.
  EXPECT_EQ(owner_.deleted, std::vector<ULONG_PTR>(4, 0));
}

// ---------------------------------------------------------------------------
// A framework window that owns the controls below: it records the help
// requests and close requests it gets and answers a list's choices.
class ControlOwner : public CWnd, public orn::IIconListOwner {
 public:
  ControlOwner() {
    RegisterPlainClass(L"ZephControlOwner");
    CreateEx(0, L"ZephControlOwner", L"control owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr);
  }
  HWND GetTaskWindow(int index) override {
    asked.push_back(index);
    return task;
  }
  void OnItemChosen(int index) override { chosen.push_back(index); }
  bool Focus(HWND control) {
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(control);
    return zephtest::PumpUntil([&] { return ::GetForegroundWindow() == m_hWnd && ::GetFocus() == control; });
  }

  int helps = 0, closes = 0;
  std::vector<int> asked, chosen;
  HWND task = nullptr;

 protected:
  afx_msg BOOL OnHelpInfo(HELPINFO*) {
    ++helps;
    return TRUE;
  }
  afx_msg void OnClose() { ++closes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlOwner, CWnd)
  ON_WM_HELPINFO()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

std::wstring SystemKeyName(LONG lParam) {
  wchar_t name[65] = {};
  GetKeyNameTextW(lParam, name, 64);
  return name;
}
std::wstring NameOfKey(WORD vk) { return SystemKeyName(static_cast<LONG>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16)); }

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

class HotKeyEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 300, 40), &owner_, 2001));
    ASSERT_TRUE(owner_.Focus(edit_.m_hWnd));
  }
  // Types the keys and pumps until the text is as expected.
  bool TypeUntil(const std::vector<std::pair<WORD, bool>>& keys, const std::wstring& text) {
    for (const auto& [vk, up] : keys) up ? zephtest::KeyUp(vk) : zephtest::KeyDown(vk);
    return PumpTranslatedUntil([&] { return TextOf(edit_.m_hWnd) == text; });
  }
  ControlOwner owner_;
  orn::HotKeyEdit edit_;
};

TEST_F(HotKeyEditTest, CapturesCombinations) {
  const std::wstring ctrlA = SystemKeyName(0x021D0001) + L"+" + NameOfKey('A');
  ASSERT_TRUE(TypeUntil({{VK_CONTROL, false}, {'A', false}, {'A', true}, {VK_CONTROL, true}}, ctrlA))
      << zephtest::Narrow(TextOf(edit_.m_hWnd));
  EXPECT_TRUE(PumpTranslatedUntil([&] { return edit_.GetModel().GetVirtualKey() == 'A'; }));
  EXPECT_EQ(edit_.GetModel().GetModifier(), 2u);

  ASSERT_TRUE(TypeUntil({{VK_SHIFT, false}, {'A', false}, {'A', true}, {VK_SHIFT, true}}, L"A"));
  EXPECT_TRUE(PumpTranslatedUntil([&] { return edit_.GetModel().GetModifier() == 1u; }));
  EXPECT_TRUE(edit_.IsKindOf(RUNTIME_CLASS(CEdit)));
}

TEST_F(HotKeyEditTest, PastesNothingAndOpensNoHelp) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 16);
  wcscpy(static_cast<wchar_t*>(GlobalLock(text)), L"pasted");
  GlobalUnlock(text);
  SetClipboardData(CF_UNICODETEXT, text);
  CloseClipboard();

  const std::wstring ctrlV = SystemKeyName(0x021D0001) + L"+" + NameOfKey('V');
  ASSERT_TRUE(TypeUntil({{VK_CONTROL, false}, {'V', false}, {'V', true}, {VK_CONTROL, true}}, ctrlV));
  edit_.SendMessage(WM_PASTE);
  EXPECT_EQ(TextOf(edit_.m_hWnd), ctrlV);

  ASSERT_TRUE(TypeUntil({{VK_F1, false}, {VK_F1, true}}, NameOfKey(VK_F1)));
  HELPINFO help{sizeof help, HELPINFO_WINDOW, 2001, edit_.m_hWnd, 0, {}};
  EXPECT_EQ(edit_.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&help)), TRUE);
  zephtest::PumpMessages();
  EXPECT_EQ(owner_.helps, 0);
}

class IconListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                             CRect(0, 0, 300, 4 * 32), &owner_, 3001));
    for (const wchar_t* text : {L"first", L"second", L"third", L"fourth"})
      ASSERT_GE(orn::CIconListBox::AddListBoxItem(&list_, text, static_cast<DWORD_PTR>(-1)), 0);
    ASSERT_TRUE(owner_.Focus(list_.m_hWnd));
  }
  POINT Centre(int index) {
    RECT item{};
    list_.GetItemRect(index, &item);
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ::ClientToScreen(list_.m_hWnd, &at);
    return at;
  }
  // Moves the pointer there until the list has followed it.
  bool HoverOver(int index) {
    zephtest::MoveCursor({Centre(index).x - 20, Centre(index).y});
    zephtest::PumpMessages();
    zephtest::MoveCursor(Centre(index));
    return zephtest::PumpUntil([&] { return list_.GetCurSel() == index; }, 10000);
  }
  ControlOwner owner_;
  orn::CIconListBox list_;
};

TEST_F(IconListTest, HoverSelectsAndAClickChooses) {
  EXPECT_EQ(list_.SendMessage(LB_GETITEMHEIGHT, 0), 32);
  ASSERT_TRUE(HoverOver(2));
  ASSERT_TRUE(HoverOver(1));
  EXPECT_TRUE(owner_.asked.empty());  // hovering chooses nothing
  EXPECT_EQ(owner_.closes, 0);

  // The chosen task's window comes back from its minimised state.
  RegisterPlainClass(L"ZephTaskWindow");
  owner_.task = CreateWindowExW(0, L"ZephTaskWindow", L"task", WS_OVERLAPPEDWINDOW, 500, 100, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(owner_.task, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(owner_.task));
  ASSERT_TRUE(owner_.Focus(list_.m_hWnd));
  zephtest::Click(Centre(1));
  ASSERT_TRUE(zephtest::PumpUntil([&] { return owner_.closes > 0; }));
  EXPECT_EQ(owner_.asked, std::vector<int>{1});
  EXPECT_FALSE(IsIconic(owner_.task));
  DestroyWindow(owner_.task);
}

TEST_F(IconListTest, WheelKeysAndEscape) {
  zephtest::MoveCursor(Centre(0));
  list_.SetCurSel(3);
  list_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(list_.GetCurSel(), 3);  // the last item stays
  list_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(list_.GetCurSel(), 2);
  list_.SetCurSel(0);
  list_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(list_.GetCurSel(), 0);

  // The wheel put the pointer on the items it selected; what that hover
  // posts is done before the keys.
  zephtest::PumpMessages();
  list_.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(owner_.closes, 1);
  EXPECT_TRUE(owner_.asked.empty());
  // A right-button release chooses.
  list_.SetCurSel(0);
  list_.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(owner_.asked, std::vector<int>{0});
}

TEST(ChoiceListTest, VariantsPassTheSelectedIndex) {
  ControlOwner owner;
  orn::CEjectDriveListBox drives;
  orn::CMenuListBox menu;
  ASSERT_TRUE(drives.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 150, 128),
                            &owner, 3002));
  ASSERT_TRUE(menu.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(160, 0, 300, 128),
                          &owner, 3003));
  for (orn::CIconListBox* list : {static_cast<orn::CIconListBox*>(&drives), static_cast<orn::CIconListBox*>(&menu)}) {
    orn::CIconListBox::AddListBoxItem(list, L"D:", 0);
    orn::CIconListBox::AddListBoxItem(list, L"E:", 1);
    list->SendMessage(WM_RBUTTONUP, 0, 0);  // nothing selected: no choice
  }
  EXPECT_TRUE(owner.chosen.empty());
  ASSERT_TRUE(owner.Focus(drives.m_hWnd));
  drives.SetCurSel(1);
  zephtest::PressKey(VK_RETURN);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return owner.chosen.size() == 1; }));
  menu.SetCurSel(0);
  menu.SendMessage(WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(owner.chosen, (std::vector<int>{1, 0}));
  EXPECT_EQ(owner.closes, 0);  // the variants leave closing to their dialogs
}

// ---------------------------------------------------------------------------
constexpr wchar_t kLongPath[] =
    L"C:\\Program Files\\Velmaris\\Devices\\Keyboards\\Display models\\help\\wheel settings.htm";

class TruncatingEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 170, 34), &owner_,
                             4001));
    other_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 160, 24, owner_.m_hWnd,
                             reinterpret_cast<HMENU>(4002), GetModuleHandleW(nullptr), nullptr);
    edit_.textModified.Connect([this](const CString& text) { raised_.push_back(text.str()); });
  }
  bool FocusOn(HWND window) { return owner_.Focus(window); }

  ControlOwner owner_;
  orn::TruncatingEdit edit_;
  HWND other_ = nullptr;
  std::vector<std::wstring> raised_;
};

TEST_F(TruncatingEditTest, CompactedWithoutTheFocusWholeWithIt) {
  ASSERT_TRUE(FocusOn(other_));
  edit_.SetFullText(kLongPath, false);
  const std::wstring shown = TextOf(edit_.m_hWnd);
  EXPECT_LT(shown.size(), wcslen(kLongPath));
  EXPECT_NE(shown.find(L"..."), std::wstring::npos) << zephtest::Narrow(shown);
  EXPECT_NE(shown.find(L"wheel settings.htm"), std::wstring::npos) << zephtest::Narrow(shown);
  EXPECT_TRUE(raised_.empty());

  ASSERT_TRUE(FocusOn(edit_.m_hWnd));
  EXPECT_EQ(TextOf(edit_.m_hWnd), kLongPath);
  // Leaving without a change raises nothing.
  ASSERT_TRUE(FocusOn(other_));
  EXPECT_EQ(TextOf(edit_.m_hWnd), shown);
  EXPECT_TRUE(raised_.empty());

  // Typing and leaving raises once, with the new text.
  ASSERT_TRUE(FocusOn(edit_.m_hWnd));
  zephtest::PressKey(VK_END);
  zephtest::PressKey('X');
  ASSERT_TRUE(PumpTranslatedUntil([&] { return TextOf(edit_.m_hWnd).back() == L'x'; }));
  ASSERT_TRUE(FocusOn(other_));
  EXPECT_EQ(raised_, std::vector<std::wstring>{std::wstring(kLongPath) + L"x"});
  EXPECT_EQ(std::wstring(edit_.GetFullText()), std::wstring(kLongPath) + L"x");
  EXPECT_LT(TextOf(edit_.m_hWnd).size(), wcslen(kLongPath));
  edit_.SetFullText(L"C:\\short.txt", true);
  EXPECT_EQ(raised_.back(), L"C:\\short.txt");
  EXPECT_EQ(TextOf(edit_.m_hWnd), L"C:\\short.txt");
}

TEST_F(TruncatingEditTest, ExchangesAndRequiredTexts) {
  // A plain edit gets a passing object and stays as it was.
  CString text = kLongPath;
  const LONG_PTR procedure = GetWindowLongPtrW(other_, GWLP_WNDPROC);
  CDataExchange load(&owner_, FALSE);
  orn::DDX_TruncatingText(&load, 4002, text);
  EXPECT_TRUE(IsWindow(other_));
  EXPECT_EQ(CWnd::FromHandlePermanent(other_), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(other_, GWLP_WNDPROC), procedure);
  EXPECT_LT(TextOf(other_).size(), wcslen(kLongPath));
  // The edit's own object answers with its full text.
  edit_.SetFullText(L"D:\\data\\file.txt", false);
  CString saved;
  CDataExchange save(&owner_, TRUE);
  orn::DDX_TruncatingText(&save, 4001, saved);
  EXPECT_EQ(saved, L"D:\\data\\file.txt");

  SetWindowTextW(other_, L"");
  CDataExchange require(&owner_, TRUE);
  bool failed = false;
  try {
    orn::DDX_RequireText(&require, 4002, nullptr);
  } catch (CUserException* e) {
    failed = true;
    e->Delete();
  }
  EXPECT_TRUE(failed);
  SetWindowTextW(other_, L" \t ");
  failed = false;
  try {
    orn::DDX_RequireText(&require, 4002, nullptr);
  } catch (CUserException* e) {
    failed = true;
    e->Delete();
  }
  EXPECT_TRUE(failed) << "blanks alone are no text";
  SetWindowTextW(other_, L" x ");
  EXPECT_NO_THROW(orn::DDX_RequireText(&require, 4002, L"A text is needed"));
  CDataExchange loading(&owner_, FALSE);
  SetWindowTextW(other_, L"");
  EXPECT_NO_THROW(orn::DDX_RequireText(&loading, 4002, L"A text is needed"));  // only saving checks
}

// ---------------------------------------------------------------------------
// A handler with the on-screen text parameter.
class TextHandler : public orn::CHandler {
 public:
  TextHandler() { DefineParamText(L"OSDText", L""); }
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"TextHandler\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

CStdStr<wchar_t> ParamOf(TextHandler* handler) {
  CStdStr<wchar_t> text;
  handler->GetParam(L"OSDText", text);
  return text;
}

TEST(TestDialogTest, ShowsAndWritesTheText) {
  ControlOwner owner;
  TextHandler* handler = new TextHandler;
  handler->SetParam(L"OSDText", L"Shown text");
  {
    orn::CTestDialog dialog(&owner, nullptr, handler);
    ASSERT_TRUE(dialog.Create(orn::CTestDialog::IDD, &owner));
    HWND edit = dialog.GetDlgItem(orn::CTestDialog::IDC_TEXT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(edit), L"Shown text");
    EXPECT_EQ(std::wstring(ParamOf(handler)), L"Shown text");

    // Every change is written at once.
    ASSERT_TRUE(owner.Focus(edit));
    zephtest::PressKey(VK_END);
    zephtest::PressKey('X');
    ASSERT_TRUE(PumpTranslatedUntil([&] { return std::wstring(ParamOf(handler)) == L"Shown textx"; }));
    SetWindowTextW(edit, L"");
    EXPECT_EQ(std::wstring(ParamOf(handler)), L"");
    dialog.DestroyWindow();
  }
  handler->Release();
}

}  // namespace
