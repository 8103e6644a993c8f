// GearProbe's entry: the report file, the order of the checks and the
// closing part of the report.
#include "GearProbe.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <share.h>

#include "DevPort.h"

namespace {

// Local date as MM/DD/YY and time as hh:mm:ss.
void WriteDateAndTime(const char* format) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char sDate[16], sTime[16];
  // The year is reduced to its last two digits, so 2009 prints as 09.
  snprintf(sDate, sizeof sDate, "%02u/%02u/%02u", now.wMonth, now.wDay, now.wYear % 100u);
  snprintf(sTime, sizeof sTime, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  Out(format, sDate, sTime);
}

std::wstring Widen(const std::string& text) {
  // The extra place holds the terminator, which the length of -1 makes MultiByteToWideChar convert
  // as well. For "abc" the buffer is 4 long, n is 4 and the result is cut to 3; a failed call
  // returns 0 and gives an empty string.
  std::wstring out(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

// The result points into sPath and lives no longer than it does; a path without a backslash comes
// back whole.
const char* FileNamePart(const char* sPath) {
  const char* slash = strrchr(sPath, '\\');
  return slash ? slash + 1 : sPath;
}

// Chooses and opens the report, asking again where it cannot be created.
// False (with the exit code) when the program must end without a report.
bool OpenReport(std::wstring* pFileNameText, int* pExitCode) {
  // Each round picks a path and tries to open it, until a report is open or a failed lookup or an
  // ended dialog returns false.
  for (;;) {
    char sDesktop[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, sDesktop, CSIDL_DESKTOPDIRECTORY, FALSE) || !*sDesktop) {
      OutputDebugStringA("SHGetSpecialFolderPath failed\n");
      *pExitCode = static_cast<int>(CommDlgExtendedError());
      return false;
    }
    std::string sPath;
    if (!g_Options.bHaveOutputFolder) {
      char sFile[MAX_PATH];
      // sFile is both the name the dialog proposes and the buffer that takes the chosen path.
      snprintf(sFile, sizeof sFile, "%s", GP_REPORT_FILE_NAME);
      OPENFILENAMEA ofn = {};
      ofn.lStructSize = sizeof ofn;
      // The filter is a list of description and pattern pairs that must end with two zero
      // characters; the literal's own terminator is the second.
      ofn.lpstrFilter = "Text File (*.txt)\0*.txt\0";
      ofn.lpstrFile = sFile;
      ofn.nMaxFile = sizeof sFile;
      ofn.lpstrInitialDir = sDesktop;
      ofn.lpstrDefExt = "txt";
      ofn.Flags = OFN_OVERWRITEPROMPT;
      if (!GetSaveFileNameA(&ofn)) {
        const DWORD dwError = GetLastError();
        char sLine[80];
        snprintf(sLine, sizeof sLine, "GetSaveFileName failed. Reason:%lu,%lu", dwError, CommDlgExtendedError());
        OutputDebugStringA(sLine);
        *pExitCode = static_cast<int>(dwError);
        return false;
      }
      sPath = sFile;
      *pFileNameText = Widen(FileNamePart(sFile));
    } else if (!g_Options.sOutputFolder.empty() && g_Options.sOutputFolder[0] == '*') {
      char sProgram[MAX_PATH] = "";
      GetModuleFileNameA(nullptr, sProgram, sizeof sProgram);
      if (char* slash = strrchr(sProgram, '\\')) slash[1] = '\0';
      sPath = std::string(sProgram) + GP_REPORT_FILE_NAME;
      *pFileNameText = Widen(sPath);
    } else {
      // The folder is joined as "Path" is: a separator unless it ends with one.
      sPath = g_Options.sOutputFolder;
      // An empty folder gets no separator, so the bare report name is then opened in the current
      // directory.
      if (!sPath.empty() && sPath.back() != '\\') sPath += '\\';
      sPath += GP_REPORT_FILE_NAME;
      *pFileNameText = Widen(GP_REPORT_FILE_NAME);
    }
    // Others may read the report while it is being written, but not write to it.
    g_pReport = _fsopen(sPath.c_str(), "wt", _SH_DENYWR);
    if (g_pReport) return true;
    // After a failed open the next round goes to the save dialog, even when the options gave a
    // folder.
    g_Options.bHaveOutputFolder = false;
  }
}

// The system's HID interface class as text; false when it cannot be read.
bool ReadHidGuid(GUID* pGuid, char (&sText)[40]) {
  const bool bKnown = ReadHidClassGuid(pGuid);
  snprintf(sText, sizeof sText, "%s", GuidText(bKnown ? pGuid : nullptr).c_str());
  return bKnown;
}

constexpr char kExpectedHidGuid[] = "{4D1E55B2-f16F-11CF-88CB-001111000030}";

// The checks; false when the user cancelled.
bool RunChecks(bool* pbHidServiceRunning) {
  ULONG ulConfigFault = 0;
  CheckZephInstallation();
  CheckHidService(pbHidServiceRunning, &ulConfigFault);
  // StepProgress answers true for a cancel, while this function answers false for one.
  if (StepProgress(1)) return false;
  ConnectToZeph();
  if (StepProgress(1)) return false;
  EnumerateDevices();
  if (StepProgress(1)) return false;
  ConfigManagerPass();
  GUID hidGuid = {};
  char sHidGuid[40];
  const bool bHaveHidGuid = ReadHidGuid(&hidGuid, sHidGuid);
  // Case is ignored because the two texts may differ in the case of their hex letters.
  if (_stricmp(sHidGuid, kExpectedHidGuid) != 0) {
    Out("HID guid %s differs from expected value %s\n\n", sHidGuid, kExpectedHidGuid);
    ReportProblem(ProblemHidGuidIncorrect);
  }
  if (StepProgress(1)) return false;
  InterfacePasses(bHaveHidGuid ? &hidGuid : nullptr);
  Out("\n");
  if (!MakerProductSeenPresent()) ReportProblem(ProblemNoDevicesPluggedIn);
  CheckDeviceStates();
  CheckPhantoms();
  AnalyseZephDump();
  // CheckHidService found these two results near the start; they are reported here, after the
  // other checks have written theirs.
  if (!*pbHidServiceRunning) ReportProblem(ProblemHidServiceNotRunning);
  if (ulConfigFault != 0) ReportProblem(ProblemSvcConfigFaulty);
  // This call has to stay last: it writes "No Problems Detected" if no earlier call has recorded a
  // problem code.
  ReportProblem(ProblemNone);
  return true;
}

// The closing part; false when the user cancelled.
bool WriteClosingPart(const char* sCommandLine, bool bHidServiceRunning) {
  Out("\n******************** Problem detection and diagnosis complete\n\n");
  Out("GearProbe %s\n\n", sCommandLine);
  if (g_Options.bDeviceIdsGiven) {
    for (ULONGLONG id : g_Options.deviceIds) Out("Velmaris device: %08llx\n", id);
    Out("\n");
  }
  if (bHidServiceRunning) Out("Hid Service is running and Ok\n\n");
  ListZephInstallation();
  ListClassFilters();
  ListZephDevices();
  if (StepProgress(1)) return false;
  ListDeviceTree();
  if (StepProgress(1)) return false;
  ListZephDump();
  if (!g_Options.bQuick) {
    if (StepProgress(1)) return false;
    ScanSetupLogs();
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int) {
  const char* sCommandLine = lpCmdLine ? lpCmdLine : "";
  OutputDebugStringA("GearProbe - Entry.\n");
  // OpenReport reads the output folder from g_Options, so the options must be parsed before it
  // runs.
  ParseCommandLine(sCommandLine, false);

  std::wstring sFileNameText;
  int exitCode = 0;
  if (!OpenReport(&sFileNameText, &exitCode)) return exitCode;
  StartProgress(sFileNameText);
  Out("Tarvello GearProbe %d.%d.%d started - ", GP_VERSION_MAJOR, GP_VERSION_MINOR, GP_VERSION_BUILD);
  WriteDateAndTime("%s %s\n\n");
  // The second parse runs with the report open; during the first, Out had no stream and dropped
  // its text.
  ParseCommandLine(sCommandLine, true);

  if (g_Options.bShowText) {
    Out("Showing text for all possible problems\n\n");
    ShowAllProblemTexts();
  } else {
    bool bHidServiceRunning = true;
    // Cancelled checks skip the closing part. Its own result is not needed, since
    // ProgressCancelled is asked below.
    if (RunChecks(&bHidServiceRunning)) WriteClosingPart(sCommandLine, bHidServiceRunning);
  }

  Out("\n");
  if (ProgressCancelled()) {
    Out("GearProbe cancelled by user");
  } else {
    Out("GearProbe finished");
    FinishProgress();
    Sleep(500);  // the full bar stays in view a moment
  }
  WriteDateAndTime(" - %s %s\n");
  fclose(g_pReport);
  // With the pointer cleared, a later Out call does nothing instead of writing to a closed stream.
  g_pReport = nullptr;
  StopProgress();
  // A cancelled run also returns 0; other exit codes come from OpenReport.
  return 0;
}
