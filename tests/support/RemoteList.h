// A list view of another process read from the test: texts, images and
// rectangles go through a buffer in that process's address space.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace zephtest {

class RemoteList {
 public:
  RemoteList(HWND list, DWORD pid) : list_(list) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) memory_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteList() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool Ok() const { return memory_ != nullptr; }
  int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  int Selected() const { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }
  std::wstring Text(int item) const {
    auto* remoteItem = static_cast<BYTE*>(memory_);
    auto* remoteText = reinterpret_cast<wchar_t*>(remoteItem + 512);
    LVITEMW lv = {};
    lv.iSubItem = 0;
    lv.cchTextMax = 1000;
    lv.pszText = remoteText;
    WriteProcessMemory(process_, remoteItem, &lv, sizeof(lv), nullptr);
    SendMessageW(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remoteItem));
    wchar_t text[1001] = {};
    ReadProcessMemory(process_, remoteText, text, 2000, nullptr);
    return text;
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Text(i));
    return out;
  }
  // The item's image index; -1 when there is no such item.
  int Image(int item) const {
    LVITEMW lv = {};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    WriteProcessMemory(process_, memory_, &lv, sizeof(lv), nullptr);
    if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_))) return -1;
    ReadProcessMemory(process_, memory_, &lv, sizeof(lv), nullptr);
    return lv.iImage;
  }
  // Selects and focuses the item, as a click would.
  void Select(int item) const {
    LVITEMW lv = {};
    lv.state = lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    WriteProcessMemory(process_, memory_, &lv, sizeof(lv), nullptr);
    SendMessageW(list_, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(memory_));
  }
  int Focused() const { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED)); }
  // Screen rectangle of an item.
  RECT ItemRect(int item) const {
    RECT rect = {LVIR_BOUNDS, 0, 0, 0};
    WriteProcessMemory(process_, memory_, &rect, sizeof(rect), nullptr);
    SendMessageW(list_, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(memory_));
    ReadProcessMemory(process_, memory_, &rect, sizeof(rect), nullptr);
    MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

 private:
  HWND list_;
  HANDLE process_ = nullptr;
  void* memory_ = nullptr;
};

}  // namespace zephtest
