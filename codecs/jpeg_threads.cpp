#include "codecs/jpeg_threads.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/work_pool.h"

namespace {

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// function that started the work. Warnings count as errors, as the TurboJPEG road's
// TJFLAG_STOPONWARNING makes them.
struct ErrorJump {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Text[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorJump*>(info->err);
  (*info->err->format_message)(info, errors->Text);
  std::longjmp(errors->Jump, 1);
}

void JumpOnWarning(j_common_ptr info, int level) {
  if (level < 0) JumpOnError(info);
}

void InstallErrorJump(ErrorJump& errors) {
  jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JumpOnError;
  errors.Manager.emit_message = JumpOnWarning;
  errors.Text[0] = '\0';
}

std::string LibraryText(const char* text) {
  return std::string("JPEG: ") + text;
}

// ---- decoding in bands ----

struct BandJob {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  PictureRows Rows;
  std::uint32_t First = 0, Last = 0;
  const BandProgress* Progress = nullptr;
  bool Ok = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

// Rows told in at a time: often enough for a consumer, seldom enough to cost nothing.
constexpr std::uint32_t PROGRESS_ROWS = 32;

// Rows First to Last - 1; no C++ object lives across the jump.
void DecodeBand(BandJob* job) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorJump errors;
  InstallErrorJump(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump) != 0) {
    std::memcpy(job->Text, errors.Text, sizeof job->Text);
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, job->Data, static_cast<unsigned long>(job->Size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  if (job->First > 0) jpeg_skip_scanlines(&info, job->First);
  std::uint32_t told = job->First;
  while (info.output_scanline < job->Last) {
    JSAMPROW row = job->Rows.Row(info.output_scanline);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    const std::uint32_t in = std::min<std::uint32_t>(info.output_scanline, job->Last);
    if (job->Progress != nullptr && (in - told >= PROGRESS_ROWS || in == job->Last)) {
      told = in;
      job->Progress->RowsIn(job->Progress->Context, job->First, in);
    }
  }
  const bool complete = info.output_scanline >= job->Last;
  // The last band reads on to the end marker, as a whole decode does: what follows the last row
  // is checked alike.
  if (complete && job->Last == info.output_height) {
    jpeg_finish_decompress(&info);
  } else {
    jpeg_abort_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  job->Ok = complete;
  if (!complete) std::snprintf(job->Text, sizeof job->Text, "the data ends early");
}

// What the header says; false when libjpeg refuses it.
struct ScanLayout {
  bool SingleScan = false;
  std::uint32_t Width = 0, Height = 0;
  std::uint32_t BandUnit = 8;  // rows of one iMCU row: bands start on them
  bool Ok = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

void ReadScanLayout(const std::uint8_t* data, std::size_t size, ScanLayout* layout) {
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorJump errors;
  InstallErrorJump(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump) != 0) {
    std::memcpy(layout->Text, errors.Text, sizeof layout->Text);
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  layout->SingleScan = jpeg_has_multiple_scans(&info) == FALSE;
  layout->Width = info.image_width;
  layout->Height = info.image_height;
  layout->BandUnit = static_cast<std::uint32_t>(std::max(1, info.max_v_samp_factor)) * DCTSIZE;
  layout->Ok = true;
  jpeg_destroy_decompress(&info);
}

// Band boundaries for `count` bands that finish together: a band starting at row s costs about
// ENTROPY_SHARE * s + its own length (entropy decoding of the rows skipped, then everything of
// its own), so each band is shorter than the one before by the factor 1 - ENTROPY_SHARE. Alone,
// entropy decoding is about two thirds of a decode; side by side, rows decoded fully cost more
// (fresh pages to clear, memory shared), and with a half all bands of a 12 MP pair end within a
// few milliseconds of each other.
constexpr double ENTROPY_SHARE = 0.5;

std::vector<std::uint32_t> PlanBands(std::uint32_t height, std::uint32_t unit, unsigned count) {
  std::vector<std::uint32_t> bounds{0};
  const double q = 1.0 - ENTROPY_SHARE;
  const double whole = (1.0 - std::pow(q, count)) / (1.0 - q);
  double at = 0, length = 1.0 / whole;
  for (unsigned j = 1; j < count; ++j) {
    at += length;
    length *= q;
    auto row = static_cast<std::uint32_t>(std::lround(at * height / unit)) * unit;
    if (row > bounds.back() && row < height) bounds.push_back(row);
  }
  bounds.push_back(height);
  return bounds;
}

// ---- encoding in stripes ----

struct StripeJob {
  PictureRows Rows;
  std::uint32_t First = 0, Last = 0;
  int Quality = 92;
  unsigned RestartInterval = 0;
  unsigned char* Buffer = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long Size = 0;
  bool Ok = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

void EncodeStripe(StripeJob* job) {
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorJump errors;
  InstallErrorJump(errors);
  info.err = &errors.Manager;
  if (setjmp(errors.Jump) != 0) {
    std::memcpy(job->Text, errors.Text, sizeof job->Text);
    jpeg_destroy_compress(&info);
    return;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &job->Buffer, &job->Size);
  info.image_width = job->Rows.Width;
  info.image_height = job->Last - job->First;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, job->Quality, TRUE);
  // As TurboJPEG chooses, so that a picture's pixels do not depend on its size: the fast DCT
  // below quality 96.
  info.dct_method = job->Quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  info.restart_interval = job->RestartInterval;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = job->Rows.Row(job->First + info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  job->Ok = true;
}

// Where a stripe's entropy-coded data starts (after its SOS segment), and, in the first stripe,
// where the frame header's height field lies. Our own encoder's output, yet checked.
bool FindScan(const unsigned char* data, std::size_t size, std::size_t& scanStart,
              std::size_t& heightAt) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  heightAt = 0;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const unsigned char marker = data[at + 1];
    const std::size_t length = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2 || at + 2 + length > size) return false;
    if (marker == 0xC0 && length >= 7) heightAt = at + 5;
    if (marker == 0xDA) {
      scanStart = at + 2 + length;
      return heightAt != 0 && size >= scanStart + 2;
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool JpegSuitsBands(const std::uint8_t* data, std::size_t size, const PictureRows& rows) {
  if (size > 0xFFFFFFFFu) return false;
  ScanLayout layout;
  ReadScanLayout(data, size, &layout);
  return layout.Ok && layout.SingleScan && layout.Width == rows.Width &&
         layout.Height == rows.Height;
}

BandDecodeResult DecodeJpegInBands(const std::uint8_t* data, std::size_t size,
                                   const PictureRows& rows, unsigned threads, std::string& problem,
                                   const BandProgress* progress) {
  if (size > 0xFFFFFFFFu) return BandDecodeResult::NotSuited;
  ScanLayout layout;
  ReadScanLayout(data, size, &layout);
  if (!layout.Ok) {
    problem = LibraryText(layout.Text);
    return BandDecodeResult::Failed;
  }
  if (!layout.SingleScan || layout.Width != rows.Width || layout.Height != rows.Height) {
    return BandDecodeResult::NotSuited;
  }
  const std::vector<std::uint32_t> bounds =
      PlanBands(rows.Height, layout.BandUnit, std::max(1u, threads));
  std::vector<BandJob> jobs(bounds.size() - 1);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    jobs[j].Data = data;
    jobs[j].Size = size;
    jobs[j].Rows = rows;
    jobs[j].First = bounds[j];
    jobs[j].Last = bounds[j + 1];
    jobs[j].Progress = progress;
  }
  ParallelFor(jobs.size(), [&jobs](std::size_t j) { DecodeBand(&jobs[j]); });
  for (const BandJob& job : jobs) {
    if (!job.Ok) {
      problem = LibraryText(job.Text);
      return BandDecodeResult::Failed;
    }
  }
  return BandDecodeResult::Done;
}

unsigned JpegStripeMcuRows(std::uint32_t width, std::uint32_t height, unsigned threads) {
  const std::uint32_t mcusPerRow = (width + 7) / 8;
  const std::uint32_t mcuRows = (height + 7) / 8;
  if (mcusPerRow == 0 || mcuRows < 2 || threads < 2) return 0;
  // A restart interval is a 16-bit count of MCUs. Three stripes a thread even out their costs.
  const std::uint32_t most = 65535 / mcusPerRow;
  const std::uint32_t even = (mcuRows + 3 * threads - 1) / (3 * threads);
  const std::uint32_t rowsOfOne = std::clamp<std::uint32_t>(even, 1, most);
  return rowsOfOne >= mcuRows ? 0 : rowsOfOne;
}

bool EncodeJpegInStripes(const PictureRows& rows, int quality, unsigned threads,
                         const std::function<bool(const void*, std::size_t)>& write,
                         std::string& problem, const StripeRowsReady& ready, unsigned workers) {
  const unsigned mcuRows = JpegStripeMcuRows(rows.Width, rows.Height, threads);
  const std::uint32_t stripeRows = mcuRows == 0 ? rows.Height : mcuRows * 8;
  const std::size_t count = (rows.Height + stripeRows - 1) / stripeRows;
  std::vector<StripeJob> jobs(count);
  for (std::size_t s = 0; s < count; ++s) {
    jobs[s].Rows = rows;
    jobs[s].First = static_cast<std::uint32_t>(s * stripeRows);
    jobs[s].Last = std::min<std::uint32_t>(rows.Height, jobs[s].First + stripeRows);
    jobs[s].Quality = quality;
    jobs[s].RestartInterval = count > 1 ? mcuRows * ((rows.Width + 7) / 8) : 0;
  }

  // The pool's tasks take stripes in order; whichever ends the stripe the file goes on with
  // writes it, and the stripes after it that are done already.
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<char> done(count, 0);
  std::size_t written = 0;
  bool ok = true;
  // Under lock: the next stripe's bytes, checked; false stops the save.
  auto writeStripe = [&](std::size_t s) {
    StripeJob& job = jobs[s];
    std::size_t scanStart = 0, heightAt = 0;
    bool good = true;
    if (!job.Ok) {
      problem = LibraryText(job.Text);
      good = false;
    } else if (!FindScan(job.Buffer, job.Size, scanStart, heightAt)) {
      problem = "JPEG: a stripe came out malformed";
      good = false;
    } else if (s == 0) {
      // The first stripe's headers serve the whole file, with its height.
      job.Buffer[heightAt] = static_cast<unsigned char>(rows.Height >> 8);
      job.Buffer[heightAt + 1] = static_cast<unsigned char>(rows.Height & 0xFF);
      good = write(job.Buffer, job.Size - 2);
    } else {
      const unsigned char restart[2] = {0xFF, static_cast<unsigned char>(0xD0 + (s - 1) % 8)};
      good = write(restart, 2) && write(job.Buffer + scanStart, job.Size - 2 - scanStart);
    }
    std::free(job.Buffer);
    job.Buffer = nullptr;
    return good;
  };
  ParallelFor(
      count,
      [&](std::size_t s) {
        if (stop) return;
        if (!ready || ready(jobs[s].First, jobs[s].Last)) {
          EncodeStripe(&jobs[s]);
        } else {
          std::snprintf(jobs[s].Text, sizeof jobs[s].Text, "the picture's rows were not made");
        }
        std::lock_guard<std::mutex> hold(lock);
        done[s] = 1;
        while (ok && written < count && done[written] != 0) {
          ok = writeStripe(written);
          ++written;
        }
        if (!ok) stop = true;
      },
      std::max(1u, workers != 0 ? workers : threads));
  for (StripeJob& job : jobs) std::free(job.Buffer);
  if (!ok || written < count) return false;
  const unsigned char end[2] = {0xFF, 0xD9};
  return write(end, 2);
}

// ---- rows a few at a time ----

struct JpegRowStream::State {
  jpeg_decompress_struct Info;
  ErrorJump Errors;
  bool Created = false;
  bool Failed = false;
};

JpegRowStream::JpegRowStream() : state_(nullptr) {}

JpegRowStream::~JpegRowStream() {
  if (state_ != nullptr && state_->Created) jpeg_destroy_decompress(&state_->Info);
  delete state_;
}

bool JpegRowStream::Start(const std::uint8_t* data, std::size_t size, unsigned numerator,
                          unsigned denominator, std::string& problem) {
  if (state_ != nullptr || size > 0xFFFFFFFFu) return false;
  state_ = new State;
  std::memset(&state_->Info, 0, sizeof state_->Info);
  InstallErrorJump(state_->Errors);
  state_->Info.err = &state_->Errors.Manager;
  jpeg_decompress_struct* info = &state_->Info;
  if (setjmp(state_->Errors.Jump) != 0) {
    problem = LibraryText(state_->Errors.Text);
    state_->Failed = true;
    return false;
  }
  jpeg_create_decompress(info);
  state_->Created = true;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  if (jpeg_has_multiple_scans(info)) {
    state_->Failed = true;
    return false;
  }
  info->out_color_space = JCS_EXT_BGR;
  info->scale_num = numerator;
  info->scale_denom = denominator;
  jpeg_start_decompress(info);
  return true;
}

std::uint32_t JpegRowStream::Width() const {
  return state_ != nullptr ? state_->Info.output_width : 0;
}

std::uint32_t JpegRowStream::Height() const {
  return state_ != nullptr ? state_->Info.output_height : 0;
}

bool JpegRowStream::Read(const PictureRows& rows, std::uint32_t count, std::string& problem) {
  if (state_ == nullptr || state_->Failed) return false;
  jpeg_decompress_struct* info = &state_->Info;
  if (count > info->output_height - info->output_scanline) return false;
  if (setjmp(state_->Errors.Jump) != 0) {
    problem = LibraryText(state_->Errors.Text);
    state_->Failed = true;
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    JSAMPROW row = rows.Row(i);
    if (jpeg_read_scanlines(info, &row, 1) != 1) {
      problem = LibraryText("the data ends early");
      state_->Failed = true;
      return false;
    }
  }
  // The rest of the file after the last row, as a whole decode reads it.
  if (info->output_scanline == info->output_height) jpeg_finish_decompress(info);
  return true;
}
