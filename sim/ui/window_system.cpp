// Index: helpers; lookups; the core's hooks; dialogs (open, close, messages); window
// calls; drawing; front ends.
#include "window_system.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "bitmap.h"
#include "dialog_painter.h"
#include "sim/core/log.h"
#include "sim/files/text.h"
#include "sim/simulator.h"

namespace sim {

namespace {

// --- Helpers -----------------------------------------------------------------------------

// Live drawing contexts and pens beyond these are refused: a module that takes contexts
// or pens without giving them back must not exhaust the host (the graphics interface
// has a per-process limit of the same order).
constexpr std::size_t kMaxContexts = 1000;
// Counted over every drawing object, including the stock pen made in the constructor, so at most
// 9999 pens can exist alongside it.
constexpr std::size_t kMaxGdiObjects = 10000;
// Rounds of closing before the windows that procedures keep reopening while others
// close are destroyed without messages.
constexpr int kMaxCloseRounds = 8;
// Rectangle coordinates are cut to this before they become pixels.
constexpr long kRectLimit = 1L << 30;

std::string hex(RawHandle h) {
    char buf[24];
    // 24 bytes hold "0x", up to 16 hex digits and the terminator.
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(h));
    return buf;
}

// "stale window handle 0x..." or "foreign handle 0x... where a window handle belongs".
std::string bad_handle(RawHandle h, HandleKind expected, const char* what) {
    // A handle of another kind is called foreign. One of the right kind that the table no longer
    // holds is called stale.
    if (handle_kind(h) != expected) return "foreign handle " + hex(h) + " where a " + what + " belongs";
    return "stale " + std::string(what) + " " + hex(h);
}

bool equal_without_case(const std::string& a, const std::string& b) {
    // The sizes are compared first, then byte by byte through tolower on unsigned values, since
    // tolower of a negative char is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Quotes and backslashes are escaped, CR and LF become \r and \n, other control bytes and 0x7F
// become \xHH, and bytes from 0x80 up pass through unchanged. "a<tab>b" becomes "a\x09b" in
// quotes.
std::string escaped(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

PixelRect to_pixel_rect(const RECT& r) {
    // Cut to ±2^30 before narrowing to int, so a later translation or width cannot overflow.
    auto cut = [](LONG v) { return int(std::clamp<long>(v, -kRectLimit, kRectLimit)); };
    int l = cut(r.left), t = cut(r.top), rr = cut(r.right), b = cut(r.bottom);
    // A reversed rectangle such as {10, 5, 2, 20} becomes {2, 5, 10, 20}.
    if (l > rr) std::swap(l, rr);
    if (t > b) std::swap(t, b);
    return {l, t, rr, b};
}

}  // namespace

// The one stock pen is made here and flagged so that delete_object never removes it. Every new
// drawing context starts with it selected.
WindowSystem::WindowSystem(Simulator& sim) : sim_(sim) {
    auto pen = std::make_unique<GdiObject>();
    pen->stock = true;
    stock_pen_ = gdi_.insert(std::move(pen));
}

WindowSystem::~WindowSystem() {
    // Queued boxes are dropped first so that destroying their owners below opens no new windows.
    // Dialogs then go newest first, without WM_DESTROY, so no procedure runs during teardown.
    waiting_boxes_.clear();
    while (!dialogs_.empty()) destroy(dialogs_.back()->handle, false);
}

// --- Lookups -------------------------------------------------------------------------------

const WindowSystem::WindowRef* WindowSystem::find_window_ref(HWND window) const {
    // A null window returns null without a lookup or a violation.
    return window ? windows_.find(raw(window)) : nullptr;
}

void WindowSystem::report_bad_window(HWND window, const char* call) {
    log().violation(call, bad_handle(raw(window), HandleKind::Window, "window handle"));
}

Dialog* WindowSystem::checked_dialog(HWND dialog, const char* call) {
    const WindowRef* ref = checked_window(dialog, call);
    // A control handle also resolves here, to the dialog that holds the control.
    return ref ? ref->dialog : nullptr;
}

WindowSystem::DeviceContext* WindowSystem::checked_dc(HDC dc, const char* call) {
    if (!dc) {
        log().violation(call, "null drawing context");
        return nullptr;
    }
    DeviceContext* c = dcs_.find(raw(dc));
    if (!c) log().violation(call, bad_handle(raw(dc), HandleKind::DC, "drawing context"));
    return c;
}

WindowSystem::GdiObject* WindowSystem::checked_object(HGDIOBJ object, const char* call) {
    if (!object) {
        log().violation(call, "null drawing object");
        return nullptr;
    }
    GdiObject* o = gdi_.find(raw(object));
    if (!o) log().violation(call, bad_handle(raw(object), HandleKind::Gdi, "drawing object"));
    return o;
}

Dialog* WindowSystem::find_dialog_of(RawHandle dialog) const {
    const WindowRef* ref = windows_.find(dialog);
    // Only the dialog's own entry (control -1) counts, so a control handle gives null.
    return ref && ref->control < 0 ? ref->dialog : nullptr;
}

DrawCall& WindowSystem::record(DeviceContext& dc, DrawCall::Kind kind) {
    Dialog& target = *find_dialog_of(dc.dialog);
    // Kept calls are bounded: beyond this many without a repaint or a look, they are drawn.
    if (target.pending.size() >= kMaxPendingCalls) draw_pending(target);
    DrawCall& call = target.pending.emplace_back();
    call.kind = kind;
    // Pen, origin and clip are copied as they are now, so a later SelectObject does not change
    // calls already recorded.
    call.state = dc.state;
    call.ox = dc.ox;
    call.oy = dc.oy;
    call.clip = dc.clip;
    return call;
}

Dialog* WindowSystem::drawn(const WindowRef* ref) const {
    if (!ref) return nullptr;
    // Kept calls and dirty areas are drawn before the dialog is handed out, so front ends read
    // current pixels.
    if (!ref->dialog->pending.empty() || !ref->dialog->dirty.empty()) draw_pending(*ref->dialog);
    return ref->dialog;
}

// --- The core's hooks ----------------------------------------------------------------------

void WindowSystem::close_windows_of(const Module& module) {
    auto belongs = [&](const Dialog& d) {
        // A dialog belongs to the module by its instance or when its procedure's address lies
        // inside the module.
        return d.instance == module.instance || (d.proc && module.contains(reinterpret_cast<const void*>(d.proc)));
    };
    // Rounds 0 to 7 send WM_DESTROY. If procedures keep opening windows, round 8 destroys what is
    // left silently and stops.
    for (int round = 0;; ++round) {
        std::vector<RawHandle> doomed;
        for (const auto& d : dialogs_)
            if (!d->closing && belongs(*d)) doomed.push_back(d->handle);
        if (doomed.empty()) return;
        const bool last_round = round == kMaxCloseRounds;
        if (last_round) log().warn("windows of module " + module.name + " keep reopening; destroyed without WM_DESTROY");
        // Newest first; destroy() marks each one closing, so the next round collects only windows
        // opened meanwhile.
        for (auto h = doomed.rbegin(); h != doomed.rend(); ++h) destroy(*h, !last_round);
        if (last_round) return;
    }
}

void WindowSystem::close_all() {
    // Queued boxes are dropped so that closing an owner does not open them; the rounds then run as
    // in close_windows_of.
    waiting_boxes_.clear();
    for (int round = 0;; ++round) {
        std::vector<RawHandle> doomed;
        for (const auto& d : dialogs_)
            if (!d->closing) doomed.push_back(d->handle);
        if (doomed.empty()) return;
        const bool last_round = round == kMaxCloseRounds;
        if (last_round) log().warn("windows keep reopening while all close; destroyed without WM_DESTROY");
        for (auto h = doomed.rbegin(); h != doomed.rend(); ++h) destroy(*h, !last_round);
        if (last_round) return;
    }
}

void WindowSystem::run_pending_repaints() {
    for (const auto& d : dialogs_) {
        if (d->invalid.empty()) continue;
        // An erasing repaint shows the background and the controls as they are when it is
        // carried out, whatever was there: it waits until the pixels are needed.
        if (d->erase_pending) defer_repaint(*d, d->invalid);
        else paint_client(*d, d->invalid, false);
        d->invalid = {};
        d->erase_pending = false;
    }
}

// --- Dialogs -------------------------------------------------------------------------------

HWND WindowSystem::open_dialog(HINSTANCE instance, int resource_id, DLGPROC proc, void* context) {
    // A null or unknown instance is a violation. Only a known module can supply the template and
    // its bitmaps.
    const Module* module = instance ? sim_.modules().find(instance) : nullptr;
    if (!module) {
        log().violation("oapiOpenDialog", instance ? bad_handle(raw(instance), HandleKind::Module, "module instance")
                                                   : std::string("null module instance"));
        return nullptr;
    }
    // An already open copy is returned before the template is looked up, so a second call reopens
    // nothing.
    if (HWND open = find_dialog(instance, resource_id)) return open;
    const DialogTemplate* tpl = module->dialog(resource_id);
    if (!tpl) {
        log().violation("oapiOpenDialog", "module " + module->name + " has no dialog resource " + std::to_string(resource_id));
        return nullptr;
    }
    return open(instance, resource_id, *tpl, proc, context, module, "oapiOpenDialog");
}

HWND WindowSystem::open_dialog(HINSTANCE instance, int resource_id, const DialogTemplate& tpl, DLGPROC proc,
                               void* context) {
    // No module is required here: message boxes pass a null instance, and their bitmap lookups
    // then find nothing.
    const Module* module = instance ? sim_.modules().find(instance) : nullptr;
    return open(instance, resource_id, tpl, proc, context, module, "open_dialog");
}

HWND WindowSystem::open(HINSTANCE instance, int resource_id, const DialogTemplate& tpl, DLGPROC proc, void* context,
                        const Module* module, const char* call) {
    if (HWND open = find_dialog(instance, resource_id)) return open;
    // A malformed template is refused before anything is built or registered.
    if (const std::string error = template_error(tpl); !error.empty()) {
        log().violation(call, "dialog " + std::to_string(resource_id) + ": " + error);
        return nullptr;
    }
    auto d = std::make_unique<Dialog>(build_dialog(tpl));
    d->instance = instance;
    d->resource_id = resource_id;
    d->proc = proc;
    d->context = context;
    d->client = Raster(d->width(), d->height(), kFaceColour);
    // The dialog's entry carries control -1 and each control's entry its index; find_dialog_of and
    // the window calls rely on this.
    d->handle = windows_.insert(std::make_unique<WindowRef>(WindowRef{d.get(), -1}));
    RawHandle focus = 0;
    for (std::size_t i = 0; i < d->controls.size(); ++i) {
        Control& c = d->controls[i];
        c.handle = windows_.insert(std::make_unique<WindowRef>(WindowRef{d.get(), int(i)}));
        // The first tab-stop control becomes WM_INITDIALOG's wParam, or 0 when there is none.
        if (!focus && (c.style & WS_TABSTOP)) focus = c.handle;
        if (c.kind != ControlKind::StaticBitmap) continue;
        const BitmapResource* bmp = module ? module->bitmap(c.bitmap_id) : nullptr;
        // This stays the message when the module or the resource is missing; decode_bmp replaces
        // it when decoding fails.
        std::string error = "no such bitmap resource";
        if (bmp) c.bitmap = decode_bmp(bmp->bmp, bmp->size, error);
        if (!c.bitmap) {
            log().warn(std::string(call) + ": dialog " + std::to_string(resource_id) + ", control " + std::to_string(c.id) +
                       ": bitmap " + std::to_string(c.bitmap_id) + ": " + error);
        } else if (!(c.style & SS_CENTERIMAGE)) {
            // A bitmap static takes the size of its picture.
            c.rect.right = c.rect.left + c.bitmap->width();
            c.rect.bottom = c.rect.top + c.bitmap->height();
        }
    }
    // The whole client is painted, with erasing, before the procedure sees WM_INITDIALOG.
    paint_client(*d, d->client.bounds(), true);
    // The handle is copied because `d` is empty after the move.
    const RawHandle handle = d->handle;
    // The dialog is owned by the list before its procedure runs, so a close from WM_INITDIALOG can
    // remove it from there.
    dialogs_.push_back(std::move(d));
    send(handle, WM_INITDIALOG, WPARAM(focus), LPARAM(context));
    // The procedure may have closed the dialog during WM_INITDIALOG; the caller then gets null.
    return find_dialog_of(handle) ? typed<HWND>(handle) : nullptr;
}

HWND WindowSystem::find_dialog(HINSTANCE instance, int resource_id) const {
    for (const auto& d : dialogs_)
        if (!d->closing && d->instance == instance && d->resource_id == resource_id) return typed<HWND>(d->handle);
    return nullptr;
}

void WindowSystem::close_dialog(HWND dialog) {
    const WindowRef* ref = checked_window(dialog, "oapiCloseDialog");
    if (!ref) return;
    // Controls cannot be closed on their own; only dialog handles are accepted.
    if (ref->control >= 0) {
        log().violation("oapiCloseDialog", "window " + hex(raw(dialog)) + " is a control, not a dialog");
        return;
    }
    destroy(raw(dialog), true);
}

void WindowSystem::destroy(RawHandle handle, bool send_destroy) {
    Dialog* d = find_dialog_of(handle);
    if (!d || d->closing) return;
    // Set before WM_DESTROY, so a nested destroy of the same handle returns at once, and
    // find_dialog, windows() and describe() skip it.
    d->closing = true;
    if (send_destroy) {
        send(handle, WM_DESTROY, 0, 0);
        // Looked up again because the procedure has run since `d` was found.
        d = find_dialog_of(handle);
        if (!d) return;
    }
    // Its drawing contexts end with it.
    std::vector<RawHandle> contexts;
    dcs_.for_each([&](RawHandle h, const DeviceContext& c) {
        if (c.dialog == handle) contexts.push_back(h);
    });
    for (const RawHandle h : contexts) {
        const auto c = dcs_.erase(h);
        // Each dropped context gives back its pen's selection, as release_dc does.
        if (GdiObject* pen = gdi_.find(c->pen)) --pen->selections;
    }
    // Handle entries go first, so later calls with these handles are reported as stale.
    for (const Control& c : d->controls) windows_.erase(c.handle);
    windows_.erase(handle);
    // Read before the Dialog is freed by the erase below.
    const RawHandle owner = d->owner;
    std::erase_if(dialogs_, [&](const std::unique_ptr<Dialog>& p) { return p.get() == d; });
    // A closed owner's boxes have no one left to wait for; a dismissed box lets the
    // owner's next one open.
    std::erase_if(waiting_boxes_, [&](const auto& w) { return w.first == handle; });
    // Only when no other open box owns the owner. Suppose one box is shown and two wait:
    // dismissing it opens the first waiter, and the second waits for that one.
    if (owner && !blocked(owner)) {
        const auto next = std::find_if(waiting_boxes_.begin(), waiting_boxes_.end(), [&](const auto& w) { return w.first == owner; });
        if (next != waiting_boxes_.end()) {
            const MessageBoxRecord box = std::move(next->second);
            waiting_boxes_.erase(next);
            // The queued box opens only if its owner is still a dialog.
            if (find_dialog_of(owner)) open_message_box(box, owner);
        }
    }
}

INT_PTR WindowSystem::send(RawHandle dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    const Dialog* d = find_dialog_of(dialog);
    if (!d) return 0;
    const DLGPROC proc = d->proc;
    // A dialog without a procedure gets the default handling, which closes it on WM_CLOSE or
    // IDCANCEL.
    if (!proc) return default_dialog_proc(typed<HWND>(dialog), message, wparam, lparam);
    // A procedure outside the module's thread rule is not called, and 0 is returned.
    if (!on_module_thread(sim_.modules().containing(reinterpret_cast<const void*>(proc)), "dialog procedure"))
        return 0;
    return proc(typed<HWND>(dialog), message, wparam, lparam);
}

INT_PTR WindowSystem::default_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    const WindowRef* ref = checked_window(dialog, "oapiDefDialogProc");
    if (!ref || ref->control >= 0) return 0;
    if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) destroy(raw(dialog), true);
    return 0;
}

