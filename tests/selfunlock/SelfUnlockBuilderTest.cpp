// The builder: where programs go, what they hold, and that the stub resource
// is the built stub.

#include "SelfUnlockTestSupport.h"

#include "core/io/FileStream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockedFileTrailer.h"
#include "selfunlock/builder/ProgramResources.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using selfunlock::selfUnlockOutputPath;

std::string stubBytes() {
    const auto stub = *selfunlock::stubProgram();
    return std::string(reinterpret_cast<const char*>(stub.data()), stub.size());
}

locked::LockedFileTrailer trailerOf(const fs::path& file) {
    FileStream stream(file, FileStream::Mode::Read, FileStream::Share::Any);
    return locked::readTrailer(stream);
}

mode_t processUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(SelfUnlockOutputPath, DropsTheExtensionAndAddsRun) {
    const struct {
        const char* source;
        const char* program;
    } cases[] = {
        {"/d/plan.doc", "/d/plan.run"},
        {"/d/backup.tar.gz", "/d/backup.tar.run"},
        {"/d/README", "/d/README.run"},
        {"/d.x/README", "/d.x/README.run"},
        {"/d/my report.v2.txt", "/d/my report.v2.run"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selfUnlockOutputPath(c.source), fs::path(c.program)) << c.source;
}

TEST(StubResource, IsTheBuiltStubFoundByTypeAndNameInAnyCase) {
    const std::string stub = stubBytes();
    EXPECT_EQ(stub, readBytes(builtStubPath()));
    EXPECT_EQ(stub.substr(0, 4),
              "\x7f"
              "ELF");
    for (const auto& [type, name] : {std::pair{"exefile", "UnlockSelf"}, {"EXEFILE", "unlockself"}}) {
        const auto found = selfunlock::findResource(type, name);
        ASSERT_TRUE(found) << type << "/" << name;
        EXPECT_EQ(found->size(), stub.size());
    }
    EXPECT_FALSE(selfunlock::findResource("exefile", "Unlock"));
    EXPECT_FALSE(selfunlock::findResource("bitmap", "UnlockSelf"));
}

TEST(ExtractResourceToFile, WritesTheWholeResourceOrReportsFailure) {
    ScratchFolder scratch;
    const fs::path target = scratch / "selfKVR.res";
    writeBytes(target, "an older, longer leftover file that must be replaced entirely");
    ASSERT_TRUE(selfunlock::ExtractResourceToFile("exefile", "UnlockSelf", target));
    EXPECT_EQ(readBytes(target), stubBytes());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    EXPECT_FALSE(selfunlock::ExtractResourceToFile("exefile", "Missing", scratch / "missing.res"));
    EXPECT_FALSE(selfunlock::ExtractResourceToFile("exefile", "UnlockSelf", scratch / "no folder" / "x.res"));
    EXPECT_EQ(listing(scratch.path()), std::vector<std::string>{"selfKVR.res"});
}

// Every program is the stub, the body of a locked file and a trailer of kind
// "E" whose BodySize counts the body alone.
TEST(SelfUnlockWorker, WritesStubBodyAndTrailerForEveryFormat) {
    const std::string stub = stubBytes();
    const auto stubSize = static_cast<std::int64_t>(stub.size());
    for (int encryption : {0, 1}) {
        for (int compression : {0, 1, 2, 3}) {
            for (std::size_t size : {std::size_t{0}, std::size_t{17}, std::size_t{40000}}) {
                SCOPED_TRACE("Encryption " + std::to_string(encryption) + ", Compression " +
                             std::to_string(compression) + ", " + std::to_string(size) + " bytes");
                ScratchFolder scratch;
                fs::create_directory(scratch / "tmp");
                const std::string content = sampleContent(size);
                writeBytes(scratch / "plan.doc", content);
                const auto program =
                    buildProgram(scratch / "plan.doc", "secret", {encryption, compression, scratch / "tmp"});
                ASSERT_TRUE(program);
                EXPECT_EQ(*program, scratch / "plan.run");

                const std::string bytes = readBytes(*program);
                const auto trailer = trailerOf(*program);
                const auto fileSize = static_cast<std::int64_t>(bytes.size());
                EXPECT_EQ(fileSize - 325 - trailer.BodySize, stubSize);
                EXPECT_EQ(bytes.substr(0, stub.size()), stub);
                EXPECT_EQ(bytes.substr(bytes.size() - 325, 2),
                          "\x01"
                          "E");
                EXPECT_TRUE(trailer.isSelfUnlocking());
                EXPECT_FALSE(trailer.isLockedFile());
                EXPECT_EQ(trailer.Encryption, std::to_string(encryption));
                EXPECT_EQ(trailer.Compression, std::to_string(compression));
                EXPECT_EQ(trailer.FileName, "plan.doc");
                EXPECT_TRUE(trailer.passwordMatches("secret"));
                if (compression == 0) {
                    const auto n = static_cast<std::int64_t>(size);
                    EXPECT_EQ(trailer.BodySize, encryption ? 8 + 16 * ((n + 15) / 16) : n);
                    if (!encryption) {
                        EXPECT_EQ(bytes.substr(stub.size(), size), content);
                    }
                }

                EXPECT_EQ(readBytes(scratch / "plan.doc"), content);
                EXPECT_EQ(listing(scratch.path()), (std::vector<std::string>{"plan.doc", "plan.run", "tmp"}));
                EXPECT_TRUE(listing(scratch / "tmp").empty());
                const auto mode = fs::status(*program).permissions();
                EXPECT_EQ(static_cast<mode_t>(mode) & 0777, 0755 & ~processUmask());
            }
        }
    }
}

TEST(SelfUnlockWorker, NeverWritesOverItsSource) {
    ScratchFolder scratch;
    writeBytes(scratch / "tool.run", "the source, which must survive");
    const auto result = locked::BatchRunner::run(selfUnlockJob(scratch / "tool.run", "secret", {0, 0, {}}));
    EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Failed);
    EXPECT_EQ(result.failedFile, scratch / "tool.run");
    EXPECT_EQ(readBytes(scratch / "tool.run"), "the source, which must survive");
    EXPECT_EQ(listing(scratch.path()), std::vector<std::string>{"tool.run"});
}

