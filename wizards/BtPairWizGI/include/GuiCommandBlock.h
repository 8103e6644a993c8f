// The command block that the Bluetooth service owns and the wizard only
// reads: 188 bytes, 32-bit little-endian integers, 8-bit texts that end with
// a zero inside their field or at its end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 4)
struct GuiCommandBlock {
  uint8_t reserved0[4];
  int32_t command;           // what GuiCommand carries out, 1..5
  int32_t page;              // page index + 1; 0 none
  uint32_t eventFlags;       // update bits for the current page (command 3)
  int32_t welcomeVariant;    // 0 first welcome text, else the second
  uint8_t reserved20[4];
  int32_t unplugVariant;     // confirmation pages: unplug text, no Search Again
  int32_t passkeyEntry;      // confirmation pages: echo the typed characters
  uint8_t deviceAddress[6];  // shown last byte first
  uint8_t reserved38[2];
  char passkey[8];
  int32_t mouseModel;        // 0 not connected, -1 not in the set, else the model
  int32_t keyboardModel;
  int32_t numpadModel;
  int32_t shortInstructions;  // battery pages fold step four into step three
  int32_t restricted;         // no foreground grab; connect-other disabled
  int32_t progress;           // radio-identification bar, 0..100
  int32_t rfidMessage;        // n of "RFID_MESSAGE_<n>"
  char rfidArgument[32];
  int32_t receiverModel;
  int32_t receiverPresent;
  int32_t popup;  // pop-up page number; 0 closes the open one
  char currentFirmware[32];
  char newFirmware[32];
  int32_t connectOtherMode;  // 0 none, 1 connect other devices, 2 integrated radio
};
#pragma pack(pop)

static_assert(sizeof(GuiCommandBlock) == 188);
static_assert(offsetof(GuiCommandBlock, command) == 4);
static_assert(offsetof(GuiCommandBlock, page) == 8);
static_assert(offsetof(GuiCommandBlock, eventFlags) == 12);
static_assert(offsetof(GuiCommandBlock, welcomeVariant) == 16);
static_assert(offsetof(GuiCommandBlock, unplugVariant) == 24);
static_assert(offsetof(GuiCommandBlock, passkeyEntry) == 28);
static_assert(offsetof(GuiCommandBlock, deviceAddress) == 32);
static_assert(offsetof(GuiCommandBlock, passkey) == 40);
static_assert(offsetof(GuiCommandBlock, mouseModel) == 48);
static_assert(offsetof(GuiCommandBlock, keyboardModel) == 52);
static_assert(offsetof(GuiCommandBlock, numpadModel) == 56);
static_assert(offsetof(GuiCommandBlock, shortInstructions) == 60);
static_assert(offsetof(GuiCommandBlock, restricted) == 64);
static_assert(offsetof(GuiCommandBlock, progress) == 68);
static_assert(offsetof(GuiCommandBlock, rfidMessage) == 72);
static_assert(offsetof(GuiCommandBlock, rfidArgument) == 76);
static_assert(offsetof(GuiCommandBlock, receiverModel) == 108);
static_assert(offsetof(GuiCommandBlock, receiverPresent) == 112);
static_assert(offsetof(GuiCommandBlock, popup) == 116);
static_assert(offsetof(GuiCommandBlock, currentFirmware) == 120);
static_assert(offsetof(GuiCommandBlock, newFirmware) == 152);
static_assert(offsetof(GuiCommandBlock, connectOtherMode) == 184);

// A text field read no further than its end, whether or not it holds a zero.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length]) ++length;
  return std::string(field, length);
}

// Commands, update bits and notification codes.
namespace guicmd {
enum Command : int32_t { kClose = 1, kShowPage = 2, kUpdatePage = 3, kShutDown = 4, kPopup = 5 };
enum Flag : uint32_t {
  kPasskeyInstructions = 0x1,
  kPasskeyTyped = 0x2,
  kPasskeyErased = 0x4,
  kWaitOrDetected = 0x10,
  kBackToInstructions = 0x20,
  kRfidProgress = 0x80,
  kRfidMessage = 0x100,
};
enum Code : int {
  kClosed = 1,
  kNext = 2,
  kMouseClicked = 3,
  kDisconnect = 4,
  kSearchAgain = 5,
  kSkipMouse = 6,
  kSkipKeyboard = 7,
  kSkipNumpad = 8,
  kConnectMouse = 9,
  kConnectKeyboard = 10,
  kConnectNumpad = 11,
  kConnectOther = 12,
  kUseIntegratedRadio = 14,
  kTroubleshoot = 18,
  kPopupClosed = 19,
  kPopupLinkBase = 19,  // + link number 1..8
  kFirmwareSkip = 30,
  kStopAsking = 31,
  kKeepAsking = 32,
};
}  // namespace guicmd

// The exports, for hosts that bind them by name.
using GuiRegisterFn = int(__cdecl*)(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block);
using GuiCommandFn = int(__cdecl*)(int);
