#include "LensaWorld.h"

namespace vmtest {

std::wstring LensaProgram::ModelFolder() const {
  return program.installation->Root() + L"Devices\\PointingDevice\\1000093\\";
}

::testing::AssertionResult LensaProgram::Start(const std::function<void(LensaProgram&)>& prepare,
                                               const std::function<void(Stage&)>& stage) {
  if (!program.Make()) return ::testing::AssertionFailure() << "no program stage";
  prepare(*this);
  Stage& staged = *program.stage;
  if (!lensa.Start(staged)) return ::testing::AssertionFailure() << "no world";
  if (!seen.Delete()) return ::testing::AssertionFailure() << "the seen models stay";
  stage(staged);
  SetEnvironmentVariableW(L"VMTEST_REAL_ZEPHAPI", staged.RealLibrary().c_str());
  if (!lensa.Plug()) return ::testing::AssertionFailure() << "the mouse did not come";
  run = std::make_unique<VelmarisRun>(staged);
  return StartWithMouse(*run, staged, duid);
}

void LensaProgram::Stop() {
  CloseRun(run);
  EndMainProcess(main, true);
  lensa.World().Stop();
  program.Drop();
}

bool LensaWorld::Start(const Stage& stage) {
  if (!world_.Start() || !world_.Load("vmlensa.sim")) return false;
  const std::wstring dir = stage.Driver().Dir();
  for (const wchar_t* module : {L"ZEPHXPP", L"ZEPHHID"})
    if (!CopyFileW((ProductDir() + module + L".dll").c_str(), (dir + module + L".DLL").c_str(), FALSE)) return false;
  const std::wstring models = dir + L"Devices";
  return CreateDirectoryW(models.c_str(), nullptr) &&
         CopyFileW((TestDir() + L"zephsim\\vmlensa.ini").c_str(), (models + L"\\vmlensa.ini").c_str(), FALSE) &&
         deviceTable_.SetString(models) && port_.SetString(Widen(world_.Setting()));
}

std::vector<std::string> LensaWorld::FilterSet(const std::string& kind, const std::string& mouse) {
  std::vector<std::string> out;
  for (const std::string& line : world_.Do("filterset " + mouse + " hid-mouse").lines)
    if (line.rfind(kind + " ", 0) == 0) out.push_back(line);
  return out;
}

bool LensaWorld::Watched(int button, const std::string& mouse) {
  for (const std::string& line : FilterSet("watch", mouse)) {
    const Fields f = Parse(line);
    if (Value(f, "page") == 9 && Value(f, "first") <= static_cast<ULONGLONG>(button) &&
        static_cast<ULONGLONG>(button) <= Value(f, "last"))
      return true;
  }
  return false;
}

bool LensaWorld::AtTheMouse(int button, int value) {
  const auto lines = world_.Do("usage vmlensa hid-mouse 9 " + std::to_string(button) + " " + std::to_string(value)).lines;
  return !lines.empty() && Text(Parse(lines[0]), "sent") == "1";
}

}  // namespace vmtest
