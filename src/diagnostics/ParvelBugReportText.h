#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts of bug-report e-mails. All texts are UTF-8; a character is what the user sees as one (a
// grapheme cluster: an emoji with its modifiers, a letter with its combining marks).
namespace parvel::ParvelBugReportText {

inline constexpr std::string_view reportTruncationNote =
    "[Earlier report entries were truncated for reliable email body delivery.]\n\n";
inline constexpr std::string_view consoleLabel = "\n\nDebug Console Text:";
inline constexpr std::string_view consoleTruncationNote =
    "[Earlier debug console entries were truncated for reliable email body delivery.]\n\n";
inline constexpr std::string_view clipboardNotice =
    "\n[The full Parvel beta report was copied to the Clipboard before this email opened. If anything "
    "important is missing here, paste the Clipboard contents into this message.]";
inline constexpr std::string_view emptyConsoleText = "No debug entries recorded yet.";
// Below this many characters of report a shortened body is never cut.
inline constexpr std::ptrdiff_t minimumKeptCharacters = 800;

// "TYPE YOUR NOTES HERE:", the line not to write below, and a rule of 75 underscores.
std::string notesHeader();
std::string attachmentHeader(std::string_view appName);

[[nodiscard]] std::ptrdiff_t characterCount(std::string_view text);
// The last `count` characters of text (all of it when it has fewer).
[[nodiscard]] std::string lastCharacters(std::string_view text, std::ptrdiff_t count);

// Notes header, application information, "\n\n", machine information, "\n\n", report text.
[[nodiscard]] std::string emailBody(std::string_view reportText, std::string_view appInfo,
                                    std::string_view machineInfo);

// The body sent with a report too long for a message: the attachment header, then as much of the
// report's end as fits in `directMailBodyLimit` (never less than 800 characters of it), after a note
// when the report had to be cut.
[[nodiscard]] std::string tailEmailBodyForOversizedReport(std::string_view report, std::string_view appName,
                                                          std::ptrdiff_t directMailBodyLimit);

// The body of a debugging-window link: the full body when it fits in the limit, else the notes, the
// application information, the short machine information and the end of the window text, closed by the
// clipboard notice.
[[nodiscard]] std::string directDebugEmailBody(std::string_view reportText, std::string_view fullBody,
                                               std::string_view appInfo, std::string_view compactMachineInfo,
                                               std::ptrdiff_t directMailBodyLimit);

// The window text, or "No debug entries recorded yet." when it holds only white space and line breaks.
[[nodiscard]] std::string normalizedDebugReportText(std::string_view text);

} // namespace parvel::ParvelBugReportText
