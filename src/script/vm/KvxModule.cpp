/*
 * Reads a compiled module from its bytes and checks its code before handing it out. Load keeps the
 * bytes and has ReadTables locate every record and string; their contents are decoded on first
 * request by LoadSubroutineCode and GetString and cached in slots that ReadTables sized. New code
 * goes through Verify before it is cached. Data that ends too early while loading, or while
 * fetching a string or code, is reported through Malformed with the module's name.
 */
#include "script/vm/KvxModule.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/format/ByteReader.h"
#include "script/vm/ModuleName.h"
#include "script/format/Opcode.h"

#include <fstream>

namespace kv::script {

namespace {

// Text from a file as valid UTF-8: bad sequences become U+FFFD.
std::string DecodeText(std::string_view bytes) {
    // Pure ASCII is already valid UTF-8 and skips the round trip. The loop variable has to be
    // unsigned char: as a signed char, no byte would reach 0x80.
    for (unsigned char c : bytes)
        if (c >= 0x80) return Utf16ToUtf8(Utf8ToUtf16(bytes));
    return std::string(bytes);
}

// The reader's sentence, to stand after the module's name.
std::string WithoutPeriod(std::string text) {
    // Malformed adds a period of its own, so keeping this one would end the message in two.
    if (text.ends_with('.')) text.pop_back();
    return text;
}

} // namespace

// If a subroutine has several blocks of one name, this finds the first, because ReadTables fills
// the map with try_emplace.
std::optional<std::uint16_t> SubroutineRuntimeInfo::FindBlock(std::string_view blockName) const {
    if (auto it = BlockIndexByName.find(std::string(blockName)); it != BlockIndexByName.end()) return it->second;
    return std::nullopt;
}

// Always throws; callers carry on after their checks as if the bad value could not occur.
void KvxModule::Malformed(const std::string& what) const {
    throw InvalidOperationException("Malformed module '" + name_ + "': " + what + ".");
}

std::unique_ptr<KvxModule> KvxModule::Load(std::string name, std::vector<std::uint8_t> bytes) {
    std::unique_ptr<KvxModule> m(new KvxModule());
    // The name and bytes have to be in place before ReadTables, which reads the bytes and names
    // the module in its errors.
    m->name_ = std::move(name);
    m->bytes_ = std::move(bytes);
    try {
        m->ReadTables();
    } catch (const ModuleDataEndException& e) {
        m->Malformed(WithoutPeriod(e.what()));
    }
    return m;
}

void KvxModule::ReadTables() {
    KvxModule* const m = this;
    ByteReader r(m->bytes_);
    r.Skip(4); // the tag is not compared
    // The stamp takes bytes 4 to 11. ReadSourceStamp reads the same place without loading the
    // module, so the two must change together.
    m->stamp_ = r.ReadI64();
    const std::uint32_t subOffset = r.ReadU32();
    const std::uint32_t rtiOffset = r.ReadU32();
    const std::uint32_t impOffset = r.ReadU32();
    const std::uint32_t strOffset = r.ReadU32();
    r.Skip(4); // first code offset: the SUB table locates every record

    // Records and strings are located by offsets; in a sound module they do not overlap, so what they cover adds up
    // to less than the file. Overlapping ones could otherwise make a small file expand without bound.
    std::size_t covered = 0;
    // One running total serves code records, subroutine records and strings alike: in a 100-byte
    // file, two 60-byte records reach 120 and are refused. It limits the total amount rather than
    // detecting each overlap, so small overlaps in a large file pass.
    const auto cover = [&](std::size_t bytes, const char* what) {
        covered += bytes;
        if (covered > m->bytes_.size()) m->Malformed(std::string(what) + " overlap");
    };

    // SUB
    r.Seek(subOffset);
    r.Skip(6);
    // This count also governs the RTI table, which has none of its own, so code offsets, runtime
    // infos and code slots share one index.
    const std::uint16_t n = r.ReadU16();
    m->codeOffsets_.resize(n);
    for (auto& offset : m->codeOffsets_) {
        offset = r.ReadU32();
        ByteReader record(m->bytes_, offset);
        record.Seek(offset);
        const std::uint16_t length = record.ReadU16();
        const std::uint16_t blocks = record.ReadU16();
        // Measures the record without decoding it, in the layout LoadSubroutineCode reads later: 3
        // blocks and 10 code bytes make 4 + 6 + 10 = 20 bytes.
        record.Skip(2 * std::size_t{blocks} + length);
        cover(record.Position() - offset, "code records");
    }

    // RTI
    r.Seek(rtiOffset);
    r.Skip(6);
    std::vector<std::uint16_t> recordOffsets(n);
    for (auto& offset : recordOffsets) offset = r.ReadU16();
    // Subroutine records are addressed from the end of the offset array, not from the start of the
    // file: a table at 100 with n = 3 gives 100 + 6 + 6 = 112. The position must be taken right
    // after the array is read.
    const std::size_t recordBase = r.Position();
    m->infos_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        ByteReader record(m->bytes_);
        record.Seek(recordBase + recordOffsets[i]);
        const std::size_t recordStart = record.Position();
        auto& info = m->infos_[i];
        const std::uint8_t kind = record.ReadU8();
        // Checked before the cast, which would accept any number.
        if (kind > 2) m->Malformed("subroutine " + std::to_string(i) + " has kind " + std::to_string(kind));
        info.Kind = static_cast<SubroutineKind>(kind);
        info.Name = DecodeText(record.ReadString());
        const std::uint16_t blocks = record.ReadU16();
        // A block holds two strings with a 2-byte length each, so it needs at least 4 bytes. A
        // count the remaining data cannot hold is refused before memory is reserved for it.
        if (std::size_t{blocks} * 4 > record.Remaining()) ByteReader::NoMoreData();
        info.DialogueBlocks.reserve(blocks);
        for (std::uint16_t b = 0; b < blocks; ++b) {
            std::string box = DecodeText(record.ReadString());
            std::string block = DecodeText(record.ReadString());
            // Has to copy the name before the next line moves it away.
            info.BlockIndexByName.try_emplace(block, b);
            info.DialogueBlocks.emplace_back(std::move(box), std::move(block));
        }
        cover(record.Position() - recordStart, "subroutine records");
    }
    // Name map: chapters and scenes first (first index wins), then functions where no chapter or scene has the name.
    for (std::size_t i = 0; i < n; ++i)
        if (m->infos_[i].Kind != SubroutineKind::Function)
            m->byName_.try_emplace(m->infos_[i].Name, static_cast<std::uint16_t>(i));
    // Assignment lets the last function of a name win: functions at 2 and 5 sharing a name resolve
    // to 5, but a scene of that name at 7 takes precedence.
    std::unordered_map<std::string, std::uint16_t> functions;
    for (std::size_t i = 0; i < n; ++i)
        if (m->infos_[i].Kind == SubroutineKind::Function) functions[m->infos_[i].Name] = static_cast<std::uint16_t>(i);
    for (auto& [fname, index] : functions) m->byName_.try_emplace(fname, index);

