/*
 * Switches a pointing device between two stored resolutions, with m_level holding the handler's
 * current choice. Loading the parameters selects the high level, Go flips it and Refresh writes it
 * again, and all three reach the device through ApplyLevel. Go also starts a one-shot timer whose
 * static callback turns the indicator off, finding the device through g_host and not through the
 * handler. The panel edits the stored values, which are read at the next ApplyLevel.
 */
#include "DPISwitcher.h"

#include <commctrl.h>

#include <new>

#include "ActionHubModule.h"

namespace orn {

namespace {

constexpr int kIndicatorMs = 1500;

// The host of the first handler whose parameters were loaded: the
// indicator timer finds its device through it.
IEventMgr* g_host = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CHandlerDPISwitcherDialog, ornxml::CXMLDialog)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CHandlerDPISwitcherDialog::CHandlerDPISwitcherDialog(CWnd* parent, CHandlerDPISwitcher* handler)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_handler(handler) {}

BOOL CHandlerDPISwitcherDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_DPI_SENSITIVITY"));
  if (m_handler) {
    int high = 0, low = 0;
    m_handler->GetParamInt(L"DPIHighValue", high);
    m_handler->GetParamInt(L"DPILowValue", low);
    // The sliders count in hundreds: the defaults 1000 and 200 show as positions 10 and 2.
    for (const auto& [id, value] : {std::pair{IDC_HIGH, high}, std::pair{IDC_LOW, low}}) {
      ::SendDlgItemMessageW(m_hWnd, id, TBM_SETRANGE, TRUE, MAKELPARAM(1, 15));
      ::SendDlgItemMessageW(m_hWnd, id, TBM_SETPOS, TRUE, value / 100);
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

LRESULT CHandlerDPISwitcherDialog::OnHScroll(WPARAM, LPARAM lParam) {
  const int high = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_HIGH, TBM_GETPOS, 0, 0));
  const int low = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_LOW, TBM_GETPOS, 0, 0));
  const int moved = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  // Checks the slider that moved; any other control gives false and nothing is stored.
  const bool inRange = moved == IDC_HIGH ? high >= 1 && high <= 15 : moved == IDC_LOW && low >= 1 && low <= 15;
  if (inRange && m_handler) {
    m_handler->SetParamInt(L"DPIHighValue", high * 100);
    m_handler->SetParamInt(L"DPILowValue", low * 100);
  }
  return 0;
}

// ---------------------------------------------------------------------------
CHandlerDPISwitcher::CHandlerDPISwitcher() {
  DefineParamInt(L"DPIHighValue", 1000);
  DefineParamInt(L"DPILowValue", 200);
  m_timer.Create(nullptr, nullptr);
  m_timer.SetNotifyOneShot();
}

CHandlerDPISwitcher::~CHandlerDPISwitcher() {
  // The timer is stopped before its window is shut down.
  m_timer.KillTimer();
  m_timer.Shutdown();
  DestroyConfigWindow();
}

IMacro* CHandlerDPISwitcher::Create() {
  // The nothrow form covers a failed allocation; an exception thrown inside the constructor is
  // caught here and also becomes a null result.
  try {
    return new (std::nothrow) CHandlerDPISwitcher;
  } catch (...) {
    return nullptr;
  }
}

int CHandlerDPISwitcher::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"DPISwitcher\"  ";
  return 1;
}

// The returned handle doubles as the success flag: 0 tells Go to start no indicator timer.
DeviceHandle CHandlerDPISwitcher::ApplyLevel(ITrigger* trigger, bool high, bool indicator) {
  auto* pointing = trigger ? dynamic_cast<IPointingDevice*>(trigger->GetDevice()) : nullptr;
  if (!pointing) return 0;
  const DeviceHandle handle = pointing->GetHandle();
  int value = 0;
  GetParamInt(high ? L"DPIHighValue" : L"DPILowValue", value);
  pointing->SetResolution(value);
  if (indicator) pointing->SetDisplayIndicator(high);
  return handle;
}

int CHandlerDPISwitcher::Go(const wchar_t*, ITrigger* trigger) {
  // The level starts high, so the first press after loading selects the low one.
  m_level = !m_level;
  if (const DeviceHandle handle = ApplyLevel(trigger, m_level, true)) {
    m_timer.KillTimer();
    // The timer carries the handle, not a pointer, because the device may be gone 1500 ms later;
    // the callback looks it up again and does nothing when it finds none.
    m_timer.StartTimer(kIndicatorMs, &CHandlerDPISwitcher::OnIndicatorTimer, static_cast<long long>(handle));
  }
  return 1;
}

void CHandlerDPISwitcher::OnIndicatorTimer(long long handle) {
  IDevice* device = g_host ? g_host->FindDeviceByHandle(static_cast<DeviceHandle>(handle)) : nullptr;
  if (auto* pointing = dynamic_cast<IPointingDevice*>(device)) pointing->ResetDisplayIndicator();
}

int CHandlerDPISwitcher::OnParamsLoaded() {
  if (ITrigger* trigger = m_owner ? m_owner->GetTrigger() : nullptr) {
    m_level = true;
    auto* pointing = dynamic_cast<IPointingDevice*>(trigger->GetDevice());
    // The suppression mark lives on the device, so further handlers on the same mouse set their
    // own m_level but do not write the resolution again.
    if (pointing && !pointing->IsDefaultDPISuppressed()) {
      ApplyLevel(trigger, true, false);
      pointing->SuppressDefaultDPI();
    }
  }
  if (!g_host && m_host) g_host = m_host;
  return 1;
}

void CHandlerDPISwitcher::Refresh() {
  if (ITrigger* trigger = m_owner ? m_owner->GetTrigger() : nullptr) ApplyLevel(trigger, m_level, false);
}

}  // namespace orn