void WindowSystem::command(RawHandle dialog, int control_index) {
    Dialog* d = find_dialog_of(dialog);
    if (!d) return;
    // control_index must be a valid index into controls; callers pass indices from their own
    // loops.
    Control& pressed = d->controls[std::size_t(control_index)];
    if (pressed.kind == ControlKind::RadioButton) {
        // Within the pressed button's group, only radio buttons change; each one whose state flips
        // is repainted.
        const auto [first, last] = d->group_of(std::size_t(control_index));
        for (std::size_t i = first; i < last; ++i) {
            Control& c = d->controls[i];
            if (c.kind != ControlKind::RadioButton) continue;
            const bool checked = int(i) == control_index;
            if (c.checked == checked) continue;
            c.checked = checked;
            repaint(*d, c.rect);
        }
    }
    // Control id in the low word and BN_CLICKED in the high word; lParam carries the control's
    // handle.
    const WPARAM wparam = MAKEWPARAM(pressed.id, BN_CLICKED);
    const LPARAM lparam = LPARAM(pressed.handle);
    send(dialog, WM_COMMAND, wparam, lparam);
}

// Control changes are never painted at once: the area is kept until the pixels are needed.
void WindowSystem::repaint(Dialog& dialog, const PixelRect& area) { defer_repaint(dialog, area); }

