// The common controls of the framework (tree, progress bar), a child
// dialog on a template inside a modeless one, and the save dialog.
#include <gtest/gtest.h>

#include <string>

#include "Afx.h"
#include "DialogCloser.h"
#include "RealInput.h"

namespace {

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    parent_.Attach(window_);
  }
  void TearDown() override {
    parent_.Detach();
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
  CWnd parent_;
};

TEST_F(Host, TheTreeHoldsItemsWithDataAndImagesAndDeletesBranches) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES, CRect(0, 0, 300, 200), &parent_, 1037));
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 10));
  EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
  EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), images.GetSafeHandle());

  int a = 0, b = 0, c = 0;
  HTREEITEM first = tree.InsertItem(L"Receiver A", 0, 5);
  HTREEITEM child = tree.InsertItem(L"Mouse", 1, 6, first);
  HTREEITEM second = tree.InsertItem(L"Receiver B", 4, 4);
  ASSERT_TRUE(first && child && second);
  EXPECT_TRUE(tree.SetItemData(first, reinterpret_cast<DWORD_PTR>(&a)));
  EXPECT_TRUE(tree.SetItemData(child, reinterpret_cast<DWORD_PTR>(&b)));
  EXPECT_TRUE(tree.SetItemData(second, reinterpret_cast<DWORD_PTR>(&c)));
  EXPECT_EQ(tree.GetCount(), 3u);

  // Two levels walked in order.
  EXPECT_EQ(tree.GetRootItem(), first);
  EXPECT_EQ(tree.GetChildItem(first), child);
  EXPECT_EQ(tree.GetParentItem(child), first);
  EXPECT_EQ(tree.GetNextSiblingItem(first), second);
  EXPECT_EQ(tree.GetNextSiblingItem(second), nullptr);
  EXPECT_EQ(tree.GetItemText(child), CString(L"Mouse"));
  EXPECT_EQ(tree.GetItemData(child), reinterpret_cast<DWORD_PTR>(&b));

  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(child, image, selected));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(selected, 6);
  EXPECT_TRUE(tree.SetItemImage(child, 10, 11));
  ASSERT_TRUE(tree.GetItemImage(child, image, selected));
  EXPECT_EQ(image, 10);
  EXPECT_EQ(selected, 11);

  // A visible item is found by its point; an empty point finds none.
  tree.EnsureVisible(child);  // TRUE only when it scrolled
  EXPECT_TRUE(tree.SelectItem(child));
  EXPECT_EQ(tree.GetSelectedItem(), child);
  RECT r{};
  ASSERT_TRUE(tree.GetItemRect(child, &r, TRUE));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), &flags), child);
  EXPECT_TRUE(flags & TVHT_ONITEM);
  EXPECT_EQ(tree.HitTest(CPoint(5, 190), &flags), nullptr);

  // Deleting a parent takes its children along.
  EXPECT_TRUE(tree.DeleteItem(first));
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_EQ(tree.GetRootItem(), second);
  EXPECT_EQ(tree.GetItemData(second), reinterpret_cast<DWORD_PTR>(&c));
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetCount(), 0u);
  EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(Host, TheProgressBarKeepsItsRangeAndPosition) {
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &parent_, 1060));
  bar.SetRange32(0, 100);
  int lower = -1, upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(bar.SetPos(40), 0);
  EXPECT_EQ(bar.SetPos(75), 40);
  EXPECT_EQ(bar.GetPos(), 75);
}

// A panel on a child template inside a modeless holder: the panel's
// object gets its own commands, the holder stays modeless.
class Panel : public CDialog {
 public:
  int acted = 0;
  bool initialised = false;
  BOOL OnInitDialog() override {
    initialised = true;
    return FALSE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND && LOWORD(wParam) == 1002) ++acted;
    return CDialog::WindowProc(message, wParam, lParam);
  }
};

TEST(AfxDialogTest, AChildPanelLivesInsideAModelessDialog) {
  CDialog holder;
  ASSERT_TRUE(holder.Create(102, nullptr));
  EXPECT_FALSE(IsWindowVisible(holder.m_hWnd));
  Panel panel;
  ASSERT_TRUE(panel.Create(101, &holder));
  EXPECT_TRUE(panel.initialised);
  EXPECT_EQ(GetParent(panel.m_hWnd), holder.m_hWnd);
  EXPECT_TRUE(GetWindowLongW(panel.m_hWnd, GWL_STYLE) & WS_CHILD);
  holder.ShowWindow(SW_SHOW);
  panel.ShowWindow(SW_SHOW);
  ASSERT_TRUE(zephtest::ClickAndHandle(panel.m_hWnd, 1002));
  EXPECT_EQ(panel.acted, 1);

  // OK on a modeless dialog leaves it; destroying the holder takes the panel.
  SendMessageW(holder.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(IsWindow(holder.m_hWnd));
  HWND panelWindow = panel.m_hWnd;
  holder.DestroyWindow();
  EXPECT_FALSE(IsWindow(panelWindow));
  EXPECT_EQ(panel.m_hWnd, nullptr);
}

TEST(AfxDialogTest, TheSaveDialogAddsTheDefaultExtensionInTheGivenFolder) {
  wchar_t folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring base = std::wstring(folder) + L"afx save report";
  DeleteFileW((base + L".txt").c_str());

  CFileDialog dialog(FALSE, L"txt", L"afx save report", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"*.txt||");
  dialog.m_ofn.lpstrInitialDir = folder;
  EXPECT_EQ(dialog.m_ofn.Flags & OFN_OVERWRITEPROMPT, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
  zephtest::DialogCloser closer(GetCurrentThreadId(), IDOK);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(closer.Join());
  EXPECT_EQ(dialog.GetFileName(), CString(L"afx save report.txt"));
  const std::wstring path = dialog.GetPathName().GetString();
  EXPECT_EQ(_wcsicmp(path.c_str(), (base + L".txt").c_str()), 0) << std::string(path.begin(), path.end());
}

}  // namespace
