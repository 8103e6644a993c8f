// The media-application interface table and the type library that widl makes
// of VelmarisMedia.idl, read back through the system's type library reader:
// the ids, flags and member ids that servers and callers rely on.
#include "MediaInterfaces.h"

#include <gtest/gtest.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

std::wstring GuidText(const GUID& g) {
  wchar_t text[64] = {};
  StringFromGUID2(g, text, 64);
  return text;
}

TEST(MediaInterfaceTable, EveryIndexKeepsItsOwnId) {
  // Neighbours differ in a single group: each must stay exactly as it is.
  const wchar_t* const expected[kMediaInterfaceCount] = {
      L"{6631656F-25C2-4942-9E73-C831750FDF4F}", L"{6621656F-24C2-4942-9E73-C831750FDF4F}",
      L"{6621656F-24C3-4942-9E73-C831750FDF4F}", L"{6622656F-24C2-4942-9E73-C831750FDF4F}",
      L"{6623656F-24C2-4942-9E73-C831750FDF4F}", L"{6623646F-24C2-4942-9E73-C831750FDF4F}",
      L"{6623636F-24C2-4942-9E73-C831750FDF4F}", L"{66247436-24C2-4942-9E73-C831750FDF4F}",
      L"{6758353F-24C2-4942-9E73-C831750FDF4F}", L"{6753913F-24C2-4942-9E73-C831750FDF4F}",
      L"{6731656F-24C2-4942-9E73-C831750FDF4F}",
  };
  for (int i = 0; i < kMediaInterfaceCount; ++i) EXPECT_EQ(GuidText(MediaInterfaceId(i)), expected[i]) << "index " << i;
  EXPECT_EQ(&MediaInterfaceId(kMediaApp), &MediaInterfaceId(0));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaApp), IID_IVelmarisApp));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaInfo), IID_IVelmarisMediaInfo));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaPresets), IID_IVelmarisMediaPresets));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaMode), IID_IVelmarisMediaMode));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaScan), IID_IVelmarisMediaScan));
  EXPECT_TRUE(IsEqualIID(MediaInterfaceId(kMediaLibrary), IID_IVelmarisMediaLibrary));
}

std::wstring TypeText(const TYPEDESC& t) {
  switch (t.vt) {
    case VT_PTR:
      return TypeText(*t.lptdesc) + L"*";
    case VT_BSTR:
      return L"BSTR";
    case VT_I4:
      return L"long";
    case VT_I1:
      return L"I1";
    case VT_HRESULT:
      return L"HRESULT";
    case VT_VOID:
      return L"void";
    default:
      return L"vt" + std::to_wstring(t.vt);
  }
}

std::wstring DocString(ITypeInfo* info, MEMBERID id) {
  BSTR doc = nullptr;
  if (FAILED(info->GetDocumentation(id, nullptr, &doc, nullptr, nullptr))) return L"<none>";
  std::wstring text = doc ? doc : L"";
  SysFreeString(doc);
  return text;
}

// One member as "kind name id (params) : result | help".
std::wstring MemberText(ITypeInfo* info, UINT index) {
  FUNCDESC* fd = nullptr;
  if (FAILED(info->GetFuncDesc(index, &fd))) return L"<no member>";
  BSTR names[8] = {};
  UINT count = 0;
  info->GetNames(fd->memid, names, 8, &count);
  std::wstring text;
  switch (fd->invkind) {
    case INVOKE_FUNC:
      text = L"method ";
      break;
    case INVOKE_PROPERTYGET:
      text = L"get ";
      break;
    case INVOKE_PROPERTYPUT:
      text = L"put ";
      break;
    default:
      text = L"other ";
      break;
  }
  text += count ? names[0] : L"?";
  wchar_t id[16];
  swprintf(id, 16, L" %08lx (", static_cast<unsigned long>(fd->memid));
  text += id;
  for (SHORT p = 0; p < fd->cParams; ++p) {
    const ELEMDESC& e = fd->lprgelemdescParam[p];
    USHORT flags = e.paramdesc.wParamFlags;
    if (p) text += L", ";
    text += L"[";
    if (flags & PARAMFLAG_FIN) text += L"in";
    if (flags & PARAMFLAG_FOUT) text += (flags & PARAMFLAG_FIN) ? L",out" : L"out";
    if (flags & PARAMFLAG_FRETVAL) text += L",retval";
    text += L"] " + TypeText(e.tdesc);
  }
  text += L") : " + TypeText(fd->elemdescFunc.tdesc);
  if (fd->funckind != FUNC_PUREVIRTUAL && fd->funckind != FUNC_DISPATCH)
    text += L" kind" + std::to_wstring(fd->funckind);
  text += L" | " + DocString(info, fd->memid);
  for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
  info->ReleaseFuncDesc(fd);
  return text;
}

