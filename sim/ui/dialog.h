// The model of an open dialog: its window data and its controls as built from a
// template, with pixel positions, texts and button states, and its client raster.
//
// Positions in a template are dialog units; they turn into pixels with the base units
// of an 8-point dialog font (6 x 13 pixels): x * 6 / 4 and y * 13 / 8, each value on its
// own and truncated, so a control keeps the size its template gives whatever its
// position.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "host/resources.h"
#include "painter.h"
#include "raster.h"
#include "sim/core/handles.h"

namespace sim {

constexpr int kDialogBaseUnitX = 6;   // pixels per 4 horizontal dialog units
constexpr int kDialogBaseUnitY = 13;  // pixels per 8 vertical dialog units
constexpr int du_to_pixels_x(int du) { return du * kDialogBaseUnitX / 4; }
constexpr int du_to_pixels_y(int du) { return du * kDialogBaseUnitY / 8; }
// A template rectangle (x, y, width, height in dialog units) in pixels.
constexpr PixelRect du_rect_to_pixels(int x, int y, int cx, int cy) {
    return {du_to_pixels_x(x), du_to_pixels_y(y), du_to_pixels_x(x) + du_to_pixels_x(cx),
            du_to_pixels_y(y) + du_to_pixels_y(cy)};
}

// The face colour of dialogs and buttons.
constexpr Pixel kFaceColour = 0xF0F0F0;

struct Control {
    RawHandle handle = 0;  // its HWND
    int id = -1;
    ControlKind kind = ControlKind::StaticText;
    DWORD style = 0;
    std::string text;
    PixelRect rect;        // client pixels
    int bitmap_id = 0;
    std::optional<Raster> bitmap;  // StaticBitmap: the decoded picture, if it was found
    bool checked = false;  // RadioButton

    bool starts_group() const { return (style & WS_GROUP) != 0; }
    bool push_like() const { return kind == ControlKind::PushButton || (style & BS_PUSHLIKE) != 0; }
    // Whether a click on it sends WM_COMMAND: visible buttons always, visible statics
    // only with SS_NOTIFY, group boxes and hidden controls never.
    bool notifies() const;
};

// A drawing call made through a drawing context, kept until the client raster's pixels
// are needed: most of what a module draws between two full repaints is never looked at.
struct DrawCall {
    enum class Kind : unsigned char { Ellipse, Polyline, Text };
    Kind kind = Kind::Ellipse;
    DrawState state;           // the context's attributes at the call
    int ox = 0, oy = 0;        // its origin
    PixelRect clip;            // and clip rectangle (client pixels)
    // Polyline: the points; Ellipse: the box's two corners. Held in the call for lines of
    // up to kInlinePoints points (a map mark's coverage line has 37): the map's marks are
    // recorded every step, and a heap block for each would cost more than the recording.
    static constexpr std::size_t kInlinePoints = 40;
    boost::container::small_vector<POINT, kInlinePoints> points;
    std::string text;          // Text: the text, drawn in the box (points[0], points[1])
    UINT format = 0;
};

struct Dialog {
    RawHandle handle = 0;  // its HWND
    HINSTANCE instance = nullptr;
    int resource_id = 0;
    DLGPROC proc = nullptr;
    void* context = nullptr;

    DWORD style = 0, ex_style = 0;
    std::string caption;
    std::string font;
    int point_size = 0;
    PixelRect rect;  // screen pixels of the client area, from the template's position and size
    std::vector<Control> controls;  // in template order
    // What is on screen: `client`, with the control areas in `dirty` still to be
    // repainted (erasing, with the controls as they are then) and the drawing calls in
    // `pending` (oldest first) still to be carried out on it (draw_pending in
    // dialog_painter.h). A pending call that meets a dirty area was made after that
    // area's repaint was asked for, so the areas are repainted first.
    Raster client{1, 1};
    std::vector<PixelRect> dirty;
    std::vector<DrawCall> pending;

    PixelRect invalid;  // region waiting for a repaint (client pixels), empty for none
    bool erase_pending = false;
    bool closing = false;  // WM_DESTROY is being handled
    RawHandle owner = 0;   // a message box's owner: it takes no input while the box is open

    int width() const { return rect.width(); }
    int height() const { return rect.height(); }
    Control* control(int id) {
        for (Control& c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }
    const Control* control(int id) const { return const_cast<Dialog*>(this)->control(id); }
    // The controls [first, last) of the group that control `index` belongs to: from the
    // nearest control at or before it that starts a group (or the first control) to the
    // next one that starts a group.
    std::pair<std::size_t, std::size_t> group_of(std::size_t index) const;
};

// Checks a template for what the window system cannot build (a negative or huge
// control count, controls missing, an unknown control kind); an empty answer means it
// is sound.
std::string template_error(const DialogTemplate& tpl);

// The dialog's window data and controls from a sound template (texts copied, so the
// dialog does not depend on the template's storage). Control handles and the client
// raster are left to the caller.
Dialog build_dialog(const DialogTemplate& tpl);

// The name of a control kind as the front ends show it: static, bitmap, button, radio,
// groupbox.
const char* control_kind_name(ControlKind kind);

}  // namespace sim
