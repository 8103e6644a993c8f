// The codes in which a PS/2 cordless keyboard sends the characters of its
// link key over its data channel, as its firmware fixes them: the set-1 scan
// codes of the keys 0 to 9 and A to F, for those 16 characters. The keyboard
// module reads keys with this table; the tests' simulated keyboard sends
// them with it.
#pragma once

struct tPs2LinkKeyCode {
  unsigned char code;
  char character;
};

inline constexpr tPs2LinkKeyCode PS2_LINK_KEY_CODES[16] = {
    {0x0B, '0'}, {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'}, {0x08, '7'},
    {0x09, '8'}, {0x0A, '9'}, {0x1E, 'A'}, {0x30, 'B'}, {0x2E, 'C'}, {0x20, 'D'}, {0x12, 'E'}, {0x21, 'F'},
};

// The character of a code; 0 for a code the table lacks.
inline constexpr char Ps2LinkKeyCharacter(unsigned char code) {
  for (const tPs2LinkKeyCode& c : PS2_LINK_KEY_CODES)
    if (c.code == code) return c.character;
  return 0;
}

// The code of a character; 0 for one outside the alphabet.
inline constexpr unsigned char Ps2LinkKeyCode(char character) {
  for (const tPs2LinkKeyCode& c : PS2_LINK_KEY_CODES)
    if (c.character == character) return c.code;
  return 0;
}
