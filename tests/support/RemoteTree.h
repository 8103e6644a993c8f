// A tree view of another process read from the test: the items are walked
// by the control's own messages, texts and images go through a buffer in
// that process's address space.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "RemoteMemory.h"

namespace zephtest {

class RemoteTree {
 public:
  struct Item {
    HTREEITEM handle;
    int depth;
    std::wstring text;
    int image;
    int selectedImage;
  };

  RemoteTree(HWND tree, DWORD pid) : tree_(tree), remote_(pid) {}

  bool Ok() const { return remote_.Ok(); }
  int Count() const { return static_cast<int>(SendMessageW(tree_, TVM_GETCOUNT, 0, 0)); }
  HTREEITEM Next(HTREEITEM item, UINT how) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM Selected() const { return Next(nullptr, TVGN_CARET); }

  Item Read(HTREEITEM handle, int depth = 0) const {
    TVITEMW tv = {};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = handle;
    tv.pszText = static_cast<wchar_t*>(remote_.At(512));
    tv.cchTextMax = 1000;
    remote_.Write(&tv, sizeof tv);
    Item out{handle, depth, {}, -1, -1};
    if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_.At()))) return out;
    remote_.Read(&tv, sizeof tv);
    wchar_t text[1001] = {};
    remote_.Read(text, 2000, 512);
    out.text = text;
    out.image = tv.iImage;
    out.selectedImage = tv.iSelectedImage;
    return out;
  }
  // Every item depth first (an item, then its children, then its siblings).
  std::vector<Item> Items() const {
    std::vector<Item> out;
    Walk(Next(nullptr, TVGN_ROOT), 0, out);
    return out;
  }
  // Selects the item, as a click on it would (the parent hears the change).
  void Select(HTREEITEM item) const { SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)); }
  // The item's screen rectangle (its text only when asked).
  RECT ItemRect(HTREEITEM item, bool textOnly = true) const {
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    remote_.Write(&rect, sizeof rect);
    SendMessageW(tree_, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(remote_.At()));
    remote_.Read(&rect, sizeof rect);
    MapWindowPoints(tree_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  void Walk(HTREEITEM item, int depth, std::vector<Item>& out) const {
    for (; item; item = Next(item, TVGN_NEXT)) {
      out.push_back(Read(item, depth));
      Walk(Next(item, TVGN_CHILD), depth + 1, out);
    }
  }

  HWND tree_;
  RemoteMemory remote_;
};

}  // namespace zephtest
