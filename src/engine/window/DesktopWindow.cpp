/*
 * Owns an SDL window and turns SDL's event queue into one input snapshot per pump. PumpEvents
 * resets the snapshot, lets HandleEvent apply the queued events in order, then stores the final
 * pointer position. Held buttons, pointer position and the redraw flag live outside the snapshot,
 * so they carry over from one pump to the next. CloseRequested only peeks at the queue, leaving
 * its events for the following pump.
 */
#include "engine/window/DesktopWindow.h"

#include "common/Checked.h"
#include "common/Errors.h"

#include <SDL.h>

namespace kv::engine {

namespace {

constexpr std::uint32_t SubsystemFlags = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER; // 0x2020
constexpr int CentredPosition = SDL_WINDOWPOS_CENTERED;                           // 0x2FFF0000

} // namespace

DesktopWindow::DesktopWindow(const std::string& title, int width, int height) {
    if (width <= 0) throw ArgumentOutOfRangeException("width");
    if (height <= 0) throw ArgumentOutOfRangeException("height");
    if (SDL_InitSubSystem(SubsystemFlags) != 0)
        throw InvalidOperationException(std::string("Could not initialise SDL: ") + SDL_GetError());
    // Shown and GL-capable: the GL backends create their context on this window.
    window_ = SDL_CreateWindow(title.c_str(), CentredPosition, CentredPosition, width, height,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window_) throw InvalidOperationException(std::string("Could not create the window: ") + SDL_GetError());
    windowId_ = SDL_GetWindowID(window_);
    swapchainSource_.Window = window_;
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    // Set last, so the window counts as existing only once the constructor has got through its
    // checks.
    exists_ = true;
}

DesktopWindow::~DesktopWindow() {
    Dispose();
    if (window_) SDL_DestroyWindow(window_);
}

// Nulls the pointers after freeing, so a second call, such as the destructor's after an explicit
// one, finds nothing to free.
void DesktopWindow::Dispose() {
    for (SDL_Cursor** c : {&arrow_, &hand_, &wait_}) {
        if (*c) SDL_FreeCursor(*c);
        *c = nullptr;
    }
}

// Returns a reference to the one stored snapshot, which the next call overwrites; copy whatever
// must outlive it.
const InputSnapshot& DesktopWindow::PumpEvents() {
    snapshot_.Events.clear();
    snapshot_.KeyEvents.clear();
    snapshot_.WheelDelta = 0;
    // Starts from the buttons still held, since SDL sends no new event for a button that merely
    // stays down.
    snapshot_.MouseDown = buttonsHeld_;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        snapshot_.Events.push_back(e);
        HandleEvent(e);
    }
    snapshot_.MouseX = mouseX_;
    snapshot_.MouseY = mouseY_;
    return snapshot_;
}

bool DesktopWindow::CloseRequested() {
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_QUIT)) return true;
    SDL_Event events[32];
    const int count = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.windowID == windowId_ && events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

double DesktopWindow::RefreshRate() const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    // SDL reports an unspecified rate as 0, which passes through as the unknown value.
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// Both a quit and a close of this window clear exists_, and the test of that flag makes Closed run
// once even when SDL queues a close followed by a quit.
void DesktopWindow::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        if (exists_) {
            exists_ = false;
            if (Closed) Closed();
        }
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != windowId_) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && exists_) {
            exists_ = false;
            if (Closed) Closed();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && Resized) {
            Resized();
        }
        // The flag stays set until TakeRedrawRequest clears it, so several such events lead to one
        // request.
        if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            redrawRequested_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeated presses are recorded too, so a held key can add several down entries
        // without an up between them.
        snapshot_.KeyEvents.push_back(KeyEvent{e.key.keysym.sym, e.type == SDL_KEYDOWN});
        break;
    case SDL_MOUSEMOTION:
        mouseX_ = static_cast<float>(e.motion.x);
        mouseY_ = static_cast<float>(e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL numbers buttons from 1 (left, middle, right, X1, X2, ...); others beyond our table are ignored.
        std::size_t index = static_cast<std::size_t>(e.button.button) - 1;
        if (e.button.button == 0 || index >= MouseButtonCount) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A release clears only the held state. Press and release within one pump leave MouseDown
        // true for this snapshot and false for the next.
        buttonsHeld_[index] = down;
        if (down) snapshot_.MouseDown[index] = true;
        mouseX_ = static_cast<float>(e.button.x);
        mouseY_ = static_cast<float>(e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        float dy = e.wheel.preciseY;
        // SDL negates the amounts when the direction is flipped; negating again gives the same
        // sign under either setting. Amounts add up over the pump: 1.0 and 0.5 give 1.5.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        snapshot_.WheelDelta += dy;
        break;
    }
    default:
        break;
    }
}

void DesktopWindow::SetMousePosition(float x, float y) {
    const int ix = SaturatingTruncate<int>(x), iy = SaturatingTruncate<int>(y);
    if (WarpMouse) WarpMouse(ix, iy);
    else SDL_WarpMouseInWindow(window_, ix, iy);
}

void DesktopWindow::SetCursor(CursorKind kind) {
    // The arrow is the initial kind, so asking for it first reaches neither SDL nor the change
    // counter.
    if (kind == cursor_) return;
    SDL_Cursor* cursor = kind == CursorKind::Hand ? hand_ : kind == CursorKind::Wait ? wait_ : arrow_;
    SDL_SetCursor(cursor);
    ++cursorChanges_;
    cursor_ = kind;
}

} // namespace kv::engine
