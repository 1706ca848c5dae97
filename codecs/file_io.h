// File access for the codecs: a buffered reader, and a writer that builds the output beside the
// target (in a file without a name where the file system allows it) and puts it in the
// target's place only when everything succeeded, so a failed or interrupted save never destroys
// an earlier file nor leaves a temporary behind. Fault hooks let tests make the n-th open, read,
// write, close or rename fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t FILE_BUFFER_SIZE = 65536;

struct InputFile {
  std::FILE* file;
  std::uint8_t* pos;           // next unread byte in buffer
  std::uint8_t* end;           // one past the last buffered byte
  bool failed;                 // a read came short: end of file or an error
  std::uint64_t bufferOffset;  // file offset of buffer[0]
  std::uint8_t buffer[FILE_BUFFER_SIZE];
};

// nullptr when the file cannot be opened for reading (or is not a regular file).
InputFile* OpenInput(const char* path);
// A reader over size bytes in memory (kept by the caller while it is open), as if they were a
// file; nullptr when it cannot be had.
InputFile* OpenInputBytes(const std::uint8_t* data, std::size_t size);
// Closes the file and releases the reader; nullptr is ignored.
void CloseInput(InputFile* in);
// Length of the file in bytes, limited to 32 bits.
std::uint32_t InputLength(InputFile* in);
// Reads up to count bytes; answers how many came (fewer at the end of the file or on error).
std::size_t ReadInput(InputFile* in, void* destination, std::size_t count);
// Reads exactly count bytes; false when fewer came.
inline bool ReadExact(InputFile* in, void* destination, std::size_t count) {
  return ReadInput(in, destination, count) == count;
}
bool RefillInput(InputFile* in);
// The next byte, or -1 at the end of the file.
inline int ReadByte(InputFile* in) {
  if (in->pos == in->end && !RefillInput(in)) return -1;
  return *in->pos++;
}
// Moves count bytes forward; reading past the end then fails as usual.
void SkipInput(InputFile* in, std::uint64_t count);
// Moves to an absolute offset.
void SeekInput(InputFile* in, std::uint64_t offset);
// Offset of the next byte to be read.
std::uint64_t InputPosition(const InputFile* in);
// Reads count bytes from offset straight into destination, past the buffer, for readers that
// take large runs of pixels in an order of their own; the buffered position stays as it was.
// False when fewer came.
bool ReadInputAt(InputFile* in, std::uint64_t offset, void* destination, std::size_t count);

struct OutputFile;

// Starts writing target. nullptr when it cannot be created: the folder is missing, or target
// exists and is not writable, or it does not exist and the folder is not writable
// (IMG_ERR_CREATE for the caller). A target that exists keeps its mode and, when root replaces
// it, its owner and group. A folder that takes no new file gets a writable target rewritten in
// place once the whole file is known.
OutputFile* CreateOutput(const char* target);
// Buffered writes; false once any write has failed (and from then on). A write of a whole
// buffer's size or more when nothing is buffered goes straight to the file.
bool WriteOutput(OutputFile* out, const void* data, std::size_t count);
bool WriteOutputByte(OutputFile* out, std::uint8_t value);
// Flushes, closes and puts the file in target's place. true on success; on failure nothing of
// the output is left, target is as it was (unless it was being rewritten in place), and the
// caller reports IMG_ERR_WRITE.
bool FinishOutput(OutputFile* out);
// Closes and removes the temporary file; target is left as it was. nullptr is ignored.
void AbandonOutput(OutputFile* out);

// Fault injection for tests: each field is the number of the call, counted from
// SetFileFaults, that fails (1 = the next one); 0 means never.
struct FileFaults {
  int OpenFails;    // opening a file to read, or creating an output
  int ReadShort;    // a read of the underlying file delivers nothing more
  int WriteFails;   // a write of the underlying file stores nothing
  int WriteShort;   // a write of the underlying file stores half of what it was given
  int CloseFails;   // closing an output file reports an error
  int RenameFails;  // moving the finished output over the target fails
};
void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();
// Test hook: called with the path before every OpenInput, so a test can change the file between
// a read-info and the load that follows it. nullptr removes it.
using InputOpenHook = void (*)(const char* path);
void SetInputOpenHook(InputOpenHook hook);
// Test hook: false makes outputs use named temporaries, as on a file system without unnamed
// files.
void UseUnnamedTemporaries(bool allowed);
// Files opened through this module and not yet closed (readers and outputs).
int OpenFileCount();
