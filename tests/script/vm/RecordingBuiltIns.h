// A BuiltInFunctions that records the slot and the converted arguments of every call.
#pragma once

#include "common/FloatText.h"
#include "script/primitives/KvCoordinate.h"
#include "script/vm/BuiltInFunctions.h"
#include "script/vm/KvxModule.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace kv::script::test {

// New overloads must stand above the class below. Rec is a template in this nested namespace, and
// argument-dependent lookup searches the namespace of the argument's type, not this one, so an
// overload declared later would not be found.
inline std::string Show(std::int32_t v) { return std::to_string(v); }
inline std::string Show(float v) { return FloatText(v); }
// Without this overload a bool would be promoted to int and read 1 or 0, like a number.
inline std::string Show(bool v) { return v ? "true" : "false"; }
inline std::string Show(const std::string& v) { return "'" + v + "'"; }
// Angle brackets set a path apart from a plain string in single quotes, so a record tells whether
// the argument was converted to a path.
inline std::string Show(const EntityPath& v) { return "<" + v.Value() + ">"; }
// An @ marks a relative value. An alignment gives its enum number and its anchor, parted by a
// slash; Inherit carries no number.
inline std::string Show(const KvCoordinate& v) {
    switch (v.Kind()) {
    case KvCoordinateKind::Value: return (v.IsRelative() ? "@" : "") + FloatText(v.Value());
    case KvCoordinateKind::Alignment:
        return "align" + std::to_string(static_cast<int>(v.Alignment())) + "/" + FloatText(v.Anchor());
    case KvCoordinateKind::Inherit: return "inherit";
    }
    return "?";
}
inline std::string Show(KvColor v) { return fmt::format("#{:06x}", v.ToRgb()); }
inline std::string Show(const KvDimension& v) { return v.Value ? FloatText(*v.Value) : "auto"; }
// The milliseconds are narrowed to float, which holds every whole number exactly only up to
// 16,777,216; longer times may be rounded in the record.
inline std::string Show(TimeSpan v) { return FloatText(static_cast<float>(v.TotalMilliseconds())) + "ms"; }
// An absent time reads none, unlike a time of zero. This is no template, so the TimeSpan overload
// it calls must be declared above it.
inline std::string Show(const std::optional<TimeSpan>& v) { return v ? Show(*v) : "none"; }
inline std::string Show(KvFontWeight v) { return (v.Numeric ? "w" : "std") + std::to_string(v.Weight); }
inline std::string Show(KvDeltaNumber v) { return (v.Relative ? "@" : "") + FloatText(v.Value); }
inline std::string Show(KvRatio v) { return std::to_string(v.Numerator) + "/" + std::to_string(v.Denominator); }
// Only the size is written, so two curves with different points but equal size give the same
// record.
inline std::string Show(const CompositeBezier& v) { return "curve" + std::to_string(v.Size()); }
// A token without a module shows a dash in the module's place, so the null pointer isn't followed.
inline std::string Show(const DialogueBlockToken& v) {
    return "token(" + v.BoxName + "," + v.BlockName + "," + (v.Module ? v.Module->Name() : "-") + "," +
           std::to_string(v.SubroutineIndex) + "," + std::to_string(v.BlockCodeOffset) + ")";
}
inline std::string Show(const std::array<std::string, 6>& v) {
    std::string s;
    for (const auto& f : v) s += (s.empty() ? "" : "|") + f;
    return s;
}
// The text starts as one bracket, so a length above 1 means a value is already there and a comma
// is due. The number 3 and the string a give [3,"a"]; an empty span gives [].
inline std::string Show(std::span<const ConstantValue> v) {
    std::string s = "[";
    for (const auto& x : v) s += (s.size() > 1 ? "," : "") + x.ToString();
    return s + "]";
}
// Enums are shown by number, not by name, so inserting an enumerator can change the records of
// those after it. The constraint keeps other types out: one without a suitable overload stops the
// build at the call.
template <typename E>
    requires std::is_enum_v<E>
std::string Show(E v) {
    return "e" + std::to_string(static_cast<int>(v));
}

// Stands in for working built-ins: every override writes its slot number and arguments through
// Rec, and those with a result return a preset answer. Nothing is drawn, played, saved or waited
// for, so a test can check how arguments were converted and where a result went.
class RecordingBuiltIns : public BuiltInFunctions {
public:
    // Entries stand in call order and are not cleared here; a test that wants only later calls
    // empties the list itself.
    std::vector<std::string> Calls;

    // Writes the slot number, a colon, then each argument after a space. The fold over the comma
    // operator runs left to right, so arguments keep the order given: SetLoop with a and true
    // records 39: 'a' true, and a call without arguments records just its slot and colon, such as
    // 19:.
    template <typename... A>
    void Rec(int slot, const A&... a) {
        std::string s = std::to_string(slot) + ":";
        ((s += " " + Show(a)), ...);
        Calls.push_back(std::move(s));
    }

