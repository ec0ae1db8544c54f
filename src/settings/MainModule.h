#pragma once

#include <memory>

#include "settings/MyPrefs.h"

class plist;

namespace MainModule {

// The one settings record, set by the application's Open event.
extern std::shared_ptr<MyPrefs> Preferences;
// The preferences document, kept open for the whole run.
extern std::shared_ptr<plist> Prefs;

// Fills Preferences from the preferences file, giving every missing key its default.
void ReadPreferences();
// Copies Preferences into the document and saves the file.
void WritePreferences();

}  // namespace MainModule
