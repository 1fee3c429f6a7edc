// Game controllers: the first attached SDL game controller, or a stand-in when none is attached.
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <memory>

namespace kv::engine {

class Gamepad {
public:
    virtual ~Gamepad() = default;
    // Whether a controller that was just attached should replace this one.
    virtual bool WantsReplacement(const SDL_ControllerDeviceEvent& deviceAdded) const = 0;
    // Sticks in -1..1, triggers in 0..1.
    virtual float GetAxis(int axis) const = 0;
    virtual bool IsButtonDown(int button) const = 0;
    virtual void Dispose() = 0;
    // Controller events other than device added and removed.
    virtual void ProcessEvent(const SDL_Event& e) { (void)e; }

    // An SdlGamepad over the first attached game controller, else a NullGamepad.
    static std::unique_ptr<Gamepad> Create();
};

class NullGamepad final : public Gamepad {
public:
    bool WantsReplacement(const SDL_ControllerDeviceEvent&) const override { return true; }
    float GetAxis(int) const override { return 0; }
    bool IsButtonDown(int) const override { return false; }
    void Dispose() override {}
};

class SdlGamepad final : public Gamepad {
public:
    static constexpr int AxisCount = 7;
    static constexpr int ButtonCount = 16;

    explicit SdlGamepad(SDL_GameController* controller);
    ~SdlGamepad() override;
    SdlGamepad(const SdlGamepad&) = delete;
    SdlGamepad& operator=(const SdlGamepad&) = delete;

    bool WantsReplacement(const SDL_ControllerDeviceEvent&) const override { return false; }
    float GetAxis(int axis) const override;
    bool IsButtonDown(int button) const override;
    void Dispose() override;
    void ProcessEvent(const SDL_Event& e) override;

    SDL_JoystickID InstanceId() const { return instanceId_; }

    // SDL's signed 16-bit axis value as a float in -1..1.
    static float NormalizeAxis(int value);

private:
    SDL_GameController* controller_;
    SDL_JoystickID instanceId_;
    std::array<float, AxisCount> axes_{};
    std::array<bool, ButtonCount> buttons_{};
};

} // namespace kv::engine
