// The server's registration, read back from the registry, the type library
// and the category manager, and its removal.
#include <gtest/gtest.h>

#include <windows.h>
#include <comcat.h>
#include <wincrypt.h>

#include <memory>

#include "MediaInterfaces.h"
#include "RegRead.h"
#include "RegTree.h"
#include "TestSupport.h"
#include "VelmarisCOM.h"

using namespace wmp9test;

namespace {

const std::wstring kClass = L"{68B482DB-D106-4B53-B613-BA8A1E6B539E}";
const std::wstring kAppId = L"{63A53D79-09D3-4673-90E5-75A0F270983D}";
const std::wstring kLibId = L"{5080A4AE-8E98-4C49-BF62-D686F4E03C5D}";
const std::wstring kCategory = L"{280CCC1A-8D6D-423C-BC8B-C0AAE4B03F02}";
const CATID kCategoryId = {0x280ccc1a, 0x8d6d, 0x423c, {0xbc, 0x8b, 0xc0, 0xaa, 0xe4, 0xb0, 0x3f, 0x02}};
const std::wstring kClassKey = L"CLSID\\" + kClass;
const std::wstring kSurrogateKey = L"SOFTWARE\\Classes\\Wow6432Node\\AppID\\" + kAppId;

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Everything registration may touch is put back as it was.
    for (std::wstring key : {L"AppID\\" + kAppId, std::wstring(L"AppID\\VelmarisCOMWMP9.DLL"),
                             std::wstring(L"VelmarisCOMWMP9.VelmarisCOM.1"), std::wstring(L"VelmarisCOMWMP9.VelmarisCOM"),
                             kClassKey, L"Component Categories\\" + kCategory, L"TypeLib\\" + kLibId,
                             L"Interface\\" + GuidText(DIID__IVelmarisCOMEvents)})
      guards_.push_back(std::make_unique<zephtest::RegKeyTreeGuard>(HKEY_CLASSES_ROOT, key));
    for (int i = 0; i < kMediaInterfaceCount; ++i)
      guards_.push_back(std::make_unique<zephtest::RegKeyTreeGuard>(
          HKEY_CLASSES_ROOT, L"Interface\\" + GuidText(MediaInterfaceId(i))));
    module_ = LoadLibraryW(L"VelmarisCOMWMP9.dll");
    ASSERT_NE(nullptr, module_);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module_, path, MAX_PATH);
    path_ = path;
    register_ = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
    unregister_ = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, "DllUnregisterServer")));
    ASSERT_TRUE(register_ && unregister_);
  }
  void TearDown() override {
    if (unregister_) unregister_();
    guards_.clear();
    CoUninitialize();
  }

  static std::vector<CLSID> ClassesOfCategory() {
    std::vector<CLSID> classes;
    ICatInformation* info = nullptr;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICatInformation, reinterpret_cast<void**>(&info))))
      return classes;
    CATID category = kCategoryId;
    IEnumCLSID* list = nullptr;
    if (SUCCEEDED(info->EnumClassesOfCategories(1, &category, static_cast<ULONG>(-1), nullptr, &list))) {
      for (;;) {
        CLSID batch[20];
        ULONG fetched = 0;
        HRESULT hr = list->Next(20, batch, &fetched);
        classes.insert(classes.end(), batch, batch + fetched);
        if (hr != S_OK) break;
      }
      list->Release();
    }
    info->Release();
    return classes;
  }
  static bool InCategory() {
    for (const CLSID& clsid : ClassesOfCategory())
      if (clsid == CLSID_VelmarisCOM) return true;
    return false;
  }

  std::vector<std::unique_ptr<zephtest::RegKeyTreeGuard>> guards_;
  HMODULE module_ = nullptr;
  std::wstring path_;
  EntryPoint register_ = nullptr, unregister_ = nullptr;
};

