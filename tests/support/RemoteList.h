// A list view of another process read from the test: texts, images and
// rectangles go through a buffer in that process's address space.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "RemoteMemory.h"

namespace zephtest {

class RemoteList {
 public:
  RemoteList(HWND list, DWORD pid) : list_(list), remote_(pid) {}
  bool Ok() const { return remote_.Ok(); }
  int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  int Selected() const { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }
  // The item's text in that column.
  std::wstring Text(int item, int column = 0) const {
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.cchTextMax = 1000;
    lv.pszText = static_cast<wchar_t*>(remote_.At(512));
    remote_.Write(&lv, sizeof(lv));
    SendMessageW(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remote_.At()));
    wchar_t text[1001] = {};
    remote_.Read(text, 2000, 512);
    return text;
  }
  // The first item whose column holds the text; -1 when none does.
  int Find(const std::wstring& text, int column = 0) const {
    for (int i = 0; i < Count(); ++i)
      if (Text(i, column) == text) return i;
    return -1;
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Text(i));
    return out;
  }
  // The item's image index (a column's, with sub-item images); -1 when
  // there is no such item.
  int Image(int item, int column = 0) const {
    LVITEMW lv = {};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    lv.iSubItem = column;
    remote_.Write(&lv, sizeof(lv));
    if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_.At()))) return -1;
    remote_.Read(&lv, sizeof(lv));
    return lv.iImage;
  }
  // Selects and focuses the item, as a click would.
  void Select(int item) const {
    LVITEMW lv = {};
    lv.state = lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    remote_.Write(&lv, sizeof(lv));
    SendMessageW(list_, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(remote_.At()));
  }
  int Focused() const { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED)); }
  // The width the list would draw a text in, in pixels.
  int StringWidth(const std::wstring& text) const {
    remote_.Write(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(remote_.At())));
  }
  // Screen rectangle of an item.
  RECT ItemRect(int item) const {
    RECT rect = {LVIR_BOUNDS, 0, 0, 0};
    remote_.Write(&rect, sizeof(rect));
    SendMessageW(list_, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(remote_.At()));
    remote_.Read(&rect, sizeof(rect));
    MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  HWND list_;
  RemoteMemory remote_;
};

}  // namespace zephtest
