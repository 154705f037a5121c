#pragma once

#include "platform/ParvelMachineOverview.h"

#include <QString>

#include <optional>
#include <string>

// Bug reports by e-mail through the user's mail program, and the reveal of the log file. The machine
// overview and the attachment are made by the log store off the main thread; the clipboard and the
// hand-over to the mail program happen on the main thread. Main thread only.
namespace parvel::ParvelBugReporter {

// The log file (or the debugging window's text) with the application and machine information; also what
// "Email Report" of the previous-crash prompt does.
void emailCompleteBugReport();
// Whole as the message body up to 6000 characters; a longer body goes to the clipboard and into an
// attached file, and the message carries its end.
void emailBugReport(const std::string& body);
// The debugging window's "Email Window Text": the full report on the clipboard, a shortened one in a
// mailto: link.
void emailDebugWindowText(const std::string& windowText);
// xdg-email with the support mailbox, the subject, body and attachment; without it, a mailto: link (and
// no attachment).
void composeEmail(const std::string& body, const std::optional<QString>& attachment);
void openMailtoEmail(const std::string& body);

// The debugging window's "Reveal Log": the log file in the file manager, or a beep when there is none.
void revealBetaLogFile();

// Replaces the clipboard's contents with text as plain text.
void putOnClipboard(const std::string& text);

// The machine overview program: the user-defaults setting "ParvelSystemProfilerProgram" when set, else the
// overview this project installs; it is told the SoundFont last set here.
ParvelOverviewCommand overviewCommand();
void setSoundFontInUse(const QString& path);

} // namespace parvel::ParvelBugReporter
