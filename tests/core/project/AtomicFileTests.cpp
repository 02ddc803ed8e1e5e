#include "core/project/AtomicFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"
#include "tests/core/project/FaultyFiles.h"
#include "tests/core/project/PackageFixtures.h"

namespace ormolite {
namespace {

using namespace testing;

TEST(AtomicFileTests, TemporaryFileIsAHiddenRandomSibling) {
    const fs::path target = fs::path("/some/folder") / "poster.orml";
    const fs::path first = AtomicFile::TemporaryPath(target), second = AtomicFile::TemporaryPath(target);
    EXPECT_EQ(first.parent_path(), fs::absolute(target).parent_path());
    const std::string name = first.filename().string();
    ASSERT_EQ(name.size(), std::string(".poster.orml.").size() + 32 + 4) << name;
    EXPECT_EQ(name.substr(0, 13), ".poster.orml.");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 13), 45u) << name;
    EXPECT_EQ(name.substr(45), ".tmp");
    EXPECT_NE(first, second);
    // A bare file name lies in the current folder.
    EXPECT_EQ(AtomicFile::TemporaryPath("poster.orml").parent_path(), fs::current_path());
}

TEST(AtomicFileTests, TemporaryFileIsCreatedExclusively) {
    ScratchFolder scratch;
    WriteBytes(scratch / "taken", Bytes("x"));
    std::vector<const char*> names{"taken"};
    if (LinksCanBeMade()) {
        fs::create_symlink(scratch / "nowhere", scratch / "dangling");
        names.push_back("dangling");
    }
    for (const char* name : names) {
        ExpectThrow<IoError>([&] { IFileSystem::Default().CreateExclusive(scratch / name); });
    }
    EXPECT_EQ(ReadBytes(scratch / "taken"), Bytes("x"));
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

// What stands beside the target is never touched: a file named like the old fixed sibling, and links.
// A link at the target itself is replaced by the new file, its destination left as it was.
TEST(AtomicFileTests, WritesOnlyItsOwnTemporaryFileAndReplacesTheTargetWhole) {
    ScratchFolder scratch;
    const fs::path target = scratch / "a.png";
    WriteBytes(scratch / "a.png.partial", Bytes("keep me"));
    WriteBytes(scratch / "elsewhere", Bytes("other file"));
    if (!LinksCanBeMade()) GTEST_SKIP() << "this platform's library cannot make symbolic links";
    fs::create_symlink(scratch / "elsewhere", target);

    AtomicFile::Write(target, Bytes("new bytes"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(ReadBytes(target), Bytes("new bytes"));
    EXPECT_EQ(ReadBytes(scratch / "elsewhere"), Bytes("other file"));
    EXPECT_EQ(ReadBytes(scratch / "a.png.partial"), Bytes("keep me"));
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"a.png", "a.png.partial", "elsewhere"}));

    // Written again over a regular file: same outcome, nothing left beside it.
    AtomicFile::Write(target, [](IOutputFile& output) {
        output.Write(Bytes("0123456789"));
        output.Seek(2);
        output.Write(Bytes("ab"));
    });
    EXPECT_EQ(ReadBytes(target), Bytes("01ab456789"));
    EXPECT_EQ(scratch.Names().size(), 3u);
}

TEST(AtomicFileTests, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        FaultyFiles::Fault fault;
        uint64_t budget;
        bool createsTemporary;
    };
    const Case cases[] = {
        {"read-only folder", FaultyFiles::Fault::Create, 0, false},
        {"disk full at once", FaultyFiles::Fault::Write, 0, true},
        {"disk full midway", FaultyFiles::Fault::Write, 3, true},
        {"disk full at the last flush", FaultyFiles::Fault::Close, 0, true},
        {"target cannot be replaced", FaultyFiles::Fault::Replace, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path target = scratch / "a.png";
        WriteBytes(target, Bytes("old content"));
        FaultyFiles files;
        files.fault = c.fault;
        files.writeBudget = c.budget;
        EXPECT_THROW(AtomicFile::Write(target, Bytes("new content"), files), Error);
        EXPECT_EQ(ReadBytes(target), Bytes("old content"));
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{"a.png"});
        ASSERT_EQ(files.created.size(), c.createsTemporary ? 1u : 0u);
        if (c.createsTemporary) {
            EXPECT_EQ(files.created[0].parent_path(), fs::absolute(scratch.Path()));
        }
    }
    // A failure of the caller's own filling is the same.
    ScratchFolder scratch;
    EXPECT_THROW(AtomicFile::Write(scratch / "b.png", [](IOutputFile& output) {
        output.Write(Bytes("half"));
        throw FormatError("The picture could not be encoded.");
    }),
                 FormatError);
    EXPECT_TRUE(scratch.Names().empty());
}

#ifndef _WIN32
// Saving over a file keeps who may read it (a private project stays private); a new file gets the
// process's default, as any file the user makes.
TEST(AtomicFileTests, TheReplacedFileKeepsItsAccessBits) {
    ScratchFolder scratch;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Case {
        mode_t Old, New;
    };
    // Set-user and set-group bits never pass to what the program wrote.
    const Case cases[] = {{0600, 0600}, {0640, 0640}, {0604, 0604}, {0755, 0755}, {0444, 0444}, {06750, 0750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Old);
        const fs::path target = scratch / "kept.orml";
        fs::remove(target);
        WriteBytes(target, Bytes("old"));
        ASSERT_EQ(::chmod(target.c_str(), c.Old), 0);
        AtomicFile::Write(target, Bytes("new"));
        EXPECT_EQ(ReadBytes(target), Bytes("new"));
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.New);
    }
    const fs::path fresh = scratch / "fresh.orml";
    AtomicFile::Write(fresh, Bytes("new"));
    struct stat status {};
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
}
#endif

// The system's reason reaches the message, which names the file the caller asked for.
TEST(AtomicFileTests, FailuresNameTheTargetAndTheReason) {
    ScratchFolder scratch;
    const fs::path missing = scratch / "no-such-folder" / "a.png";
    const std::string message = ExpectThrow<IoError>([&] { AtomicFile::Write(missing, Bytes("x")); }).Message();
#ifdef _WIN32  // the reason is the system's own sentence, in its language
    EXPECT_EQ(message.rfind("The file '" + PathText(missing) + "' could not be created (", 0), 0u) << message;
#else
    EXPECT_EQ(message, "The file '" + PathText(missing) + "' could not be created (No such file or directory).");
    if (geteuid() != 0) {
        fs::create_directories(scratch / "locked");
        fs::permissions(scratch / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        const fs::path locked = scratch / "locked" / "a.png";
        EXPECT_EQ(ExpectThrow<AccessDeniedError>([&] { AtomicFile::Write(locked, Bytes("x")); }).Message(),
                  "The file '" + PathText(locked) + "' could not be created (Permission denied).");
    }
#endif
}

}  // namespace
}  // namespace ormolite
