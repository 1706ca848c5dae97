// What a decoder library holds beside the picture it delivers, told from the file's header so
// that a conversion can plan its memory before a pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the coefficient arrays libjpeg keeps for a progressive (or multi-scan) JPEG: two
// bytes a sample of every component, at full scale whatever the output's. 0 for a sequential
// file, which is decoded a row of blocks at a time, and for data with no frame header.
std::uint64_t JpegCoefficientBytes(const std::uint8_t* data, std::size_t size);

// Whether size bytes are far too few for the picture the frame header claims, told before a row
// is decoded: a Huffman-coded block takes at least two bits in a sequential file and one in a
// progressive one's first scan; this asks for a sixteenth of a byte a block. Arithmetic-coded
// files may take less than a bit a block and are never refused here.
bool JpegDataFarTooShort(const std::uint8_t* data, std::size_t size);

// Whether a PNG file of fileSize bytes is far too short for the rows its header claims: deflate
// packs at most 1032 bytes into one, so a file below that share of its raw rows cannot hold
// them (a flat picture of 1-bit rows comes close to it and is read).
bool PngDataFarTooShort(std::uint64_t fileSize, std::uint32_t width, std::uint32_t height,
                        int bitDepth, int colourType);
