// The engine interface of the script machine: one virtual operation per engine operation, each with a default.
// The order of the operations follows the slot numbering of the built-in interface (slots 0-2 are the object's own).
#pragma once

#include "script/primitives/BuiltInConstant.h"
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/KvColor.h"
#include "script/primitives/KvCoordinate.h"
#include "script/primitives/KvDimension.h"
#include "script/primitives/KvEnumerations.h"
#include "script/primitives/KvFontWeight.h"
#include "script/vm/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>

namespace kv::script {

class KvScriptVM;
class KvxModule;

// Where a dialogue block starts: the script names it by subroutine, box and block.
struct DialogueBlockToken {
    std::string BoxName;
    // KvScriptVM::CreateThread puts "@" before this name and makes the result the new thread's
    // dialogue page: "text1" gives "@text1".
    std::string BlockName;
    // Not owned. CreateThread raises an argument-null error when it is null and otherwise keeps
    // the pointer in the thread's first call frame, so the module must outlive that thread.
    const KvxModule* Module = nullptr;
    std::uint16_t SubroutineIndex = 0;
    // Counted within the code of the subroutine at SubroutineIndex. It becomes the first frame's
    // program counter, and Execute throws if it is not the start of an instruction.
    std::uint32_t BlockCodeOffset = 0;

    // Module is compared by address, so tokens with the same names from two module objects are
    // unequal.
    friend bool operator==(const DialogueBlockToken&, const DialogueBlockToken&) = default;
};

// A fraction such as an opacity given in thousandths.
struct KvRatio {
    std::int32_t Numerator = 0;
    // Starts at 1 so that a default ratio is 0/1, a valid zero, and not 0/0.
    std::int32_t Denominator = 1;

    // Compares the fields, not the quotient: 1/2 and 500/1000 are different.
    friend bool operator==(const KvRatio&, const KvRatio&) = default;
};

struct KvIntPair {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const KvIntPair&, const KvIntPair&) = default;
};

// Now fills the fields as people write them, with months and days from 1 and hours from 0. A
// default value has month 0 and day 0, so it matches no real date.
struct KvDateTime {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Hour = 0;
    std::int32_t Minute = 0;
    std::int32_t Second = 0;

    static KvDateTime Now();
    friend bool operator==(const KvDateTime&, const KvDateTime&) = default;
};

// An engine derives from this class and overrides the operations it supports. The machine reaches
// them through BuiltInFunctionDispatcher for built-in calls, and directly from KvScriptVM::Execute
// for choices and dialogue lines. A default does nothing, returns a fixed or simply computed
// value, or throws; an exception leaves through KvScriptVM::Run, which first records the script's
// stack trace.
class BuiltInFunctions {
public:
    BuiltInFunctions();
    virtual ~BuiltInFunctions() = default;
    // Instances are passed by reference and called virtually; a copy into the base type would lose
    // the overrides. Deleting the copy operations also leaves the class without moves.
    BuiltInFunctions(const BuiltInFunctions&) = delete;
    BuiltInFunctions& operator=(const BuiltInFunctions&) = delete;

    // The machine that runs now; set by KvScriptVM::Run before every run.
    KvScriptVM* VM() const noexcept { return vm_; }
    // The pointer is not owned, and Run leaves it set on return, so the machine must outlive later
    // uses of VM().
    void SetVM(KvScriptVM* vm) noexcept { vm_ = vm; }

