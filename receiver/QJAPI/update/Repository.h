// The firmware repository: the packages of the firmware folder (a
// description file, usually enciphered, and the image it names), chosen for
// a device's firmware version by a selection rule.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Device.h"
#include "QJAPI.h"

namespace qj {

// A minimum software version, firmware version or downgrade limit; all zero
// means none.
struct SoftwareVersion {
  LONG major = 0, minor = 0, build = 0;
  bool Set() const { return major || minor || build; }
  std::wstring Text() const;
};
int Compare(const SoftwareVersion& a, const SoftwareVersion& b);
// By firmware number, release and build.
int Compare(const FwVersion& a, const FwVersion& b);

struct FirmwarePackage {
  FwVersion version;
  std::vector<BYTE> image;
  std::wstring imagePath;
  SoftwareVersion minSoftware, minFirmware, downgradeLimit;
  // Packet attempts, verification, USB enumeration, ping delay,
  // acknowledgement, link-loss delay (ms), and one that no key sets.
  ULONG overrides[7] = {};
  std::wstring Description() const;
};

class FirmwareRepository {
 public:
  virtual ~FirmwareRepository() = default;
  // 1 with the package filled in, or 0; rule 0 is the default rule.
  virtual int FindFirmware(const FwVersion& device, FirmwarePackage* out, int rule) = 0;
  // 0 with the image in the package, 11 when it cannot be read.
  virtual QJSTATUS ReadImage(FirmwarePackage* package) = 0;
};

class FSRepository : public FirmwareRepository {
 public:
  explicit FSRepository(std::wstring folder) : folder_(std::move(folder)) {}
  int FindFirmware(const FwVersion& device, FirmwarePackage* out, int rule) override;
  QJSTATUS ReadImage(FirmwarePackage* package) override;

 private:
  std::vector<FirmwarePackage> List(const FwVersion& device);
  bool ReadPackage(const std::wstring& file, const FwVersion& named, FirmwarePackage* out);
  bool Accept(const FwVersion& device, const FirmwarePackage& p, const std::wstring& file);
  std::wstring folder_;
};

// The process-wide default rule: 1 newest newer, 2 newest older (downgrade mode).
void SetDefaultRule(int rule);
int DefaultRule();

// The plain text of a description file's bytes (a copy when it carries no
// marker); false when it cannot be deciphered.
bool ReadEncipheredFile(const BYTE* bytes, size_t size, std::vector<BYTE>* plain);

// The marker that opens an enciphered description file.
extern const wchar_t kEncryptionMarker[];

}  // namespace qj