    // IMP
    r.Seek(impOffset);
    r.Skip(6);
    const std::uint16_t k = r.ReadU16();
    m->imports_.reserve(k);
    for (std::uint16_t i = 0; i < k; ++i) {
        const std::string_view raw = r.ReadString();
        auto normal = NormalizeModuleName(raw);
        if (!normal) m->Malformed("import " + std::to_string(i) + " is not a plain relative module name");
        // Table order is kept because ImportIndex operands address imports by position.
        m->imports_.push_back(std::move(*normal));
    }

    // STR
    r.Seek(strOffset);
    r.Skip(6);
    const std::uint16_t s = r.ReadU16();
    m->stringOffsets_.resize(s);
    for (auto& offset : m->stringOffsets_) {
        offset = r.ReadU32();
        ByteReader text(m->bytes_);
        text.Seek(offset);
        // The text is read here just to check its bounds and count its size, with 2 bytes for the
        // length prefix; GetString decodes it later from the stored offset.
        cover(2 + text.ReadString().size(), "strings");
    }

    // The empty slots mark what is not decoded yet. Their counts serve as the index limits in
    // LoadSubroutineCode and GetString, so they must match the offset tables.
    m->code_.resize(n);
    m->strings_.resize(s);
}

std::int64_t KvxModule::ReadSourceStamp(std::span<const std::uint8_t> header) {
    ByteReader r(header);
    r.Skip(4);
    return r.ReadI64();
}