    // Slot 3: from 0 up to but not including max; a max of 1 or less gives 0.
    virtual std::int32_t Random(std::int32_t max);
    virtual std::int32_t Platform() { return 100; }
    // This operation and the others without an inline body throw by default, except Random. A
    // script that calls one without an override ends the run with an error, whereas DurationTime
    // quietly gives 0.
    virtual std::string ModuleFileName();
    virtual std::int32_t SoundAmplitude(const std::string& name);
    virtual std::int32_t ImageVertical(const EntityPath& entity);
    virtual std::int32_t ImageHorizon(const EntityPath& entity);
    virtual std::int32_t DurationTime(const EntityPath&) { return 0; }
    virtual std::int32_t RemainTime(const std::string& query);
    virtual std::int32_t PassageTime(const EntityPath& entity);
    // The span owns nothing, so an override must copy any argument it needs after it returns.
    virtual std::string FormatString(const std::string& format, std::span<const ConstantValue> arguments);
    virtual void CreateName(const EntityPath&) {}
    virtual void CreateProcess(const EntityPath&, const std::string&) {}
    virtual void SetAlias(const EntityPath&, const EntityPath&) {}
    virtual void Request(const std::string&, KvEntityAction) {}
    virtual void Delete(const std::string&) {}
    // The threads of a process take turns inside one Run loop, so an override that blocked here
    // would hold up all of them. To pause just the calling thread, queue a suspend on its process;
    // it takes effect at the next commit.
    virtual void Wait(TimeSpan) {}
    virtual void WaitKey() {}
    // C++ name hiding applies to the two WaitKey overloads: a derived class that declares one
    // hides the other for calls made through the derived type. Calls through this base still see
    // both.
    virtual void WaitKey(TimeSpan) {}
    virtual void LoadImage(const EntityPath&, const std::string&) {}
    virtual void LoadColor(const EntityPath&, std::int32_t, std::int32_t, KvColor) {}
    virtual void CreateColor(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, std::int32_t, std::int32_t,
                             KvColor) {}
    virtual void CreateTexture(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, const std::string&) {}
    virtual void CreateClipTexture(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, const std::string&) {}
    virtual void CreateMask(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, const std::string&, bool) {}
    virtual void CreateWindow(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, std::int32_t, std::int32_t,
                              bool) {}
    virtual void CreateText(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, KvDimension, KvDimension,
                            const std::string&) {}
    virtual void SetFont(const std::string&, std::int32_t, KvColor, KvColor, KvFontWeight, KvOutlineOffset) {}
    // The token carries what KvScriptVM::CreateThread needs to start a thread at the block.
    virtual void LoadText(const DialogueBlockToken&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    virtual void WaitText(const std::string&, TimeSpan) {}
    virtual void SetShade(const std::string&, BuiltInConstant) {}
    virtual void SetTone(const std::string&) {}
    virtual void CreateEffect(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, std::int32_t, std::int32_t,
                              const std::string&) {}
    virtual void CreateCube(const EntityPath&, std::int32_t, const std::array<std::string, 6>&) {}
    virtual void CreateMovie(const EntityPath&, std::int32_t, KvCoordinate, KvCoordinate, bool, bool,
                             const std::string&) {}
    virtual void WaitPlay(const EntityPath&) {}
    virtual void CreateSound(const EntityPath&, KvAudioKind, const std::string&) {}
    virtual void SetLoop(const std::string&, bool) {}
    virtual void SetLoopPoint(const EntityPath&, TimeSpan, TimeSpan) {}
    virtual void SetVolume(const std::string&, TimeSpan, std::int32_t) {}
    virtual void Fade(const std::string&, TimeSpan, KvRatio, KvEaseFunction, TimeSpan) {}
    virtual void Move(const std::string&, TimeSpan, KvCoordinate, KvCoordinate, KvEaseFunction, TimeSpan) {}
    virtual void Zoom(const std::string&, TimeSpan, std::int32_t, std::int32_t, KvEaseFunction, TimeSpan) {}
    virtual void Rotate(const std::string&, TimeSpan, KvDeltaNumber, KvDeltaNumber, KvDeltaNumber, KvEaseFunction,
                        TimeSpan) {}
    virtual void BezierMove(const std::string&, TimeSpan, const CompositeBezier&, KvEaseFunction, bool) {}
    virtual void DrawTransition(const std::string&, TimeSpan, std::int32_t, std::int32_t, std::int32_t, KvEaseFunction,
                                const std::string&, TimeSpan) {}
    virtual void Shake(const std::string&, TimeSpan, KvCoordinate, KvCoordinate, KvCoordinate, KvCoordinate,
                       std::int32_t, KvEaseFunction, TimeSpan) {}
    // An empty optional says that no time was given, which a TimeSpan of zero could not express.
    virtual void WaitAction(const std::string&, std::optional<TimeSpan>) {}
    virtual void WaitMove(const std::string&) {}
    virtual void CreateChoice(const EntityPath&) {}
    virtual void SetNextFocus(const EntityPath&, const EntityPath&, KvFocusDirection) {}
    virtual void EndSelect() {}
    virtual void CreateScrollbar(const EntityPath&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, std::int32_t, KvScrollDirection, const std::string&) {}
    virtual void SetScrollbar(const EntityPath&, const EntityPath&) {}
    virtual float ScrollbarValue(const EntityPath&) { return 0.0f; }
    virtual void Exit() {}
    virtual void MoveCursor(std::int32_t, std::int32_t) {}
    virtual KvIntPair CursorPosition() { return {}; }
    virtual void CreateBacklog(const EntityPath&, std::int32_t) {}
    virtual void SetBacklog(const std::string&) {}
    virtual void ClearBacklog() {}
    virtual KvIntPair Position(const EntityPath&) { return {}; }
    // Execute calls this for BeginLine, AppendDialogue for DisplayMarkup and AwaitDialogueLine for
    // AwaitLine. The path is the running thread's dialogue page, or a default EntityPath if it has
    // none.
    virtual void ClearDialoguePage(const EntityPath&) {}
    virtual void AppendDialogue(const EntityPath&, const std::string&) {}
    // For IsPressed, Execute pushes the answer and also ORs it into the thread's SelectFlag.
    // Answers of false, true, false therefore leave the flag true for the following SelectLoop.
    virtual bool IsChoiceSelected(const EntityPath&) { return false; }
    virtual void Assert(bool) {}
    // Execute stores the position after the instruction before this call and yields after it, so a
    // suspend queued here is committed before the thread runs its next instruction, provided the
    // process clock is running.
    virtual void AwaitDialogueLine(const EntityPath&) {}
    virtual bool ExistSave(std::int32_t) { return false; }
    virtual bool MountSavedata(std::int32_t) { return false; }
    virtual void Save(std::int32_t) {}
    virtual void Load(std::int32_t) {}
    virtual void DeleteSaveFile(std::int32_t) {}
    virtual std::int32_t Time() { return 0; }
    virtual bool AvailableFile(const std::string&) { return false; }
    virtual KvDateTime DateTime() { return KvDateTime::Now(); }
    virtual bool XBOX360_IsSignin() { return true; }
    virtual bool XBOX360_ExistContent() { return false; }
    virtual bool XBOX360_CheckStorage() { return true; }
    virtual float XBOX360_PadTrigger(std::int32_t) { return 0.0f; }
    virtual void Reset() {}
    virtual void Draw() {}

private:
    // Null until the first Run, so an override called outside a run must allow for that.
    KvScriptVM* vm_ = nullptr;
    // Seeded once in the constructor and advanced by Random; a max of 1 or less returns before
    // touching it.
    std::mt19937 random_;
};

} // namespace kv::script
