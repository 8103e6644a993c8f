#include "DisplayStateMgrBase.h"

#include "QdFunctions.h"

namespace orn {

void ReadLocaleSeparators(BYTE& thousands, BYTE& decimal) {
  auto first = [](LCTYPE type) {
    wchar_t text[4] = {};
    char narrow[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 4) > 0)
      WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return static_cast<BYTE>(narrow[0]);
  };
  decimal = first(LOCALE_SDECIMAL);
  thousands = first(LOCALE_STHOUSAND);
}

CDisplayStateMgr::~CDisplayStateMgr() { CDisplayStateMgr::Uninitialize(); }

bool CDisplayStateMgr::Store(IDisplayDevice* device) {
  if (!device) return false;
  m_device = device;
  m_eventMgr = device->GetEventMgr();
  m_notifications = m_eventMgr ? m_eventMgr->GetNotificationManager() : nullptr;
  return true;
}

bool CDisplayStateMgr::Attach(IDisplayDevice* device) { return Store(device) && Initialize(); }

void CDisplayStateMgr::Subscribe(LONG number) {
  auto* stub = new cEventStub<CDisplayStateMgr>(number, this, &CDisplayStateMgr::OnEvent);
  m_stubs.push_back(stub);
  if (m_notifications) m_notifications->Subscribe(stub);
}

bool CDisplayStateMgr::Initialize() {
  LONG icons = 0;
  if (!m_device || !m_device->HasIcons(&icons)) return false;
  const struct {
    LONG bit, number;
  } kinds[] = {{0, 1}, {1, 2}, {2, 6}, {4, 8}};
  for (const auto& kind : kinds)
    if (icons & (1 << kind.bit)) Subscribe(kind.number);
  return true;
}

bool CDisplayStateMgr::Uninitialize() {
  for (auto* stub : m_stubs) {
    if (m_notifications) m_notifications->Unsubscribe(stub);
    delete stub;
  }
  m_stubs.clear();
  return true;
}

void CDisplayStateMgr::SendNumberFormat() {
  if (!m_device || !m_eventMgr || !m_device->HasCalculatorFormat()) return;
  DisplayCalcFormatRecord record;
  ReadLocaleSeparators(record.thousands, record.decimal);
  m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_CALC_FORMAT, &record);
}

namespace {
CStdStr<wchar_t> Upper(CStdStr<wchar_t> text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}
bool IsWordCharacter(const CStdStr<wchar_t>& text, size_t at) { return at < text.size() && IsCharAlphaNumericW(text[at]); }
}  // namespace

bool CDisplayStateMgr::IsFilteredOut(const CStdStr<wchar_t>& text, int) {
  if (!m_device || !m_device->GetUseBuddyList(false)) return false;
  const std::list<CStdStr<wchar_t>>* buddies = m_device->GetBuddyList();
  if (!buddies || buddies->empty()) return true;
  const CStdStr<wchar_t> upper = Upper(text);
  for (const auto& buddy : *buddies) {
    const CStdStr<wchar_t> keyword = Upper(buddy);
    if (keyword.empty()) continue;
    const size_t at = upper.find(keyword);
    if (at == CStdStr<wchar_t>::npos) continue;
    if ((at == 0 || !IsWordCharacter(upper, at - 1)) && !IsWordCharacter(upper, at + keyword.size())) return false;
  }
  return true;
}

}  // namespace orn
