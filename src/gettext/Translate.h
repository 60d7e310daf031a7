#pragma once
// The active message catalogue and TranslateText.
//
// At most one catalogue is active in the process. It changes only during start-up, on the
// main thread (LoadCatalogue); TranslateText may then be called from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "gettext/CountryInfo.h"

namespace brivell {

// Folders searched for "<code>.mo": the program's folder, then the installed data folder
// (<program folder>/../share/brivell).
std::vector<std::string> CatalogueFolders();

// Replaces the active catalogue: "<info.toString()>.mo" in the first folder that has it;
// else, when info.lang is a key of LanguageNames, the catalogue named by its text; else none.
// A catalogue that cannot be opened or is damaged raises (see TMoFile) and leaves none active.
void LoadCatalogue(const TCountryInfo& Info);
void LoadCatalogue(const TCountryInfo& Info, const std::vector<std::string>& Folders);
// The file LoadCatalogue(Info, Folders) would open, by the same rules; "" when none.
std::string FindCatalogue(const TCountryInfo& Info, const std::vector<std::string>& Folders);
// The localisation step of start-up, before the settings store exists: the catalogue of the
// user's locale (UserCountryInfo). The store later loads the one of the stored "language".
void StartLocalisation();
// Drops the active catalogue: every text is shown in English.
void UnloadCatalogue();
// The file of the active catalogue, "" when none.
std::string ActiveCatalogue();

// The translation of Text in the active catalogue, or Text itself. An empty Text stays empty
// (the catalogue's header lives under the empty id).
std::string TranslateText(std::string_view Text);

}  // namespace brivell
