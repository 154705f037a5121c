#include "diagnostics/ParvelBugReportText.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace parvel::ParvelBugReportText {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Positions (in UTF-16 units) where characters start, and the end.
std::vector<qsizetype> boundaries(const QString& text) {
    std::vector<qsizetype> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = 0; position != -1; position = finder.toNextBoundary()) {
        positions.push_back(position);
    }
    if (positions.back() != text.size()) {
        positions.push_back(text.size());
    }
    return positions;
}

// text whole when it fits in what the limit leaves, else the note and the end of text that fits.
std::string fitted(std::ptrdiff_t limit, std::ptrdiff_t used, std::string_view text, std::string_view note) {
    const std::ptrdiff_t room = std::max(limit - used, minimumKeptCharacters);
    if (characterCount(text) <= room) {
        return std::string(text);
    }
    return std::string(note) + lastCharacters(text, room);
}

} // namespace

std::string notesHeader() {
    return "TYPE YOUR NOTES HERE:\n\nDo not enter any text below this line!\n\n" + std::string(75, '_') +
           "\n\n";
}

std::string attachmentHeader(std::string_view appName) {
    return "TYPE YOUR NOTES HERE:\n\nThe full " + std::string(appName) +
           " beta report is attached as a text file and copied to the Clipboard. The latest report text is "
           "included below.\n";
}

std::ptrdiff_t characterCount(std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
    if (ascii) {
        // Every byte is one character (only "\r\n" would join two).
        return static_cast<std::ptrdiff_t>(text.size());
    }
    const QString q = qText(text);
    if (q.isEmpty()) {
        return 0;
    }
    return static_cast<std::ptrdiff_t>(boundaries(q).size()) - 1;
}

std::string lastCharacters(std::string_view text, std::ptrdiff_t count) {
    if (count <= 0) {
        return {};
    }
    const QString q = qText(text);
    const std::vector<qsizetype> positions = boundaries(q);
    const auto characters = static_cast<std::ptrdiff_t>(positions.size()) - 1;
    if (characters <= count) {
        return std::string(text);
    }
    return q.mid(positions[static_cast<std::size_t>(characters - count)]).toStdString();
}

std::string emailBody(std::string_view reportText, std::string_view appInfo, std::string_view machineInfo) {
    std::string body = notesHeader();
    body.append(appInfo).append("\n\n").append(machineInfo).append("\n\n").append(reportText);
    return body;
}

std::string tailEmailBodyForOversizedReport(std::string_view report, std::string_view appName,
                                            std::ptrdiff_t directMailBodyLimit) {
    const std::string header = attachmentHeader(appName);
    return header + fitted(directMailBodyLimit, characterCount(header), report, reportTruncationNote);
}

std::string directDebugEmailBody(std::string_view reportText, std::string_view fullBody,
                                 std::string_view appInfo, std::string_view compactMachineInfo,
                                 std::ptrdiff_t directMailBodyLimit) {
    if (characterCount(fullBody) <= directMailBodyLimit) {
        return std::string(fullBody);
    }
    std::string prefix = notesHeader();
    prefix.append(appInfo).append("\n\n").append(compactMachineInfo).append(consoleLabel);
    const std::string console =
        fitted(directMailBodyLimit, characterCount(prefix) + characterCount(clipboardNotice), reportText,
               consoleTruncationNote);
    return prefix + console + std::string(clipboardNotice);
}

std::string normalizedDebugReportText(std::string_view text) {
    if (qText(text).trimmed().isEmpty()) {
        return std::string(emptyConsoleText);
    }
    return std::string(text);
}

} // namespace parvel::ParvelBugReportText