// --- Window calls ----------------------------------------------------------------------------

HWND WindowSystem::dlg_item(HWND dialog, int id) {
    const WindowRef* ref = checked_window(dialog, "GetDlgItem");
    if (!ref || ref->control >= 0) return nullptr;
    const Control* c = ref->dialog->control(id);
    return c ? typed<HWND>(c->handle) : nullptr;
}

BOOL WindowSystem::set_window_text(HWND window, const char* text) {
    const WindowRef* ref = checked_window(window, "SetWindowTextA");
    if (!ref) return FALSE;
    Dialog& d = *ref->dialog;
    if (ref->control < 0) {
        // A dialog caption is not part of the client raster, so nothing is repainted.
        d.caption = text ? text : "";
        return TRUE;
    }
    Control& c = d.controls[std::size_t(ref->control)];
    const char* now = text ? text : "";
    // The same text again leaves the same pixels: no repaint (readouts are rewritten
    // every step, most of them unchanged).
    if (sim::text::equals_c_string(c.text, now)) return TRUE;
    c.text = now;
    repaint(d, c.rect);
    return TRUE;
}

int WindowSystem::get_window_text(HWND window, char* buffer, int size) {
    if (!buffer || size <= 0) {
        // Even with an unusable buffer, the handle is still checked so that a bad one is logged.
        checked_window(window, "GetWindowTextA");
        return 0;
    }
    // The buffer is emptied before the handle check, so a stale handle leaves an empty string.
    buffer[0] = '\0';
    const WindowRef* ref = checked_window(window, "GetWindowTextA");
    if (!ref) return 0;
    const std::string& text = ref->control < 0 ? ref->dialog->caption : ref->dialog->controls[std::size_t(ref->control)].text;
    // Truncated to size - 1 bytes. With size 5, "Altitude" gives "Alti" and a return of 4.
    const std::size_t n = std::min(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

BOOL WindowSystem::check_radio_button(HWND dialog, int first_id, int last_id, int check_id) {
    const WindowRef* ref = checked_window(dialog, "CheckRadioButton");
    if (!ref) return FALSE;
    if (ref->control >= 0) return TRUE;  // a control has no controls of its own
    Dialog& d = *ref->dialog;
    for (Control& c : d.controls) {
        // Only radio buttons with ids from first_id to last_id inclusive are touched; others keep
        // their state.
        if (c.kind != ControlKind::RadioButton || c.id < first_id || c.id > last_id) continue;
        const bool checked = c.id == check_id;
        if (c.checked == checked) continue;
        c.checked = checked;
        repaint(d, c.rect);
    }
    return TRUE;
}

UINT WindowSystem::is_dlg_button_checked(HWND dialog, int id) {
    const WindowRef* ref = checked_window(dialog, "IsDlgButtonChecked");
    if (!ref || ref->control >= 0) return BST_UNCHECKED;
    const Control* c = ref->dialog->control(id);
    return c && c->kind == ControlKind::RadioButton && c->checked ? BST_CHECKED : BST_UNCHECKED;
}

int WindowSystem::message_box(HWND owner, const char* text, const char* caption, UINT) {
    // A bad non-null owner returns 0 rather than IDOK, with no box and no record; a null owner is
    // allowed.
    if (owner && !checked_window(owner, "MessageBoxA")) return 0;
    MessageBoxRecord box{caption ? caption : "Error", text ? text : ""};
    const std::string line = "message box " + escaped(box.caption) + ": " + box.text;
    log().info(line);
    // Each message also goes to standard output, flushed at once.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (message_box_windows_) {
        const RawHandle o = owner ? raw(owner) : 0;
        // An unblocked or ownerless box opens now. Otherwise it queues until the owner's current
        // box closes, up to kMaxWaitingBoxes; beyond that it is only logged.
        if (!o || !blocked(o)) {
            open_message_box(box, o);
        } else if (waiting_boxes_.size() < kMaxWaitingBoxes) {
            waiting_boxes_.push_back({o, box});
        } else {
            log().warn("MessageBoxA: " + std::to_string(kMaxWaitingBoxes) + " message boxes wait already; " +
                       escaped(box.caption) + " not shown");
        }
    }
    // Recorded whether or not a window was shown, and IDOK is returned in every case.
    message_boxes_.push_back(std::move(box));
    return IDOK;
}

namespace {

// A message box window: OK and the close box close it.
INT_PTR CALLBACK message_box_proc(HWND window, UINT message, WPARAM wparam, LPARAM) {
    // Both OK and the close box (IDCANCEL) close the box through the current simulator.
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL))
        if (Simulator* sim = Simulator::current()) sim->windows().close_dialog(window);
    return 0;
}

}  // namespace

