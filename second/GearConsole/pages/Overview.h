// The overview page: a read-only summary of the current profile and device
// in sections (profile basics, buttons, pointer, scrolling and, for a mouse
// with a battery, the battery), each with a heading link to its help and an
// "Edit" button to the page where its values change. Rebuilt at every load;
// the battery entry follows the driver's status events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ImageButtons.h"
#include "PageBase.h"
#include "SectionHyperlink.h"
#include "resource.h"

namespace gearconsole {

struct CProfileEntry {
  enum Kind { kText = 100, kPicture = 300, kWrapped = 400 };
  CProfileEntry() = default;
  CProfileEntry(const CProfileEntry&) = delete;
  CProfileEntry& operator=(const CProfileEntry&) = delete;
  ~CProfileEntry() {
    if (picture) DeleteObject(picture);
  }
  int id = 0;
  std::wstring label, value;
  int kind = kText;
  HBITMAP picture = nullptr;  // owned
  COLORREF colour = 0;
  int pictureWidth = 0, pictureHeight = 0;
};

struct CProfileSection {
  std::unique_ptr<CSquareButton> editButton;
  std::unique_ptr<CSectionHyperlink> headingLink;
  int id = 0;
  std::wstring title, buttonText;
  std::vector<std::unique_ptr<CProfileEntry>> entries;
};

class CTarvOverview : public CPageBaseFormView {
  DECLARE_DYNCREATE(CTarvOverview)
 public:
  CTarvOverview();
  ~CTarvOverview() override;

  void DoDataExchange(CDataExchange* dx) override;
  void OnInitialUpdate() override;
  int GetTemplateId() override { return IDD_OVERVIEW; }
  void LoadSettings() override;
  void OnDraw(CDC* dc) override;

  // The section's id, -1 when it cannot be made. An empty link text takes
  // the frame's more-info text.
  int AddSection(const std::wstring& title, int buttonId, const std::wstring& buttonText, int linkId,
                 std::wstring linkText);
  // The entry's id, -1 for an unknown section.
  int AddEntry(int sectionId, const std::wstring& label, const std::wstring& value, bool wrapped);
  // The LED picture over the colour.
  int AddColorEntry(int sectionId, const std::wstring& label, COLORREF colour);
  void SetEntryText(int sectionId, int entryId, const std::wstring& label, const std::wstring& value);
  std::wstring GetBatteryText();

  const std::vector<std::unique_ptr<CProfileSection>>& Sections() const { return m_sections; }
  const CProfileSection* FindSection(int id) const;
  int PageHeight() const { return m_pageHeight; }
  int PageWidth() const { return m_width; }

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg LRESULT OnBatteryStatus(WPARAM wParam, LPARAM lParam);
  afx_msg void OnEditButton(UINT id);
  afx_msg void OnHeadingLink(UINT id);

 private:
  CProfileSection* Section(int id);
  void ClearSections();
  void Measure();
  void Draw(HDC dc);
  void PlaceHeadingLinks();

  std::vector<std::unique_ptr<CProfileSection>> m_sections;
  int m_topMargin = 30, m_leftMargin = 30, m_width = 500, m_gap = 8, m_valueColumn = 200;
  CSectionHyperlink m_helpLinks[5];
  bool m_measuring = false;
  int m_pageHeight = 0;
  int m_batterySection = -1, m_batteryEntry = -1;
  std::wstring m_batteryLabel;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
