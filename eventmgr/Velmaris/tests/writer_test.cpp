// The user settings file as the event manager writes it: one table of
// fixture documents and attached devices over the layout the writer keeps,
// failed saves that leave the file and the document as they were, the
// option copy and the mouse driver type of a commit and a roll-back, the
// audio device's settings, and the help links.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "NullObjects.h"
#include "UserXmlWriter.h"

namespace {

using namespace velmaris;
using namespace velmaristest;
using fakewrapper::Fake;

// The path is built from the roaming application data folder of the running account, and the TRUE
// makes the shell create that folder when it is absent. The subfolders after it are not created
// here.
std::wstring SavedFile() {
  wchar_t appData[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE);
  return std::wstring(appData) + L"\\Tarvello\\Velmaris\\user.xml";
}

// A description of one device model with the buttons given.
std::string Described(LONG deviceClass, LONG model, const std::string& attributes, const std::string& inner) {
  // The model and class go in as decimal text, while attributes and inner are pasted as raw XML. A
  // caller therefore hands over complete, already escaped markup, such as NoSWSupport="1" for the
  // attributes.
  return "<Devices><Device Model=\"" + std::to_string(model) + "\" Class=\"" + std::to_string(deviceClass) +
         "\" DisplayName=\"Dev\" NumberOfButtons=\"8\" " + attributes + ">" + inner + "</Device></Devices>";
}
// The number is written twice, as the button's Number and as the trigger's Button parameter, so
// the two cannot disagree. The name is not escaped: a quotation mark has to arrive as an entity,
// as the name of button 3 in the layout table does.
std::string Button(int number, const std::string& name, const std::string& state) {
  return "<Button Number=\"" + std::to_string(number) + "\" Name=\"" + name +
         "\"><Trigger Class=\"ButtonPress\"><Param Button=\"" + std::to_string(number) + "\"/>" + state +
         "</Trigger></Button>";
}
std::string Buttons(const std::string& buttons) { return "<Buttons>" + buttons + "</Buttons>"; }
// The smallest state a button needs here: it names its handler set and has no handlers of its own.
// Handler elements expected under it in a saved file therefore have to come from the set.
const std::string kState = "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Mine\"/>";

// Adds to the model fixture a real settings file on disk. A test attaches devices, edits through
// host_ and compares the bytes that a save left behind.
class Writer : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    // A user.xml left by an earlier run would otherwise be read back by Save as if this test had
    // written it.
    DeleteFileW(SavedFile().c_str());
  }
  void TearDown() override {
    Model::TearDown();
    // Comes after the base class has taken the model down, so a file written as late as that is
    // removed too.
    DeleteFileW(SavedFile().c_str());
  }
  IDevice* Attach(LONG deviceClass, LONG model, DWORD handle) {
    // The handle's class and model are reported before the host is given the handle, because
    // AddDevice receives nothing but the handle and has to learn the rest from what was reported.
    ReportDevice(handle, deviceClass, model);
    return host_.AddDevice(handle);
  }
  // Gives back what is on disk after the attempt and not whether it succeeded. After a failed save
  // that is the content of the last good one, which the failure test relies on.
  std::string Save() {
    host_.SaveUserSettings();
    return zephtest::ReadFileBytes(SavedFile());
  }
};