void WindowSystem::open_message_box(const MessageBoxRecord& box, RawHandle owner) {
    // Sized to the text in dialog units (about 4 a character of the 8-point font).
    const int width = std::clamp(int(box.text.size()) * 4 + 24, 140, 420);
    // Centres the 50-unit button: a width of 140 puts it at 45.
    const int button_x = (width - 50) / 2;
    const ControlTemplate controls[] = {
        {-1, ControlKind::StaticText, box.text.c_str(), 12, 10, width - 24, 12, WS_CHILD | WS_VISIBLE | SS_CENTER, 0},
        {IDOK, ControlKind::PushButton, "OK", button_x, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    };
    // Each box a resource number of its own, so that boxes open side by side.
    constexpr int kMessageBoxResources = 0x7F000000;
    // The counter, taken modulo 0xFFFF and added to a fixed base, gives successive boxes different
    // ids, so find_dialog does not return an earlier box instead of opening a new one.
    const DialogTemplate tpl{kMessageBoxResources + (next_message_box_id_++ % 0xFFFF), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             0, box.caption.c_str(), "MS Shell Dlg", 8, 0, 0, width, 52, controls, 2};
    if (const HWND h = open_dialog(nullptr, tpl.id, tpl, message_box_proc, nullptr))
        if (Dialog* d = find_dialog_of(raw(h))) d->owner = owner;
}

bool WindowSystem::blocked(HWND window) const {
    const WindowRef* ref = find_window_ref(window);
    // A control handle is answered for its dialog.
    return ref && blocked(ref->dialog->handle);
}

bool WindowSystem::blocked(RawHandle dialog) const {
    return std::any_of(dialogs_.begin(), dialogs_.end(),
                       [&](const std::unique_ptr<Dialog>& d) { return d->owner == dialog && !d->closing; });
}

// --- Drawing -------------------------------------------------------------------------------

HDC WindowSystem::get_dc(HWND window) {
    const WindowRef* ref = checked_window(window, "GetDC");
    if (!ref) return nullptr;
    // Counted across all windows, including contexts left unreleased.
    if (dcs_.size() >= kMaxContexts) {
        log().warn("GetDC: " + std::to_string(kMaxContexts) + " drawing contexts are out and not released; refused");
        return nullptr;
    }
    const Dialog& d = *ref->dialog;
    auto dc = std::make_unique<DeviceContext>();
    dc->window = raw(window);
    dc->dialog = d.handle;
    dc->pen = stock_pen_;
    // A dialog context covers the whole client from (0, 0). A control's context has its origin at
    // the control's top-left, clipped to the control inside the client.
    if (ref->control < 0) {
        dc->clip = d.client.bounds();
    } else {
        const PixelRect& r = d.controls[std::size_t(ref->control)].rect;
        dc->ox = r.left;
        dc->oy = r.top;
        dc->clip = r.intersected(d.client.bounds());
    }
    // Each context holds a selection of its pen; release_dc and destroy give it back.
    ++gdi_.find(stock_pen_)->selections;
    return typed<HDC>(dcs_.insert(std::move(dc)));
}

int WindowSystem::release_dc(HWND window, HDC dc) {
    DeviceContext* c = checked_dc(dc, "ReleaseDC");
    if (!c) return 0;
    const bool matches = raw(window) == c->window;
    if (!matches)
        log().violation("ReleaseDC", "drawing context " + hex(raw(dc)) + " taken for window " + hex(c->window) +
                                         " released against window " + hex(raw(window)));
    // Released either way, so that a mismatched pair cannot pile up contexts.
    if (GdiObject* pen = gdi_.find(c->pen)) --pen->selections;
    dcs_.erase(raw(dc));
    // A mismatched pair still returns 0 after releasing.
    return matches ? 1 : 0;
}

HPEN WindowSystem::create_pen(int style, int width, COLORREF colour) {
    if (gdi_.size() >= kMaxGdiObjects) {
        log().warn("CreatePen: " + std::to_string(kMaxGdiObjects) + " drawing objects exist and are not deleted; refused");
        return nullptr;
    }
    if (style != PS_SOLID) log().warn("CreatePen: pen style " + std::to_string(style) + " is drawn solid");
    auto pen = std::make_unique<GdiObject>();
    // The top byte of the colour is dropped, and a width below 1 becomes 1.
    pen->pen = Pen{to_pixel(colour & 0xFFFFFFu), std::max(width, 1)};
    return typed<HPEN>(gdi_.insert(std::move(pen)));
}

HGDIOBJ WindowSystem::select_object(HDC dc, HGDIOBJ object) {
    DeviceContext* c = checked_dc(dc, "SelectObject");
    if (!c) return nullptr;
    GdiObject* o = checked_object(object, "SelectObject");
    if (!o) return nullptr;
    const RawHandle previous = c->pen;
    // Selecting the current pen again changes no counts and returns that pen.
    if (previous == raw(object)) return object;
    if (GdiObject* old = gdi_.find(previous)) --old->selections;
    ++o->selections;
    c->pen = raw(object);
    // Copied into the context's state, which record() copies into later calls.
    c->state.pen = o->pen;
    return typed<HGDIOBJ>(previous);
}

BOOL WindowSystem::delete_object(HGDIOBJ object) {
    GdiObject* o = checked_object(object, "DeleteObject");
    if (!o) return FALSE;
    // Deleting the stock pen reports success and changes nothing.
    if (o->stock) return TRUE;
    // A pen still selected into any context is refused, so no context is left pointing at a
    // deleted pen.
    if (o->selections > 0) {
        log().violation("DeleteObject", "pen " + hex(raw(object)) + " deleted while selected into a drawing context");
        return FALSE;
    }
    gdi_.erase(raw(object));
    return TRUE;
}

BOOL WindowSystem::ellipse(HDC dc, int left, int top, int right, int bottom) {
    DeviceContext* c = checked_dc(dc, "Ellipse");
    if (!c) return FALSE;
    // Only the two corners are kept, in the context's coordinates; drawing happens when the dialog
    // is next drawn.
    record(*c, DrawCall::Kind::Ellipse).points = {{left, top}, {right, bottom}};
    return TRUE;
}

BOOL WindowSystem::polyline(HDC dc, const POINT* points, int count) {
    DeviceContext* c = checked_dc(dc, "Polyline");
    if (!c) return FALSE;
    // Negative counts, and null points with a positive count, are violations; 0 or 1 points simply
    // return FALSE.
    if (count < 0 || (!points && count > 0)) {
        log().violation("Polyline", points ? "negative point count " + std::to_string(count) : std::string("null points"));
        return FALSE;
    }
    if (count < 2) return FALSE;
    record(*c, DrawCall::Kind::Polyline).points.assign(points, points + count);
    return TRUE;
}

int WindowSystem::draw_text(HDC dc, const char* text, int length, RECT* box, UINT format) {
    DeviceContext* c = checked_dc(dc, "DrawTextA");
    if (!c) return 0;
    if (!text || !box) {
        log().violation("DrawTextA", text ? "null rectangle" : "null text");
        return 0;
    }
    // A negative length means NUL-terminated. Otherwise strnlen also stops at an earlier NUL
    // within the given length.
    const std::size_t n = length < 0 ? std::strlen(text) : strnlen(text, std::size_t(length));
    DrawCall& call = record(*c, DrawCall::Kind::Text);
    call.points = {{box->left, box->top}, {box->right, box->bottom}};
    call.text.assign(text, n);
    call.format = format;
    // The height is measured now, though the text is drawn later.
    return Painter::text_height(call.text, format);
}

BOOL WindowSystem::invalidate_rect(HWND window, const RECT* rect, BOOL erase) {
    const WindowRef* ref = checked_window(window, "InvalidateRect");
    if (!ref) return FALSE;
    Dialog& d = *ref->dialog;
    PixelRect limit = d.client.bounds();
    int ox = 0, oy = 0;
    if (ref->control >= 0) {
        const PixelRect& control = d.controls[std::size_t(ref->control)].rect;
        // A control may only invalidate itself, and its rectangle is given in the control's own
        // coordinates.
        limit = control.intersected(limit);
        ox = control.left;
        oy = control.top;
    }
    // A rectangle given the wrong way round is put right, as a region made from it is.
    const PixelRect area = rect ? to_pixel_rect(*rect).translated(ox, oy).intersected(limit) : limit;
    d.invalid = d.invalid.united(area);
    // The erase request stays set until run_pending_repaints handles the area.
    d.erase_pending = d.erase_pending || erase;
    return TRUE;
}

// --- Front ends ------------------------------------------------------------------------------

std::vector<HWND> WindowSystem::windows() const {
    std::vector<HWND> out;
    for (const auto& d : dialogs_)
        if (!d->closing) out.push_back(typed<HWND>(d->handle));
    return out;
}

HWND WindowSystem::find_window(const std::string& caption) const {
    // An exact caption wins over a case-insensitive one. Within each pass, the earliest opened
    // dialog wins.
    for (const auto& d : dialogs_)
        if (!d->closing && d->caption == caption) return typed<HWND>(d->handle);
    for (const auto& d : dialogs_)
        if (!d->closing && equal_without_case(d->caption, caption)) return typed<HWND>(d->handle);
    return nullptr;
}

bool WindowSystem::press(HWND window, const std::string& button) {
    const WindowRef* ref = find_window_ref(window);
    // A blocked dialog ignores presses, just as it would while its message box is open.
    if (!ref || ref->control >= 0 || blocked(ref->dialog->handle)) return false;
    int id = 0;
    const auto [end, ec] = std::from_chars(button.data(), button.data() + button.size(), id);
    // The whole string must parse as an integer naming a control or IDCANCEL. "12abc" or an
    // unknown number falls through to caption matching.
    if (ec == std::errc() && end == button.data() + button.size() && (ref->dialog->control(id) || id == IDCANCEL))
        return press(window, id);
    const std::vector<Control>& controls = ref->dialog->controls;
    auto by_caption = [&](auto&& same) {
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].notifies() && same(controls[i].text, button)) return int(i);
        return -1;
    };
    int index = by_caption([](const std::string& a, const std::string& b) { return a == b; });
    // Exact captions are tried before case-insensitive ones, and only among controls that notify.
    if (index < 0) index = by_caption(equal_without_case);
    if (index < 0) return false;
    command(raw(window), index);
    return true;
}

