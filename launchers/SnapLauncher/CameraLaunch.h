// The camera launcher's search and starts: which generation of the camera
// software is installed, the command that starts it, its COM object, and the
// purchase page when there is none. 8-bit texts throughout.
#pragma once

#include <windows.h>

#include <string>

// One open registry key, closed when the holder goes. Each operation answers
// the system's error code (0 for success).
class RegKeyHolder {
 public:
  RegKeyHolder() = default;
  ~RegKeyHolder() { Close(); }
  RegKeyHolder(const RegKeyHolder&) = delete;
  RegKeyHolder& operator=(const RegKeyHolder&) = delete;

  // Both close the key held before, once the new one is open.
  LONG Create(HKEY parent, const char* subKey, REGSAM access);
  LONG Open(HKEY parent, const char* subKey, REGSAM access);
  LONG Close();
  LONG QueryDWORDValue(const char* name, DWORD& value) const;
  // Reads at most `size` bytes into `buffer`, always ended by a zero.
  LONG QueryStringValue(const char* name, char* buffer, DWORD size) const;
  LONG SetStringValue(const char* name, const char* text) const;
  HKEY Key() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The view of the machine-wide program keys: the 32-bit view, where the
// 32-bit program looks on its own, for the 64-bit test build. The user's
// keys and the web-page classes are the same in both views.
REGSAM CameraRegistryView();

namespace camera {

constexpr DWORD kCommandSize = 260;

// The whole search, then the start of what it found.
void LaunchCamera();
// Creates the newer software's camera object and asks it for its interface.
void StartCameraObject();
// The shell's "open" of the address, else the web-page class's browser
// command with the address appended.
void OpenPurchasePage(const char* address);
// Starts `command` as a whole command line, shown at (0, 0); false when no
// process started. A command naming an existing file as a whole is quoted.
bool StartCommand(const char* command);
// The command line the browser gets: the command cut at the quoted "%1"
// (at its opening quote), else at "%1", then a blank and the address.
std::string BrowserCommandLine(const char* browser, const char* address);
// "/RegServer" and "/UnRegServer" with the own App Paths entry.
void RegisterSelf();
void UnregisterSelf();

// The address of the purchase page: the build's host and "/buycamera".
const char* PurchaseAddress();

}  // namespace camera
