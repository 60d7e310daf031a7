#pragma once
// The reader's own icons, drawn from simple shapes so that every size stays sharp.

#include <QIcon>
#include <string>

namespace brivell {

// The icon of that name ("open", "next", ...); a null icon for an unknown or empty name.
QIcon ProjectIcon(const std::string& Name);

}  // namespace brivell
