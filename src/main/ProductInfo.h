#pragma once
// The program's identity: its version and the product's addresses. The web site and the
// contact address come from the build configuration (CMake cache variables
// BRIVELL_WEBSITE_URL and BRIVELL_CONTACT_ADDRESS).

#include <string>

namespace brivell {

// The program's own version, compared as a whole string with the server's answer.
inline constexpr const char* kProgramVersion = "1.10.14";

// The product web site's home page ("http://" or "https://"); its "/version" resource holds
// the number of the latest release.
std::string ProductWebSite();

// The e-mail address the About box offers as contact.
std::string ProductContactAddress();

}  // namespace brivell
