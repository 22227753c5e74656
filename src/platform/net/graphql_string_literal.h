#pragma once
// Writes a value into a GraphQL document as a string literal, quotes included, so that user
// names, passwords and package identifiers taken from settings cannot change the document.
//
//   std::string doc = "mutation{ tokenAuth(username: " + GraphQLStringLiteral(user) +
//                     ", password: " + GraphQLStringLiteral(password) + "){ token } }";
//
// `"` and `\` are escaped, line breaks and other control characters become \n, \r, \t, \b, \f
// or \uXXXX (DEL too), and every other UTF-8 character is copied unchanged. A GraphQL document
// is Unicode text, so a value that is not valid UTF-8 cannot be written at all: it throws
// std::invalid_argument (whose text does not quote the value).
#include <string>
#include <string_view>

namespace ringside::net {

std::string GraphQLStringLiteral(std::string_view value);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace ringside::net
