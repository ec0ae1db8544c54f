#pragma once

// The start-up sequence, in the order the program runs it.

// Runs the program: the framework, then _Startup, then the event loop. Returns the exit code.
int _Main(int argc, char** argv);
// Called back once by the framework when it is ready.
void _Startup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();
