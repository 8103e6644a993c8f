// Form layout over the test installation: the resource-name reader, and a
// dialog and a form view laid out from the string table's "Dialog" elements
// through a stand-in main window that answers the customiser's look-ups with
// the program's own functions. Texts and fonts are read back as the system
// holds them (WM_GETTEXT, WM_GETFONT); the colours under Xvfb as painted.
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "FormLayout.h"
#include "HyperButton.h"
#include "SectionHyperlink.h"
#include "PageFunctions.h"
#include "TestSupport.h"
#include "WindowPixels.h"
#include "XmlForms.h"
#include "layout_resource.h"

namespace {

using namespace gearconsole;
using zephtest::TempDir;

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

LOGFONTW FontOf(HWND window) {
  LOGFONTW font{};
  auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (handle) GetObjectW(handle, sizeof font, &font);
  return font;
}

std::wstring FaceOf(HWND window) {
  auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, handle);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(screen, LF_FACESIZE, face);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return face;
}

// The base font description the customiser starts from.
LOGFONTW BaseFont() {
  LOGFONTW base{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
  base.lfHeight = ScaleBaseFontHeight(base.lfHeight, HIWORD(GetDialogBaseUnits()));
  return base;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The main window's part in the layout: the test installation's tables.
class StandInFrame : public CWnd, public IXMLLayoutHost {
 public:
  StandInFrame() {
    CXmlResReader reader;
    reader.Load();
    reader.GetDefines(names);
    ReadDialogTable(table);
    CreateEx(0, L"STATIC", L"stand-in", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  bool GetDialogLayout(int templateId, DialogRecord& record, ControlList& list) override {
    return FindDialogLayout(names, table, templateId, record, list);
  }
  CWnd* GetControlByName(const std::wstring& name, CWnd* parent) override {
    return FindControlByName(names, name, parent);
  }
  std::wstring GetMoreInfoText() override { return L"(more info)"; }

  ResourceNameMap names;
  DialogTable table;
};

class Layout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation_ = new datatest::Installation; }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }
  void SetUp() override {
    frame_ = std::make_unique<StandInFrame>();
    AfxSetMainWnd(frame_.get());
  }
  void TearDown() override {
    AfxSetMainWnd(nullptr);
    frame_.reset();
  }
  static datatest::Installation* installation_;
  std::unique_ptr<StandInFrame> frame_;
};
datatest::Installation* Layout::installation_ = nullptr;

// A dialog of the test installation, made and laid out.
class TestDialog : public CXMLDialog {
 public:
  explicit TestDialog(int templateId = IDD_LAYOUT_TEST) : CXMLDialog(templateId, nullptr) {}
  void CustomizeAgain() { m_custom.Customize(this, m_templateId); }
  HWND Item(int id) const { return GetDlgItem(id); }
};

class TestForm : public CXMLFormView {
 public:
  explicit TestForm(int templateId = IDD_LAYOUT_FORM) : CXMLFormView(templateId) {}
  void PostNcDestroy() override {}  // the test owns it
};

TEST(XmlResReader, EdgeCasesOfTheDefineLines) {
  const struct {
    const char* line;
    const wchar_t* name;
    bool entered;
    int value;
  } cases[] = {
      {"#define ONE 100", L"ONE", true, 100},
      {"#define   SPACED    100", L"SPACED", true, 100},
      {"  #define INDENTED 100", L"INDENTED", false, 0},
      {"#define\tTABBED\t100", L"TABBED", false, 0},
      {"#define NOVALUE", L"NOVALUE", true, 0},
      {"#define HEX 0x10", L"HEX", true, 0},
      {"#define SIGNED -7", L"SIGNED", true, -7},
      {"#define DIGITS 12abc", L"DIGITS", true, 12},
      {"#define ONE 200", L"ONE", true, 100},  // a second line for a name keeps the first
      {"#undef UNDONE 5", L"UNDONE", false, 0},
  };
  std::string file;
  for (const auto& c : cases) file += std::string(c.line) + "\r\n";
  file += "#define\r\n#define LAST 3";  // a line without a name; the last line without its end
  TempDir dir;
  const std::wstring path = dir.Path() + L"GearConsole.xmlres";
  zephtest::WriteFileBytes(path, file);
  CXmlResReader reader;
  reader.Load(path);
  ResourceNameMap names;
  ASSERT_TRUE(reader.GetDefines(names));
  for (const auto& c : cases) {
    auto it = names.find(c.name);
    EXPECT_EQ(it != names.end(), c.entered) << c.line;
    if (it != names.end()) {
      EXPECT_EQ(it->second, c.value) << c.line;
    }
  }
  EXPECT_EQ(names[L"LAST"], 3);
  EXPECT_EQ(names.size(), 7u);

  CXmlResReader missing;
  missing.Load(dir.Path() + L"none.xmlres");
  ResourceNameMap untouched{{L"KEPT", 1}};
  EXPECT_FALSE(missing.GetDefines(untouched));
  EXPECT_EQ(untouched.size(), 1u);
}

TEST(XmlResReader, BaseUnitRule) {
  const struct {
    LONG height;
    int unit;
    LONG expected;
  } cases[] = {{-11, 20, -10}, {-11, 16, -11}, {-11, 8, -23}, {12, 20, 11}, {0, 20, 1}, {-16, 20, -14}};
  for (const auto& c : cases) EXPECT_EQ(ScaleBaseFontHeight(c.height, c.unit), c.expected) << c.height << " " << c.unit;
}

TEST_F(Layout, ImagePathsAndSimpleFonts) {
  const struct {
    const wchar_t *folder, *name, *joined;
  } joins[] = {{L"C:\\a\\", L"\\b.png", L"C:\\a\\b.png"}, {L"C:\\a", L"b.png", L"C:\\a\\b.png"},
               {L"C:\\a\\", L"b.png", L"C:\\a\\b.png"}, {L"", L"b.png", L"\\b.png"}};
  for (const auto& j : joins) EXPECT_EQ(JoinPath(j.folder, j.name), j.joined);
  EXPECT_EQ(GetImageFilePath(L"logo.png"), installation_->Root() + L"Images\\logo.png");
  HFONT font = CreateFontSimple(L"Microsoft Sans Serif", 16, FW_BOLD, true);
  LOGFONTW described{};
  GetObjectW(font, sizeof described, &described);
  EXPECT_EQ(described.lfHeight, 16);
  EXPECT_EQ(described.lfWeight, FW_BOLD);
  EXPECT_EQ(described.lfUnderline, 1);
  EXPECT_EQ(described.lfItalic, 0);
  EXPECT_EQ(described.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(described.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(described.lfPitchAndFamily, FF_SWISS);
  DeleteObject(font);
}

// The small functions' edges: sorting both ways, a dot in a folder's name,
// an icon without a colour bitmap, folders made one level only.
TEST(PageFunctions, SortsPathsIconsAndFolders) {
  for (const bool ascending : {true, false}) {
    std::vector<int> list{3, 1, 2}, one{5}, none;
    SortIntList(list, ascending);
    SortIntList(one, ascending);
    SortIntList(none, ascending);
    EXPECT_EQ(list, ascending ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(one, std::vector<int>{5});
    EXPECT_TRUE(none.empty());
  }
  const struct {
    const wchar_t *path, *without;
  } extensions[] = {{L"C:\\a\\b.xml", L"C:\\a\\b"}, {L"C:\\my.folder\\file", L"C:\\my"},
                    {L"C:\\a\\b.tar.gz", L"C:\\a\\b.tar"}, {L"plain", L"plain"}, {L"", L""}};
  for (const auto& e : extensions) EXPECT_EQ(RemoveExtension(e.path), e.without) << zephtest::Narrow(e.path);

  int width = -1, height = -1;
  GetIconSize(nullptr, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 24, 16), mask = CreateBitmap(24, 16, 1, 1, nullptr);
  ReleaseDC(nullptr, screen);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  GetIconSize(icon, width, height);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 16);
  DestroyIcon(icon);
  // A monochrome icon has its mask only (twice as high): no colour size.
  HBITMAP twice = CreateBitmap(24, 32, 1, 1, nullptr);
  ICONINFO mono{TRUE, 0, 0, twice, nullptr};
  HICON plain = CreateIconIndirect(&mono);
  ASSERT_TRUE(plain);
  GetIconSize(plain, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  DestroyIcon(plain);
  for (HBITMAP b : {colour, mask, twice}) DeleteObject(b);

  TempDir temp;
  const std::wstring root = temp.Path().substr(0, temp.Path().size() - 1);
  ASSERT_TRUE(zephtest::WriteFileBytes(temp.Path() + L"file.txt", "x"));
  EXPECT_FALSE(IsExistingPath(L""));
  EXPECT_TRUE(IsExistingPath(temp.Path() + L"file.txt"));
  EXPECT_TRUE(IsExistingPath(root)) << "a folder";
  EXPECT_FALSE(IsExistingPath(temp.Path() + L"missing"));
  EXPECT_FALSE(EnsureFolder(L""));
  EXPECT_TRUE(EnsureFolder(root)) << "there already";
  EXPECT_TRUE(EnsureFolder(temp.Path() + L"made"));
  EXPECT_TRUE(IsExistingPath(temp.Path() + L"made"));
  EXPECT_FALSE(EnsureFolder(temp.Path() + L"two\\levels")) << "one level only";
  EXPECT_FALSE(IsExistingPath(temp.Path() + L"two"));
  RemoveDirectoryW((temp.Path() + L"made").c_str());
}

// A text that fits is one line; many words in a rectangle two lines high
// give a full first line and a second that ends in an ellipsis.
TEST(PageFunctions, WordWrappedText) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  constexpr int kWidth = 120, kHeight = 100;
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int line = metrics.tmHeight;
  const RECT all{0, 0, kWidth, kHeight};
  // The drawn pixels of one band of lines, after `draw` on white.
  auto band = [&](const std::function<void()>& draw, int top, int bottom) {
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw();
    std::vector<COLORREF> pixels;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
    return pixels;
  };
  const std::wstring shortText = L"Two words";
  EXPECT_TRUE(band([&] { DrawWordWrappedText(dc, RECT{0, 0, kWidth, 3 * line}, shortText); }, 0, kHeight) ==
              band([&] { TextOutW(dc, 0, 0, shortText.c_str(), static_cast<int>(shortText.size())); }, 0, kHeight));

  const std::wstring words = L"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  const RECT two{0, 0, kWidth, 2 * line};
  auto wrapped = [&] { DrawWordWrappedText(dc, two, words); };
  EXPECT_TRUE(band(wrapped, 2 * line, kHeight) == band([] {}, 2 * line, kHeight)) << "nothing below two lines";
  // The first line: some first words as they are; the second: the rest
  // cut with an ellipsis.
  size_t cut = std::wstring::npos;
  for (size_t at = words.find(L' '); at != std::wstring::npos; at = words.find(L' ', at + 1))
    if (band(wrapped, 0, line) == band([&] { TextOutW(dc, 0, 0, words.c_str(), static_cast<int>(at)); }, 0, line))
      cut = at;
  ASSERT_NE(cut, std::wstring::npos) << "the first line is not a run of whole words";
  const std::wstring rest = words.substr(cut + 1);
  SIZE extent{};
  GetTextExtentPoint32W(dc, rest.c_str(), static_cast<int>(rest.size()), &extent);
  EXPECT_GT(extent.cx, kWidth) << "the rest would have fitted";
  EXPECT_TRUE(band(wrapped, line, 2 * line) == band([&] {
                RECT second{0, line, kWidth, 2 * line};
                DrawTextW(dc, rest.c_str(), static_cast<int>(rest.size()), &second,
                          DT_HIDEPREFIX | DT_END_ELLIPSIS | DT_SINGLELINE);
              }, line, 2 * line));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(Layout, TheTablesOfTheTestInstallation) {
  // The build's file: the program's names and the tests' own.
  EXPECT_EQ(frame_->names[L"IDD_LANDING_PAGE"], 1229);
  EXPECT_EQ(frame_->names[L"IDD_LAYOUT_TEST"], IDD_LAYOUT_TEST);
  DialogRecord record;
  ControlList controls;
  ASSERT_TRUE(frame_->table.Find(L"IDD_LAYOUT_TEST", record, controls));
  EXPECT_EQ(record.TEXT, L"Laid-out dialog");  // the first element of an ID stays
  EXPECT_EQ(record.WIDTH, L"200");
  EXPECT_EQ(controls.size(), 12u);  // the comment is no entry
  // Two names of one identifier: the first in key order with an element.
  ASSERT_TRUE(frame_->GetDialogLayout(IDD_TWIN_A, record, controls));
  EXPECT_EQ(record.TEXT, L"From B");
  EXPECT_FALSE(frame_->GetDialogLayout(IDD_LAYOUT_BARE, record, controls));
}

TEST_F(Layout, ADialogTakesItsCaptionTextsAndFonts) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(TextOf(dialog), L"Laid-out dialog");
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_LABEL)), L"Label from the table");
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_KEEP)), L"Template keep");  // an empty TEXT keeps the template's
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_EDIT)), L"");                // names are exact
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_BUTTON)), L"Pressed");

  const LOGFONTW base = BaseFont();
  const HFONT templateFont = reinterpret_cast<HFONT>(SendMessageW(dialog.Item(IDC_LAYOUT_KEEP), WM_GETFONT, 0, 0));
  // BOLD alone: a bold "Arial" of the base height; BOLD and ITALIC of 0
  // leave the template's font.
  const LOGFONTW bold = FontOf(dialog.Item(IDC_LAYOUT_BOLD));
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_EQ(bold.lfHeight, base.lfHeight);
  EXPECT_STREQ(bold.lfFaceName, L"Arial");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(dialog.Item(IDC_LAYOUT_PLAIN), WM_GETFONT, 0, 0)), templateFont);
  // One description, one font.
  EXPECT_EQ(SendMessageW(dialog.Item(IDC_LAYOUT_BOLD), WM_GETFONT, 0, 0),
            SendMessageW(dialog.Item(IDC_LAYOUT_BOLD2), WM_GETFONT, 0, 0));
  // A face the system lacks gives "Arial", at once for the next control.
  // (Where the system has no "Arial" either, it draws its stand-in.)
  EXPECT_STREQ(FontOf(dialog.Item(IDC_LAYOUT_MISSING)).lfFaceName, L"Arial");
  EXPECT_STREQ(FontOf(dialog.Item(IDC_LAYOUT_MISSING2)).lfFaceName, L"Arial");
  EXPECT_NE(FaceOf(dialog.Item(IDC_LAYOUT_MISSING2)), L"Zq No Such Face");
  // ... the font made for the first, the face listed as failed once.
  EXPECT_EQ(SendMessageW(dialog.Item(IDC_LAYOUT_MISSING), WM_GETFONT, 0, 0),
            SendMessageW(dialog.Item(IDC_LAYOUT_MISSING2), WM_GETFONT, 0, 0));
  EXPECT_EQ(std::count(dialog.Custom().FailedFaces().begin(), dialog.Custom().FailedFaces().end(), L"Zq No Such Face"),
            1);
  // SCALE 1.5, truncated toward zero (-11 gives -16).
  EXPECT_EQ(FontOf(dialog.Item(IDC_LAYOUT_SCALED)).lfHeight, static_cast<LONG>(base.lfHeight * 1.5))
      << "base height " << base.lfHeight;
  if (base.lfHeight == -11) {
    EXPECT_EQ(FontOf(dialog.Item(IDC_LAYOUT_SCALED)).lfHeight, -16);
  }
  // The more-info link keeps its tooltip, the file marker's name trimmed.
  ASSERT_EQ(dialog.Custom().Tooltips().size(), 1u);
  EXPECT_EQ(dialog.Custom().Tooltips().front().controlId, IDC_LAYOUT_HELP);
  EXPECT_EQ(dialog.Custom().Tooltips().front().text, L"help_pointer.png");
  EXPECT_TRUE(dialog.Custom().Tooltips().front().isFile);

  // A second Customize changes nothing.
  const size_t fonts = dialog.Custom().FontCount();
  SetWindowTextW(dialog.Item(IDC_LAYOUT_LABEL), L"Changed since");
  dialog.CustomizeAgain();
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_LABEL)), L"Changed since");
  EXPECT_EQ(dialog.Custom().FontCount(), fonts);
  dialog.DestroyWindow();
}

