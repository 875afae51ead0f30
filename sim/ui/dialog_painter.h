// Painting of dialogs: the background and controls of a client area, and the whole
// window (frame, title bar with caption and close box, client area) for snapshots.
//
// The controls have the plain three-dimensional look of the classic window system:
// raised push buttons, sunken ones for a checked push-like radio button, sunken frames
// for SS_SUNKEN statics, etched group boxes with their caption on the frame, and static
// bitmaps at their own size. Everything is drawn without anti-aliasing in the window
// system's font.
#pragma once

#include "dialog.h"

namespace sim {

// Paints the part `area` (client pixels) of the dialog's client raster: the background
// first when `erase` is set, then every control that meets the area, in template order,
// all clipped to the area. Pending drawing calls that the paint covers whole are dropped
// (an erasing paint leaves nothing of them); the others are carried out first.
void paint_client(Dialog& dialog, const PixelRect& area, bool erase);

// An area to repaint (erasing) once its pixels are needed: a repaint that will show the
// controls as they are then, which is what repainting at every change shows (a control's
// looks change only inside its own rectangle, and every change asks for its repaint).
// Drawing calls it covers are dropped; others under it are drawn first.
void defer_repaint(Dialog& dialog, const PixelRect& area);
// Repaints the deferred areas now.
void paint_dirty(Dialog& dialog);
// Carries out what is deferred on the client raster: the control areas, then the
// drawing calls in order.
void draw_pending(Dialog& dialog);

// Paints one control on `raster`, clipped to `clip`.
void paint_control(Raster& raster, const Control& control, const PixelRect& clip);

// Frame sizes of a rendered window, pixels.
constexpr int kFrameBorder = 1;
constexpr int kTitleBarHeight = 20;

// Where the client area sits in the image that render_window gives.
PixelRect client_in_window(const Dialog& dialog);
// Where the close box sits in that image; empty for a dialog without one.
PixelRect close_box_in_window(const Dialog& dialog);
// The whole window: border, a title bar with the caption and a close box when the
// dialog has WS_CAPTION (and WS_SYSMENU for the box), and the client raster as it is.
Raster render_window(const Dialog& dialog);

}  // namespace sim
