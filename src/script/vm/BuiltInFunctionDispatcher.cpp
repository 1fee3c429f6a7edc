/*
 * Maps a built-in function code to a call on the engine interface, converting the script's
 * arguments on the way. A case reads its arguments through one ArgConsumer and passes the results
 * on; functions with a result wrap it as a ConstantValue, and the others return an empty optional.
 * C++ does not fix the order in which call arguments are evaluated, so earlier reads go into
 * locals and at most one read stands inside the engine call. Functions that return several numbers
 * write them into script variables through Store instead.
 */
#include "script/vm/BuiltInFunctionDispatcher.h"

#include "common/Errors.h"
#include "script/vm/ArgConsumer.h"
#include "script/vm/KvxModule.h"

#include <array>

namespace kv::script {

namespace {

// Script numbers are floats, so integers beyond 2^24 in size may be rounded: 16777217 becomes
// 16777216.
ConstantValue Num(std::int32_t v) { return ConstantValue::Numeric(static_cast<float>(v)); }

// Resolves a subroutine name and a block name to a code offset, in that order, and throws an error
// naming the symbol that failed. Without a calling module the subroutine is the one reported, with
// an empty module name.
DialogueBlockToken MakeToken(const KvxModule* module, const std::string& subroutine, std::string box,
                             std::string block) {
    const std::string moduleName = module ? module->Name() : std::string();
    auto notFound = [&](const std::string& name) {
        return ArgumentException("Symbol '" + name + "' not found in module '" + moduleName + "'");
    };
    if (!module) throw notFound(subroutine);
    const auto index = module->FindSubroutine(subroutine);
    if (!index) throw notFound(subroutine);
    const auto blockIndex = module->GetRuntimeInfo(*index).FindBlock(block);
    if (!blockIndex) throw notFound(block);
    const auto& code = module->GetSubroutineCode(*index);
    // The block index comes from the runtime info and the offsets from the subroutine's code, so
    // the index is checked against the second table before use.
    if (*blockIndex >= code.BlockOffsets.size()) throw notFound(block);
    return {std::move(box), std::move(block), module, *index, code.BlockOffsets[*blockIndex]};
}

} // namespace

// Writes a number to the table the slot names. The index comes from the script's slot encoding, so
// it is checked against the table size before the write.
void BuiltInFunctionDispatcher::Store(VariableSlot slot, std::int32_t value) {
    auto table = slot.Table == GlobalTableKind::Flags ? flags_ : globals_;
    if (slot.Index >= table.size()) throw IndexOutOfRangeException();
    table[slot.Index] = Num(value);
}

// An empty result means that the call produced no value. Exceptions from argument conversion leave
// here unhandled, and since conversion comes before the engine call, a bad argument means the
// engine method is not reached. The calling module is used only by LoadText and may be null for
// the rest.
std::optional<ConstantValue> BuiltInFunctionDispatcher::Invoke(BuiltInFunctions& f, BuiltInFunction function,
                                                               std::span<const ConstantValue> arguments,
                                                               const KvxModule* callingModule) {
    using F = BuiltInFunction;
    ArgConsumer a(arguments);
    switch (function) {
    case F::Request: {
        auto query = a.String();
        f.Request(query, a.EntityAction());
        return {};
    }
    case F::SetAlias: {
        auto entity = a.Path();
        f.SetAlias(entity, a.Path());
        return {};
    }
    case F::Delete: f.Delete(a.String()); return {};
    case F::CreateProcess: {
        auto name = a.Path();
        f.CreateProcess(name, a.String());
        return {};
    }
    case F::CreateName: f.CreateName(a.Path()); return {};
    case F::Wait: f.Wait(a.Duration()); return {};
    case F::WaitKey:
        // The argument count separates waiting without a timeout from waiting with one. An
        // explicit Null still takes the second form, with the default duration.
        if (arguments.empty()) f.WaitKey();
        else f.WaitKey(a.Duration());
        return {};
    case F::LoadImage: {
        auto path = a.Path();
        f.LoadImage(path, a.String());
        return {};
    }
    case F::LoadColor: {
        auto path = a.Path();
        auto w = a.Int();
        auto h = a.Int();
        // The color is the last read, so it may stand inside the call; the width and height had to
        // be read before it.
        f.LoadColor(path, w, h, a.Color());
        return {};
    }
    case F::CreateColor: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto w = a.Int();
        auto h = a.Int();
        f.CreateColor(path, priority, x, y, w, h, a.Color());
        return {};
    }
    case F::CreateTexture: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        f.CreateTexture(path, priority, x, y, a.String());
        return {};
    }
    case F::CreateClipTexture: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto x2 = a.Int();
        auto y2 = a.Int();
        auto w = a.Int();
        auto h = a.Int();
        f.CreateClipTexture(path, priority, x, y, x2, y2, w, h, a.String());
        return {};
    }
    case F::CreateMask: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        // The file name comes before the flag in the script's order, so it needs its own local.
        // The flag may be left out and is then false.
        auto file = a.String();
        f.CreateMask(path, priority, x, y, file, a.Bool());
        return {};
    }
    case F::CreateWindow: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto w = a.Int();
        auto h = a.Int();
        f.CreateWindow(path, priority, x, y, w, h, a.Bool());
        return {};
    }
    case F::CreateChoice: f.CreateChoice(a.Path()); return {};
    case F::CreateText: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        // Width and height are read as dimensions here, not as integers as in CreateWindow, so
        // they can take the non-numeric forms KvDimension accepts.
        auto w = a.Dimension();
        auto h = a.Dimension();
        f.CreateText(path, priority, x, y, w, h, a.String());
        return {};
    }
    case F::LoadText: {
        auto subroutine = a.String();
        auto box = a.String();
        auto block = a.String();
        // The names are resolved before the four integers are read, so an unknown subroutine or
        // block is reported ahead of a bad number.
        auto token = MakeToken(callingModule, subroutine, std::move(box), std::move(block));
        auto i1 = a.Int();
        auto i2 = a.Int();
        auto i3 = a.Int();
        f.LoadText(token, i1, i2, i3, a.Int());
        return {};
    }
    case F::SetFont: {
        auto query = a.String();
        auto size = a.Int();
        auto color = a.Color();
        auto outline = a.Color();
        auto weight = a.FontWeight();
        // Null is accepted for the outline offset, but the argument itself must be present.
        f.SetFont(query, size, color, outline, weight, a.OutlineOffset());
        return {};
    }
    case F::WaitText: {
        auto query = a.String();
        f.WaitText(query, a.Duration());
        return {};
    }
    case F::CreateCube: {
        auto path = a.Path();
        auto priority = a.Int();
        std::array<std::string, 6> faces;
        // The loop reads the six faces in script order. A face left out becomes an empty string
        // instead of an error.
        for (auto& face : faces) face = a.String();
        f.CreateCube(path, priority, faces);
        return {};
    }
    case F::CreateMovie: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto b1 = a.Bool();
        auto b2 = a.Bool();
        f.CreateMovie(path, priority, x, y, b1, b2, a.String());
        return {};
    }
    case F::WaitPlay: f.WaitPlay(a.Path()); return {};
    case F::Fade: {
        auto query = a.String();
        // The three-argument form has no duration: the second argument is the opacity in
        // thousandths, so 500 means 500/1000. The third argument is not read.
        if (arguments.size() == 3) {
            f.Fade(query, {}, {a.Int(), 1000}, KvEaseFunction::None, {});
            return {};
        }
        auto duration = a.Duration();
        const KvRatio opacity{a.Int(), 1000};
        KvEaseFunction easing = KvEaseFunction::None;
        TimeSpan delay;
        // With four arguments the last one is the delay and there is no easing.
        if (arguments.size() == 4) {
            delay = a.Delay(duration);
        } else if (arguments.back().Type() == BuiltInType::BuiltInConstant) {
            // Easing and delay may come in either order, and a constant in last place marks the
            // delay-first form. For a duration of 500, an opacity of 1000, a delay of 1 and an
            // easing constant, the fade starts with a delay of 500 ms.
            delay = a.Delay(duration);
            easing = a.Easing();
        } else {
            easing = a.Easing();
            delay = a.Delay(duration);
        }
        f.Fade(query, duration, opacity, easing, delay);
        return {};
    }
    case F::Move: {
        auto query = a.String();
        auto duration = a.Duration();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto easing = a.Easing();
        // The duration must already be read, since a delay of 1 refers to it. The delay has no
        // default, so a call that leaves it out throws even though a missing easing would pass.
        f.Move(query, duration, x, y, easing, a.Delay(duration));
        return {};
    }
    case F::Zoom: {
        auto query = a.String();
        auto duration = a.Duration();
        auto x = a.Int();
        auto y = a.Int();
        auto easing = a.Easing();
        f.Zoom(query, duration, x, y, easing, a.Delay(duration));
        return {};
    }
    case F::Rotate: {
        auto query = a.String();
        auto duration = a.Duration();
        // The three angles are read as delta numbers, which keeps whatever relative form
        // KvDeltaNumber recognizes; plain Int would reduce them to integers.
        auto x = a.DeltaNumber();
        auto y = a.DeltaNumber();
        auto z = a.DeltaNumber();
        auto easing = a.Easing();
        f.Rotate(query, duration, x, y, z, easing, a.Delay(duration));
        return {};
    }
    case F::BezierMove: {
        auto query = a.String();
        auto duration = a.Duration();
        // The curve stays a reference to the argument's data. The reads after it only move the
        // consumer's index, so the reference holds through the call.
        const auto& curve = a.Bezier();
        auto easing = a.Easing();
        f.BezierMove(query, duration, curve, easing, a.Bool());
        return {};
    }
    case F::DrawTransition: {
        auto query = a.String();
        auto duration = a.Duration();
        auto i1 = a.Int();
        auto i2 = a.Int();
        auto i3 = a.Int();
        auto easing = a.Easing();
        // The mask stands between easing and delay in the script's order, so it must be read
        // before Delay takes the last argument.
        auto mask = a.String();
        f.DrawTransition(query, duration, i1, i2, i3, easing, mask, a.Delay(duration));
        return {};
    }
    case F::WaitMove: f.WaitMove(a.String()); return {};
    case F::WaitAction: {
        auto query = a.String();
        auto timeout = a.Duration();
        // Only a positive timeout is handed on. Zero or a negative number becomes nullopt, the
        // same as giving no timeout.
        f.WaitAction(query, timeout.Ticks > 0 ? std::optional<TimeSpan>(timeout) : std::nullopt);
        return {};
    }
    case F::Shake: {
        auto query = a.String();
        auto duration = a.Duration();
        auto c1 = a.Coordinate();
        auto c2 = a.Coordinate();
        auto c3 = a.Coordinate();
        auto c4 = a.Coordinate();
        auto i = a.Int();
        auto easing = a.Easing();
        f.Shake(query, duration, c1, c2, c3, c4, i, easing, a.Delay(duration));
        return {};
    }
    case F::CreateEffect: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x = a.Coordinate();
        auto y = a.Coordinate();
        auto i1 = a.Int();
        auto i2 = a.Int();
        f.CreateEffect(path, priority, x, y, i1, i2, a.String());
        return {};
    }
    case F::SetTone: {
        auto query = a.String();
        // Monochrome is the one tone accepted, so the constant is checked here and not passed to
        // the engine. Any other constant throws before SetTone is called.
        if (a.Constant() != BuiltInConstant::Monochrome) throw ArgumentException("Unexpected value.");
        f.SetTone(query);
        return {};
    }
    case F::SetShade: {
        auto query = a.String();
        // Unlike the tone, the shade constant is passed on without a check of its value.
        f.SetShade(query, a.Constant());
        return {};
    }
    case F::Draw: f.Draw(); return {};
    case F::CreateSound: {
        auto path = a.Path();
        auto kind = a.AudioKind();
        f.CreateSound(path, kind, a.String());
        return {};
    }
    case F::SetVolume: {
        auto query = a.String();
        auto duration = a.Duration();
        f.SetVolume(query, duration, a.Int());
        return {};
    }
    case F::SetLoop: {
        auto query = a.String();
        f.SetLoop(query, a.Bool());
        return {};
    }
    case F::SetLoopPoint: {
        auto path = a.Path();
        auto start = a.Duration();
        f.SetLoopPoint(path, start, a.Duration());
        return {};
    }
    case F::DurationTime: return Num(f.DurationTime(a.Path()));
    case F::PassageTime: return Num(f.PassageTime(a.Path()));
    // Reads a query string, while the two time functions above read an entity path.
    case F::RemainTime: return Num(f.RemainTime(a.String()));
    case F::ImageHorizon: return Num(f.ImageHorizon(a.Path()));
    case F::ImageVertical: return Num(f.ImageVertical(a.Path()));
    case F::Random: {
        const auto max = a.Int();
        // A range without numbers in it: never handed on.
        if (max <= 1) return Num(0);
        return Num(f.Random(max));
    }
    case F::SoundAmplitude: {
        // The first argument is stepped over without conversion, so its type does not matter; the
        // second one is the string the engine gets.
        a.Skip();
        return Num(f.SoundAmplitude(a.String()));
    }
    case F::Platform: return Num(f.Platform());
    case F::ModuleFileName: return ConstantValue::String(f.ModuleFileName());
    case F::String: {
        // The format must be read first because Rest begins at the current index. The remaining
        // values go on unconverted, so the formatter sees their original types.
        auto format = a.String();
        return ConstantValue::String(f.FormatString(format, a.Rest()));
    }
    case F::Time: return Num(f.Time());
    // The conversion is the whole function: 3.7 gives 3, the string "12" gives 12, and Null gives
    // 0.
    case F::Integer: return Num(a.Int());
    case F::DateTime: {
        std::array<VariableSlot, 6> slots;
        // All six slots are decoded before the clock is read or a variable is written, so an
        // argument without a slot leaves the variables untouched.
        for (auto& slot : slots) slot = a.Variable();
        // One reading supplies all six parts, so they belong to the same moment. Separate readings
        // could mix values from both sides of a minute or a midnight.
        const auto now = f.DateTime();
        const std::array<std::int32_t, 6> parts{now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second};
        for (std::size_t i = 0; i < slots.size(); ++i) Store(slots[i], parts[i]);
        return {};
    }
    case F::CursorPosition: {
        const auto x = a.Variable();
        const auto y = a.Variable();
        // The position is taken once, after both slots are known, so X and Y belong to the same
        // reading.
        const auto p = f.CursorPosition();
        Store(x, p.X);
        Store(y, p.Y);
        return {};
    }
    case F::Position: {
        auto path = a.Path();
        // The path comes first in the script, followed by the variables that receive X and Y.
        const auto x = a.Variable();
        const auto y = a.Variable();
        const auto p = f.Position(path);
        Store(x, p.X);
        Store(y, p.Y);
        return {};
    }
    case F::SetNextFocus: {
        auto from = a.Path();
        auto to = a.Path();
        // The direction is required and must be a constant; a missing one throws before the focus
        // link is set.
        f.SetNextFocus(from, to, a.FocusDirection());
        return {};
    }
    case F::MoveCursor: {
        auto x = a.Int();
        f.MoveCursor(x, a.Int());
        return {};
    }
    case F::Save: f.Save(a.Int()); return {};
    case F::Load: f.Load(a.Int()); return {};
    // The engine's answer is returned as a Boolean, not a number, so the script sees a different
    // type than from the Num cases.
    case F::ExistSave: return ConstantValue::Boolean(f.ExistSave(a.Int()));
    case F::Reset: f.Reset(); return {};
    case F::DeleteSaveFile: f.DeleteSaveFile(a.Int()); return {};
    case F::MountSavedata: return ConstantValue::Boolean(f.MountSavedata(a.Int()));
    case F::AvailableFile: return ConstantValue::Boolean(f.AvailableFile(a.String()));
    case F::CreateBacklog: {
        auto path = a.Path();
        f.CreateBacklog(path, a.Int());
        return {};
    }
    case F::SetBacklog:
        // The two further arguments are ignored without being converted, so one argument is enough.
        f.SetBacklog(a.String());
        return {};
    // Reports true without reading arguments or calling the engine.
    case F::EnableBacklog: return ConstantValue::Boolean(true);
    case F::ClearBacklog: f.ClearBacklog(); return {};
    case F::CreateScrollbar: {
        auto path = a.Path();
        auto priority = a.Int();
        auto x1 = a.Int();
        auto y1 = a.Int();
        auto x2 = a.Int();
        auto y2 = a.Int();
        auto i = a.Int();
        // The direction is read into a local because the file name follows it in the script.
        auto direction = a.ScrollDirection();
        f.CreateScrollbar(path, priority, x1, y1, x2, y2, i, direction, a.String());
        return {};
    }
    case F::SetScrollbar: {
        auto path = a.Path();
        f.SetScrollbar(path, a.Path());
        return {};
    }
    // Returned as a float without going through Num, so fractions survive.
    case F::ScrollbarValue: return ConstantValue::Numeric(f.ScrollbarValue(a.Path()));
    case F::Exit: f.Exit(); return {};
    // The argument is converted for its checks alone and the value is dropped: a string or Null
    // still throws, while a missing argument passes as false.
    case F::XBOX360_LockVideo: a.Bool(); return {};
    case F::XBOX360_Presence:
    // Shared by both cases. Nothing reaches the engine, but a missing or unconvertible argument
    // still throws.
    case F::XBOX360_Achieved: a.Int(); return {};
    case F::XBOX360_IsAchieved:
    // Both cases report success once the argument has converted to an integer, whatever its value.
    case F::XBOX360_SelectStorage: a.Int(); return ConstantValue::Boolean(true);
    case F::XBOX360_IsSignin: return ConstantValue::Boolean(f.XBOX360_IsSignin());
    case F::XBOX360_CheckStorage: return ConstantValue::Boolean(f.XBOX360_CheckStorage());
    case F::XBOX360_ExistContent: return ConstantValue::Boolean(f.XBOX360_ExistContent());
    // This is 2^31, which a float holds exactly. It is one more than an int32 can hold, so Num
    // could not produce it.
    case F::XBOX360_StorageSize: return ConstantValue::Numeric(2147483648.0f);
    case F::XBOX360_UserIndex:
    case F::XBOX360_CurrentStorage: return Num(0);
    case F::XBOX360_PadTrigger: {
        const auto trigger = a.Int();
        // Only the two real triggers reach the engine; any other one has no pressure.
        if (trigger != 0 && trigger != 1) return ConstantValue::Numeric(0.0f);
        // The engine's numbering starts at 1: script triggers 0 and 1 become 1 and 2.
        return ConstantValue::Numeric(f.XBOX360_PadTrigger(trigger + 1));
    }
    // A missing argument converts to false, so an assertion without a condition is passed on as
    // failed.
    case F::assert: f.Assert(a.Bool()); return {};
    case F::assert_eq: {
        // The left value is copied into a local first, which fixes the read order. Both operands
        // must be present, as Value has no default.
        auto left = a.Value();
        f.Assert(left.Equals(a.Value()));
        return {};
    }
    // A function without a case yields no value, and its arguments are not read or checked.
    default: return {};
    }
}

} // namespace kv::script
