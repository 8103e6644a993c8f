// The second keyboard's screens over a model of its memory and a display
// device that records what is sent: the code page that decides between text
// and picture, a missing background, the title's cut and scroll, and the
// writes of an update.
#include <gtest/gtest.h>

#include <string>

#include "DisplayTestKit.h"
#include "PellamLCDDisplayMgr.h"

namespace qktest {
namespace {

using qk1500::cCommandBuilder;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    UseKeyboard(Keyboard::Second, &device);
    resources.SetDevice(&device);
    ASSERT_TRUE(resources.BuildResources());
    builder.Attach(&resources);
    ASSERT_TRUE(builder.BuildPleaseWaitScreen() && builder.BuildInboxScreen() && builder.BuildMediaScreen());
    device.controlCalls.clear();
  }
  // The writes and slot commands of an update, "hot <sector> <word> <length>"
  // and "cmd <opcode> ...".
  std::vector<std::string> Update(const std::wstring& title, const std::wstring& artist = L"", LONG state = 1) {
    orn::cMediaEventNotification media;
    media.m_first = title.c_str();
    media.m_second = artist.c_str();
    media.m_state = state;
    media.m_length = 100;
    qk::cLCDDeviceChannel channel(&device, &resources);
    device.controlCalls.clear();
    EXPECT_TRUE(builder.UpdateMedia(media, false, false, channel));
    return Describe(device.controlCalls);
  }
  std::string TitleLine() const {
    const qk::cCommandSequence* s = builder.MediaSequence();
    std::string line;
    s->Walk([&](const qk::cAddress& a) {
      if (qk::cBaseResource* r = const_cast<qk1500::cPellamResourceMgr&>(resources).FindResourceAt(a))
        if (r->content.length == 34) line = r->Text();
    });
    return line;
  }

  zephhost::FakeDisplayDevice device{0x41, 0x4000B19};
  qk1500::cPellamResourceMgr resources;
  cCommandBuilder builder;
};

TEST_F(Screens, AGreekTitleIsAPictureWithTheWesternTableAndTextWithTheGreekOne) {
  const std::wstring greek = L"\x039a\x03b1\x03bb\x03b7\x03bc\x03ad\x03c1\x03b1";
  builder.SetPictureFolder(g_fixtures->second.folder + L"\\");
  builder.SetCodePage(1252);
  std::vector<std::string> sent = Update(greek);
  ASSERT_NE(builder.TextBitmap(), nullptr);
  EXPECT_EQ(builder.TextBitmap()->address.sector, 1);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "hot 1 0 512"), sent.end()) << "sector 1 whole";

  builder.SetCodePage(1253);
  sent = Update(greek + L" ");
  EXPECT_EQ(builder.TextBitmap(), nullptr);
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "hot 1 0 512"), sent.end());
  EXPECT_EQ(TitleLine().substr(0, 9), "\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1 ") << "the title in code page 1253";
  // The lines the picture stood for are still placed whole.
  const qk::cCommandSequence* s = builder.MediaSequence();
  s->Walk([&](const qk::cAddress& a) {
    const qk::cBaseResource* r = resources.FindResourceAt(a);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->state, qk::kBlockFree);
    EXPECT_LE(r->content.length, 34u);
  });
}

// The inbox draws its digits by address, holding no reference to them: its
// updates give none back either, so the cache saved after them reads back.
TEST_F(Screens, TheCacheSavedAfterInboxUpdatesReadsBack) {
  qk::cLCDDeviceChannel channel(&device, &resources);
  for (int count : {12, 3, 0}) ASSERT_TRUE(builder.UpdateInbox(count, false, channel)) << count;
  zephtest::TempDir dir;
  const std::wstring cache = dir.Path() + L"QK1500-flash.bin";
  ASSERT_TRUE(resources.SaveCache(cache.c_str(), false));
  qk1500::cPellamResourceMgr loaded;
  EXPECT_TRUE(loaded.LoadCache(cache.c_str()));
}

TEST_F(Screens, WithoutTheBackgroundTheTextLinesStay) {
  zephtest::TempDir empty;
  builder.SetPictureFolder(empty.Path());
  builder.SetCodePage(1252);
  const std::vector<std::string> sent = Update(L"\x039a\x03b1\x03bb\x03b7");
  EXPECT_EQ(builder.TextBitmap(), nullptr);
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "hot 1 0 512"), sent.end());
  EXPECT_EQ(TitleLine().substr(0, 5), "     ") << "what the table lacks shows as spaces";
}

TEST_F(Screens, TitlesAreCutAndLongOnesScrollWithTheirSeparator) {
  struct Case {
    std::string title, line;
  };
  const Case cases[] = {
      {"Seventeen chars!!", "Seventeen chars!!"},
      {"Eighteen chars ok!", "Eighteen chars ok! - "},
      {std::string(31, 'a'), std::string(31, 'a') + " - "},
      {std::string(40, 'b'), std::string(31, 'b') + " - "},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    line.resize(34, ' ');
    builder.UpdateTitle(qk::cNarrow(c.title.c_str()));
    qk::cCommandSequence sequence(&resources, qk::kSecondKinds);
    ASSERT_TRUE(builder.ComposeMediaSequence(sequence, qk::cNarrow(c.title.c_str()), 0));
    std::string title;
    sequence.Walk([&](const qk::cAddress& a) {
      if (qk::cBaseResource* r = resources.FindResourceAt(a))
        if (r->content.length == 34) title = r->Text();
    });
    EXPECT_EQ(title, line) << c.title;
    EXPECT_EQ(sequence.content.length, 50u);
    // The scroll block's count, or the drawing's.
    const bool scrolls = c.title.size() >= 18;
    EXPECT_EQ(sequence.content.data[2], scrolls ? 2 : 3) << c.title;
    if (scrolls) {
      ASSERT_EQ(sequence.content.data[3], 0x52) << c.title;
      EXPECT_EQ(sequence.content.data[6], std::min<size_t>(c.title.size() + 3, 34)) << c.title;
    }
  }
}

}  // namespace
}  // namespace qktest
