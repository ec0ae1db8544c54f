#pragma once

namespace platform {

// Makes the toolkit's failure to open a display, which it would end with an abort, end the
// process with a message that says so and exit status 1. From its call to
// EndDisplayOpening.
void BeginDisplayOpening();
void EndDisplayOpening();

// The toolkit ends the process (exit) when the display goes away. From this call on, an end
// from inside the application's event loop is the application's Quit (the Close events run, the
// settings are saved), after which the process ends without tearing down windows that have no
// display left. It runs among the process's exit handlers, before those registered earlier:
// call it once everything the Close events use has been made.
void QuitWhenDisplayLost();

}  // namespace platform