TEST_F(Layout, AFormViewIsLaidOutAtItsInitialUpdate) {
  TestForm form;
  ASSERT_TRUE(form.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 300, 200), frame_.get(), 1));
  EXPECT_EQ(TextOf(::GetDlgItem(form, IDC_LAYOUT_LABEL)), L"Template label");  // not before
  form.SendMessage(WM_INITIALUPDATE);
  EXPECT_EQ(TextOf(::GetDlgItem(form, IDC_LAYOUT_LABEL)), L"Form label");
  EXPECT_EQ(FontOf(::GetDlgItem(form, IDC_LAYOUT_BOLD)).lfWeight, FW_BOLD);
  form.DestroyWindow();
}

// A link button takes the layout's font through its own operation (with
// the underline off); another button gets it as its window font.
class LinkForm : public CXMLFormView {
 public:
  LinkForm() : CXMLFormView(IDD_LAYOUT_LINKS) {}
  void PostNcDestroy() override {}
  void OnInitialUpdate() override {
    link.SubclassDlgItem(IDC_LAYOUT_LINK, this);
    heading.SubclassDlgItem(IDC_LAYOUT_HEADING, this);
    CXMLFormView::OnInitialUpdate();
  }
  CHyperButtonEx link;
  CSectionHyperlink heading;
};