struct InterfaceCase {
  int index;
  const wchar_t* name;
  std::vector<std::wstring> members;
};

class MediaTypeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring path = zephtest::TestDir() + L"VelmarisMedia.tlb";
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib_), S_OK);
  }
  void TearDown() override {
    if (lib_) lib_->Release();
  }
  ITypeInfo* Info(const GUID& id) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib_->GetTypeInfoOfGuid(id, &info), S_OK) << zephtest::Narrow(GuidText(id));
    return info;
  }
  ITypeLib* lib_ = nullptr;
};

TEST_F(MediaTypeLibrary, LibraryAttributes) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(GuidText(attr->guid), L"{5080A4AE-8E98-4C49-BF62-D686F4E03C5D}");
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  lib_->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"VelmarisCOMWMP9Lib");
  EXPECT_STREQ(doc, L"VelmarisCOMWMP9 1.0 Type Library");
  SysFreeString(name);
  SysFreeString(doc);
}

TEST_F(MediaTypeLibrary, InterfacesWithTheirMembersInSlotOrder) {
  const InterfaceCase cases[] = {
      {kMediaApp,
       L"IVelmarisApp",
       {L"get AuthenticationCode 60010000 ([out,retval] BSTR*) : HRESULT | property AuthenticationCode",
        L"get AppPath 60010001 ([out,retval] BSTR*) : HRESULT | property AppPath",
        L"get FriendlyName 60010002 ([out,retval] BSTR*) : HRESULT | property FriendlyName",
        L"method Launch 00000001 () : HRESULT | method Launch",
        L"get ActiveApp 60010004 ([out,retval] BSTR*) : HRESULT | property ActiveApp",
        L"put ActiveApp 60010004 ([in] BSTR) : HRESULT | property ActiveApp"}},
      {kMediaInfo,
       L"IVelmarisMediaInfo",
       {L"get PlayState 60010000 ([out,retval] long*) : HRESULT | property PlayState",
        L"get TrackPosition 60010001 ([out,retval] long*) : HRESULT | property TrackPosition",
        L"get TrackDuration 60010002 ([out,retval] long*) : HRESULT | property TrackDuration",
        L"get TrackTitle 60010003 ([out,retval] BSTR*) : HRESULT | property TrackTitle",
        L"get TrackArtist 60010004 ([out,retval] BSTR*) : HRESULT | property TrackArtist",
        L"get TrackAlbum 60010005 ([out,retval] BSTR*) : HRESULT | property TrackAlbum",
        L"get TrackNumber 60010006 ([out,retval] long*) : HRESULT | property TrackNumber",
        L"get PlaylistTag 60010007 ([out,retval] BSTR*) : HRESULT | property PlaylistTag",
        L"get IsRadio 60010008 ([out,retval] I1*) : HRESULT | property IsRadio",
        L"get MediaInfoConnected 60010009 ([out,retval] I1*) : HRESULT | property MediaInfoConnected",
        L"put MediaInfoConnected 60010009 ([in] I1) : HRESULT | property MediaInfoConnected"}},
      {kMediaPresets,
       L"IVelmarisMediaPresets",
       {L"method GetPlaylist 00000001 ([in,out] BSTR*, [in,out] BSTR*) : HRESULT | method GetPlaylist",
        L"method SetPlaylist 00000002 ([in] BSTR, [in] BSTR) : HRESULT | method SetPlaylist",
        L"get PlaylistTitle 60010002 ([out,retval] BSTR*) : HRESULT | property PlaylistTitle",
        L"get HandlesMediaPresetsOSD 60010003 ([out,retval] I1*) : HRESULT | property HandlesMediaPresetsOSD"}},
      {kMediaMode,
       L"IVelmarisMediaMode",
       {L"get PlayerMode 60010000 ([out,retval] long*) : HRESULT | property PlayerMode",
        L"put PlayerMode 60010000 ([in] long) : HRESULT | property PlayerMode"}},
      {kMediaScan,
       L"IVelmarisMediaScan",
       {L"get PlayerScan 60010000 ([out,retval] long*) : HRESULT | property PlayerScan",
        L"put PlayerScan 60010000 ([in] long) : HRESULT | property PlayerScan",
        L"get PlayerTitle 60010002 ([out,retval] BSTR*) : HRESULT | property PlayerTitle"}},
      {kMediaLibrary,
       L"IVelmarisMediaLibrary",
       {L"get Database 60010000 ([out,retval] long*) : HRESULT | property Database",
        L"put Database 60010000 ([in] long) : HRESULT | property Database",
        L"get DirectoryCount 60010002 ([out,retval] long*) : HRESULT | property DirectoryCount",
        L"get DirectoryName 60010003 ([in] long, [out,retval] BSTR*) : HRESULT | property DirectoryName",
        L"get EntryCount 60010004 ([in] long, [out,retval] long*) : HRESULT | property EntryCount",
        L"get EntryName 60010005 ([in] long, [in] long, [out,retval] BSTR*) : HRESULT | property EntryName",
        L"get EntryTag 60010006 ([in] long, [in] long, [out,retval] BSTR*) : HRESULT | property EntryTag",
        L"method PlayEntry 00000001 ([in] BSTR) : HRESULT | method PlayEntry"}},
  };
  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.name));
    ITypeInfo* info = Info(MediaInterfaceId(c.index));
    ASSERT_NE(info, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->wTypeFlags &
                  (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE),
              TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE);
    ASSERT_EQ(attr->cFuncs, c.members.size());
    EXPECT_EQ(attr->cImplTypes, 1);
    // Directly on IUnknown: the members start after its three slots.
    HREFTYPE base = 0;
    ITypeInfo* baseInfo = nullptr;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &base), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(base, &baseInfo), S_OK);
    TYPEATTR* baseAttr = nullptr;
    ASSERT_EQ(baseInfo->GetTypeAttr(&baseAttr), S_OK);
    EXPECT_TRUE(IsEqualIID(baseAttr->guid, IID_IUnknown));
    baseInfo->ReleaseTypeAttr(baseAttr);
    baseInfo->Release();

    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, c.name);
    SysFreeString(name);
    EXPECT_EQ(DocString(info, MEMBERID_NIL), std::wstring(c.name) + L" Interface");
    for (UINT m = 0; m < c.members.size(); ++m) {
      EXPECT_EQ(MemberText(info, m), c.members[m]) << "member " << m;
      FUNCDESC* fd = nullptr;
      ASSERT_EQ(info->GetFuncDesc(m, &fd), S_OK);
      EXPECT_EQ(fd->oVft, static_cast<SHORT>((3 + m) * sizeof(void*))) << "member " << m;
      info->ReleaseFuncDesc(fd);
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
}