// The directory's expected answer for a class id: MD5 of its lower-case
// braced text, read as a GUID.
std::wstring ExpectedAuthenticationCode() {
  const char text[] = "{68b482db-d106-4b53-b613-ba8a1e6b539e}";
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  GUID digest = {};
  DWORD size = sizeof digest;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return L"";
  if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    CryptHashData(hash, reinterpret_cast<const BYTE*>(text), sizeof text - 1, 0);
    CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(&digest), &size, 0);
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  wchar_t out[64];
  swprintf(out, 64, L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", digest.Data1, digest.Data2, digest.Data3,
           digest.Data4[0], digest.Data4[1], digest.Data4[2], digest.Data4[3], digest.Data4[4], digest.Data4[5],
           digest.Data4[6], digest.Data4[7]);
  return out;
}

TEST_F(RegistrationTest, WritesEveryKeyAndValueTheSameOnASecondRun) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(S_OK, register_());
    struct Expect {
      std::wstring key;
      const wchar_t* name;
      std::wstring value;
    } kExpected[] = {
        {L"AppID\\" + kAppId, nullptr, L"VelmarisCOMWMP9"},
        {L"AppID\\VelmarisCOMWMP9.DLL", L"AppID", kAppId},
        {L"VelmarisCOMWMP9.VelmarisCOM.1", nullptr, L"VelmarisCOM Class"},
        {L"VelmarisCOMWMP9.VelmarisCOM.1\\CLSID", nullptr, kClass},
        {L"VelmarisCOMWMP9.VelmarisCOM", nullptr, L"VelmarisCOM Class"},
        {L"VelmarisCOMWMP9.VelmarisCOM\\CLSID", nullptr, kClass},
        {L"VelmarisCOMWMP9.VelmarisCOM\\CurVer", nullptr, L"VelmarisCOMWMP9.VelmarisCOM.1"},
        {kClassKey, nullptr, L"VelmarisCOM Class"},
        {kClassKey, L"AppID", kAppId},
        {kClassKey + L"\\ProgID", nullptr, L"VelmarisCOMWMP9.VelmarisCOM.1"},
        {kClassKey + L"\\VersionIndependentProgID", nullptr, L"VelmarisCOMWMP9.VelmarisCOM"},
        {kClassKey + L"\\InprocServer32", nullptr, path_},
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClassKey + L"\\TypeLib", nullptr, kLibId},
        {L"Component Categories\\" + kCategory, L"409", L"Velmaris Objects"},
    };
    for (const Expect& e : kExpected)
      EXPECT_EQ(e.value, TextValue(HKEY_CLASSES_ROOT, e.key, e.name))
          << zephtest::Narrow(e.key) << " " << (e.name ? zephtest::Narrow(e.name) : "(default)");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Implemented Categories\\" + kCategory));

    EXPECT_EQ((std::vector<std::wstring>{L"EHSHELL.EXE", L"WMPLAYER.EXE"}),
              ValueNames(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Applications"));
    std::vector<std::wstring> objects;
    for (int index : {kMediaPresets, kMediaInfo, kMediaScan, kMediaMode, kMediaLibrary, kMediaApp}) {
      std::wstring id = GuidText(MediaInterfaceId(index));
      CharUpperBuffW(id.data(), static_cast<DWORD>(id.size()));
      objects.push_back(id);
      EXPECT_EQ(L"", TextValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Objects", id.c_str()));
    }
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(objects, ValueNames(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Objects"));
    EXPECT_EQ(L"", TextValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Applications", L"WMPLAYER.EXE"));
    // Where the 32-bit view shares the application ids, the surrogate's key
    // is the one just registered; elsewhere it is never created.
    if (KeyExists(HKEY_LOCAL_MACHINE, kSurrogateKey))
      EXPECT_EQ(L"", TextValue(HKEY_LOCAL_MACHINE, kSurrogateKey, L"DllSurrogate"));
    else
      EXPECT_EQ(L"<none>", TextValue(HKEY_CLASSES_ROOT, L"AppID\\" + kAppId, L"DllSurrogate"));
    EXPECT_TRUE(InCategory());
  }
}

TEST_F(RegistrationTest, TheTypeLibraryReadsBackFromTheRegistration) {
  ASSERT_EQ(S_OK, register_());
  ITypeLib* library = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_VelmarisCOMWMP9Lib, 1, 0, 0x409, &library));
  BSTR name = nullptr, help = nullptr;
  ASSERT_EQ(S_OK, library->GetDocumentation(-1, &name, &help, nullptr, nullptr));
  EXPECT_STREQ(L"VelmarisCOMWMP9Lib", name);
  EXPECT_STREQ(L"VelmarisCOMWMP9 1.0 Type Library", help);
  SysFreeString(name);
  SysFreeString(help);
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(CLSID_VelmarisCOM, &coclass));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  EXPECT_EQ(7, attr->cImplTypes);
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  library->Release();

  BSTR registered = nullptr;
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_VelmarisCOMWMP9Lib, 1, 0, 0x409, &registered));
  EXPECT_EQ(0, _wcsicmp(path_.c_str(), registered)) << zephtest::Narrow(registered);
  SysFreeString(registered);
}

