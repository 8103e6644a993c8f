/*
 * Holds the left button down by injecting a press and, later, the matching release. Go swaps the
 * cursors, injects the press and registers for the device's next button event; that event arrives
 * on another thread and is posted to m_window, whose handler calls Release(0) on the handler's
 * thread. Release and the failure path of Go both restore the cursors and inject the release, so
 * the button does not stay down. m_active guards the whole state, and m_matched remembers which
 * cursors were swapped.
 */
#include "DragLock.h"

#include <new>
#include <vector>

#include "SystemCursor.h"

namespace orn {

namespace {

constexpr UINT kReleaseMessage = WM_APP + 0x162;
constexpr ULONG kCallbackFlags = 0x20002;
// The system cursor ids (OCR_NORMAL, OCR_IBEAM, OCR_NO, OCR_HAND), which the
// headers give only to some translation units.
constexpr DWORD kOcrNormal = 32512, kOcrIbeam = 32513, kOcrNo = 32648, kOcrHand = 32649;
enum Slot { kArrowSlot = 0, kIbeamSlot = 1, kNoSlot = 2, kHandSlot = 3 };
// These are indexes into kStandardCursors, as returned by MatchStandardCursor, so reordering that
// table means changing them too.
enum Standard { kArrow = 1, kHand = 3, kIbeam = 5 };

const wchar_t* const kStandardCursors[] = {IDC_APPSTARTING, IDC_ARROW,    IDC_CROSS,    IDC_HAND,  IDC_HELP,
                                           IDC_IBEAM,       IDC_NO,       IDC_SIZE,     IDC_SIZEALL, IDC_SIZENESW,
                                           IDC_SIZENS,      IDC_SIZENWSE, IDC_SIZEWE,   IDC_WAIT,  IDC_UPARROW};

// A bitmap's pixels as a device-independent bitmap of 32 bits read on a
// DISPLAY device context; empty for none.
std::vector<BYTE> BitmapBits(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return {};
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(header.bmiHeader);
  header.bmiHeader.biWidth = info.bmWidth;
  header.bmiHeader.biHeight = info.bmHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel need no row padding: a 32 by 32 bitmap takes 4096 bytes.
  std::vector<BYTE> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight * 4);
  HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  const int lines = display ? GetDIBits(display, bitmap, 0, info.bmHeight, bits.data(), &header, DIB_RGB_COLORS) : 0;
  if (display) DeleteDC(display);
  // A failed read ends up the same as no bitmap, an empty vector.
  if (lines <= 0) bits.clear();
  return bits;
}

struct CursorBits {
  std::vector<BYTE> mask, colour;
  bool valid = false;
};

CursorBits BitsOf(HCURSOR cursor) {
  CursorBits out;
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return out;
  out.mask = BitmapBits(info.hbmMask);
  out.colour = BitmapBits(info.hbmColor);
  // Set apart from the vectors because a monochrome cursor has no colour bitmap, and its empty
  // colour is a proper value to compare.
  out.valid = true;
  // GetIconInfo creates both bitmaps for the caller, and a match can call this function up to 16
  // times, so each has to be deleted here.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return out;
}

}  // namespace

// Compares pixels and not handles, so a copy of the standard arrow still matches as 1. Cursors of
// different sizes differ in vector length and do not match.
int MatchStandardCursor(HCURSOR cursor) {
  const CursorBits current = BitsOf(cursor);
  if (!current.valid) return -1;
  for (int index = 0; index < static_cast<int>(std::size(kStandardCursors)); ++index) {
    const CursorBits standard = BitsOf(LoadCursorW(nullptr, kStandardCursors[index]));
    if (standard.valid && standard.mask == current.mask && standard.colour == current.colour) return index;
  }
  return -1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerDragLock::ReleaseWindow, CHiddenWnd)
  ON_MESSAGE(kReleaseMessage, OnRelease)
END_MESSAGE_MAP()

LRESULT CHandlerDragLock::ReleaseWindow::OnRelease(WPARAM, LPARAM) {
  if (handler) handler->Release(0);
  return 0;
}

CHandlerDragLock::CHandlerDragLock() : m_noReplacement(!CursorReplacementAllowed()) {
  m_window.Create(nullptr, nullptr);
  m_window.handler = this;
}

CHandlerDragLock::~CHandlerDragLock() {
  // The lock ends first, while the window and the saved cursors still exist; then the back pointer
  // is cleared, so that a release message arriving during the shutdown finds no handler.
  if (m_active) Release(0);
  m_window.handler = nullptr;
  m_window.Shutdown();
}

IMacro* CHandlerDragLock::Create() {
  auto* handler = new (std::nothrow) CHandlerDragLock;
  return handler ? static_cast<IMacro*>(static_cast<IHandler*>(handler)) : nullptr;
}

int CHandlerDragLock::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"DragLock\"  ";
  return 1;
}