bool WindowSystem::press(HWND window, int id) {
    const WindowRef* ref = find_window_ref(window);
    if (!ref || ref->control >= 0 || blocked(ref->dialog->handle)) return false;
    const std::vector<Control>& controls = ref->dialog->controls;
    bool exists = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].id != id) continue;
        exists = true;
        // A matching control that does not notify is skipped. If the id exists but none of its
        // controls notify, the result is false.
        if (!controls[i].notifies()) continue;
        command(raw(window), int(i));
        return true;
    }
    // IDCANCEL falls back to the close box only when no control has that id.
    return !exists && id == IDCANCEL && press_close_box(window);
}

bool WindowSystem::press_close_box(HWND window) {
    const WindowRef* ref = find_window_ref(window);
    if (!ref || ref->control >= 0 || blocked(ref->dialog->handle)) return false;
    const Control* cancel = ref->dialog->control(IDCANCEL);
    // Sends what a Cancel button would. lParam is the Cancel control's handle when there is one,
    // or 0.
    send(raw(window), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel ? LPARAM(cancel->handle) : 0);
    return true;
}

bool WindowSystem::click(HWND window, int x, int y) {
    const WindowRef* ref = find_window_ref(window);
    if (!ref || ref->control >= 0 || blocked(ref->dialog->handle)) return false;
    const Dialog& d = *ref->dialog;
    // Coordinates are in the rendered window. The close box is tested first, then the client area,
    // then the controls in client coordinates, and the first notifying control that contains the
    // point wins.
    if (close_box_in_window(d).contains(x, y)) return press_close_box(window);
    const PixelRect client = client_in_window(d);
    if (!client.contains(x, y)) return false;
    const int cx = x - client.left, cy = y - client.top;
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        if (!d.controls[i].rect.contains(cx, cy) || !d.controls[i].notifies()) continue;
        command(raw(window), int(i));
        return true;
    }
    return false;
}

