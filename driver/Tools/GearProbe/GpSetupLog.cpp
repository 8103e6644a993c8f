// The last step of the report: the device-installation logs' sections that
// name the maker's devices, the driver installers' logs, the service log
// and the appended files, each line prefixed with its file's digit. Large
// logs are read from their last 5,000,000 bytes and cut to their last 2000
// lines of output unless truncation is off.
#include "GearProbe.h"

#include <cctype>
#include <cstring>
#include <io.h>
#include <share.h>

#include "DrvSettings.h"

std::string ServiceLogPath();

namespace {

constexpr long long kTailBytes = 5000000;
constexpr ULONG kMaxOutputLines = 2000;
constexpr long long kStepBytes = 4096;

char g_cDigit = '0';

void Put(int c) {
  if (g_pReport) fputc(c, g_pReport);
}

// One file being read, with the position the progress steps follow.
struct tGpLogFile {
  FILE* pFile = nullptr;
  long long llPosition = 0;  // characters read since the start position
  long long llStepped = 0;   // where the last progress step was taken
  bool bCancelled = false;

  // The next character, a carriage return before a line end dropped as a
  // text-mode read drops it. The file is read in binary mode so that its
  // positions are its bytes whatever its line ends.
  int Get() {
    int c = fgetc(pFile);
    if (c == '\r') {
      const int next = fgetc(pFile);
      if (next == '\n')
        c = next;
      else if (next != EOF)
        ungetc(next, pFile);
    }
    if (c != EOF) ++llPosition;
    return c;
  }
  // At a line end: one progress step per 4096-byte boundary passed; false on
  // cancel.
  bool Step() {
    const long long llSteps = llPosition / kStepBytes - llStepped / kStepBytes;
    if (llSteps <= 0) return true;
    llStepped = llPosition;
    if (StepProgress(static_cast<ULONG>(llSteps))) bCancelled = true;
    return !bCancelled;
  }
};

// Case-blind search for the filter in a stream of characters.
class tGpFinder {
 public:
  explicit tGpFinder(const char* sText) : sText_(sText), fail_(strlen(sText) + 1, 0) {
    for (char& c : sText_) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (size_t i = 1, k = 0; i < sText_.size(); ++i) {
      while (k > 0 && sText_[i] != sText_[k]) k = fail_[k - 1];
      if (sText_[i] == sText_[k]) ++k;
      fail_[i] = k;
    }
  }
  void Feed(int c) {
    if (found_ || sText_.empty()) return;
    const char ch = static_cast<char>(tolower(c));
    while (k_ > 0 && ch != sText_[k_]) k_ = fail_[k_ - 1];
    if (ch == sText_[k_]) ++k_;
    if (k_ == sText_.size()) found_ = true;
  }
  bool Found() const { return found_ || sText_.empty(); }

 private:
  std::string sText_;
  std::vector<size_t> fail_;
  size_t k_ = 0;
  bool found_ = false;
};

struct tGpSection {
  int iLast;         // the last character read; EOF at the end of the file or on cancel
  bool bFound;       // the filter occurred
  long long llRead;  // characters read, line end and marker included
};

// Reads one section: up to and including the next marker that follows a
// line end (a marker at the very start of the run does not count).
tGpSection ReadSection(tGpLogFile& file, const char* sMarker, const char* sFilter) {
  tGpFinder finder(sFilter);
  const size_t cchMarker = strlen(sMarker);
  tGpSection section = {EOF, false, 0};
  bool bAfterLineEnd = false;
  size_t matched = 0;
  for (;;) {
    const int c = file.Get();
    if (c == EOF) break;
    ++section.llRead;
    finder.Feed(c);
    if (bAfterLineEnd && static_cast<unsigned char>(sMarker[matched]) == c) {
      if (++matched == cchMarker) {
        section.iLast = c;
        section.bFound = finder.Found();
        return section;
      }
      continue;
    }
    bAfterLineEnd = c == '\n';
    matched = 0;
    if (c == '\n' && !file.Step()) return {EOF, false, section.llRead};
  }
  section.bFound = finder.Found();
  return section;
}

// The characters of a copy: the line prefix at each line start while
// writing, each line counted, writing started once the lines to skip are
// passed.
struct tGpCopy {
  bool bWrite;        // the write flag
  bool bWriting;      // writing now
  ULONG ulSkip;       // lines to skip before writing
  ULONG ulLines = 0;  // lines counted
  bool bLineStart = true;

