#include "reader.h"

#include <bit>

namespace l3ds {

const uint8_t* FileBuffer = nullptr;
uint32_t FileSize3DS = 0;
uint32_t ReadPos = 0;
uint32_t ReadLimit = 0;
bool ReadOverrun = false;

void StartReading(const uint8_t* buffer, uint32_t size) {
  FileBuffer = buffer;
  FileSize3DS = size;
  ReadPos = 0;
  ReadLimit = size;
  ReadOverrun = false;
}

uint32_t ReadAsciiz(char* text) {
  uint32_t left = BytesLeft();
  const uint8_t* start = FileBuffer + ReadPos;
  const void* zero = left ? std::memchr(start, 0, left) : nullptr;
  uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - start) : left;
  uint32_t kept = length < kMaxAsciizLength ? length : kMaxAsciizLength;
  std::memcpy(text, start, kept);
  text[kept] = '\0';
  ReadPos += length;
  ReadByte();  // the terminator; past the limit this is the overrun that ends the name
  if (kept == 0) {
    std::memcpy(text, "$DUMMY$", 8);
    return 7;
  }
  return kept;
}

char* PutLongHex(char* out, uint32_t value) {
  int digits = value == 0 ? 1 : (35 - std::countl_zero(value)) / 4;
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = "0123456789ABCDEF"[value & 15];
  return out + digits;
}

}  // namespace l3ds
