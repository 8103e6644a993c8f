#include "FakeMusicPlayer.h"

#include <objbase.h>

namespace zephtest {

namespace {

const CLSID kPlayerClass = {0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
const IID kPlayerApp = {0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
const IID kPlaylist = {0x3D5E072F, 0x2A77, 0x4B17, {0x9E, 0x73, 0xE0, 0x3B, 0x77, 0xCC, 0xCC, 0xA9}};

// Slots 3 to 6 are IDispatch's in the real interfaces.
class Playlist final : public SlotObject<FakeMusicPlayer, Playlist> {
 public:
  explicit Playlist(FakeMusicPlayer* owner) : SlotObject(owner, "playlist", kPlaylist) {}
  ZEPH_UNUSED_SLOT(3) ZEPH_UNUSED_SLOT(4) ZEPH_UNUSED_SLOT(5) ZEPH_UNUSED_SLOT(6) ZEPH_UNUSED_SLOT(7)
  ZEPH_UNUSED_SLOT(8) ZEPH_UNUSED_SLOT(9) ZEPH_UNUSED_SLOT(10) ZEPH_UNUSED_SLOT(11) ZEPH_UNUSED_SLOT(12)
  ZEPH_UNUSED_SLOT(13) ZEPH_UNUSED_SLOT(14) ZEPH_UNUSED_SLOT(15) ZEPH_UNUSED_SLOT(16) ZEPH_UNUSED_SLOT(17)
  ZEPH_UNUSED_SLOT(18) ZEPH_UNUSED_SLOT(19) ZEPH_UNUSED_SLOT(20) ZEPH_UNUSED_SLOT(21)
  virtual HRESULT STDMETHODCALLTYPE GetShuffle(VARIANT_BOOL* value) {  // slot 22
    owner_->Record("get shuffle");
    *value = owner_->shuffle;
    return S_OK;
  }
  virtual HRESULT STDMETHODCALLTYPE PutShuffle(VARIANT_BOOL value) {  // slot 23
    owner_->Record("put shuffle " + std::to_string(value));
    owner_->shuffle = value;
    return S_OK;
  }
};

#define ZEPH_UNUSED_TEN(n)                                                                                  \
  ZEPH_UNUSED_SLOT(n##0) ZEPH_UNUSED_SLOT(n##1) ZEPH_UNUSED_SLOT(n##2) ZEPH_UNUSED_SLOT(n##3)             \
  ZEPH_UNUSED_SLOT(n##4) ZEPH_UNUSED_SLOT(n##5) ZEPH_UNUSED_SLOT(n##6) ZEPH_UNUSED_SLOT(n##7)             \
  ZEPH_UNUSED_SLOT(n##8) ZEPH_UNUSED_SLOT(n##9)

class Application final : public SlotObject<FakeMusicPlayer, Application> {
 public:
  explicit Application(FakeMusicPlayer* owner) : SlotObject(owner, "app", kPlayerApp) {}
  ZEPH_UNUSED_SLOT(3) ZEPH_UNUSED_SLOT(4) ZEPH_UNUSED_SLOT(5) ZEPH_UNUSED_SLOT(6) ZEPH_UNUSED_SLOT(7)
  ZEPH_UNUSED_SLOT(8) ZEPH_UNUSED_SLOT(9)
  ZEPH_UNUSED_TEN(1) ZEPH_UNUSED_TEN(2) ZEPH_UNUSED_TEN(3) ZEPH_UNUSED_TEN(4) ZEPH_UNUSED_TEN(5)
  ZEPH_UNUSED_SLOT(60) ZEPH_UNUSED_SLOT(61) ZEPH_UNUSED_SLOT(62)
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPlaylist(IUnknown** playlist) {  // slot 63
    owner_->Record("playlist");
    *playlist = new Playlist(owner_);
    return S_OK;
  }
};

}  // namespace

FakeMusicPlayer::FakeMusicPlayer() { Register(kPlayerClass, new SlotFactory<FakeMusicPlayer, Application>(this)); }

}  // namespace zephtest