TEST_F(Layout, ALinkButtonTakesTheLayoutsFontItself) {
  LinkForm form;
  ASSERT_TRUE(form.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 300, 100), frame_.get(), 1));
  const HFONT before = form.link.CaptionFont();
  form.SendMessage(WM_INITIALUPDATE);
  EXPECT_EQ(TextOf(form.link.GetSafeHwnd()), L"Linked");
  ASSERT_NE(form.link.CaptionFont(), before);
  LOGFONTW font{};
  GetObjectW(form.link.CaptionFont(), sizeof font, &font);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_FALSE(font.lfUnderline);
  EXPECT_EQ(form.link.SendMessage(WM_GETFONT), ::SendMessageW(form, WM_GETFONT, 0, 0));  // not set as the window font
  EXPECT_EQ(FontOf(::GetDlgItem(form, IDC_LAYOUT_LINK_PLAIN)).lfWeight, FW_BOLD);
  EXPECT_FALSE(form.link.SetLayoutFont(nullptr));

  // A section heading: caption and underlined link fonts of the layout's
  // description, and its tooltip entry (a file) without a more-info text.
  EXPECT_EQ(TextOf(form.heading.GetSafeHwnd()), L"Scrolling");
  LOGFONTW caption{}, link{};
  GetObjectW(form.heading.CaptionFont(), sizeof caption, &caption);
  GetObjectW(form.heading.LinkFont(), sizeof link, &link);
  EXPECT_EQ(caption.lfWeight, FW_BOLD);
  EXPECT_FALSE(caption.lfUnderline);
  EXPECT_EQ(link.lfWeight, FW_BOLD);
  EXPECT_TRUE(link.lfUnderline);
  EXPECT_EQ(std::wstring(link.lfFaceName), caption.lfFaceName);
  EXPECT_EQ(form.heading.LinkText(), frame_->GetMoreInfoText()) << "the frame's more-info text";
  bool found = false;
  for (const TooltipEntry& tip : form.Custom().Tooltips())
    if (tip.controlId == IDC_LAYOUT_HEADING) {
      found = true;
      EXPECT_EQ(tip.text, L"wheel.png");
      EXPECT_TRUE(tip.isFile);
    }
  EXPECT_TRUE(found);
  EXPECT_FALSE(form.heading.SetLayoutFont(nullptr));
  form.DestroyWindow();
}

