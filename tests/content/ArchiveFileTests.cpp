/*
 * Writes KVA and AFS archives to a temporary directory, maps them into memory and opens them
 * through the archive classes. The first test drops mapping handle, nested archive and holder one
 * after another, and reads after each archive is gone to show that the mapping is kept alive by
 * whatever still uses it. The second covers lookups of absent names and files of the wrong format,
 * where TryLoad gives an empty result and Load throws.
 */
#include "TempContent.h"

#include "common/Errors.h"
#include "content/AfsFile.h"
#include "content/KvaFile.h"
#include "platform/fs/MemoryMappedFile.h"

#include <gtest/gtest.h>

namespace kv::content {
namespace {

using testing::AfsWriter;
using testing::KvaWriter;
using testing::ReadToEnd;
using testing::SetU32;
using testing::TempContent;

const platform::TextEncoding Sjis = platform::TextEncoding::ShiftJis();

TEST(ArchiveFiles, NestedArchiveSharesTheMappingWithItsHolder) {
    TempContent dir;
    AfsWriter holder;
    holder.File("self.afs", "placeholder").File("data.bin", "holder data");
    auto bytes = holder.Build();
    // A crafted holder whose member 0 is the whole file, at offset 0: the nested archive is the holder itself.
    SetU32(bytes, AfsWriter::PairAt(0), 0);
    SetU32(bytes, AfsWriter::PairAt(0) + 4, static_cast<std::uint32_t>(bytes.size()));
    auto file = platform::MemoryMappedFile::Open(dir.Write("h.afs", bytes));
    auto outer = AfsFile::TryLoad(file, Sjis);
    ASSERT_TRUE(outer);
    auto entry = outer->GetEntry("self.afs");
    // An entry's offset counts from the start of its archive, so the holder's base is added to get
    // a position in the mapping. Here both are 0.
    auto nested = AfsFile::Load(outer->Mapping(), Sjis, outer->BaseOffset() + entry.Offset, entry.Size);
    // Gives up the test's own handle; the mapping now lives only through the objects opened from
    // it.
    file.reset();
    // Has to be opened before the nested archive is released, since the last check reads it when
    // both archives are gone.
    auto fromNested = nested->OpenStream("data.bin");
    nested.reset(); // disposing the nested archive leaves the holder readable
    EXPECT_EQ(ReadToEnd(*outer->OpenStream("data.bin")), "holder data");
    outer.reset(); // and a stream keeps the mapping alive after both are gone
    EXPECT_EQ(ReadToEnd(*fromNested), "holder data");
}

TEST(ArchiveFiles, MembersAndMissingNames) {
    TempContent dir;
    auto kvaFile = platform::MemoryMappedFile::Open(dir.Write("a.kva", KvaWriter().Folder("only").Build()));
    auto kva = KvaFile::TryLoad(kvaFile, Sjis);
    ASSERT_TRUE(kva);
    EXPECT_EQ(kva->MemberCount(), 0u); // folders only: nothing to open
    // Folder records are not members, so a lookup by a folder's name fails like any absent name.
    EXPECT_FALSE(kva->Contains("only"));
    try {
        kva->OpenStream("only");
        ADD_FAILURE();
    } catch (const FileNotFoundException& e) {
        EXPECT_STREQ(e.what(), "File not found in the KVA archive");
        EXPECT_EQ(e.FileName(), "only");
    }
    EXPECT_FALSE(AfsFile::TryLoad(kvaFile, Sjis));
    EXPECT_FALSE(KvaFile::TryLoad(platform::MemoryMappedFile::Open(dir.Write("empty", "")), Sjis));

    auto afsFile = platform::MemoryMappedFile::Open(dir.Write("a.afs", AfsWriter().File("x", "1").Build()));
    auto afs = AfsFile::TryLoad(afsFile, Sjis);
    ASSERT_TRUE(afs);
    try {
        afs->GetEntry("y");
        ADD_FAILURE();
    } catch (const FileNotFoundException& e) {
        EXPECT_STREQ(e.what(), "File not found in the AFS archive");
    }
    // An empty range is an error for Load, too short even for the magic.
    EXPECT_THROW(AfsFile::Load(kvaFile, Sjis, 0, 0), ArchiveException);
    try {
        AfsFile::Load(kvaFile, Sjis, 0, 20);
    } catch (const ArchiveException& e) {
        EXPECT_STREQ(e.what(), "AFS : Unknown magic");
    }
}

} // namespace
} // namespace kv::content
