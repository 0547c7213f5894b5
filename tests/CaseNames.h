#pragma once

#include <cctype>
#include <string>

// A table case's name as GoogleTest takes it: every character but a letter or a digit
// becomes '_'.
inline std::string caseNameOf (const std::string& text)
{
    std::string name;

    for (const auto ch : text)
        name += std::isalnum (static_cast<unsigned char> (ch)) ? ch : '_';

    return name;
}
