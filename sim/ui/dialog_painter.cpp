// Index: colours and helpers; the controls (static text, static bitmap, buttons, radio
// buttons, group boxes); the window frame.
#include "dialog_painter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "font.h"
#include "painter.h"

namespace sim {

namespace {

// --- Colours and helpers ---------------------------------------------------------------

constexpr Pixel kHighlight = 0xFFFFFF;
constexpr Pixel kLight = 0xE3E3E3;
constexpr Pixel kShadow = 0xA0A0A0;
constexpr Pixel kDarkShadow = 0x696969;
constexpr Pixel kText = 0x000000;
constexpr Pixel kFrameColour = 0x646464;
constexpr Pixel kTitleColour = 0x2B579A;
constexpr Pixel kTitleText = 0xFFFFFF;
constexpr int kGroupCaptionIndent = 8;  // pixels from a group box's left edge to its caption
constexpr int kRadioBox = 13;           // diameter of a radio button's circle
constexpr int kRadioGap = 3;            // between the circle and the text

// Both helpers draw only inside `clip`. vline turns the column into a one-pixel-wide rectangle
// with y1 exclusive, cut by the clip.
void hline(Raster& r, int x0, int x1, int y, Pixel p, const PixelRect& clip) { r.fill_span(y, x0, x1, p, clip); }
void vline(Raster& r, int x, int y0, int y1, Pixel p, const PixelRect& clip) {
    r.fill_rect(PixelRect{x, y0, x + 1, y1}.intersected(clip), p);
}

// A one-pixel rectangle outline: top and left in `top_left`, bottom and right in
// `bottom_right`.
void edge(Raster& r, const PixelRect& e, Pixel top_left, Pixel bottom_right, const PixelRect& clip) {
    if (e.empty()) return;
    hline(r, e.left, e.right, e.top, top_left, clip);
    vline(r, e.left, e.top, e.bottom, top_left, clip);
    // Using bottom - 1 and right - 1 keeps the outline inside `e`. The bottom-right lines are
    // drawn last, so the top-right and bottom-left corner pixels take the bottom_right colour.
    hline(r, e.left, e.right, e.bottom - 1, bottom_right, clip);
    vline(r, e.right - 1, e.top, e.bottom, bottom_right, clip);
}

PixelRect inset(const PixelRect& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

enum class Align { Left, Centre, Right };

// For a centred text, a box 100 wide with text 40 wide gives left + 30. Text wider than the box
// gets a negative offset, and the caller's clip cuts it on both sides.
int aligned_x(const PixelRect& box, int width, Align align) {
    switch (align) {
    case Align::Left: return box.left;
    case Align::Centre: return box.left + (box.width() - width) / 2;
    case Align::Right: return box.right - width;
    }
    return box.left;
}

// Greedy word wrapping into lines no wider than `width` (a word wider than that gets a
// line of its own and is clipped); line breaks in the text start new lines.
std::vector<std::string> wrap(std::string_view text, int width) {
    const Font& font = Font::gui();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The `<=` means an empty text still gives one empty line. A text ending in a line break gives
    // a final empty line, so "a\n" becomes "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t pos = 0;
        // An empty paragraph still runs this loop once and adds one empty line. Each pair of
        // adjacent spaces adds an empty word, which keeps the extra space in the line.
        while (pos <= paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            if (space == std::string_view::npos) space = paragraph.size();
            const std::string_view word = paragraph.substr(pos, space - pos);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The `!line.empty()` test lets the first word of a line go in even when it alone is
            // too wide.
            if (!line.empty() && font.width(candidate) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            pos = space + 1;
        }
        lines.push_back(line);
        // A "\r\n" pair counts as one break. A lone '\r' or '\n' each counts as one.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

// The text goes up to the first CR or LF, or the whole text when there is none.
std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }

void draw_line(Raster& r, std::string_view text, const PixelRect& box, int y, Align align, Pixel colour,
               const PixelRect& clip) {
    const Font& font = Font::gui();
    // The text is clipped to its own box as well as to `clip`, so it never spills onto
    // neighbouring controls.
    font.draw(r, text, aligned_x(box, font.width(text), align), y, colour, box.intersected(clip));
}

// One line, centred both ways in `box`.
void draw_centred(Raster& r, std::string_view text, const PixelRect& box, Pixel colour, const PixelRect& clip) {
    // For example, a box 23 pixels tall with a 13-pixel font puts the line at top + 5.
    draw_line(r, text, box, box.top + (box.height() - Font::gui().height()) / 2, Align::Centre, colour, clip);
}

// --- Controls ----------------------------------------------------------------------------

void paint_static_text(Raster& r, const Control& c, const PixelRect& clip) {
    // The face is filled first, so old text under the control disappears before the new text is
    // drawn.
    r.fill_rect(c.rect.intersected(clip), kFaceColour);
    PixelRect box = c.rect;
    if (c.style & SS_SUNKEN) {
        // A sunken label has its shadow at the top and left and its highlight at the bottom and
        // right, and its text sits one pixel inside that frame.
        edge(r, box, kShadow, kHighlight, clip);
        box = inset(box, 1);
    }
    const DWORD type = c.style & SS_TYPEMASK;
    // SS_CENTER and SS_RIGHT are told apart by their type bits. Every other type aligns left.
    const Align align = type == SS_CENTER ? Align::Centre : type == SS_RIGHT ? Align::Right : Align::Left;
    const int line_height = Font::gui().height();
    if (c.style & SS_CENTERIMAGE) {
        // One line, centred vertically.
        draw_line(r, first_line(c.text), box, box.top + (box.height() - line_height) / 2, align, kText, clip);
        return;
    }
    // Words wrap in a control tall enough for two lines; a one-line label keeps its text
    // on its one line (clipped), rather than losing all but the first word to a second
    // line it cannot show.
    const std::vector<std::string> lines =
        box.height() >= 2 * line_height ? wrap(c.text, box.width()) : std::vector<std::string>{first_line(c.text)};
    int y = box.top;
    for (const std::string& line : lines) {
        // A line that starts above the bottom is drawn even if it is cut off. The lines after it
        // are dropped.
        if (y >= box.bottom) break;
        draw_line(r, line, box, y, align, kText, clip);
        y += line_height;
    }
}

void paint_static_bitmap(Raster& r, const Control& c, const PixelRect& clip) {
    r.fill_rect(c.rect.intersected(clip), kFaceColour);
    if (!c.bitmap) return;
    int x = c.rect.left, y = c.rect.top;
    // A bitmap larger than the control gets a negative offset, so it stays centred and the blit's
    // clip cuts it.
    if (c.style & SS_CENTERIMAGE) {
        x += (c.rect.width() - c.bitmap->width()) / 2;
        y += (c.rect.height() - c.bitmap->height()) / 2;
    }
    r.blit(*c.bitmap, x, y, c.rect.intersected(clip));
}

// A push button, or a push-like radio button (sunken while checked).
void paint_push(Raster& r, const Control& c, const PixelRect& clip) {
    PixelRect box = c.rect;
    const bool sunken = c.kind == ControlKind::RadioButton && c.checked;
    r.fill_rect(box.intersected(clip), kFaceColour);
    // A default push button gets a one-pixel black frame, and everything else is then drawn one
    // pixel further in.
    if (c.kind == ControlKind::PushButton && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        edge(r, box, kText, kText, clip);
        box = inset(box, 1);
    }
    if (sunken) {
        edge(r, box, kDarkShadow, kHighlight, clip);
        edge(r, inset(box, 1), kShadow, kLight, clip);
        // The face of a checked button is dithered with the highlight colour.
        const PixelRect face = inset(box, 2).intersected(clip).intersected(r.bounds());
        // The raster's bounds are added to the clip because the pixels are written straight
        // through row(). Each pixel is set where x + y is even, so the checkerboard lines up with
        // raster coordinates whatever the clip.
        for (int y = face.top; y < face.bottom; ++y)
            for (int x = face.left + ((face.left + y) & 1); x < face.right; x += 2) r.row(y)[x] = kHighlight;
        // The writes above bypass the fill calls, so the raster is told of the change by hand.
        r.mark_dirty();
        // The text moves one pixel down and to the right. Its clip stays on the unshifted inner
        // box, so the text cannot cross the frame.
        draw_centred(r, c.text, inset(box, 1).translated(1, 1), kText, inset(box, 1).intersected(clip));
    } else {
        edge(r, box, kHighlight, kDarkShadow, clip);
        edge(r, inset(box, 1), kLight, kShadow, clip);
        draw_centred(r, c.text, inset(box, 1), kText, clip);
    }
}

void paint_radio(Raster& r, const Control& c, const PixelRect& clip) {
    r.fill_rect(c.rect.intersected(clip), kFaceColour);
    // The 13-pixel circle is centred vertically. When checked, the dot is inset 4 pixels on each
    // side, which leaves a 5-pixel disc.
    const int top = c.rect.top + (c.rect.height() - kRadioBox) / 2;
    DrawState state;
    state.pen = {kShadow, 1};
    Painter p(r, state, 0, 0, c.rect.intersected(clip));
    p.ellipse(c.rect.left, top, c.rect.left + kRadioBox, top + kRadioBox);
    if (c.checked) {
        state.pen = {kText, 1};
        state.brush = kText;
        p.ellipse(c.rect.left + 4, top + 4, c.rect.left + kRadioBox - 4, top + kRadioBox - 4);
    }
    // The text starts 16 pixels to the right of the control's left edge: 13 for the circle plus
    // the 3-pixel gap.
    const PixelRect text{c.rect.left + kRadioBox + kRadioGap, c.rect.top, c.rect.right, c.rect.bottom};
    draw_line(r, c.text, text, c.rect.top + (c.rect.height() - Font::gui().height()) / 2, Align::Left, kText, clip);
}

void paint_group_box(Raster& r, const Control& c, const PixelRect& clip) {
    const Font& font = Font::gui();
    // The frame starts half a font height down, so its top line runs through the middle of the
    // caption.
    const int frame_top = c.rect.top + font.height() / 2;
    const PixelRect frame{c.rect.left, frame_top, c.rect.right, c.rect.bottom};
    // Etched: a shadow line with a highlight line one pixel below and to the right.
    edge(r, PixelRect{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, kShadow, kShadow, clip);
    edge(r, PixelRect{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, kHighlight, kHighlight, clip);
    if (c.text.empty()) return;
    const int text_width = font.width(c.text);
    // The caption's background patch runs from the 8-pixel indent to 4 pixels past the text, but
    // never beyond right - 2. This erases the frame line behind the caption, and the text is drawn
    // 2 pixels into the patch.
    const PixelRect caption{c.rect.left + kGroupCaptionIndent, c.rect.top,
                            std::min(c.rect.left + kGroupCaptionIndent + text_width + 4, c.rect.right - 2),
                            c.rect.top + font.height()};
    r.fill_rect(caption.intersected(clip), kFaceColour);
    font.draw(r, c.text, caption.left + 2, caption.top, kText, caption.intersected(clip));
}

}  // namespace

void paint_control(Raster& raster, const Control& control, const PixelRect& clip) {
    // A hidden control is not painted at all, so whatever lies beneath it stays visible.
    if ((control.style & WS_VISIBLE) == 0) return;
    switch (control.kind) {
    case ControlKind::StaticText: paint_static_text(raster, control, clip); break;
    case ControlKind::StaticBitmap: paint_static_bitmap(raster, control, clip); break;
    case ControlKind::PushButton: paint_push(raster, control, clip); break;
    case ControlKind::RadioButton:
        // A push-like radio button is drawn as a push button that looks sunken while it is
        // checked.
        if (control.style & BS_PUSHLIKE)
            paint_push(raster, control, clip);
        else
            paint_radio(raster, control, clip);
        break;
    case ControlKind::GroupBox: paint_group_box(raster, control, clip); break;
    }
}

namespace {

// The background (when erasing) and the controls of an area, on the raster at once.
void paint_area(Dialog& dialog, const PixelRect& a, bool erase) {
    // Controls are painted in template order, each clipped to the area, so a later control covers
    // an earlier one. Without erasing, they are painted over the pixels already there.
    if (erase) dialog.client.fill_rect(a, kFaceColour);
    for (const Control& c : dialog.controls)
        if (!c.rect.intersected(a).empty()) paint_control(dialog.client, c, a);
}

// The test is true when `r` lies wholly inside `area`. For example, a clip (10,10)-(20,20) lies
// inside the area (0,0)-(30,30).
bool covers(const PixelRect& area, const PixelRect& r) { return r.intersected(area) == r; }

// Once the dirty list grows past this many areas, they are all painted at once, which keeps the
// list short.
constexpr std::size_t kMaxDirtyAreas = 64;

}  // namespace

void paint_dirty(Dialog& dialog) {
    // Each area is erased and repainted on its own, so pixels where areas overlap are painted more
    // than once.
    for (const PixelRect& a : dialog.dirty) paint_area(dialog, a, true);
    dialog.dirty.clear();
}

void draw_pending(Dialog& dialog) {
    paint_dirty(dialog);
    // Each call is replayed oldest first with its recorded state, origin and clip. Ellipse and
    // Text calls need at least two points in `points`.
    for (const DrawCall& call : dialog.pending) {
        Painter p(dialog.client, call.state, call.ox, call.oy, call.clip);
        switch (call.kind) {
        case DrawCall::Kind::Ellipse:
            p.ellipse(call.points[0].x, call.points[0].y, call.points[1].x, call.points[1].y);
            break;
        case DrawCall::Kind::Polyline: p.polyline(call.points.data(), int(call.points.size())); break;
        case DrawCall::Kind::Text: {
            const RECT box{call.points[0].x, call.points[0].y, call.points[1].x, call.points[1].y};
            p.draw_text(call.text, box, call.format);
            break;
        }
        }
    }
    dialog.pending.clear();
}

void defer_repaint(Dialog& dialog, const PixelRect& area) {
    const PixelRect a = area.intersected(dialog.client.bounds());
    if (a.empty()) return;
    // Calls the repaint covers leave nothing; others under it are drawn first.
    std::erase_if(dialog.pending, [&](const DrawCall& call) { return covers(a, call.clip); });
    // A remaining call that touches the area must land before the area is repainted. All pending
    // calls are carried out at once, which keeps them in order.
    if (std::any_of(dialog.pending.begin(), dialog.pending.end(),
                    [&](const DrawCall& call) { return !call.clip.intersected(a).empty(); }))
        draw_pending(dialog);
    // Only an area exactly equal to one already listed is skipped. An overlapping area is still
    // added.
    if (std::find(dialog.dirty.begin(), dialog.dirty.end(), a) == dialog.dirty.end()) dialog.dirty.push_back(a);
    if (dialog.dirty.size() > kMaxDirtyAreas) paint_dirty(dialog);
}

void paint_client(Dialog& dialog, const PixelRect& area, bool erase) {
    const PixelRect a = area.intersected(dialog.client.bounds());
    if (a.empty()) return;
    // Covered calls are dropped only when the area is erased. Without erasing, the controls are
    // painted over the existing pixels, so those calls would still show.
    if (erase) std::erase_if(dialog.pending, [&](const DrawCall& call) { return covers(a, call.clip); });
    // This paints immediately: every pending call and dirty area is carried out before the area
    // itself is painted.
    draw_pending(dialog);
    paint_area(dialog, a, erase);
}

// --- Window frame -------------------------------------------------------------------------

PixelRect client_in_window(const Dialog& dialog) {
    // A title bar is shown only when all the WS_CAPTION bits are set. The client's size comes from
    // the client raster, not from dialog.rect.
    const int title = (dialog.style & WS_CAPTION) == WS_CAPTION ? kTitleBarHeight : 0;
    return {kFrameBorder, kFrameBorder + title, kFrameBorder + dialog.client.width(),
            kFrameBorder + title + dialog.client.height()};
}

PixelRect close_box_in_window(const Dialog& dialog) {
    const PixelRect client = client_in_window(dialog);
    // There is no close box without a title bar or without WS_SYSMENU.
    if (client.top <= kFrameBorder || !(dialog.style & WS_SYSMENU)) return {};
    // The side equals the title bar's height, so the box is square.
    const int side = client.top - kFrameBorder;  // a square at the title bar's right end
    return {client.right - side, kFrameBorder, client.right, client.top};
}

Raster render_window(const Dialog& dialog) {
    const PixelRect client = client_in_window(dialog);
    // The window is the client plus a border on every side, filled with the frame colour, and the
    // title bar is drawn over it.
    Raster out(client.right + kFrameBorder, client.bottom + kFrameBorder, kFrameColour);
    if (client.top > kFrameBorder) {
        const PixelRect bar{kFrameBorder, kFrameBorder, client.right, client.top};
        out.fill_rect(bar, kTitleColour);
        // The caption starts 6 pixels into the bar. It ends at the close box when there is one, so
        // a long caption never runs under the cross.
        PixelRect text_box{bar.left + 6, bar.top, bar.right, bar.bottom};
        if (const PixelRect box = close_box_in_window(dialog); !box.empty()) {
            // The close box: a cross in the square.
            text_box.right = box.left;
            DrawState state;
            state.pen = {kTitleText, 2};
            // The cross runs from 6 pixels in to 7 pixels in from the box's edges, with a 2-pixel
            // pen. Its painter is clipped to the title bar.
            Painter p(out, state, 0, 0, bar);
            const int x0 = box.left + 6, y0 = box.top + 6, x1 = box.right - 7, y1 = box.bottom - 7;
            const POINT a[2] = {{x0, y0}, {x1, y1}}, b[2] = {{x0, y1}, {x1, y0}};
            p.polyline(a, 2);
            p.polyline(b, 2);
        }
        const Font& font = Font::gui();
        font.draw(out, dialog.caption, text_box.left, bar.top + (bar.height() - font.height()) / 2, kTitleText, text_box);
    }
    // The client raster is copied last, clipped to its own rectangle inside the frame.
    out.blit(dialog.client, client.left, client.top, client);
    return out;
}

}  // namespace sim
