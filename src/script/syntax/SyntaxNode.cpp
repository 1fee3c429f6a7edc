/*
 * Converts a literal node to a script constant, reading only the field that its Type selects.
 */
#include "script/syntax/SyntaxNode.h"

#include "common/Utf.h"
#include "script/primitives/ConstantValue.h"

namespace kv::script {

ConstantValue LiteralExpression::ToConstantValue() const {
    switch (Type) {
    case LiteralKind::Null: return ConstantValue::Null();
    case LiteralKind::Boolean: return ConstantValue::Boolean(Boolean);
    case LiteralKind::Numeric: return ConstantValue::Numeric(Number);
    // Goes to the return below, so that every path returns a value.
    case LiteralKind::String: break;
    }
    return ConstantValue::String(Utf16ToUtf8(String));
}

} // namespace kv::script
