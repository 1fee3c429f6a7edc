// The SDL2 window of the desktop engine: centred, of the game's design size, with three system cursors.
#pragma once

#include "engine/window/GameWindow.h"

#include <functional>
#include <string>
#include <utility>

struct SDL_Cursor;
struct SDL_Window;

namespace kv::engine {

class DesktopWindow final : public GameWindow {
public:
    // Initialises SDL's video and game-controller subsystems and shows the window; failures raise.
    DesktopWindow(const std::string& title, int width, int height);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    bool Exists() const override { return exists_; }
    platform::SwapchainSource SwapchainSource() const override { return swapchainSource_; }
    const InputSnapshot& PumpEvents() override;
    bool CloseRequested() override;
    double RefreshRate() const override;
    bool TakeRedrawRequest() override { return std::exchange(redrawRequested_, false); }
    void SetMousePosition(float x, float y) override;
    void SetCursor(CursorKind kind) override;
    void Dispose();

    SDL_Window* Handle() const { return window_; }
    // When set, mouse warps come here instead of moving the display's pointer: a scripted run keeps a pointer of
    // its own, since the display's is shared with the user and other windows.
    std::function<void(int x, int y)> WarpMouse;
    CursorKind Cursor() const { return cursor_; }
    // How often SetCursor reached SDL.
    int CursorChangeCount() const { return cursorChanges_; }

private:
    void HandleEvent(const SDL_Event& e);

    SDL_Window* window_ = nullptr;
    std::uint32_t windowId_ = 0;
    platform::SwapchainSource swapchainSource_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    SDL_Cursor* wait_ = nullptr;
    CursorKind cursor_ = CursorKind::Arrow;
    int cursorChanges_ = 0;
    bool exists_ = false;
    bool redrawRequested_ = false;
    std::array<bool, MouseButtonCount> buttonsHeld_{};
    float mouseX_ = 0, mouseY_ = 0;
    InputSnapshot snapshot_;
};

} // namespace kv::engine