std::string WindowSystem::describe() const {
    std::string out;
    for (const auto& d : dialogs_) {
        if (d->closing) continue;
        out += "window " + escaped(d->caption) + " " + std::to_string(d->resource_id) + "\n";
        for (const Control& c : d->controls) {
            out += "  " + std::to_string(c.id) + " " + control_kind_name(c.kind) + " " + escaped(c.text);
            if (c.kind == ControlKind::RadioButton && c.checked) out += " checked";
            out += "\n";
        }
    }
    return out;
}

std::optional<Raster> WindowSystem::render(HWND window) const {
    const WindowRef* ref = find_window_ref(window);
    // drawn() brings pending calls into the client raster before it is copied.
    if (!drawn(ref)) return std::nullopt;
    if (ref->control < 0) return render_window(*ref->dialog);
    // A control renders as its rectangle cut from the dialog's client raster.
    return ref->dialog->client.cropped(ref->dialog->controls[std::size_t(ref->control)].rect);
}

PixelRect WindowSystem::client_area_in_render(HWND window) const {
    const WindowRef* ref = find_window_ref(window);
    if (!ref) return {};
    if (ref->control < 0) return client_in_window(*ref->dialog);
    // The control's rectangle is clipped to the client, as cropped() does, so this matches the
    // size of its render.
    const PixelRect r = ref->dialog->controls[std::size_t(ref->control)].rect.intersected(ref->dialog->client.bounds());
    return {0, 0, r.width(), r.height()};
}

bool WindowSystem::snapshot(HWND window, const std::filesystem::path& file, std::string* error) const {
    // The window is drawn and copied even when no file is written, so a closed or unknown window
    // is the only "no such window" case.
    const std::optional<Raster> image = render(window);
    if (!image) {
        if (error) *error = "no such window";
        return false;
    }
    return image->write_png(file, error);
}

const Raster* WindowSystem::client_raster(HWND window) const {
    // Pending drawing is carried out first, so the raster is current.
    const Dialog* d = drawn(find_window_ref(window));
    return d ? &d->client : nullptr;
}

const Dialog* WindowSystem::dialog(HWND window) const { return drawn(find_window_ref(window)); }

const Dialog* WindowSystem::model(HWND window) const {
    // Unlike dialog(), this draws nothing that is pending, so it suits reading controls and
    // captions without touching pixels.
    const WindowRef* ref = find_window_ref(window);
    return ref ? ref->dialog : nullptr;
}

}  // namespace sim