TEST_F(RegistrationTest, TheRegisteredClassIsCreatedAndAnswersThePeerCheck) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto canUnload = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
  auto getClass = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
  ASSERT_TRUE(canUnload && getClass);
  IClassFactory* factory = nullptr;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClass(IID_IVelmarisApp, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(S_OK, canUnload());

  ASSERT_EQ(S_OK, register_());
  IVelmarisApp* app = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VelmarisCOM, nullptr, CLSCTX_INPROC_SERVER, IID_IVelmarisApp,
                                   reinterpret_cast<void**>(&app)));
  EXPECT_EQ(S_FALSE, canUnload()) << "an object is alive";
  BSTR code = nullptr;
  ASSERT_EQ(S_OK, app->get_AuthenticationCode(&code));
  EXPECT_EQ(ExpectedAuthenticationCode(), std::wstring(code));
  EXPECT_EQ(38u, SysStringLen(code));
  SysFreeString(code);
  EXPECT_EQ(E_POINTER, app->get_AuthenticationCode(nullptr));
  for (int index : {kMediaInfo, kMediaPresets, kMediaMode, kMediaScan, kMediaLibrary}) {
    IUnknown* other = nullptr;
    EXPECT_EQ(S_OK, app->QueryInterface(MediaInterfaceId(index), reinterpret_cast<void**>(&other))) << index;
    if (other) other->Release();
  }
  IUnknown* view = nullptr;
  EXPECT_EQ(E_NOINTERFACE, app->QueryInterface(MediaInterfaceId(kMediaViewControl), reinterpret_cast<void**>(&view)));
  app->Release();
  EXPECT_EQ(S_OK, canUnload());
}

TEST_F(RegistrationTest, TheSurrogateValueOnlyWhereItsKeyExists) {
  zephtest::RegKeyTreeGuard surrogate(HKEY_LOCAL_MACHINE, kSurrogateKey);
  SetText(HKEY_LOCAL_MACHINE, kSurrogateKey, L"Other", L"kept");
  ASSERT_EQ(S_OK, register_());
  EXPECT_EQ(L"", TextValue(HKEY_LOCAL_MACHINE, kSurrogateKey, L"DllSurrogate"));
  EXPECT_EQ(L"kept", TextValue(HKEY_LOCAL_MACHINE, kSurrogateKey, L"Other"));
  ASSERT_EQ(S_OK, unregister_());
  EXPECT_EQ(L"<none>", TextValue(HKEY_LOCAL_MACHINE, kSurrogateKey, L"DllSurrogate"));
}

