#pragma once
// Text between the organiser's character set (code page 437) and UTF-8, the
// character set of every exchange format.

#include <string>
#include <string_view>

// Code page 437 bytes as UTF-8; control codes but the tab become "?".
std::string fromCp437(std::string_view bytes);
// UTF-8 as code page 437: a character the set does not have (broken UTF-8
// included) becomes "?" and is counted in unmapped; a tab becomes a space and
// other control codes "?" too, since a note line or a card field holds none.
std::string toCp437(std::string_view utf8, int& unmapped);
// The text with its ASCII letters in upper case: content lines' names and
// parameters are case-blind in ASCII alone.
std::string upperAscii(std::string_view text);

// The text without blanks (spaces, tabs) at its end.
std::string_view trimEnd(std::string_view text);
// The text without blanks at either end.
std::string_view trim(std::string_view text);

// "1 note", "2 notes": the count and its noun, which takes an "s" but after 1.
std::string counted(long long n, std::string_view noun);