std::int64_t KvxModule::ReadSourceStamp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFoundException("Could not find file '" + path + "'.", path);
    std::uint8_t header[12] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // Passing the count actually read makes a short file run out of data: 7 bytes give a 7-byte
    // span, instead of zero padding being taken for a stamp.
    return ReadSourceStamp(std::span<const std::uint8_t>(header, static_cast<std::size_t>(in.gcount())));
}

const SubroutineRuntimeInfo& KvxModule::GetRuntimeInfo(std::size_t index) const {
    if (index >= infos_.size()) throw IndexOutOfRangeException();
    return infos_[index];
}

std::optional<std::uint16_t> KvxModule::FindSubroutine(std::string_view name) const {
    if (auto it = byName_.find(std::string(name)); it != byName_.end()) return it->second;
    return std::nullopt;
}

// The slot is an optional, so an empty string also counts as decoded. The returned reference
// points into the cache and lives no longer than the module.
const std::string& KvxModule::GetString(std::size_t index) const {
    if (index >= strings_.size()) throw IndexOutOfRangeException();
    auto& slot = strings_[index];
    if (!slot) {
        try {
            ByteReader r(bytes_);
            r.Seek(stringOffsets_[index]);
            slot = DecodeText(r.ReadString());
        } catch (const ModuleDataEndException& e) {
            Malformed(WithoutPeriod(e.what()));
        }
    }
    return *slot;
}

// Forces every lazy slot to be filled, so damage shows up here as an exception rather than at
// first use. It stops at the first fault.
void KvxModule::VerifyAll() const {
    for (std::size_t i = 0; i < code_.size(); ++i) GetSubroutineCode(i);
    for (std::size_t i = 0; i < strings_.size(); ++i) GetString(i);
}

const Subroutine& KvxModule::LoadSubroutineCode(std::size_t index) const {
    if (index >= code_.size()) throw IndexOutOfRangeException();
    if (!code_[index]) {
        ByteReader r(bytes_);
        r.Seek(codeOffsets_[index]);
        auto sub = std::make_unique<Subroutine>();
        try {
            const std::uint16_t length = r.ReadU16();
            const std::uint16_t blocks = r.ReadU16();
            sub->BlockOffsets.resize(blocks);
            for (auto& offset : sub->BlockOffsets) offset = r.ReadU16();
            sub->Code = r.ReadBytes(length);
        } catch (const ModuleDataEndException& e) {
            Malformed(WithoutPeriod(e.what()));
        }
        // The code is cached only after it passes, so a refused subroutine leaves its slot empty
        // and is read and refused again on the next request.
        Verify(index, *sub);
        code_[index] = std::move(sub);
    }
    return *code_[index];
}