  // False on cancel.
  bool Char(tGpLogFile& file, int c) {
    if (bWriting && bLineStart) {
      Put(g_cDigit);
      Put('>');
      Put(' ');
    }
    bLineStart = false;
    if (bWriting) Put(c);
    if (c != '\n') return true;
    ++ulLines;
    bLineStart = true;
    if (!bWriting && bWrite && ulLines >= ulSkip) bWriting = true;
    return file.Step();
  }
};

bool HasDrive(const char* sName) { return isalpha(static_cast<unsigned char>(sName[0])) && sName[1] == ':'; }

// One run over one file. With the counter only measures it (never done);
// otherwise copies it (bWrite) or counts its output lines (a dry run).
// *pulLines: in, the lines to skip; out, the lines counted.
bool CopyFile(const char* sName, const char* sMarker, const char* sFilter, bool bWrite, ULONG* pulLines,
              ULONG* pulCounter) {
  std::string sPath;
  if (HasDrive(sName)) {
    sPath = sName;
  } else {
    char sFolder[MAX_PATH + 1] = "";
    const UINT n = GetSystemWindowsDirectoryA(sFolder, MAX_PATH);
    if (n == 0 || n > MAX_PATH) {
      if (!pulCounter) Out("GetSystemWindowsDirectory() failed with error %d\n\n", static_cast<int>(GetLastError()));
      return false;
    }
    sPath = std::string(sFolder) + "\\" + sName;
  }
  if (bWrite) Out("File %s:\n\n", sPath.c_str());
  tGpLogFile file;
  file.pFile = _fsopen(sPath.c_str(), "rb", _SH_DENYNO);
  if (!file.pFile) {
    if (!pulCounter) Out("Cannot read file %s (err=%d)\n\n", sPath.c_str(), static_cast<int>(GetLastError()));
    return false;
  }
  long long llSize = _filelengthi64(_fileno(file.pFile));
  if (llSize < 0) llSize = 0;
  if (pulCounter) {
    if (g_Options.bTruncate && llSize > kTailBytes) llSize = kTailBytes;
    *pulCounter += static_cast<ULONG>(llSize / kStepBytes * (g_Options.bTruncate ? 2 : 1) + 1);
    fclose(file.pFile);
    return false;
  }
  if (bWrite) g_cDigit = g_cDigit == '9' ? '1' : static_cast<char>(g_cDigit + 1);
  if (llSize > kTailBytes && g_Options.bTruncate) {
    if (bWrite) {
      Out("%c> ...scanning only last %d MB of %d MB log file...\n", g_cDigit, static_cast<int>(kTailBytes / 1000000),
          static_cast<int>(llSize / 1000000));
      Out("%c>\n", g_cDigit);
    }
    _fseeki64(file.pFile, -kTailBytes, SEEK_END);
  }
  tGpCopy copy = {bWrite, bWrite && *pulLines == 0, *pulLines};
  if (bWrite) {
    if (copy.ulSkip) Out("%c> ...omitted preceding %d lines of output (excessive output)...\n", g_cDigit, static_cast<int>(copy.ulSkip));
    Out("%c>\n", g_cDigit);
  }
  if (!sMarker || !sFilter) {
    for (int c; (c = file.Get()) != EOF;)
      if (!copy.Char(file, c)) {
        fclose(file.pFile);
        return false;
      }
  } else {
    const long long cchMarker = static_cast<long long>(strlen(sMarker));
    bool bPassedOver = false;
    for (int iLast = 0; iLast != EOF;) {
      fpos_t at;
      if (fgetpos(file.pFile, &at) != 0) {
        Out("fgetpos() failed on file %s, errno=%d\n\n", sPath.c_str(), errno);
        fclose(file.pFile);
        return false;
      }
      const long long llAt = file.llPosition;
      const tGpSection section = ReadSection(file, sMarker, sFilter);
      iLast = section.iLast;
      if (file.bCancelled) {
        fclose(file.pFile);
        return false;
      }
      if (!section.bFound) {
        bPassedOver = true;  // its reader took the next section's marker
        continue;
      }
      if (fsetpos(file.pFile, &at) != 0) {
        Out("fsetpos() failed on file %s, errno=%d\n\n", sPath.c_str(), errno);
        fclose(file.pFile);
        return false;
      }
      file.llPosition = llAt;
      if (bPassedOver && copy.bWriting) {
        Out("%c> %s", g_cDigit, sMarker);
        copy.bLineStart = false;
      }
      bPassedOver = false;
      long long llCopy = section.llRead - (iLast == EOF ? 0 : cchMarker);
      for (; llCopy > 0; --llCopy) {
        const int c = file.Get();
        if (c == EOF) break;
        if (!copy.Char(file, c)) {
          fclose(file.pFile);
          return false;
        }
      }
      if (copy.bWriting) Put('\n');
      ++copy.ulLines;
      copy.bLineStart = true;
    }
  }
  if (bWrite) Out("\n");
  fclose(file.pFile);
  *pulLines = copy.ulLines;
  return true;
}

// One file of the list; false when the user cancelled.
bool ScanFile(const char* sName, const char* sMarker, const char* sFilter, ULONG* pulCounter) {
  ULONG ulSkip = 0;
  if (g_Options.bTruncate || pulCounter) {
    if (StepProgress(0)) return false;
    ULONG ulLines = 0;
    if (!CopyFile(sName, sMarker, sFilter, false, &ulLines, pulCounter)) return !StepProgress(0);
    ulSkip = ulLines > kMaxOutputLines ? ulLines - kMaxOutputLines : 0;
  }
  if (StepProgress(1)) return false;
  CopyFile(sName, sMarker, sFilter, true, &ulSkip, nullptr);
  return !StepProgress(0);
}

// One pass of the file list: the counting pass (with the counter) or the
// write pass. False when the user cancelled.
bool ScanFileList(ULONG* pulCounter) {
  const bool bWritePass = pulCounter == nullptr;
  for (tGpDevice* p = g_pDeviceList; p; p = p->pNext) {
    if (p->ulDevInst == 0 && !p->sInstanceId.empty() && p->usProductId) p->bLogsWanted = true;
    if (!p->bLogsWanted) continue;
    if (bWritePass) Out("******* Logfiles for problem devinst %s:\n", p->sInstanceId.c_str());
    const char* sId = p->sInstanceId.c_str();
    if (!ScanFile("setupapi.log", "[", sId, pulCounter) || !ScanFile("inf\\setupapi.app.log", ">>>  [", sId, pulCounter) ||
        !ScanFile("inf\\setupapi.dev.log", ">>>  [", sId, pulCounter))
      return false;
    Out("\n");
  }
  if (bWritePass) Out("******* Logfiles for all devices:\n");
  char sVendor[8];
  snprintf(sVendor, sizeof sVendor, "%04X", static_cast<unsigned>(MakerVendorId));
  const std::string sServiceLog = ServiceLogPath();
  const struct {
    const char* sName;
    const char* sMarker;
  } files[] = {
      {"setupapi.log", "["},          {"tdpinst.log", nullptr},          {"setuperr.log", nullptr},
      {"inf\\setupapi.app.log", ">>>  ["}, {"inf\\setupapi.dev.log", ">>>  ["}, {"wdf01005inst.log", nullptr},
      {"wdf01007inst.log", nullptr},  {"wdf01009inst.log", nullptr},     {"TkmdfCoInst.log", nullptr},
      {sServiceLog.c_str(), nullptr},
  };
  for (const auto& f : files)
    if (!ScanFile(f.sName, f.sMarker, f.sMarker ? sVendor : nullptr, pulCounter)) return false;
  for (const std::string& sAppended : g_Options.appended)
    if (!ScanFile(sAppended.c_str(), nullptr, nullptr, pulCounter)) return false;
  return true;
}

}  // namespace

void ScanSetupLogs() {
  ULONG ulCounted = 0;
  if (!ScanFileList(&ulCounted)) return;
  RescaleProgress(ulCounted);
  ScanFileList(nullptr);
}