    std::int32_t Random(std::int32_t max) override { Rec(3, max); return 7; }
    std::int32_t Platform() override { Rec(4); return 100; }
    std::string ModuleFileName() override { Rec(5); return "m"; }
    // From here to PassageTime each result equals its slot number, so a value met later in a
    // script hints at the built-in that supplied it. Only 7 is shared, with Random.
    std::int32_t SoundAmplitude(const std::string& n) override { Rec(6, n); return 6; }
    std::int32_t ImageVertical(const EntityPath& p) override { Rec(7, p); return 7; }
    std::int32_t ImageHorizon(const EntityPath& p) override { Rec(8, p); return 8; }
    std::int32_t DurationTime(const EntityPath& p) override { Rec(9, p); return 9; }
    std::int32_t RemainTime(const std::string& q) override { Rec(10, q); return 10; }
    std::int32_t PassageTime(const EntityPath& p) override { Rec(11, p); return 11; }
    // Formats nothing: the answer is fixed, and the raw arguments are turned to text at once, so
    // no view of the caller's span outlives the call.
    std::string FormatString(const std::string& f, std::span<const ConstantValue> a) override { Rec(12, f, a); return "fmt"; }
    void CreateName(const EntityPath& p) override { Rec(13, p); }
    void CreateProcess(const EntityPath& p, const std::string& t) override { Rec(14, p, t); }
    void SetAlias(const EntityPath& a, const EntityPath& b) override { Rec(15, a, b); }
    void Request(const std::string& q, KvEntityAction a) override { Rec(16, q, a); }
    void Delete(const std::string& q) override { Rec(17, q); }
    void Wait(TimeSpan t) override { Rec(18, t); }
    void WaitKey() override { Rec(19); }
    // The timed form has its own slot, 20, so the record tells it from the plain wait in slot 19.
    void WaitKey(TimeSpan t) override { Rec(20, t); }
    void LoadImage(const EntityPath& p, const std::string& f) override { Rec(21, p, f); }
    void LoadColor(const EntityPath& p, std::int32_t w, std::int32_t h, KvColor c) override { Rec(22, p, w, h, c); }
    void CreateColor(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, std::int32_t w, std::int32_t h,
                     KvColor c) override { Rec(23, p, pr, x, y, w, h, c); }
    void CreateTexture(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, const std::string& s) override {
        Rec(24, p, pr, x, y, s);
    }
    void CreateClipTexture(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, std::int32_t a,
                           std::int32_t b, std::int32_t c, std::int32_t d, const std::string& s) override {
        Rec(25, p, pr, x, y, a, b, c, d, s);
    }
    void CreateMask(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, const std::string& f, bool b) override {
        Rec(26, p, pr, x, y, f, b);
    }
    void CreateWindow(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, std::int32_t w, std::int32_t h,
                      bool b) override { Rec(27, p, pr, x, y, w, h, b); }
    void CreateText(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, KvDimension w, KvDimension h,
                    const std::string& t) override { Rec(28, p, pr, x, y, w, h, t); }
    void SetFont(const std::string& q, std::int32_t s, KvColor c, KvColor o, KvFontWeight w, KvOutlineOffset off) override {
        Rec(29, q, s, c, o, w, off);
    }
    void LoadText(const DialogueBlockToken& t, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        Rec(30, t, a, b, c, d);
    }
    void WaitText(const std::string& q, TimeSpan t) override { Rec(31, q, t); }
    void SetShade(const std::string& q, BuiltInConstant c) override { Rec(32, q, c); }
    void SetTone(const std::string& q) override { Rec(33, q); }
    void CreateEffect(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, std::int32_t a, std::int32_t b,
                      const std::string& s) override { Rec(34, p, pr, x, y, a, b, s); }
    void CreateCube(const EntityPath& p, std::int32_t pr, const std::array<std::string, 6>& f) override { Rec(35, p, pr, f); }
    void CreateMovie(const EntityPath& p, std::int32_t pr, KvCoordinate x, KvCoordinate y, bool a, bool b,
                     const std::string& f) override { Rec(36, p, pr, x, y, a, b, f); }
    void WaitPlay(const EntityPath& p) override { Rec(37, p); }
    void CreateSound(const EntityPath& p, KvAudioKind k, const std::string& f) override { Rec(38, p, k, f); }
    void SetLoop(const std::string& q, bool b) override { Rec(39, q, b); }
    void SetLoopPoint(const EntityPath& p, TimeSpan a, TimeSpan b) override { Rec(40, p, a, b); }
    void SetVolume(const std::string& q, TimeSpan t, std::int32_t v) override { Rec(41, q, t, v); }
    void Fade(const std::string& q, TimeSpan d, KvRatio o, KvEaseFunction e, TimeSpan delay) override { Rec(42, q, d, o, e, delay); }
    void Move(const std::string& q, TimeSpan d, KvCoordinate x, KvCoordinate y, KvEaseFunction e, TimeSpan delay) override {
        Rec(43, q, d, x, y, e, delay);
    }
    // Zoom takes plain integers, so no @ can appear for x and y, while Move's coordinates and
    // Rotate's delta numbers show one when relative.
    void Zoom(const std::string& q, TimeSpan d, std::int32_t x, std::int32_t y, KvEaseFunction e, TimeSpan delay) override {
        Rec(44, q, d, x, y, e, delay);
    }
    void Rotate(const std::string& q, TimeSpan d, KvDeltaNumber x, KvDeltaNumber y, KvDeltaNumber z, KvEaseFunction e,
                TimeSpan delay) override { Rec(45, q, d, x, y, z, e, delay); }
    void BezierMove(const std::string& q, TimeSpan d, const CompositeBezier& c, KvEaseFunction e, bool w) override {
        Rec(46, q, d, c, e, w);
    }
    void DrawTransition(const std::string& q, TimeSpan d, std::int32_t a, std::int32_t b, std::int32_t c, KvEaseFunction e,
                        const std::string& m, TimeSpan delay) override { Rec(47, q, d, a, b, c, e, m, delay); }
    void Shake(const std::string& q, TimeSpan d, KvCoordinate a, KvCoordinate b, KvCoordinate c, KvCoordinate e2,
               std::int32_t i, KvEaseFunction e, TimeSpan delay) override { Rec(48, q, d, a, b, c, e2, i, e, delay); }
    void WaitAction(const std::string& q, std::optional<TimeSpan> t) override { Rec(49, q, t); }
    void WaitMove(const std::string& q) override { Rec(50, q); }
    void CreateChoice(const EntityPath& p) override { Rec(51, p); }
    void SetNextFocus(const EntityPath& a, const EntityPath& b, KvFocusDirection d) override { Rec(52, a, b, d); }
    void EndSelect() override { Rec(53); }
    void CreateScrollbar(const EntityPath& p, std::int32_t pr, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                         std::int32_t e, KvScrollDirection s, const std::string& f) override { Rec(54, p, pr, a, b, c, d, e, s, f); }
    void SetScrollbar(const EntityPath& a, const EntityPath& b) override { Rec(55, a, b); }
    // 0.5 and PadTrigger's 0.25 are exact in binary, so a test can compare them without a
    // tolerance.
    float ScrollbarValue(const EntityPath& p) override { Rec(56, p); return 0.5f; }
    void Exit() override { Rec(57); }
    void MoveCursor(std::int32_t x, std::int32_t y) override { Rec(58, x, y); }
    KvIntPair CursorPosition() override { Rec(59); return {11, 12}; }
    void CreateBacklog(const EntityPath& p, std::int32_t pr) override { Rec(60, p, pr); }
    void SetBacklog(const std::string& t) override { Rec(61, t); }
    void ClearBacklog() override { Rec(62); }
    // The halves differ from each other and from CursorPosition's 11 and 12, so a swapped pair or
    // a mixed-up slot shows in the result.
    KvIntPair Position(const EntityPath& p) override { Rec(63, p); return {21, 22}; }
    void ClearDialoguePage(const EntityPath& p) override { Rec(64, p); }
    void AppendDialogue(const EntityPath& p, const std::string& m) override { Rec(65, p, m); }
    // Reads the field at the time of the call, so a test can change the answer between two calls.
    bool IsChoiceSelected(const EntityPath& p) override { Rec(66, p); return SelectedAnswer; }
    void Assert(bool b) override { Rec(67, b); }
    void AwaitDialogueLine(const EntityPath& p) override { Rec(68, p); }
    bool ExistSave(std::int32_t s) override { Rec(69, s); return true; }
    bool MountSavedata(std::int32_t s) override { Rec(70, s); return true; }
    void Save(std::int32_t s) override { Rec(71, s); }
    void Load(std::int32_t s) override { Rec(72, s); }
    void DeleteSaveFile(std::int32_t s) override { Rec(73, s); }
    std::int32_t Time() override { Rec(74); return 74; }
    bool AvailableFile(const std::string& f) override { Rec(75, f); return true; }
    // Six different numbers, so a field read from the wrong place gives a visibly wrong value.
    KvDateTime DateTime() override { Rec(76); return {2024, 5, 6, 7, 8, 9}; }
    bool XBOX360_IsSignin() override { Rec(77); return false; }
    bool XBOX360_ExistContent() override { Rec(78); return true; }
    bool XBOX360_CheckStorage() override { Rec(79); return false; }
    float XBOX360_PadTrigger(std::int32_t t) override { Rec(80, t); return 0.25f; }
    void Reset() override { Rec(81); }
    void Draw() override { Rec(82); }

    bool SelectedAnswer = false;
};

} // namespace kv::script::test
