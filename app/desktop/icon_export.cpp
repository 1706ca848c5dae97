// Writes the program's icon resource "TELK" as a PNG file for the desktop entry, so the desktop
// shows the same picture as the window. Stored (uncompressed) deflate blocks keep it free of zlib.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/resources.h"

namespace {

// The CRC-32 that PNG prescribes, worked bit by bit without a table. Both complements are part of
// the definition, and they let an earlier result be passed as crc to continue over more data. The
// factor 0u - (crc & 1u) is all ones or zero, so the polynomial is applied only when the bit
// shifted out is set.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG numbers and the zlib checksum are stored high byte first: 13 becomes 00 00 00 0D.
void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, but the checksum covers type and data. For IHDR that is a
// length of 13 and a CRC over 17 bytes. type must have at least four characters.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBE32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream must
  // have.
  do {
    // A stored block's length field has 16 bits. 70000 bytes become a block of 65535 with the last
    // flag 0 and one of 4465 with the flag 1.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // The length is repeated as its complement, low byte first: 4465 is 71 11, followed by 8E EE.
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes, not over the block headers. a starts at 1, and the
  // modulo at each step keeps both sums within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(z, (b << 16) | a);
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const IconImage* icon = FindIcon("TELK");
  if (icon == nullptr) {
    std::fprintf(stderr, "no icon resource TELK\n");
    return 1;
  }
  std::vector<std::uint8_t> raw;
  // Each row starts with its own filter byte, so a 32 x 32 icon would give 32 * (1 + 128) = 4128
  // bytes.
  for (int y = 0; y < icon->Height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < icon->Width; ++x) {
      // Pixels are packed with alpha on top, while PNG wants R, G, B, A: 0xFF102030 is written as
      // 10 20 30 FF.
      const std::uint32_t p = icon->Pixels[y * icon->Width + x];
      raw.push_back(static_cast<std::uint8_t>(p >> 16));
      raw.push_back(static_cast<std::uint8_t>(p >> 8));
      raw.push_back(static_cast<std::uint8_t>(p));
      raw.push_back(static_cast<std::uint8_t>(p >> 24));
    }
  }
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBE32(header, static_cast<std::uint32_t>(icon->Width));
  PutBE32(header, static_cast<std::uint32_t>(icon->Height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", ZlibStored(raw));
  PutChunk(png, "IEND", {});
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Buffered bytes may fail to reach the disk only at fclose, so its result counts as well. It is
  // tested first so that the file is closed even after a short write, and the incomplete file is
  // then removed.
  if (std::fclose(file) != 0 || !ok) {
    std::perror(argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
