/*
 * Keeps an RGB picture in a Cairo image surface and lets callers read, fill, copy, compare and
 * crop its pixels through direct row pointers, then turns it into PNG bytes with a small encoder
 * of its own or reads a PNG back through Cairo. Writes through row() are followed by mark_dirty(),
 * and reads that may follow Cairo drawing are preceded by flush(), so direct access and Cairo
 * drawing on the same surface stay consistent. A process-wide counter rises when a surface is made
 * and falls when one is destroyed. Moves hand the surface over without touching that counter.
 * PixelRect supplies the half-open rectangles that all clipping goes through.
 */
#include "raster.h"

#include <libdeflate.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/core/log.h"
#include "sim/files/file_write.h"

namespace sim {

namespace {

// Sides are cut to this (8192 x 8192 pixels are 256 MiB).
constexpr int kMaxRasterSide = 8192;

// Atomic: a front end may hand a finished picture to a thread of its own to encode.
std::atomic<int> g_live_rasters{0};

}  // namespace

// Counts surfaces that are alive, not Raster objects: a moved-from raster holds no surface and is
// not counted.
int Raster::live_count() { return g_live_rasters; }

PixelRect PixelRect::intersected(const PixelRect& o) const {
    // For disjoint rectangles, such as {0,0,10,10} and {20,0,30,10}, this gives left 20 and right
    // 10, which is empty.
    PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    // Every empty intersection is returned as the all-zero rectangle, so empty results compare
    // equal with operator==.
    if (r.empty()) return {};
    return r;
}

PixelRect PixelRect::united(const PixelRect& o) const {
    // An empty side is skipped rather than stretched over: {} united with {5,5,8,8} stays
    // {5,5,8,8} and does not become {0,0,8,8}.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

Raster::Raster(int width, int height, Pixel fill) {
    // A width of 0 or -3 becomes 1, and 10000 becomes 8192, so the surface size stays bounded.
    width = std::clamp(width, 1, kMaxRasterSide);
    height = std::clamp(height, 1, kMaxRasterSide);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // On failure Cairo hands back an error surface rather than null. It is still destroyed before
    // the 1 x 1 replacement is made.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        log().warn("raster: cannot allocate " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels; using 1 x 1");
        cairo_surface_destroy(surface_);
        width = height = 1;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    }
    // Counted once per constructed surface; release() undoes this only for a raster that still
    // holds one.
    ++g_live_rasters;
    width_ = width;
    height_ = height;
    // Cairo gives the stride in bytes, and rows may be padded beyond width * 4. Dividing by the
    // 4-byte Pixel gives the step that row(y) uses.
    stride_ = cairo_image_surface_get_stride(surface_) / int(sizeof(Pixel));
    data_ = reinterpret_cast<Pixel*>(cairo_image_surface_get_data(surface_));
    // fill_rect also calls mark_dirty, so Cairo learns of these direct writes before anything
    // draws on the surface.
    fill_rect(bounds(), fill);
}

Raster::~Raster() { release(); }

void Raster::release() {
    // The context refers to the surface, so it is destroyed first.
    if (context_) cairo_destroy(context_);
    if (surface_) {
        cairo_surface_destroy(surface_);
        // Only a raster that still holds a surface decrements, so destroying a moved-from raster
        // leaves the count unchanged.
        --g_live_rasters;
    }
    context_ = nullptr;
    surface_ = nullptr;
}

cairo_t* Raster::context() {
    if (!context_) {
        context_ = cairo_create(surface_);
        cairo_set_antialias(context_, CAIRO_ANTIALIAS_NONE);
    }
    return context_;
}

// The source is left with null pointers and zero size, so its destructor releases nothing and the
// live count stays the same.
Raster::Raster(Raster&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)) {}

