#include "FakeWrapper.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace fakewrapper {
State& Fake() {
  static State state;
  return state;
}
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::vector<Control> TakeControls() {
  std::lock_guard<std::mutex> guard(Lock());
  std::vector<Control> calls;
  calls.swap(Fake().controls);
  return calls;
}
std::vector<std::vector<LONG>> TakeSent() {
  std::lock_guard<std::mutex> guard(Lock());
  std::vector<std::vector<LONG>> sent;
  for (const Control& call : Fake().controls) {
    std::vector<LONG> values(call.record.size() >= 4 ? call.record.size() / 4 : 1);
    memcpy(values.data(), call.record.data(), call.record.size() / 4 * 4);
    values[0] = static_cast<LONG>(call.function);
    sent.push_back(values);
  }
  Fake().controls.clear();
  return sent;
}
}  // namespace fakewrapper

using fakewrapper::Fake;

bool CDrvApi::Initialize() { return false; }
bool CDrvApi::Deinitialize() { return true; }

QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg) {
  pReg->Status = Fake().registrationStatus;
  pReg->hEventHandle = 0x1000 + Fake().registrations.size();
  Fake().registrations.push_back(*pReg);
  return pReg->hEventHandle;
}
QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg, bool) { return PQD_RegisterEvent(pReg); }
QD_STATUS PQD_UnregisterEvent(QD_HANDLE handle) {
  Fake().unregistrations.push_back(handle);
  return QD_SUCCESS;
}

QD_STATUS PQD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData) {
  if (Fake().hold && GetCurrentThreadId() != Fake().holdSpare) WaitForSingleObject(Fake().hold, INFINITE);
  std::lock_guard<std::mutex> guard(fakewrapper::Lock());
  LARGE_INTEGER now = {}, frequency = {};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  fakewrapper::Control call{duid, function, {}, {}, {}, 1000.0 * now.QuadPart / frequency.QuadPart};
  if (pData) {
    ULONG size = 0;
    memcpy(&size, pData, sizeof size);
    const BYTE* bytes = static_cast<const BYTE*>(pData);
    call.record.assign(bytes, bytes + size);
    const wchar_t* text = nullptr;
    if ((function == 0x4000001 || function == 0x4000003) && size >= 24) memcpy(&text, bytes + 16, sizeof text);
    if (text) call.text = text;
  }
  QD_STATUS status = QD_SUCCESS;
  if (auto failed = Fake().failures.find(function); failed != Fake().failures.end()) {
    Fake().controls.push_back(call);
    SetEvent(Fake().sent);
    return failed->second;
  }
  if (auto it = Fake().answers.find(function); it != Fake().answers.end() && pData)
    memcpy(static_cast<BYTE*>(pData) + 4, it->second.data(), it->second.size() * sizeof(LONG));
  if (function == 8 && pData) {
    const char* name = nullptr;
    memcpy(&name, static_cast<BYTE*>(pData) + 8, sizeof name);
    call.capability = name ? name : "";
    const auto own = Fake().deviceCapabilities.find({duid, call.capability});
    const auto it = Fake().capabilities.find(call.capability);
    if (own != Fake().deviceCapabilities.end()) {
      memcpy(static_cast<BYTE*>(pData) + 16, &own->second, 4);
    } else if (it == Fake().capabilities.end()) {
      status = static_cast<QD_STATUS>(0x80000007);
    } else {
      memcpy(static_cast<BYTE*>(pData) + 16, &it->second, 4);
    }
  }
  Fake().controls.push_back(call);
  SetEvent(Fake().sent);
  return status;
}

QD_STATUS PQD_GetDeviceInfo(QD_POSITION position, QD_DEVICEINFO* info) {
  // By the record's device, else (the connection test) by the position.
  auto it = info ? Fake().devices.find(info->DUID) : Fake().devices.end();
  if (info && it == Fake().devices.end() && position != static_cast<QD_POSITION>(-1))
    it = Fake().devices.find(static_cast<QD_DUID>(position));
  if (it == Fake().devices.end()) return static_cast<QD_STATUS>(0x80000006);
  *info = it->second;
  return QD_SUCCESS;
}
QD_STATUS PQD_GetDeviceName(QD_DUID, char*, ULONG) { return static_cast<QD_STATUS>(0x80000006); }
QD_STATUS PQD_GetDriverVersionString(char*, ULONG) { return QD_DLL_OR_FUNCTION_NOT_FOUND; }
namespace {
ULONG RecordWord(const std::vector<BYTE>& record, size_t offset) {
  ULONG value = 0;
  if (offset + 4 <= record.size()) memcpy(&value, record.data() + offset, 4);
  return value;
}
}  // namespace

// As the driver client answers: the count without a list, else as many ids
// as the count given; a record's size without one, else the record when it
// fits.
QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* list, ULONG* count) {
  if (auto it = Fake().featureRecords.find(static_cast<ULONG>(model)); it != Fake().featureRecords.end()) {
    if (!count) return QD_INVALID_POINTER;
    const ULONG have = static_cast<ULONG>(it->second.size());
    if (list)
      for (ULONG i = 0; i < have && i < *count; ++i) list[i] = static_cast<QD_FEATURE_ID>(RecordWord(it->second[i], 4));
    *count = list ? std::min(*count, have) : have;
    return QD_SUCCESS;
  }
  const auto& models = Fake().featureModels;
  if (std::find(models.begin(), models.end(), static_cast<ULONG>(model)) == models.end())
    return QD_DLL_OR_FUNCTION_NOT_FOUND;
  if (count) *count = 0;
  return QD_SUCCESS;
}
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* info, ULONG* size) {
  auto it = Fake().featureRecords.find(static_cast<ULONG>(model));
  if (it == Fake().featureRecords.end() || !size) return QD_DLL_OR_FUNCTION_NOT_FOUND;
  for (const std::vector<BYTE>& record : it->second) {
    if (RecordWord(record, 4) != static_cast<ULONG>(feature)) continue;
    if (!info) {
      *size = static_cast<ULONG>(record.size());
      return QD_SUCCESS;
    }
    if (*size < record.size()) return QD_INVALID_SIZE;
    memcpy(info, record.data(), record.size());
    return QD_SUCCESS;
  }
  return QD_FEATURE_NOT_FOUND;
}