TEST_F(Layout, WithoutAMainWindowNothingChanges) {
  AfxSetMainWnd(nullptr);
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(TextOf(dialog), L"Template caption");
  EXPECT_EQ(TextOf(dialog.Item(IDC_LAYOUT_LABEL)), L"Template label");
  EXPECT_EQ(dialog.Custom().FontCount(), 0u);
  dialog.DestroyWindow();
}

TEST_F(Layout, OneDefaultColourLeavesTheOther) {
  const COLORREF none = static_cast<COLORREF>(-1);
  EXPECT_EQ(CXMLFormView::GetDefaultBkColor(), none);
  CXMLDialog::SetDefaultBkColor(RGB(1, 2, 3));
  EXPECT_EQ(CXMLFormView::GetDefaultBkColor(), none);
  CXMLFormView::SetDefaultBkColor(RGB(4, 5, 6));
  EXPECT_EQ(CXMLDialog::GetDefaultBkColor(), RGB(1, 2, 3));
  CXMLDialog::SetDefaultBkColor(none);
  CXMLFormView::SetDefaultBkColor(none);
}

// Under Xvfb: the program's colour behind the form, the dialog and their
// static texts; the button keeps the system's face, the edit its window
// colour. A form without a layout is white too.
TEST_F(Layout, FormsPaintOnWhite) {
  CXMLDialog::SetDefaultBkColor(0x02FFFFFF);
  CXMLFormView::SetDefaultBkColor(0x02FFFFFF);
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"forms", WS_POPUP | WS_VISIBLE, 10, 10, 640, 260, nullptr, nullptr));
  TestForm form;
  ASSERT_TRUE(form.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 220), &parent, 1));
  form.SendMessage(WM_INITIALUPDATE);
  TestForm bare(IDD_LAYOUT_BARE);
  ASSERT_TRUE(bare.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(330, 0, 640, 220), &parent, 2));
  bare.SendMessage(WM_INITIALUPDATE);
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.SetWindowPos(nullptr, 10, 300, 400, 260, SWP_NOZORDER | SWP_SHOWWINDOW);
  for (CWnd* w : {static_cast<CWnd*>(&parent), static_cast<CWnd*>(&dialog)})
    w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();

  const COLORREF white = 0xFFFFFF, face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF,
                 window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
  ASSERT_NE(face, white) << "the probes need a button face that is not white";
  auto probe = [](HWND w, int x, int y) {
    HDC dc = GetDC(w);
    const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(w, dc);
    return c;
  };
  auto corner = [&](HWND control) {  // a pixel inside the control, off its text and frame
    RECT r;
    GetClientRect(control, &r);
    return probe(control, r.right - 3, r.bottom - 3);
  };
  for (HWND w : {form.GetSafeHwnd(), bare.GetSafeHwnd(), dialog.GetSafeHwnd()}) {
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(probe(w, r.right - 2, r.bottom - 2), white) << "background";
  }
  for (HWND w : {::GetDlgItem(form, IDC_LAYOUT_LABEL), dialog.Item(IDC_LAYOUT_LABEL), ::GetDlgItem(bare, IDC_LAYOUT_LABEL)})
    EXPECT_EQ(corner(w), white) << "static text";
  for (HWND w : {::GetDlgItem(form, IDC_LAYOUT_BUTTON), dialog.Item(IDC_LAYOUT_BUTTON)})
    EXPECT_EQ(probe(w, 4, 4), face) << "button";
  EXPECT_EQ(corner(dialog.Item(IDC_LAYOUT_EDIT)), window) << "edit";

  const std::wstring shots = zephtest::TestDir();
  zephtest::WindowPixels(parent).Save(shots + L"gearconsole_forms_view.ppm");
  zephtest::WindowPixels(dialog).Save(shots + L"gearconsole_forms_dialog.ppm");
  dialog.DestroyWindow();
  form.DestroyWindow();
  bare.DestroyWindow();
  parent.DestroyWindow();
  CXMLDialog::SetDefaultBkColor(static_cast<COLORREF>(-1));
  CXMLFormView::SetDefaultBkColor(static_cast<COLORREF>(-1));
}

}  // namespace