int CHandlerDragLock::Go(const wchar_t*, ITrigger* trigger) {
  if (m_active) {
    // No device reports the next press: this one ends the lock.
    if (m_device == kNoDeviceHandle) Release(0);
    return 1;
  }
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (device) device->SetSettleTime(false, GetTickCount());
  // The swap comes before the injected press, so the cursor matched is the one shown before any
  // program reacts to the button.
  ReplaceCursors();
  m_active = true;
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  // m_device keeps kNoDeviceHandle here, which is how the next Go knows that it must end the lock
  // itself.
  if (!device) return 1;
  m_device = device->GetHandle();
  m_lockHost = device->GetEventMgr();
  const RegistrationHandle registration =
      device->RegisterButtonCallback(0, 1, &OnButtonEvent, reinterpret_cast<ULONGLONG>(this), kCallbackFlags);
  // Without the registration no event would end the lock, so every step taken so far is reversed,
  // including the injected press.
  if (!registration) {
    device->SetSettleTime(true, 0);
    RestoreCursors();
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    m_active = false;
    m_device = kNoDeviceHandle;
    return 0;
  }
  m_registration = registration;
  return 1;
}

int CHandlerDragLock::Release(DeviceHandle handle) {
  if (!m_active) return 0;
  if (handle != 0 && handle != m_device) return 1;
  RestoreCursors();
  if (m_lockHost) {
    // The device is looked up again by its handle because it may have gone since the press. In
    // that case the device calls are skipped, but the button is still released below.
    IDevice* device = m_lockHost->FindDeviceByHandle(m_device);
    if (m_registration != kNoRegistration && device) {
      device->SetSettleTime(true, 0);
      device->UnregisterEvent(m_registration);
      m_registration = kNoRegistration;
    }
  }
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  m_active = false;
  m_device = kNoDeviceHandle;
  return 1;
}

// On the device layer's thread: the release runs on the handler's own.
ULONG CHandlerDragLock::OnButtonEvent(ULONGLONG context, DeviceEventRecord*) {
  auto* handler = reinterpret_cast<CHandlerDragLock*>(context);
  if (handler) ::PostMessageW(handler->m_window.GetSafeHwnd(), kReleaseMessage, 0, 0);
  return 1;
}

// Keeps a private copy, since replacing a system cursor changes what the shared handle shows. On
// false the caller leaves that system cursor alone, so nothing is replaced that could not be put
// back.
bool CHandlerDragLock::SaveCopy(int slot, HCURSOR cursor) {
  m_taken[slot] = cursor;
  m_kept[slot] = cursor ? CopyCursor(cursor) : nullptr;
  return m_kept[slot] != nullptr;
}

void CHandlerDragLock::ReplaceCursors() {
  if (m_noReplacement) return;
  HCURSOR current = CurrentCursor();
  // Other results, such as 13 for the wait cursor or -1 for a program's own cursor, leave the
  // system cursors unchanged.
  m_matched = MatchStandardCursor(current);
  // Each time a fresh drag-lock cursor: SetSystemCursor takes it over.
  switch (m_matched) {
    case kArrow:
      if (SaveCopy(m_slots[kArrowSlot], current))
        SetSystemCursorThrough(LoadLibraryCursor(kDragLockCursor), kOcrNormal);
      if (SaveCopy(m_slots[kNoSlot], LoadCursorW(nullptr, IDC_NO)))
        SetSystemCursorThrough(LoadLibraryCursor(kDragLockCursor), kOcrNo);
      break;
    case kHand:
      if (SaveCopy(m_slots[kHandSlot], current)) SetSystemCursorThrough(LoadLibraryCursor(kDragLockCursor), kOcrHand);
      break;
    case kIbeam:
      if (SaveCopy(m_slots[kIbeamSlot], current))
        SetSystemCursorThrough(LoadLibraryCursor(kDragLockCursor), kOcrIbeam);
      break;
    default:
      break;
  }
}

void CHandlerDragLock::RestoreCursors() {
  if (m_noReplacement || m_matched == 0) return;
  auto putBack = [this](int slot, DWORD id) {
    if (m_kept[slot]) SetSystemCursorThrough(m_kept[slot], id);
    // SetSystemCursor destroys the cursor it is given, so the slot is emptied and the copy is
    // neither destroyed here nor passed on a second time.
    m_kept[slot] = m_taken[slot] = nullptr;
  };
  switch (m_matched) {
    case kArrow:
      putBack(m_slots[kArrowSlot], kOcrNormal);
      putBack(m_slots[kNoSlot], kOcrNo);
      break;
    case kHand:
      putBack(m_slots[kHandSlot], kOcrHand);
      break;
    case kIbeam:
      putBack(m_slots[kIbeamSlot], kOcrIbeam);
      break;
    default:
      break;
  }
  // Back to no match, so that another restore without a new swap changes nothing.
  m_matched = -1;
}

}  // namespace orn
