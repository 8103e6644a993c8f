// The report stream, the problem catalogue with its blocks, and the system's
// progress dialog.
#include "GearProbe.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

// Null until OpenReport succeeds and again once WinMain has closed the file; Out depends on that.
FILE* g_pReport = nullptr;

void Out(const char* format, ...) {
  // Text sent while no report is open is dropped without an error.
  if (!g_pReport) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_pReport, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// The catalogue.

namespace {

// One row of the catalogue. An empty problem, cause or solution leaves that block out of the
// report.
struct tProblem {
  ULONG code;
  const char* name;
  const char* problem;
  const char* cause;
  const char* solution;
};

constexpr char kReinstall[] = "Uninstall Velmaris, reboot, then reinstall the SW.";
constexpr char kInstallIncomplete[] =
    "Velmaris installation did not complete successfully, or a ZEPH file or a supporting DLL may have been deleted "
    "or corrupted.";

// ReportProblem finds a row by its code, so the order matters just to ShowAllProblemTexts, which
// lists the rows as they stand. The ProblemNone row makes that list begin with "No Problems
// Detected" as long as nothing has been reported.
const tProblem kCatalogue[] = {
    {ProblemNone, "ProblemNone", "", "", ""},
    {ProblemZephOld, "ProblemZephOld",
     "Installed version of ZEPH does not support diagnostic dump so the ability to detect problems may be limited.",
     "", "Install newer version of Velmaris."},
    {ProblemHidGuidIncorrect, "ProblemHidGuidIncorrect", "The HID guid in the registry is configured incorrectly.",
     "", ""},
    {ProblemDeviceNoLongerPresent, "ProblemDeviceNoLongerPresent",
     "A device that was plugged into the system in the past is no longer present.",
     "Actual cause unknown.  Possibilities are that a device that has malfunctioned, become unplugged or a USB hub "
     "may have failed.  The device may simply not be in use any more.",
     "Plug in device and reboot the computer."},
    {ProblemDeviceFlaggedWithError, "ProblemDeviceFlaggedWithError",
     "A device manager error flag was detected on a Tarvello device.",
     "Depends on actual error code.  A device may have been disabled in device manager, a driver install may have "
     "been cancelled by the user, or the system may have asked for a reboot which the user declined.",
     ""},
    {ProblemNoDevicesPluggedIn, "ProblemNoDevicesPluggedIn", "No Velmaris device is or has ever been plugged in.",
     "If the device is working, its identity may be hidden by a KVM switch or virtual machine software.  If the "
     "device is not working then the device may be defective, a USB hub may have failed, or a USB hub or USB "
     "controller may be disabled or uninstalled in device manager.",
     "Make sure the device is plugged in and reboot the computer."},
    {ProblemZephNotAvailable, "ProblemZephNotAvailable",
     "Unable to talk to ZEPH via the normal API. There is something preventing ZEPH from starting up. A missing "
     "ZEPH registry path or ZEPHAPI.DLL is reported via different error messages, so this is some other problem "
     "with ZEPH.",
     kInstallIncomplete, kReinstall},
    {ProblemNoZephRegistryPath, "ProblemNoZephRegistryPath",
     "There is a problem with the ZEPH registry path, preventing Velmaris from locating ZEPH.",
     "Velmaris installation did not complete successfully, or the ZEPH registry may have been erased or corrupted.",
     kReinstall},
    {ProblemNoZephApiFile, "ProblemNoZephApiFile", "The main ZEPH API file is missing.", kInstallIncomplete,
     kReinstall},
    {ProblemNoUmdsTalkingToDevice, "ProblemNoUmdsTalkingToDevice",
     "A Tarvello mouse, keyboard, trackball or receiver is plugged in, but there are no ZEPH UMDs that detected it.",
     "This is usually due to drivers not being installed on the device.", kReinstall},
    {ProblemDeviceNotStarted, "ProblemDeviceNotStarted",
     "Device has all its UMDs created but device is not started in ZEPH.", "", ""},
    {ProblemMissingUmdDevice, "ProblemMissingUmdDevice", "Device does not have a complete set of drivers installed.",
     "This is usually due to one or more drivers not being installed on the device.", kReinstall},
    {ProblemDeviceNotVisible, "ProblemDeviceNotVisible", "Device is started in ZEPH but is not visible to clients",
     "", ""},
    {ProblemNotEnumeratable, "ProblemNotEnumeratable",
     "Device is started in ZEPH and marked as visible but a ZEPH client enumeration does not show it", "", ""},
    {ProblemNotSeenByClient, "ProblemNotSeenByClient",
     "Device is seen by a ZEPH enumeration but Velmaris does not see it.", "", "Reboot the system."},
    {ProblemHidServiceNotRunning, "ProblemHidServiceNotRunning", "Hid Service is not running.", "",
     "Reboot the system."},
    {ProblemSvcConfigFaulty, "ProblemSvcConfigFaulty",
     "Missing HidServ or SvcHost  registry keys or any of  their  values either missing or incorrect.", "",
     "Please contact technical support to resolve this."},
};

// The code reported last. It is never set back to ProblemNone, so that value means that no problem
// has been reported in this run.
ULONG g_ulLastProblem = ProblemNone;

// Words are cut at each single blank, so two blanks give an empty word; each
// word starts at column 11 at the earliest, and a line that already holds
// more than 80 characters ends before the next word.
void WriteBlock(const char* sLabel, const char* sText) {
  // An empty text writes nothing, not even its label.
  if (!*sText) return;
  Out("%s", sLabel);
  size_t column = strlen(sLabel);
  const char* word = sText;
  for (;;) {
    const char* end = strchr(word, ' ');
    const size_t length = end ? static_cast<size_t>(end - word) : strlen(word);
    // The test comes before the word and its blank, so a line of exactly 80 characters still takes
    // one more word, however long that word is.
    if (column > 80) {
      Out("\n");
      column = 0;
    } else {
      Out(" ");
      ++column;
    }
    // "Problem:" ends at column 8, its blank makes 9 and two more reach 11; "Solution:" needs one
    // more after its blank. After a line break the column is 0, so the same loop indents the new
    // line by 11.
    for (; column < 11; ++column) Out(" ");
    // The words are not terminated inside sText, so the precision limits the output to this word.
    Out("%.*s", static_cast<int>(length), word);
    column += length;
    if (!end) break;
    word = end + 1;
  }
  Out("\n\n");
}

}  // namespace

void ShowAllProblemTexts() {
  for (const tProblem& problem : kCatalogue) ReportProblem(problem.code);
}

void ReportProblem(ULONG code) {
  // ProblemNone is no problem of its own but the question whether there was one, and it leaves
  // g_ulLastProblem unchanged.
  if (code == ProblemNone) {
    if (g_ulLastProblem == ProblemNone) Out("No Problems Detected\n\n");
    return;
  }
  // Stays null for a code without a row; the report then shows a name such as "Problem99" and no
  // blocks.
  const tProblem* pFound = nullptr;
  for (const tProblem& problem : kCatalogue)
    if (problem.code == code) pFound = &problem;
  char sName[32];
  if (pFound)
    snprintf(sName, sizeof sName, "%s", pFound->name);
  else
    snprintf(sName, sizeof sName, "Problem%lu", code);
  Out("Problem code %lu (%s)\n\n", code, sName);
  if (pFound) {
    WriteBlock("Problem:", pFound->problem);
    WriteBlock("Cause:", pFound->cause);
    WriteBlock("Solution:", pFound->solution);
  }
  Out("\n---------------\n\n");
  g_ulLastProblem = code;
}

// ---------------------------------------------------------------------------
// Progress.

namespace {

// Null means that there is no dialog, and the functions below then leave the display alone.
IProgressDialog* g_pProgress = nullptr;
bool g_bComStarted = false;
// The position counts finished steps out of g_ulTotal. The total must never be 0, since
// ShowProgress divides by it.
ULONG g_ulPosition = 0;
ULONG g_ulTotal = 32;
// No real percentage is 200, so the first ShowProgress call always writes the text line.
LONG g_lShownPercent = 200;
std::wstring g_sFileNameText;

void ShowProgress() {
  g_pProgress->SetProgress(g_ulPosition, g_ulTotal);
  // The product is formed in 64 bits, because 50,000,000 steps times 100 no longer fits in 32. The
  // division rounds down: step 1 of 32 shows as 3%.
  const LONG percent = static_cast<LONG>(static_cast<ULONGLONG>(g_ulPosition) * 100 / g_ulTotal);
  // The bar moves with every step, but the text is rewritten just when the whole percentage
  // changes.
  if (percent == g_lShownPercent) return;
  wchar_t sLine[400];
  swprintf(sLine, sizeof sLine / sizeof sLine[0], L"%ld%% - %ls", percent, g_sFileNameText.c_str());
  g_pProgress->SetLine(0, sLine, FALSE, nullptr);
  g_lShownPercent = percent;
}

}  // namespace

void StartProgress(const std::wstring& sFileNameText) {
  g_sFileNameText = sFileNameText;
  // CoInitialize also succeeds when COM is already running on this thread, and each success needs
  // its own CoUninitialize. The flag lets StopProgress make that call after a success and skip it
  // after a failure.
  g_bComStarted = SUCCEEDED(CoInitialize(nullptr));
  if (FAILED(CoCreateInstance(CLSID_ProgressDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IProgressDialog,
                              reinterpret_cast<void**>(&g_pProgress)))) {
    // A dialog that cannot be created does not stop the run: StepProgress then answers false every
    // time, so the checks go on without a display or a way to cancel.
    g_pProgress = nullptr;
    return;
  }
  g_pProgress->SetTitle(L"Velmaris GearProbe");
  g_pProgress->StartProgressDialog(nullptr, nullptr, PROGDLG_NORMAL, nullptr);
  // A step of 0 shows 0% and the file name before any check has run.
  StepProgress(0);
}

bool StepProgress(ULONG steps) {
  if (!g_pProgress) return false;
  // After a cancel the position stays where it was, and each further call answers true again, so
  // callers at every level can unwind.
  if (g_pProgress->HasUserCancelled()) return true;
  g_ulPosition += steps;
  ShowProgress();
  return false;
}

void RescaleProgress(ULONG ulCountedWork) {
  // A factor of 0 would leave a total of 0, which the percentage divides by.
  const ULONG left = g_ulTotal > g_ulPosition ? g_ulTotal - g_ulPosition : 1;
  // Position and total grow by the same factor, so the shown percentage stays while the remaining
  // steps come close to the counted work. At 8 of 32 with 2400 counted, 24 are left, the factor is
  // 100 and the result is 800 of 3200, leaving 2400.
  ULONG factor = ulCountedWork / left;
  if (factor == 0) factor = 1;
  g_ulPosition *= factor;
  g_ulTotal *= factor;
}

bool ProgressCancelled() { return g_pProgress && g_pProgress->HasUserCancelled(); }

void FinishProgress() {
  // Equal values give 100%, whatever number of steps was really taken.
  g_ulPosition = g_ulTotal = 100;
  if (g_pProgress) ShowProgress();
}

void StopProgress() {
  if (g_pProgress) {
    // The dialog is a COM object, so it is stopped and released before CoUninitialize. The cleared
    // pointer and flag make a second call do nothing.
    g_pProgress->StopProgressDialog();
    g_pProgress->Release();
    g_pProgress = nullptr;
  }
  if (g_bComStarted) CoUninitialize();
  g_bComStarted = false;
}
