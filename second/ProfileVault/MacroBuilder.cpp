// Button functions and macro bytecode: one button's action as a three-byte
// function of the profile header, or as a macro the mouse runs by itself.
#include <cwctype>

#include "ProfileVault.h"

using datalib::TextToInt;

namespace {

constexpr size_t kPressedMax = 32;

struct Held {
  BYTE op, b1, b2;
  bool operator==(const Held& o) const { return op == o.op && b1 == o.b1 && b2 == o.b2; }
};

bool IsMacroName(const std::wstring& name) {
  static const wchar_t kMacro[] = L"macro";
  if (name.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if (towlower(name[i]) != kMacro[i]) return false;
  return true;
}

void MouseMasks(int v, BYTE* m1, BYTE* m2) {
  *m1 = v >= 1 && v <= 8 ? static_cast<BYTE>(1 << (v - 1)) : 0;
  *m2 = v >= 9 && v <= 16 ? static_cast<BYTE>(1 << (v - 9)) : 0;
}

// The device functions by handler name; true when the entry was written.
bool DeviceFunction(const tDeviceFamily& f, const std::wstring& name, int button, ProfileActivationMode mode,
                    s_buttonvector* entry, bool scalingInUse, int* increaseMask, int* decreaseMask) {
  const bool hw = mode == Hardware;
  auto set = [&](BYTE type, BYTE b1, BYTE b2) {
    *entry = {type, b1, b2};
    return true;
  };
  if (name == L"SensitivityIncrease") {
    if (scalingInUse && increaseMask) *increaseMask |= 1 << button;
    return set(0x83, 4, scalingInUse ? 1 : 0);
  }
  if (name == L"DPILoop" && f.IsMarbeck) return set(0x83, 5, 0);
  if (name == L"SensitivityDecrease") {
    if (scalingInUse && decreaseMask) *decreaseMask |= 1 << button;
    return set(0x83, 8, scalingInUse ? 1 : 0);
  }
  if (name == L"ScrollLeftMessage" && hw) return set(0x83, 1, 0);
  if (name == L"ScrollRightMessage" && hw) return set(0x83, 2, 0);
  if (name == L"ZoomIn" && hw) return set(0x7F, 0x5C, 0);
  if (name == L"ZoomOut" && hw) return set(0x7F, 0x66, 0);
  if (name == L"Flip3D" && hw && (f.IsLensa09 || f.IsMarbeck)) return set(0x7F, 0x44, 0);
  if (name == L"DisplayBattery" && f.IsMarbeck) return set(0x83, 3, 0);
  if (name == L"ProfileSwitch" && f.IsMarbeck && hw) return set(0x83, 0x11, 0);
  if (name == L"Do Nothing") return set(0x8F, 0, 0);
  return false;
}

}  // namespace

void EncodeDelay(int d, std::vector<BYTE>& out) {
  int remainder = 0;
  if (d <= 3) return;
  if (d <= 131) {
    out.push_back(static_cast<BYTE>(d / 4 + 127));
    remainder = d % 4;
  } else if (d <= 387) {
    out.push_back(static_cast<BYTE>((d - 128) / 8 + 159));
    remainder = d % 8;
  } else if (d <= 899) {
    out.push_back(static_cast<BYTE>((d - 384) / 16 + 191));
    remainder = d % 16;
  } else if (d <= 1891) {
    out.push_back(static_cast<BYTE>((d - 896) / 32 + 223));
    remainder = d % 32;
  } else if (d > 32767) {
    out.insert(out.end(), {0x43, 0x7F, 0xFC});
  } else {
    out.insert(out.end(), {0x43, static_cast<BYTE>(d >> 8), static_cast<BYTE>(d & 0xFC)});
  }
  if (remainder >= 4) out.push_back(static_cast<BYTE>(remainder / 4 + 127));
}

unsigned __int64 BuildMacro(const tDeviceFamily& family, CHandlerInfo& handler, int button,
                            ProfileActivationMode mode, unsigned char* buffer, unsigned __int64 room,
                            s_buttonvector* entry, bool scalingInUse, int* increaseMask, int* decreaseMask) {
  if (DeviceFunction(family, handler.name, button, mode, entry, scalingInUse, increaseMask, decreaseMask)) return 0;

  // A plain mouse button unless the macro collapses or needs bytecode.
  if (button >= 0 && button < 8)
    *entry = {0x81, static_cast<BYTE>(1 << button), 0};
  else if (button >= 8 && button < 16)
    *entry = {0x81, 0, static_cast<BYTE>(1 << (button - 8))};
  if (!IsMacroName(handler.name) || (mode != Hardware && handler.conditional)) return 0;

  unsigned __int64 length = 0;
  bool tooSmall = false;
  auto emit = [&](std::initializer_list<BYTE> bytes) {
    if (tooSmall) return;
    if (length + bytes.size() > room) {
      tooSmall = true;
      length += bytes.size();
      return;
    }
    for (BYTE b : bytes) buffer[length++] = b;
  };

  std::vector<Held> pressed;
  auto hold = [&](Held h) {
    // Presses beyond the list's size are sent but not remembered, so they
    // get no release at the end.
    if (pressed.size() < kPressedMax) pressed.push_back(h);
  };
  auto let = [&](Held h) {
    for (auto it = pressed.begin(); it != pressed.end(); ++it)
      if (*it == h) {
        pressed.erase(it);
        return;
      }
  };

  int simplicity = 1;
  BYTE modifiers = 0;
  int key = 0, consumer = 0, mouse = 0;
  bool anyKey = false, anyConsumer = false, anyMouse = false, anyModifier = false;
  bool explicitRepeat = false;
  for (const MacroStep& step : handler.steps) {
    if (tooSmall) break;
    const std::wstring& t = step.type;
    if (handler.singlekey && t != L"keydown" && t != L"consumerkey" && t != L"mousedown") continue;
    const int v = TextToInt(step.parameter);
    if (t == L"delay") {
      std::vector<BYTE> bytes;
      EncodeDelay(v, bytes);
      for (BYTE b : bytes) emit({b});
      simplicity = 3;
    } else if (t == L"keydown" && v >= 224 && v <= 231) {
      const BYTE mask = static_cast<BYTE>(1 << (v - 224));
      emit({0x22, mask});
      hold({0x23, mask, 0});
      if (simplicity != 1 || anyConsumer || anyMouse) simplicity = 3;
      modifiers |= mask;
      anyModifier = true;
    } else if (t == L"keydown") {
      emit({0x20, static_cast<BYTE>(v)});
      hold({0x21, static_cast<BYTE>(v), 0});
      if (simplicity != 1 || anyKey || anyConsumer || anyMouse) simplicity = 3;
      key = v;
      anyKey = true;
    } else if (t == L"keyup") {
      if (v >= 224 && v <= 231) {
        const BYTE mask = static_cast<BYTE>(1 << (v - 224));
        emit({0x23, mask});
        let({0x23, mask, 0});
      } else {
        emit({0x21, static_cast<BYTE>(v)});
        let({0x21, static_cast<BYTE>(v), 0});
      }
      if (simplicity == 1) simplicity = 2;
    } else if (t == L"consumerkey") {
      emit({0x42, static_cast<BYTE>(v >> 8), static_cast<BYTE>(v & 0xFF)});
      if (simplicity != 1 || anyKey || anyModifier || anyConsumer || anyMouse) simplicity = 3;
      consumer = v;
      anyConsumer = true;
    } else if (t == L"mousemove") {
      const size_t comma = step.parameter.find(L',');
      const int y = comma == std::wstring::npos ? 0 : TextToInt(step.parameter.substr(comma + 1));
      emit({0x60, static_cast<BYTE>((v >> 8) & 0xFF), static_cast<BYTE>(v & 0xFF), static_cast<BYTE>((y >> 8) & 0xFF),
            static_cast<BYTE>(y & 0xFF)});
      simplicity = 3;
    } else if (t == L"mousewheel") {
      if (v < 0) emit({0x24, 0xFF});
      if (v > 0) emit({0x24, 0x01});
      simplicity = 3;
    } else if (t == L"mousedown") {
      BYTE m1, m2;
      MouseMasks(v, &m1, &m2);
      emit({0x40, m1, m2});
      hold({0x41, m1, m2});
      if (simplicity != 1 || anyKey || anyModifier || anyConsumer || anyMouse) simplicity = 3;
      mouse = v;
      anyMouse = true;
    } else if (t == L"mouseup") {
      BYTE m1, m2;
      MouseMasks(v, &m1, &m2);
      emit({0x41, m1, m2});
      let({0x41, m1, m2});
      if (simplicity == 1) simplicity = 2;
    } else if (t == L"wait") {
      emit({0x01});
      simplicity = simplicity == 1 ? 2 : 3;
    } else if (t == L"repeat") {
      if (step.parameter == L"while") {
        emit({0x02});
        explicitRepeat = true;
      } else if (step.parameter == L"toggle") {
        emit({0x03});
        explicitRepeat = true;
      }
      simplicity = 3;
    }
  }
  if (tooSmall) return length;

  if (simplicity != 3) {
    if (anyKey || anyModifier) {
      *entry = {0x82, modifiers, static_cast<BYTE>(anyKey ? key : 0)};
      return 0;
    }
    if (anyConsumer) {
      *entry = {0x84, static_cast<BYTE>(consumer >> 8), static_cast<BYTE>(consumer & 0xFF)};
      return 0;
    }
    if (anyMouse) {
      BYTE m1, m2;
      MouseMasks(mouse, &m1, &m2);
      *entry = {0x81, m1, m2};
      return 0;
    }
  }
  if (handler.repeat && !explicitRepeat) emit({0x02});
  if (length == 0) return 0;
  if (!pressed.empty()) {
    emit({0x01});
    for (const Held& h : pressed) {
      if (h.op == 0x41)
        emit({h.op, h.b1, h.b2});
      else
        emit({h.op, h.b1});
    }
  }
  emit({0x44, 0x01, 0x70});
  emit({0xFF});
  return length;
}
