/*
 * Feeds argument lists to ArgConsumer, whose readers take the next argument and convert it to the
 * type asked for. One test runs a table of failing reads and compares the kind of exception, its
 * text and, for dispatch errors, the argument's index and type. Another reads one long list in
 * order, so its expectations depend on the earlier reads having taken one argument each. The last
 * covers ParseInt, which needs no consumer.
 */
#include "common/Errors.h"
#include "script/vm/ArgConsumer.h"
#include "script/vm/KvxCallDispatchException.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kv::script {
namespace {

using V = ConstantValue;

// One value for each catch handler in the test below; a new kind of error needs both.
enum class Kind { Dispatch, InvalidOperation, Argument, Format };

struct ErrorRow {
    const char* Name;
    std::vector<V> Args;
    // May read several arguments, of which only the last read is meant to fail. In "int of 1.5
    // text" the first Int takes 1 and the second throws, so the expected index is 1 and not 0.
    std::function<void(ArgConsumer&)> Read;
    Kind Expected;
    const char* Text;
    int Index = -1; // dispatch: the argument's index and type
    // Null also stands for an argument that is not there: "colour missing" reads x first and then
    // reports index 1 with type Null.
    BuiltInType Type = BuiltInType::Null;
};

// Missing arguments do not fail alike. Int, Delay and Variable are among the readers that throw
// InvalidOperationException, while Color, Bezier and AudioKind throw the dispatch error.
TEST(ArgConsumer, ReaderErrorsWithTheirTexts) {
    const char* dispatch = "Error while dispatching a built-in function call: unexpected argument type.";
    const char* notProvided = "Argument not provided.";
    // The same NaN fails differently by reader: Int reports a dispatch error, Duration an argument
    // error.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ErrorRow> rows = {
        {"value missing", {}, [](ArgConsumer& a) { a.Value(); }, Kind::InvalidOperation, notProvided},
        {"int missing", {}, [](ArgConsumer& a) { a.Int(); }, Kind::InvalidOperation, notProvided},
        {"int of 1.5 text", {V::Numeric(1), V::String("1.5")}, [](ArgConsumer& a) { a.Int(); a.Int(); }, Kind::Dispatch,
         dispatch, 1, BuiltInType::String},
        {"int of NaN", {V::Numeric(nan)}, [](ArgConsumer& a) { a.Int(); }, Kind::Dispatch, dispatch, 0, BuiltInType::Numeric},
        {"int of true", {V::Boolean(true)}, [](ArgConsumer& a) { a.Int(); }, Kind::Dispatch, dispatch, 0, BuiltInType::Boolean},
        {"int of overflowing text", {V::String("2147483648")}, [](ArgConsumer& a) { a.Int(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"duration of bad text", {V::String("12ms")}, [](ArgConsumer& a) { a.Duration(); }, Kind::Format,
         "Input string was not in a correct format."},
        {"duration of NaN", {V::Numeric(nan)}, [](ArgConsumer& a) { a.Duration(); }, Kind::Argument,
         "TimeSpan does not accept floating point Not-a-Number values."},
        {"duration of infinity", {V::Numeric(std::numeric_limits<float>::infinity())}, [](ArgConsumer& a) { a.Duration(); },
         Kind::Argument, "TimeSpan overflowed because the duration is too long."},
        {"duration of a constant", {V::BuiltInConstant(BuiltInConstant::Left)}, [](ArgConsumer& a) { a.Duration(); },
         Kind::Dispatch, dispatch, 0, BuiltInType::BuiltInConstant},
        {"bool of text", {V::String("yes")}, [](ArgConsumer& a) { a.Bool(); }, Kind::InvalidOperation,
         "Nullable object must have a value."},
        {"colour missing", {V::String("x")}, [](ArgConsumer& a) { a.String(); a.Color(); }, Kind::Dispatch, dispatch, 1,
         BuiltInType::Null},
        {"colour of a bool", {V::Boolean(true)}, [](ArgConsumer& a) { a.Color(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::Boolean},
        {"coordinate of text", {V::String("x")}, [](ArgConsumer& a) { a.Coordinate(); }, Kind::Argument,
         "Cannot create a valid KvCoordinatefrom the provided ConstantValue."},
        {"dimension of text", {V::String("x")}, [](ArgConsumer& a) { a.Dimension(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"easing of a number", {V::Numeric(1)}, [](ArgConsumer& a) { a.Easing(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::Numeric},
        {"audio kind missing", {}, [](ArgConsumer& a) { a.AudioKind(); }, Kind::Dispatch, dispatch, 0, BuiltInType::Null},
        {"entity action of text", {V::String("Lock")}, [](ArgConsumer& a) { a.EntityAction(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"outline offset missing", {}, [](ArgConsumer& a) { a.OutlineOffset(); }, Kind::InvalidOperation, notProvided},
        {"outline offset of a number", {V::Numeric(2)}, [](ArgConsumer& a) { a.OutlineOffset(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::Numeric},
        {"delta number missing", {}, [](ArgConsumer& a) { a.DeltaNumber(); }, Kind::InvalidOperation, notProvided},
        {"delta number of text", {V::String("@1")}, [](ArgConsumer& a) { a.DeltaNumber(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"delay missing", {}, [](ArgConsumer& a) { a.Delay({}); }, Kind::InvalidOperation, notProvided},
        {"delay of text", {V::String("1")}, [](ArgConsumer& a) { a.Delay({}); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"curve missing", {}, [](ArgConsumer& a) { a.Bezier(); }, Kind::Dispatch, dispatch, 0, BuiltInType::Null},
        {"curve of a number", {V::Numeric(1)}, [](ArgConsumer& a) { a.Bezier(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::Numeric},
        {"focus direction missing", {}, [](ArgConsumer& a) { a.FocusDirection(); }, Kind::InvalidOperation, notProvided},
        {"focus direction of a number", {V::Numeric(1)}, [](ArgConsumer& a) { a.FocusDirection(); }, Kind::Dispatch,
         dispatch, 0, BuiltInType::Numeric},
        {"font weight missing", {}, [](ArgConsumer& a) { a.FontWeight(); }, Kind::InvalidOperation, notProvided},
        {"font weight of text", {V::String("bold")}, [](ArgConsumer& a) { a.FontWeight(); }, Kind::Dispatch, dispatch, 0,
         BuiltInType::String},
        {"scroll direction missing", {}, [](ArgConsumer& a) { a.ScrollDirection(); }, Kind::InvalidOperation, notProvided},
        {"scroll direction of a number", {V::Numeric(0)}, [](ArgConsumer& a) { a.ScrollDirection(); }, Kind::Dispatch,
         dispatch, 0, BuiltInType::Numeric},
        {"variable missing", {}, [](ArgConsumer& a) { a.Variable(); }, Kind::InvalidOperation, notProvided},
        {"variable without slot", {V::Numeric(1)}, [](ArgConsumer& a) { a.Variable(); }, Kind::InvalidOperation,
         "ConstantValue doesn't contain slot information. TODO: better error handling"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row gets a new consumer, so indexes count from 0 again and a failed read cannot
        // affect the next row.
        ArgConsumer a(row.Args);
        // Each handler checks the expected kind first, so an error of the wrong type is reported
        // under the row's name. An exception that none of the four handlers takes would leave the
        // loop and skip the remaining rows.
        try {
            row.Read(a);
            ADD_FAILURE() << "no error";
        } catch (const KvxCallDispatchException& e) {
            EXPECT_EQ(row.Expected, Kind::Dispatch);
            EXPECT_STREQ(e.what(), row.Text);
            EXPECT_EQ(e.ArgumentIndex, row.Index);
            EXPECT_EQ(e.ArgumentType, row.Type);
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(row.Expected, Kind::InvalidOperation);
            EXPECT_STREQ(e.what(), row.Text);
        } catch (const ArgumentException& e) {
            EXPECT_EQ(row.Expected, Kind::Argument);
            EXPECT_EQ(e.Message(), row.Text);
        } catch (const FormatException& e) {
            EXPECT_EQ(row.Expected, Kind::Format);
            EXPECT_STREQ(e.what(), row.Text);
        }
    }
}

TEST(ArgConsumer, ConversionsAndMissingDefaults) {
    const std::vector<V> none;
    // On an empty list these six readers return a default and can be called one after another. Int
    // on the same list throws, as the table above shows.
    ArgConsumer empty(none);
    EXPECT_EQ(empty.String(), "");
    EXPECT_EQ(empty.Duration(), TimeSpan{});
    EXPECT_FALSE(empty.Bool());
    EXPECT_EQ(empty.Coordinate(), KvCoordinate::FromValue(0, false));
    EXPECT_EQ(empty.Dimension(), (KvDimension{KvDimensionVariant::Value, 0.0f}));
    EXPECT_EQ(empty.Easing(), KvEaseFunction::None);

    // Has to line up with the reads below: fourteen values for four Int, two Duration, two Bool,
    // four Delay and two String calls. A value added or removed in the middle shifts the
    // expectations after it.
    const std::vector<V> args = {
        V::String(" -12 "), V::Numeric(-2.9f), V::Null(), V::Numeric(1e20f), V::Numeric(2.5f), V::String("40"),
        V::Numeric(0.5f), V::Boolean(true), V::Numeric(1), V::Boolean(true), V::Numeric(2), V::Null(),
        V::BuiltInConstant(BuiltInConstant::Center), V::Numeric(3),
    };
    ArgConsumer a(args);
    EXPECT_EQ(a.Int(), -12);
    // -2.9 is cut towards zero; rounding down would give -3.
    EXPECT_EQ(a.Int(), -2);
    // A null that is present reads as 0, unlike a missing argument, which makes Int throw.
    EXPECT_EQ(a.Int(), 0);
    EXPECT_EQ(a.Int(), std::numeric_limits<std::int32_t>::max()); // saturates
    // A millisecond is 10,000 ticks, so 2.5 gives 25,000 and the text "40" gives 400,000. Going
    // through whole milliseconds would lose 5,000 ticks of the first.
    EXPECT_EQ(a.Duration().Ticks, 25'000);                         // fractions of a millisecond kept
    EXPECT_EQ(a.Duration().Ticks, 400'000);
    // 0.5 is true, so the number must not be cut to an integer before it is compared with zero.
    EXPECT_TRUE(a.Bool());
    EXPECT_TRUE(a.Bool());
    // 123 ticks is far less than one millisecond, so a Delay that read 1 as 1 ms would return
    // 10,000 ticks and fail.
    const TimeSpan call{123};
    EXPECT_EQ(a.Delay(call), call);                  // 1 means the call's duration
    EXPECT_EQ(a.Delay(call), call);                  // so does true
    EXPECT_EQ(a.Delay(call).Ticks, 20'000);          // 2 means 2 ms
    EXPECT_EQ(a.Delay(call), TimeSpan{});            // null means none
    EXPECT_EQ(a.String(), "Center");                 // constants by name
    EXPECT_EQ(a.String(), "3");
    // Nothing is left over, so the null and boolean arguments were consumed like the others.
    EXPECT_EQ(a.Remaining(), 0u);
}

TEST(ArgConsumer, ParseIntAcceptsSignsAndBlanksOnly) {
    struct Row { const char* Text; std::optional<std::int32_t> Value; };
    // Both ends of the range are covered. -2147483648 fits although its digits alone exceed
    // 2147483647, so the sign has to count in the range check. Blanks may surround the number but
    // not split it: "1 2" gives no value, and a failure is an empty optional, not an exception.
    const Row rows[] = {{"12", 12}, {"  +7\t", 7}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
                        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"1.5", std::nullopt},
                        {"", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt}, {"1 2", std::nullopt}};
    for (const auto& row : rows) EXPECT_EQ(ArgConsumer::ParseInt(row.Text), row.Value) << row.Text;
}

} // namespace
} // namespace kv::script
