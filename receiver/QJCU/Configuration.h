// Every setting of the reconnection utility: the machine values under its
// key (read only), the one per-user value, the product's flavour and
// channel, the language, time-outs, paths and the family flag of RunQJCU.
#pragma once

#include <windows.h>

#include <string>

namespace qjcu {

// The static names of the utility.
namespace names {
inline constexpr wchar_t kUtilityKey[] = L"Software\\Tarvello\\BellwynUtility\\";
inline constexpr wchar_t kLogFile[] = L"Tarvello\\BellwynUtility.log";
inline constexpr wchar_t kHostAppPathKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QJCUHost.exe\\";
inline constexpr wchar_t kDisablePopupMode[] = L"DisablePopupMode";
inline constexpr wchar_t kExecutablePath[] = L"ExecutablePath";
inline constexpr wchar_t kExecutableName[] = L"ExecutableName";
inline constexpr wchar_t kLanguage[] = L"Language";
inline constexpr wchar_t kRemoveGhostDevices[] = L"RemoveGhostDevices";
inline constexpr wchar_t kRunInBackground[] = L"RunInBackground";
inline constexpr wchar_t kOpenLockTimeout[] = L"OpenLockTimeout";
inline constexpr wchar_t kNoAnswerTimeout[] = L"NoAnswerTimeout";
inline constexpr wchar_t kCountDownTimeout[] = L"CountDownTimeout";
inline constexpr wchar_t kFlavor[] = L"Flavor";
inline constexpr wchar_t kChannel[] = L"Channel";
inline constexpr wchar_t kDefaultLanguage[] = L"ENU";
inline constexpr wchar_t kDefaultFlavor[] = L"Tarvello";
inline constexpr wchar_t kDefaultChannel[] = L"RETAIL";
inline constexpr wchar_t kUpdaterProgram[] = L"QX\\ZEZudoz.exe";
}  // namespace names

class IConfiguration {
 public:
  virtual ~IConfiguration() = default;
  virtual std::wstring GetLanguage() = 0;
  virtual bool IsPopupModeDisabled() = 0;
  virtual void SetPopupModeDisabled(bool disabled) = 0;
  virtual bool GetRemoveGhostDevices() = 0;
  virtual bool GetRunInBackground() = 0;
  virtual std::wstring GetProductVersion() = 0;
  virtual bool IsExecutablePresent() = 0;
  virtual std::wstring GetLogFilePath() = 0;
  virtual std::wstring GetExecutablePath() = 0;
  virtual int GetOpenLockTimeout() = 0;
  virtual int GetNoAnswerTimeout() = 0;
  virtual int GetCountDownTimeout() = 0;
  virtual bool IsMirenkaiEnglish() = 0;
  virtual bool IsMirenkaiFlavor() = 0;
  virtual bool IsQuenmarkOnly() = 0;
  virtual void SetQuenmarkOnly(bool quenmarkOnly) = 0;
  virtual bool IsRetailChannel() = 0;
  virtual bool IsHostProgramInstalled() = 0;
};

class QJCUConfiguration : public IConfiguration {
 public:
  QJCUConfiguration();
  // Stores the popup setting back in the per-user key.
  ~QJCUConfiguration() override;
  QJCUConfiguration(const QJCUConfiguration&) = delete;
  QJCUConfiguration& operator=(const QJCUConfiguration&) = delete;

  std::wstring GetLanguage() override { return language_; }
  bool IsPopupModeDisabled() override { return popupModeDisabled_; }
  void SetPopupModeDisabled(bool disabled) override;
  bool GetRemoveGhostDevices() override { return removeGhostDevices_; }
  bool GetRunInBackground() override { return runInBackground_; }
  std::wstring GetProductVersion() override;
  bool IsExecutablePresent() override;
  std::wstring GetLogFilePath() override;
  std::wstring GetExecutablePath() override { return executablePath_; }
  int GetOpenLockTimeout() override { return openLockTimeout_; }
  int GetNoAnswerTimeout() override { return noAnswerTimeout_; }
  int GetCountDownTimeout() override { return countDownTimeout_; }
  bool IsMirenkaiEnglish() override { return mirenkaiEnglish_; }
  bool IsMirenkaiFlavor() override { return mirenkaiFlavor_; }
  bool IsQuenmarkOnly() override { return quenmarkOnly_; }
  void SetQuenmarkOnly(bool quenmarkOnly) override { quenmarkOnly_ = quenmarkOnly; }
  bool IsRetailChannel() override;
  bool IsHostProgramInstalled() override { return hostProgramInstalled_; }

 private:
  void OpenUserKey();
  std::wstring MachineString(const wchar_t* name, const std::wstring& fallback);
  int MachineNumber(const wchar_t* name, int fallback);

  HKEY userKey_;
  bool popupModeDisabled_ = false;
  HKEY machineKey_;
  HKEY hostAppPathKey_;
  std::wstring language_;
  std::wstring executablePath_;
  bool removeGhostDevices_ = true;
  bool runInBackground_ = false;
  int openLockTimeout_ = 60;
  int noAnswerTimeout_ = 60000;
  int countDownTimeout_ = 10;
  std::wstring flavor_;
  std::wstring channel_;
  bool mirenkaiEnglish_ = false;
  bool hostProgramInstalled_ = false;
  bool mirenkaiFlavor_ = false;
  bool quenmarkOnly_ = false;
};

// The configuration, created by its first user.
QJCUConfiguration* GetConfiguration();
// Deletes it (its destructor stores the popup setting) and clears the
// pointer: the end of RunQJCU.
void DeleteConfiguration();

// Formats a message and appends it to the utility's log.
void Log(const wchar_t* format, ...);

}  // namespace qjcu
