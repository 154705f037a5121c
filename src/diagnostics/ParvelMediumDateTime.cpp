#include "diagnostics/ParvelMediumDateTime.h"

#include <QDateTime>
#include <QLocale>

#include <vector>

namespace parvel::ParvelMediumDateTime {

namespace {

// A QLocale format pattern as a sequence of fields (runs of one ASCII letter, kept as written) and
// literals (unquoted text).
struct Piece {
    bool field = false;
    QString text;
};
using Pieces = std::vector<Piece>;

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void appendLiteral(Pieces& pieces, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    if (!pieces.empty() && !pieces.back().field) {
        pieces.back().text += text;
    } else {
        pieces.push_back({false, text});
    }
}

// Quoting follows QLocale: '...' is literal text, and '' is one apostrophe inside or outside quotes.
Pieces parse(const QString& pattern) {
    Pieces pieces;
    const qsizetype size = pattern.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < size && pattern[i + 1] == u'\'') {
                appendLiteral(pieces, QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString literal;
            ++i;
            while (i < size) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < size && pattern[i + 1] == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += pattern[i++];
            }
            appendLiteral(pieces, literal);
        } else if (isAsciiLetter(c)) {
            qsizetype end = i;
            while (end < size && pattern[end] == c) {
                ++end;
            }
            pieces.push_back({true, pattern.mid(i, end - i)});
            i = end;
        } else {
            appendLiteral(pieces, QString(c));
            ++i;
        }
    }
    return pieces;
}

QString serialize(const Pieces& pieces) {
    QString pattern;
    for (const Piece& piece : pieces) {
        if (piece.field) {
            pattern += piece.text;
            continue;
        }
        bool needsQuotes = false;
        for (QChar c : piece.text) {
            needsQuotes = needsQuotes || isAsciiLetter(c) || c == u'\'';
        }
        if (needsQuotes) {
            QString escaped = piece.text;
            escaped.replace(QStringLiteral("'"), QStringLiteral("''"));
            pattern += u'\'' + escaped + u'\'';
        } else {
            pattern += piece.text;
        }
    }
    return pattern;
}

// What joins a weekday or a time zone to its neighbours: spaces, commas and hyphens. Full stops stay, as
// they may belong to an ordinal or an abbreviation ("d., dddd", "'ч'. t").
bool isJoiner(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u'-':
    case u'\u055D': // Armenian comma
    case u'\u060C': // Arabic comma
    case u'\u1363': // Ethiopic comma
    case u'\u2E41': // reversed comma
    case u'\u3001': // ideographic comma
    case u'\uFF0C': // fullwidth comma
        return true;
    default:
        return c.isSpace();
    }
}

bool isSeparator(const Piece& piece) {
    if (piece.field) {
        return false;
    }
    for (QChar c : piece.text) {
        if (!isJoiner(c)) {
            return false;
        }
    }
    return true;
}

void stripLeadingJoiners(Piece& piece) {
    qsizetype start = 0;
    while (start < piece.text.size() && isJoiner(piece.text[start])) {
        ++start;
    }
    piece.text.remove(0, start);
}

void stripTrailingJoiners(Piece& piece) {
    qsizetype end = piece.text.size();
    while (end > 0 && isJoiner(piece.text[end - 1])) {
        --end;
    }
    piece.text.truncate(end);
}

bool isOpeningBracket(QChar c) {
    return c == u'(' || c == u'[';
}
bool isClosingBracket(QChar c) {
    return c == u')' || c == u']';
}

// Drops empty literals and joins neighbouring ones.
Pieces compact(Pieces pieces) {
    Pieces kept;
    for (Piece& piece : pieces) {
        if (piece.field) {
            kept.push_back(std::move(piece));
        } else {
            appendLiteral(kept, piece.text);
        }
    }
    return kept;
}

// Removes the fields that `drop` selects together with the separator that tied each to its neighbours:
// "dddd, d MMMM" loses "dddd, ", "HH:mm:ss (t)" loses " (t)", "d MMMM yyyy, dddd" loses ", dddd", and
// "dddd, 'de' d. MMMM" loses "dddd, ".
template <typename Drop> Pieces removeFields(Pieces pieces, Drop drop) {
    for (std::size_t i = 0; i < pieces.size();) {
        if (!pieces[i].field || !drop(pieces[i].text)) {
            ++i;
            continue;
        }
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        Piece* before = (i > 0 && !pieces[i - 1].field) ? &pieces[i - 1] : nullptr;
        Piece* after = (i < pieces.size() && !pieces[i].field) ? &pieces[i] : nullptr;
        if (before && after && isOpeningBracket(before->text.back()) &&
            isClosingBracket(after->text.front())) {
            before->text.chop(1);
            after->text.remove(0, 1);
        }
        const auto blank = [](const Piece* piece) { return piece && piece->text.trimmed().isEmpty(); };
        const bool atStart = i == 0 || (i == 1 && blank(before));
        const bool atEnd = i == pieces.size() || (i + 1 == pieces.size() && blank(after));
        if (atStart && after) {
            stripLeadingJoiners(*after);
        } else if (atEnd && before) {
            stripTrailingJoiners(*before);
        } else if (!atStart && !atEnd) {
            if (after && isSeparator(*after)) {
                after->text.clear();
            } else if (before && isSeparator(*before)) {
                before->text.clear();
            }
        }
        pieces = compact(std::move(pieces));
        i = 0;
    }
    return pieces;
}

// Leading and trailing white space.
Pieces trimmed(Pieces pieces) {
    if (!pieces.empty() && !pieces.front().field) {
        QString& text = pieces.front().text;
        qsizetype start = 0;
        while (start < text.size() && text[start].isSpace()) {
            ++start;
        }
        text.remove(0, start);
    }
    if (!pieces.empty() && !pieces.back().field) {
        QString& text = pieces.back().text;
        qsizetype end = text.size();
        while (end > 0 && text[end - 1].isSpace()) {
            --end;
        }
        text.truncate(end);
    }
    return compact(std::move(pieces));
}

QString mediumDate(const QLocale& locale) {
    Pieces pieces = removeFields(parse(locale.dateFormat(QLocale::LongFormat)), [](const QString& field) {
        return field.front() == u'd' && field.size() >= 3;
    });
    for (Piece& piece : pieces) {
        if (piece.field && piece.text == QStringLiteral("MMMM")) {
            piece.text = QStringLiteral("MMM");
        }
    }
    return serialize(trimmed(std::move(pieces)));
}

QString mediumTime(const QLocale& locale) {
    Pieces pieces = removeFields(parse(locale.timeFormat(QLocale::LongFormat)),
                                 [](const QString& field) { return field.front() == u't'; });
    return serialize(trimmed(std::move(pieces)));
}

} // namespace

QString format(const QLocale& locale) {
    return mediumDate(locale) + u' ' + mediumTime(locale);
}

std::string text(const QDateTime& dateTime, const QLocale& locale) {
    return locale.toString(dateTime, format(locale)).toStdString();
}

} // namespace parvel::ParvelMediumDateTime
