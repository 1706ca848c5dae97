// Device contexts, logical palettes and device-independent bitmap output into the client
// framebuffer. A palette screen (8 bits or fewer) shows every pixel as the nearest entry of the
// palette selected into the device context, or of the standard 16 colours when none is.
#include <algorithm>
#include <unordered_map>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/paint.h"

using namespace pcore;

namespace {

// Draws bitmaps into a main window's pixel buffer through numbered device contexts and palettes
// kept in the shared state. A caller takes a context from GetDC or BeginPaint, may select a
// palette into it, draws, and gives it back with ReleaseDC or EndPaint, which erase it and have
// the backend present the window. Handles are map keys cast to pointers; the counters start at 1,
// so null matches no entry. On screens below 16 bits, both drawing calls pass their pixels through
// NearestEntry.
template <typename Handle>
std::uintptr_t Number(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

DeviceContext* FindDc(HDC dc) {
  // Uses find rather than the index operator, which would create a context for an unknown or
  // released handle.
  auto it = S().dcs.find(Number(dc));
  return it == S().dcs.end() ? nullptr : &it->second;
}

HDC NewDc(WORD window, bool painting) {
  // The counter only moves forward, so a released handle does not come to mean a newer context.
  const std::uintptr_t number = S().nextDc++;
  S().dcs[number] = DeviceContext{window, nullptr, false, painting};
  return reinterpret_cast<HDC>(number);
}

int ScreenDepth() {
  // Depth counts all planes: 1 bit on 4 planes is 4 bits, or 16 colours.
  return BackendScreenBits() * BackendScreenPlanes();
}

constexpr PALETTEENTRY kStandardColours[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

// Maps colours to the nearest entry of a palette (squared distance; the first entry wins ties).
class NearestEntry {
 public:
  // Keeps only the pointer, so the entries must outlive this object. The drawing calls build one
  // per call and do not touch the palettes meanwhile.
  NearestEntry(const PALETTEENTRY* entries, std::size_t count) : entries_(entries), count_(count) {}
  Rgb operator()(Rgb colour) {
    // Packs the colour into 24 bits as the cache key: red 255, green 128, blue 0 gives 0xFF8000.
    // Repeated colours then skip the search.
    const std::uint32_t key = colour.red << 16 | colour.green << 8 | colour.blue;
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    Rgb best = colour;
    // A negative distance means no entry has been seen yet; with an empty table the colour comes
    // back unchanged. Against the standard colours, {100, 0, 0} is 10000 from black and 784 from
    // {128, 0, 0}, so it becomes the latter.
    long bestDistance = -1;
    for (std::size_t i = 0; i < count_; ++i) {
      const long dr = long{entries_[i].peRed} - colour.red;
      const long dg = long{entries_[i].peGreen} - colour.green;
      const long db = long{entries_[i].peBlue} - colour.blue;
      const long distance = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = Rgb{entries_[i].peRed, entries_[i].peGreen, entries_[i].peBlue};
      }
    }
    cache_[key] = best;
    return best;
  }

 private:
  const PALETTEENTRY* entries_;
  std::size_t count_;
  std::unordered_map<std::uint32_t, Rgb> cache_;
};

}  // namespace

HDC GetDC(HWND hwnd) {
  Window* window = FindWindow(hwnd);
  // An unknown window still yields a context, tied to window number 0, while window numbers start
  // at 1.
  return NewDc(window ? window->handle : 0, false);
}

int ReleaseDC(HWND /*hwnd*/, HDC dc) {
  DeviceContext* context = FindDc(dc);
  if (!context) return 0;
  // Copied out first, because erasing the entry leaves context dangling.
  const WORD window = context->window;
  S().dcs.erase(Number(dc));
  if (Window* w = FindWindow(window); w && w->kind == Kind::Main) BackendPresent(*w);
  return 1;
}

namespace {
// Screens of fewer than 16 bits show colours through the selected logical palette, as the program
// reduces every picture to one there; 16 bits and more show them as they are.
bool PaletteScreen() {
  return ScreenDepth() < 16;
}

// Nearest colours of the palette selected into the context, or of the standard 16 when none is.
NearestEntry ScreenNearest(const DeviceContext& context) {
  // With no palette selected the number is 0, which is never a key here, so the standard colours
  // are used.
  auto found = S().palettes.find(Number(context.palette));
  if (found == S().palettes.end()) return NearestEntry(kStandardColours, 16);
  return NearestEntry(found->second.entries.data(), found->second.entries.size());
}
}  // namespace

int GetDeviceCaps(HDC /*dc*/, int index) {
  switch (index) {
    case BITSPIXEL:
      return BackendScreenBits();
    case PLANES:
      return BackendScreenPlanes();
    case RASTERCAPS:
      return PaletteScreen() ? RC_PALETTE : 0;
    case SIZEPALETTE:
      // 4 bits give 1 << 4 = 16 entries, 8 to 15 bits give 256, and deeper screens report 0.
      return PaletteScreen() ? (ScreenDepth() < 8 ? 1 << ScreenDepth() : 256) : 0;
    default:
      return 0;
  }
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* window = FindWindow(hwnd);
  if (!window || !paint) return nullptr;
  // fErase reports the flag as it stood, although the background is filled right here; the flag
  // has to be read before it is cleared below.
  paint->fErase = window->erase ? TRUE : FALSE;
  if (window->erase) EraseClient(*window);
  // Cleared before the caller paints, so an invalidation made while painting stays set for the
  // next round.
  window->invalid = false;
  window->erase = false;
  paint->rcPaint = RECT{0, 0, window->clientWidth, window->clientHeight};
  paint->hdc = NewDc(window->handle, true);
  return paint->hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  // The context goes even if the window no longer exists; presenting needs a main window that
  // does.
  if (paint) S().dcs.erase(Number(paint->hdc));
  if (Window* window = FindWindow(hwnd); window && window->kind == Kind::Main) {
    BackendPresent(*window);
  }
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  // At most 256 entries are taken. They are copied, so the caller's LOGPALETTE is not needed
  // afterwards.
  const std::size_t count = std::min<std::size_t>(palette->palNumEntries, 256);
  const std::uintptr_t number = S().nextPalette++;
  S().palettes[number].entries.assign(palette->palPalEntry, palette->palPalEntry + count);
  return reinterpret_cast<HPALETTE>(number);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*background*/) {
  DeviceContext* context = FindDc(dc);
  if (!context) return nullptr;
  // An unknown palette leaves the current selection in place. A null one is accepted and goes back
  // to the standard colours.
  if (palette && !S().palettes.count(Number(palette))) return nullptr;
  const HPALETTE previous = context->palette;
  context->palette = palette;
  context->realized = false;
  return previous;
}

UINT RealizePalette(HDC dc) {
  DeviceContext* context = FindDc(dc);
  if (!context || !context->palette) return 0;
  context->realized = true;
  // Above 8 bits no entries are reported, though the context is still marked as realized.
  if (ScreenDepth() > 8) return 0;
  // The index operator finds an existing entry here: SelectPalette accepts only known palettes,
  // and DeleteObject clears the handle from the contexts that use it.
  return static_cast<UINT>(S().palettes[Number(context->palette)].entries.size());
}

BOOL DeleteObject(HPALETTE palette) {
  if (!S().palettes.erase(Number(palette))) return FALSE;
  // Contexts still holding the palette fall back to none, so no later drawing or RealizePalette
  // call looks up a deleted number.
  for (auto& [number, context] : S().dcs) {
    if (context.palette == palette) context.palette = nullptr;
  }
  return TRUE;
}

int SetDIBitsToDevice(HDC dc, int destX, int destY, DWORD width, DWORD height, int srcX, int srcY,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT /*colorUse*/) {
  DeviceContext* context = FindDc(dc);
  if (!context || !bits || !info) return 0;
  Window* window = FindWindow(context->window);
  if (!window || window->kind != Kind::Main) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int bitCount = header.biBitCount;
  if ((bitCount != 24 && bitCount != 8) || header.biCompression != BI_RGB || header.biWidth <= 0) {
    return 0;
  }
  // Rows are padded to whole 4-byte units: 5 pixels at 24 bits take 15 bytes, and (120 + 31) / 32
  // * 4 gives 16.
  const long stride = ((long{header.biWidth} * bitCount + 31) / 32) * 4;
  const auto* rows = static_cast<const std::uint8_t*>(bits);

  const bool paletteScreen = PaletteScreen();
  // Built once per call so its cache serves the whole picture; the empty one for deeper screens is
  // never asked.
  NearestEntry nearest = paletteScreen ? ScreenNearest(*context) : NearestEntry(nullptr, 0);

  for (DWORD dy = 0; dy < height; ++dy) {
    const int y = destY + static_cast<int>(dy);
    if (y < 0 || y >= window->clientHeight) continue;
    // Bitmap rows count from the bottom: the top destination row is the highest source row.
    const long sourceRow = long{srcY} + static_cast<long>(height - 1 - dy);
    // The buffer holds only scanLines rows beginning at startScan. With height 10, srcY 0,
    // startScan 4 and scanLines 3, source rows 4 to 6 are present and land on destination rows 5,
    // 4 and 3; the other rows keep their old pixels.
    if (sourceRow < static_cast<long>(startScan) ||
        sourceRow >= static_cast<long>(startScan) + scanLines) {
      continue;
    }
    const std::uint8_t* row = rows + (sourceRow - startScan) * stride;
    for (DWORD dx = 0; dx < width; ++dx) {
      const int x = destX + static_cast<int>(dx);
      const long sourceColumn = long{srcX} + static_cast<long>(dx);
      if (x < 0 || x >= window->clientWidth) continue;
      if (sourceColumn < 0 || sourceColumn >= header.biWidth) continue;
      Rgb colour;
      if (bitCount == 24) {
        const std::uint8_t* p = row + sourceColumn * 3;
        // 24-bit pixels are stored blue, green, red, hence the reversed indexes.
        colour = Rgb{p[2], p[1], p[0]};
      } else {
        const RGBQUAD& q = info->bmiColors[row[sourceColumn]];
        colour = Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
      }
      if (paletteScreen) colour = nearest(colour);
      window->pixels[static_cast<std::size_t>(y) * window->clientWidth + x] = colour;
    }
  }
  // Counts the rows supplied, not the rows that were visible after clipping.
  return static_cast<int>(scanLines);
}

int StretchDIBits(HDC dc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT /*colorUse*/, DWORD /*rop*/) {
  DeviceContext* context = FindDc(dc);
  if (!context || !bits || !info || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
      srcHeight <= 0) {
    return 0;
  }
  Window* window = FindWindow(context->window);
  if (!window || window->kind != Kind::Main) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int bitCount = header.biBitCount;
  // The source rectangle must lie wholly inside the bitmap, because the copy loop below tests no
  // columns or rows. SetDIBitsToDevice instead skips what falls outside.
  if ((bitCount != 24 && bitCount != 8) || header.biCompression != BI_RGB || header.biWidth <= 0 ||
      header.biHeight <= 0 || srcX < 0 || srcY < 0 || srcX + srcWidth > header.biWidth ||
      srcY + srcHeight > header.biHeight) {
    return 0;
  }
  // Only the part that lands in the client area is scaled.
  if (destWidth > 16 * window->clientWidth + 16 || destHeight > 16 * window->clientHeight + 16) {
    return 0;
  }
  const long stride = ((long{header.biWidth} * bitCount + 31) / 32) * 4;
  const auto* rows = static_cast<const std::uint8_t*>(bits);
  // Holds the source rectangle as plain colours, top row first, so the scaler needs no knowledge
  // of bit depth, padding or row order.
  std::vector<Rgb> source(static_cast<std::size_t>(srcWidth) * srcHeight);
  for (int y = 0; y < srcHeight; ++y) {
    // Top row of the rectangle first: the highest bitmap row.
    const std::uint8_t* row = rows + (long{srcY} + srcHeight - 1 - y) * stride;
    for (int x = 0; x < srcWidth; ++x) {
      Rgb& colour = source[static_cast<std::size_t>(y) * srcWidth + x];
      if (bitCount == 24) {
        const std::uint8_t* p = row + (long{srcX} + x) * 3;
        colour = Rgb{p[2], p[1], p[0]};
      } else {
        const RGBQUAD& q = info->bmiColors[row[srcX + x]];
        colour = Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
      }
    }
  }
  std::vector<Rgb> target(static_cast<std::size_t>(destWidth) * destHeight);
  // Scaling comes before the palette step, so whatever colours the scaler produces still end up as
  // palette entries on a palette screen.
  BackendScale(source, srcWidth, srcHeight, target, destWidth, destHeight);

  const bool paletteScreen = PaletteScreen();
  NearestEntry nearest = paletteScreen ? ScreenNearest(*context) : NearestEntry(nullptr, 0);
  int drawn = 0;
  for (int dy = 0; dy < destHeight; ++dy) {
    const int y = destY + dy;
    // Only rows inside the client area are counted: destY -2 and destHeight 10 in a client 5 high
    // cover rows 0 to 4 and return 5. A row counts even if its columns are all clipped.
    if (y < 0 || y >= window->clientHeight) continue;
    ++drawn;
    for (int dx = 0; dx < destWidth; ++dx) {
      const int x = destX + dx;
      if (x < 0 || x >= window->clientWidth) continue;
      Rgb colour = target[static_cast<std::size_t>(dy) * destWidth + dx];
      if (paletteScreen) colour = nearest(colour);
      window->pixels[static_cast<std::size_t>(y) * window->clientWidth + x] = colour;
    }
  }
  return drawn;
}