// Walks the code once, marking where instructions start and checking operands, then checks jumps
// and block offsets against the marks. Jumps must wait because a forward target is not marked when
// the jump is met.
void KvxModule::Verify(std::size_t index, Subroutine& sub) const {
    const auto& info = infos_[index];
    const std::string where = "subroutine '" + info.Name + "'";
    if (sub.BlockOffsets.size() != info.DialogueBlocks.size())
        Malformed(where + " has " + std::to_string(sub.BlockOffsets.size()) + " block offsets for " +
                  std::to_string(info.DialogueBlocks.size()) + " dialogue blocks");
    const std::span<const std::uint8_t> code = sub.Code;
    const std::size_t size = code.size();
    if (size == 0) Malformed(where + " has no code");
    // The marks stay with the subroutine after verification, one byte per code byte.
    auto& boundary = sub.InstructionStarts;
    // A member reused as scratch space, hence the clear below; each entry pairs a jump's offset
    // with its target.
    auto& jumps = verifyJumps_;
    boundary.assign(size, 0);
    jumps.clear();
    auto bad = [&](const char* what, std::int64_t value, std::size_t at) {
        Malformed(where + " has " + what + " " + std::to_string(value) + " at offset " + std::to_string(at));
    };
    std::uint8_t last = 0;
    std::size_t pc = 0;
    while (pc < size) {
        boundary[pc] = 1;
        last = code[pc];
        const OpcodeInfo* op = FindOpcode(last);
        std::size_t p = pc + 1;
        // An unknown byte has no operands and counts as an instruction of one byte.
        if (op) {
            for (std::size_t i = 0; i < op->OperandCount; ++i) {
                const OperandKind kind = op->Operands[i];
                std::size_t width = OperandSize(kind);
                // Here p is at most size, so the subtraction cannot wrap; the check must precede
                // the read of code[p + 1].
                if (size - p < width) Malformed(where + " has a truncated instruction at offset " + std::to_string(pc));
                // Two-byte operands are little-endian: 34 12 reads as 0x1234.
                std::uint32_t v = width == 1 ? code[p] : static_cast<std::uint32_t>(code[p] | (code[p + 1] << 8));
                p += width;
                switch (kind) {
                case OperandKind::Immediate: {
                    const std::size_t payload = ImmediatePayloadSize(static_cast<std::uint8_t>(v));
                    // A payload size of zero marks a type tag that does not exist.
                    if (payload == 0) bad("immediate type", v, pc);
                    if (size - p < payload) Malformed(where + " has a truncated instruction at offset " + std::to_string(pc));
                    if (v == static_cast<std::uint32_t>(ImmediateType::String)) {
                        const std::uint32_t s = static_cast<std::uint32_t>(code[p] | (code[p + 1] << 8));
                        if (s >= stringOffsets_.size()) bad("string index", s, pc);
                    }
                    p += payload;
                    break;
                }
                case OperandKind::GlobalSlot:
                    if (v >= GlobalTableSize) bad("'$' slot", v, pc);
                    break;
                case OperandKind::FlagSlot:
                    if (v >= FlagTableSize) bad("'#' slot", v, pc);
                    break;
                case OperandKind::BinaryOperator:
                    if (!IsValidBinaryOperator(static_cast<std::uint8_t>(v))) bad("binary operator", v, pc);
                    break;
                case OperandKind::JumpOffset:
                    // The operand is signed and counts from the instruction's first byte: 0xFFF0
                    // at 32 is -16 and leads to 16. The 64-bit sum keeps a negative target visible
                    // for the check below.
                    jumps.emplace_back(pc, static_cast<std::int64_t>(pc) + static_cast<std::int16_t>(v));
                    break;
                case OperandKind::BuiltIn:
                    if (v >= BuiltInFunctionCount) bad("built-in function", v, pc);
                    break;
                case OperandKind::ArgumentCount:
                    break;
                case OperandKind::SubroutineIndex:
                    // A far target is checked when its module loads.
                    if (op->Op == Opcode::Call && v >= infos_.size()) bad("subroutine index", v, pc);
                    break;
                case OperandKind::ImportIndex:
                    if (v >= imports_.size()) bad("import index", v, pc);
                    break;
                case OperandKind::StringIndex:
                    if (v >= stringOffsets_.size()) bad("string index", v, pc);
                    break;
                case OperandKind::BlockIndex:
                    if (v >= info.DialogueBlocks.size()) bad("dialogue block index", v, pc);
                    break;
                }
            }
        }
        pc = p;
    }
    // The sign is tested before the cast, and the range before the lookup in boundary.
    for (auto [at, target] : jumps)
        if (target < 0 || static_cast<std::size_t>(target) >= size || !boundary[static_cast<std::size_t>(target)])
            Malformed(where + " has a jump at offset " + std::to_string(at) + " to " + std::to_string(target) +
                      ", which is not an instruction");
    for (auto offset : sub.BlockOffsets)
        if (offset >= size || !boundary[offset])
            Malformed(where + " has a dialogue block at offset " + std::to_string(offset) + ", which is not an instruction");
    // Compares the opcode of the last instruction, not the last byte, which may be an operand.
    // Ending in Return or Jump keeps execution from running past the code.
    if (last != static_cast<std::uint8_t>(Opcode::Return) && last != static_cast<std::uint8_t>(Opcode::Jump))
        Malformed(where + " does not end with Return");
}

} // namespace kv::script
