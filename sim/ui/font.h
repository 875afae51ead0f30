// The window system's one font: a DejaVu Sans Condensed face at the size of an 8-point
// dialog font, drawn without anti-aliasing, its glyphs hinted and its advances kept as
// the face gives them. It serves the dialogs' controls and is the default font of every
// drawing context.
//
// The size is the one whose line matches the dialog base units (6 x 13 pixels): at 10
// pixels to the em lines are 13 pixels high. The dialog faces of the real window system
// are narrow: the plain face, and the condensed one with advances rounded to whole pixels
// (rounding adds up to half a pixel a character), both run wider than the labels laid out
// for them ("Signal Strength" needs 75 pixels of the 73 its label has). The condensed
// face with its own advances averages 5.6 pixels a character and fits every caption.
//
// Text arrives as the modules write it: 8-bit characters in the Windows Latin code page
// (1252). Control characters (below 0x20) have no glyph and take no room.
#pragma once

#include <string>
#include <string_view>

#include "raster.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace sim {

// Pixels to the em.
constexpr int kGuiFontPixels = 10;

class Font {
public:
    // The shared font, made on first use.
    static Font& gui();

    int ascent() const { return ascent_; }    // pixels above the baseline
    int descent() const { return descent_; }  // pixels below it
    int height() const { return ascent_ + descent_; }  // height of a line's cell

    // Advance width of `text`, pixels.
    int width(std::string_view text) const;
    // Draws `text` with the top of its line cell at `top` and its first glyph's origin at
    // `left`, in colour `colour`, clipped to `clip` (and the raster).
    void draw(Raster& raster, std::string_view text, int left, int top, Pixel colour, const PixelRect& clip) const;

    // Code page 1252 text as UTF-8, control characters left out.
    static std::string to_utf8(std::string_view text);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    Font();
    cairo_scaled_font_t* font_ = nullptr;
    int ascent_ = 0, descent_ = 0;
};

}  // namespace sim
