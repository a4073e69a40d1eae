#pragma once

// What any parse of any text must keep to, checked alike by the parser's
// tests and by its fuzzer.
#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

// Whether every run of blanks in the text stands at one of its ends, beside
// an operator ('+', '-', '*', '/' or their typeset signs) or a parenthesis,
// before a label or
// a comment, or inside a label or the comment.
inline bool BlanksOnlyBesideSigns(const QList<uint> &codes)
{
    const auto blank = [](uint code) { return QChar::isSpace(char32_t(code)); };
    const auto sign = [](uint code) {
        return code == '+' || code == '-' || code == '*' || code == '/' || code == 0x2212
            || code == 0x00d7 || code == '(' || code == ')' || code == '{' || code == '}'
            || code == ',';
    };
    for (qsizetype i = 0; i < codes.size();) {
        if (codes[i] == '#')
            return true;
        if (codes[i] == '[') {
            while (i < codes.size() && codes[i] != ']')
                ++i;
            continue;
        }
        if (!blank(codes[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < codes.size() && blank(codes[end]))
            ++end;
        if (i > 0 && end < codes.size() && !sign(codes[i - 1]) && !sign(codes[end])
            && codes[end] != '[' && codes[end] != '#')
            return false;
        i = end;
    }
    return true;
}

inline bool BlanksOnlyBesideSigns(const QString &text)
{
    return BlanksOnlyBesideSigns(text.toUcs4());
}

// Whether an error's words show every character they hold.
inline bool ShowsEveryCharacter(const QString &words)
{
    return std::all_of(words.begin(), words.end(),
        [](QChar c) { return c == QLatin1Char(' ') || (c.isPrint() && !c.isMark()); });
}
