/*
 * Runs the flash-update worker threads of a display keyboard's memory model, finds and creates its
 * resources, and loads or saves the model as a cache file. Resources are created without a sector,
 * belong to their creator until PlaceResource succeeds, and then live in the sector's block list.
 * The default resource steps follow that path and lock what must stay. Updates run on their own
 * threads, one at a time under m_mutex, and share cancel, busy, workerThread and startedEvent with
 * the threads that start or cancel them. Reading a cache rebuilds the sectors block by block, and
 * a refused file ends in a fresh layout.
 */
#include "ResourceMgrBase.h"

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "BinaryFile.h"
#include "DeviceChannel.h"
#include "DeviceFamily.h"
#include "FileName.h"
#include "FileSave.h"
#include "Localization.h"

namespace qk {

// The kind table is kept by reference, so it must outlive the manager. m_query stays null until
// the derived class calls SetQuery. The event resets itself, so one signal releases one waiter.
cResourceMgrBase::cResourceMgrBase(const KindCodes& kinds, bool identifierBlock)
    : m_kinds(kinds), m_identifierBlock(identifierBlock) {
  // Without a name: the event tells this manager's starter that its own
  // worker holds the mutex. Two keyboards of one kind (or two programs in
  // one session) sharing a named one would wake each other's starters, or
  // merge two signals into one and leave a starter waiting for good.
  startedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

// --- the flash update ---

bool cResourceMgrBase::StartFlashUpdate(int32_t mode, int32_t reason) {
  using Packet = orn::cThreadWorkPacket<cResourceMgrBase, FlashUpdateType>;
  auto* packet = new (std::nothrow) Packet(this, &cResourceMgrBase::FlashUpdateWorker, true);
  if (!packet) return false;
  packet->argument->mode = mode;
  packet->argument->reason = reason;
  // Suspended until its priority is set: the packet deletes itself when its
  // work ends.
  if (!packet->Create(0, CREATE_SUSPENDED)) {
    // No thread runs here to end the packet, so it is deleted by hand.
    delete packet;
    return false;
  }
  packet->SetPriority(THREAD_PRIORITY_NORMAL);
  HANDLE thread = nullptr;
  // The packet takes its own handle with it when it deletes itself, so the manager keeps a
  // duplicate that is good only for waiting.
  DuplicateHandle(GetCurrentProcess(), packet->Handle(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
  // Each start also sweeps out finished workers: a zero wait tells whether the thread has ended,
  // and the predicate closes the handle before the entry is erased. Running ones stay in the list
  // for the destructor.
  m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                 [](HANDLE done) { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0 && CloseHandle(done); }),
                  m_workers.end());
  if (thread) m_workers.push_back(thread);
  // The packet may be gone as soon as the thread runs, so nothing after this line may touch it.
  packet->Resume();
  return true;
}

// The flag must be set before the mutex is taken. A worker still waiting for the mutex then finds
// cancel set once it gets in, and one already inside is waited for. In the reverse order a worker
// could start between the unlock and the store.
void cResourceMgrBase::CancelFlashUpdate() {
  cancel = true;
  if (m_mutex.Lock()) m_mutex.Unlock();
}

namespace {
// The holder starts with a count of one, which is this function's own and is given back at the
// end. If only the event could not be allocated, no notice goes out but the holder is still
// released.
void Announce(orn::cNotificationManager* notifications, int32_t phase, int64_t reason, bool result, const void* source) {
  if (!notifications) return;
  auto* holder = new (std::nothrow)
      orn::cEventNotificationHolder{new (std::nothrow) cUpdateFlashEvent(phase, reason, result, source), 1};
  if (!holder) return;
  if (holder->notification) notifications->Notify(&holder);
  orn::ReleaseNotificationHolder(holder);
}
}  // namespace

// The mutex is held from before the started event until after the finished notice, so updates of
// one manager never overlap. A cancelled update, or one without a device, writes nothing and sends
// no notices.
void cResourceMgrBase::FlashUpdateWorker(FlashUpdateType* argument) {
  m_mutex.Lock();
  // A real handle is opened because the pseudo handle of GetCurrentThread would mean the caller's
  // own thread when used from another one.
  workerThread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
  // Busy before the starter goes on, so that nothing it does next writes
  // the keyboard beside the update; idle again before the end notice,
  // which the window thread may act on while this thread still runs.
  const bool runs = !cancel && m_device;
  if (runs) busy = true;
  // Signalled even when nothing will be written, otherwise the starter would wait without end.
  SetEvent(startedEvent);
  if (runs) {
    orn::IEventMgr* events = m_device->GetEventMgr();
    orn::cNotificationManager* notifications = events ? events->GetNotificationManager() : nullptr;
    Announce(notifications, cUpdateFlashEvent::kStarted, argument->reason, false, this);
    cLCDDeviceChannel channel(m_device, this);
    const bool result = UpdateFlash(argument->mode, channel);
    busy = false;
    Announce(notifications, cUpdateFlashEvent::kFinished, argument->reason, result, this);
  }
  // The exchange makes sure that only one taker closes the handle. It comes before the unlock,
  // since the next worker stores its own handle as soon as it has the mutex.
  if (HANDLE self = workerThread.exchange(nullptr)) CloseHandle(self);
  m_mutex.Unlock();
}

// The wait has no time limit and does not set cancel, so pending updates run their course unless
// CancelFlashUpdate was called before.
cResourceMgrBase::~cResourceMgrBase() {
  for (HANDLE worker : m_workers) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  if (startedEvent) CloseHandle(startedEvent);
}

bool cResourceMgrBase::SetDevice(orn::IDisplayDevice* device) {
  m_device = device;
  return true;
}

// Free blocks and plain blocks of kind 0 are passed over even when their address matches; null
// means that no resource lies there.
cBaseResource* cResourceMgrBase::FindResourceAt(const cAddress& address) const {
  for (const cMemorySector* s : m_all)
    for (cMemoryBloc* b : s->blocks)
      if (b->address.Equals(address) && b->state != kBlockFree && b->kind != 0)
        if (auto* r = dynamic_cast<cBaseResource*>(b)) return r;
  return nullptr;
}

// Returns the first match in sector order. Texts that differ only in case count as the same
// string.
cBaseResource* cResourceMgrBase::FindStringResource(const cNarrow& text) const {
  for (const cMemorySector* s : m_all)
    for (cMemoryBloc* b : s->blocks)
      if (b->kind == m_kinds.string && b->state != kBlockFree)
        if (auto* r = dynamic_cast<cBaseResource*>(b); r && EqualsIgnoringCase(r->Text(), text)) return r;
  return nullptr;
}

cBaseResource* cResourceMgrBase::FindBitmapResource(const cNarrow& name) const {
  for (const cMemorySector* s : m_all)
    for (cMemoryBloc* b : s->blocks) {
      auto* bitmap = dynamic_cast<cBitmapResource*>(b);
      if (!bitmap || b->state == kBlockFree) continue;
      // The stored name may carry a folder and is stripped before the comparison, so the name
      // searched for must be the bare file name.
      CStdStr<wchar_t> file = ToWide(bitmap->name);
      CFileName::StripPath(file);
      if (EqualsIgnoringCase(ToNarrow(file.c_str()), name)) return bitmap;
    }
  return nullptr;
}

cNarrow cResourceMgrBase::LoadLocalizedText(const cNarrow& key) { return LocalizedText(key.c_str()); }

cBaseResource* cResourceMgrBase::CreateBitmapFromName(const cNarrow& key) {
  const CStdStr<wchar_t> file = LocalizedWide(CStdStr<wchar_t>(key.c_str()).c_str());
  const CStdStr<wchar_t> path = ToWide(GetBitmapFolder()) + file;
  cBitmapResource* bitmap = CreateBitmapResource();
  bitmap->Begin();
  bitmap->LoadFromFile(path.c_str());
  bitmap->End();
  return bitmap;
}

cBaseResource* cResourceMgrBase::LoadRawFromName(const char* key) {
  const CStdStr<wchar_t> path = ToWide(GetDeviceFolder()) + LocalizedWide(CStdStr<wchar_t>(key).c_str());
  auto* raw = new cRawResource(m_query, m_kinds.rawFile);
  raw->Begin();
  raw->LoadFromFile(path.c_str());
  raw->End();
  return raw;
}

// An address at which no resource is found is refused. The references this resource holds on
// others are released before its own block is freed, and the object itself is not destroyed here.
bool cResourceMgrBase::DeleteResource(cBaseResource* resource) {
  if (!resource || !FindResourceAt(resource->address)) return false;
  resource->ReleaseReferences();
  Free(resource);
  return true;
}

// Only the scratch list is searched, so the number of a flash sector changes nothing.
void cResourceMgrBase::ClearScratchSectors(int sector) {
  for (cMemorySector* s : m_scratch)
    if (sector < 0 || s->number == static_cast<uint64_t>(sector)) s->Reset();
}

void cResourceMgrBase::ResetSectors() {
  Clear();
  CreateLayout();
}

cNarrow cResourceMgrBase::DescriptionFolder() const {
  if (!m_device) return cNarrow();
  wchar_t model[16];
  // The model number becomes lower-case hex without a prefix, for example 0x1A gives "1a". An
  // unsigned needs at most 8 digits, which leaves room in the 16 characters.
  swprintf(model, 16, L"%x", static_cast<unsigned>(m_device->GetModelId()));
  CStdStr<wchar_t> folder;
  if (!m_device->GetDeviceXMLPath(m_device->GetDeviceClass(), CStdStr<wchar_t>(model), folder)) return cNarrow();
  return ToNarrow(folder.c_str());
}

cNarrow cResourceMgrBase::GetBitmapFolder() const {
  cNarrow folder = DescriptionFolder();
  // An empty folder stays empty, since appending to it would give a path from the drive's root.
  return folder.empty() ? folder : cNarrow(folder + "\\hbmps\\");
}

cNarrow cResourceMgrBase::GetDeviceFolder() const {
  cNarrow folder = DescriptionFolder();
  return folder.empty() ? folder : cNarrow(folder + "\\");
}

// --- the cache file ---

bool cResourceMgrBase::LoadCache(const wchar_t* path) {
  cBinaryFile file;
  // A file that cannot be opened leaves the model as it was, whereas one that opens but is refused
  // by Read resets it.
  if (!file.Open(path, kFileLoad, nullptr)) return false;
  const bool ok = Read(file);
  file.Close();
  return ok;
}

namespace {

// The cache's records gathered in memory, for one whole save.
class cMemoryFile : public cBinaryFile {
 public:
  bool Write(const void* buffer, uint32_t count) override {
    if (!buffer || !count) return false;
    bytes.append(static_cast<const char*>(buffer), count);
    return true;
  }
  std::string bytes;
};

}  // namespace

bool cResourceMgrBase::SaveCache(const wchar_t* path, bool shared) {
  // Put in the file's place whole (filesave): a failed save, or another
  // program holding the file, leaves the old one as it was.
  if (!path || !*path) return false;
  // Every record is gathered before the target path is touched, so a record that fails to write
  // costs nothing on disk.
  cMemoryFile file;
  if (!Write(file)) return false;
  // A shared file is made with its world-access descriptor.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (shared && !ConvertStringSecurityDescriptorToSecurityDescriptorW(kWorldAccessDescriptor, SDDL_REVISION_1,
                                                                      &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
  const bool saved = filesave::SaveWhole(path, file.bytes.data(), file.bytes.size(), L"qkc",
                                         shared ? &security : nullptr);
  // LocalFree may change the last error, so the one left by SaveWhole is kept for the caller.
  const DWORD error = GetLastError();
  if (descriptor) LocalFree(descriptor);
  SetLastError(error);
  return saved;
}

// Saving can change the model: with an identifier block the scratch sectors are emptied before
// they are written. Without one they are written as they stand, and Read empties them after
// loading.
bool cResourceMgrBase::Write(cBinaryFile& file) {
  if (m_identifierBlock) {
    if (!cIDGenerator().Write(file)) return false;
    ClearScratchSectors();
  }
  if (!Put<uint64_t>(file, m_all.size())) return false;
  for (cMemorySector* s : m_all) {
    // The order of these fields must match ReadLayout. The 32-bit kinds pass through uint32_t so
    // that widening to 64 bits does not extend a sign.
    if (!Put<uint64_t>(file, s->number) || !Put<uint64_t>(file, static_cast<uint32_t>(s->kind)) ||
        !Put<uint64_t>(file, s->size) || !Put<uint64_t>(file, s->writeCount) || !Put<uint64_t>(file, s->blocks.size()))
      return false;
    for (cMemoryBloc* b : s->blocks)
      if (!Put<uint64_t>(file, static_cast<uint32_t>(b->kind)) || !b->Write(file)) return false;
  }
  return true;
}

// The code is compared at its full 64 bits, before MakeBlock narrows it to 32. A file value of
// 0x100000001 is therefore not taken for kind 1.
bool cResourceMgrBase::KnownKind(uint64_t code) const {
  const int32_t known[] = {m_kinds.rawFile, m_kinds.raw,      m_kinds.vip,      m_kinds.string,
                           m_kinds.menu,    m_kinds.bitmap,   m_kinds.sequence, m_kinds.textBitmap};
  if (code == 0) return true;
  for (int32_t k : known)
    if (k && static_cast<uint64_t>(k) == code) return true;
  return false;
}

// The caller owns the new block. A code that matches none of the tests becomes a cBaseResource,
// which is why ReadLayout asks KnownKind first.
cMemoryBloc* cResourceMgrBase::MakeBlock(uint64_t code) {
  if (code == 0) return new cMemoryBloc;
  const auto k = static_cast<int32_t>(code);
  if (k == m_kinds.rawFile) return new cRawResource(m_query, k);
  if (k == m_kinds.string) return new cStringResource(m_query, k);
  if (k == m_kinds.bitmap) return new cBitmapResource(m_query, k);
  if (k == m_kinds.sequence) return new cCommandSequence(m_query, m_kinds);
  // Only the bytes of the others are used again.
  return new cBaseResource(m_query, k);
}

bool cResourceMgrBase::Read(cBinaryFile& file) {
  Clear();
  const bool ok = (!m_identifierBlock || cIDGenerator().Read(file)) && ReadLayout(file);
  if (!ok) {
    // Nothing of a refused file stays: the rebuild that follows hands out
    // identifiers as a first start does.
    if (m_identifierBlock) cIDGenerator::Restart();
    // Sectors read before the failure are thrown away here, so ReadLayout may simply return in the
    // middle of its work.
    ResetSectors();
    return false;
  }
  if (!m_identifierBlock) ClearScratchSectors(-1);
  return true;
}

bool cResourceMgrBase::ReadLayout(cBinaryFile& file) {
  uint64_t count = 0;
  if (!Get(file, count) || count != kSectorCount) return false;
  for (int i = 0; i < kSectorCount; ++i) {
    uint64_t number = 0, kind = 0, size = 0, writes = 0, blocks = 0;
    if (!Get(file, number) || !Get(file, kind) || !Get(file, size) || !Get(file, writes) || !Get(file, blocks))
      return false;
    // The sectors come in the layout's order with its kinds and sizes.
    if (number != static_cast<uint64_t>(i) || kind != static_cast<uint64_t>(LayoutKind(i)) ||
        size != LayoutSize(i) || blocks == 0 || blocks > size / 2)
      return false;
    cMemorySector* s = AddSector(number, size, static_cast<int32_t>(kind));
    s->writeCount = writes;
    // The blocks come from the file, so the list must be empty before the first is appended.
    s->DropBlocks();
    // Counted in bytes, while block addresses count in units of two. After blocks of 8 and 4
    // bytes, at is 12 and the next block must have offset 6.
    uint64_t at = 0;
    for (uint64_t n = 0; n < blocks; ++n) {
      uint64_t code = 0;
      if (!Get(file, code) || !KnownKind(code)) return false;
      cMemoryBloc* b = MakeBlock(code);
      b->kind = static_cast<int32_t>(code);
      // Set before the read, which uses it as the limit for the content.
      b->maxContent = static_cast<uint32_t>(size);
      // Each block starts where the one before it ended, and holds no more
      // than it reserves.
      const bool fits = b->Read(file) && b->address.sector == i && b->address.offset == at / 2 && b->size &&
                        !(b->size & 1) && at + b->size <= size && b->content.length <= b->size &&
                        b->state >= kBlockFree && b->state <= kBlockLocked && b->refCount >= 0;
      if (!fits) {
        // The block is not in the sector's list yet, so nobody else would destroy it.
        delete b;
        return false;
      }
      s->AppendBlock(b);
      at += b->size;
    }
    // The blocks must fill the sector exactly: 500 bytes of blocks in a 510-byte sector are
    // refused.
    if (at != size) return false;
  }
  return true;
}

// --- default resources ---

bool cResourceMgrBase::BuildBitmaps(const char* const* first, int firstCount, const char* const* second,
                                    int secondCount) {
  // Creates, places and locks one bitmap in the given sector. On failure only this bitmap is
  // deleted; those placed earlier stay. Locking keeps Free from taking it.
  auto build = [&](const char* name, int sector) {
    cBaseResource* bitmap = CreateBitmapFromName(LoadLocalizedText(cNarrow(name)));
    if (!bitmap) return false;
    if (!PlaceResource(bitmap, bitmap->content.length, kFlashKind, sector)) {
      delete bitmap;
      return false;
    }
    LockResource(bitmap);
    return true;
  };
  // Three bitmaps go to each sector from 11 on, so entry 4 lands in sector 12. In the second list
  // entry 26 goes to sector 22, entry 27 to 23 and entry 39 to 24.
  for (int i = 0; i < firstCount; ++i)
    if (!build(first[i], 11 + i / 3)) return false;
  // Three to a sector up to sector 22, twelve from sector 23 on.
  for (int i = 0; i < secondCount; ++i)
    if (!build(second[i], i < 27 ? 14 + i / 3 : 23 + (i - 27) / 12)) return false;
  return true;
}

// The bitmaps named in the rows must already be placed, because they are looked up and not created
// here; a missing one fails the whole step.
bool cResourceMgrBase::BuildKeyFeedback(const KeyFeedbackRow* rows, int count, uint64_t textSize) {
  cKeyFeedBackPointerTable* table = CreateKeyFeedBackTable();
  table->Begin();
  auto fail = [&] {
    delete table;
    return false;
  };
  for (int i = 0; i < count; ++i) {
    // Keys 0 to 14 keep their texts in sector 8 and their sequences in 27, the later ones in 9 and
    // 28. Fifteen sequences of 34 reserved bytes make 510, exactly what such a sector holds.
    const int s = i < 15 ? 8 : 9;
    auto text = [&](const char* key) -> cStringResource* {
      cStringResource* string = CreateStringResource();
      string->Begin();
      string->SetText(LoadLocalizedText(cNarrow(key)));
      string->End();
      if (PlaceResource(string, textSize, kFlashKind, s)) return string;
      delete string;
      return nullptr;
    };
    cStringResource* line1 = text(rows[i].text);
    if (!line1) return fail();
    cStringResource* line2 = nullptr;
    if (rows[i].second && !(line2 = text(rows[i].second))) return fail();
    // A blank second text is still placed, but the sequence then draws the first text alone on the
    // lower line.
    const bool twoLines = line2 && strcmp(rows[i].second, "KFB_BLANK") != 0;
    cBaseResource* bitmap = FindBitmapResource(LoadLocalizedText(cNarrow(rows[i].bitmap)));
    if (!bitmap) return fail();
    cCommandSequence* sequence = CreateCommandSequence();
    sequence->AppendStart(false, 3);
    sequence->AppendDrawBitmap(0, 1, bitmap);
    sequence->AppendSpan(30, 31, 101);
    // A text that cannot end at the right edge (empty, or 18 characters and
    // more) is left out.
    auto right = [](const cBaseResource* t) { return static_cast<uint8_t>(102 - 6 * t->content.length); };
    // Each content byte takes 6 columns left of column 102, so a text of 5 bytes starts at 102 -
    // 30 = 72.
    if (twoLines) {
      sequence->AppendDrawText(right(line1), 16, line1, 0);
      sequence->AppendDrawText(right(line2), 27, line2, 0);
    } else {
      sequence->AppendDrawText(right(line1), 27, line1, 0);
    }
    sequence->End();
    if (!PlaceResource(sequence, 34, kFlashKind, s + 19)) {
      // The sequence already refers to the bitmap and the texts, so it lets go of them before it
      // is deleted.
      sequence->ReleaseReferences();
      delete sequence;
      return fail();
    }
    // Entered only after placement, when the sequence has its address.
    table->SetTableEntry(i, sequence);
  }
  table->End();
  // The table reserves all 510 bytes of sector 26, so nothing else may lie there.
  if (!PlaceResource(table, 510, kFlashKind, 26)) {
    table->ReleaseReferences();
    return fail();
  }
  LockResource(table);
  return true;
}

// Takes over the object: it is deleted when placement fails and otherwise belongs to sector 7,
// which it fills alone with 510 bytes.
bool cResourceMgrBase::BuildVIPStrings(cVIPStringsBase* vip) {
  vip->Begin();
  vip->BuildTexts();
  vip->End();
  if (!PlaceResource(vip, 510, kFlashKind, 7)) {
    delete vip;
    return false;
  }
  LockResource(vip);
  return true;
}

bool cResourceMgrBase::BuildCharacterTables() {
  static const char* const kTables[3] = {"CHARACTERTABLE_FILE1", "CHARACTERTABLE_FILE2", "CHARACTERTABLE_FILE3"};
  for (int k = 1; k <= 3; ++k) {
    cBaseResource* table = LoadRawFromName(kTables[k - 1]);
    // Tables 1 to 3 go to sectors 2 to 4, the group that shares one CRC. A failure leaves the
    // tables already placed where they are.
    if (!PlaceResource(table, table->content.length, kFlashKind, k + 1)) {
      delete table;
      return false;
    }
    LockResource(table);
  }
  return true;
}

}  // namespace qk
