#pragma once
// Registering the thumbnailer with the desktop: writing the entries of DesktopEntries.h into
// a data folder (the system's beside the installed program, or the user's), removing exactly
// those files again, and refreshing the MIME and application databases when their tools are
// installed. Used by the program's single thread. Failures raise EBrivellError.

#include <ostream>
#include <string>

#include "thumbnailer/DesktopEntries.h"

namespace brivell::thumb {

enum class TRegistrationScope : uint8_t { rsSystem, rsUser };

// rsUser: $XDG_DATA_HOME, else ~/.local/share. rsSystem: the "share" folder beside the
// "bin" folder holding the running program (so /usr/local/bin gives /usr/local/share).
std::string RegistrationDataFolder(TRegistrationScope Scope);
// The running thumbnailer and the reader beside it.
TEntryPrograms InstalledPrograms();

// Writes every registered file below DataFolder (each replaced whole, atomically), then
// refreshes the databases. Names what it did on Report.
void RegisterEntries(const std::string& DataFolder, const TEntryPrograms& Programs,
                     std::ostream& Report);
// Removes the registered files below DataFolder, nothing else (folders and other programs'
// files stay), then refreshes the databases.
void UnregisterEntries(const std::string& DataFolder, std::ostream& Report);
// Runs update-mime-database and update-desktop-database on DataFolder when found in PATH.
void RefreshDatabases(const std::string& DataFolder, std::ostream& Report);

// The program's --register and --unregister.
void RegisterThumbnailer(TRegistrationScope Scope, std::ostream& Report);
void UnregisterThumbnailer(TRegistrationScope Scope, std::ostream& Report);

}  // namespace brivell::thumb