TEST_F(MediaTypeLibrary, ServerClassAndItsEvents) {
  ITypeInfo* events = Info(DIID__IVelmarisCOMEvents);
  ASSERT_NE(events, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  ASSERT_EQ(attr->cFuncs, 1);
  events->ReleaseTypeAttr(attr);
  EXPECT_EQ(DocString(events, MEMBERID_NIL), L"_IVelmarisCOMEvents Interface");
  EXPECT_EQ(MemberText(events, 0), L"method OnEvent 00000001 ([in] long) : HRESULT | method OnEvent");
  events->Release();

  ITypeInfo* server = Info(CLSID_VelmarisCOM);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(GuidText(CLSID_VelmarisCOM), L"{68B482DB-D106-4B53-B613-BA8A1E6B539E}");
  EXPECT_EQ(DocString(server, MEMBERID_NIL), L"VelmarisCOM Class");
  ASSERT_EQ(server->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  struct Implemented {
    const IID* id;
    INT flags;
  } const expected[] = {
      {&IID_IVelmarisApp, IMPLTYPEFLAG_FDEFAULT},
      {&IID_IVelmarisMediaInfo, 0},
      {&IID_IVelmarisMediaMode, 0},
      {&IID_IVelmarisMediaScan, 0},
      {&IID_IVelmarisMediaPresets, 0},
      {&IID_IVelmarisMediaLibrary, 0},
      {&DIID__IVelmarisCOMEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
  };
  ASSERT_EQ(attr->cImplTypes, static_cast<WORD>(std::size(expected)));
  server->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < std::size(expected); ++i) {
    INT flags = -1;
    HREFTYPE ref = 0;
    ITypeInfo* impl = nullptr;
    ASSERT_EQ(server->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, expected[i].flags) << "implemented " << i;
    ASSERT_EQ(server->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(server->GetRefTypeInfo(ref, &impl), S_OK);
    TYPEATTR* implAttr = nullptr;
    ASSERT_EQ(impl->GetTypeAttr(&implAttr), S_OK);
    EXPECT_EQ(GuidText(implAttr->guid), GuidText(*expected[i].id)) << "implemented " << i;
    impl->ReleaseTypeAttr(implAttr);
    impl->Release();
  }
  server->Release();
}

}  // namespace