TEST(SelfUnlockWorker, AsksBeforeReplacingAnExistingProgram) {
    ScratchFolder scratch;
    writeBytes(scratch / "plan.doc", "content");
    writeBytes(scratch / "plan.run", "an existing program");
    int asked = 0;
    locked::BatchJob job = selfUnlockJob(scratch / "plan.doc", "secret", {1, 0, {}});
    job.callbacks.onConflict = [&](const locked::OutputConflict& conflict) {
        ++asked;
        EXPECT_EQ(conflict.output, scratch / "plan.run");
        return locked::ConflictDecision::Skip;
    };
    const auto result = locked::BatchRunner::run(job);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(result.skipped, std::vector<fs::path>{scratch / "plan.doc"});
    EXPECT_EQ(readBytes(scratch / "plan.run"), "an existing program");
}

TEST(SelfUnlockWorker, CancelLeavesNoProgramAndNoTemporaryFile) {
    for (int compression : {0, 2}) {
        SCOPED_TRACE("Compression " + std::to_string(compression));
        ScratchFolder scratch;
        fs::create_directory(scratch / "tmp");
        writeBytes(scratch / "plan.doc", sampleContent(100000));
        ProgressState progress;
        progress.requestCancel();
        locked::BatchJob job = selfUnlockJob(scratch / "plan.doc", "secret", {1, compression, scratch / "tmp"});
        job.progress = &progress;
        const auto result = locked::BatchRunner::run(job);
        EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Cancelled);
        EXPECT_EQ(listing(scratch.path()), (std::vector<std::string>{"plan.doc", "tmp"}));
        EXPECT_TRUE(listing(scratch / "tmp").empty());
    }
}

}  // namespace
}  // namespace kelvora::testing
