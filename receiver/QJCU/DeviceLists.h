// Lists of candidate devices: the rows of a device list (the finish page's
// two lists) and the middle area of the candidates page. They take texts,
// not device records, so that they show whatever the caller names.
#pragma once

#include "Afx.h"

#include <memory>
#include <string>
#include <vector>

#include "RichText.h"

namespace qjcu {

// A child dialog on template 198: a heading over rows of (icon, text), or
// over a list view once there are too many rows for the space.
class DeviceListControl : public CDialog {
 public:
  enum : int { kTemplate = 198, kHeading = 1078, kList = 1034 };

  DeviceListControl() = default;
  ~DeviceListControl() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetHeading(const std::wstring& text, int iconId);
  void AddLine(const std::wstring& text);
  void Clear();
  int GetLineCount() const;
  // From now on lines go to the list view, which shows.
  void UseListView();
  bool UsesListView() const { return useListView_; }
  // The row texts (rows or list items), first to last.
  std::vector<std::wstring> Lines() const;

 private:
  struct DeviceItem {
    std::unique_ptr<GdiPlusBitmapCtrl> picture;
    std::unique_ptr<CStatic> text;
  };

  std::vector<DeviceItem> rows_;
  int iconId_ = 0;
  bool useListView_ = false;
  CListCtrl listView_;
};

// A device as the lists name it.
struct ListedDevice {
  std::wstring kind;
  std::wstring name;
  std::wstring serial;
};

struct ListedCandidate {
  ListedDevice device;
  int status = 0;  // 1: paired again during this run
};

// Refills the finish page's lists from the candidates and the present
// paired devices, and places them from `origin` (page client coordinates)
// on: the paired list first, the other beside it when both have lines.
// Each list shows only when it has lines.
void FillFinishLists(DeviceListControl& paired, DeviceListControl& unpaired,
                     const std::vector<ListedCandidate>& candidates, const std::vector<ListedDevice>& present,
                     POINT origin);

// The candidates page's area: up to six lines as the static's text, more
// as the items of a bordered list view.
enum : size_t { kMostTextLines = 6 };
void PrepareCandidateArea(HWND text, CListCtrl& list, size_t count);
void AddCandidateLine(HWND text, CListCtrl& list, const std::wstring& line, size_t count);

}  // namespace qjcu
