// The progress line that kelvora-cli and the self-unlocking program draw.

#include "core/io/ProgressState.h"
#include "core/terminal/ProgressLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace kelvora::terminal {
namespace {

// Whether text starts on a character, not inside one.
bool startsOnACharacter(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx: of the two bytes of é, 0xC3 passes and 0xA9
    // does not. Empty text passes as well.
    return text.empty() || (static_cast<unsigned char>(text.front()) & 0xC0) != 0x80;
}

// Widths count bytes, not characters or columns. A cut name spends three bytes on the mark, and a
// character that does not fit whole is dropped, so the result may be shorter than the width.
TEST(ProgressLine, NamesAreCutAtTheirFrontAndNeverInsideACharacter) {
    struct Row {
        const char* why;
        std::string name;
        std::size_t width;
        std::string fitted;
    };
    // Width 10 leaves 7 bytes after the mark, just enough for 書 (3) and ".txt" (4). Width 9 leaves
    // 6, which would split 書, so only ".txt" remains.
    const Row rows[] = {
        {"fits", "report.doc", 10, "report.doc"},
        {"ASCII, one byte too long", "report.docx", 10, "...rt.docx"},
        {"narrowest cut", "report.doc", 4, "...c"},
        {"too narrow for the mark", "report.doc", 3, ""},
        // 日本語の報告書.txt: seven 3-byte characters, then ".txt" (25 bytes).
        {"cut on a boundary", "日本語の報告書.txt", 10, "...書.txt"},
        {"cut inside 書", "日本語の報告書.txt", 9, "....txt"},
        {"cut inside 告", "日本語の報告書.txt", 12, "...書.txt"},
        {"cut inside a 2-byte ß", "Straße.pdf", 9, "...e.pdf"},
        {"cut inside a 4-byte emoji", "😀😀😀", 8, "...😀"},
    };
    for (const Row& row : rows) {
        const std::string fitted = fitName(row.name, row.width);
        EXPECT_EQ(fitted, row.fitted) << row.why;
        EXPECT_LE(fitted.size(), row.width) << row.why;
        // Skips names that came back whole or empty, which have no mark to step over.
        if (fitted.size() > 3 && fitted != row.name) {
            EXPECT_TRUE(startsOnACharacter(fitted.substr(3))) << row.why;
            EXPECT_TRUE(row.name.ends_with(fitted.substr(3))) << row.why;
        }
    }
}

TEST(ProgressLine, TheLineStaysInsideTheTerminalWidth) {
    // 348 bytes, as ß takes two; only the width of 500 has room for all of them.
    const std::string longName = std::string(300, 'a') + "-ß-" + std::string(40, 'b') + ".iso";
    struct Row {
        int width;
        double rate;
        std::string ending;
        bool cut;
    };
    // The part up to the name takes 62 bytes. At width 80 the line may have 79, leaving 17; the
    // rate with its two spaces takes 12, and the remaining 5 hold the mark and "so".
    const Row rows[] = {
        {80, 0, "b.iso", true},
        {80, 12.0 * 1024 * 1024, "...so  12.0 MiB/s", true},  // room for two bytes of the name
        {120, 0, "b.iso", true},
        {200, 512, "b.iso  512.0 B/s", true},
        {500, 0, "bbb.iso", false},
    };
    for (const Row& row : rows) {
        ProgressLineView view;
        view.step = steps::Encrypting;
        view.percent = 42;
        view.count = "3/10 files ";
        view.name = longName;
        view.bytesPerSecond = row.rate;
        const std::string line = renderProgressLine(view, row.width);
        // Strictly less: the last column stays free.
        EXPECT_LT(line.size(), static_cast<std::size_t>(row.width)) << line;
        // The bar has 24 cells; 42% of them is 10.08, shown as 10.
        EXPECT_TRUE(line.starts_with("Encrypting...       42% [##########--------------] 3/10 files ")) << line;
        EXPECT_TRUE(line.ends_with(row.ending)) << line;
        // The name follows the count, marked where it was cut, and starts on a character.
        const std::size_t name = line.find("] 3/10 files ") + 13;
        // `name` is the first byte after the count: the text searched for is 13 bytes long.
        const bool marked = line.compare(name, 3, "...") == 0;
        EXPECT_EQ(marked, row.cut) << line;
        EXPECT_TRUE(startsOnACharacter(line.substr(marked ? name + 3 : name))) << line;
    }
}

// Values outside 0 to 100 are drawn as the nearer end, so -3 looks like 0 and 140 like 100. The
// view has no name, so every # counted belongs to the bar.
TEST(ProgressLine, PercentFillsTheBarAndIsHeldAtItsEnds) {
    struct Row {
        int percent;
        std::size_t hashes;
        const char* shown;
    };
    const Row rows[] = {{0, 0, "  0%"}, {50, 12, " 50%"}, {100, 24, "100%"}, {-3, 0, "  0%"}, {140, 24, "100%"}};
    for (const Row& row : rows) {
        ProgressLineView view;
        view.percent = row.percent;
        const std::string line = renderProgressLine(view, 80);
        EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), '#')), row.hashes) << line;
        EXPECT_NE(line.find(row.shown), std::string::npos) << line;
        EXPECT_TRUE(line.starts_with(steps::Going)) << line;  // no step named yet
    }
}

// A pipe stands in for the terminal, so the exact bytes written can be read back.
TEST(ProgressLine, RedrawsOnlyAChangedLineAndClearsWhatItDrew) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto drained = [&] {
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // A short read means the pipe is empty. Reading on would block while the write end is
            // open, so call this only after something was written or that end was closed.
            if (n < static_cast<ssize_t>(sizeof buffer)) break;
        }
        return text;
    };
    {
        ProgressLine line(pipeEnds[1]);
        line.clear();  // nothing drawn: nothing to clear
        ProgressLineView view;
        view.step = steps::Decrypting;
        view.percent = 10;
        line.draw(view);
        const std::string first = drained();
        // Also proves that the early clear wrote nothing, as its bytes would come first.
        EXPECT_TRUE(first.starts_with("\rDecrypting...")) << first;
        // The escape sequence erases to the end of the line, removing what a longer line left
        // there.
        EXPECT_TRUE(first.ends_with("\x1b[K")) << first;
        line.draw(view);  // the same line again writes nothing
        line.clear();
        // One read covers both calls above: exactly one clearing sequence means that the second
        // draw added nothing.
        EXPECT_EQ(drained(), "\r\x1b[K");
    }
    ::close(pipeEnds[1]);
    // With the write end closed, read returns 0 at once instead of waiting.
    EXPECT_EQ(drained(), "");  // cleared already: the destructor adds nothing
    ::close(pipeEnds[0]);
}

}  // namespace
}  // namespace kelvora::terminal
