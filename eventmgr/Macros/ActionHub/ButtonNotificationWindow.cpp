#include "ButtonNotificationWindow.h"

#include <algorithm>
#include <string>

#include "DeviceFamily.h"
#include "TarvLog.h"
#include "TriggerButtonPress.h"

namespace orn {

namespace {

const wchar_t kButtonDownUp[] = L"ButtonDownUp";

WORD HighWord(WPARAM wParam) { return static_cast<WORD>((wParam >> 16) & 0xFFFF); }

CStdStr<wchar_t> Decimal(long long value) { return CStdStr<wchar_t>(std::to_wstring(value)); }

}  // namespace

BEGIN_MESSAGE_MAP(CButtonNotificationWindow, CHiddenWnd)
ON_MESSAGE(kButtonMessage, OnWindowsButtonEvent)
ON_MESSAGE(kMultiButtonMessage, OnMultiButtonEvent)
ON_MESSAGE(kNumberMessage, OnButtonNumberEvent)
ON_MESSAGE(kPulseMessage, OnButtonPulseEvent)
ON_MESSAGE(kPulseMessage2, OnButtonPulseEvent)
ON_MESSAGE(kTextMessage, OnButtonTextEvent)
ON_MESSAGE(kValueMessage, OnButtonValueEvent)
ON_MESSAGE(kSlashValueMessage, OnButtonSlashValueEvent)
ON_MESSAGE(kCodeMessage, OnButtonCodeEvent)
ON_MESSAGE(kCode7Message, OnButtonCode7Event)
END_MESSAGE_MAP()

int CButtonNotificationWindow::Create(CTriggerButtonPress* trigger, int button) {
  if (!trigger || !CHiddenWnd::Create(nullptr, nullptr)) return 0;
  m_trigger = trigger;
  m_button = button;
  return 1;
}

int CButtonNotificationWindow::CreateMulti(CTriggerButtonPress* trigger, std::vector<int>& buttons) {
  std::vector<int> taken;
  taken.swap(buttons);
  if (!trigger || !CHiddenWnd::Create(nullptr, nullptr)) return 0;
  m_trigger = trigger;
  m_buttons = std::move(taken);
  return 1;
}

bool CButtonNotificationWindow::Decode(WPARAM wParam, int& button, int& state) const {
  IDevice* device = m_trigger ? m_trigger->GetDevice() : nullptr;
  if (!device) return false;
  const auto value = static_cast<DWORD>(wParam);
  switch (device->GetDeviceClass()) {
    case kPointingDevice:
      button = static_cast<int>(((value >> 8) & 0xFF0000) | (value & 0xFFFF));
      state = static_cast<int>((value >> 16) & 0xFF);
      return true;
    case kKeyboardDevice:
      button = static_cast<int>(value & 0xFFFFFF);
      state = static_cast<int>(value >> 24);
      return true;
    default:
      return false;
  }
}

void CButtonNotificationWindow::Report(const CStdStr<wchar_t>& argument, bool pressed) {
  if (m_trigger) m_trigger->Fire(kButtonDownUp, argument.c_str(), pressed);
}

LRESULT CButtonNotificationWindow::OnWindowsButtonEvent(WPARAM wParam, LPARAM lParam) {
  if (lParam == kRegistrationAcknowledged) {
    TARVLOG(logINFO, L"OnWindowsButtonEvent") << L"acknowledgement of button registration";
    // The handle can come after the registration call returned; it wins.
    if (m_trigger) m_trigger->SetRegistrationHandle(wParam);
    return 0;
  }
  int button = 0, state = 0;
  if (!Decode(wParam, button, state) || button != m_button) return 0;
  const bool pressed = state == 1;
  Report(pressed ? L"ButtonState=ButtonDown" : L"ButtonState=ButtonUp", pressed);
  return 0;
}

LRESULT CButtonNotificationWindow::OnMultiButtonEvent(WPARAM wParam, LPARAM) {
  int button = 0, state = 0;
  if (!Decode(wParam, button, state)) return 0;
  if (std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end()) return 0;
  Report(Decimal(button), state == 1);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonNumberEvent(WPARAM wParam, LPARAM) {
  Report(Decimal(static_cast<short>(HighWord(wParam))), true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonPulseEvent(WPARAM, LPARAM) {
  Report(CStdStr<wchar_t>(), true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonTextEvent(WPARAM wParam, LPARAM) {
  if (!m_trigger) return 0;
  // The record is the device layer's, valid while it waits for this send.
  const auto* record = reinterpret_cast<const ButtonTextRecord*>(wParam);
  CStdStr<wchar_t> text;
  if (record && record->text && record->count > 0) {
    text.assign(record->text, static_cast<size_t>(record->count));
    text.Replace(L"=", L"");
    text.Replace(L"'", L"");
    text.Trim();
  }
  Report(text, true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonValueEvent(WPARAM wParam, LPARAM) {
  Report(Decimal(HighWord(wParam)), true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonSlashValueEvent(WPARAM wParam, LPARAM) {
  Report(L"/" + Decimal(static_cast<short>(HighWord(wParam))), true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonCodeEvent(WPARAM wParam, LPARAM) {
  Report(Decimal(HighWord(wParam)), true);
  return 0;
}

LRESULT CButtonNotificationWindow::OnButtonCode7Event(WPARAM wParam, LPARAM) {
  if ((wParam & 0xFFFF) == 7) Report(Decimal(HighWord(wParam)), true);
  return 0;
}

}  // namespace orn
