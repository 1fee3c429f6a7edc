/*
 * Supplies the defaults that need more than an inline body: the local-time reading, the random
 * draw, and the operations that raise NotImplementedException unless a derived class overrides
 * them.
 */
#include "script/vm/BuiltInFunctions.h"

#include "common/Errors.h"

#include <ctime>

namespace kv::script {

KvDateTime KvDateTime::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so a tm_year of 100 and a tm_mon of 0
    // become year 2000, month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

BuiltInFunctions::BuiltInFunctions() : random_(std::random_device{}()) {}

std::int32_t BuiltInFunctions::Random(std::int32_t max) {
    // The distribution requires its lower bound not to exceed its upper one; a max of 0 would ask
    // for 0 to -1.
    if (max <= 1) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, max - 1)(random_);
}

std::string BuiltInFunctions::ModuleFileName() { throw NotImplementedException(); }
std::int32_t BuiltInFunctions::SoundAmplitude(const std::string&) { throw NotImplementedException(); }
std::int32_t BuiltInFunctions::ImageVertical(const EntityPath&) { throw NotImplementedException(); }
std::int32_t BuiltInFunctions::ImageHorizon(const EntityPath&) { throw NotImplementedException(); }
std::int32_t BuiltInFunctions::RemainTime(const std::string&) { throw NotImplementedException(); }
std::int32_t BuiltInFunctions::PassageTime(const EntityPath&) { throw NotImplementedException(); }
std::string BuiltInFunctions::FormatString(const std::string&, std::span<const ConstantValue>) {
    throw NotImplementedException();
}

} // namespace kv::script
