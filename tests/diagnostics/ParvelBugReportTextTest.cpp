#include "diagnostics/ParvelBugReportText.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

namespace text = ParvelBugReportText;

// n copies of s.
std::string times(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// A report of n characters whose end is easy to check: a run of "a" then a numbered tail.
std::string report(int n) {
    return times("a", n - 6) + "|END|\n";
}

TEST(ParvelBugReportText, FixedTextsHaveTheirCharacterCounts) {
    EXPECT_EQ(text::characterCount(text::notesHeader()), 140);
    EXPECT_EQ(text::notesHeader(), "TYPE YOUR NOTES HERE:\n\nDo not enter any text below this line!\n\n" +
                                       std::string(75, '_') + "\n\n");
    EXPECT_EQ(text::characterCount(text::attachmentHeader("Parvel")), 149);
    EXPECT_EQ(
        text::attachmentHeader("Parvel"),
        "TYPE YOUR NOTES HERE:\n\nThe full Parvel beta report is attached as a text file and copied to the "
        "Clipboard. The latest report text is included below.\n");
}

TEST(ParvelBugReportText, CharactersAreWhatTheUserSeesAsOne) {
    struct Case {
        const char* name;
        std::string text;
        std::ptrdiff_t count;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"ASCII", "Parvel", 6},
        {"CR LF is one", "a\r\nb", 3},
        {"accented letter, precomposed", "\u00e9", 1},
        {"letter with combining acute and cedilla", "e\u0301\u0327x", 2},
        {"emoji with skin tone", "\U0001F3B9\U0001F44D\U0001F3FD", 2},
        {"family joined by zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"flag", "\U0001F1E9\U0001F1EA", 1},
        {"CJK", "日本語", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::characterCount(c.text), c.count);
    }
    const std::string mixed = "ab\U0001F468\u200D\U0001F469e\u0301!";
    EXPECT_EQ(text::lastCharacters(mixed, 2), "e\u0301!");
    EXPECT_EQ(text::lastCharacters(mixed, 3), "\U0001F468\u200D\U0001F469e\u0301!");
    EXPECT_EQ(text::lastCharacters(mixed, 99), mixed);
    EXPECT_EQ(text::lastCharacters(mixed, 0), "");
}

TEST(ParvelBugReportText, FullBodyIsNotesAppInfoMachineInfoReport) {
    EXPECT_EQ(text::emailBody("REPORT", "APP", "MAC"), text::notesHeader() + "APP\n\nMAC\n\nREPORT");
}

TEST(ParvelBugReportText, OversizedReportKeepsItsEndAfterTheAttachmentHeader) {
    const std::string header = text::attachmentHeader("Parvel");
    const std::string note(text::reportTruncationNote);
    struct Case {
        const char* name;
        std::string report;
        std::ptrdiff_t limit;
        std::ptrdiff_t kept; // -1: whole, no note
    };
    const std::string emoji = times("\U0001F3B9\U0001F3FD", 3400); // 3400 characters, 27200 bytes
    const std::vector<Case> cases = {
        {"3351 characters fit whole", report(3351), 3500, -1},
        {"3352 characters keep the last 3351", report(3352), 3500, 3351},
        {"6001 characters keep the last 3351", report(6001), 3500, 3351},
        {"a small limit still keeps 800", report(5000), 900, 800},
        {"a limit below the header keeps 800", report(5000), 100, 800},
        {"800 characters fit a small limit whole", report(800), 100, -1},
        {"emoji count as one each", emoji, 3500, 3351},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = text::tailEmailBodyForOversizedReport(c.report, "Parvel", c.limit);
        if (c.kept < 0) {
            EXPECT_EQ(body, header + c.report);
        } else {
            EXPECT_EQ(body, header + note + text::lastCharacters(c.report, c.kept));
            EXPECT_EQ(text::characterCount(body), 149 + text::characterCount(note) + c.kept);
        }
    }
}

TEST(ParvelBugReportText, DebugLinkBodyFitsTheLimitWithTheClipboardNotice) {
    const std::string app = "Parvel App Info:\nApp Name: Parvel";
    const std::string compact = "Machine Info:\nCollected: now\nOS: Test";
    const std::string prefix = text::notesHeader() + app + "\n\n" + compact + std::string(text::consoleLabel);
    const std::string notice(text::clipboardNotice);
    const std::ptrdiff_t available = 3500 - text::characterCount(prefix) - text::characterCount(notice);
    ASSERT_GT(available, 800);

    // A full body within the limit goes whole.
    const std::string shortFull = text::emailBody("lines", app, "full machine");
    EXPECT_EQ(text::directDebugEmailBody("lines", shortFull, app, compact, 3500), shortFull);

    // A longer one: the console text whole when it fits in what is left, else its end after the note.
    const std::string longFull = times("x", 3501);
    const std::string fits = report(static_cast<int>(available));
    EXPECT_EQ(text::directDebugEmailBody(fits, longFull, app, compact, 3500), prefix + fits + notice);
    EXPECT_EQ(text::characterCount(text::directDebugEmailBody(fits, longFull, app, compact, 3500)), 3500);

    const std::string tooLong = report(static_cast<int>(available) + 1);
    EXPECT_EQ(text::directDebugEmailBody(tooLong, longFull, app, compact, 3500),
              prefix + std::string(text::consoleTruncationNote) + text::lastCharacters(tooLong, available) +
                  notice);

    // Never less than 800 characters of console text.
    EXPECT_EQ(text::directDebugEmailBody(tooLong, longFull, app, compact, 500),
              prefix + std::string(text::consoleTruncationNote) + text::lastCharacters(tooLong, 800) +
                  notice);
}

TEST(ParvelBugReportText, BlankWindowTextIsReportedAsNoEntries) {
    for (const std::string blank : {"", " ", "\n\n", "  \n \n  ", "\t\r\n", "\u00a0\u2028"}) {
        EXPECT_EQ(text::normalizedDebugReportText(blank), "No debug entries recorded yet.");
    }
    EXPECT_EQ(text::normalizedDebugReportText("  x \n"), "  x \n");
}

} // namespace
} // namespace parvel
