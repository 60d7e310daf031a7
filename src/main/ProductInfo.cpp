/*
 * Returns the product web site and contact address fixed by the build configuration.
 */
#include "main/ProductInfo.h"

#include "ProductConfig.h"

namespace brivell {

std::string ProductWebSite() {
  return BRIVELL_WEBSITE_URL;
}

std::string ProductContactAddress() {
  return BRIVELL_CONTACT_ADDRESS;
}

}  // namespace brivell