TEST_F(RegistrationTest, RemovalLeavesNoneOfItButTheSharedKeys) {
  ASSERT_EQ(S_OK, register_());
  ASSERT_EQ(S_OK, unregister_());
  for (std::wstring key : {L"AppID\\" + kAppId, std::wstring(L"AppID\\VelmarisCOMWMP9.DLL"),
                           std::wstring(L"VelmarisCOMWMP9.VelmarisCOM.1"), std::wstring(L"VelmarisCOMWMP9.VelmarisCOM"),
                           kClassKey, L"Component Categories\\" + kCategory, L"TypeLib\\" + kLibId,
                           L"Interface\\" + GuidText(IID_IVelmarisApp)})
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << zephtest::Narrow(key);
  for (const wchar_t* key : {L"AppID", L"CLSID", L"Component Categories"})
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, key)) << zephtest::Narrow(key);
  EXPECT_FALSE(InCategory());
  IUnknown* object = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_VelmarisCOM, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                  reinterpret_cast<void**>(&object)));
  EXPECT_EQ(S_OK, unregister_()) << "removing what is absent is no failure";
}

// The directory finds the registered server through its category and keys
// and accepts its answer; after removal it finds none.
TEST_F(RegistrationTest, TheDirectoryAcceptsTheServerUntilItIsRemoved) {
  ASSERT_EQ(S_OK, register_());
  {
    VelmarisCOMDir::CVelmarisCOM directory;
    ASSERT_TRUE(SUCCEEDED(directory.LoadTypeLibraries()));
    for (const wchar_t* application : {L"wmplayer.exe", L"EHSHELL.EXE"}) {
      for (int index : {kMediaApp, kMediaInfo, kMediaPresets, kMediaMode, kMediaScan, kMediaLibrary}) {
        IUnknown* object = nullptr;
        EXPECT_EQ(S_OK, directory.GetCOMInterface(application, index, reinterpret_cast<void**>(&object)))
            << zephtest::Narrow(application) << " " << index;
        if (object) object->Release();
      }
      EXPECT_EQ(E_FAIL, directory.COMInterfacePresent(application, kMediaViewControl));
    }
    EXPECT_EQ(E_FAIL, directory.COMInterfacePresent(L"iexplore.exe", kMediaApp));
  }
  ASSERT_EQ(S_OK, unregister_());
  VelmarisCOMDir::CVelmarisCOM directory;
  directory.LoadTypeLibraries();
  for (const wchar_t* application : {L"wmplayer.exe", L"ehshell.exe"})
    for (int index = 0; index < kMediaInterfaceCount; ++index)
      EXPECT_EQ(E_FAIL, directory.COMInterfacePresent(application, index)) << zephtest::Narrow(application) << index;
}

// A class key that refuses every access: registration answers that
// failure instead of success, and writes none of the directory's keys.
TEST_F(RegistrationTest, AFailingStepIsAnswered) {
  const wchar_t kProgId[] = L"VelmarisCOMWMP9.VelmarisCOM.1";
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, kProgId, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                           nullptr));
  SECURITY_DESCRIPTOR closed;
  InitializeSecurityDescriptor(&closed, SECURITY_DESCRIPTOR_REVISION);
  ACL emptyAcl;
  InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
  SetSecurityDescriptorDacl(&closed, TRUE, &emptyAcl, FALSE);
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &closed));
  HKEY probe;
  bool enforced = RegOpenKeyExW(HKEY_CLASSES_ROOT, kProgId, 0, KEY_WRITE, &probe) == ERROR_ACCESS_DENIED;
  if (!enforced) RegCloseKey(probe);

  HRESULT hr = register_();

  SECURITY_DESCRIPTOR open;
  InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open);
  RegCloseKey(key);
  if (!enforced) GTEST_SKIP() << "this registry does not enforce key security";
  EXPECT_EQ(E_ACCESSDENIED, hr);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Objects"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Velmaris Applications"));
}

}  // namespace