TEST_F(Writer, TheLayoutKeepsWhatTheUserHadAndWritesWhatIsAttached) {
  const std::wstring tool = temp_.Path() + L"Tool.exe";
  // The program path resolved in the backslash case has to name an existing file; two bytes of
  // content are enough for that.
  ASSERT_TRUE(zephtest::WriteFileBytes(tool, "MZ"));
  std::string app = "<App>";
  // Builds the expected App text from the temporary path: lower case, with each backslash doubled.
  // A path C:\T\Tool.exe gives c:\\t\\tool.exe between the tags.
  for (char c : zephtest::Narrow(Text(tool.c_str()).ToLower().c_str())) app += c == '\\' ? std::string(2, c) : std::string(1, c);
  app += "</App>";
  struct Device {
    // The table gives the class as a number and the saved file as a string: the expected texts
    // pair 1 with PointingDevice, 3 with Receiver and 5 with AudioDevice.
    LONG deviceClass;
    // Written in hexadecimal in the table but in decimal in the XML, so the two must be changed
    // together: 0x100010 is Model="1048592", 0x500001 is 5242881.
    LONG model;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<Device, std::string>> descriptions;  // class, model; the description
    std::string user;                                           // "user.xml" before, empty for none
    std::vector<Device> attached;
    // Runs after the devices are attached and before the save; nullptr means that the case edits
    // nothing.
    std::function<void(CEventMgr&)> edit;
    // Fragments are matched byte for byte, including CRLF line ends and indentation. In the
    // renaming case the name a=b is expected as a, and say "hi" now as Name="say hi" followed by a
    // separate empty attribute now.
    std::vector<std::string> present, absent;
    // Each fragment is looked for behind the end of the one before it, so the list states an order
    // and not just presence.
    std::vector<std::string> inOrder;
    std::vector<std::pair<std::string, size_t>> counted;
  } cases[] = {
      {"without user.xml: the three sections in order under Source",
       {{{1, 0x100010}, Described(1, 0x100010, "", "")}},
       "",
       {{1, 0x100010}},
       [](CEventMgr& host) { host.SetOptionText(L"Speedy", L"1"); },
       {"<UserOption Name=\"Speedy\">1</UserOption>",
        "<Device DisplayName=\"Dev\" Class=\"PointingDevice\" Model=\"1048592\" NumberOfButtons=\"8\" ConnectionID=\"\">"},
       {},
       {"?>\r\n<Source>", "<UserOptions>", "<Apps/>", "<Devices>", "</Source>"}},
      {"two devices of one model share one element",
       {{{1, 0x100011}, Described(1, 0x100011, "", "")}},
       "",
       {{1, 0x100011}, {1, 0x100011}},
       nullptr,
       {},
       {},
       {},
       {{"Model=\"1048593\"", 1}, {"<Device ", 1}}},
      {"a device without software support is not written and its element stays",
       {{{1, 0x100012}, Described(1, 0x100012, "NoSWSupport=\"1\"", Buttons(Button(1, "One", kState)))}},
       "<Source><Devices><Device Model=\"1048594\" Mark=\"kept\"><Param X=\"1\"/></Device></Devices></Source>",
       {{1, 0x100012}},
       nullptr,
       {"<Device Model=\"1048594\" Mark=\"kept\">\r\n      <Param X=\"1\"/>\r\n    </Device>"},
       {"LowBatPercentLevel", "<Buttons"},
       {}},
      {"SwapButtons is never written under the device's Param",
       {{{1, 0x100013}, Described(1, 0x100013, "", "<Param SwapButtons=\"1,2\"/>")}},
       "<Source><Devices><Device Model=\"1048595\"><Param SwapButtons=\"2,1\" Y=\"2\"/></Device></Devices></Source>",
       {{1, 0x100013}},
       nullptr,
       {"Y=\"2\""},
       {"SwapButtons"},
       {}},
      {"backslashes doubled in UserOption and App, the override's App as its key",
       {{{1, 0x100014}, Described(1, 0x100014, "",
                                  Buttons(Button(1, "One", "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Mine\">"
                                                           "<AppOverride App=\"C:\\Some\\Prog.exe\" HandlerSet=\"Blank\"/>"
                                                           "</TriggerState>")))}},
       "<Source><UserOptions><UserOption Name=\"Old\">a\\\\b</UserOption></UserOptions></Source>",
       {{1, 0x100014}},
       [&](CEventMgr& host) {
         // The value holds single backslashes, C:\dir\sub, and the file must show them doubled.
         // The option Old starts out doubled in user.xml and must come back with the same two, not
         // four.
         host.SetOptionText(L"Folder", L"C:\\dir\\sub");
         host.SetOptionText(L"Empty", L"");
         Text key;
         // Called for its side effect: resolving the program is what puts it in the Apps section.
         // The key it returns is not looked at.
         host.ResolveProgramPath(tool.c_str(), key);
       },
       {"<UserOption Name=\"Old\">a\\\\b</UserOption>", "<UserOption Name=\"Folder\">C:\\\\dir\\\\sub</UserOption>",
        app, "<AppOverride App=\"prog.exe\" HandlerSet=\"Blank\"/>"},
       {},
       {}},
      {"HandlerSetGroup and DefaultHandlerSet give way to HandlerSet",
       {{{1, 0x100015}, Described(1, 0x100015, "", Buttons(Button(1, "One", "<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Blank\"/>")))}},
       "<Source><Devices><Device Model=\"1048597\"><Buttons><Button Number=\"1\"><Trigger>"
       "<TriggerState Name=\"ButtonDownUp\" HandlerSetGroup=\"G\" DefaultHandlerSet=\"Blank\" HandlerSet=\"Mine\"/>"
       "</Trigger></Button></Buttons></Device></Devices></Source>",
       {{1, 0x100015}},
       nullptr,
       {},
       {"HandlerSetGroup", "DefaultHandlerSet"},
       {"<TriggerState Name=\"ButtonDownUp\" HandlerSet=\"Mine\">", "<Handler Class=\"Recorder\">"}},
      {"a renamed button keeps its Name; new ones are cut at = and at a quote before a blank",
       {{{1, 0x100016}, Described(1, 0x100016, "",
                                  Buttons(Button(1, "New name", kState) + Button(2, "a=b", kState) +
                                          Button(3, "say &quot;hi&quot; now", kState)))}},
       "<Source><Devices><Device Model=\"1048598\"><Buttons><Button Number=\"1\" Name=\"Old name\"/>"
       "</Buttons></Device></Devices></Source>",
       {{1, 0x100016}},
       nullptr,
       {"<Button Number=\"1\" Name=\"Old name\">", "<Button Number=\"2\" Name=\"a\">",
        "<Button Number=\"3\" Name=\"say hi\" now=\"\">"},
       {"New name"},
       {}},
      {"devices not attached stay; audio device and receiver by their class strings",
       {},
       "<Source><Devices><Device Model=\"999\" Class=\"KeyboardDevice\"><Param Z=\"3\"/></Device></Devices></Source>",
       {{5, 0x500001}, {3, 0x300001}},
       nullptr,
       {"<Device Model=\"999\" Class=\"KeyboardDevice\">\r\n      <Param Z=\"3\"/>",
        "<Device Class=\"AudioDevice\" Model=\"5242881\">", "SpeakerVolPos=\"32767\"",
        "<Device Class=\"Receiver\" Model=\"3145729\">"},
       {},
       {"Model=\"999\"", "AudioDevice", "Receiver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Descriptions are in place before any device is attached, since a device gets its buttons and
    // attributes from the description of its class and model.
    for (const auto& [device, xml] : c.descriptions) PutDescription(device.deviceClass, device.model, xml);
    if (!c.user.empty()) {
      PutUserFile(c.user);
      // Putting the file on disk does not change the host; this call loads it into the user
      // document, from which the save takes over the existing elements.
      host_.ReadUserOptions();
    }
    // Incremented before use, so the first device gets 0x401. Distinct handles are what make two
    // entries of one model two devices.
    DWORD handle = 0x400;
    for (const Device& device : c.attached) ASSERT_TRUE(Attach(device.deviceClass, device.model, ++handle));
    if (c.edit) c.edit(host_);
    const std::string saved = Save();
    // An empty fragment is skipped because a search for it succeeds in any text and would prove
    // nothing.
    for (const std::string& part : c.present)
      if (!part.empty()) {
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
      }
    // Has no such guard: an empty fragment here would be found at position 0 and fail the case.
    for (const std::string& part : c.absent) EXPECT_EQ(saved.find(part), std::string::npos) << part << "\n" << saved;
    size_t at = 0;
    for (const std::string& part : c.inOrder) {
      const size_t found = saved.find(part, at);
      EXPECT_NE(found, std::string::npos) << part << " in order\n" << saved;
      // The position moves only on a match. After a missing fragment the following ones are still
      // searched from the last match, so one gap does not fail them all.
      if (found != std::string::npos) at = found + part.size();
    }
    // The count is exact. The blank in "<Device " keeps the enclosing <Devices> from being
    // counted, so two devices of one model must give 1.
    for (const auto& [part, count] : c.counted) EXPECT_EQ(zephtest::Occurrences(saved, part), count) << part << "\n" << saved;
    // The next case starts from an empty document without devices.
    host_.ReleaseModel();
    // Otherwise a case whose save wrote nothing would be judged by the file of the case before.
    DeleteFileW(SavedFile().c_str());
    // The writer keeps the elements of devices that are not attached, so without this the devices
    // of one case would turn up in the file of the next.
    host_.UserDocument().Document().Clear();
  }
}

// A save that cannot be complete writes nothing and leaves the document as
// the last good save left it; a file that cannot be replaced stays as it
// was; the next good save still holds the device that is not attached.
TEST_F(Writer, AFailedSaveLeavesTheFileAsItWasAndTheNextSaveKeepsWhatIsNotAttached) {
  PutDescription(1, 0x100020, Described(1, 0x100020, "", Buttons(Button(1, "One", kState))));
  // Model 999 is never attached in this test. Its element lives in the user document alone, so a
  // save that damaged the document would lose it for good.
  PutUserFile("<Source><Devices><Device Model=\"999\"><Param Z=\"3\"/></Device></Devices></Source>");
  host_.ReadUserOptions();
  IDevice* device = Attach(1, 0x100020, 0x500);
  // The index counts from 0, so this is the button with Number 1. The check also covers the
  // pointers that are followed below.
  ASSERT_TRUE(device && device->GetButton(0) && device->GetButton(0)->GetTrigger());
  const std::string good = Save();
  ASSERT_NE(good.find("<Device Model=\"999\">"), std::string::npos) << good;

  // A trigger state without a handler set.
  zephhost::NullTriggerState stray;
  ITrigger* trigger = device->GetButton(0)->GetTrigger();
  // The trigger is given the address of a local object, which therefore has to be taken out again
  // before the test ends, as the trigger belongs to a device that outlives it.
  trigger->AddState(&stray);
  // Set before the failing save, so that there is a change which must reach neither the file nor
  // the document, yet must not be lost: the last save has to write it.
  host_.SetOptionText(L"After", L"1");
  EXPECT_EQ(Save(), good);
  EXPECT_TRUE(host_.UserDocument().FindElement(L"Device", L"Model", L"999", nullptr));
  EXPECT_FALSE(host_.UserDocument().FindElement(L"UserOption", L"Name", L"After", nullptr)) << "nothing of it";
  // Ends the first cause of failure. If the state stayed, the next save would fail because of it
  // and the locked file would not be tested.
  trigger->RemoveState(&stray);

  // The file held open without sharing cannot be replaced.
  HANDLE held = CreateFileW(SavedFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Save is not used here: a share mode of 0 also shuts out reading, so the handle has to be
  // closed before the file can be compared.
  host_.SaveUserSettings();
  CloseHandle(held);
  EXPECT_EQ(zephtest::ReadFileBytes(SavedFile()), good);

  const std::string next = Save();
  EXPECT_NE(next.find("<Device Model=\"999\">\r\n      <Param Z=\"3\"/>"), std::string::npos) << next;
  // The option was held by the host through both failed saves and is written now that nothing
  // stands in the way.
  EXPECT_NE(next.find("<UserOption Name=\"After\">1</UserOption>"), std::string::npos) << next;
}

// The option copy of the last commit comes back with a roll-back, and so
// does the global mouse driver type the commit read: 0 as 0, 2 and 3 as 2,
// anything else (a failed read too) as 1.
TEST_F(Writer, ARollBackReturnsTheOptionsAndTheDriverTypeOfTheLastCommit) {
  struct Case {
    std::optional<LONG> read;  // none: the read fails
    LONG sent;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    const std::string what = c.read ? std::to_string(*c.read) : "failed read";
    // Drops the answer or failure set for the round before; a leftover failure would otherwise
    // remain beside the new answer.
    Fake().Clear();
    if (c.read) Fake().answers[13] = {*c.read};
    else Fake().failures[13] = static_cast<QD_STATUS>(0x80000001);
    // The text differs in each round, for example "committed 2" and then "committed 3", so a copy
    // left from an earlier commit cannot pass for this one.
    host_.SetOptionText(L"Opt", L"committed " + Text(what.c_str()));
    // The first argument chooses between the two ends of an edit: true commits, here taking the
    // option copy and reading the driver type, and false further down rolls back.
    host_.EndSettingsEdit(true, true);
    host_.SetOptionText(L"Opt", L"edited");
    host_.SetOptionText(L"New", L"edited");
    // Throws away what was sent up to now, so the comparison below sees the messages of the
    // roll-back alone.
    fakewrapper::TakeSent();
    host_.EndSettingsEdit(false, true);
    // The whole list is compared, so exactly one message may go out. A read of 3 must give {14, 2,
    // 0} and a failed read {14, 1, 0}.
    EXPECT_EQ(fakewrapper::TakeSent(), (std::vector<std::vector<LONG>>{{14, c.sent, 0}})) << what;
    Text text;
    EXPECT_TRUE(host_.GetOptionText(L"Opt", text, false));
    EXPECT_EQ(text, L"committed " + Text(what.c_str()));
    // An option first set after the commit is not in the copy and has to vanish. The host is
    // shared by all rounds, so one that stayed would enter the next commit.
    EXPECT_FALSE(host_.GetOptionText(L"New", text, false)) << what;
  }
}

TEST_F(Writer, TheAudioDeviceKeepsItsPositionsAndSwitches) {
  auto* audio = dynamic_cast<IAudioDevice*>(Device(5, 0x500002));
  ASSERT_TRUE(audio);
  // A new device has defaults for both positions before anything is stored: 32767 for the speaker
  // and 0 for the microphone.
  EXPECT_EQ(audio->GetSpeakerVolumePosition(), 32767);
  EXPECT_EQ(audio->GetMicrophoneVolumePosition(), 0);
  struct Case {
    bool (IAudioDevice::*set)(ULONG);
    LONG (IAudioDevice::*get)();
    LONG before;
  } positions[] = {{&IAudioDevice::SetSpeakerVolumePosition, &IAudioDevice::GetSpeakerVolumePosition, 32767},
                   {&IAudioDevice::SetMicrophoneVolumePosition, &IAudioDevice::GetMicrophoneVolumePosition, 0}};
  for (const Case& c : positions) {
    // The range is 0 to 65535 inclusive. 65536 is refused and must leave the old value standing,
    // not a wrapped 0 or a clamped 65535.
    EXPECT_FALSE((audio->*c.set)(65536));
    EXPECT_EQ((audio->*c.get)(), c.before);
    EXPECT_TRUE((audio->*c.set)(65535));
    EXPECT_EQ((audio->*c.get)(), 65535);
  }
  EXPECT_EQ(audio->GetEnableQCM(true), 1);
  // The argument is only the answer for an unset value and is not stored by reading: the call with
  // true before this one does not turn this answer into 1.
  EXPECT_EQ(audio->GetEnableQCM(false), 0);
  audio->SetEnableQCM(7);
  // Once set, the stored number wins over the argument and comes back as it is, 7 and not 1.
  EXPECT_EQ(audio->GetEnableQCM(false), 7);
  audio->SetMicrophoneId(L"mic 1");
  EXPECT_EQ(audio->GetMicrophoneId(), L"mic 1");
  EXPECT_TRUE(audio->ActivateDevice()) << "without the communication manager";

  // Silence music: true by default, false as read from a fresh store, and
  // that read is the current value a commit keeps.
  EXPECT_TRUE(audio->GetSilenceMusic(true));
  // The order of these two reads matters: this last one leaves false as the current value,
  // SaveSettings keeps it, and the roll-back below turns the later true back into "0".
  EXPECT_FALSE(audio->GetSilenceMusic(false));
  audio->SaveSettings();
  audio->SetSilenceMusic(true);
  audio->RestoreSettings();
  Text stored;
  audio->GetParam(L"SilenceMusic", stored);
  EXPECT_EQ(stored, L"0");
  // Without a commit a roll-back writes back the first value, true.
  auto* fresh = dynamic_cast<IAudioDevice*>(Device(5, 0x500002, 0x101));
  fresh->SetSilenceMusic(false);
  fresh->RestoreSettings();
  // The variable still holds "0" from the first device, so the "1" expected next can only come
  // from this read.
  fresh->GetParam(L"SilenceMusic", stored);
  EXPECT_EQ(stored, L"1");
}

// Help links: the first of a name, found without regard to case; the
// links before an incomplete one stay and the reading ends there.
TEST_F(Writer, HelpLinksUpToTheFirstIncompleteOne) {
  const std::wstring links = temp_.Path() + L"HelpLinks.xml";
  ASSERT_TRUE(zephtest::WriteFileBytes(
      links,
      "<HelpLinks><HelpLink Name=\"First\" CHMFile=\"a\" HTMLLink=\"p1\"/>"
      "<HelpLink Name=\"FIRST\" CHMFile=\"b\" HTMLLink=\"p2\"/><HelpLink Name=\"Second\" CHMFile=\"c\" HTMLLink=\"p3\"/>"
      "<HelpLink Name=\"Broken\" CHMFile=\"d\"/><HelpLink Name=\"After\" CHMFile=\"e\" HTMLLink=\"p5\"/></HelpLinks>"));
  // The fixture rows cover the first of two equal names, a complete link, the incomplete one and a
  // complete link behind it, which must not be found either.
  struct Case {
    const char* document;
    const wchar_t* name;
    const wchar_t* chm;  // null: no link
    const wchar_t* link;
  } cases[] = {
      {"fixture", L"first", L"a", L"p1"},      {"fixture", L"Second", L"c", L"p3"},
      {"fixture", L"Broken", nullptr, nullptr}, {"fixture", L"After", nullptr, nullptr},
      {"product", L"velmarishelpcenter", L"Velmaris", L"help_center"},
  };
  for (const Case& c : cases) {
    // A new host for each row, so links read from one document cannot answer for another.
    CEventMgr host;
    const std::wstring path = std::string(c.document) == "product" ? zephtest::ProductDir() + L"HelpLinks.xml" : links;
    host.HelpDocument().SetCustomizationFile(path.c_str(), nullptr);
    IHelpLink* found = host.FindHelpLink(c.name);
    // Both outputs are filled before the call because a name without a link must leave them alone:
    // the caller's default help file and the empty link are checked after a miss.
    Text chm = L"Velmaris.CHM", link;
    // The result is 1 for a hit and for a miss alike, so it does not tell whether the link exists;
    // the outputs or FindHelpLink do.
    EXPECT_EQ(host.GetHelpLinkTargets(c.name, chm, link), 1);
    if (!c.chm) {
      EXPECT_EQ(found, nullptr) << zephtest::Narrow(c.name);
      EXPECT_EQ(chm, L"Velmaris.CHM");
      EXPECT_EQ(link, L"");
      continue;
    }
    ASSERT_TRUE(found) << zephtest::Narrow(c.name);
    EXPECT_EQ(found->GetCHMFile(), c.chm);
    EXPECT_EQ(chm, c.chm);
    EXPECT_EQ(link, c.link);
  }
}

}  // namespace
