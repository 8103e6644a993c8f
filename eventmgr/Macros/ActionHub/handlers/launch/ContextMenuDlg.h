// The context menu's settings panel (its entries with Add, Remove and
// Modify) and the modal dialog of one entry: kind, name and location.
#pragma once

#include "OrnXML.h"
#include "TruncatingEdit.h"

namespace orn {

class CHandlerContextMenu;
class CHandlerContextMenuSettingsDialog;

class CHandlerContextMenuAddDialog : public ornxml::CXMLDialog {
 public:
  enum {
    IDD = 15017,
    IDC_TEXT = 15053,
    IDC_KIND = 15022,
    IDC_NAME = 15023,
    IDC_LOCATION = 15026,
    IDC_BROWSE = 15028,
  };
  explicit CHandlerContextMenuAddDialog(CHandlerContextMenuSettingsDialog* panel);
  CHandlerContextMenuAddDialog(int kind, const wchar_t* location, const wchar_t* name,
                               CHandlerContextMenuSettingsDialog* panel);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  TruncatingEdit m_nameEdit;
  TruncatingEdit m_locationEdit;
  CString m_name;
  CString m_location;
  int m_kind = 0;
  CComboBox m_kinds;

 protected:
  void OnOK() override;
  void OnBrowse();
  void OnKindChanged();
  void OnLocationModified(const CString& text);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerContextMenuSettingsDialog* m_panel;
};

class CHandlerContextMenuSettingsDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15005, IDC_LIST = 15009, IDC_ADD = 15012, IDC_REMOVE = 15013, IDC_MODIFY = 15016 };
  explicit CHandlerContextMenuSettingsDialog(CHandlerContextMenu* handler);
  ~CHandlerContextMenuSettingsDialog() override;

  BOOL OnInitDialog() override;
  HWND m_entryDialog = nullptr;

  // The check a kind-0 location passes: it names an existing file, as a
  // whole (a quoted path counts without its quotes).
  static bool ProgramExists(const CString& location);

 protected:
  void OnAdd();
  void OnRemove();
  void OnModify();
  void OnSelectionChanged();
  DECLARE_MESSAGE_MAP()

 private:
  bool DeviceGone() const;
  void UpdateButtons();
  bool RefuseMissingProgram(int kind, const CString& location);

  CHandlerContextMenu* m_handler;
  ULONGLONG m_device = 0;
  void* m_host = nullptr;  // the host (IEventMgr)
};

}  // namespace orn