Raster& Raster::operator=(Raster&& other) noexcept {
    // Without this guard, a self-move would destroy its own surface and then take nulls from
    // itself.
    if (this != &other) {
        // The old surface is released and uncounted first. The incoming one was already counted
        // when it was made.
        release();
        surface_ = std::exchange(other.surface_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
    }
    return *this;
}

Pixel Raster::pixel(int x, int y) const {
    if (!bounds().contains(x, y)) return 0;
    // RGB24 leaves the top byte unspecified, so it is masked off and readers see only 0xRRGGBB.
    return row(y)[x] & 0xFFFFFFu;
}

void Raster::set_pixel(int x, int y, Pixel p) {
    if (!bounds().contains(x, y)) return;
    row(y)[x] = p;
    mark_dirty();
}

void Raster::fill_span(int y, int x0, int x1, Pixel p, const PixelRect& clip) {
    const PixelRect c = clip.intersected(bounds());
    if (y < c.top || y >= c.bottom) return;
    x0 = std::max(x0, c.left);
    x1 = std::min(x1, c.right);
    // Empty after clipping: for example, x0 = 5 and x1 = 5, or a span lying wholly outside the
    // clip.
    if (x0 >= x1) return;
    std::fill(row(y) + x0, row(y) + x1, p);
}

void Raster::fill_rect(const PixelRect& r, Pixel p) {
    const PixelRect c = r.intersected(bounds());
    for (int y = c.top; y < c.bottom; ++y) std::fill(row(y) + c.left, row(y) + c.right, p);
    mark_dirty();
}

void Raster::blit(const Raster& source, int x, int y, const PixelRect& clip) {
    // The target is in this raster's coordinates. A 4 x 4 source placed at (-2, 0) on a 10 x 10
    // raster gives {0, 0, 2, 4}.
    const PixelRect target = PixelRect{x, y, x + source.width(), y + source.height()}.intersected(clip).intersected(bounds());
    if (target.empty()) return;
    // The source may hold Cairo drawing that has not yet reached its memory.
    source.flush();
    for (int ty = target.top; ty < target.bottom; ++ty) {
        // The source row is ty - y and its column is target.left - x. With x = -2 and target.left
        // = 0, copying starts at source column 2.
        const Pixel* from = source.row(ty - y) + (target.left - x);
        std::copy(from, from + target.width(), row(ty) + target.left);
    }
    mark_dirty();
}

Raster Raster::cropped(const PixelRect& r) const {
    const PixelRect c = r.intersected(bounds());
    // An empty crop still yields a 1 x 1 raster, white from the default fill.
    Raster out(c.empty() ? 1 : c.width(), c.empty() ? 1 : c.height());
    // This raster is placed at (-left, -top), so pixel (c.left, c.top) lands on (0, 0). For c.left
    // = 3 and c.top = 4, it is blitted at (-3, -4).
    if (!c.empty()) out.blit(*this, -c.left, -c.top, out.bounds());
    return out;
}

bool Raster::same_pixels(const Raster& other) const {
    // Rasters of different sizes are unequal without reading any pixels.
    if (width_ != other.width_ || height_ != other.height_) return false;
    flush();
    other.flush();
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if ((row(y)[x] & 0xFFFFFFu) != (other.row(y)[x] & 0xFFFFFFu)) return false;
    return true;
}

void Raster::mark_dirty() { cairo_surface_mark_dirty(surface_); }

void Raster::flush() const { cairo_surface_flush(surface_); }

std::string Raster::png_bytes() const {
    flush();
    // The stride passed on is in pixels, matching what png_of_pixels steps by.
    return png_of_pixels(row(0), width_, height_, stride_);
}

namespace {

// libdeflate's level: the quick end of its scale, for flat pictures (windows, charts)
// about as small as zlib's light settings made them, in a fraction of the time.
constexpr int kPngCompression = 1;

void put_u32(std::string& out, std::uint32_t v) {
    // Most significant byte first, the byte order PNG uses for all its integers.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::string& out, const char (&type)[5], std::string_view data) {
    put_u32(out, std::uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so counting starts after the length
    // is written.
    const std::size_t from = out.size();
    out.append(type, 4);
    out.append(data);
    put_u32(out, std::uint32_t(libdeflate_crc32(0, out.data() + from, out.size() - from)));
}

}  // namespace

std::string png_of_pixels(const std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride) {
    // A non-positive size gives an empty string, not a PNG.
    if (width <= 0 || height <= 0) return {};
    // The rows as PNG has them before compression: a filter byte (0, none), then RGB.
    const std::size_t row_bytes = 1 + 3 * std::size_t(width);
    const std::size_t raw_size = row_bytes * std::size_t(height);
    // Each row has a filter byte plus 3 bytes a pixel. A 100-pixel row is 301 bytes.
    const std::unique_ptr<unsigned char[]> raw(new unsigned char[raw_size]);  // (every byte written below)
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels + std::ptrdiff_t(y) * stride;
        unsigned char* line = raw.get() + row_bytes * std::size_t(y);
        line[0] = 0;
        for (int x = 0; x < width; ++x) {
            // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte
            // is dropped. 0x00336699 gives the bytes 0x33, 0x66, 0x99.
            line[1 + 3 * std::size_t(x)] = static_cast<unsigned char>(src[x] >> 16);
            line[2 + 3 * std::size_t(x)] = static_cast<unsigned char>(src[x] >> 8);
            line[3 + 3 * std::size_t(x)] = static_cast<unsigned char>(src[x]);
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPngCompression);
    if (!compressor) return {};
    // The worst-case output size, so that a buffer of this size cannot be too small. A result of 0
    // below still means failure.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw_size);
    const std::unique_ptr<char[]> zlib(new char[bound]);
    const std::size_t packed = libdeflate_zlib_compress(compressor, raw.get(), raw_size, zlib.get(), bound);
    // The compressor is freed before the result is checked, so both paths free it.
    libdeflate_free_compressor(compressor);
    if (packed == 0) return {};
    // The signature comes first, then IHDR, a single IDAT holding the whole zlib stream, and an
    // empty IEND.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, std::uint32_t(width));
    put_u32(header, std::uint32_t(height));
    // The literal holds zero bytes, so its length is given. A std::string built from the bare
    // literal would stop at the first zero.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, not interlaced
    put_chunk(bytes, "IHDR", header);
    put_chunk(bytes, "IDAT", {zlib.get(), packed});
    put_chunk(bytes, "IEND", {});
    return bytes;
}

bool Raster::write_png(const std::filesystem::path& file, std::string* error) const {
    try {
        // write_file reports failure by throwing FileWriteError, which turns into the false return
        // below.
        write_file(file, png_bytes());
        return true;
    } catch (const FileWriteError& e) {
        log().warn(std::string("snapshot: cannot write ") + e.what());
        // The caller gets e.reason(), while the log line carries e.what().
        if (error) *error = e.reason();
        return false;
    }
}

bool Raster::read_png(const std::filesystem::path& file, Raster& out) {
    // A file that is missing or not a PNG yields an error surface rather than null. That is why
    // the status is tested and the surface is destroyed on both paths.
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    const bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        const int stride = cairo_image_surface_get_stride(png) / int(sizeof(Pixel));
        const Pixel* data = reinterpret_cast<const Pixel*>(cairo_image_surface_get_data(png));
        // Raster clamps each side to 8192. The loops run over r's size, so a larger picture is cut
        // to its top-left part.
        Raster r(w, h);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) r.row(y)[x] = data[std::ptrdiff_t(y) * stride + x] & 0xFFFFFFu;
        r.mark_dirty();
        // `out` is replaced only on success; on failure it keeps its earlier contents.
        out = std::move(r);
    }
    cairo_surface_destroy(png);
    return ok;
}

}  // namespace sim
